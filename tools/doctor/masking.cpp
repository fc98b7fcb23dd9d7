/*
 * Hides the password in a text before it is shown: the search finds each occurrence, and its two
 * neighbouring characters decide whether it stands as a value and is masked.
 */
#include "masking.h"

namespace vexa_dbms {
namespace doctor {

namespace {

bool isQuote(QChar c)
{
    return c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`');
}

// Where a value of the connection text starts: key=value or a quoted value.
bool opensValue(QChar before)
{
    return before == QLatin1Char('=') || isQuote(before);
}

bool closesValue(QChar after)
{
    return after.isSpace() || isQuote(after) || after == QLatin1Char(',') || after == QLatin1Char(';') ||
        after == QLatin1Char(')');
}

} // namespace

QString maskPassword(const QString &text, const QString &password)
{
    // An empty string is found at each position, so there is nothing to search for.
    if (password.isEmpty())
        return text;
    const QString mask = QStringLiteral("********");
    QString out;
    out.reserve(text.size());
    int copied = 0;
    for (int at = text.indexOf(password); at >= 0; at = text.indexOf(password, at)) {
        const int end = at + password.size();
        const bool whole = at > 0 && opensValue(text.at(at - 1)) && (end == text.size() || closesValue(text.at(end)));
        if (!whole) {
            // One character on, not past the match, so that an overlapping occurrence is tried
            // too. copied stays put: the passed-over text goes out with the next append.
            ++at;
            continue;
        }
        out.append(text.constData() + copied, at - copied);
        out += mask;
        copied = end;
        at = end;
    }
    out.append(text.constData() + copied, text.size() - copied);
    return out;
}

} // namespace doctor
} // namespace vexa_dbms
