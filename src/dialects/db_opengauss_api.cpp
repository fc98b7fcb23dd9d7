#include "dialects/db_opengauss_api.h"

#include "dialects/dialect_helpers.h"
#include "dialects/error_kinds.h"
#include "dialects/live_string_mode.h"

namespace vexa_dbms {

CDbOpenGaussApi::CDbOpenGaussApi(const CDbPara &para) : CDbBaseApi_impl(para) {}
CDbOpenGaussApi::~CDbOpenGaussApi() = default;

QString CDbOpenGaussApi::getDriverName() const
{
    return QStringLiteral("QPSQL");
}

EDbErrorKind CDbOpenGaussApi::errorKindOf(const QSqlError &error) const
{
    return dialect::pgErrorKind(error);
}

bool CDbOpenGaussApi::initSession()
{
    return execute(dialect::kelmoranSearchPath());
}

bool CDbOpenGaussApi::needReconnect() const
{
    return false;
}

QString CDbOpenGaussApi::addQuoteMarks(const QString &name) const
{
    return name;
}

// The server reports standard_conforming_strings on every change. Without it in reach, the
// rule this dialect has always followed: backslashes are escapes (the setting off).
StringMode CDbOpenGaussApi::stringMode() const
{
    if (connectionOpen()) {
        if (const std::optional<StringMode> live = dialect::pgStringMode(*m_pDatabase))
            return *live;
    }
    return StringMode::BackslashEscapes;
}

QString CDbOpenGaussApi::convertToSqlString(const QDateTime &dateTime) const
{
    return dialect::quotedDateTime(dateTime);
}

QString CDbOpenGaussApi::getHostName()
{
    if (!connectionOpen())
        return QString();
    return firstTextRecordingError(QStringLiteral("select get_hostname()"));
}

bool CDbOpenGaussApi::lockTable(const QString &tableName)
{
    if (!connectionOpen() || tableName.isEmpty())
        return false;
    return execRecordingError(dialect::lockTableStatement(tableName));
}

bool CDbOpenGaussApi::unlockTable()
{
    // Locks end with the caller's transaction; there is nothing to run.
    return true;
}

} // namespace vexa_dbms
