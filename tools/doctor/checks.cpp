/*
 * Runs a fixed sequence of connection diagnostics for one set of options and returns a Step for
 * each. run() hands every check to step() as a callable together with a skip reason, and step()
 * either calls it or records the skip. An empty reason means "go ahead", so a failed check passes
 * its cause on as text to the checks that depend on it. m_opened and m_connectionLost are shared
 * between the two methods, which makes the order matter: what is tried before open() decides
 * whether it runs, and a connection lost later skips all that follows.
 */
#include "checks_impl.h"
#include "limit_hints.h"

namespace vexa_dbms {
namespace doctor {

namespace {

// For SQLite only options.database is used; the host and port in the options are ignored.
CDbPara parametersOf(const Options &options, const Password &password)
{
    // The library asks for host, user, password and a port whatever the type.
    if (options.type == DB_SQLITE)
        return CDbPara(DB_SQLITE, QStringLiteral("localhost"), options.database, QStringLiteral("sqlite"),
                       QStringLiteral("unused"), 1);
    return CDbPara(options.type, options.host, options.database, options.user, password.text, options.port);
}

// Keeps the root cause when several checks fail: "QMYSQL is not available" followed by "there is
// no password" stays the former. Two empty reasons give an empty one, which lets the step run.
QString firstReason(const QString &earlier, const QString &later)
{
    return earlier.isEmpty() ? later : earlier;
}

} // namespace

// openGauss and Kingbase leave the switch to share the PostgreSQL driver. The Oracle entry has an
// empty last field.
Driver driverOf(EDbType type)
{
    switch (type) {
    case DB_MYSQL: return {"QMYSQL", "libqsqlmysql.so", "libqt5sql5-mysql"};
    case DB_ORACLE: return {"QOCI", "libqsqloci.so", QString()};
    case DB_SQLITE: return {"QSQLITE", "libqsqlite.so", "libqt5sql5-sqlite"};
    case DB_OPENGAUSS:
    case DB_KINGBASE: break;
    }
    return {"QPSQL", "libqsqlpsql.so", "libqt5sql5-psql"};
}

QString dialectName(EDbType type)
{
    switch (type) {
    case DB_MYSQL: return QStringLiteral("MySQL");
    case DB_ORACLE: return QStringLiteral("Oracle");
    case DB_SQLITE: return QStringLiteral("SQLite");
    case DB_OPENGAUSS: return QStringLiteral("openGauss");
    case DB_KINGBASE: break;
    }
    return QStringLiteral("Kingbase");
}

// libraryOptions() reads m_options and m_password, so it is called in the body, once the members
// exist and before run() opens the connection.
Checks::Checks(const Options &options, const Password &password)
    : m_options(options),
      m_password(password),
      m_driver(driverOf(options.type)),
      m_db(parametersOf(options, password))
{
    m_db.setConnectOptions(libraryOptions().join(QLatin1Char(';')));
}

// With sslmode=require and the passphrase p, the constructor's join gives
// "sslmode=require;sslpassword=p". The list then holds the passphrase in plain text, so it must
// not be shown as it is.
QStringList Checks::libraryOptions() const
{
    QStringList options = m_options.connectOptions;
    // The key's passphrase comes from the environment, as the password does.
    if (isPostgresFamily(m_options.type) && !m_password.keyPassphrase.isEmpty())
        options << QStringLiteral("sslpassword=") + m_password.keyPassphrase;
    return options;
}

// Clears neither m_steps nor m_connectionLost, so each run needs its own object.
QVector<Step> Checks::run()
{
    const EDbType type = m_options.type;
    step(QStringLiteral("qt"), QString(), [this] { return qtEnvironment(); });

    // The checks before open() do not stop one another, so a missing driver and a missing password
    // are both reported, while open() is skipped for the first.
    QString notConnected;
    if (!step(QStringLiteral("driver"), QString(), [this] { return driverAvailable(); }))
        notConnected = m_driver.name + QStringLiteral(" is not available");
    if (type == DB_SQLITE) {
        if (!step(QStringLiteral("folder"), QString(), [this] { return databaseFolder(); }))
            notConnected = firstReason(notConnected, QStringLiteral("the database folder is not usable"));
    } else {
        if (!step(QStringLiteral("password"), QString(), [this] { return passwordGiven(); }))
            notConnected = firstReason(notConnected, QStringLiteral("there is no password"));
        const bool resolves = step(QStringLiteral("host"), QString(), [this] { return hostResolves(); });
        const QString unresolved = resolves ? QString() : QStringLiteral("the host does not resolve");
        // A skipped step also returns false, so an unresolved host lands here too; the inner
        // firstReason() then names the host instead of blaming the port.
        if (!step(QStringLiteral("port"), unresolved, [this] { return portAccepts(); }))
            notConnected =
                firstReason(notConnected,
                            firstReason(unresolved, QStringLiteral("the port does not accept connections")));
    }
    // Taken before a failure of open() is added: it is empty whenever open() was tried, which lets
    // the options step still run after a failed attempt.
    const QString openSkipped = notConnected;
    m_opened = step(QStringLiteral("open"), notConnected, [this] { return openThroughLibrary(); });
    if (!m_opened)
        notConnected = firstReason(notConnected, QStringLiteral("open() failed"));
    // Refused by the library, the options never reached the driver.
    const bool optionsRefused = !m_opened && m_db.getLastErrorNumber() == -1 && m_db.getLastErrorKind() == ERR_REFUSED;
    if (!m_options.connectOptions.isEmpty())
        step(QStringLiteral("options"), optionsRefused ? notConnected : openSkipped, [this] { return driverOptions(); });
    if (type == DB_MYSQL || isPostgresFamily(type))
        step(QStringLiteral("tls"), notConnected, [this] { return tlsSession(); });

    // The session statements the dialect's open() ran, once more one by one.
    if (type == DB_MYSQL) {
        step(QStringLiteral("use-database"), notConnected,
             [this] { return sessionStatement(QStringLiteral("use ") + m_options.database); });
        step(QStringLiteral("set-names"), notConnected, [this] { return setNames(); });
        step(QStringLiteral("strict-mode"), notConnected, [this] { return strictModeOff(); });
        step(QStringLiteral("local-infile"), notConnected, [this] { return localInfile(); });
    } else if (isPostgresFamily(type)) {
        step(QStringLiteral("search-path"), notConnected,
             [this] { return sessionStatement(m_searchPathSql); });
    } else {
        // The empty callable is never invoked because the reason is never empty; calling it would
        // throw std::bad_function_call.
        step(QStringLiteral("session"), dialectName(type) + QStringLiteral(" runs no session statements"),
             {});
    }

    if (type == DB_MYSQL || isPostgresFamily(type))
        step(QStringLiteral("nodes"), notConnected, [this] { return nodeRoles(); });
    step(QStringLiteral("server-version"), notConnected, [this] { return serverVersion(); });
    step(QStringLiteral("charset"), notConnected, [this] { return characterSet(); });
    step(QStringLiteral("string-mode"), notConnected, [this] { return stringMode(); });

    // Stays empty for types without a schema step even when there is no connection, so the write
    // steps combine it with notConnected.
    QString noSchema;
    if (isPostgresFamily(type) &&
        !step(QStringLiteral("schema"), notConnected, [this] { return kelmoranSchema(); }))
        noSchema = firstReason(notConnected, QStringLiteral("schema %1 is not usable").arg(firstSchema()));
    QString noHostName = notConnected;
    if (type == DB_OPENGAUSS &&
        !step(QStringLiteral("get_hostname"), notConnected, [this] { return hostNameFunction(); }))
        noHostName = firstReason(notConnected, QStringLiteral("get_hostname() failed"));
    if (type == DB_KINGBASE &&
        !step(QStringLiteral("hostname-file"), notConnected, [this] { return hostNameFile(); }))
        noHostName = firstReason(notConnected, QStringLiteral("pg_read_file('hostname') failed"));
    // Replaces even a connection failure, since connecting would not change the answer.
    if (type == DB_SQLITE || type == DB_ORACLE)
        noHostName = dialectName(type) + QStringLiteral(" reports no host name");
    step(QStringLiteral("getHostName"), noHostName, [this] { return hostNameAnswer(); });

    if (m_options.write) {
        const QString noTable = firstReason(notConnected, noSchema);
        const bool created = step(QStringLiteral("create-table"), noTable, [this] { return createTable(); });
        const QString noRows =
            created ? QString() : firstReason(noTable, QStringLiteral("no table was created"));
        step(QStringLiteral("round-trip"), noRows, [this] { return roundTrip(); });
        // Depends on the table's creation and not on the round trip, so a failed round trip still
        // gets its table dropped.
        step(QStringLiteral("drop-table"), noRows, [this] { return dropTable(); });
    }
    return m_steps;
}

// A lost connection takes precedence over the caller's reason. Warn counts as success for
// dependent steps; Skip and Fail do not.
bool Checks::step(const QString &name, const QString &skipReason, const std::function<Outcome()> &check)
{
    const QString skip = firstReason(m_connectionLost, skipReason);
    Outcome outcome = skip.isEmpty() ? check() : Outcome{Status::Skip, skip, QString()};
    // A limit that runs out after open() is the statement's, whatever the step was checking.
    if (outcome.status == Status::Fail && m_opened && m_connectionLost.isEmpty()) {
        // m_opened is set only after the open step returns, so a limit that runs out during open()
        // itself is not treated as a statement's.
        const RanOutLimit limit = ranOutLimit(m_db.getLastErrorString());
        if (!limit.key.isEmpty()) {
            outcome.hint = statementLimitHint(limit, m_db.getLastErrorSqlString(), m_options);
            // The part of the key before the first underscore names the limit: read_timeout would
            // give "read".
            m_connectionLost = QStringLiteral("the connection closed when the %1 limit ran out in step %2")
                                   .arg(limit.key.section(QLatin1Char('_'), 0, 0), name);
        }
    }
    // Every failure promises a hint.
    if ((outcome.status == Status::Fail || outcome.status == Status::Warn) && outcome.hint.isEmpty())
        outcome.hint = QStringLiteral("the text above is the driver's own: it says what failed");
    m_steps.append({name, outcome.status, outcome.detail, outcome.hint});
    return outcome.status == Status::Ok || outcome.status == Status::Warn;
}

QVector<Step> runChecks(const Options &options, const Password &password)
{
    return Checks(options, password).run();
}

} // namespace doctor
} // namespace vexa_dbms
