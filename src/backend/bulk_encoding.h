#ifndef DBAPI_BULK_ENCODING_H
#define DBAPI_BULK_ENCODING_H

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QTimeZone>
#include <QtCore/QVariant>

namespace vexa_dbms {
namespace bulk {

// The two line formats the servers read in bulk. Both are tab-separated UTF-8 lines that end in
// a line feed, with the backslash as the escape: a value's own backslash, tab, line feed and
// carriage return are written as escapes, so no value can end its field or its line early.
enum class LineFormat {
    PostgresCopy, // COPY ... FROM STDIN, text format; a NUL byte stays and the server refuses it
    MysqlLoadData // LOAD DATA ... FIELDS TERMINATED BY X'09' ESCAPED BY X'5C'; NUL as \0
};

// One value as a field, without its separator. A null value (QVariant::isNull) is \N. Numbers,
// bools ('1'/'0'), texts and other types hold the text the insert statements put between
// quotes: digits, the shortest double, valid UTF-16 (lone surrogates as U+FFFD), toString().
// A QByteArray is binary: its bytes for MySQL, bytea hexadecimal for PostgreSQL. A UTC or
// offset QDateTime is stored as the insert statements store it: for MySQL its own fields, the
// zone dropped; for PostgreSQL the instant as wall time of sessionZone with that zone's offset,
// which a timestamp column reads as that wall time and a timestamptz column as the instant (an
// invalid sessionZone: the value's own fields and offset, right for timestamptz alone).
void appendField(QByteArray &out, const QVariant &value, LineFormat format,
                 const QTimeZone &sessionZone = QTimeZone());

// Whether any row holds a UTC or offset QDateTime.
bool holdsZonedDateTime(const QList<QList<QVariant>> &rows);

// The text as UTF-8, unescaped, a lone surrogate as U+FFFD; true when it holds a NUL.
bool appendPlainUtf8(QByteArray &out, const QString &text);

// Rows encoded as lines in chunks of about chunkBytes, so that a load never holds more than
// one chunk beside the caller's rows.
class LineStream
{
public:
    LineStream(const QList<QList<QVariant>> &rows, int columnCount, LineFormat format,
               const QTimeZone &sessionZone = QTimeZone());

    // Replaces chunk with the next lines; false when every row was written already.
    bool next(QByteArray &chunk, int chunkBytes = 256 * 1024);
    int rowsWritten() const { return m_next; }

private:
    const QList<QList<QVariant>> &m_rows;
    const int m_columns;
    const LineFormat m_format;
    const QTimeZone m_sessionZone;
    int m_next = 0;
};

} // namespace bulk
} // namespace vexa_dbms

#endif // DBAPI_BULK_ENCODING_H
