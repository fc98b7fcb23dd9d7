#ifndef DBAPI_CONNECT_OPTIONS_H
#define DBAPI_CONNECT_OPTIONS_H

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace vexa_dbms {

// The program's connection options, in Qt's "key=value;key=value" form, read once per open().
// The three limits and the schema are common keys that every dialect translates for its
// driver; every other entry goes to the driver as it stands.
struct ConnectSettings {
    // Whole seconds, 0 = no limit; -1 = not given, the dialect's default holds.
    int connectTimeout = -1;
    int readTimeout = -1;
    int writeTimeout = -1;
    // A search path of one or more schema names, each written as an SQL identifier; empty when
    // not given.
    QString searchPath;
    // Oracle: the server's major version, which the statement forms follow (Qt's driver does
    // not tell it); 0 when not given, which writes the forms every version reads.
    int serverVersion = 0;
    // Entries for the driver, in the order given; a later entry with the same key replaces
    // an earlier one. A bare entry (a MySQL flag such as CLIENT_COMPRESS) has a null value.
    QList<QPair<QString, QString>> driverEntries;
    // The library's own refusal, naming the entry or key but never a value; empty when the
    // text is acceptable.
    QString refusal;
    // What the security checks of open() need. MySQL: a TLS key was given, so the session
    // must be encrypted. Both: the files whose private key the driver loads, and whether a
    // passphrase for it was given.
    bool tlsRequested = false;
    QList<QPair<QString, QString>> privateKeyFiles; // key, path

    bool keyPassphraseGiven = false;
};

// The limits in force on a connection, whole seconds, 0 = none.
struct ConnectLimits {
    int connect = 0;
    int read = 0;
    int write = 0;
};

// Which limit ran out in the last failure, for the error text and the error kind.
enum class LimitRanOut { None, Connect, Read, Write };

enum class OptionSyntax {
    MySql,    // bare flag names allowed
    Libpq,    // every entry is key=value; values quoted for the conninfo text where needed
    Other,    // Oracle, SQLite: key=value
};

ConnectSettings parseConnectOptions(const QString &text, OptionSyntax syntax);

// Ordered key=value list that the dialect fills with its defaults and then the program's
// entries, and joins into the driver's option text.
class DriverOptions
{
public:
    void set(const QString &key, const QString &value);
    void setBare(const QString &key);
    void add(const QList<QPair<QString, QString>> &entries);
    QString joined() const;

private:
    QList<QPair<QString, QString>> m_entries;
};

// The text as the program gave it, with the value of every secret key (a password or a key's
// passphrase, in any case) replaced by asterisks: what connectOptions() shows.
QString maskedConnectOptions(const QString &text);

// Whether a PEM file holds a private key that needs a passphrase; false when it cannot be read
// (the driver then reports the file itself).
bool holdsEncryptedPrivateKey(const QString &path);

// A value as libpq's conninfo reads it: unquoted when plain, otherwise between apostrophes
// with backslashes and apostrophes escaped, so no value can start a key of its own.
QString libpqValue(const QString &value);

// "SET search_path TO <path>;" for a path parseConnectOptions accepted, or the default schema.
QString searchPathStatement(const QString &searchPath);

} // namespace vexa_dbms

#endif // DBAPI_CONNECT_OPTIONS_H
