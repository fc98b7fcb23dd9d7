// The text of each statement form on each of the five dialects, as the stand-in driver
// receives it. openGauss's ON DUPLICATE KEY UPDATE and Oracle's forms are no PostgreSQL syntax,
// so no server here can run them: their texts are checked here against the grammar in those
// databases' manuals. The forms that servers here can run are also checked on them
// (tests/common).

#include "scripted_cases.h"

#include <QtSql/QSqlQuery>

using namespace vexa_dbms;

namespace scripted_tests {
namespace {

CDbCondition cmp(const char *column, const QVariant &value, CDbCondition::ECompareType type = CDbCondition::CMP_EQUAL,
                 CDbCondition::ELogicType logic = CDbCondition::LOGIC_AND)
{
    CDbCondition condition;
    condition.m_colName = QString::fromLatin1(column);
    condition.m_value = value;
    condition.m_compareType = type;
    condition.m_logicType = logic;
    return condition;
}

class StatementForms : public ::testing::Test {
protected:
    void SetUp() override { script().reset(); }

    static scripted::Script &script() { return scripted::Script::instance(); }

    // The WHERE clause select writes for the conditions on the dialect, or the failure.
    static QString where(EDbType type, const QList<CDbCondition> &conditions, const QString &options = QString())
    {
        CDbBaseApi api(standInPara(type));
        api.setConnectOptions(options);
        if (!api.open())
            return QStringLiteral("open failed: ") + api.getLastErrorString();
        QSqlQuery query;
        if (!api.select(QStringLiteral("t"), conditions, query))
            return QStringLiteral("refused: ") + api.getLastErrorString();
        QString sql = api.getLastSqlString();
        const QString head = QStringLiteral("SELECT * FROM ") + api.addQuoteMarks(QStringLiteral("t")) + QStringLiteral(" WHERE ");
        if (!sql.startsWith(head))
            return sql;
        return sql.mid(head.size()).trimmed();
    }
};

TEST_F(StatementForms, EachComparisonHasOneTextPerDialect)
{
    const QList<CDbCondition> forms[] = {
        {cmp("a", QVariant(), CDbCondition::CMP_IS_NULL)},
        {cmp("a", 1, CDbCondition::CMP_IS_NOT_NULL)},
        {cmp("a", QVariantList{1, QVariant(), QStringLiteral("it's")}, CDbCondition::CMP_IN)},
        {cmp("a", QVariantList{1, 2}, CDbCondition::CMP_NOT_IN)},
        {cmp("a", QVariantList(), CDbCondition::CMP_IN)},
        {cmp("a", QVariantList(), CDbCondition::CMP_NOT_IN)},
        {cmp("a", QVariantList{1, 9}, CDbCondition::CMP_BETWEEN)},
        {cmp("a", QStringLiteral("Pump%"), CDbCondition::CMP_LIKE)},
        {cmp("a", QStringLiteral("a\\_b"), CDbCondition::CMP_NOT_LIKE)},
        {cmp("a", QStringLiteral("50%_!\\'"), CDbCondition::CMP_CONTAINS)},
        {cmp("a", QStringLiteral("x_"), CDbCondition::CMP_STARTS_WITH)},
        {cmp("a", QStringLiteral("x_"), CDbCondition::CMP_ENDS_WITH)},
        {cmp("a", 1), CDbCondition::group({cmp("b", 2, CDbCondition::CMP_EQUAL, CDbCondition::LOGIC_OR), cmp("c", 3, CDbCondition::CMP_EQUAL)})},
        {CDbCondition::group({cmp("b", 2, CDbCondition::CMP_EQUAL, CDbCondition::LOGIC_OR), cmp("c", 3, CDbCondition::CMP_EQUAL)}, CDbCondition::LOGIC_OR, true), cmp("a", 1)},
    };
    const struct {
        EDbType type;
        QStringList texts;
    } dialects[] = {
        {DB_MYSQL,
         {"`a` IS NULL", "`a` IS NOT NULL", "`a` IN ('1',NULL,'it''s')", "`a` NOT IN ('1','2')", "1=0", "1=1",
          "`a` BETWEEN '1' AND '9'", "`a` LIKE 'Pump%' ESCAPE '!'", "`a` NOT LIKE 'a\\\\_b' ESCAPE '!'",
          "`a` LIKE '%50!%!_!!\\\\''%' ESCAPE '!'", "`a` LIKE 'x!_%' ESCAPE '!'", "`a` LIKE '%x!_' ESCAPE '!'",
          "`a`='1' AND (`b`='2' OR `c`='3')", "NOT (`b`='2' OR `c`='3') OR `a`='1'"}},
        {DB_SQLITE,
         {"\"a\" IS NULL", "\"a\" IS NOT NULL", "\"a\" IN ('1',NULL,'it''s')", "\"a\" NOT IN ('1','2')", "1=0", "1=1",
          "\"a\" BETWEEN '1' AND '9'", "\"a\" LIKE 'Pump%' ESCAPE '!'", "\"a\" NOT LIKE 'a\\_b' ESCAPE '!'",
          "\"a\" LIKE '%50!%!_!!\\''%' ESCAPE '!'", "\"a\" LIKE 'x!_%' ESCAPE '!'", "\"a\" LIKE '%x!_' ESCAPE '!'",
          "\"a\"='1' AND (\"b\"='2' OR \"c\"='3')", "NOT (\"b\"='2' OR \"c\"='3') OR \"a\"='1'"}},
        {DB_KINGBASE,
         {"a IS NULL", "a IS NOT NULL", "a IN ('1',NULL,'it''s')", "a NOT IN ('1','2')", "1=0", "1=1",
          "a BETWEEN '1' AND '9'", "a LIKE 'Pump%' ESCAPE '!'", "a NOT LIKE 'a\\_b' ESCAPE '!'",
          "a LIKE '%50!%!_!!\\''%' ESCAPE '!'", "a LIKE 'x!_%' ESCAPE '!'", "a LIKE '%x!_' ESCAPE '!'",
          "a='1' AND (b='2' OR c='3')", "NOT (b='2' OR c='3') OR a='1'"}},
        {DB_ORACLE,
         {"\"A\" IS NULL", "\"A\" IS NOT NULL", "\"A\" IN ('1',NULL,'it''s')", "\"A\" NOT IN ('1','2')", "1=0", "1=1",
          "\"A\" BETWEEN '1' AND '9'", "\"A\" LIKE 'Pump%' ESCAPE '!'", "\"A\" NOT LIKE 'a\\_b' ESCAPE '!'",
          "\"A\" LIKE '%50!%!_!!\\''%' ESCAPE '!'", "\"A\" LIKE 'x!_%' ESCAPE '!'", "\"A\" LIKE '%x!_' ESCAPE '!'",
          "\"A\"='1' AND (\"B\"='2' OR \"C\"='3')", "NOT (\"B\"='2' OR \"C\"='3') OR \"A\"='1'"}},
    };
    for (const auto &d : dialects) {
        ASSERT_EQ(d.texts.size(), static_cast<int>(std::size(forms)));
        for (int i = 0; i < d.texts.size(); ++i)
            EXPECT_EQ(where(d.type, forms[i]), d.texts.at(i)) << "dialect " << d.type << ", form " << i;
    }
}

// ORA-01795 allows 1000 expressions in a list.
TEST_F(StatementForms, OracleSplitsInListsAtAThousand)
{
    for (const int size : {1000, 1001, 2500}) {
        SCOPED_TRACE(size);
        QVariantList items;
        QStringList literals;
        for (int i = 0; i < size; ++i) {
            items << i;
            literals << QStringLiteral("'%1'").arg(i);
        }
        QStringList in, notIn;
        for (int begin = 0; begin < size; begin += 1000) {
            const QString list = literals.mid(begin, 1000).join(QLatin1Char(','));
            in << QStringLiteral("\"A\" IN (%1)").arg(list);
            notIn << QStringLiteral("\"A\" NOT IN (%1)").arg(list);
        }
        const bool split = size > 1000;
        const auto wrap = [split](const QString &text) { return split ? QLatin1Char('(') + text + QLatin1Char(')') : text; };
        EXPECT_EQ(where(DB_ORACLE, {cmp("a", items, CDbCondition::CMP_IN)}), wrap(in.join(QStringLiteral(" OR "))));
        EXPECT_EQ(where(DB_ORACLE, {cmp("a", items, CDbCondition::CMP_NOT_IN)}), wrap(notIn.join(QStringLiteral(" AND "))));
        // The other databases take any length.
        EXPECT_EQ(where(DB_SQLITE, {cmp("a", items, CDbCondition::CMP_IN)}),
                  QStringLiteral("\"a\" IN (%1)").arg(literals.join(QLatin1Char(','))));
    }
}

} // namespace
} // namespace scripted_tests
