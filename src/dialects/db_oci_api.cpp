#include "dialects/db_oci_api.h"

#include "backend/sql_template.h"
#include "dialects/dialect_helpers.h"
#include "dialects/error_kinds.h"

#include <QtSql/QSqlError>

namespace vexa_dbms {

namespace {

DialectForms ociForms()
{
    DialectForms forms;
    // ORA-01795: at most 1000 expressions in one list.
    forms.inListLimit = 1000;
    forms.paging = PagingForm::OracleByVersion;
    forms.upsert = UpsertForm::Merge;
    forms.rows = RowsForm::OracleByVersion;
    return forms;
}

} // namespace

CDbOciApi::CDbOciApi() { m_forms = ociForms(); }
CDbOciApi::CDbOciApi(const CDbPara &para) : CDbBaseApi_impl(para) { m_forms = ociForms(); }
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
    return m_connectionLost;
}

// The Oracle client's limits are its own (sqlnet.ora); Qt's driver takes none of them.
bool CDbOciApi::appliesLimits() const
{
    return false;
}

// The codes with which the Oracle client reports a session or its transport gone.
bool CDbOciApi::lostConnectionBy(const QSqlError &error) const
{
    QString code = error.nativeErrorCode();
    if (code.startsWith(QLatin1String("ORA-"), Qt::CaseInsensitive))
        code = code.mid(4);
    bool isNumber = false;
    const int number = code.toInt(&isNumber);
    if (!isNumber)
        return false;
    switch (number) {
    case 28:    // your session has been killed
    case 1012:  // not logged on
    case 1092:  // instance terminated, disconnection forced
    case 2396:  // exceeded maximum idle time
    case 3113:  // end-of-file on communication channel
    case 3114:  // not connected to ORACLE
    case 3135:  // connection lost contact
    case 12152: // unable to send break message
    case 12537: // connection closed
    case 12547: // lost contact
    case 12570: // packet reader failure
    case 12571: // packet writer failure
        return true;
    default:
        return false;
    }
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
