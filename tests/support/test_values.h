#ifndef DBAPI_TESTS_TEST_VALUES_H
#define DBAPI_TESTS_TEST_VALUES_H

// What the test programs of every folder share: the hard strings of the round trips, condition
// builders and a snapshot of the facade's error state.

#include "error_kind_printer.h"

#include <db_base_api.h>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <ostream>
#include <utility>

namespace test_values {

struct HardString {
    const char *label;
    QString text;
};

// Every text differs from the others, so a condition on one selects its own row only; near
// neighbours sit side by side, so an escape that collapses or doubles one lands on another's row.
// Limits set by the databases:
// - BMP only, for tables in a three-byte character set: the four-byte characters, lone
//   surrogates and NUL are in hostile_values.h.
// - No NUL: PostgreSQL text refuses it.
// - Short: a row number in front and every backslash doubled still fit VARCHAR(255).
inline const QList<HardString> &hardStrings()
{
    static const QList<HardString> strings = {
        // Empty but not null: the rows form of insert writes a null QString as NULL.
        {"empty", QString(QLatin1String(""))},
        {"apostrophe", QStringLiteral("It's")},
        {"apostrophe_in_name", QStringLiteral("O'Brien")},
        {"lone_apostrophe", QStringLiteral("'")},
        {"doubled_apostrophes", QStringLiteral("''")},
        {"doubled_apostrophe_inside", QStringLiteral("a''b")},
        {"doubled_apostrophe_in_words", QStringLiteral("it''s doubled already")},
        {"apostrophe_before_backslash", QStringLiteral("'\\")},
        {"statement_after_apostrophe", QStringLiteral("'; DROP TABLE x; --")},
        {"comment_after_apostrophe", QStringLiteral("x' -- ")},
        {"or_after_apostrophe", QStringLiteral("' or '1'='1")},
        {"or_empty_after_apostrophe", QStringLiteral("' OR ''='")},
        {"lone_backslash", QStringLiteral("\\")},
        {"two_backslashes", QStringLiteral("\\\\")},
        {"backslashes", QStringLiteral("C:\\dir\\file")},
        {"backslashes_in_path", QStringLiteral("C:\\temp\\new")},
        {"backslash_closing_path", QStringLiteral("C:\\dir\\")},
        {"backslash_between_letters", QStringLiteral("a\\b\\")},
        {"trailing_backslash", QStringLiteral("end\\")},
        {"trailing_backslash_in_words", QStringLiteral("ends in a backslash\\")},
        {"backslash_before_apostrophe", QStringLiteral("\\'")},
        {"backslash_before_doubled_apostrophe", QStringLiteral("\\''")},
        {"backslash_before_apostrophe_in_word", QStringLiteral("it\\'s")},
        {"escape_sequences_as_text", QStringLiteral("\\n\\t\\0\\%\\_")},
        {"escape_sequence_in_words", QStringLiteral("\\n is no line break")},
        // Each of these ends a literal whose apostrophes are escaped with a backslash.
        {"backslash_apostrophe_or_comment", QStringLiteral("x\\' OR 1=1 -- ")},
        {"backslash_apostrophe_or_quoted", QStringLiteral("\\' OR '1'='1")},
        {"two_backslashes_apostrophe_hash", QStringLiteral("\\\\' OR 1=1 #")},
        {"backslash_apostrophe_or_id", QStringLiteral("\\' OR id > '0")},
        {"double_quotes", QStringLiteral("say \"hi\" \"")},
        {"double_quoted_word", QStringLiteral("say \"hi\"")},
        {"double_quoted_alone", QStringLiteral("\"quoted\"")},
        {"placeholder", QStringLiteral("%1")},
        {"placeholders", QStringLiteral("%1 and %4")},
        {"placeholders_and_percents", QStringLiteral("%1 and %4, %%1 %2")},
        {"placeholders_touching", QStringLiteral("%4 and %1%2")},
        {"placeholders_one_two", QStringLiteral("%1 %2")},
        {"tab", QStringLiteral("tab\there")},
        {"line_break", QStringLiteral("line\nbreak")},
        {"line_breaks_and_return", QStringLiteral("line\nbreak\r\nand return")},
        {"line_breaks_end", QStringLiteral("line\nbreak\r\nend")},
        {"tab_and_line_breaks", QStringLiteral("a\tb\nc\r\nd\n")},
        {"trailing_blank", QStringLiteral("blank ")},
        {"chinese", QStringLiteral("主键冲突，测试：中文")},
        {"chinese_only", QStringLiteral("中文字符")},
        {"chinese_apostrophe_backslash", QStringLiteral("中文：测试'数据\\库")},
        {"chinese_apostrophe_s", QStringLiteral("站点's")},
        {"chinese_apostrophe_backslash_placeholder", QStringLiteral("混合'文字\\%1")},
        {"mixed", QStringLiteral("中'文\\\"%1\n")},
    };
    return strings;
}

inline QStringList hardTexts()
{
    QStringList texts;
    for (const HardString &hard : hardStrings())
        texts << hard.text;
    return texts;
}

// Plain ints, so that tables of cases can hold numbers outside the enumerations.
inline vexa_dbms::CDbCondition cond(const QString &column, const QVariant &value,
                                    int compare = vexa_dbms::CDbCondition::CMP_EQUAL,
                                    int logic = vexa_dbms::CDbCondition::LOGIC_AND)
{
    vexa_dbms::CDbCondition condition;
    condition.m_colName = column;
    condition.m_value = value;
    condition.m_compareType = static_cast<vexa_dbms::CDbCondition::ECompareType>(compare);
    condition.m_logicType = static_cast<vexa_dbms::CDbCondition::ELogicType>(logic);
    return condition;
}

inline vexa_dbms::CDbCondition equals(const QString &column, const QVariant &value)
{
    return cond(column, value);
}

// Every field the facade records, for calls that must leave them as they were.
struct ErrorState {
    ErrorState() = default;
    // The snapshots written out are of fresh facades (empty text) and refusals: their code is
    // empty and their kind follows from the text.
    ErrorState(QString sql, QString failedSql, QString text, int number, QString code = QString())
        : lastSql(std::move(sql)), errorSql(std::move(failedSql)), errorText(std::move(text)),
          errorNumber(number), errorCode(std::move(code)),
          errorKind(errorText.isEmpty() ? vexa_dbms::ERR_NONE : vexa_dbms::ERR_REFUSED)
    {
    }

    QString lastSql;
    QString errorSql;
    QString errorText;
    int errorNumber = 0;
    QString errorCode;
    vexa_dbms::EDbErrorKind errorKind = vexa_dbms::ERR_NONE;

    bool operator==(const ErrorState &other) const
    {
        return lastSql == other.lastSql && errorSql == other.errorSql
               && errorText == other.errorText && errorNumber == other.errorNumber
               && errorCode == other.errorCode && errorKind == other.errorKind;
    }
    bool operator!=(const ErrorState &other) const { return !(*this == other); }
};

inline ErrorState errorStateOf(const vexa_dbms::CDbBaseApi &db)
{
    ErrorState state(db.getLastSqlString(), db.getLastErrorSqlString(), db.getLastErrorString(),
                     db.getLastErrorNumber(), db.getLastErrorCode());
    state.errorKind = db.getLastErrorKind();
    return state;
}

inline void PrintTo(const ErrorState &state, std::ostream *os)
{
    *os << "{sql \"" << state.lastSql.toStdString() << "\", error sql \""
        << state.errorSql.toStdString() << "\", error \"" << state.errorText.toStdString()
        << "\", number " << state.errorNumber << ", code \"" << state.errorCode.toStdString()
        << "\", kind " << vexa_dbms::errorKindName(state.errorKind) << "}";
}

} // namespace test_values

#endif // DBAPI_TESTS_TEST_VALUES_H
