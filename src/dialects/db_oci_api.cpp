#include "dialects/db_oci_api.h"

#include "backend/sql_template.h"
#include "dialects/dialect_helpers.h"

namespace vexa_dbms {

CDbOciApi::CDbOciApi() = default;
CDbOciApi::CDbOciApi(const CDbPara &para) : CDbBaseApi_impl(para) {}
CDbOciApi::~CDbOciApi() = default;

QString CDbOciApi::getDriverName() const
{
    return QStringLiteral("QOCI");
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

// A whole second in local time stays a DATE; milliseconds need a TIMESTAMP, and a zone a
// TIMESTAMP WITH TIME ZONE, as the driver binds such a value.
QString CDbOciApi::convertToSqlString(const QDateTime &dateTime) const
{
    if (dialect::hasZone(dateTime)) {
        return fillTemplate(QStringLiteral("to_timestamp_tz('%1 %2', 'YYYY-MM-DD HH24:MI:SS.FF3 TZH:TZM')"),
                            {dateTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")),
                             dialect::offsetText(dateTime)});
    }
    if (dateTime.time().msec() > 0) {
        return fillTemplate(QStringLiteral("to_timestamp('%1', 'YYYY-MM-DD HH24:MI:SS.FF3')"),
                            {dialect::dateTimeText(dateTime)});
    }
    return fillTemplate(QStringLiteral("to_date('%1', 'YYYY-MM-DD HH24:MI:SS')"),
                        {dialect::dateTimeText(dateTime)});
}

QString CDbOciApi::dateLiteral(const QDate &date) const
{
    return fillTemplate(QStringLiteral("to_date('%1 00:00:00', 'YYYY-MM-DD HH24:MI:SS')"),
                        {date.toString(QStringLiteral("yyyy-MM-dd"))});
}

// Oracle has no time-of-day type: a time compared with a DATE column has no meaning.
QString CDbOciApi::timeLiteral(const QTime &) const
{
    return QString();
}

void CDbOciApi::appendBinaryLiteral(QString &out, const QByteArray &bytes) const
{
    out += QLatin1String("HEXTORAW('");
    appendHex(out, bytes);
    out += QLatin1String("')");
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
