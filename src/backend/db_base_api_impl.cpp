#include "backend/db_base_api_impl.h"

#include "backend/error_texts.h"
#include "backend/sql_template.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QUuid>
#include <QtSql/QSqlError>

namespace vexa_dbms {

namespace {

// The statement's first word, past blanks and opening parentheses; empty for none.
QString firstWord(const QString &sql)
{
    int begin = 0;
    while (begin < sql.size() && (sql.at(begin).isSpace() || sql.at(begin) == QLatin1Char('(')))
        ++begin;
    int end = begin;
    while (end < sql.size() && sql.at(end).isLetter())
        ++end;
    return sql.mid(begin, end - begin).toLower();
}

bool isCommitStatement(const QString &sql)
{
    const QString word = firstWord(sql);
    return word == QLatin1String("commit") || word == QLatin1String("end");
}

} // namespace

int nativeErrorNumber(const QString &code)
{
    return code.isEmpty() ? -1 : code.toInt();
}

CDbBaseApi_impl::CDbBaseApi_impl()
    : m_pDatabase(nullptr),
      m_lastErrorString(QLatin1String("")),
      m_lastErrorNumber(-1),
      m_lastErrorCode(QLatin1String("")),
      m_lastErrorKind(ERR_NONE),
      m_lastSqlString(QLatin1String("")),
      m_lastErrorSqlString(QLatin1String(""))
{
    createConnectionName();
    m_cancelLine->setStopper(m_watch.stopper());
}

CDbBaseApi_impl::CDbBaseApi_impl(const CDbPara &para)
    : m_pDatabase(nullptr),
      m_dbPara(para),
      m_lastErrorString(QLatin1String("")),
      m_lastErrorNumber(-1),
      m_lastErrorCode(QLatin1String("")),
      m_lastErrorKind(ERR_NONE),
      m_lastSqlString(QLatin1String("")),
      m_lastErrorSqlString(QLatin1String(""))
{
    createConnectionName();
    m_cancelLine->setStopper(m_watch.stopper());
}

CDbBaseApi_impl::~CDbBaseApi_impl()
{
    CDbBaseApi_impl::close();
    m_cancelLine->setStopper(StatementStopper());
    m_cancelLine->deref();
    if (m_pDatabase) {
        // Qt warns about a connection still in use unless every handle is gone first.
        delete m_pDatabase;
        m_pDatabase = nullptr;
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

CDbPara CDbBaseApi_impl::getDbPara() const { return m_dbPara; }
void CDbBaseApi_impl::setConnectOptions(const QString &options) { m_connectOptions = options; }
QString CDbBaseApi_impl::connectOptions() const { return m_connectOptions; }
void CDbBaseApi_impl::setDbPara(const CDbPara &para) { m_dbPara = para; }
QSqlDatabase *CDbBaseApi_impl::getDatabase() const { return m_pDatabase; }

void CDbBaseApi_impl::createConnectionName()
{
    QString digits = QUuid::createUuid().toString();
    digits.remove(QLatin1Char('{')).remove(QLatin1Char('}')).remove(QLatin1Char('-'));
    m_connectionName = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh:mm:ss.zzz"));
    m_connectionName += QLatin1Char('_');
    m_connectionName += digits;
}

void CDbBaseApi_impl::decorateDuplicateKeyError()
{
    if (m_dbPara.getDbType() == DB_MYSQL && m_lastErrorNumber == 1062) {
        m_lastErrorString = QObject::tr(errortext::duplicateKeySource()) + QLatin1Char('\n')
                            + m_lastErrorString;
    }
}

void CDbBaseApi_impl::recordOwnFailure(const QString &text, EDbErrorKind kind)
{
    m_lastErrorSqlString = QLatin1String("");
    m_lastErrorString = text;
    m_lastErrorNumber = -1;
    m_lastErrorCode = QLatin1String("");
    m_lastErrorKind = kind;
}

void CDbBaseApi_impl::recordDriverFailure(const QSqlError &error, const QString &failedSql)
{
    m_transactionStateUnsure = true;
    m_lastErrorSqlString = failedSql;
    m_lastErrorString = error.text();
    m_lastErrorCode = reportedCodeOf(error);
    m_lastErrorNumber = nativeErrorNumber(m_lastErrorCode);
    decorateDuplicateKeyError();
    m_mayHaveApplied = mayCommitByItself(failedSql);
    noteOutcome(error);
}

void CDbBaseApi_impl::copyQueryError(const QSqlError &error)
{
    m_lastErrorString = error.text();
    m_lastErrorCode = reportedCodeOf(error);
    m_lastErrorNumber = nativeErrorNumber(m_lastErrorCode);
    m_mayHaveApplied = false;
    noteOutcome(error);
}

void CDbBaseApi_impl::noteOutcome(const QSqlError &error)
{
    if (noteCancel(error))
        return;
    const bool mayHaveApplied = m_mayHaveApplied;
    m_mayHaveApplied = false;
    m_lastLimit = m_pendingLimit;
    m_pendingLimit = LimitRanOut::None;
    if (m_lastLimit == LimitRanOut::None) {
        m_lastErrorKind = failureKind(error);
        m_connectionLost = m_lastErrorKind == ERR_CONNECTION;
        if (m_connectionLost && mayHaveApplied)
            m_lastErrorKind = ERR_OUTCOME_UNKNOWN;
        return;
    }
    // A statement that the server stopped at the limit answers with its own error on a live
    // session: nothing of it was applied. Cut off with the connection instead, or a commit,
    // it may have been.
    const bool stoppedByServer = m_lastLimit == LimitRanOut::Read && error.type() != QSqlError::NoError
                                 && !lostConnectionBy(error) && !isCommitStatement(m_lastErrorSqlString);
    m_lastErrorKind = mayHaveApplied && !stoppedByServer ? ERR_OUTCOME_UNKNOWN : ERR_TIMEOUT;
    const int limit = m_lastLimit == LimitRanOut::Connect ? m_limits.connect
                      : m_lastLimit == LimitRanOut::Read  ? m_limits.read
                                                          : m_limits.write;
    const QString tmpl = m_lastLimit == LimitRanOut::Connect ? errortext::connectLimitRanOut()
                         : m_lastLimit == LimitRanOut::Read  ? errortext::readLimitRanOut()
                                                             : errortext::writeLimitRanOut();
    m_lastErrorString = fillTemplate(tmpl, {QString::number(limit),
                                            QString::number(m_pendingWaitMs / 1000.0, 'f', 1)})
                        + QLatin1Char('\n') + m_lastErrorString;
    m_connectionLost = true;
    // Whatever the server still does with the statement, the session is not to be trusted
    // (a transaction may be half done): the next open() starts a new one.
    if (m_pDatabase && m_pDatabase->isOpen())
        close();
}

QString CDbBaseApi_impl::reportedCodeOf(const QSqlError &error) const { return error.nativeErrorCode(); }

EDbErrorKind CDbBaseApi_impl::failureKind(const QSqlError &error) const
{
    if (error.type() == QSqlError::NoError)
        return ERR_NONE;
    // "Driver not loaded": a deployment fault that no reconnect mends.
    if (!m_pDatabase || !m_pDatabase->isValid())
        return ERR_OTHER;
    // A refused certificate or option also leaves no connection, but connecting again cannot help.
    const EDbErrorKind refusal = settingsRefusalBy(error);
    if (refusal != ERR_NONE)
        return refusal;
    // What the dialect sees of the connection outranks the code: a code that means something
    // else (or none at all) on a connection gone is still a lost connection.
    if (lostConnectionBy(error))
        return ERR_CONNECTION;
    return errorKindOf(error);
}

void CDbBaseApi_impl::settleUnrecordedFailure()
{
    if (m_pendingLimit == LimitRanOut::None)
        return;
    m_pendingLimit = LimitRanOut::None;
    m_connectionLost = true;
    if (m_pDatabase && m_pDatabase->isOpen())
        close();
}

LimitRanOut CDbBaseApi_impl::limitBehindFailure(const QSqlError &error, qint64 waitedMs, bool opening) const
{
    // The drivers' own limits end with a lost connection once they have run their time;
    // a quarter second of slack for the drivers' rounding.
    const auto ranOut = [waitedMs](int seconds) { return seconds > 0 && waitedMs >= seconds * 1000LL - 250; };
    if (opening)
        return ranOut(m_limits.connect) ? LimitRanOut::Connect : LimitRanOut::None;
    if (!lostConnectionBy(error))
        return LimitRanOut::None;
    const bool read = ranOut(m_limits.read);
    const bool write = ranOut(m_limits.write);
    if (read && (!write || m_limits.read <= m_limits.write))
        return LimitRanOut::Read;
    return write ? LimitRanOut::Write : LimitRanOut::None;
}

OptionSyntax CDbBaseApi_impl::optionSyntax() const
{
    return OptionSyntax::Other;
}

bool CDbBaseApi_impl::appliesLimits() const
{
    return true;
}

bool CDbBaseApi_impl::lostConnectionBy(const QSqlError &) const
{
    return false;
}

void CDbBaseApi_impl::checkConnectSettings(ConnectSettings &) const {}

bool CDbBaseApi_impl::sessionMeetsSecurity()
{
    return true;
}

EDbErrorKind CDbBaseApi_impl::settingsRefusalBy(const QSqlError &) const
{
    return ERR_NONE;
}

std::unique_ptr<WatchTarget> CDbBaseApi_impl::makeWatchTarget() const
{
    return nullptr;
}

int CDbBaseApi_impl::sessionSocket() const
{
    return -1;
}

bool CDbBaseApi_impl::openDriver(QElapsedTimer &, QSqlError &failure)
{
    if (m_pDatabase->open())
        return true;
    failure = m_pDatabase->lastError();
    return false;
}

int CDbBaseApi_impl::watchdogLimitMs() const
{
    return m_limits.read * 1000;
}

void CDbBaseApi_impl::startWatching()
{
    std::unique_ptr<WatchTarget> target = makeWatchTarget();
    m_cancelLine->setCanStop(target != nullptr);
    m_watch.watch(std::move(target), watchdogLimitMs() > 0);
}

bool CDbBaseApi_impl::open()
{
    if (!m_pDatabase)
        m_pDatabase = new QSqlDatabase(QSqlDatabase::addDatabase(getDriverName(), m_connectionName));

    if (!m_dbPara.isValid()) {
        recordOwnFailure(errortext::invalidParameters());
        return false;
    }
    // Refused before anything reaches the driver, so an open connection stays as it is.
    m_settings = parseConnectOptions(m_connectOptions, optionSyntax());
    if (m_settings.refusal.isEmpty() && !appliesLimits()) {
        const struct {
            int seconds;
            const char *key;
        } limits[] = {{m_settings.connectTimeout, "connect_timeout"},
                      {m_settings.readTimeout, "read_timeout"},
                      {m_settings.writeTimeout, "write_timeout"}};
        for (const auto &limit : limits) {
            if (limit.seconds >= 0) {
                m_settings.refusal = fillTemplate(errortext::unsupportedConnectOption(),
                                                  {QLatin1String(limit.key)});
                break;
            }
        }
    }
    if (m_settings.refusal.isEmpty())
        checkConnectSettings(m_settings);
    if (!m_settings.refusal.isEmpty()) {
        recordOwnFailure(m_settings.refusal);
        return false;
    }
    // OpenSSL would ask for the passphrase on the terminal and wait there past every limit.
    if (!m_settings.keyPassphraseGiven) {
        for (const QPair<QString, QString> &keyFile : m_settings.privateKeyFiles) {
            if (holdsEncryptedPrivateKey(keyFile.second)) {
                recordOwnFailure(fillTemplate(errortext::keyNeedsPassphrase(), {keyFile.first}), ERR_SECURITY);
                return false;
            }
        }
    }
    if (m_pDatabase->isOpen()) {
        if (!needReconnect())
            return true;
        // The session is gone (or not to be trusted) though the driver still holds it.
        close();
    }

    m_pDatabase->setHostName(m_dbPara.getHostName());
    m_pDatabase->setDatabaseName(m_dbPara.getDatabaseName());
    m_pDatabase->setUserName(m_dbPara.getUserName());
    m_pDatabase->setPassword(m_dbPara.getPassword());
    m_pDatabase->setPort(m_dbPara.getPort());
    m_limits = ConnectLimits();
    applyConnectOptions();

    // A new session: no transaction of the old one is open in it.
    m_openTransaction = 0;
    m_transactionStateUnsure = false;
    QElapsedTimer timer;
    timer.start();
    QSqlError error;
    if (!openDriver(timer, error)) {
        m_pendingWaitMs = timer.elapsed();
        m_pendingLimit = limitBehindFailure(error, m_pendingWaitMs, true);
        recordDriverFailure(error, QLatin1String(""));
        return false;
    }
    m_connectionLost = false;
    if (!sessionMeetsSecurity()) {
        close();
        return false;
    }
    // The set-up statements already run under the read limit.
    startWatching();
    if (!initSession()) {
        // Left open, the connection would pass the next open() without its set-up and run
        // statements on the wrong database, schema or character set. The failed statement's
        // error state stays. close() also gives up the connection's place on the watchdog.
        close();
        return false;
    }
    return true;
}

bool CDbBaseApi_impl::isOpen()
{
    if (!m_pDatabase) {
        recordOwnFailure(errortext::noDatabaseHandle());
        return false;
    }
    if (!m_pDatabase->isOpen()) {
        recordOwnFailure(errortext::databaseNotOpen());
        return false;
    }
    return true;
}

void CDbBaseApi_impl::close()
{
    m_cancelLine->setCanStop(false);
    m_watch.unwatch();
    m_openTransaction = 0;
    if (m_pDatabase)
        m_pDatabase->close();
}

bool CDbBaseApi_impl::runTransactionCall(const QString &label, bool (QSqlDatabase::*call)())
{
    m_lastSqlString = label;
    if (!isOpen())
        return false;
    // The label is only a record; what reaches the server is the driver's business.
    if (!runDriverTransactionCall(label, call)) {
        recordDriverFailure(m_pDatabase->lastError(), m_lastSqlString);
        return false;
    }
    return true;
}

bool CDbBaseApi_impl::runDriverTransactionCall(const QString &label, bool (QSqlDatabase::*call)())
{
    if (!beginWatch())
        return false;
    const bool done = (m_pDatabase->*call)();
    const bool ranOut = endWatch();
    if (!done)
        noteFailedCall(ranOut, m_pDatabase->lastError());
    if (m_observer)
        notifyStatement(label, m_callTimer, done, -1, m_pDatabase->lastError());
    return done;
}

bool CDbBaseApi_impl::transaction()
{
    const bool begun = runTransactionCall(QStringLiteral("start transaction;"), &QSqlDatabase::transaction);
    if (begun) {
        m_openTransaction = newTransactionSerial();
        m_transactionStateUnsure = false;
    }
    return begun;
}

bool CDbBaseApi_impl::commit()
{
    // Work the database already rolled back or committed itself must not read as committed now.
    if (m_openTransaction != 0 && openTransactionSerial() == 0) {
        m_lastSqlString = QStringLiteral("commit;");
        recordOwnFailure(errortext::transactionEndedByDatabase());
        return false;
    }
    // A failed commit may leave the transaction open (SQLite's busy database).
    const bool done = runTransactionCall(QStringLiteral("commit;"), &QSqlDatabase::commit);
    if (done)
        m_openTransaction = 0;
    return done;
}

bool CDbBaseApi_impl::rollback()
{
    // Nothing is left to roll back, and SQLite would refuse the statement.
    if (m_openTransaction != 0 && openTransactionSerial() == 0) {
        m_lastSqlString = QStringLiteral("rollback;");
        return true;
    }
    const bool done = runTransactionCall(QStringLiteral("rollback;"), &QSqlDatabase::rollback);
    if (done)
        m_openTransaction = 0;
    return done;
}

bool CDbBaseApi_impl::runStatement(QSqlQuery &query, const QString &sql)
{
    // As QSqlQuery's constructor from a text: an empty text is never sent and leaves the
    // query inactive.
    m_pendingLimit = LimitRanOut::None;
    if (sql.isEmpty() || !beginWatch())
        return false;
    return endWatchedQuery(sql, query.exec(sql), query);
}

bool CDbBaseApi_impl::endWatchedQuery(const QString &sql, bool ran, const QSqlQuery &query)
{
    const bool ranOut = endWatch();
    if (!ran)
        noteFailedCall(ranOut, query.lastError());
    else
        m_pendingCancel = false;
    // After the limit is known: the event's kind says whether one ran out.
    if (m_observer)
        notifyStatement(sql, m_callTimer, ran, query);
    return ran;
}

bool CDbBaseApi_impl::beginWatch()
{
    m_pendingLimit = LimitRanOut::None;
    m_callTimer.start();
    // Nothing more of a cancelled call is sent.
    m_pendingCancel = m_cancelLine->callCancelled();
    if (m_pendingCancel)
        return false;
    m_watch.arm(watchdogLimitMs());
    return true;
}

void CDbBaseApi_impl::noteProgress()
{
    m_callTimer.start();
    m_watch.progress();
}

bool CDbBaseApi_impl::endWatch()
{
    const WatchOutcome outcome = m_watch.disarm();
    // A stop the server may still take must not meet the next statement: reconnect first.
    if (outcome.unsettled)
        m_connectionLost = true;
    // The program's stop (the watchdog's is a limit that ran out).
    m_pendingCancel = outcome.stopped && !outcome.ranOut;
    statementEnded();
    return outcome.ranOut;
}

void CDbBaseApi_impl::statementEnded() {}

void CDbBaseApi_impl::transactionEndedByCancel() {}

bool CDbBaseApi_impl::noteCancel(const QSqlError &error)
{
    if (!m_pendingCancel)
        return false;
    m_pendingCancel = false;
    // A stop that came as the connection went is the lost connection's failure.
    if (error.type() != QSqlError::NoError && lostConnectionBy(error))
        return false;
    m_pendingLimit = LimitRanOut::None;
    m_lastLimit = LimitRanOut::None;
    m_lastErrorKind = ERR_CANCELLED;
    QString text = errortext::statementCancelled();
    if (!m_lastErrorString.isEmpty())
        text += QLatin1Char('\n') + m_lastErrorString;
    m_lastErrorString = text;
    transactionEndedByCancel();
    return true;
}

void CDbBaseApi_impl::noteFailedCall(bool ranOut, const QSqlError &error)
{
    m_pendingWaitMs = m_callTimer.elapsed();
    m_pendingLimit = ranOut ? LimitRanOut::Read : limitBehindFailure(error, m_pendingWaitMs, false);
}

QSqlQuery CDbBaseApi_impl::queryLike(const QSqlQuery &caller) const
{
    QSqlQuery made(*m_pDatabase);
    made.setForwardOnly(caller.isForwardOnly());
    made.setNumericalPrecisionPolicy(caller.numericalPrecisionPolicy());
    return made;
}

bool CDbBaseApi_impl::mayCommitByItself(const QString &sql) const
{
    if (sql.isEmpty())
        return false;
    if (isCommitStatement(sql))
        return true;
    if (m_openTransaction != 0)
        return false;
    // What never stores a row; anything else may (WITH too, which may hold a write).
    static const char *const kStoresNothing[] = {"select", "show",     "explain",  "describe", "desc",
                                                 "values", "table",    "set",      "use",      "start",
                                                 "begin",  "rollback", "savepoint", "release", "lock",
                                                 "unlock", "pragma",   "kill"};
    const QString word = firstWord(sql);
    for (const char *reader : kStoresNothing) {
        if (word == QLatin1String(reader))
            return false;
    }
    return true;
}

bool CDbBaseApi_impl::runLastSqlWithoutRows()
{
    // On the connection itself: a default QSqlQuery would first look up Qt's default
    // connection, under the registry's lock, only to be replaced.
    QSqlQuery query(*m_pDatabase);
    query.setForwardOnly(true);
    if (!runStatement(query, m_lastSqlString)) {
        recordDriverFailure(query.lastError(), m_lastSqlString);
        return false;
    }
    return true;
}

bool CDbBaseApi_impl::runLastSql(QSqlQuery &query)
{
    query = queryLike(query);
    if (!runStatement(query, m_lastSqlString)) {
        recordDriverFailure(query.lastError(), m_lastSqlString);
        return false;
    }
    return true;
}

bool CDbBaseApi_impl::execute(const QString &sql, QSqlQuery &query)
{
    m_lastSqlString = sql;
    if (!isOpen())
        return false;
    const bool ran = runLastSql(query);
    programStatementRan();
    return ran;
}

bool CDbBaseApi_impl::execute(const QString &sql)
{
    QSqlQuery query;
    return execute(sql, query);
}

QString CDbBaseApi_impl::getLastSqlString() const { return m_lastSqlString; }
QString CDbBaseApi_impl::getLastErrorSqlString() const { return m_lastErrorSqlString; }
QString CDbBaseApi_impl::getLastErrorString() const { return m_lastErrorString; }
int CDbBaseApi_impl::getLastErrorNumber() const { return m_lastErrorNumber; }
QString CDbBaseApi_impl::getLastErrorCode() const { return m_lastErrorCode; }
EDbErrorKind CDbBaseApi_impl::getLastErrorKind() const { return m_lastErrorKind; }

bool CDbBaseApi_impl::lockTable(const QString &)
{
    return false;
}

bool CDbBaseApi_impl::unlockTable()
{
    return false;
}

// The program's driver entries as they stand; no defaults.
void CDbBaseApi_impl::applyConnectOptions()
{
    DriverOptions options;
    options.add(m_settings.driverEntries);
    m_pDatabase->setConnectOptions(options.joined());
}

} // namespace vexa_dbms
