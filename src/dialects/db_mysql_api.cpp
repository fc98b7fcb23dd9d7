#include "dialects/db_mysql_api.h"

#include "backend/sql_template.h"
#include "dialects/dialect_helpers.h"
#include "dialects/error_kinds.h"
#include "dialects/live_string_mode.h"

#include <QtCore/QCoreApplication>

namespace vexa_dbms {

CDbMySQLApi::CDbMySQLApi() = default;
CDbMySQLApi::CDbMySQLApi(const CDbPara &para) : CDbBaseApi_impl(para) {}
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
    // These two applications manage their own client time-outs.
    const QString application = QCoreApplication::applicationName().toLower();
    if (application == QLatin1String("zantor_works") || application == QLatin1String("pelvorn_ui"))
        return;
    m_pDatabase->setConnectOptions(QStringLiteral(
        "MYSQL_OPT_CONNECT_TIMEOUT=10;MYSQL_OPT_READ_TIMEOUT=60;MYSQL_OPT_WRITE_TIMEOUT=60"));
}

bool CDbMySQLApi::initSession()
{
    if (!execute(QStringLiteral("use ") + m_dbPara.getDatabaseName()))
        return false;
    // utf8mb4 keeps characters outside the Basic Multilingual Plane; servers older than
    // MySQL 5.5.3 know only the three-byte utf8.
    if (!execute(QStringLiteral("set names 'utf8mb4'")) && !execute(QStringLiteral("set names 'utf8'")))
        return false;
    // Servers without InnoDB refuse this; the connection is usable all the same.
    execute(QStringLiteral("SET SESSION innodb_strict_mode = 'OFF'"));
    return true;
}

bool CDbMySQLApi::needReconnect() const
{
    return m_lastErrorNumber == 2006 || m_lastErrorNumber == 2013;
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

QString CDbMySQLApi::convertToSqlString(const QDateTime &dateTime) const
{
    return dialect::quotedDateTime(dateTime);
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

} // namespace vexa_dbms
