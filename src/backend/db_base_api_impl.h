#ifndef DB_BASE_API_IMPL_H
#define DB_BASE_API_IMPL_H

#include "db_base_api.h"

#include "backend/session_charset.h"
#include "backend/connect_options.h"
#include "backend/placeholder_count.h"
#include "backend/statement_watchdog.h"
#include "backend/bulk_outcome.h"
#include "backend/cancel_line.h"
#include "backend/value_writer.h"
#include "backend/dialect_forms.h"
#include "backend/row_delivery.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <functional>
#include <memory>
#include <optional>

class QElapsedTimer;
class QSqlError;

namespace vexa_dbms {

using InsertProgress = std::function<bool(int rowsDone, int rowsTotal)>;
using StatementObserver = std::function<void(const CDbStatementEvent &)>;

// The backend behind one facade: one Qt connection under a name of its own, the error state,
// and the dialect-neutral writers of clauses and statements. A dialect supplies the rest
// through the pure virtual operations. Operations call one another virtually, so a dialect
// that replaces one changes every path through it.
class CDbBaseApi_impl
{
public:
    CDbBaseApi_impl();
    explicit CDbBaseApi_impl(const CDbPara &para);
    CDbBaseApi_impl(const CDbBaseApi_impl &) = delete;
    CDbBaseApi_impl &operator=(const CDbBaseApi_impl &) = delete;
    virtual ~CDbBaseApi_impl();

    CDbPara getDbPara() const;
    void setDbPara(const CDbPara &para);
    // The program's options, read at every later open() on top of the dialect's defaults.
    void setConnectOptions(const QString &options);
    QString connectOptions() const;
    // Which limit ran out in the last recorded failure (None for any other failure).
    LimitRanOut lastLimitRanOut() const { return m_lastLimit; }
    QSqlDatabase *getDatabase() const;

    virtual bool open();
    virtual bool isOpen();
    virtual void close();
    virtual bool transaction();
    virtual bool commit();
    virtual bool rollback();
    virtual bool execute(const QString &sql, QSqlQuery &query);
    virtual bool execute(const QString &sql);
    // Positional '?' bound by the driver's own prepare; the count is checked first.
    virtual bool execute(const QString &sql, const QVariantList &params, QSqlQuery &query);
    virtual bool execute(const QString &sql, const QVariantList &params);

    virtual bool select(const QString &tableName, const QList<QString> &colNames,
                        const QList<CDbCondition> &conditions, const QList<CDbOrder> &orders,
                        QSqlQuery &query);
    virtual bool select(const QString &tableName, const QList<CDbCondition> &conditions,
                        const QList<CDbOrder> &orders, QSqlQuery &query);
    virtual bool select(const QString &tableName, const QList<QString> &colNames,
                        const CDbCondition &condition, const QList<CDbOrder> &orders,
                        QSqlQuery &query);
    virtual bool select(const QString &tableName, const CDbCondition &condition,
                        const QList<CDbOrder> &orders, QSqlQuery &query);
    virtual bool select(const QString &tableName, const QList<QString> &colNames,
                        const QList<CDbOrder> &orders, QSqlQuery &query);
    virtual bool select(const QString &tableName, const QList<CDbOrder> &orders,
                        QSqlQuery &query);
    virtual bool select(const QString &tableName, const QList<QString> &colNames,
                        const QList<CDbCondition> &conditions, QSqlQuery &query);
    virtual bool select(const QString &tableName, const QList<CDbCondition> &conditions,
                        QSqlQuery &query);
    virtual bool select(const QString &tableName, const QList<QString> &colNames,
                        const CDbCondition &condition, QSqlQuery &query);
    virtual bool select(const QString &tableName, const CDbCondition &condition,
                        QSqlQuery &query);
    virtual bool select(const QString &tableName, const QList<QString> &colNames,
                        QSqlQuery &query);
    virtual bool select(const QString &tableName, QSqlQuery &query);
    // The statement forms added since the first operations are no virtual operations: what a
    // dialect writes differently in them is in its DialectForms.
    bool select(const QString &tableName, const QList<QString> &colNames,
                const QList<CDbCondition> &conditions, const QList<CDbOrder> &orders,
                const CDbPage &page, QSqlQuery &query);
    bool count(const QString &tableName, const QList<CDbCondition> &conditions, qint64 &rows);
    bool upsert(const QString &tableName, const QList<QString> &colNames,
                const QList<QList<QVariant>> &rows, const QList<QString> &keyColNames,
                int rowsPerStatement);

    virtual bool insert(const QString &tableName, const QList<QString> &colNames,
                        const QList<QList<QVariant>> &rows, int rowsPerStatement);
    // Asked after each batch; false stops the call before the next one.
    virtual bool insert(const QString &tableName, const QList<QString> &colNames,
                        const QList<QList<QVariant>> &rows, int rowsPerStatement,
                        const InsertProgress &progress);
    virtual bool insert(const QString &tableName, const QList<QString> &colNames,
                        const QList<QVariant> &values);
    // The rows through the database's own bulk path, or the rows form where there is none.
    virtual bool bulkInsert(const QString &tableName, const QList<QString> &colNames,
                            const QList<QList<QVariant>> &rows);
    // Every row of the result to onRow, in order, without holding the result: the database's
    // own read path where the dialect has one, else a forward-only query.
    virtual bool bulkSelect(const QString &tableName, const QList<QString> &colNames,
                            const QList<CDbCondition> &conditions, const QList<CDbOrder> &orders,
                            const RowCallback &onRow);
    virtual bool bulkSelect(const QString &sql, const RowCallback &onRow);
    virtual bool update(const QString &tableName, const QList<QString> &colNames,
                        const QList<QVariant> &values, const QList<CDbCondition> &conditions);
    virtual bool update(const QString &tableName, const QList<QString> &colNames,
                        const QList<QVariant> &values, const CDbCondition &condition);
    virtual bool update(const QString &tableName, const QList<QString> &colNames,
                        const QList<QVariant> &values);
    virtual bool deleteRow(const QString &tableName, const QList<CDbCondition> &conditions);
    virtual bool deleteRow(const QString &tableName, const CDbCondition &condition);
    virtual bool deleteRow(const QString &tableName);
    virtual bool drop(const QString &tableName);
    virtual QVariant getMaxValueByCol(const QString &tableName, const QString &colName);

    virtual QString getLastSqlString() const;
    virtual QString getLastErrorSqlString() const;
    virtual QString getLastErrorString() const;
    virtual int getLastErrorNumber() const;
    virtual QString getLastErrorCode() const;
    virtual EDbErrorKind getLastErrorKind() const;

    // The open session's socket, -1 where there is none or it cannot be reached: the pool
    // waits on it for the server to end a session it closes.
    virtual int sessionSocket() const;

    // Shared with the facade's cancel tokens for the backend's life.
    CDbCancelLine &cancelLine() const { return *m_cancelLine; }

    // Every statement and transaction call that reaches the driver, after it ran.
    void setStatementObserver(StatementObserver observer);
    StatementObserver statementObserver() const { return m_observer; }

    // For CDbTransaction. A transaction begun by transaction() gets a number no other one in
    // the process gets; it stays open until commit() or rollback() succeeds, the connection
    // closes or a new one opens, or the database ends it itself (a rollback of its own, a
    // deadlock victim, an implicit commit), as the database's own state tells.
    quint64 openTransactionSerial();
    // Whether the database itself ended the transaction of this number.
    bool endedByDatabase(quint64 serial) const { return serial != 0 && serial == m_endedByDatabase; }
    // The error state of a guard's own refusals.
    void recordGuardRefusal(const QString &text);
    // After a failed commit: rolls back without touching the error state, which keeps the
    // commit's failure.
    void rollbackAfterFailedCommit();

    // The dialect interface.
    virtual bool needReconnect() const = 0;
    virtual QString addQuoteMarks(const QString &name) const = 0;
    // A text made ready for single quotes: valid UTF-16, escaped for the current string mode.
    virtual QString convertQuoteMarks(const QString &text) const;
    virtual QString convertToSqlString(const QDateTime &dateTime) const = 0;
    virtual QString getHostName() = 0;
    virtual bool lockTable(const QString &tableName);
    virtual bool unlockTable();
    virtual bool initSession() = 0;
    virtual void applyConnectOptions();
    virtual QString getDriverName() const = 0;
    // How the program's option text is read, and whether the three limits can be applied.
    virtual OptionSyntax optionSyntax() const;
    virtual bool appliesLimits() const;
    // The dialect's own checks of the options parseConnectOptions accepted, with the driver
    // loaded and before it gets them: sets settings.refusal to refuse.
    virtual void checkConnectSettings(ConnectSettings &settings) const;
    // Right after the driver opened, before the session set-up: false refuses the session,
    // with the refusal recorded (kind ERR_SECURITY); open() then closes it.
    virtual bool sessionMeetsSecurity();
    // For a failure after which no reconnect can help: ERR_SECURITY for a refusal over security
    // settings (an untrusted certificate, a host not in it, TLS wanted by one side only, an
    // unusable key), ERR_REFUSED for options the client library refused before it connected;
    // ERR_NONE for any other.
    virtual EDbErrorKind settingsRefusalBy(const QSqlError &error) const;
    // Whether the database holds a transaction open on this connection now; empty where it
    // cannot tell. Asked while the library believes one of its own is open.
    virtual std::optional<bool> databaseInTransaction() const;
    // Whether the failure just recorded lost the connection; asked once per recorded error.
    virtual bool lostConnectionBy(const QSqlError &error) const;
    // What stops a statement of the open connection on the server (the watchdog at a read
    // limit, the program's stop); null where the database has no way.
    virtual std::unique_ptr<WatchTarget> makeWatchTarget() const;
    // How the driver reads a bound statement's text, for counting its placeholders. The base:
    // quotes and comments of standard SQL in the current string mode.
    virtual PlaceholderSyntax placeholderSyntax() const;
    // Connects the driver with the parameters open() has set; false with the failure. A
    // dialect that tries several nodes itself restarts timer for each, so the limit behind a
    // failure is judged on the last node's time.
    virtual bool openDriver(QElapsedTimer &timer, QSqlError &failure);
    // The time the watchdog gives each call before it stops the statement, 0 for none. The
    // base: the read limit.
    virtual int watchdogLimitMs() const;
    // Stops the statement running on this backend's connection, from any thread, without ever
    // reaching a later one (see StatementStopper). Valid for the backend's whole life.
    StatementStopper statementStopper() const { return m_watch.stopper(); }
    // The kind of a failure the driver reported, from the dialect's table of native codes.
    // Asked right after the failure, before anything else runs on the connection.
    virtual EDbErrorKind errorKindOf(const QSqlError &error) const = 0;
    // The native code as getLastErrorCode() reports it: the driver's own unless the driver of
    // another Qt version spells the same failure otherwise.
    virtual QString reportedCodeOf(const QSqlError &error) const;
    // How the connection reads backslashes between quotes now: what the open connection
    // reports where the dialect can ask it, otherwise the dialect's fixed rule. Asked once
    // per statement, by the statement's ValueWriter.
    virtual StringMode stringMode() const = 0;
    // The character set the session reads statements in now, asked once per statement like
    // the string mode. The base: UTF-8, which Qt's drivers send and declare.
    virtual SessionCharset sessionCharset() const;
    // After each statement of the program's own (execute), which may have changed the
    // session in ways the client does not see. The base: nothing to forget.
    virtual void programStatementRan();
    // Text (already valid UTF-16) escaped for the mode, appended to a statement buffer. The
    // base doubles apostrophes, and backslashes too where they are escapes.
    virtual void appendEscaped(QString &out, const QString &text, StringMode mode) const;
    // The literals of the other value types, complete in themselves. A date condition: the
    // base writes the date-time literal's text at midnight between quotes.
    virtual QString dateLiteral(const QDate &date) const;
    // A time-of-day condition: the base writes 'hh:mm:ss.zzz', the text Qt's drivers bind;
    // empty text where the database has no time-of-day type.
    virtual QString timeLiteral(const QTime &time) const;
    // Bytes that are no UTF-8 text: the base writes X'..' in upper-case hexadecimal.
    virtual void appendBinaryLiteral(QString &out, const QByteArray &bytes) const;
    // NaN or an infinity as the database reads it between quotes; empty text where it has no
    // such value, or where the column's type cannot be known, so the writers refuse it.
    virtual QLatin1String nonFiniteText(double value) const;
    // A UTC or offset date-time as an insert or update value, where the database would read
    // toString()'s text otherwise than the driver's bound value; empty text: that text serves.
    virtual QString zonedDateTimeLiteral(const QDateTime &dateTime) const;

    // Clause writers: pure text, they never fail; what they cannot write becomes empty text.
    // Values go through the statement's one ValueWriter.
    virtual QString buildColumnList(const QList<QString> &colNames) const;
    virtual QString compareTypeToString(CDbCondition::ECompareType compareType) const;
    virtual QString buildWhereClause(const QList<CDbCondition> &conditions,
                                     const ValueWriter &values) const;
    virtual QString conditionToString(const CDbCondition &condition,
                                      const ValueWriter &values) const;
    virtual QString logicTypeToString(CDbCondition::ELogicType logicType) const;
    virtual QString buildOrderByClause(const QList<CDbOrder> &orders) const;
    virtual QString orderTypeToString(CDbOrder::EOrderType orderType) const;

    // The one condition writer: a walk over the description, each node appended to out. False,
    // with nothing of the node left in out, for a condition that has no SQL form.
    bool appendCondition(QString &out, const CDbCondition &condition, const ValueWriter &values) const;
    // The conditions joined by their logic types; each one that has no SQL form is noted on
    // values and leaves nothing but its joiner.
    bool appendConditionList(QString &out, const QList<CDbCondition> &conditions,
                             const ValueWriter &values) const;
    // What this database writes differently in the statement forms.
    const DialectForms &forms() const { return m_forms; }

protected:
    bool appendGroup(QString &out, const CDbCondition &condition, const ValueWriter &values) const;
    bool appendComparison(QString &out, const QString &column, const CDbCondition &condition,
                          const ValueWriter &values) const;
    bool appendInList(QString &out, const QString &column, const CDbCondition &condition,
                      const QVariantList &items, const ValueWriter &values) const;
    bool appendLike(QString &out, const CDbCondition &condition, const ValueWriter &values) const;

    // After a select's conditions are written: false, with the refusal recorded and an empty
    // last SQL text, when a condition had no SQL form or a text was refused.
    bool selectWritable(const ValueWriter &values);
    // The statement limited to the page, in the dialect's form.
    QString pagedSelect(QString sql, const CDbPage &page) const;
    // The rows form's and upsert's shared steps: the checks of every row before anything is
    // sent, the rows as VALUES lists or as SELECTs FROM DUAL joined by UNION ALL (the first
    // SELECT naming its values where names is given), and the batches, each written by
    // writeBatch for the rows [begin, end) and run on one query.
    bool rowsStorable(const QList<QString> &colNames, const QList<QList<QVariant>> &rows,
                      int rowsPerStatement, const ValueWriter &writer);
    void appendRowsAsValues(QString &sql, const QList<QList<QVariant>> &rows, int begin, int end,
                            const ValueWriter &writer) const;
    void appendRowsAsSelects(QString &sql, const QList<QList<QVariant>> &rows, int begin, int end,
                             const ValueWriter &writer, const QStringList *names) const;
    bool runRowBatches(const QList<QList<QVariant>> &rows, int columnCount, int rowsPerStatement,
                       const ValueWriter &writer, const InsertProgress &progress,
                       const std::function<void(QString &sql, int begin, int end)> &writeBatch);
    // Whether several rows go out as SELECTs rather than VALUES lists.
    bool rowsAsSelects() const;
    // upsert's text after the rows, for the quoted key and other columns.
    QString upsertTail(const QStringList &keys, const QStringList &others) const;
    // The server's major version, where the connection options say it; 0 when unknown.
    int serverMajorVersion() const { return m_settings.serverVersion; }

    // The database's own bulk path. Failed has recorded the failure; Unavailable has sent and
    // recorded nothing. Given rows that passed bulkInsert's checks: at least one, each as long as colNames.
    virtual BulkLoad bulkLoad(const QString &tableName, const QList<QString> &colNames,
                              const QList<QList<QVariant>> &rows);
    // The database's own read path for bulkSelect: every row to rows until it wants no more.
    // Failed leaves the driver-style error in error and records nothing; Unavailable has sent
    // nothing. Runs under the read limit's watch.
    virtual RowRead readRows(const QString &sql, RowDelivery &rows, QSqlError &error);
    // After a forward-only query's next() returned false without an error: the failure that
    // ended the result early where the driver reports none, or no error.
    virtual QSqlError rowFetchError() const;
    // After the caller stopped a read whose result the server may still be sending: asks the
    // server to stop the statement, where the connection can stop one.
    void stopSendingRows();
    // A bulk path's outcome, its failure recorded with m_lastSqlString as the failed statement.
    BulkLoad settleBulkLoad(const BulkOutcome &outcome);

    void createConnectionName();
    void decorateDuplicateKeyError();

    // The three ways the error state is written.
    void recordOwnFailure(const QString &text, EDbErrorKind kind = ERR_REFUSED);
    void recordDriverFailure(const QSqlError &error, const QString &failedSql);
    // Dialect services that report their query's outcome whatever it is.
    void copyQueryError(const QSqlError &error);
    // A check that records nothing, unlike isOpen().
    bool connectionOpen() const { return m_pDatabase && m_pDatabase->isOpen(); }
    // Runs sql on the connection and copies its error text and number, success included;
    // true when the query is active.
    bool execRecordingError(const QString &sql);
    // As above; the text of the first row's first column, or empty text.
    QString firstTextRecordingError(const QString &sql);

    bool runTransactionCall(const QString &label, bool (QSqlDatabase::*call)());
    // The one place every driver-level transaction call goes through; records nothing.
    bool runDriverTransactionCall(const QString &label, bool (QSqlDatabase::*call)());

    // The one place every statement of the library goes through, set-up and dialect services
    // included: sql on query, which must belong to m_pDatabase. Records nothing; true when the
    // statement ran.
    bool runStatement(QSqlQuery &query, const QString &sql);
    // As runStatement, for a statement with bound values: prepared, bound, run.
    bool runPrepared(QSqlQuery &query, const QString &sql, const QVariantList &values);
    // Hands the observer what one statement did. Only called when there is an observer.
    void notifyStatement(const QString &sql, const QElapsedTimer &timer, bool ran, const QSqlQuery &query);
    void notifyStatement(const QString &sql, const QElapsedTimer &timer, bool ran, int rowsAffected,
                         const QSqlError &error);
    // For a path whose failure is already recorded: the event takes the error state's kind,
    // number and code.
    void notifyRecordedOutcome(const QString &sql, const QElapsedTimer &timer, bool ran, int rowsAffected);
    void deliver(const CDbStatementEvent &event);
    // A new query on the connection with the caller's forward-only setting and numerical
    // precision policy: both must be set before the statement runs to have any effect.
    QSqlQuery queryLike(const QSqlQuery &caller) const;
    // The SELECT of the table form into m_lastSqlString; false with the refusal recorded.
    // Limited to the page where one is given.
    bool writeSelect(const QString &tableName, const QList<QString> &colNames,
                     const QList<CDbCondition> &conditions, const QList<CDbOrder> &orders,
                     const CDbPage *page = nullptr);
    // bulkSelect of m_lastSqlString: the read path, then the error state and the one event.
    bool readLastSql(const RowCallback &onRow);
    RowRead readRowsByQuery(const QString &sql, RowDelivery &rows, QSqlError &error);
    // Shared by the statement writers: runs m_lastSqlString on a new query.
    bool runLastSql(QSqlQuery &query);
    // The same for a statement whose rows nobody reads: insert, update, deleteRow, drop.
    bool runLastSqlWithoutRows();
    // The writers refuse a value that cannot be stored exactly before anything is sent,
    // recording the writer's refusal and an empty last SQL text.
    bool valuesStorable(const QList<QVariant> &values, const ValueWriter &writer);
    // After a statement is written and before it is sent: true, with the writer's refusal
    // recorded and an empty last SQL text, when the writer left a text out.
    bool textRefusedBy(const ValueWriter &writer);

    // After every recorded driver outcome: the limit that ran out (its text put in front of
    // the driver's), the kind, and whether the connection is lost (exactly when the kind is
    // ERR_CONNECTION, or a limit ran out).
    void noteOutcome(const QSqlError &error);
    // Around every blocking call of the driver that runStatement() does not make (prepared
    // statements, bulk loads): the read limit held over it, and for a failed call the limit
    // that ran out, taken by the next record of the failure.
    // false: the running call was cancelled, nothing is to be sent (the failure to record is
    // the cancel's, with an empty QSqlError).
    bool beginWatch();
    // During a watched call that sends data in parts: the server took the last part.
    void noteProgress();
    bool endWatch(); // true when the limit ran out meanwhile
    void noteFailedCall(bool ranOut, const QSqlError &error);
    // Ends the watch over a query that ran (ran: its result): notes its failure, then tells the
    // observer, whose event says by then whether a limit ran out. Returns ran.
    bool endWatchedQuery(const QString &sql, bool ran, const QSqlQuery &query);
    // ERR_NONE for a success; a lost connection whatever the code; else the dialect's table.
    EDbErrorKind failureKind(const QSqlError &error) const;
    // Whether sql, cut off by a lost connection or a limit, may have been applied: a commit,
    // or a statement that commits by itself (anything but a read, outside a transaction).
    bool mayCommitByItself(const QString &sql) const;
    // After every watched call, once a stop for it can no longer be under way.
    virtual void statementEnded();
    // After a cancelled statement has been recorded: where the database ends the caller's
    // transaction with it (SQLite), the dialect says so and forgets the transaction.
    virtual void transactionEndedByCancel();
    // Records the failure as the program's cancel when a stop reached the call (or the call was
    // cancelled before it sent anything); false otherwise.
    bool noteCancel(const QSqlError &error);
    // Gives the connection just opened its place on the watchdog, where it needs one.
    void startWatching();
    // For a service that records nothing: a limit that ran out still ends the session.
    void settleUnrecordedFailure();
    // The limit whose running out explains a failure after waitedMs, if any.
    LimitRanOut limitBehindFailure(const QSqlError &error, qint64 waitedMs, bool opening) const;

    QSqlDatabase *m_pDatabase;
    CDbPara m_dbPara;
    QString m_connectOptions;
    // Read from m_connectOptions by each open(); applyConnectOptions() sets m_limits from it.
    ConnectSettings m_settings;
    ConnectLimits m_limits;
    LimitRanOut m_lastLimit = LimitRanOut::None;
    // Found by runStatement() or open(), taken by the next record of the failure.
    LimitRanOut m_pendingLimit = LimitRanOut::None;
    qint64 m_pendingWaitMs = 0;
    // A stop of the program reached the last watched call, or the call was cancelled.
    bool m_pendingCancel = false;
    QElapsedTimer m_callTimer;
    // Set by each recorded driver outcome, cleared by a successful open().
    bool m_connectionLost = false;
    // Stops the open connection's statements: the watchdog at a read limit the driver does not
    // keep itself, or the program through statementStopper().
    WatchSlot m_watch;
    // Whether the failure being recorded may have been applied on the server: set by each
    // record from its statement, read by noteOutcome().
    bool m_mayHaveApplied = false;
    QString m_connectionName;
    QString m_lastErrorString;
    int m_lastErrorNumber;
    QString m_lastErrorCode;
    EDbErrorKind m_lastErrorKind;
    QString m_lastSqlString;
    QString m_lastErrorSqlString;
    // 0 while no transaction of ours is open.
    quint64 m_openTransaction = 0;
    // The last transaction of ours that the database ended itself.
    quint64 m_endedByDatabase = 0;
    // Set by every failure the driver reports: it may have ended the transaction in the
    // database (a deadlock victim), while a client that reads the state from each reply has
    // not been told (an error reply carries no state).
    bool m_transactionStateUnsure = false;
    StatementObserver m_observer;
    // Set by the dialect's constructor.
    DialectForms m_forms;
    CDbCancelLine *const m_cancelLine = CDbCancelLine::create();
};

// A number never handed out before in this process.
quint64 newTransactionSerial();

// QSqlError::number() without its deprecation: the native code as an integer, -1 when empty.
int nativeErrorNumber(const QString &code);

} // namespace vexa_dbms

#endif // DB_BASE_API_IMPL_H
