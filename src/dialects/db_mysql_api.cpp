#include "dialects/db_mysql_api.h"

#include "backend/sql_template.h"
#include "dialects/dialect_helpers.h"
#include "dialects/live_string_mode.h"

#include <QtCore/QCoreApplication>
#include <QtSql/QSqlQuery>

namespace vexa_dbms {

CDbMySQLApi::CDbMySQLApi() = default;
CDbMySQLApi::CDbMySQLApi(const CDbPara &para) : CDbBaseApi_impl(para) {}
CDbMySQLApi::~CDbMySQLApi() = default;

QString CDbMySQLApi::getDriverName() const
{
    return QStringLiteral("QMYSQL");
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

// MariaDB's client follows the server's report of every change of character_set_client. A
// client that does not is asked through the server, one query per statement.
SessionCharset CDbMySQLApi::sessionCharset() const
{
    if (connectionOpen()) {
        if (std::optional<QByteArray> name = dialect::mysqlCharsetName(*m_pDatabase)) {
            if (name->isEmpty()) {
                QSqlQuery query(QStringLiteral("SELECT @@character_set_client"), *m_pDatabase);
                if (query.next())
                    name = query.value(0).toString().toLatin1();
            }
            if (!name->isEmpty())
                return mysqlSessionCharset(*name);
        }
    }
    // The set this dialect's own session set-up chose.
    return mysqlSessionCharset("utf8mb4");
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
