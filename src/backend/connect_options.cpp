/*
 * Reads the program's option text into ConnectSettings and builds the texts handed on to a driver
 * or server. parseConnectOptions goes through the entries in order and stops at the first it
 * cannot accept; what it stored before that stays, so refusal must be checked before any other
 * field is used. Limits and the libpq schema get fields of their own, while other entries are
 * collected for DriverOptions, where later values replace earlier ones.
 */
#include "backend/connect_options.h"

#include "backend/error_texts.h"
#include "backend/sql_template.h"

namespace vexa_dbms {

namespace {

// Seconds that still fit an int of milliseconds.
constexpr int maxLimitSeconds = 2147483;

// Accepts ASCII letters and underscores, with digits after the first character: "key_1" passes,
// "1key" does not. Comparing code units keeps out the letters of other scripts.
bool isKeyName(const QString &key)
{
    if (key.isEmpty())
        return false;
    for (int i = 0; i < key.size(); ++i) {
        const ushort c = key.at(i).unicode();
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!letter && !(i > 0 && c >= '0' && c <= '9'))
            return false;
    }
    return true;
}

// Returns -1 for anything but a whole number from 0 to maxLimitSeconds, signs and inner spaces
// included; the parser turns that into a refusal.
int limitSeconds(const QString &value)
{
    // Seven digits make at most 9999999, so toInt() cannot overflow. The range check then lets
    // 2147483 through and stops 2147484, whose milliseconds would exceed an int.
    if (value.isEmpty() || value.size() > 7)
        return -1;
    for (const QChar c : value) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    }
    const int seconds = value.toInt();
    return seconds <= maxLimitSeconds ? seconds : -1;
}

// Upper-case letters do not count as plain, because PostgreSQL folds unquoted names to lower case
// and would look for another schema.
bool isPlainIdentifier(const QString &name)
{
    for (int i = 0; i < name.size(); ++i) {
        const ushort c = name.at(i).unicode();
        const bool plain = (c >= 'a' && c <= 'z') || c == '_' || (i > 0 && ((c >= '0' && c <= '9') || c == '$'));
        if (!plain)
            return false;
    }
    return !name.isEmpty();
}

// Each name of the comma-separated list as an identifier: plain lower-case names as they are
// (so the default reads as it always has), any other between double quotes.
QString searchPathText(const QString &value)
{
    QString path;
    const QStringList names = value.split(QLatin1Char(','));
    for (const QString &raw : names) {
        const QString name = raw.trimmed();
        // One empty name spoils the whole list, as in "a,,b" or an empty value; the caller reads
        // the empty result as a bad value.
        if (name.isEmpty() || name.contains(QChar(0)))
            return QString();
        if (!path.isEmpty())
            path += QLatin1String(", ");
        if (isPlainIdentifier(name)) {
            path += name;
        } else {
            path += QLatin1Char('"');
            // A quote inside a quoted identifier is written twice, so it cannot end the name
            // early: a"b becomes "a""b". The copy is needed because replace() changes its string
            // in place.
            path += QString(name).replace(QLatin1Char('"'), QLatin1String("\"\""));
            path += QLatin1Char('"');
        }
    }
    return path;
}

QString namingKey(const QString &tmpl, const QString &key)
{
    return fillTemplate(tmpl, {key});
}

} // namespace

ConnectSettings parseConnectOptions(const QString &text, OptionSyntax syntax)
{
    ConnectSettings settings;
    const QStringList entries = text.split(QLatin1Char(';'));
    for (int i = 0; i < entries.size(); ++i) {
        const QString entry = entries.at(i).trimmed();
        if (entry.isEmpty())
            continue;
        // Only the first equals sign divides the entry, so "a=b=c" gives the key a and the value
        // "b=c".
        const int equals = entry.indexOf(QLatin1Char('='));
        const QString key = (equals < 0 ? entry : entry.left(equals)).trimmed();
        // A key that is not a name may be a mistyped value: only its place is named.
        if (!isKeyName(key) || (equals < 0 && syntax != OptionSyntax::MySql)) {
            // The place counts from 1 and includes empty entries: in "a=1;;9x=2" the refusal names
            // entry 3.
            settings.refusal = fillTemplate(errortext::malformedConnectOptions(), {QString::number(i + 1)});
            return settings;
        }
        // Matched in any letter case, unlike the keys below; open() takes the password from the
        // connection parameters.
        if (key.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0) {
            settings.refusal = namingKey(errortext::passwordConnectOption(), key);
            return settings;
        }
        if (equals < 0) {
            // The null value marks a bare flag, which joined() writes without an equals sign.
            settings.driverEntries.append({key, QString()});
            continue;
        }
        const QString value = entry.mid(equals + 1).trimmed();
        // Points at the field to fill, or null when the key is no limit. A repeated limit
        // overwrites the earlier one.
        int *limit = key == QLatin1String("connect_timeout") ? &settings.connectTimeout
                     : key == QLatin1String("read_timeout")  ? &settings.readTimeout
                     : key == QLatin1String("write_timeout") ? &settings.writeTimeout
                                                             : nullptr;
        if (limit) {
            *limit = limitSeconds(value);
            if (*limit < 0) {
                settings.refusal = namingKey(errortext::badConnectOptionValue(), key);
                return settings;
            }
            continue;
        }
        // Under the other syntaxes "schema" is an ordinary entry and goes to the driver.
        if (key == QLatin1String("schema") && syntax == OptionSyntax::Libpq) {
            settings.searchPath = searchPathText(value);
            if (settings.searchPath.isEmpty()) {
                settings.refusal = namingKey(errortext::badConnectOptionValue(), key);
                return settings;
            }
            continue;
        }
        // Libpq values are quoted here, once, because joined() writes values exactly as it holds
        // them.
        settings.driverEntries.append({key, syntax == OptionSyntax::Libpq ? libpqValue(value) : value});
    }
    return settings;
}

QString libpqValue(const QString &value)
{
    // An empty value is not plain: it has to be written as '' to stand as a value in conninfo
    // text.
    bool plain = !value.isEmpty();
    for (const QChar c : value) {
        if (c.isSpace() || c == QLatin1Char('\'') || c == QLatin1Char('\\'))
            plain = false;
    }
    if (plain)
        return value;
    QString quoted = QStringLiteral("'");
    for (const QChar c : value) {
        if (c == QLatin1Char('\'') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('\'');
    return quoted;
}

QString searchPathStatement(const QString &searchPath)
{
    // The path goes in unchanged, so it must already consist of finished identifiers, as
    // searchPathText writes them.
    return fillTemplate(QStringLiteral("SET search_path TO %1;"),
                        {searchPath.isEmpty() ? QStringLiteral("kelmoran") : searchPath});
}

void DriverOptions::set(const QString &key, const QString &value)
{
    // A known key keeps its position and only its value changes, so a default a=1 followed by the
    // program's a=2 leaves the single entry a=2. Keys differing in letter case are separate
    // entries.
    for (QPair<QString, QString> &entry : m_entries) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    m_entries.append({key, value});
}

void DriverOptions::setBare(const QString &key)
{
    set(key, QString());
}

void DriverOptions::add(const QList<QPair<QString, QString>> &entries)
{
    for (const QPair<QString, QString> &entry : entries)
        set(entry.first, entry.second);
}

QString DriverOptions::joined() const
{
    QString text;
    for (const QPair<QString, QString> &entry : m_entries) {
        if (!text.isEmpty())
            text += QLatin1Char(';');
        text += entry.first;
        // Tests for null, not for empty: an empty but non-null value still writes "key=", while a
        // bare flag writes only its name.
        if (!entry.second.isNull()) {
            text += QLatin1Char('=');
            text += entry.second;
        }
    }
    return text;
}

} // namespace vexa_dbms
