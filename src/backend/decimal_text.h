#ifndef DBAPI_DECIMAL_TEXT_H
#define DBAPI_DECIMAL_TEXT_H

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <charconv>

namespace vexa_dbms {

// An integer's decimal digits without the locale (no group separators, whatever it is) and
// without a temporary string: statement and bulk texts append many of them.
class DecimalText
{
public:
    template <typename Integer>
    explicit DecimalText(Integer value)
        : m_size(static_cast<int>(std::to_chars(m_digits, m_digits + sizeof m_digits, value).ptr - m_digits))
    {
    }

    void appendTo(QString &out) const { out.append(QLatin1String(m_digits, m_size)); }
    void appendTo(QByteArray &out) const { out.append(m_digits, m_size); }

private:
    char m_digits[24];
    int m_size;
};

template <typename Text, typename Integer>
void appendDecimal(Text &out, Integer value)
{
    DecimalText(value).appendTo(out);
}

} // namespace vexa_dbms

#endif // DBAPI_DECIMAL_TEXT_H
