#include "scripted_driver.h"

#include "qt_compat.h"

#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>
#include <QtCore/QVector>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlDriver>
#include <QtSql/QSqlDriverCreator>
#include <QtSql/QSqlField>
#include <QtSql/QSqlRecord>
#include <QtSql/QSqlResult>

#include <utility>

namespace scripted {

namespace {

// These strings are both the kind stored in an event and the key under which a failure is kept, so
// a rule and the call it affects must use the same constant.
const QString kOpen = QStringLiteral("open");
const QString kClose = QStringLiteral("close");
const QString kExec = QStringLiteral("exec");
const QString kBegin = QStringLiteral("beginTransaction");
const QString kCommit = QStringLiteral("commitTransaction");
const QString kRollback = QStringLiteral("rollbackTransaction");

// The match field decides which other field counts: text for Exact and Prefix, number for Number.
// The unused one is only filled in.
struct StatementRule {
    enum Match { Exact, Prefix, Number };
    Match match;
    QString text;
    int number;
    Failure failure;

    bool matches(const QString &statement, int execNumber) const
    {
        switch (match) {
        case Exact:
            return statement == text;
        case Prefix:
            return statement.startsWith(text);
        case Number:
            return execNumber == number;
        }
        return false;
    }
};

struct RowsRule {
    QString prefix;
    QStringList columns;
    QList<QList<QVariant>> rows;
};

// QSqlError takes the driver text before the database text, the reverse of the order in Failure's
// constructor.
QSqlError toError(const Failure &failure)
{
    return QSqlError(failure.driverText, failure.text, failure.type, failure.nativeCode);
}

} // namespace

// Failures by kind sit in a hash, so setting one again replaces it. Statement and rows rules are
// lists that keep duplicates, and the search order decides between them. The mutex is mutable so
// that const readers can lock it.
struct Script::State {
    mutable QMutex mutex;
    QList<Event> events;
    QHash<QString, Failure> kindFailures;
    QList<StatementRule> statementRules;
    QList<RowsRule> rowsRules;
    int execCount = 0;
};

Script::Script() : m_state(new State) {}
// Defined here because unique_ptr can delete State only where the type is complete.
Script::~Script() = default;

Script &Script::instance()
{
    // Never destroyed: a connection left open until exit closes its driver during Qt's own
    // static cleanup, which may run after ours.
    static Script *script = new Script;
    return *script;
}

// Touches the script alone: a connection that is already open stays open and keeps its last error.
void Script::reset()
{
    QMutexLocker lock(&m_state->mutex);
    m_state->events.clear();
    m_state->kindFailures.clear();
    m_state->statementRules.clear();
    m_state->rowsRules.clear();
    m_state->execCount = 0;
}

// Returns a copy, so the caller can walk the list without the lock while statements go on being
// logged.
QList<Event> Script::events() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->events;
}

QStringList Script::executed() const
{
    QMutexLocker lock(&m_state->mutex);
    QStringList texts;
    // The pointer gives non-const access even in a const method; without qAsConst the loop could
    // detach a list still shared with a copy from events().
    for (const Event &event : qAsConst(m_state->events)) {
        if (event.kind == kExec)
            texts << event.text;
    }
    return texts;
}

void Script::failOpen(const Failure &failure)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->kindFailures.insert(kOpen, failure);
}

void Script::failTransaction(const Failure &failure)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->kindFailures.insert(kBegin, failure);
}

void Script::failCommit(const Failure &failure)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->kindFailures.insert(kCommit, failure);
}

void Script::failRollback(const Failure &failure)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->kindFailures.insert(kRollback, failure);
}

void Script::failStatement(const QString &exactText, const Failure &failure)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->statementRules.append({StatementRule::Exact, exactText, 0, failure});
}

void Script::failStatementStartingWith(const QString &prefix, const Failure &failure)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->statementRules.append({StatementRule::Prefix, prefix, 0, failure});
}

// The number is compared with the running count, not with statements run after this call. If two
// have run since reset(), 3 hits the next one and 2 no longer matches anything.
void Script::failExecNumber(int n, const Failure &failure)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->statementRules.append({StatementRule::Number, QString(), n, failure});
}

void Script::setRows(const QString &prefix, const QStringList &columnNames,
                     const QList<QList<QVariant>> &rows)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->rowsRules.append({prefix, columnNames, rows});
}

void Script::record(const Event &event)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->events.append(event);
}

// Logging, counting and rule lookup happen under one lock, so a statement's number agrees with its
// place among the logged statements even with several threads. Failure rules are searched before
// rows rules, so a statement matching both fails and delivers no rows.
Script::Answer Script::answerStatement(const Event &exec)
{
    QMutexLocker lock(&m_state->mutex);
    // Appended directly instead of through record(), which would lock the same non-recursive mutex
    // again and deadlock.
    m_state->events.append(exec);
    const int number = ++m_state->execCount;

    Answer answer;
    // Latest rule first, so a test can override what its fixture set up.
    for (int i = m_state->statementRules.size() - 1; i >= 0; --i) {
        const StatementRule &rule = m_state->statementRules.at(i);
        if (rule.matches(exec.text, number)) {
            answer.failed = true;
            answer.error = toError(rule.failure);
            return answer;
        }
    }
    for (int i = m_state->rowsRules.size() - 1; i >= 0; --i) {
        const RowsRule &rule = m_state->rowsRules.at(i);
        if (exec.text.startsWith(rule.prefix)) {
            answer.isSelect = true;
            answer.columns = rule.columns;
            answer.rows = rule.rows;
            return answer;
        }
    }
    return answer;
}

// Writes to error only when it returns true. The rule is not used up, so the same kind fails again
// on the next call.
bool Script::failureFor(const QString &kind, QSqlError *error) const
{
    QMutexLocker lock(&m_state->mutex);
    const auto it = m_state->kindFailures.constFind(kind);
    if (it == m_state->kindFailures.constEnd())
        return false;
    *error = toError(it.value());
    return true;
}

class Driver : public QSqlDriver {
public:
    explicit Driver(QString name) : m_name(std::move(name)) {}

    const QString &name() const { return m_name; }

    // QSqlDatabase::transaction() reaches beginTransaction() only if Transactions is reported.
    // Denying the rest, prepared queries among them, makes Qt put bound values into the text
    // itself.
    bool hasFeature(DriverFeature feature) const override { return feature == Transactions; }

    bool open(const QString &db, const QString &user, const QString &password,
              const QString &host, int port, const QString &connOpts) override
    {
        Event event = makeEvent(kOpen);
        event.connectOptions = connOpts;
        event.host = host;
        event.database = db;
        event.user = user;
        event.port = port;
        event.passwordGiven = !password.isEmpty();
        Script::instance().record(event);

        QSqlError error;
        if (Script::instance().failureFor(kOpen, &error)) {
            setOpen(false);
            setLastError(error);
            setOpenError(true);
            return false;
        }
        setOpen(true);
        setOpenError(false);
        return true;
    }

    void close() override
    {
        Script::instance().record(makeEvent(kClose));
        setOpen(false);
        setOpenError(false);
    }

    bool beginTransaction() override { return transactionStep(kBegin); }
    bool commitTransaction() override { return transactionStep(kCommit); }
    bool rollbackTransaction() override { return transactionStep(kRollback); }

    // Defined after Result, which has to be a complete type to be created.
    QSqlResult *createResult() const override;

    Event makeEvent(const QString &kind) const
    {
        Event event;
        event.kind = kind;
        event.driverName = m_name;
        return event;
    }

private:
    bool transactionStep(const QString &kind)
    {
        Script::instance().record(makeEvent(kind));
        // Real drivers refuse these on a closed connection without setting an error.
        if (!isOpen())
            return false;
        QSqlError error;
        if (Script::instance().failureFor(kind, &error)) {
            setLastError(error);
            return false;
        }
        return true;
    }

    QString m_name;
};

class Result : public QSqlResult {
public:
    explicit Result(const Driver *driver) : QSqlResult(driver), m_driver(driver) {}

protected:
    // Receives both directly executed text and the text Qt builds from bound values. The old rows
    // are dropped first, so a failed statement leaves nothing from the previous one to read.
    bool reset(const QString &query) override
    {
        m_columns.clear();
        m_rows.clear();

        Event event = m_driver->makeEvent(kExec);
        event.text = query;
        Script::Answer answer = Script::instance().answerStatement(event);
        if (answer.failed) {
            setLastError(answer.error);
            setSelect(false);
            setActive(false);
            return false;
        }
        m_columns = answer.columns;
        m_rows = answer.rows;
        setSelect(answer.isSelect);
        setActive(true);
        // QSqlQuery::next() calls fetchFirst() from this position; any row index here would make
        // it skip rows.
        setAt(QSql::BeforeFirstRow);
        return true;
    }

    // The position moves only on success. With no rows, fetchLast() asks for -1 and is refused by
    // the lower bound.
    bool fetch(int i) override
    {
        if (!isSelect() || i < 0 || i >= m_rows.size())
            return false;
        setAt(i);
        return true;
    }

    bool fetchFirst() override { return fetch(0); }
    bool fetchLast() override { return fetch(m_rows.size() - 1); }

    // at() is negative before the first and after the last row, which gives an invalid value. A
    // short row does the same: with two columns and the row {7}, index 0 gives 7 and index 1 is
    // null.
    QVariant data(int i) override
    {
        const int row = at();
        if (row < 0 || row >= m_rows.size() || i < 0 || i >= m_columns.size())
            return QVariant();
        return m_rows.at(row).value(i);
    }

    bool isNull(int i) override { return data(i).isNull(); }

    int size() override { return isSelect() ? m_rows.size() : -1; }
    int numRowsAffected() override { return 0; }

    QSqlRecord record() const override
    {
        QSqlRecord rec;
        if (!isSelect())
            return rec;
        for (int c = 0; c < m_columns.size(); ++c) {
            int type = QMetaType::QString;
            for (const QList<QVariant> &row : m_rows) {
                const QVariant value = row.value(c);
                if (!value.isNull()) {
                    type = value.userType();
                    break;
                }
            }
            rec.append(vexa_dbms::qt_compat::field(m_columns.at(c), type));
        }
        return rec;
    }

    // Qt's fallback rebinds by position, which leaves named placeholders unreplaced; writing
    // each row into the bound slots keeps the binding style.
    bool execBatch(bool arrayBind) override
    {
        Q_UNUSED(arrayBind);
        // Has to be a copy, since the loop overwrites the bound slots that hold the column lists.
        // Binding [1, 2] and ["a", "b"] runs one statement with 1 and "a", then one with 2 and
        // "b".
        const QVector<QVariant> columns = boundValues();
        if (columns.isEmpty())
            return false;
        // The first column sets the number of rows; a shorter list in another column supplies
        // nulls for the rest.
        const int rowCount = columns.at(0).toList().size();
        for (int row = 0; row < rowCount; ++row) {
            // A reference to the slots that exec() reads, so the values written here end up in the
            // statement text.
            QVector<QVariant> &values = boundValues();
            for (int c = 0; c < columns.size(); ++c)
                values[c] = columns.at(c).toList().value(row);
            // Stops at the first failing row; the rows before it have already run and stay in the
            // log.
            if (!exec())
                return false;
        }
        return true;
    }

private:
    // Kept with its concrete type because makeEvent() is not part of QSqlDriver.
    const Driver *m_driver;
    QStringList m_columns;
    QList<QList<QVariant>> m_rows;
};

QSqlResult *Driver::createResult() const { return new Result(this); }

namespace {

// QSqlDriverCreator<T> cannot hand the registered name to the driver, and events carry it.
class Creator : public QSqlDriverCreatorBase {
public:
    explicit Creator(QString name) : m_name(std::move(name)) {}
    QSqlDriver *createObject() const override { return new Driver(m_name); }

private:
    QString m_name;
};

} // namespace

void registerAs(const QString &driverName)
{
    // Qt takes ownership and deletes a creator registered earlier under the same name.
    QSqlDatabase::registerSqlDriver(driverName, new Creator(driverName));
}

} // namespace scripted
