#ifndef DBAPI_DIALECT_HELPERS_H
#define DBAPI_DIALECT_HELPERS_H

#include <QtCore/QDateTime>
#include <QtCore/QString>

namespace vexa_dbms {
namespace dialect {

// The name as one quoted identifier: trimmed, the quote character doubled inside, and quoted.
// A name the caller has already quoted whole (quote characters inside doubled) stands as it
// is; a quote character at one end only is taken as the caller's quoting of that end. An empty
// name gives a single quote character, which the server refuses.
inline QString wrapIdentifier(const QString &name, QChar quote)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed == quote)
        return QString(quote);
    int begin = trimmed.startsWith(quote) ? 1 : 0;
    int end = trimmed.size() - (trimmed.size() > begin && trimmed.endsWith(quote) ? 1 : 0);
    // Quoted whole: the inside holds only doubled quote characters.
    bool wellFormed = begin == 1 && end < trimmed.size();
    for (int i = begin; wellFormed && i < end; ++i) {
        if (trimmed.at(i) == quote) {
            if (i + 1 < end && trimmed.at(i + 1) == quote)
                ++i;
            else
                wellFormed = false;
        }
    }
    if (wellFormed)
        return trimmed;
    QString quoted;
    quoted.reserve(end - begin + 8);
    quoted += quote;
    for (int i = begin; i < end; ++i) {
        quoted += trimmed.at(i);
        if (trimmed.at(i) == quote)
            quoted += quote;
    }
    quoted += quote;
    return quoted;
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

// The PostgreSQL family's bulk load. The rows are UTF-8 whatever client_encoding the session
// set: without the option the server would read them in that encoding.
inline QString copyFromStdin()
{
    return QStringLiteral("COPY %1 (%2) FROM STDIN WITH (ENCODING 'UTF8')");
}

// Keeps the values of a statement out of warnings on stderr and in the server log.
inline QString escapeWarningOff()
{
    return QStringLiteral("SET escape_string_warning = off");
}

// The PostgreSQL family's lock: no mode, so the strongest; it lasts until the transaction ends.
inline QString lockTableStatement(const QString &tableName)
{
    return QStringLiteral("LOCK TABLE ") + tableName;
}

} // namespace dialect
} // namespace vexa_dbms

#endif // DBAPI_DIALECT_HELPERS_H
