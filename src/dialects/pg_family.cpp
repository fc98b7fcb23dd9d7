#include "dialects/pg_family.h"

#include "backend/bulk_encoding.h"
#include "backend/error_texts.h"
#include "backend/sql_template.h"
#include "dialects/dialect_helpers.h"
#include "dialects/error_kinds.h"
#include "dialects/live_string_mode.h"
#include "dialects/native_client.h"
#include "dialects/pg_copy_load.h"
#include "dialects/pg_watch.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlError>

namespace vexa_dbms {
namespace dialect {

namespace {

constexpr int defaultConnectSeconds = 10;
constexpr int defaultReadSeconds = 60;
constexpr int defaultWriteSeconds = 60;

struct PqStatus {
    using Status = int (*)(const void *);
    static constexpr int connectionBad = 1; // CONNECTION_BAD of libpq's ConnStatusType

    PqStatus() : status(clientFunction<Status>(loadedPqClient(), "PQstatus")) {}

    Status status;
};

// libpq-fe.h's PQconninfoOption, of which only the keyword is read.
struct ConninfoOption {
    char *keyword;
    char *envvar;
    char *compiled;
    char *val;
    char *label;
    char *dispchar;
    int dispsize;
};

// The keys the loaded libpq knows, read once.
const QSet<QString> &libpqKeys()
{
    static const QSet<QString> keys = [] {
        QSet<QString> known;
        using Defaults = ConninfoOption *(*)();
        using Free = void (*)(ConninfoOption *);
        const auto defaults = clientFunction<Defaults>(loadedPqClient(), "PQconndefaults");
        const auto release = clientFunction<Free>(loadedPqClient(), "PQconninfoFree");
        ConninfoOption *options = defaults ? defaults() : nullptr;
        for (ConninfoOption *option = options; option && option->keyword; ++option)
            known.insert(QString::fromLatin1(option->keyword));
        if (options && release)
            release(options);
        return known;
    }();
    return keys;
}

int chosen(int given, int fallback)
{
    return given >= 0 ? given : fallback;
}

} // namespace

QString pgDriverOptions(const ConnectSettings &settings, ConnectLimits &limits,
                        const QString &hostName)
{
    limits.connect = chosen(settings.connectTimeout, defaultConnectSeconds);
    limits.read = chosen(settings.readTimeout, defaultReadSeconds);
    limits.write = chosen(settings.writeTimeout, defaultWriteSeconds);

    DriverOptions options;
    options.set(QStringLiteral("connect_timeout"), QString::number(limits.connect));
    // A host that vanishes while the connection is idle is found within about a minute.
    options.set(QStringLiteral("keepalives"), QStringLiteral("1"));
    options.set(QStringLiteral("keepalives_idle"), QStringLiteral("30"));
    options.set(QStringLiteral("keepalives_interval"), QStringLiteral("10"));
    options.set(QStringLiteral("keepalives_count"), QStringLiteral("3"));
    // Sent data that the peer leaves unacknowledged for the write limit ends the connection.
    options.set(QStringLiteral("tcp_user_timeout"), QString::number(limits.write * 1000LL));
    // A host list names the nodes of a cluster, and libpq takes the first that answers, a
    // standby too, where every write fails. The program's own target_session_attrs wins.
    if (hostName.contains(QLatin1Char(',')))
        options.set(QStringLiteral("target_session_attrs"), QStringLiteral("read-write"));
    options.add(settings.driverEntries);
    return options.joined();
}

bool pgConnectionLost(const QSqlDatabase &db)
{
    if (!db.isOpen())
        return true;
    void *const connection = nativeHandle(db, "PGconn*");
    if (!connection)
        return false;
    static const PqStatus client;
    return client.status && client.status(connection) == PqStatus::connectionBad;
}

QString pgUnknownKey(const ConnectSettings &settings)
{
    const QSet<QString> &known = libpqKeys();
    if (known.isEmpty())
        return QString();
    for (const QPair<QString, QString> &entry : settings.driverEntries) {
        if (!known.contains(entry.first))
            return entry.first;
    }
    return QString();
}

void pgNeverPromptForPassphrase()
{
    using Hook = int (*)(char *, int, void *);
    static const bool installed = [] {
        const auto get = clientFunction<Hook (*)()>(loadedPqClient(), "PQgetSSLKeyPassHook_OpenSSL");
        const auto set = clientFunction<void (*)(Hook)>(loadedPqClient(), "PQsetSSLKeyPassHook_OpenSSL");
        // libpq's own default hands OpenSSL sslpassword, or nothing: it never prompts.
        const auto fromSslPassword = clientFunction<Hook>(loadedPqClient(), "PQdefaultSSLKeyPassHook_OpenSSL");
        if (!get || !set || !fromSslPassword)
            return false;
        if (!get())
            set(fromSslPassword);
        return true;
    }();
    Q_UNUSED(installed);
}

EDbErrorKind pgSettingsRefusal(const QSqlError &error)
{
    const QString text = error.databaseText() + QLatin1Char(' ') + error.driverText();
    for (const char *words : {"certificate verify failed", "does not match host name", "SSL was required",
                              "server does not support SSL", "private key file", "certificate file",
                              "root certificate file", "bad decrypt"}) {
        if (text.contains(QLatin1String(words), Qt::CaseInsensitive))
            return ERR_SECURITY;
    }
    // libpq's checks of option values ("invalid target_session_attrs value: ...", "invalid
    // integer value ... for connection option ..."), made before it connects.
    static const QRegularExpression optionValue(
        QStringLiteral("invalid [a-z_]+ value: |invalid integer value \"[^\"]*\" for connection option"));
    return optionValue.match(text).hasMatch() ? ERR_REFUSED : ERR_NONE;
}

} // namespace dialect

CDbPgFamilyApi::CDbPgFamilyApi(const CDbPara &para, StringMode offlineMode)
    : CDbBaseApi_impl(para), m_offlineMode(offlineMode)
{
}

CDbPgFamilyApi::~CDbPgFamilyApi() = default;

QString CDbPgFamilyApi::getDriverName() const
{
    return QStringLiteral("QPSQL");
}

EDbErrorKind CDbPgFamilyApi::errorKindOf(const QSqlError &error) const
{
    return dialect::pgErrorKind(error);
}

void CDbPgFamilyApi::applyConnectOptions()
{
    m_pDatabase->setConnectOptions(
        dialect::pgDriverOptions(m_settings, m_limits, m_dbPara.getHostName()));
}

void CDbPgFamilyApi::checkConnectSettings(ConnectSettings &settings) const
{
    const QString unknown = dialect::pgUnknownKey(settings);
    if (!unknown.isEmpty()) {
        settings.refusal = fillTemplate(errortext::unknownConnectOption(), {unknown});
        return;
    }
    dialect::pgNeverPromptForPassphrase();
}

EDbErrorKind CDbPgFamilyApi::settingsRefusalBy(const QSqlError &error) const
{
    return dialect::pgSettingsRefusal(error);
}

bool CDbPgFamilyApi::initSession()
{
    // With standard_conforming_strings off the server warns of every backslash in a literal,
    // and libpq prints the warning with the whole statement, values included, on stderr; the
    // server logs it too. Only the last statement's result decides the opening.
    execute(dialect::escapeWarningOff());
    return execute(searchPathStatement(m_settings.searchPath));
}

bool CDbPgFamilyApi::needReconnect() const
{
    return m_connectionLost;
}

OptionSyntax CDbPgFamilyApi::optionSyntax() const
{
    return OptionSyntax::Libpq;
}

// From the connection's state after the failure, not from the message: libpq's texts are
// translated and differ between versions.
bool CDbPgFamilyApi::lostConnectionBy(const QSqlError &) const
{
    return m_pDatabase && dialect::pgConnectionLost(*m_pDatabase);
}

// libpq has no read limit of its own.
int CDbPgFamilyApi::sessionSocket() const
{
    using Socket = int (*)(const void *);
    static const Socket pqSocket = dialect::clientFunction<Socket>(dialect::loadedPqClient(), "PQsocket");
    void *const connection = m_pDatabase ? dialect::nativeHandle(*m_pDatabase, "PGconn*") : nullptr;
    return connection && pqSocket ? pqSocket(connection) : -1;
}

std::unique_ptr<WatchTarget> CDbPgFamilyApi::makeWatchTarget() const
{
    return dialect::pgWatchTarget(*m_pDatabase);
}

QString CDbPgFamilyApi::addQuoteMarks(const QString &name) const
{
    return name;
}

// The server reports standard_conforming_strings on every change. Without it in reach, the
// rule the dialect has always followed.
StringMode CDbPgFamilyApi::stringMode() const
{
    if (connectionOpen()) {
        if (const std::optional<StringMode> live = dialect::pgStringMode(*m_pDatabase))
            return *live;
    }
    return m_offlineMode;
}

// The server reports client_encoding on every change; Qt's driver opens with UTF8.
SessionCharset CDbPgFamilyApi::sessionCharset() const
{
    if (connectionOpen()) {
        if (const std::optional<QByteArray> encoding = dialect::pgClientEncoding(*m_pDatabase))
            return pgSessionCharset(*encoding);
    }
    return pgSessionCharset("UTF8");
}

QString CDbPgFamilyApi::convertToSqlString(const QDateTime &dateTime) const
{
    return dialect::pgDateTimeLiteral(dateTime);
}

void CDbPgFamilyApi::appendBinaryLiteral(QString &out, const QByteArray &bytes) const
{
    dialect::appendPgBinaryLiteral(out, bytes);
}

QLatin1String CDbPgFamilyApi::nonFiniteText(double value) const
{
    return dialect::pgNonFiniteText(value);
}

// A timestamp column drops toString()'s zone from the text; the typed literal is the instant,
// as Qt's driver binds it.
QString CDbPgFamilyApi::zonedDateTimeLiteral(const QDateTime &dateTime) const
{
    return dialect::hasZone(dateTime) ? dialect::pgDateTimeLiteral(dateTime) : QString();
}

bool CDbPgFamilyApi::lockTable(const QString &tableName)
{
    if (!connectionOpen() || tableName.isEmpty())
        return false;
    return execRecordingError(dialect::lockTableStatement(tableName));
}

bool CDbPgFamilyApi::unlockTable()
{
    // Locks end with the caller's transaction; there is nothing to run.
    return true;
}

BulkLoad CDbPgFamilyApi::bulkLoad(const QString &tableName, const QList<QString> &colNames,
                                 const QList<QList<QVariant>> &rows)
{
    // A zoned date-time goes in as the session's wall time with its offset, as insert() stores
    // it in a timestamp column too. Where Qt does not know the session's zone, the rows form
    // stores such rows.
    QTimeZone sessionZone;
    if (const std::optional<QByteArray> zone = dialect::pgTimeZone(*m_pDatabase))
        sessionZone = QTimeZone(*zone);
    if (!sessionZone.isValid() && bulk::holdsZonedDateTime(rows))
        return BulkLoad::Unavailable;
    m_lastSqlString = fillTemplate(dialect::copyFromStdin(),
                                   {addQuoteMarks(tableName), buildColumnList(colNames)});
    if (!beginWatch()) {
        recordDriverFailure(QSqlError(), m_lastSqlString);
        return BulkLoad::Failed;
    }
    // The read limit holds for the time the server takes no data, not for the whole load.
    const BulkOutcome outcome = dialect::pgCopyIn(*m_pDatabase, m_lastSqlString, rows, colNames.size(), sessionZone,
                                                  [this] { noteProgress(); });
    const bool ranOut = endWatch();
    if (outcome.result == BulkLoad::Failed)
        noteFailedCall(ranOut, outcome.error);
    return settleBulkLoad(outcome);
}

PlaceholderSyntax CDbPgFamilyApi::placeholderSyntax() const
{
    PlaceholderSyntax syntax = CDbBaseApi_impl::placeholderSyntax();
    syntax.dollarQuotes = true;
    return syntax;
}

// libpq knows from every reply whether a transaction is open, an aborted one included (which
// stays open until its rollback).
std::optional<bool> CDbPgFamilyApi::databaseInTransaction() const
{
    using TransactionStatus = int (*)(const void *);
    static const TransactionStatus status =
        dialect::clientFunction<TransactionStatus>(dialect::loadedPqClient(), "PQtransactionStatus");
    void *const connection = connectionOpen() ? dialect::nativeHandle(*m_pDatabase, "PGconn*") : nullptr;
    if (!connection || !status)
        return std::nullopt;
    switch (status(connection)) {
    case 0: return false; // PQTRANS_IDLE
    case 1:               // PQTRANS_ACTIVE
    case 2:               // PQTRANS_INTRANS
    case 3: return true;  // PQTRANS_INERROR
    default: return std::nullopt;
    }
}

} // namespace vexa_dbms
