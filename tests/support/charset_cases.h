#ifndef DBAPI_TESTS_CHARSET_CASES_H
#define DBAPI_TESTS_CHARSET_CASES_H

// Values for sessions in another character set than UTF-8. Qt's drivers send UTF-8 bytes
// whatever the session declared; in gbk, big5 and sjis the last UTF-8 byte of some CJK
// characters and a following backslash read as one character, so an escaping backslash is lost.

#include "hostile_values.h"

#include <QtCore/QList>
#include <QtCore/QString>

namespace charset_cases {

using hostile_values::ValueCase;

// 中 ends in 0xAD, a lead byte in gbk and big5; 丁 ends in 0x81, one in gbk and sjis.
inline QList<ValueCase> injections()
{
    const auto same = [](const char *label, const QString &text) { return ValueCase{label, text, text}; };
    return {
        same("cjk_backslash_apostrophe_or", QStringLiteral("中\\' OR 1=1 -- ")),
        same("cjk_backslash_apostrophe_or_sjis", QStringLiteral("丁\\' OR 1=1 -- ")),
        same("cjk_backslash_apostrophe_or_quoted", QStringLiteral("中\\' OR 'a'='a")),
        same("cjk_backslash_apostrophe_set", QStringLiteral("中\\',id=id -- ")),
        same("cjk_backslash_apostrophe_rows", QStringLiteral("中\\'),(999,'x') -- ")),
        same("cjk_apostrophe_or", QStringLiteral("中' OR 1=1 -- ")),
        same("cjk_backslash", QStringLiteral("中\\")),
    };
}

inline bool isAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// What a session of each kind must do with a text: refuse it, or store and find it exactly.
enum class Rule { Exact, AsciiOnly, NoText };

inline bool refused(Rule rule, const QString &text)
{
    switch (rule) {
    case Rule::Exact: return false;
    case Rule::AsciiOnly: return !isAscii(text);
    case Rule::NoText: return !text.isEmpty();
    }
    return true;
}

} // namespace charset_cases

#endif // DBAPI_TESTS_CHARSET_CASES_H
