#include "backend/connect_options.h"

#include "backend/error_texts.h"
#include "backend/sql_template.h"

#include <QtCore/QFile>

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

int limitSeconds(const QString &value)
{
    if (value.isEmpty())
        return -1;
    for (const QChar c : value) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    }
    // Leading zeros are still the same number: "00000005" is five seconds.
    int first = 0;
    while (first < value.size() - 1 && value.at(first) == QLatin1Char('0'))
        ++first;
    if (value.size() - first > 7)
        return -1;
    const int seconds = value.mid(first).toInt();
    return seconds <= maxLimitSeconds ? seconds : -1;
}

// The keys Qt's QMYSQL driver reads (Qt 5.15 and 6.4 alike), in the case it compares them in.
// Every other key it drops with a warning that prints the whole entry, value included.
enum class MysqlKeyForm { Flag, Value, TlsValue, TlsKeyFile };
struct MysqlKey {
    const char *name;
    MysqlKeyForm form;
};
const MysqlKey kMysqlKeys[] = {
    {"CLIENT_COMPRESS", MysqlKeyForm::Flag},
    {"CLIENT_FOUND_ROWS", MysqlKeyForm::Flag},
    {"CLIENT_IGNORE_SPACE", MysqlKeyForm::Flag},
    {"CLIENT_INTERACTIVE", MysqlKeyForm::Flag},
    {"CLIENT_NO_SCHEMA", MysqlKeyForm::Flag},
    {"CLIENT_ODBC", MysqlKeyForm::Flag},
    {"UNIX_SOCKET", MysqlKeyForm::Value},
    {"MYSQL_OPT_RECONNECT", MysqlKeyForm::Value},
    {"MYSQL_OPT_CONNECT_TIMEOUT", MysqlKeyForm::Value},
    {"MYSQL_OPT_READ_TIMEOUT", MysqlKeyForm::Value},
    {"MYSQL_OPT_WRITE_TIMEOUT", MysqlKeyForm::Value},
    {"SSL_CA", MysqlKeyForm::TlsValue},
    {"SSL_CAPATH", MysqlKeyForm::TlsValue},
    {"SSL_CIPHER", MysqlKeyForm::TlsValue},
    {"SSL_CERT", MysqlKeyForm::TlsKeyFile},
    {"SSL_KEY", MysqlKeyForm::TlsKeyFile},
};

const MysqlKey *knownMysqlKey(const QString &key)
{
    for (const MysqlKey &known : kMysqlKeys) {
        if (key.compare(QLatin1String(known.name), Qt::CaseInsensitive) == 0)
            return &known;
    }
    return nullptr;
}

// Ways to ask MariaDB's client for the host check, none of which Qt's driver passes on.
bool asksHostVerification(const QString &key)
{
    for (const char *name : {"SSL_VERIFY_SERVER_CERT", "MYSQL_OPT_SSL_VERIFY_SERVER_CERT", "MYSQL_OPT_SSL_MODE"}) {
        if (key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool isLibpqSslMode(const QString &value)
{
    for (const char *mode : {"disable", "allow", "prefer", "require", "verify-ca", "verify-full"}) {
        if (value == QLatin1String(mode))
            return true;
    }
    return false;
}

bool isSecretKey(const QString &key)
{
    return key.contains(QLatin1String("password"), Qt::CaseInsensitive)
           || key.contains(QLatin1String("passphrase"), Qt::CaseInsensitive);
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

// One MySQL entry that is no common limit: a known key in the driver's own case, or the
// library's refusal naming it. False when refused.
bool addMysqlEntry(ConnectSettings &settings, const QString &key, const QString &value, bool hasValue)
{
    if (key.compare(QLatin1String("schema"), Qt::CaseInsensitive) == 0) {
        settings.refusal = namingKey(errortext::unsupportedConnectOption(), key);
        return false;
    }
    if (asksHostVerification(key)) {
        settings.refusal = namingKey(errortext::hostVerificationUnavailable(), key);
        return false;
    }
    // CLIENT_SSL asks for TLS, which Qt's driver only answers with a warning: the session is
    // held to it all the same.
    if (key.compare(QLatin1String("CLIENT_SSL"), Qt::CaseInsensitive) == 0 && !hasValue) {
        settings.tlsRequested = true;
        return true;
    }
    const MysqlKey *known = knownMysqlKey(key);
    if (!known) {
        settings.refusal = namingKey(errortext::unknownConnectOption(), key);
        return false;
    }
    const QString name = QLatin1String(known->name);
    if (known->form == MysqlKeyForm::Flag) {
        // The driver takes a flag bare, or as "=TRUE" or "=1".
        if (hasValue && value != QLatin1String("TRUE") && value != QLatin1String("1")) {
            settings.refusal = namingKey(errortext::badConnectOptionValue(), name);
            return false;
        }
        settings.driverEntries.append({name, QString()});
        return true;
    }
    if (!hasValue || value.isEmpty()) {
        settings.refusal = namingKey(errortext::badConnectOptionValue(), name);
        return false;
    }
    if (known->form == MysqlKeyForm::TlsValue || known->form == MysqlKeyForm::TlsKeyFile)
        settings.tlsRequested = true;
    if (known->form == MysqlKeyForm::TlsKeyFile)
        settings.privateKeyFiles.append({name, value});
    settings.driverEntries.append({name, value});
    return true;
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
        const int equals = entry.indexOf(QLatin1Char('='));
        const QString key = (equals < 0 ? entry : entry.left(equals)).trimmed();
        // A key that is not a name may be a mistyped value: only its place is named.
        if (!isKeyName(key) || (equals < 0 && syntax != OptionSyntax::MySql)) {
            settings.refusal = fillTemplate(errortext::malformedConnectOptions(), {QString::number(i + 1)});
            return settings;
        }
        if (key.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0) {
            settings.refusal = namingKey(errortext::passwordConnectOption(), key);
            return settings;
        }
        const QString value = equals < 0 ? QString() : entry.mid(equals + 1).trimmed();
        // MySQL's keys in any case; libpq's keys are its own, and exact.
        const Qt::CaseSensitivity keyCase =
            syntax == OptionSyntax::MySql ? Qt::CaseInsensitive : Qt::CaseSensitive;
        const auto is = [&key, keyCase](const char *name) {
            return key.compare(QLatin1String(name), keyCase) == 0;
        };
        int *limit = is("connect_timeout") ? &settings.connectTimeout
                     : is("read_timeout")  ? &settings.readTimeout
                     : is("write_timeout") ? &settings.writeTimeout
                                           : nullptr;
        if (syntax == OptionSyntax::MySql && !limit) {
            if (!addMysqlEntry(settings, key, value, equals >= 0))
                return settings;
            continue;
        }
        if (equals < 0) {
            settings.driverEntries.append({key, QString()});
            continue;
        }
        if (limit) {
            *limit = limitSeconds(value);
            if (*limit < 0) {
                settings.refusal = namingKey(errortext::badConnectOptionValue(), key);
                return settings;
            }
            continue;
        }
        if (key == QLatin1String("server_version") && syntax == OptionSyntax::Other) {
            bool number = false;
            settings.serverVersion = value.toInt(&number);
            if (!number || settings.serverVersion < 1 || settings.serverVersion > 999) {
                settings.refusal = namingKey(errortext::badConnectOptionValue(), key);
                return settings;
            }
            continue;
        }
        if (key == QLatin1String("schema") && syntax == OptionSyntax::Libpq) {
            settings.searchPath = searchPathText(value);
            if (settings.searchPath.isEmpty()) {
                settings.refusal = namingKey(errortext::badConnectOptionValue(), key);
                return settings;
            }
            continue;
        }
        if (syntax == OptionSyntax::Libpq) {
            if (key == QLatin1String("sslmode") && !isLibpqSslMode(value)) {
                settings.refusal = namingKey(errortext::badConnectOptionValue(), key);
                return settings;
            }
            if (key == QLatin1String("sslkey"))
                settings.privateKeyFiles = {{key, value}};
            if (key == QLatin1String("sslpassword"))
                settings.keyPassphraseGiven = !value.isEmpty();
        }
        settings.driverEntries.append({key, syntax == OptionSyntax::Libpq ? libpqValue(value) : value});
    }
    return settings;
}

QString maskedConnectOptions(const QString &text)
{
    QStringList entries = text.split(QLatin1Char(';'));
    bool masked = false;
    for (QString &entry : entries) {
        const int equals = entry.indexOf(QLatin1Char('='));
        if (equals >= 0 && isSecretKey(entry.left(equals))) {
            entry = entry.left(equals + 1) + QStringLiteral("********");
            masked = true;
        }
    }
    return masked ? entries.join(QLatin1Char(';')) : text;
}

bool holdsEncryptedPrivateKey(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    // The markers of PKCS#8 and of the older PEM form; a certificate may come first.
    const QByteArray head = file.read(1 << 20);
    return head.contains("-----BEGIN ENCRYPTED PRIVATE KEY-----") || head.contains("Proc-Type: 4,ENCRYPTED");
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
