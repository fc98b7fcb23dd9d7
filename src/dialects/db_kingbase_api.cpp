#include "dialects/db_kingbase_api.h"

#include "dialects/dialect_helpers.h"

#include <QtSql/QSqlQuery>

namespace vexa_dbms {

CDbKingbaseApi::CDbKingbaseApi(const CDbPara &para) : CDbBaseApi_impl(para) {}
CDbKingbaseApi::~CDbKingbaseApi() = default;

QString CDbKingbaseApi::getDriverName() const
{
    return QStringLiteral("QPSQL");
}

void CDbKingbaseApi::applyConnectOptions()
{
    m_pDatabase->setConnectOptions(QStringLiteral("connect_timeout=10"));
}

bool CDbKingbaseApi::initSession()
{
    return execute(dialect::kelmoranSearchPath());
}

bool CDbKingbaseApi::needReconnect() const
{
    return false;
}

QString CDbKingbaseApi::addQuoteMarks(const QString &name) const
{
    return name;
}

QString CDbKingbaseApi::convertQuoteMarks(const QString &text) const
{
    return dialect::escaped(text, dialect::Escape::Apostrophes);
}

void CDbKingbaseApi::appendEscaped(QString &out, const QString &text) const
{
    dialect::appendEscaped(out, text, dialect::Escape::Apostrophes);
}

QString CDbKingbaseApi::convertToSqlString(const QDateTime &dateTime) const
{
    return dialect::quotedDateTime(dateTime);
}

QString CDbKingbaseApi::getHostName()
{
    // A query on a closed handle would only make Qt print "database not open".
    if (!connectionOpen())
        return QString();
    // Records nothing: a server that refuses to read the file leaves the error state as it was.
    QSqlQuery query(QStringLiteral("SELECT pg_read_file('hostname')"), *m_pDatabase);
    if (query.isActive() && query.next() && query.isValid())
        return query.value(0).toString().simplified();
    return QString();
}

bool CDbKingbaseApi::lockTable(const QString &tableName)
{
    if (!connectionOpen() || tableName.isEmpty())
        return false;
    return execRecordingError(dialect::lockTableStatement(tableName));
}

bool CDbKingbaseApi::unlockTable()
{
    // Locks end with the caller's transaction; there is nothing to run.
    return true;
}

} // namespace vexa_dbms
