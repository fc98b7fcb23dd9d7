#include "dialects/db_sqlite_api.h"

#include "dialects/dialect_helpers.h"

namespace vexa_dbms {

CDbSQLiteApi::CDbSQLiteApi() = default;
CDbSQLiteApi::CDbSQLiteApi(const CDbPara &para) : CDbBaseApi_impl(para) {}
CDbSQLiteApi::~CDbSQLiteApi() = default;

QString CDbSQLiteApi::getDriverName() const
{
    return QStringLiteral("QSQLITE");
}

bool CDbSQLiteApi::initSession()
{
    return true;
}

bool CDbSQLiteApi::needReconnect() const
{
    return false;
}

QString CDbSQLiteApi::addQuoteMarks(const QString &name) const
{
    return dialect::wrapIdentifier(name, QLatin1Char('"'));
}

QString CDbSQLiteApi::convertQuoteMarks(const QString &text) const
{
    return dialect::doubledApostrophes(text);
}

QString CDbSQLiteApi::convertToSqlString(const QDateTime &dateTime) const
{
    return dialect::quotedDateTime(dateTime);
}

QString CDbSQLiteApi::getHostName()
{
    return QString();
}

} // namespace vexa_dbms
