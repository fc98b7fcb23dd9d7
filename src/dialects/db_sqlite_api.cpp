#include "dialects/db_sqlite_api.h"

#include "backend/error_texts.h"
#include "dialects/dialect_helpers.h"
#include "dialects/error_kinds.h"
#include "dialects/native_client.h"
#include "dialects/sqlite_handle.h"

#include <QtSql/QSqlDriver>

#include <sqlite3.h>

namespace vexa_dbms {

namespace {

DialectForms sqliteForms()
{
    DialectForms forms;
    // An offset needs a LIMIT in SQLite's grammar; a negative one has no bound.
    forms.noLimit = QLatin1String("-1");
    forms.upsert = UpsertForm::OnConflict;
    return forms;
}

} // namespace

CDbSQLiteApi::CDbSQLiteApi() { m_forms = sqliteForms(); }
CDbSQLiteApi::CDbSQLiteApi(const CDbPara &para) : CDbBaseApi_impl(para) { m_forms = sqliteForms(); }
CDbSQLiteApi::~CDbSQLiteApi() = default;

QString CDbSQLiteApi::getDriverName() const
{
    return QStringLiteral("QSQLITE");
}

namespace {

// Set on the driver once it is known to run the SQLite this library links, so that a failure
// can be looked at without the probe query that would overwrite it.
const char kLinkedSqliteProperty[] = "dbapi_linked_sqlite";

// SQLite reads a double-quoted name that matches no column as a string literal, so a misspelled
// column in a condition compares two constants and a DELETE or UPDATE can reach every row. With
// that legacy turned off for statements, such a name fails as "no such column".
void refuseDoubleQuotedStrings(sqlite3 *connection)
{
#ifdef SQLITE_DBCONFIG_DQS_DML
    sqlite3_db_config(connection, SQLITE_DBCONFIG_DQS_DML, 0, static_cast<int *>(nullptr));
#else
    Q_UNUSED(connection);
#endif
}

} // namespace

bool CDbSQLiteApi::initSession()
{
    sqlite3 *const connection = dialect::linkedSqliteHandle(*m_pDatabase);
    m_pDatabase->driver()->setProperty(kLinkedSqliteProperty, connection != nullptr);
    if (connection)
        refuseDoubleQuotedStrings(connection);
    return true;
}

// Qt 5's driver reports only the primary result code; the extended one tells a unique key from
// the other constraints. It still describes the failure, as nothing has run since. Qt 6's
// driver reports the extended code itself.
EDbErrorKind CDbSQLiteApi::errorKindOf(const QSqlError &error) const
{
    sqlite3 *const connection = linkedConnection();
    return dialect::sqliteErrorKind(error, connection ? sqlite3_extended_errcode(connection) : -1);
}

// The primary result code on either Qt: Qt 6's driver turns extended codes on and reports them
// (1555 where Qt 5 gives 19), and programs compare the number. Only a code the connection
// itself holds is known to be SQLite's; its low byte is the primary code.
QString CDbSQLiteApi::reportedCodeOf(const QSqlError &error) const
{
    const QString code = error.nativeErrorCode();
    sqlite3 *const connection = m_pDatabase ? linkedConnection() : nullptr;
    if (!connection || code != QString::number(sqlite3_extended_errcode(connection)))
        return code;
    return QString::number(sqlite3_extended_errcode(connection) & 0xff);
}

sqlite3 *CDbSQLiteApi::linkedConnection() const
{
    if (!m_pDatabase->driver()->property(kLinkedSqliteProperty).toBool())
        return nullptr;
    return static_cast<sqlite3 *>(dialect::nativeHandle(*m_pDatabase, "sqlite3*"));
}

namespace {

// How many virtual machine steps pass between two looks at the stop: a few microseconds.
constexpr int kStepsBetweenLooks = 1000;

int stopRequested(void *flag)
{
    return static_cast<std::atomic<bool> *>(flag)->load(std::memory_order_relaxed) ? 1 : 0;
}

class SqliteStop : public WatchTarget
{
public:
    explicit SqliteStop(std::shared_ptr<std::atomic<bool>> flag) : m_flag(std::move(flag)) {}
    // The statement ends at its next look with SQLITE_INTERRUPT; the flag is down again before
    // the call returns, so nothing later is stopped.
    bool cancel() override
    {
        m_flag->store(true, std::memory_order_relaxed);
        return true;
    }
    void cut() override { m_flag->store(true, std::memory_order_relaxed); }

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};

} // namespace

std::unique_ptr<WatchTarget> CDbSQLiteApi::makeWatchTarget() const
{
    sqlite3 *const connection = dialect::linkedSqliteHandle(*m_pDatabase);
    if (!connection)
        return nullptr;
    m_stopRequested->store(false);
    sqlite3_progress_handler(connection, kStepsBetweenLooks, stopRequested, m_stopRequested.get());
    return std::unique_ptr<WatchTarget>(new SqliteStop(m_stopRequested));
}

// A local file has no read limit: the stops are the program's only.
int CDbSQLiteApi::watchdogLimitMs() const
{
    return 0;
}

void CDbSQLiteApi::statementEnded()
{
    m_stopRequested->store(false, std::memory_order_relaxed);
}

// An interrupted INSERT, UPDATE or DELETE inside a transaction rolls the whole transaction back.
void CDbSQLiteApi::transactionEndedByCancel()
{
    if (m_openTransaction != 0 && openTransactionSerial() == 0)
        m_lastErrorString += QLatin1Char('\n') + errortext::transactionRolledBackByCancel();
}

bool CDbSQLiteApi::needReconnect() const
{
    return false;
}

QString CDbSQLiteApi::addQuoteMarks(const QString &name) const
{
    return dialect::wrapIdentifier(name, QLatin1Char('"'));
}

// Backslashes are ordinary characters in SQLite literals.
StringMode CDbSQLiteApi::stringMode() const
{
    return StringMode::BackslashIsText;
}

// SQLite keeps dates as text and compares them as text. The insert writers store Qt's ISO text
// (toString(): "2024-03-05T07:08:09.500", "...Z", "...+01:00", "2024-03-05"), which is also
// what the driver binds; a condition writes the same text, so it finds those rows.
QString CDbSQLiteApi::convertToSqlString(const QDateTime &dateTime) const
{
    return QLatin1Char('\'') + dateTime.toString(Qt::ISODateWithMs) + QLatin1Char('\'');
}

QString CDbSQLiteApi::dateLiteral(const QDate &date) const
{
    return QLatin1Char('\'') + date.toString(Qt::ISODate) + QLatin1Char('\'');
}

QString CDbSQLiteApi::getHostName()
{
    return QString();
}

PlaceholderSyntax CDbSQLiteApi::placeholderSyntax() const
{
    PlaceholderSyntax syntax = CDbBaseApi_impl::placeholderSyntax();
    syntax.sqliteForms = true;
    return syntax;
}

// ON CONFLICT ROLLBACK and RAISE(ROLLBACK) end a transaction without a word to the driver.
std::optional<bool> CDbSQLiteApi::databaseInTransaction() const
{
    if (!connectionOpen())
        return std::nullopt;
    sqlite3 *const connection = dialect::linkedSqliteHandle(*m_pDatabase);
    if (!connection)
        return std::nullopt;
    return sqlite3_get_autocommit(connection) == 0;
}

} // namespace vexa_dbms
