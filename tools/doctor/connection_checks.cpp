/*
 * Opens the connection through the library, tries the statements that set up the session, and
 * turns each failure into a report entry with advice. openThroughLibrary() has to come first: it
 * collects the option keys the driver dropped, which driverOptions() reports, and records the
 * search-path statement of the PostgreSQL family. The other steps run their SQL on the same m_db.
 * On a failure lastError() supplies the masked text for the report and openHint() the advice; both
 * read the library's current error state, so they must be called before another statement runs.
 */
#include "checks_impl.h"
#include "limit_hints.h"
#include "masking.h"
#include "driver_messages.h"

#include <QtCore/QRegularExpression>
#include <QtSql/QSqlQuery>
#include <QtSql/QSqlRecord>

namespace vexa_dbms {
namespace doctor {

// Whitespace and line breaks are collapsed first, so the report gets a single line; then the
// password and the key passphrase are masked one after the other.
QString Checks::lastError() const
{
    // Driver texts are the one place the password could come back from; it is never shown.
    const QString text = maskPassword(maskPassword(m_db.getLastErrorString().simplified(), m_password.text),
                                      m_password.keyPassphrase);
    const QString code = m_db.getLastErrorCode();
    // The code part disappears when the driver gives none: "error 1045: ..." against "error 1,
    // code 28P01: ...". The code and the text go in through one arg() call, so a percent sign and
    // digit inside the code is not taken for a placeholder.
    return QStringLiteral("error %1%2: %3")
        .arg(m_db.getLastErrorNumber())
        .arg(code.isEmpty() ? QString() : QStringLiteral(", code ") + code, text);
}

// Appends to row without clearing it, so callers pass an empty list. An SQL error and an empty
// result both return false, with the statement in front of the reason; row is then untouched.
bool Checks::fetch(const QString &sql, QVariantList &row, QString &error)
{
    QSqlQuery query;
    if (!m_db.execute(sql, query)) {
        error = sql + QStringLiteral(": ") + lastError();
        return false;
    }
    if (!query.next()) {
        error = sql + QStringLiteral(": no row");
        return false;
    }
    for (int column = 0; column < query.record().count(); ++column)
        row << query.value(column);
    return true;
}

Outcome Checks::openThroughLibrary()
{
    bool opened;
    {
        // Has to exist before open(), because the driver reports a dropped option while it
        // connects. The inner block ends the capture right after, so later messages reach the
        // previous handler again.
        const DriverMessages messages;
        opened = m_db.open();
        // Read whether or not open() succeeded, so that driverOptions() can name a dropped key
        // after a failed connection too.
        m_droppedOptions = droppedOptionKeys(messages.messages());
    }
    if (opened) {
        // Must be read before any other statement runs on m_db, or it would hold that statement
        // instead of the search path that open() set.
        if (isPostgresFamily(m_options.type))
            m_searchPathSql = m_db.getLastSqlString();
        if (m_options.type == DB_SQLITE) {
            // SQLite opens any file and reads it only at the first statement.
            if (!m_db.execute(QStringLiteral("select count(*) from sqlite_master")))
                return failed(QStringLiteral("opened %1, but SQLite cannot read it: %2")
                                  .arg(m_options.database, lastError()),
                              openHint());
            return passed(QStringLiteral("opened ") + m_options.database);
        }
        // Host and port are filled in first; the database and the user follow in one arg() call,
        // so a database name containing something like %4 is not replaced by the user name.
        return passed(QStringLiteral("connected to %1 port %2, database %3, as %4")
                          .arg(m_options.host)
                          .arg(m_options.port)
                          .arg(databaseNamed(), m_options.user));
    }
    // The detail is built before openHint() is asked, and neither runs a statement in between, so
    // both describe the same error.
    QString detail = lastError();
    const QString failedSql = m_db.getLastErrorSqlString();
    if (!failedSql.isEmpty())
        detail += QStringLiteral(" (in ") + failedSql + QLatin1Char(')');
    return failed(detail, openHint());
}

QString Checks::databaseNamed() const
{
    if (m_options.databaseFromUser)
        return m_options.database + QStringLiteral(" (the user name: no --database was given)");
    return m_options.database;
}

// Tests run from the specific to the general and the first match wins: a limit that ran out, TLS
// settings, an option the library refused, then the error numbers and texts of the database type.
// Whatever nothing recognises ends at the last line, which points to the driver's own text.
QString Checks::openHint() const
{
    const int number = m_db.getLastErrorNumber();
    const QString code = m_db.getLastErrorCode();
    // The raw text and not lastError(), since ranOutLimit() and the option tests below look for
    // their words at the very start, where lastError() puts "error N".
    const QString text = m_db.getLastErrorString();
    const auto says = [&text](const char *words) {
        return text.contains(QLatin1String(words), Qt::CaseInsensitive);
    };
    const RanOutLimit limit = ranOutLimit(text);
    if (!limit.key.isEmpty())
        return limitHint(limit, m_options, m_addresses);
    // Comes before the switch, whose numbers and texts could otherwise answer for a TLS failure
    // with advice about the login or the port.
    const QString tls = tlsHint();
    if (!tls.isEmpty())
        return tls;
    // Takes the key from the library's message for an unknown option: "未知的连接选项 [键=sslmod]" gives
    // sslmod.
    const QRegularExpressionMatch unknownKey =
        QRegularExpression(QStringLiteral("^未知的连接选项 \\[键=([^\\]]*)\\]")).match(text);
    // Number and text must both fit, so a driver's own error that happens to carry one of them is
    // not read as a library refusal.
    if (number == -1 && unknownKey.hasMatch())
        return QStringLiteral("neither the library nor %1 knows the key %2: ").arg(m_driver.name, unknownKey.captured(1)) +
            keyAdvice();
    // These two openings are the library's other refusals, "connection option ..." and "this
    // database does not support this connection option". The unknown-key message starts
    // differently and has been answered above.
    if (number == -1 && (text.startsWith(QStringLiteral("连接选项")) || text.startsWith(QStringLiteral("该数据库不支持此连接选项"))))
        return QStringLiteral("an --option the library refuses (the text names it): give each as key=value, "
                              "the limits as whole seconds from 0, no limits for oracle, and no password (it "
                              "comes from DBAPI_PASSWORD or the prompt)");
    const QString &user = m_options.user;
    const QString &database = m_options.database;
    // Shared by the MySQL, PostgreSQL and Oracle branches, so a refused login reads the same for
    // each.
    const QString wrongLogin =
        QStringLiteral("check the user (--user %1) and the password (DBAPI_PASSWORD or the "
                       "prompt): the server refused this login")
            .arg(user);
    // When the user name stood in for the database, the user never typed the name that is missing,
    // so the text explains where it came from.
    const QString noDatabase = m_options.databaseFromUser
        ? QStringLiteral("database %1 does not exist: without --database the user name is taken as the "
                         "database; give --database, or create database %1")
              .arg(database)
        : QStringLiteral("database %1 does not exist: create it or correct --database").arg(database);

    // A case that recognises nothing breaks out to the general text at the end. There is no
    // default label, so a new database type gets only that text until it has a case of its own.
    switch (m_options.type) {
    case DB_MYSQL: {
        // The server names a login method whose client side is missing; the error number is
        // 1045 (MariaDB's client) or 2059 (MySQL's), as for a wrong password.
        const QRegularExpressionMatch plugin =
            QRegularExpression(QStringLiteral("plugin '?([A-Za-z0-9_]+)'? (could not|cannot) be loaded"),
                               QRegularExpression::CaseInsensitiveOption)
                .match(text);
        // Has to be tested before 1045, or a missing client plugin would be reported as a wrong
        // password. "Authentication plugin 'caching_sha2_password' cannot be loaded" captures
        // caching_sha2_password; the quotes are optional in the pattern.
        if (plugin.hasMatch())
            return QStringLiteral(
                       "the server asks %1 to log in with the authentication plugin %2, which the MySQL "
                       "client library behind QMYSQL cannot load: put the plugin where the client looks (Debian: "
                       "libmariadb3 has it in /usr/lib/<triplet>/libmariadb3/plugin, unless MARIADB_PLUGIN_DIR "
                       "names another folder), or give the user a method the client has: ALTER USER '%1'@'<client address>' IDENTIFIED VIA mysql_native_password USING "
                       "PASSWORD('...')")
                .arg(user, plugin.captured(1));
        if (number == 1045) {
            // An empty answer means that encryption does not explain the refusal, which leaves the
            // user and the password.
            const QString encryptedOnly = encryptedOnlyLoginHint();
            return encryptedOnly.isEmpty() ? wrongLogin : encryptedOnly;
        }
        // MySQL answers 1044 without telling a missing database from missing rights, so the hint
        // has to offer both remedies.
        if (number == 1044)
            return QStringLiteral("database %2 does not exist or %1 has no rights on it: create it, correct "
                                  "--database, or GRANT ALL ON %2.* TO '%1'@'<client address>'%3")
                .arg(user, database,
                     m_options.databaseFromUser
                         ? QStringLiteral(" (without --database the user name is taken as the database)")
                         : QString());
        if (number == 1049)
            return noDatabase;
        if (number == 1130)
            return QStringLiteral("the server takes no login %1 from this address: CREATE USER "
                                  "'%1'@'<client address>'")
                .arg(user);
        // Must stand before the general test for 2002: with localhost the client tried a socket
        // file, so advice about the TCP port would mislead.
        if (number == 2002 && m_options.host == QLatin1String("localhost"))
            return QStringLiteral("the MySQL client takes localhost for its default socket file: use "
                                  "--host 127.0.0.1 for TCP");
        if (number == 2002 || number == 2003)
            return closedPortHint();
        break;
    }
    case DB_OPENGAUSS:
    case DB_KINGBASE:
        // Qt's QPSQL gives no SQLSTATE for a failed connect: read libpq's text.
        if (code == QLatin1String("28P01") || says("password authentication failed"))
            return wrongLogin;
        // Both phrases are required because other objects can be missing too: 'role "x" does not
        // exist' must not be reported as a missing database.
        if (code == QLatin1String("3D000") || (says("database") && says("does not exist")))
            return noDatabase;
        // Recognised by its code alone, so it answers for a statement the server refused, not for
        // a failed connect, where the code is missing.
        if (code == QLatin1String("25006"))
            return QStringLiteral("the server runs the session read-only (25006): a standby in recovery mode "
                                  "takes no writes. ") +
                toThePrimary();
        {
            // The enclosing braces keep this variable out of the scope of the case labels below,
            // which C++ would not let jump past its initialisation. 'invalid connection option
            // "sslmod"' captures sslmod.
            const QRegularExpressionMatch key =
                QRegularExpression(QStringLiteral("invalid connection option \"([^\"]*)\"")).match(text);
            if (key.hasMatch())
                return QStringLiteral("libpq knows no connection key %1: ").arg(key.captured(1)) + keyAdvice();
        }
        if (says("no pg_hba.conf entry"))
            return QStringLiteral("the server's pg_hba.conf has no line for this address, user and "
                                  "database: add one and reload");
        if (says("connection refused"))
            return closedPortHint();
        // openGauss asks by default for its SHA-256 method, authentication request 10, which the
        // stock libpq reads as its own SASL request.
        if (says("none of the server's SASL authentication mechanisms are supported"))
            return QStringLiteral(
                       "the server asks for a password method the stock libpq behind Qt's QPSQL cannot do: "
                       "openGauss's SHA-256 method (authentication request 10), which libpq takes for SASL. "
                       "Put the server's own client library (its libpq.so.5) first in the library path "
                       "(LD_LIBRARY_PATH), or give %1 an md5 login: password_encryption_type = 0 on the "
                       "server, set the password again, and md5 for it in pg_hba.conf")
                .arg(user);
        break;
    case DB_SQLITE:
        // The numbers in this case are SQLite's primary result codes. Where a text is tested as
        // well, it also catches an error that arrives with another number, such as an extended
        // code.
        if (number == 14)
            return QStringLiteral("SQLite cannot open the file: the folder must exist and be writable");
        if (number == 26 || says("file is not a database"))
            return QStringLiteral("%1 is not an SQLite database (or is encrypted): point --database at the "
                                  "database file, or move this file away and SQLite creates a new one")
                .arg(database);
        if (number == 11 || says("malformed"))
            return QStringLiteral("%1 is damaged: restore it from a backup, or recover what is left with "
                                  "the sqlite3 shell's .recover")
                .arg(database);
        if (number == 8 || says("readonly"))
            return QStringLiteral("SQLite may not write %1: make the file and its folder writable for the "
                                  "application's user")
                .arg(database);
        // Busy (5) is a lock held through another connection, locked (6) a conflict within the
        // same connection or a shared cache; the remedy is the same.
        if (number == 5 || number == 6 || says("locked"))
            return QStringLiteral("another connection or program holds a lock on %1: finish its transaction "
                                  "or stop it")
                .arg(database);
        break;
    case DB_ORACLE:
        // The code comes without the ORA- prefix and leading zero, the text with them, so each is
        // compared in its own form.
        if (code == QLatin1String("1017") || says("ORA-01017"))
            return wrongLogin;
        // Qt's OCI driver names the database as the SID when a host is given.
        if (says("ORA-12505") || says("ORA-12514"))
            return QStringLiteral("the listener does not know the SID %1: correct --database")
                .arg(database);
        if (says("ORA-12541"))
            return closedPortHint();
        break;
    }
    return QStringLiteral("the driver's text above says what failed");
}

// Judges by the keys openThroughLibrary() collected. No dropped key gives a pass, or a skip when
// there is no connection to judge by; a dropped key is a failure even though open() succeeded,
// because the setting the user asked for is not in force.
Outcome Checks::driverOptions() const
{
    // A refused option fails open() before the driver sees any; the open step names it.
    if (m_droppedOptions.isEmpty() && !m_opened)
        return {Status::Skip, QStringLiteral("open() failed"), QString()};
    if (m_droppedOptions.isEmpty())
        return passed(QStringLiteral("%1 dropped none of the options: %2").arg(m_driver.name, givenKeys()));
    // The separator repeats the switch, so the keys A and B read "--option A, --option B".
    return failed(QStringLiteral("%1 dropped --option %2, without failing open(): a key it does not know")
                      .arg(m_driver.name, m_droppedOptions.join(QStringLiteral(", --option "))),
                  keyAdvice());
}

QString Checks::keyAdvice() const
{
    // Stays as it is for SQLite and Oracle; the branches below replace it with examples for the
    // other drivers.
    QString driverKeys = QStringLiteral("in Qt's documentation of the driver");
    if (m_options.type == DB_MYSQL)
        driverKeys = QStringLiteral("QMYSQL's, as SSL_CA or MYSQL_OPT_RECONNECT");
    else if (isPostgresFamily(m_options.type))
        driverKeys = QStringLiteral("libpq's, in lower case, as sslmode, sslrootcert, target_session_attrs or "
                                    "application_name");
    // The schema key is listed only for the PostgreSQL family, the one that has a search path to
    // set.
    return QStringLiteral("correct or remove that --option: the library's own keys are connect_timeout, read_timeout "
                          "and write_timeout%1; the others are %2")
        .arg(isPostgresFamily(m_options.type) ? QStringLiteral(" and schema") : QString(), driverKeys);
}

// The keys of the --option entries, without their values.
QString Checks::givenKeys() const
{
    // Cuts at the first equals sign: "SSL_CA=/etc/ca.pem" gives SSL_CA. An entry without one comes
    // back whole.
    QStringList keys;
    for (const QString &entry : m_options.connectOptions)
        keys << entry.section(QLatin1Char('='), 0, 0).trimmed();
    return keys.join(QStringLiteral(", "));
}

Outcome Checks::sessionStatement(const QString &sql)
{
    if (m_db.execute(sql))
        return passed(sql);
    return failed(sql + QStringLiteral(": ") + lastError(), openHint());
}

// Tries utf8mb4 first and then the older utf8. The fallback still counts as a pass, with the
// reduced range of characters written into the detail; only two refusals make a failure.
Outcome Checks::setNames()
{
    const QString utf8mb4 = QStringLiteral("set names 'utf8mb4'");
    if (m_db.execute(utf8mb4))
        return passed(utf8mb4);
    // Kept now, because the next execute() replaces the library's error state. The failure at the
    // end therefore quotes the refusal of the second statement.
    const QString refused = lastError();
    if (m_db.execute(QStringLiteral("set names 'utf8'")))
        return passed(
            QStringLiteral("set names 'utf8' (utf8mb4 refused: %1): 3 bytes per character, no emoji")
                .arg(refused));
    return failed(QStringLiteral("set names 'utf8mb4' and 'utf8' refused: ") + lastError(),
                  QStringLiteral("the server needs a UTF-8 character set; open() fails without it"));
}

// Passes in either case. A refusal goes into the detail for information only, since it does not
// stop a program from connecting.
Outcome Checks::strictModeOff()
{
    const QString sql = QStringLiteral("SET SESSION innodb_strict_mode = 'OFF'");
    if (m_db.execute(sql))
        return passed(sql);
    // open() ignores this one: servers without InnoDB refuse it.
    return passed(sql + QStringLiteral(" refused, which open() ignores: ") + lastError());
}

Outcome Checks::localInfile()
{
    QVariantList row;
    QString error;
    // The global value is read because the setting belongs to the server and has no session value.
    if (!fetch(QStringLiteral("select @@global.local_infile"), row, error))
        return failed(error, openHint());
    // The server returns the switch as 1 or 0. A null converts to 0 as well and so counts as off.
    if (row.value(0).toInt() == 1)
        return passed(QStringLiteral("local_infile is ON: bulkInsert loads through LOAD DATA LOCAL INFILE"));
    // A warning and not a failure: bulkInsert still works, only by a slower way.
    return warned(QStringLiteral("local_infile is OFF on the server"),
                  QStringLiteral("bulkInsert will take the rows form of insert (1000 rows per statement) "
                                 "instead of LOAD DATA LOCAL INFILE, several times slower for large loads: "
                                 "SET GLOBAL local_infile = ON, and local_infile = ON under [mysqld] in the "
                                 "server's configuration to keep it"));
}

} // namespace doctor
} // namespace vexa_dbms
