#include "dialects/db_oci_api.h"

#include "backend/sql_template.h"
#include "dialects/dialect_helpers.h"
#include "dialects/error_kinds.h"

namespace vexa_dbms {

CDbOciApi::CDbOciApi() = default;
CDbOciApi::CDbOciApi(const CDbPara &para) : CDbBaseApi_impl(para) {}
CDbOciApi::~CDbOciApi() = default;

QString CDbOciApi::getDriverName() const
{
    return QStringLiteral("QOCI");
}

EDbErrorKind CDbOciApi::errorKindOf(const QSqlError &error) const
{
    return dialect::ociErrorKind(error);
}

bool CDbOciApi::initSession()
{
    return true;
}

bool CDbOciApi::needReconnect() const
{
    return false;
}

QString CDbOciApi::addQuoteMarks(const QString &name) const
{
    // Oracle folds unquoted names to upper case; quoting keeps that spelling exact.
    return dialect::wrapIdentifier(name, QLatin1Char('"')).toUpper();
}

// Backslashes are ordinary characters in Oracle literals.
StringMode CDbOciApi::stringMode() const
{
    return StringMode::BackslashIsText;
}

QString CDbOciApi::convertToSqlString(const QDateTime &dateTime) const
{
    return fillTemplate(QStringLiteral("to_date('%1', 'YYYY-MM-DD HH24:MI:SS')"),
                        {dialect::dateTimeText(dateTime)});
}

QString CDbOciApi::getHostName()
{
    return QString();
}

bool CDbOciApi::drop(const QString &tableName)
{
    if (!isOpen())
        return false;
    // Only a missing table (ORA-00942) counts as dropped; any other refusal, a table locked by
    // another session say, is raised so that the caller learns the table is still there.
    m_lastSqlString = fillTemplate(
        QStringLiteral("begin execute immediate ' drop table %1'; exception when others then "
                       "if sqlcode != -942 then raise; end if; end;"),
        {addQuoteMarks(tableName)});
    return execRecordingError(m_lastSqlString);
}

} // namespace vexa_dbms
