#include "dialects/db_mysql_api.h"

#include "backend/error_texts.h"
#include "backend/sql_template.h"
#include "dialects/dialect_helpers.h"
#include "dialects/error_kinds.h"
#include "dialects/live_string_mode.h"
#include "dialects/mysql_local_infile.h"
#include "dialects/mysql_watch.h"
#include "dialects/native_client.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QStringList>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

namespace vexa_dbms {

namespace {

DialectForms mysqlForms()
{
    DialectForms forms;
    // An offset needs a LIMIT in MySQL's grammar: the largest count stands for every row.
    forms.noLimit = QLatin1String("18446744073709551615");
    forms.upsert = UpsertForm::DuplicateKeyValues;
    return forms;
}

} // namespace

CDbMySQLApi::CDbMySQLApi() { m_forms = mysqlForms(); }
CDbMySQLApi::CDbMySQLApi(const CDbPara &para) : CDbBaseApi_impl(para) { m_forms = mysqlForms(); }
CDbMySQLApi::~CDbMySQLApi() = default;

QString CDbMySQLApi::getDriverName() const
{
    return QStringLiteral("QMYSQL");
}

EDbErrorKind CDbMySQLApi::errorKindOf(const QSqlError &error) const
{
    return dialect::mysqlErrorKind(error);
}

void CDbMySQLApi::applyConnectOptions()
{
    // These two applications manage their own client time-outs: no defaults, only what the
    // program sets.
    const QString application = QCoreApplication::applicationName().toLower();
    const bool ownTimeOuts = application == QLatin1String("zantor_works")
                             || application == QLatin1String("pelvorn_ui");
    const int fallbackConnect = ownTimeOuts ? -1 : 10;
    const int fallbackTransfer = ownTimeOuts ? -1 : 60;
    const int connect = m_settings.connectTimeout >= 0 ? m_settings.connectTimeout : fallbackConnect;
    const int read = m_settings.readTimeout >= 0 ? m_settings.readTimeout : fallbackTransfer;
    const int write = m_settings.writeTimeout >= 0 ? m_settings.writeTimeout : fallbackTransfer;

    DriverOptions options;
    if (connect >= 0)
        options.set(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT"), QString::number(connect));
    if (read >= 0)
        options.set(QStringLiteral("MYSQL_OPT_READ_TIMEOUT"), QString::number(read));
    if (write >= 0)
        options.set(QStringLiteral("MYSQL_OPT_WRITE_TIMEOUT"), QString::number(write));
    options.add(m_settings.driverEntries);
    m_limits.connect = qMax(connect, 0);
    m_limits.read = qMax(read, 0);
    m_limits.write = qMax(write, 0);
    m_pDatabase->setConnectOptions(options.joined());
}

namespace {

// The cipher of the session's TLS, empty when it is plaintext: the client library's own answer
// where it can be asked, otherwise the server's.
QString sessionCipher(QSqlDatabase &db)
{
    using Cipher = const char *(*)(void *);
    void *const mysql = dialect::nativeHandle(db, "MYSQL*");
    const auto cipher = dialect::clientFunction<Cipher>(dialect::loadedMysqlClient(), "mysql_get_ssl_cipher");
    if (mysql && cipher) {
        const char *name = cipher(mysql);
        return name ? QString::fromLatin1(name) : QString();
    }
    QSqlQuery query(QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_cipher'"), db);
    return query.next() ? query.value(1).toString() : QString();
}

} // namespace

// Given TLS keys, Qt's driver and the client still accept a server without TLS: the session
// is only used once it is known to be encrypted.
bool CDbMySQLApi::sessionMeetsSecurity()
{
    if (!m_settings.tlsRequested || !sessionCipher(*m_pDatabase).isEmpty())
        return true;
    recordOwnFailure(errortext::sessionNotEncrypted(), ERR_SECURITY);
    return false;
}

OptionSyntax CDbMySQLApi::optionSyntax() const
{
    return OptionSyntax::MySql;
}

// Server gone, connection lost during a query (also when a read or write limit ran out), and
// its extended form.
// MariaDB Connector/C has it; MySQL's own client library gives no socket, and nothing waits.
int CDbMySQLApi::sessionSocket() const
{
    using Socket = int (*)(void *);
    static const Socket socket = dialect::clientFunction<Socket>(dialect::loadedMysqlClient(), "mysql_get_socket");
    void *const connection = m_pDatabase ? dialect::nativeHandle(*m_pDatabase, "MYSQL*") : nullptr;
    return connection && socket ? socket(connection) : -1;
}

bool CDbMySQLApi::lostConnectionBy(const QSqlError &error) const
{
    const int number = nativeErrorNumber(error.nativeErrorCode());
    return number == 2006 || number == 2013 || number == 2055;
}

// Qt's driver reads an unbuffered result row by row and takes a failed read (the connection
// lost, a limit run out) for its end; the client library still holds the failure.
QSqlError CDbMySQLApi::rowFetchError() const
{
    using Errno = unsigned int (*)(void *);
    using Error = const char *(*)(void *);
    void *const connection = dialect::nativeHandle(*m_pDatabase, "MYSQL*");
    void *const library = dialect::loadedMysqlClient();
    static const Errno errorNumber = dialect::clientFunction<Errno>(library, "mysql_errno");
    static const Error errorText = dialect::clientFunction<Error>(library, "mysql_error");
    if (!connection || !errorNumber || !errorText)
        return QSqlError();
    const unsigned int number = errorNumber(connection);
    if (number == 0)
        return QSqlError();
    return QSqlError(QStringLiteral("QMYSQL: Unable to fetch data"), QString::fromUtf8(errorText(connection)),
                     QSqlError::StatementError, QString::number(number));
}

// "KILL QUERY" on a side connection: the statement ends on the server, not only in the client.
std::unique_ptr<WatchTarget> CDbMySQLApi::makeWatchTarget() const
{
    return dialect::mysqlWatchTarget(*m_pDatabase);
}

namespace {

// A Galera node that is not ready refuses statements (1047) while it accepts connections.
// SHOW STATUS is answered also then. A server without a Galera provider (an empty provider
// name, or no such variables) is always ready.
const char kNodeReadiness[] = "SHOW GLOBAL STATUS WHERE Variable_name IN "
                              "('wsrep_provider_name', 'wsrep_ready', 'wsrep_cluster_status')";

} // namespace

// A host list is tried here node by node: the client library gives up on the list at a node
// that accepts TCP and never answers, and takes a Galera node outside the primary component.
// Each node costs at most the connect limit, and one query once it has connected.
bool CDbMySQLApi::openDriver(QElapsedTimer &timer, QSqlError &failure)
{
    const QStringList nodes = m_dbPara.getHostName().split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (nodes.size() < 2)
        return CDbBaseApi_impl::openDriver(timer, failure);
    QSqlError notReady;
    for (const QString &node : nodes) {
        timer.start();
        m_pDatabase->setHostName(node.trimmed());
        if (!m_pDatabase->open()) {
            failure = m_pDatabase->lastError();
            continue;
        }
        QString refusal;
        {
            QSqlQuery query(*m_pDatabase);
            if (!runStatement(query, QString::fromLatin1(kNodeReadiness))) {
                refusal = query.lastError().text();
            } else {
                bool galera = false;
                while (query.next()) {
                    const QString name = query.value(0).toString().toLower();
                    const QString value = query.value(1).toString();
                    if (name == QLatin1String("wsrep_ready") && value.compare(QLatin1String("ON"), Qt::CaseInsensitive) != 0)
                        refusal = QStringLiteral("wsrep_ready=") + value;
                    else if (name == QLatin1String("wsrep_cluster_status") && value.compare(QLatin1String("Primary"), Qt::CaseInsensitive) != 0)
                        refusal = QStringLiteral("wsrep_cluster_status=") + value;
                    else if (name == QLatin1String("wsrep_provider_name"))
                        galera = !value.isEmpty();
                }
                if (!galera)
                    refusal.clear();
            }
        }
        if (refusal.isEmpty())
            return true;
        m_pDatabase->close();
        // As the node itself would answer a statement: it cannot serve.
        notReady = QSqlError(QString(),
                             QStringLiteral("WSREP has not yet prepared node for application use (")
                                 + node.trimmed() + QStringLiteral(": ") + refusal + QLatin1Char(')'),
                             QSqlError::ConnectionError, QStringLiteral("1047"));
    }
    // The last node's failure; a node that connected but could not serve outranks it, so that
    // the kind says a node is there.
    if (notReady.type() != QSqlError::NoError)
        failure = notReady;
    return false;
}

// A quarter second before the client library's own read limit, which would give up on the
// statement while the server went on with it: the server's answer to the kill comes first.
int CDbMySQLApi::watchdogLimitMs() const
{
    return m_limits.read > 0 ? m_limits.read * 1000 - 250 : 0;
}

namespace {

// A plain name as it is; any other (a hyphen, a blank, a backtick, a leading digit) as one
// quoted identifier, so that the name cannot end the statement or fail to parse.
QString databaseIdentifier(const QString &name)
{
    bool plain = !name.isEmpty() && !name.at(0).isDigit();
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        plain = plain && ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                          u == '_' || u == '$');
    }
    if (plain)
        return name;
    QString quoted = name;
    quoted.replace(QLatin1Char('`'), QLatin1String("``"));
    return QLatin1Char('`') + quoted + QLatin1Char('`');
}

} // namespace

bool CDbMySQLApi::initSession()
{
    if (!execute(QStringLiteral("use ") + databaseIdentifier(m_dbPara.getDatabaseName())))
        return false;
    // utf8mb4 keeps characters outside the Basic Multilingual Plane; servers older than
    // MySQL 5.5.3 know only the three-byte utf8.
    const bool utf8mb4 = execute(QStringLiteral("set names 'utf8mb4'"));
    if (!utf8mb4 && !execute(QStringLiteral("set names 'utf8'")))
        return false;
    // Servers without InnoDB refuse this; the connection is usable all the same.
    execute(QStringLiteral("SET SESSION innodb_strict_mode = 'OFF'"));
    // Both sets are what the set-up just named, whatever the server's defaults and init_command.
    m_serverCharset = mysqlSessionCharset(utf8mb4 ? "utf8mb4" : "utf8");
    return true;
}

bool CDbMySQLApi::needReconnect() const
{
    return m_connectionLost;
}

QString CDbMySQLApi::addQuoteMarks(const QString &name) const
{
    return dialect::wrapIdentifier(name, QLatin1Char('`'));
}

// The server reports NO_BACKSLASH_ESCAPES in the status of every reply, also after the
// caller's own SET SESSION sql_mode; without it in reach, the server's default applies.
StringMode CDbMySQLApi::stringMode() const
{
    if (connectionOpen()) {
        if (const std::optional<StringMode> live = dialect::mysqlStringMode(*m_pDatabase))
            return *live;
    }
    return StringMode::BackslashEscapes;
}

// The client's own tracking misses some changes (MariaDB sends no report for
// SET @@character_set_client), and a stored procedure or prepared statement hides them from
// it. So the server is asked once after each statement of the program's own, for both sets a
// literal passes through; the library's writers change neither.
SessionCharset CDbMySQLApi::sessionCharset() const
{
    if (!connectionOpen())
        return mysqlSessionCharset("utf8mb4"); // the set this dialect's own set-up chooses
    if (!m_serverCharset) {
        QSqlQuery query(QStringLiteral("SELECT @@character_set_client, @@character_set_connection"), *m_pDatabase);
        if (!query.next())
            return mysqlSessionCharset(QByteArray()); // unknown: no text is written
        m_serverCharset = stricterCharset(mysqlSessionCharset(query.value(0).toString().toLatin1()),
                                          mysqlSessionCharset(query.value(1).toString().toLatin1()));
    }
    // A change the client saw since, made past the library (getDatabase()), counts too.
    if (std::optional<QByteArray> tracked = dialect::mysqlCharsetName(*m_pDatabase)) {
        if (!tracked->isEmpty())
            return stricterCharset(*m_serverCharset, mysqlSessionCharset(*tracked));
    }
    return *m_serverCharset;
}

void CDbMySQLApi::programStatementRan()
{
    m_serverCharset.reset();
}

QString CDbMySQLApi::convertToSqlString(const QDateTime &dateTime) const
{
    return dialect::quotedDateTime(dateTime);
}

// MariaDB refuses toString()'s "Z" or "+01:00" in a DATETIME; Qt's driver binds the value's own
// fields, as the condition writes them.
QString CDbMySQLApi::zonedDateTimeLiteral(const QDateTime &dateTime) const
{
    return dialect::hasZone(dateTime) ? convertToSqlString(dateTime) : QString();
}

QString CDbMySQLApi::getHostName()
{
    if (!connectionOpen())
        return QString();
    return firstTextRecordingError(QStringLiteral("select @@global.hostname"));
}

bool CDbMySQLApi::lockTable(const QString &tableName)
{
    if (!connectionOpen() || tableName.isEmpty())
        return false;
    return execRecordingError(QStringLiteral("LOCK TABLES ") + tableName + QStringLiteral(" WRITE"));
}

bool CDbMySQLApi::unlockTable()
{
    if (!connectionOpen())
        return false;
    return execRecordingError(QStringLiteral("UNLOCK TABLES"));
}

bool CDbMySQLApi::drop(const QString &tableName)
{
    if (!isOpen())
        return false;
    m_lastSqlString = fillTemplate(QStringLiteral("drop table if exists %1;"), {addQuoteMarks(tableName)});
    return execRecordingError(m_lastSqlString);
}

PlaceholderSyntax CDbMySQLApi::placeholderSyntax() const
{
    PlaceholderSyntax syntax = CDbBaseApi_impl::placeholderSyntax();
    syntax.mysqlForms = true;
    return syntax;
}

// The separators as hexadecimal literals, which read the same whatever the session's
// NO_BACKSLASH_ESCAPES. The rows are utf8mb4, converted by the server into each column's
// character set as bound values are; a BLOB takes a binary value's bytes as they are.
BulkLoad CDbMySQLApi::bulkLoad(const QString &tableName, const QList<QString> &colNames,
                               const QList<QList<QVariant>> &rows)
{
    m_lastSqlString = fillTemplate(
        QStringLiteral("LOAD DATA LOCAL INFILE 'bulkInsert' INTO TABLE %1 CHARACTER SET utf8mb4 "
                       "FIELDS TERMINATED BY X'09' ESCAPED BY X'5C' LINES TERMINATED BY X'0A' (%2)"),
        {addQuoteMarks(tableName), buildColumnList(colNames)});
    if (!beginWatch()) {
        recordDriverFailure(QSqlError(), m_lastSqlString);
        return BulkLoad::Failed;
    }
    // The read limit holds for the time the server takes no data, not for the whole load.
    const BulkOutcome outcome = dialect::mysqlLoadDataLocal(*m_pDatabase, m_lastSqlString, rows, colNames.size(),
                                                            [this] { noteProgress(); });
    const bool ranOut = endWatch();
    if (outcome.result == BulkLoad::Failed)
        noteFailedCall(ranOut, outcome.error);
    return settleBulkLoad(outcome);
}

// Every successful reply carries the server's status, an implicit commit's included; an error
// reply carries none, and a deadlock victim's transaction is rolled back whole: after a failure
// the server is asked.
std::optional<bool> CDbMySQLApi::databaseInTransaction() const
{
    if (!connectionOpen() || m_connectionLost)
        return std::nullopt;
    if (!m_transactionStateUnsure)
        return dialect::mysqlInTransaction(*m_pDatabase);
    QSqlQuery query(QStringLiteral("SELECT @@in_transaction"), *m_pDatabase);
    if (!query.next())
        return std::nullopt;
    return query.value(0).toInt() != 0;
}

} // namespace vexa_dbms
