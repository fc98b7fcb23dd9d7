#ifndef DBAPI_DIALECT_HELPERS_H
#define DBAPI_DIALECT_HELPERS_H

#include <QtCore/QDateTime>
#include <QtCore/QString>

namespace vexa_dbms {
namespace dialect {

// Trims the name and adds the quote character at either end where it is missing. Nothing
// inside is looked at: an empty name gives a single quote character.
inline QString wrapIdentifier(const QString &name, QChar quote)
{
    QString quoted = name.trimmed();
    if (!quoted.startsWith(quote))
        quoted.prepend(quote);
    if (!quoted.endsWith(quote))
        quoted.append(quote);
    return quoted;
}

// Which characters a dialect doubles inside a single-quoted literal.
enum class Escape { Apostrophes, BackslashesAndApostrophes };

inline bool needsDoubling(QChar c, Escape rule)
{
    return c == QLatin1Char('\'') || (rule == Escape::BackslashesAndApostrophes && c == QLatin1Char('\\'));
}

// Appends text with its special characters doubled, in one scan and without a temporary.
inline void appendEscaped(QString &out, const QString &text, Escape rule)
{
    const QChar *run = text.constData();
    const QChar *const end = run + text.size();
    for (const QChar *p = run; p < end; ++p) {
        if (needsDoubling(*p, rule)) {
            out.append(run, static_cast<int>(p - run + 1));
            out.append(*p);
            run = p + 1;
        }
    }
    out.append(run, static_cast<int>(end - run));
}

// The escaped text; text without special characters comes back shared, not copied.
inline QString escaped(const QString &text, Escape rule)
{
    for (const QChar c : text) {
        if (needsDoubling(c, rule)) {
            QString out;
            out.reserve(text.size() + 8);
            appendEscaped(out, text, rule);
            return out;
        }
    }
    return text;
}

// The date-time text every dialect writes into its literal.
inline QString dateTimeText(const QDateTime &dateTime)
{
    return dateTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

inline QString quotedDateTime(const QDateTime &dateTime)
{
    return QLatin1Char('\'') + dateTimeText(dateTime) + QLatin1Char('\'');
}

// openGauss and Kingbase keep their tables in this schema.
inline QString kelmoranSearchPath()
{
    return QStringLiteral("SET search_path TO kelmoran;");
}

// The PostgreSQL family's lock: no mode, so the strongest; it lasts until the transaction ends.
inline QString lockTableStatement(const QString &tableName)
{
    return QStringLiteral("LOCK TABLE ") + tableName;
}

} // namespace dialect
} // namespace vexa_dbms

#endif // DBAPI_DIALECT_HELPERS_H
