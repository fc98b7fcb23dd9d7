#ifndef DBAPI_DIALECT_HELPERS_H
#define DBAPI_DIALECT_HELPERS_H

#include "backend/value_writer.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <algorithm>

namespace vexa_dbms {
namespace dialect {

// The name as one quoted identifier: trimmed, the quote character doubled inside, and quoted.
// A name the caller has already quoted whole (quote characters inside doubled) stands as it
// is; a quote character at one end only is taken as the caller's quoting of that end. An empty
// name gives a single quote character, which the server refuses.
inline QString wrapIdentifier(const QString &name, QChar quote)
{
    // Most names: no blank at either end and no quote character. One pass, one allocation.
    const int size = name.size();
    if (size > 0 && !name.at(0).isSpace() && !name.at(size - 1).isSpace() && !name.contains(quote)) {
        QString quoted(size + 2, Qt::Uninitialized);
        QChar *to = quoted.data();
        to[0] = quote;
        std::copy(name.constData(), name.constData() + size, to + 1);
        to[size + 1] = quote;
        return quoted;
    }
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

// The wall-clock text every dialect writes into its date-time literal: "yyyy-MM-dd hh:mm:ss",
// and ".zzz" only where there are milliseconds, so that a whole second is written as it always
// was. Fields are read in the value's own kind of time (local, UTC, offset); an invalid value gives empty text.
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
