/*
 * Holds the parameters of one connection as a plain value; CDbBaseApi::setDbPara() picks the
 * backend by its type. Neither the constructors nor the setters check anything, so isValid() is a
 * separate question for the caller. Changing an object does not reach a facade that was given it
 * earlier until setDbPara() is called again.
 */
#include "db_base_api.h"

namespace vexa_dbms {

CDbPara::CDbPara()
    : m_dbType(DB_MYSQL),
      m_hostName(QLatin1String("")),
      m_databaseName(QLatin1String("")),
      m_userName(QLatin1String("")),
      m_password(QLatin1String("")),
      m_port(0)
{
}

CDbPara::CDbPara(EDbType dbType, const QString &hostName, const QString &databaseName,
                 const QString &userName, const QString &password, int port)
    : m_dbType(dbType),
      m_hostName(hostName),
      m_databaseName(databaseName),
      m_userName(userName),
      m_password(password),
      m_port(port)
{
}

CDbPara::CDbPara(const CDbPara &other) = default;
CDbPara::CDbPara(CDbPara &&other) noexcept = default;
CDbPara &CDbPara::operator=(const CDbPara &other) = default;
CDbPara &CDbPara::operator=(CDbPara &&other) noexcept = default;
CDbPara::~CDbPara() = default;

void CDbPara::setDbType(EDbType dbType) { m_dbType = dbType; }
void CDbPara::setHostName(const QString &hostName) { m_hostName = hostName; }
void CDbPara::setDatabaseName(const QString &databaseName) { m_databaseName = databaseName; }
void CDbPara::setUserName(const QString &userName) { m_userName = userName; }
void CDbPara::setPassword(const QString &password) { m_password = password; }
void CDbPara::setPort(int port) { m_port = port; }

EDbType CDbPara::getDbType() const { return m_dbType; }
QString CDbPara::getHostName() const { return m_hostName; }
QString CDbPara::getDatabaseName() const { return m_databaseName; }
QString CDbPara::getUserName() const { return m_userName; }
QString CDbPara::getPassword() const { return m_password; }
int CDbPara::getPort() const { return m_port; }

// Puts the same test to every database type, so parameters with only a database name are not valid
// here. A default-made object fails already by its port 0. The facade's setDbPara() does not ask
// this.
bool CDbPara::isValid()
{
    return !m_hostName.isEmpty() && !m_databaseName.isEmpty() && !m_userName.isEmpty()
           && !m_password.isEmpty() && m_port > 0;
}

} // namespace vexa_dbms
