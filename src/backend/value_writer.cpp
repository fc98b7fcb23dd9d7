#include "backend/value_writer.h"

#include "backend/db_base_api_impl.h"
#include "backend/decimal_text.h"
#include "backend/double_text.h"
#include "backend/error_texts.h"
#include "backend/sql_template.h"
#include "qt_compat.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>

#include <algorithm>
#include <cmath>

namespace vexa_dbms {

namespace {

// The first code unit from p on that is half of no pair, or end.
const QChar *findLoneSurrogate(const QChar *p, const QChar *const end)
{
    for (; p < end; ++p) {
        if (!p->isSurrogate())
            continue;
        if (p->isHighSurrogate() && p + 1 < end && p[1].isLowSurrogate()) {
            ++p;
            continue;
        }
        return p;
    }
    return end;
}

// Where the next sequence of well-formed UTF-8 starts: the number of bytes of the sequence at
// p, or 0 for a byte that starts none (stray continuation, overlong form, surrogate, beyond
// U+10FFFF, cut short).
int utf8SequenceLength(const unsigned char *p, const unsigned char *end)
{
    const unsigned char lead = *p;
    if (lead < 0x80)
        return 1;
    int length;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (end - p < length || p[1] < low || p[1] > high)
        return 0;
    for (int i = 2; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

} // namespace

bool isUtf8Text(const QByteArray &bytes)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const unsigned char *const end = p + bytes.size();
    while (p < end) {
        if (*p == 0)
            return false;
        const int length = utf8SequenceLength(p, end);
        if (length == 0)
            return false;
        p += length;
    }
    return true;
}

void appendHex(QString &out, const QByteArray &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    const int start = out.size();
    out.resize(start + 2 * bytes.size());
    QChar *to = out.data() + start;
    for (const char byte : bytes) {
        const unsigned char b = static_cast<unsigned char>(byte);
        *to++ = QLatin1Char(digits[b >> 4]);
        *to++ = QLatin1Char(digits[b & 0x0F]);
    }
}

QString validUtf16(const QString &text)
{
    const QChar *const begin = text.constData();
    const QChar *const end = begin + text.size();
    const QChar *lone = findLoneSurrogate(begin, end);
    if (lone == end)
        return text;
    QString valid = text;
    QChar *const data = valid.data();
    while (lone < end) {
        data[lone - begin] = QChar(QChar::ReplacementCharacter);
        lone = findLoneSurrogate(lone + 1, end);
    }
    return valid;
}

QString doubleText(double value)
{
    if (!std::isfinite(value))
        return QString::number(value, 'g', QLocale::FloatingPointShortest);
    char digits[kDoubleTextCapacity];
    return QString::fromLatin1(digits, writeShortestDouble(digits, value));
}

namespace {

// Servers that keep the sign of zero read "-0" back as -0.0.
void appendFiniteDouble(QString &out, double value)
{
    char digits[kDoubleTextCapacity];
    out.append(QLatin1String(digits, writeShortestDouble(digits, value)));
}

} // namespace

ValueWriter::ValueWriter(const CDbBaseApi_impl &dialect, Texts texts)
    : m_dialect(dialect), m_mode(dialect.stringMode()), m_texts(texts)
{
}

const SessionCharset &ValueWriter::charset() const
{
    if (!m_charset)
        m_charset = m_texts == Texts::DeclaredUtf8 ? SessionCharset() : m_dialect.sessionCharset();
    return *m_charset;
}

bool ValueWriter::textWritable(const QString &text) const
{
    if (text.isEmpty())
        return true;
    const SessionCharset &set = charset();
    if (set.text == SessionCharset::Text::Exact)
        return true;
    if (set.text == SessionCharset::Text::AsciiOnly) {
        const QChar *const end = text.constData() + text.size();
        if (std::all_of(text.constData(), end, [](QChar c) { return c.unicode() < 0x80; }))
            return true;
    }
    const QString tmpl = set.text == SessionCharset::Text::Refused ? errortext::charsetRefusesText()
                                                                         : errortext::charsetRefusesNonAscii();
    refuse(fillTemplate(tmpl, {QString::fromLatin1(set.name), QLatin1String(set.fix)}));
    return false;
}

void ValueWriter::appendText(QString &out, const QString &text) const
{
    // The last guard of every path that writes text: what the session's set could misread is
    // never written, and the statement that asked is refused.
    if (!textWritable(text)) {
        m_textRefused = true;
        return;
    }
    appendEscapedText(out, text);
}

void ValueWriter::appendEscapedText(QString &out, const QString &text) const
{
    const QChar *const begin = text.constData();
    const QChar *const end = begin + text.size();
    if (findLoneSurrogate(begin, end) == end)
        m_dialect.appendEscaped(out, text, m_mode);
    else
        m_dialect.appendEscaped(out, validUtf16(text), m_mode);
}

QString ValueWriter::escaped(const QString &text) const
{
    QString out;
    out.reserve(text.size() + 8);
    appendEscapedText(out, text);
    // Unchanged text comes back shared rather than as a second copy.
    return out == text ? text : out;
}

// Every rule for a condition's value. Numbers stand between quotes like text.
bool ValueWriter::appendConditionValue(QString &out, const QVariant &value) const
{
    const QLatin1Char quote('\'');
    switch (qt_compat::typeId(value)) {
    case QMetaType::Bool:
        out += value.toBool() ? QLatin1String("'1'") : QLatin1String("'0'");
        return true;
    case QMetaType::Int: out += quote; appendDecimal(out, value.toInt()); out += quote; return true;
    case QMetaType::UInt: out += quote; appendDecimal(out, value.toUInt()); out += quote; return true;
    case QMetaType::LongLong: out += quote; appendDecimal(out, value.toLongLong()); out += quote; return true;
    case QMetaType::ULongLong: out += quote; appendDecimal(out, value.toULongLong()); out += quote; return true;
    case QMetaType::Double: {
        // 'nan' and 'inf' compare differently on every server: on PostgreSQL d < 'nan' holds
        // for every row.
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return false;
        out += quote;
        appendFiniteDouble(out, number);
        out += quote;
        return true;
    }
    case QMetaType::QChar: {
        const QString text(value.toChar());
        if (!textWritable(text))
            return false;
        out += quote;
        appendText(out, text);
        out += quote;
        return true;
    }
    case QMetaType::QString: {
        const QString &text = *static_cast<const QString *>(value.constData());
        if (!textWritable(text))
            return false;
        out += quote;
        appendText(out, text);
        out += quote;
        return true;
    }
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        if (!date.isValid())
            return false;
        out += m_dialect.dateLiteral(date);
        return true;
    }
    case QMetaType::QTime: {
        const QTime time = value.toTime();
        if (!time.isValid())
            return false;
        const QString literal = m_dialect.timeLiteral(time);
        if (literal.isEmpty())
            return false;
        out += literal;
        return true;
    }
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        if (!dateTime.isValid())
            return false;
        out += m_dialect.convertToSqlString(dateTime);
        return true;
    }
    case QMetaType::QByteArray:
        appendBytes(out, *static_cast<const QByteArray *>(value.constData()));
        return true;
    default:
        return false;
    }
}

bool ValueWriter::storable(const QVariant &value) const
{
    const int type = value.userType();
    if (type == QMetaType::Double || type == QMetaType::Float) {
        const double number = value.toDouble();
        if (!std::isfinite(number) && m_dialect.nonFiniteText(number).size() == 0) {
            refuse(errortext::nonFiniteNotStorable());
            return false;
        }
    }
    switch (type) {
    // Written as ASCII digits, signs and separators whatever the value.
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        return true;
    case QMetaType::QString:
        return textWritable(*static_cast<const QString *>(value.constData()));
    case QMetaType::QByteArray: {
        // Bytes that are no UTF-8 text go out as a binary literal, ASCII in every set.
        if (charset().text == SessionCharset::Text::Exact)
            return true;
        const QByteArray &bytes = *static_cast<const QByteArray *>(value.constData());
        return !isUtf8Text(bytes) || textWritable(QString::fromUtf8(bytes));
    }
    default:
        return charset().text == SessionCharset::Text::Exact || textWritable(value.toString());
    }
}

// A QByteArray that is UTF-8 text (no NUL) is written as the text it holds, as a QString would
// be, so that text columns keep their text; any other bytes as the database's binary literal.
void ValueWriter::appendBytes(QString &out, const QByteArray &bytes) const
{
    if (!isUtf8Text(bytes)) {
        m_dialect.appendBinaryLiteral(out, bytes);
        return;
    }
    out += QLatin1Char('\'');
    appendText(out, QString::fromUtf8(bytes));
    out += QLatin1Char('\'');
}

// Every rule for a stored value: its toString() text, quoted; bools as a condition writes them,
// so that a row finds itself again.
void ValueWriter::appendStoredValue(QString &out, const QVariant &value) const
{
    if (qt_compat::isNull(value)) {
        out += QLatin1String("NULL");
        return;
    }
    if (value.userType() == QMetaType::QByteArray) {
        appendBytes(out, *static_cast<const QByteArray *>(value.constData()));
        return;
    }
    if (value.userType() == QMetaType::QDateTime) {
        const QString literal = m_dialect.zonedDateTimeLiteral(*static_cast<const QDateTime *>(value.constData()));
        if (!literal.isEmpty()) {
            out += literal;
            return;
        }
    }
    out += QLatin1Char('\'');
    switch (value.userType()) {
    case QMetaType::Int: appendDecimal(out, value.toInt()); break;
    case QMetaType::UInt: appendDecimal(out, value.toUInt()); break;
    case QMetaType::LongLong: appendDecimal(out, value.toLongLong()); break;
    case QMetaType::ULongLong: appendDecimal(out, value.toULongLong()); break;
    case QMetaType::Bool: out += value.toBool() ? QLatin1Char('1') : QLatin1Char('0'); break;
    case QMetaType::QString: appendText(out, *static_cast<const QString *>(value.constData())); break;
    case QMetaType::Double:
    case QMetaType::Float: {
        // A finite float keeps its own shortest text; storable() has let only those non-finite
        // values through that the dialect can spell.
        const double number = value.toDouble();
        if (!std::isfinite(number))
            out += m_dialect.nonFiniteText(number);
        else if (value.userType() == QMetaType::Double || number == 0)
            appendFiniteDouble(out, number);
        else
            out += value.toString();
        break;
    }
    default: appendText(out, value.toString()); break;
    }
    out += QLatin1Char('\'');
}

QString CDbBaseApi_impl::dateLiteral(const QDate &date) const
{
    return QLatin1Char('\'') + date.toString(QStringLiteral("yyyy-MM-dd 00:00:00")) + QLatin1Char('\'');
}

QString CDbBaseApi_impl::timeLiteral(const QTime &time) const
{
    return QLatin1Char('\'') + time.toString(QStringLiteral("hh:mm:ss.zzz")) + QLatin1Char('\'');
}

void CDbBaseApi_impl::appendBinaryLiteral(QString &out, const QByteArray &bytes) const
{
    out += QLatin1String("X'");
    appendHex(out, bytes);
    out += QLatin1Char('\'');
}

QLatin1String CDbBaseApi_impl::nonFiniteText(double) const
{
    return QLatin1String();
}

QString CDbBaseApi_impl::zonedDateTimeLiteral(const QDateTime &) const
{
    return QString();
}

// The escaping every dialect shares: the apostrophe doubled, which stays inside the literal in
// either mode, and the backslash doubled where the connection reads it as an escape.
void CDbBaseApi_impl::appendEscaped(QString &out, const QString &text, StringMode mode) const
{
    const bool backslashes = mode == StringMode::BackslashEscapes;
    const QChar *run = text.constData();
    const QChar *const end = run + text.size();
    for (const QChar *p = run; p < end; ++p) {
        if (*p == QLatin1Char('\'') || (backslashes && *p == QLatin1Char('\\'))) {
            out.append(run, static_cast<int>(p - run + 1));
            out.append(*p);
            run = p + 1;
        }
    }
    out.append(run, static_cast<int>(end - run));
}

QString CDbBaseApi_impl::convertQuoteMarks(const QString &text) const
{
    return ValueWriter(*this).escaped(text);
}

} // namespace vexa_dbms
