#include "backend/db_base_api_impl.h"

#include "backend/error_texts.h"

#include <QtCore/QObject>
#include <QtCore/QUuid>
#include <QtSql/QSqlError>

namespace vexa_dbms {

int nativeErrorNumber(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    return code.isEmpty() ? -1 : code.toInt();
}

CDbBaseApi_impl::CDbBaseApi_impl()
    : m_pDatabase(nullptr),
      m_lastErrorString(QLatin1String("")),
      m_lastErrorNumber(-1),
      m_lastErrorCode(QLatin1String("")),
      m_lastErrorKind(ERR_NONE),
      m_lastSqlString(QLatin1String("")),
      m_lastErrorSqlString(QLatin1String(""))
{
    createConnectionName();
}

CDbBaseApi_impl::CDbBaseApi_impl(const CDbPara &para)
    : m_pDatabase(nullptr),
      m_dbPara(para),
      m_lastErrorString(QLatin1String("")),
      m_lastErrorNumber(-1),
      m_lastErrorCode(QLatin1String("")),
      m_lastErrorKind(ERR_NONE),
      m_lastSqlString(QLatin1String("")),
      m_lastErrorSqlString(QLatin1String(""))
{
    createConnectionName();
}

CDbBaseApi_impl::~CDbBaseApi_impl()
{
    CDbBaseApi_impl::close();
    if (m_pDatabase) {
        // Qt warns about a connection still in use unless every handle is gone first.
        delete m_pDatabase;
        m_pDatabase = nullptr;
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

CDbPara CDbBaseApi_impl::getDbPara() const { return m_dbPara; }
void CDbBaseApi_impl::setDbPara(const CDbPara &para) { m_dbPara = para; }
QSqlDatabase *CDbBaseApi_impl::getDatabase() const { return m_pDatabase; }

void CDbBaseApi_impl::createConnectionName()
{
    QString digits = QUuid::createUuid().toString();
    digits.remove(QLatin1Char('{')).remove(QLatin1Char('}')).remove(QLatin1Char('-'));
    m_connectionName = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh:mm:ss.zzz"));
    m_connectionName += QLatin1Char('_');
    m_connectionName += digits;
}

void CDbBaseApi_impl::decorateDuplicateKeyError()
{
    if (m_dbPara.getDbType() == DB_MYSQL && m_lastErrorNumber == 1062) {
        m_lastErrorString = QObject::tr(errortext::duplicateKeySource()) + QLatin1Char('\n')
                            + m_lastErrorString;
    }
}

void CDbBaseApi_impl::recordOwnFailure(const QString &text)
{
    m_lastErrorSqlString = QLatin1String("");
    m_lastErrorString = text;
    m_lastErrorNumber = -1;
    m_lastErrorCode = QLatin1String("");
    m_lastErrorKind = ERR_REFUSED;
}

EDbErrorKind CDbBaseApi_impl::driverFailureKind(const QSqlError &error) const
{
    // "Driver not loaded": a deployment fault that no reconnect mends.
    if (!m_pDatabase || !m_pDatabase->isValid())
        return ERR_OTHER;
    const EDbErrorKind kind = errorKindOf(error);
    // A driver closes its connection when the failure broke it; then only a new one helps,
    // whatever code (or none) came with the failure.
    if (kind == ERR_OTHER && !m_pDatabase->isOpen())
        return ERR_CONNECTION;
    return kind;
}

void CDbBaseApi_impl::recordDriverFailure(const QSqlError &error, const QString &failedSql)
{
    m_lastErrorSqlString = failedSql;
    m_lastErrorString = error.text();
    m_lastErrorNumber = nativeErrorNumber(error);
    m_lastErrorCode = error.nativeErrorCode();
    m_lastErrorKind = driverFailureKind(error);
    decorateDuplicateKeyError();
}

void CDbBaseApi_impl::copyQueryError(const QSqlError &error)
{
    m_lastErrorString = error.text();
    m_lastErrorNumber = nativeErrorNumber(error);
    m_lastErrorCode = error.nativeErrorCode();
    m_lastErrorKind = error.type() == QSqlError::NoError ? ERR_NONE : driverFailureKind(error);
}

bool CDbBaseApi_impl::open()
{
    if (!m_pDatabase)
        m_pDatabase = new QSqlDatabase(QSqlDatabase::addDatabase(getDriverName(), m_connectionName));

    if (!m_dbPara.isValid()) {
        recordOwnFailure(errortext::invalidParameters());
        return false;
    }
    if (m_pDatabase->isOpen())
        return true;

    m_pDatabase->setHostName(m_dbPara.getHostName());
    m_pDatabase->setDatabaseName(m_dbPara.getDatabaseName());
    m_pDatabase->setUserName(m_dbPara.getUserName());
    m_pDatabase->setPassword(m_dbPara.getPassword());
    m_pDatabase->setPort(m_dbPara.getPort());
    applyConnectOptions();

    if (!m_pDatabase->open()) {
        recordDriverFailure(m_pDatabase->lastError(), QLatin1String(""));
        return false;
    }
    if (!initSession()) {
        // Left open, the connection would pass the next open() without its set-up and run
        // statements on the wrong database, schema or character set. The failed statement's
        // error state stays.
        m_pDatabase->close();
        return false;
    }
    return true;
}

bool CDbBaseApi_impl::isOpen()
{
    if (!m_pDatabase) {
        recordOwnFailure(errortext::noDatabaseHandle());
        return false;
    }
    if (!m_pDatabase->isOpen()) {
        recordOwnFailure(errortext::databaseNotOpen());
        return false;
    }
    return true;
}

void CDbBaseApi_impl::close()
{
    if (m_pDatabase)
        m_pDatabase->close();
}

bool CDbBaseApi_impl::runTransactionCall(const QString &label, bool (QSqlDatabase::*call)())
{
    m_lastSqlString = label;
    if (!isOpen())
        return false;
    // The label is only a record; what reaches the server is the driver's business.
    if (!(m_pDatabase->*call)()) {
        recordDriverFailure(m_pDatabase->lastError(), m_lastSqlString);
        return false;
    }
    return true;
}

bool CDbBaseApi_impl::transaction()
{
    return runTransactionCall(QStringLiteral("start transaction;"), &QSqlDatabase::transaction);
}

bool CDbBaseApi_impl::commit()
{
    return runTransactionCall(QStringLiteral("commit;"), &QSqlDatabase::commit);
}

bool CDbBaseApi_impl::rollback()
{
    return runTransactionCall(QStringLiteral("rollback;"), &QSqlDatabase::rollback);
}

bool CDbBaseApi_impl::runLastSql(QSqlQuery &query)
{
    query = QSqlQuery(m_lastSqlString, *m_pDatabase);
    if (!query.isActive()) {
        recordDriverFailure(query.lastError(), m_lastSqlString);
        return false;
    }
    return true;
}

bool CDbBaseApi_impl::execute(const QString &sql, QSqlQuery &query)
{
    m_lastSqlString = sql;
    if (!isOpen())
        return false;
    return runLastSql(query);
}

bool CDbBaseApi_impl::execute(const QString &sql)
{
    QSqlQuery query;
    return execute(sql, query);
}

QString CDbBaseApi_impl::getLastSqlString() const { return m_lastSqlString; }
QString CDbBaseApi_impl::getLastErrorSqlString() const { return m_lastErrorSqlString; }
QString CDbBaseApi_impl::getLastErrorString() const { return m_lastErrorString; }
int CDbBaseApi_impl::getLastErrorNumber() const { return m_lastErrorNumber; }
QString CDbBaseApi_impl::getLastErrorCode() const { return m_lastErrorCode; }
EDbErrorKind CDbBaseApi_impl::getLastErrorKind() const { return m_lastErrorKind; }

bool CDbBaseApi_impl::lockTable(const QString &)
{
    return false;
}

bool CDbBaseApi_impl::unlockTable()
{
    return false;
}

void CDbBaseApi_impl::applyConnectOptions()
{
}

} // namespace vexa_dbms
