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

// The date-time text every dialect writes into its literal.
inline QString dateTimeText(const QDateTime &dateTime)
{
    return dateTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

inline QString quotedDateTime(const QDateTime &dateTime)
{
    return QLatin1Char('\'') + dateTimeText(dateTime) + QLatin1Char('\'');
}

// The PostgreSQL family's lock: no mode, so the strongest; it lasts until the transaction ends.
inline QString lockTableStatement(const QString &tableName)
{
    return QStringLiteral("LOCK TABLE ") + tableName;
}

} // namespace dialect
} // namespace vexa_dbms

#endif // DBAPI_DIALECT_HELPERS_H
