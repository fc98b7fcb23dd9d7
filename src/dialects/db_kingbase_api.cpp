#include "dialects/db_kingbase_api.h"

#include "backend/sql_template.h"
#include "dialects/dialect_helpers.h"
#include "dialects/error_kinds.h"
#include "dialects/live_string_mode.h"
#include "dialects/pg_copy_load.h"
#include "dialects/pg_family.h"
#include "dialects/pg_watch.h"

#include <QtSql/QSqlQuery>

namespace vexa_dbms {

CDbKingbaseApi::CDbKingbaseApi(const CDbPara &para) : CDbBaseApi_impl(para) {}
CDbKingbaseApi::~CDbKingbaseApi() = default;

QString CDbKingbaseApi::getDriverName() const
{
    return QStringLiteral("QPSQL");
}

EDbErrorKind CDbKingbaseApi::errorKindOf(const QSqlError &error) const
{
    return dialect::pgErrorKind(error);
}

void CDbKingbaseApi::applyConnectOptions()
{
    m_pDatabase->setConnectOptions(
        dialect::pgDriverOptions(m_settings, m_limits, m_dbPara.getHostName()));
}

bool CDbKingbaseApi::initSession()
{
    // With standard_conforming_strings off the server warns of every backslash in a literal,
    // and libpq prints the warning with the whole statement, values included, on stderr; the
    // server logs it too. Only the last statement's result decides the opening.
    execute(dialect::escapeWarningOff());
    return execute(searchPathStatement(m_settings.searchPath));
}

bool CDbKingbaseApi::needReconnect() const
{
    return m_connectionLost;
}

OptionSyntax CDbKingbaseApi::optionSyntax() const
{
    return OptionSyntax::Libpq;
}

// From the connection's state after the failure, not from the message: libpq's texts are
// translated and differ between versions.
bool CDbKingbaseApi::lostConnectionBy(const QSqlError &) const
{
    return m_pDatabase && dialect::pgConnectionLost(*m_pDatabase);
}

// libpq has no read limit of its own.
std::unique_ptr<WatchTarget> CDbKingbaseApi::makeWatchTarget() const
{
    return dialect::pgWatchTarget(*m_pDatabase);
}

QString CDbKingbaseApi::addQuoteMarks(const QString &name) const
{
    return name;
}

// The server reports standard_conforming_strings on every change. Without it in reach, the
// rule this dialect has always followed: backslashes are text (the setting on).
StringMode CDbKingbaseApi::stringMode() const
{
    if (connectionOpen()) {
        if (const std::optional<StringMode> live = dialect::pgStringMode(*m_pDatabase))
            return *live;
    }
    return StringMode::BackslashIsText;
}

// The server reports client_encoding on every change; Qt's driver opens with UTF8.
SessionCharset CDbKingbaseApi::sessionCharset() const
{
    if (connectionOpen()) {
        if (const std::optional<QByteArray> encoding = dialect::pgClientEncoding(*m_pDatabase))
            return pgSessionCharset(*encoding);
    }
    return pgSessionCharset("UTF8");
}

QString CDbKingbaseApi::convertToSqlString(const QDateTime &dateTime) const
{
    return dialect::pgDateTimeLiteral(dateTime);
}

void CDbKingbaseApi::appendBinaryLiteral(QString &out, const QByteArray &bytes) const
{
    dialect::appendPgBinaryLiteral(out, bytes);
}

QLatin1String CDbKingbaseApi::nonFiniteText(double value) const
{
    return dialect::pgNonFiniteText(value);
}

// A timestamp column drops toString()'s zone from the text; the typed literal is the instant,
// as Qt's driver binds it.
QString CDbKingbaseApi::zonedDateTimeLiteral(const QDateTime &dateTime) const
{
    return dialect::hasZone(dateTime) ? dialect::pgDateTimeLiteral(dateTime) : QString();
}

QString CDbKingbaseApi::getHostName()
{
    // A query on a closed handle would only make Qt print "database not open".
    if (!connectionOpen())
        return QString();
    // Records nothing: a server that refuses to read the file leaves the error state as it was.
    QSqlQuery query(*m_pDatabase);
    if (!runStatement(query, QStringLiteral("SELECT pg_read_file('hostname')"))) {
        settleUnrecordedFailure();
        return QString();
    }
    if (query.next() && query.isValid())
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

BulkLoad CDbKingbaseApi::bulkLoad(const QString &tableName, const QList<QString> &colNames,
                                  const QList<QList<QVariant>> &rows)
{
    m_lastSqlString = fillTemplate(dialect::copyFromStdin(),
                                   {addQuoteMarks(tableName), buildColumnList(colNames)});
    beginWatch();
    const BulkOutcome outcome = dialect::pgCopyIn(*m_pDatabase, m_lastSqlString, rows, colNames.size());
    const bool ranOut = endWatch();
    if (outcome.result == BulkLoad::Failed)
        noteFailedCall(ranOut, outcome.error);
    return settleBulkLoad(outcome);
}

} // namespace vexa_dbms
