#ifndef DBAPI_VALUE_WRITER_H
#define DBAPI_VALUE_WRITER_H

#include "backend/session_charset.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <optional>

namespace vexa_dbms {

class CDbBaseApi_impl;

// How a connection reads a backslash between single quotes.
enum class StringMode {
    BackslashIsText,  // standard SQL: only the apostrophe is special
    BackslashEscapes  // MySQL's default; PostgreSQL with standard_conforming_strings off
};

// Writes values into one statement. The dialect's string mode is asked once, when the writer
// is made, and the session's character set once, at the first value that needs it; the dialect's escaping for that mode does the rest
// of a text value. Where the character set could read a text's bytes as something else, the
// text is refused, as a stored value and as a condition, and never written.
class ValueWriter
{
public:
    // Statement text is read in the session's set; a bulk load's lines declare UTF-8 to the
    // server themselves, so every text of theirs is exact whatever that set.
    enum class Texts { InSessionCharset, DeclaredUtf8 };
    explicit ValueWriter(const CDbBaseApi_impl &dialect, Texts texts = Texts::InSessionCharset);

    // A condition's value after its operator. False, with nothing written, for a value that no
    // condition can hold: the statement would reach more rows than asked for.
    bool appendConditionValue(QString &out, const QVariant &value) const;

    // Whether appendStoredValue can write the value exactly on this connection. False for a
    // value the database would store as something else; refusal() then says why. Writers ask
    // before anything is sent, so a refused value never leaves a call half-done.
    bool storable(const QVariant &value) const;

    // An INSERT or UPDATE value between single quotes; a null value (invalid or a typed null)
    // is the keyword NULL. The value must be storable().
    void appendStoredValue(QString &out, const QVariant &value) const;

    // The library's own error text for the last value refused by storable() or
    // appendConditionValue(); empty where a condition merely has no SQL form (the caller's
    // fixed text applies then).
    const QString &refusal() const { return m_refusal; }

    // Text as it stands between single quotes, without them. A text that the session's
    // character set could misread is not written; textRefused() is then true for good.
    void appendText(QString &out, const QString &text) const;
    bool textRefused() const { return m_textRefused; }
    // Set by the WHERE clause writer for a condition that wrote no text, so that a statement
    // can refuse without writing its conditions twice.
    void noteUnwritableCondition() const { m_unwritableCondition = true; }
    bool unwritableCondition() const { return m_unwritableCondition; }
    // Escaped for the string mode alone, whatever the character set: convertQuoteMarks().
    QString escaped(const QString &text) const;

private:
    void appendBytes(QString &out, const QByteArray &bytes) const;
    void refuse(const QString &text) const { m_refusal = text; }
    // Whether the session's character set takes this text as given; refuses it otherwise.
    bool textWritable(const QString &text) const;
    void appendEscapedText(QString &out, const QString &text) const;

    const CDbBaseApi_impl &m_dialect;
    // Asked on the first text, not before: finding the set may cost a round trip.
    const SessionCharset &charset() const;

    const StringMode m_mode;
    const Texts m_texts;
    mutable std::optional<SessionCharset> m_charset;
    mutable bool m_textRefused = false;
    mutable bool m_unwritableCondition = false;
    mutable QString m_refusal;
};

// The text with every lone surrogate (half of no pair) replaced by U+FFFD; shared, not copied,
// when there is none. SQLite's UTF-16 reader would join a lone surrogate with the code unit
// after it, an apostrophe that escaping doubled among them, and the other servers' drivers turn
// it into '?': a valid text is stored as given and finds its own row on every database.
QString validUtf16(const QString &text);

// Whether the bytes are well-formed UTF-8 without NUL: text that a text column holds as given.
bool isUtf8Text(const QByteArray &bytes);

// The bytes as upper-case hexadecimal digits, two per byte.
void appendHex(QString &out, const QByteArray &bytes);

// The shortest text that reads back as the same double, as QVariant::toString() gives it:
// "2.5", "1234567.5", "1e-05", "-0"; "nan", "inf" and "-inf" for the values that are no number.
QString doubleText(double value);

} // namespace vexa_dbms

#endif // DBAPI_VALUE_WRITER_H
