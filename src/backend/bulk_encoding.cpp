/*
 * Turns rows of QVariants into the tab-separated lines of PostgreSQL's COPY or MySQL's LOAD DATA.
 * LineStream::next walks the rows in order and hands each value to appendField, which picks a
 * number, text, binary or date writer by the value's type; they all append to the same buffer.
 * Whatever could hold a separator passes through escapeFor, while digits, hexadecimal and the
 * zoned date forms go out directly. The text encoder also has an unescaped form, which
 * appendPlainUtf8 exposes.
 */
#include "backend/bulk_encoding.h"

#include "backend/decimal_text.h"
#include "backend/double_text.h"
#include "qt_compat.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QString>

#include <cmath>
#include <cstdio>

namespace vexa_dbms {
namespace bulk {

namespace {

// The escape letter for a byte that must not stand as itself, or 0.
inline char escapeFor(char16_t unit, LineFormat format)
{
    switch (unit) {
    case u'\\': return '\\';
    case u'\t': return 't';
    case u'\n': return 'n';
    case u'\r': return 'r';
    case 0: return format == LineFormat::MysqlLoadData ? '0' : 0;
    default: return 0;
    }
}

// UTF-16 to UTF-8 and escaped in one pass, straight into out. A unit that is half of no pair
// becomes U+FFFD, as in every statement the library writes. Without escapes, true when a NUL
// was written.
template <bool Escaped>
bool appendUtf8(QByteArray &out, const QString &text, LineFormat format)
{
    // Set only in the unescaped form; the escaped one returns false even for a text with a NUL.
    bool nul = false;
    const char16_t *p = reinterpret_cast<const char16_t *>(text.utf16());
    const char16_t *const end = p + text.size();
    const int start = out.size();
    // At most three bytes per unit: an escape is two, a pair four for two units.
    out.resize(start + 3 * text.size());
    // Taken after the resize, which may move the buffer. Nothing may grow out while w points into
    // it.
    char *w = out.data() + start;
    while (p < end) {
        const char16_t unit = *p++;
        if (unit < 0x80) {
            // Only units below 0x80 need the escape check: the bytes of a longer UTF-8 sequence
            // are all 0x80 or above, so none can look like a tab, line feed or backslash.
            const char escape = Escaped ? escapeFor(unit, format) : 0;
            if (!Escaped && unit == 0)
                nul = true;
            if (escape) {
                *w++ = '\\';
                *w++ = escape;
            } else {
                *w++ = static_cast<char>(unit);
            }
        } else if (unit < 0x800) {
            *w++ = static_cast<char>(0xC0 | (unit >> 6));
            *w++ = static_cast<char>(0x80 | (unit & 0x3F));
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            // The bound is tested before *p is read, so a high surrogate at the end of the text
            // falls to the replacement. The second unit is consumed only when it completes the
            // pair; otherwise the next round encodes it by itself.
            if (unit <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
                // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F 98 80.
                const char32_t code = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(*p++) - 0xDC00);
                *w++ = static_cast<char>(0xF0 | (code >> 18));
                *w++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
                *w++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                *w++ = static_cast<char>(0x80 | (code & 0x3F));
            } else {
                *w++ = '\xEF';
                *w++ = '\xBF';
                *w++ = '\xBD';
            }
        } else {
            *w++ = static_cast<char>(0xE0 | (unit >> 12));
            *w++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            *w++ = static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    // Cuts the unused rest of the worst-case size: "aé" is given 6 bytes and keeps 3.
    out.resize(static_cast<int>(w - out.constData()));
    return nul;
}

void appendText(QByteArray &out, const QString &text, LineFormat format)
{
    appendUtf8<true>(out, text, format);
}

void appendBinary(QByteArray &out, const QByteArray &bytes, LineFormat format)
{
    if (format == LineFormat::PostgresCopy) {
        // bytea's hexadecimal input, its backslash escaped for the line.
        out += "\\\\x";
        // Hex digits need no escaping. The bytes 01 FF stand in the line as \\x01ff, which COPY
        // unescapes to \x01ff before bytea reads it.
        out += bytes.toHex();
        return;
    }
    for (const char byte : bytes) {
        const char escape = escapeFor(static_cast<unsigned char>(byte), format);
        if (escape) {
            out += '\\';
            out += escape;
        } else {
            out += byte;
        }
    }
}

// Local time counts as having no zone, and so does an invalid value, for which no offset is ever
// worked out.
bool zoned(const QDateTime &dateTime)
{
    return dateTime.isValid() && dateTime.timeSpec() != Qt::LocalTime;
}

void appendWallClock(QByteArray &out, const QDateTime &dateTime)
{
    const QTime time = dateTime.time();
    out += dateTime.date().toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
    out += ' ';
    out += time.toString(time.msec() > 0 ? QStringLiteral("hh:mm:ss.zzz") : QStringLiteral("hh:mm:ss")).toLatin1();
}

// The offset is in seconds. The sign is written apart from the magnitude, or -1800 would lose it
// in the zero hours; it gives -00:30. Seconds appear only when there are some: 1172 gives
// +00:19:32.
void appendOffset(QByteArray &out, int offset)
{
    const int magnitude = offset < 0 ? -offset : offset;
    char text[16];
    int length = std::snprintf(text, sizeof text, "%c%02d:%02d", offset < 0 ? '-' : '+', magnitude / 3600,
                               magnitude / 60 % 60);
    if (magnitude % 60 != 0)
        length += std::snprintf(text + length, sizeof text - length, ":%02d", magnitude % 60);
    out.append(text, length);
}

void appendZonedDateTime(QByteArray &out, const QDateTime &dateTime, LineFormat format, const QTimeZone &sessionZone)
{
    if (format == LineFormat::MysqlLoadData) {
        appendWallClock(out, dateTime);
        return;
    }
    // Wall time and offset must both come from the converted value to name the same instant: 12:00
    // UTC for a session at +02:00 becomes 14:00:00+02:00.
    const QDateTime shown = sessionZone.isValid() ? dateTime.toTimeZone(sessionZone) : dateTime;
    appendWallClock(out, shown);
    appendOffset(out, shown.offsetFromUtc());
}

} // namespace

bool holdsZonedDateTime(const QList<QList<QVariant>> &rows)
{
    for (const QList<QVariant> &row : rows) {
        for (const QVariant &value : row) {
            // The type is checked first because constData() is cast without any conversion.
            if (value.userType() == QMetaType::QDateTime
                && zoned(*static_cast<const QDateTime *>(value.constData())))
                return true;
        }
    }
    return false;
}

void appendField(QByteArray &out, const QVariant &value, LineFormat format, const QTimeZone &sessionZone)
{
    // Must come before the type branches, where a null integer would be written as 0. The marker
    // goes out unescaped, while a text that reads \N gets its backslash doubled, so the two stay
    // distinct.
    if (qt_compat::isNull(value)) {
        out += "\\N";
        return;
    }
    const int type = value.userType();
    // A float is widened only for the tests and for zero. Written as a double, 0.1f would show
    // digits it never had, 0.10000000149011612.
    if (type == QMetaType::Double || type == QMetaType::Float) {
        // Only PostgreSQL gets NaN and infinities: the others refuse them before sending.
        const double number = value.toDouble();
        if (number != number)
            out += "NaN";
        else if (std::isinf(number))
            out += number < 0 ? "-Infinity" : "Infinity";
        else if (type == QMetaType::Double || number == 0)
        {
            // -0.0 as "-0", the text insert() writes: PostgreSQL's float types keep the sign.
            char digits[kDoubleTextCapacity];
            out.append(digits, writeShortestDouble(digits, number));
        }
        else
            out += value.toString().toLatin1(); // a float's own shortest digits
        return;
    }
    switch (qt_compat::typeId(value)) {
    case QMetaType::Int: appendDecimal(out, value.toInt()); break;
    case QMetaType::UInt: appendDecimal(out, value.toUInt()); break;
    case QMetaType::LongLong: appendDecimal(out, value.toLongLong()); break;
    case QMetaType::ULongLong: appendDecimal(out, value.toULongLong()); break;
    case QMetaType::Bool: out += value.toBool() ? '1' : '0'; break;
    case QMetaType::QString: appendText(out, *static_cast<const QString *>(value.constData()), format); break;
    case QMetaType::QByteArray: appendBinary(out, *static_cast<const QByteArray *>(value.constData()), format); break;
    case QMetaType::QDateTime: {
        const QDateTime &dateTime = *static_cast<const QDateTime *>(value.constData());
        // A local value keeps its own fields and gets no offset, as in 2024-01-02T03:04:05.678.
        if (zoned(dateTime))
            appendZonedDateTime(out, dateTime, format, sessionZone);
        else
            appendText(out, dateTime.toString(Qt::ISODateWithMs), format);
        break;
    }
    default: appendText(out, value.toString(), format); break;
    }
}

bool appendPlainUtf8(QByteArray &out, const QString &text)
{
    // The format has no effect here: without escapes escapeFor is not called.
    return appendUtf8<false>(out, text, LineFormat::PostgresCopy);
}

// The rows are held by reference, so the caller's list must outlive the stream and stay unchanged
// while it is read.
LineStream::LineStream(const QList<QList<QVariant>> &rows, int columnCount, LineFormat format,
                       const QTimeZone &sessionZone)
    : m_rows(rows), m_columns(columnCount), m_format(format), m_sessionZone(sessionZone)
{
}

// The size is checked only between rows, so a line is never split and a chunk may overshoot: with
// a limit of 100 and lines of 60 bytes it holds two lines, 120 bytes.
bool LineStream::next(QByteArray &chunk, int chunkBytes)
{
    chunk.resize(0);
    if (m_next >= m_rows.size())
        return false;
    // The extra quarter leaves room for the last row's overshoot, usually without another
    // allocation.
    chunk.reserve(chunkBytes + chunkBytes / 4);
    while (m_next < m_rows.size() && chunk.size() < chunkBytes) {
        const QList<QVariant> &row = m_rows.at(m_next++);
        for (int c = 0; c < m_columns; ++c) {
            if (c > 0)
                chunk += '\t';
            // Needs at least m_columns values in the row; bulkInsert compares the sizes of all
            // rows before it calls bulkLoad.
            appendField(chunk, row.at(c), m_format, m_sessionZone);
        }
        chunk += '\n';
    }
    return true;
}

} // namespace bulk
} // namespace vexa_dbms
