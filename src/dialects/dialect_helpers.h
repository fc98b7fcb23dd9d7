#ifndef DBAPI_DIALECT_HELPERS_H
#define DBAPI_DIALECT_HELPERS_H

#include "backend/value_writer.h"

#include <QtCore/QByteArray>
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

// The wall-clock text every dialect writes into its date-time literal: "yyyy-MM-dd hh:mm:ss",
// and ".zzz" only where there are milliseconds, so that a whole second is written as it always
// was. Fields are read in the value's own time spec; an invalid value gives empty text.
inline QString wallClockText(const QDate &date, const QTime &time)
{
    QString text = date.toString(QStringLiteral("yyyy-MM-dd"));
    if (text.isEmpty())
        return text;
    text += QLatin1Char(' ');
    text += time.toString(time.msec() > 0 ? QStringLiteral("hh:mm:ss.zzz") : QStringLiteral("hh:mm:ss"));
    return text;
}

inline QString dateTimeText(const QDateTime &dateTime)
{
    return wallClockText(dateTime.date(), dateTime.time());
}

inline QString quotedDateTime(const QDateTime &dateTime)
{
    return QLatin1Char('\'') + dateTimeText(dateTime) + QLatin1Char('\'');
}

// A UTC, offset or named-zone value: one instant, which a local value is not.
inline bool hasZone(const QDateTime &dateTime)
{
    return dateTime.isValid() && dateTime.timeSpec() != Qt::LocalTime;
}

// The value's offset from UTC as "+hh:mm" (seconds added for the odd historic zone).
inline QString offsetText(const QDateTime &dateTime)
{
    const int offset = dateTime.offsetFromUtc();
    const int magnitude = offset < 0 ? -offset : offset;
    QString text = QString::asprintf("%c%02d:%02d", offset < 0 ? '-' : '+', magnitude / 3600, magnitude / 60 % 60);
    if (magnitude % 60 != 0)
        text += QString::asprintf(":%02d", magnitude % 60);
    return text;
}

// The PostgreSQL family's date-time literal. A local value stays untyped, read in the session's
// time zone; a value with a zone becomes the instant it names, as the driver binds it: a
// timestamptz, which a timestamp column meets in the session's time zone.
inline QString pgDateTimeLiteral(const QDateTime &dateTime)
{
    if (!hasZone(dateTime))
        return quotedDateTime(dateTime);
    return QStringLiteral("TIMESTAMP WITH TIME ZONE '") + dateTimeText(dateTime) + offsetText(dateTime)
           + QLatin1Char('\'');
}

// decode() holds no backslash, so it reads the same whatever standard_conforming_strings says;
// its result is typed bytea, so a text column refuses it in a condition.
inline void appendPgBinaryLiteral(QString &out, const QByteArray &bytes)
{
    out += QLatin1String("decode('");
    appendHex(out, bytes);
    out += QLatin1String("','hex')");
}

// The float types' own spellings; numeric reads them as well.
inline QLatin1String pgNonFiniteText(double value)
{
    if (value != value)
        return QLatin1String("NaN");
    return value < 0 ? QLatin1String("-Infinity") : QLatin1String("Infinity");
}

// The PostgreSQL family's lock: no mode, so the strongest; it lasts until the transaction ends.
inline QString lockTableStatement(const QString &tableName)
{
    return QStringLiteral("LOCK TABLE ") + tableName;
}

} // namespace dialect
} // namespace vexa_dbms

#endif // DBAPI_DIALECT_HELPERS_H
