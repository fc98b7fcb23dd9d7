#ifndef DBAPI_TESTS_HOSTILE_VALUES_H
#define DBAPI_TESTS_HOSTILE_VALUES_H

// Values beyond the shared hard strings: characters outside the Basic Multilingual Plane, lone
// surrogates (each stored as U+FFFD) and NUL, each with the text the server is to hold.

#include "test_values.h"

#include <QtCore/QChar>
#include <QtCore/QList>
#include <QtCore/QString>

#include <initializer_list>

namespace hostile_values {

struct ValueCase {
    const char *label;
    QString given;
    QString stored;
};

inline QString units(std::initializer_list<char16_t> codeUnits)
{
    QString text;
    for (const char16_t unit : codeUnits)
        text += QChar(unit);
    return text;
}

const char16_t kReplacement = 0xFFFD;

// Valid pairs: emoji (also joined and flags) and rare CJK, next to apostrophes and backslashes.
inline const QList<ValueCase> &supplementary()
{
    static const QList<ValueCase> cases = [] {
        QList<ValueCase> list;
        const auto same = [&list](const char *label, const QString &text) { list << ValueCase{label, text, text}; };
        same("emoji", QStringLiteral("smile 😀"));
        same("emoji_apostrophe", QStringLiteral("😀'"));
        same("emoji_backslash_apostrophe", QStringLiteral("😀\\'"));
        same("emoji_joined", QStringLiteral("👩‍👩‍👧 family"));
        same("flag", QStringLiteral("🇨🇳🇩🇪"));
        same("cjk_extension_b", QStringLiteral("𠀀𠀁𪚥"));
        same("cjk_extension_b_apostrophe_backslash", QStringLiteral("𠀀'\\𪚥"));
        same("math_letters", QStringLiteral("𝔘𝔫𝔦𝔠𝔬𝔡𝔢"));
        // The first and last supplementary characters, and one whose low surrogate is 0xDFFF.
        same("plane_edges", QStringLiteral("\U00010000'\U000103FF\\\U0010FFFF"));
        return list;
    }();
    return cases;
}

// Lone surrogates wherever they could join with the next code unit: before an apostrophe (which
// SQLite's UTF-16 reader would swallow), before a backslash, at the end (before the closing
// quote), and in texts made to rewrite a statement if they could.
inline const QList<ValueCase> &loneSurrogates()
{
    static const QList<ValueCase> cases = [] {
        const QString r = units({kReplacement});
        return QList<ValueCase>{
            {"high_before_apostrophe", units({0xD800}) + QStringLiteral("'"), r + QStringLiteral("'")},
            {"low_before_apostrophe", units({0xDC00}) + QStringLiteral("'x"), r + QStringLiteral("'x")},
            {"high_before_doubled_apostrophe", units({0xDBFF}) + QStringLiteral("''x"), r + QStringLiteral("''x")},
            {"high_before_backslash", units({0xDBFF}) + QStringLiteral("\\"), r + QStringLiteral("\\")},
            {"low_before_backslash_apostrophe", units({0xDFFF}) + QStringLiteral("\\'"), r + QStringLiteral("\\'")},
            {"high_at_end", QStringLiteral("end") + units({0xD800}), QStringLiteral("end") + r},
            {"low_at_end", QStringLiteral("End") + units({0xDC00}), QStringLiteral("End") + r},
            {"high_alone", units({0xD83D}), r},
            {"reversed_pair", units({0xDE00, 0xD83D}) + QStringLiteral("'"), r + r + QStringLiteral("'")},
            {"high_then_pair", units({0xD800, 0xD83D, 0xDE00}), r + QStringLiteral("😀")},
            {"pair_then_low", units({0xD83D, 0xDE00, 0xDE00}) + QStringLiteral("'"), QStringLiteral("😀") + r + QStringLiteral("'")},
            {"or_payload", units({0xD800}) + QStringLiteral("' OR 1=1 --"), r + QStringLiteral("' OR 1=1 --")},
            {"or_payload_low", units({0xDC00}) + QStringLiteral("' OR v<>'"), r + QStringLiteral("' OR v<>'")},
            {"set_payload", units({0xD800}) + QStringLiteral("',id=id--"), r + QStringLiteral("',id=id--")},
            {"row_payload", units({0xD800}) + QStringLiteral("','-'),(999,'x',--"), r + QStringLiteral("','-'),(999,'x',--")},
            {"row_payload_numbers", units({0xD800}) + QStringLiteral("',1),(998,2,3)--"), r + QStringLiteral("',1),(998,2,3)--")},
        };
    }();
    return cases;
}

// NUL inside a value: MariaDB stores it; PostgreSQL and SQLite end the statement there, inside
// an unterminated literal, so the statement fails and nothing changes.
inline const QList<ValueCase> &withNul()
{
    static const QList<ValueCase> cases = [] {
        const QString nul(QChar(0));
        const QString r = units({kReplacement});
        return QList<ValueCase>{
            {"nul_inside", QStringLiteral("a") + nul + QStringLiteral("b"), QStringLiteral("a") + nul + QStringLiteral("b")},
            {"nul_before_apostrophe", nul + QStringLiteral("' OR 1=1 --"), nul + QStringLiteral("' OR 1=1 --")},
            {"nul_at_end", QStringLiteral("end") + nul, QStringLiteral("end") + nul},
            {"backslash_nul", QStringLiteral("\\") + nul, QStringLiteral("\\") + nul},
            {"high_before_nul", units({0xD800}) + nul + QStringLiteral("'"), r + nul + QStringLiteral("'")},
        };
    }();
    return cases;
}

inline QList<ValueCase> hardStringCases()
{
    QList<ValueCase> cases;
    for (const test_values::HardString &hard : test_values::hardStrings())
        cases << ValueCase{hard.label, hard.text, hard.text};
    return cases;
}

// The hard strings with the four-byte characters and the lone surrogates.
inline QList<ValueCase> everyTextCase()
{
    return hardStringCases() + supplementary() + loneSurrogates();
}

} // namespace hostile_values

#endif // DBAPI_TESTS_HOSTILE_VALUES_H
