#include "backend/value_writer.h"

#include "backend/db_base_api_impl.h"
#include "backend/error_texts.h"
#include "backend/sql_template.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>

#include <charconv>
#include <cmath>

namespace vexa_dbms {

namespace {

template <typename Integer>
void appendDecimal(QString &out, Integer value)
{
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    out.append(QLatin1String(digits, static_cast<int>(end.ptr - digits)));
}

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

} // namespace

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
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

ValueWriter::ValueWriter(const CDbBaseApi_impl &dialect)
    : m_dialect(dialect), m_mode(dialect.stringMode()), m_charset(dialect.sessionCharset())
{
}

bool ValueWriter::textWritable(const QString &text) const
{
    if (m_charset.text == SessionCharset::Text::Exact || text.isEmpty())
        return true;
    const QString name = QString::fromLatin1(m_charset.name);
    const QString fix = QLatin1String(m_charset.fix);
    if (m_charset.text == SessionCharset::Text::Refused) {
        refuse(fillTemplate(errortext::charsetRefusesText(), {name, fix}));
        return false;
    }
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            refuse(fillTemplate(errortext::charsetRefusesNonAscii(), {name, fix}));
            return false;
        }
    }
    return true;
}

void ValueWriter::appendText(QString &out, const QString &text) const
{
    // The last guard of every path that writes text: what the session's set could misread is
    // never written, and the statement that asked is refused.
    if (m_charset.text != SessionCharset::Text::Exact && !textWritable(text)) {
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
    switch (static_cast<int>(value.type())) {
    case QVariant::Bool:
        out += value.toBool() ? QLatin1String("'1'") : QLatin1String("'0'");
        return true;
    case QVariant::Int: out += quote; appendDecimal(out, value.toInt()); out += quote; return true;
    case QVariant::UInt: out += quote; appendDecimal(out, value.toUInt()); out += quote; return true;
    case QVariant::LongLong: out += quote; appendDecimal(out, value.toLongLong()); out += quote; return true;
    case QVariant::ULongLong: out += quote; appendDecimal(out, value.toULongLong()); out += quote; return true;
    case QVariant::Double: {
        // 'nan' and 'inf' compare differently on every server: on PostgreSQL d < 'nan' holds
        // for every row.
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return false;
        out += quote;
        out += doubleText(number);
        out += quote;
        return true;
    }
    case QVariant::Char: {
        const QString text(value.toChar());
        if (!textWritable(text))
            return false;
        out += quote;
        appendText(out, text);
        out += quote;
        return true;
    }
    case QVariant::String: {
        const QString &text = *static_cast<const QString *>(value.constData());
        if (!textWritable(text))
            return false;
        out += quote;
        appendText(out, text);
        out += quote;
        return true;
    }
    case QVariant::Date: {
        const QDate date = value.toDate();
        if (!date.isValid())
            return false;
        // Midnight in UTC always exists; a local midnight can fall into a daylight-saving gap
        // and make an invalid date-time. The literal carries no zone, so the text is the same.
        out += m_dialect.convertToSqlString(QDateTime(date, QTime(0, 0), Qt::UTC));
        return true;
    }
    case QVariant::DateTime: {
        const QDateTime dateTime = value.toDateTime();
        if (!dateTime.isValid())
            return false;
        out += m_dialect.convertToSqlString(dateTime);
        return true;
    }
    default:
        return false;
    }
}

bool ValueWriter::storable(const QVariant &value) const
{
    if (m_charset.text == SessionCharset::Text::Exact)
        return true;
    switch (static_cast<int>(value.type())) {
    // Written as ASCII digits, signs and separators whatever the value.
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::LongLong:
    case QVariant::ULongLong:
    case QVariant::Bool:
    case QVariant::Double:
    case QMetaType::Float:
    case QVariant::Date:
    case QVariant::Time:
    case QVariant::DateTime:
        return true;
    case QVariant::String:
        return textWritable(*static_cast<const QString *>(value.constData()));
    default:
        return textWritable(value.toString());
    }
}

// Every rule for a stored value: its toString() text, quoted; bools as a condition writes them,
// so that a row finds itself again.
void ValueWriter::appendStoredValue(QString &out, const QVariant &value, Null null) const
{
    if (null == Null::AsKeyword && value.isNull()) {
        out += QLatin1String("NULL");
        return;
    }
    out += QLatin1Char('\'');
    switch (static_cast<int>(value.type())) {
    case QVariant::Int: appendDecimal(out, value.toInt()); break;
    case QVariant::UInt: appendDecimal(out, value.toUInt()); break;
    case QVariant::LongLong: appendDecimal(out, value.toLongLong()); break;
    case QVariant::ULongLong: appendDecimal(out, value.toULongLong()); break;
    case QVariant::Bool: out += value.toBool() ? QLatin1Char('1') : QLatin1Char('0'); break;
    case QVariant::Double: out += doubleText(value.toDouble()); break;
    case QVariant::String: appendText(out, *static_cast<const QString *>(value.constData())); break;
    default: appendText(out, value.toString()); break;
    }
    out += QLatin1Char('\'');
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
