/*
 * Forwards the facade's calls to a backend object created for the database type in the parameters.
 * While there is no backend, calls answer with false, an empty value or a fixed code, without
 * touching a database. Connect options and an observer set in that state wait in two process-wide
 * maps keyed by the facade's address. setDbPara() moves them into the backend it creates. Copying,
 * moving and destroying a facade must therefore look after both the backend pointer and the map
 * entries: a facade with a backend has no entry in either map.
 */
#include "db_base_api.h"

#include "backend/cancel_line.h"
#include "backend/db_base_api_impl.h"
#include "dialects/backend_factory.h"

#include <QtCore/QHash>
#include <QtCore/QMutex>

#include <utility>

namespace vexa_dbms {

namespace {

// PendingValues::put() picks one of these overloads by the value's type to learn whether there is
// anything worth keeping.
bool isNone(const QString &options)
{
    return options.isEmpty();
}

// An observer without a target counts as none.
bool isNone(const StatementObserver &observer)
{
    return !observer;
}

// The options and the observer of facades without a backend (no type yet, or one outside the
// five): the class layout stays that of 1.x, so they cannot live in the facade itself.
template <typename Value>
class PendingValues
{
public:
    // Removes the entry and returns it. A facade without one gets a default-constructed value, so
    // callers need no check beforehand.
    Value take(const CDbBaseApi *facade)
    {
        QMutexLocker lock(&m_mutex);
        return m_values.take(facade);
    }

    // Storing an empty value removes the entry. Callers use this to clear, and the map holds only
    // facades that really have something waiting.
    void put(const CDbBaseApi *facade, Value value)
    {
        QMutexLocker lock(&m_mutex);
        if (isNone(value))
            m_values.remove(facade);
        else
            m_values.insert(facade, std::move(value));
    }

    // Leaves the entry in place, for callers that only read, such as a copy reading the options of
    // its source.
    Value peek(const CDbBaseApi *facade)
    {
        QMutexLocker lock(&m_mutex);
        return m_values.value(facade);
    }

private:
    // Facades on different threads share one map, so each access takes this lock, even though a
    // single facade touches only its own entry.
    QMutex m_mutex;
    // The key is the bare address and is never dereferenced. An entry must be gone before its
    // facade is, or a later facade at the same address would inherit it.
    QHash<const CDbBaseApi *, Value> m_values;
};

// Created at the first call, so a facade that is itself a static object of another source file can
// already use it.
PendingValues<QString> &pendingOptions()
{
    static PendingValues<QString> pending;
    return pending;
}

PendingValues<StatementObserver> &pendingObservers()
{
    static PendingValues<StatementObserver> pending;
    return pending;
}

// The options as given, secrets included: what a copy or a new backend takes over.
QString givenOptions(const CDbBaseApi_impl *backend, const CDbBaseApi *facade)
{
    return backend ? backend->connectOptions() : pendingOptions().peek(facade);
}

// Every call that sends statements is one call for the facade's cancel tokens.
template <typename Call>
auto inCall(CDbBaseApi_impl &backend, Call call) -> decltype(call())
{
    // Lives until the function returns, so the mark spans the whole backend call, including the
    // evaluation of its result.
    CancellableCall marked(backend.cancelLine());
    return call();
}

// Returns null when createBackend() has none for the type. The options are then stored nowhere,
// and callers put them in the pending map themselves. The caller owns the backend returned.
CDbBaseApi_impl *backendWithOptions(const CDbPara &para, const QString &options)
{
    CDbBaseApi_impl *backend = createBackend(para);
    if (backend)
        backend->setConnectOptions(options);
    return backend;
}

} // namespace

CDbBaseApi::CDbBaseApi() : m_pImpl(nullptr) {}

// m_pImpl must be null before the body runs, because setDbPara() reads it to look for an earlier
// backend.
CDbBaseApi::CDbBaseApi(const CDbPara &para) : m_pImpl(nullptr)
{
    setDbPara(para);
}

// A copy never shares the backend: it gets one of its own, with the same parameters and a
// connection of its own that it has yet to open.
CDbBaseApi::CDbBaseApi(const CDbBaseApi &other)
    : m_pImpl(other.m_pImpl ? backendWithOptions(other.m_pImpl->getDbPara(), givenOptions(other.m_pImpl, &other))
                            : nullptr)
{
    // Also reached when the other facade has a backend but none could be created for its
    // parameters. The options then wait for a later setDbPara(). The other facade's observer is
    // not carried over to the copy.
    if (!m_pImpl)
        pendingOptions().put(this, givenOptions(other.m_pImpl, &other));
}

// Replaces the backend with a new, unopened one that has the other facade's parameters and
// options. The connection held so far is lost, and so is the observer, whether it sat in the old
// backend or in the pending map.
CDbBaseApi &CDbBaseApi::operator=(const CDbBaseApi &other)
{
    // Without this test, self-assignment would swap an open connection for an unopened one.
    if (this != &other) {
        const QString options = givenOptions(other.m_pImpl, &other);
        // Built before the old backend is deleted, so an exception here leaves this facade as it
        // was.
        CDbBaseApi_impl *replacement =
            other.m_pImpl ? backendWithOptions(other.m_pImpl->getDbPara(), options) : nullptr;
        delete m_pImpl;
        m_pImpl = replacement;
        // With a backend the empty string clears any entry; without one the options start waiting
        // under this address.
        pendingOptions().put(this, m_pImpl ? QString() : options);
        pendingObservers().take(this);
    }
    return *this;
}

// Takes over the backend itself, with its connection, options and observer. The source is left
// without one, and its calls fail until setDbPara() gives it another.
CDbBaseApi::CDbBaseApi(CDbBaseApi &&other) noexcept : m_pImpl(other.m_pImpl)
{
    other.m_pImpl = nullptr;
    // Pending values are found by address, so they have to be moved from the old address to the
    // new one.
    if (!m_pImpl) {
        pendingOptions().put(this, pendingOptions().take(&other));
        pendingObservers().put(this, pendingObservers().take(&other));
    }
}

// Unlike copy assignment, this keeps the source's connection and observer; only the backend held
// here before is deleted.
CDbBaseApi &CDbBaseApi::operator=(CDbBaseApi &&other) noexcept
{
    if (this != &other) {
        delete m_pImpl;
        m_pImpl = other.m_pImpl;
        other.m_pImpl = nullptr;
        // Taken in both cases, so that no entry of the source stays behind. When a backend came
        // along, the puts below receive empty values and clear what waited for this facade.
        const QString options = pendingOptions().take(&other);
        pendingOptions().put(this, m_pImpl ? QString() : options);
        StatementObserver observer = pendingObservers().take(&other);
        pendingObservers().put(this, m_pImpl ? StatementObserver() : std::move(observer));
    }
    return *this;
}

CDbBaseApi::~CDbBaseApi()
{
    // Only a facade without a backend can have entries. They must go now, since another facade may
    // be created at this address.
    if (!m_pImpl) {
        pendingOptions().take(this);
        pendingObservers().take(this);
    }
    delete m_pImpl;
    m_pImpl = nullptr;
}

// With an unchanged type the existing backend just receives the new parameters. With a changed
// type it is deleted and replaced: a facade going from DB_ORACLE to another type must be opened
// again, but keeps its options and observer. A facade without a backend gets its first one here,
// along with whatever was pending.
void CDbBaseApi::setDbPara(const CDbPara &para)
{
    // Read first, because the options may live in the backend that is deleted below.
    const QString options = givenOptions(m_pImpl, this);
    StatementObserver observer;
    if (m_pImpl && m_pImpl->getDbPara().getDbType() != para.getDbType()) {
        // Rescued before the delete, as the observer would otherwise go with the old backend.
        observer = m_pImpl->statementObserver();
        delete m_pImpl;
        m_pImpl = nullptr;
    }
    if (m_pImpl) {
        m_pImpl->setDbPara(para);
        return;
    }
    // Empty when there was no old backend or it had no observer. Only in the first case can the
    // map hold one.
    if (!observer)
        observer = pendingObservers().take(this);
    m_pImpl = backendWithOptions(para, options);
    // Clears the entry once the backend holds the options. If no backend came out of it, the
    // options wait for the next call.
    pendingOptions().put(this, m_pImpl ? QString() : options);
    if (m_pImpl)
        m_pImpl->setStatementObserver(std::move(observer));
    else
        pendingObservers().put(this, std::move(observer));
}

// Options given before the type is known are not lost: they wait until setDbPara() creates a
// backend.
void CDbBaseApi::setConnectOptions(const QString &options)
{
    if (m_pImpl)
        m_pImpl->setConnectOptions(options);
    else
        pendingOptions().put(this, options);
}

// Callers get the masked form. Code that has to connect with the options, such as a copy, reads
// them through givenOptions() instead.
QString CDbBaseApi::connectOptions() const
{
    return maskedConnectOptions(givenOptions(m_pImpl, this));
}

// Without a backend, an empty function removes an observer that was waiting.
void CDbBaseApi::setStatementObserver(std::function<void(const CDbStatementEvent &)> observer)
{
    if (m_pImpl)
        m_pImpl->setStatementObserver(std::move(observer));
    else
        pendingObservers().put(this, std::move(observer));
}

// Parameters of a type that gave no backend are not kept, so after such a setDbPara() this returns
// default ones.
CDbPara CDbBaseApi::getDbPara() const
{
    return m_pImpl ? m_pImpl->getDbPara() : CDbPara();
}

// Null without a backend, so callers must check before they use the pointer.
QSqlDatabase *CDbBaseApi::getDatabase() const
{
    return m_pImpl ? m_pImpl->getDatabase() : nullptr;
}

// Without a backend this is false and getLastErrorString() is empty: the caller gets no text that
// explains the failure.
bool CDbBaseApi::open() { return m_pImpl && m_pImpl->open(); }
bool CDbBaseApi::isOpen() { return m_pImpl && m_pImpl->isOpen(); }

void CDbBaseApi::close()
{
    if (m_pImpl)
        m_pImpl->close();
}

bool CDbBaseApi::transaction() { return m_pImpl && m_pImpl->transaction(); }
bool CDbBaseApi::commit() { return m_pImpl && m_pImpl->commit(); }
bool CDbBaseApi::rollback() { return m_pImpl && m_pImpl->rollback(); }

// The && guarantees a backend before it is dereferenced. The lambda can capture by reference
// because inCall() runs it before returning. The calls below that use inCall() follow the same
// pattern.
bool CDbBaseApi::execute(const QString &sql) { return m_pImpl && inCall(*m_pImpl, [&] { return m_pImpl->execute(sql); }); }

bool CDbBaseApi::execute(const QString &sql, QSqlQuery &query)
{
    return m_pImpl && inCall(*m_pImpl, [&] { return m_pImpl->execute(sql, query); });
}

bool CDbBaseApi::execute(const QString &sql, const QVariantList &params)
{
    return m_pImpl && inCall(*m_pImpl, [&] { return m_pImpl->execute(sql, params); });
}

bool CDbBaseApi::execute(const QString &sql, const QVariantList &params, QSqlQuery &query)
{
    return m_pImpl && inCall(*m_pImpl, [&] { return m_pImpl->execute(sql, params, query); });
}

// The select overloads pass their arguments on unchanged. What an omitted column list, condition
// or order means is decided in the backend, not here.
bool CDbBaseApi::select(const QString &tableName, QSqlQuery &query)
{
    return m_pImpl && inCall(*m_pImpl, [&] { return m_pImpl->select(tableName, query); });
}

bool CDbBaseApi::select(const QString &tableName, const QList<QString> &colNames, QSqlQuery &query)
{
    return m_pImpl && inCall(*m_pImpl, [&] { return m_pImpl->select(tableName, colNames, query); });
}

bool CDbBaseApi::select(const QString &tableName, const CDbCondition &condition, QSqlQuery &query)
{
    return m_pImpl && inCall(*m_pImpl, [&] { return m_pImpl->select(tableName, condition, query); });
}

bool CDbBaseApi::select(const QString &tableName, const QList<QString> &colNames,
                        const CDbCondition &condition, QSqlQuery &query)
{
    return m_pImpl && inCall(*m_pImpl, [&] { return m_pImpl->select(tableName, colNames, condition, query); });
}

bool CDbBaseApi::select(const QString &tableName, const QList<CDbCondition> &conditions,
                        QSqlQuery &query)
{
    return m_pImpl && inCall(*m_pImpl, [&] { return m_pImpl->select(tableName, conditions, query); });
}

bool CDbBaseApi::select(const QString &tableName, const QList<QString> &colNames,
                        const QList<CDbCondition> &conditions, QSqlQuery &query)
{
    return m_pImpl && inCall(*m_pImpl, [&] { return m_pImpl->select(tableName, colNames, conditions, query); });
}

bool CDbBaseApi::select(const QString &tableName, const QList<CDbOrder> &orders, QSqlQuery &query)
{
    return m_pImpl && inCall(*m_pImpl, [&] { return m_pImpl->select(tableName, orders, query); });
}

bool CDbBaseApi::select(const QString &tableName, const QList<QString> &colNames,
                        const QList<CDbOrder> &orders, QSqlQuery &query)
{
    return m_pImpl && inCall(*m_pImpl, [&] { return m_pImpl->select(tableName, colNames, orders, query); });
}

bool CDbBaseApi::select(const QString &tableName, const CDbCondition &condition,
                        const QList<CDbOrder> &orders, QSqlQuery &query)
{
    return m_pImpl && inCall(*m_pImpl, [&] { return m_pImpl->select(tableName, condition, orders, query); });
}

bool CDbBaseApi::select(const QString &tableName, const QList<QString> &colNames,
                        const CDbCondition &condition, const QList<CDbOrder> &orders,
                        QSqlQuery &query)
{
    return m_pImpl && inCall(*m_pImpl, [&] { return m_pImpl->select(tableName, colNames, condition, orders, query); });
}

bool CDbBaseApi::select(const QString &tableName, const QList<CDbCondition> &conditions,
                        const QList<CDbOrder> &orders, QSqlQuery &query)
{
    return m_pImpl && inCall(*m_pImpl, [&] { return m_pImpl->select(tableName, conditions, orders, query); });
}

bool CDbBaseApi::select(const QString &tableName, const QList<QString> &colNames,
                        const QList<CDbCondition> &conditions, const QList<CDbOrder> &orders,
                        QSqlQuery &query)
{
    return m_pImpl && inCall(*m_pImpl, [&] { return m_pImpl->select(tableName, colNames, conditions, orders, query); });
}

bool CDbBaseApi::select(const QString &tableName, const QList<QString> &colNames,
                        const QList<CDbCondition> &conditions, const QList<CDbOrder> &orders,
                        const CDbPage &page, QSqlQuery &query)
{
    return m_pImpl && m_pImpl->select(tableName, colNames, conditions, orders, page, query);
}

bool CDbBaseApi::count(const QString &tableName, const QList<CDbCondition> &conditions, qint64 &rows)
{
    return m_pImpl && m_pImpl->count(tableName, conditions, rows);
}

bool CDbBaseApi::upsert(const QString &tableName, const QList<QString> &colNames,
                        const QList<QList<QVariant>> &rows, const QList<QString> &keyColNames,
                        int rowsPerStatement)
{
    return m_pImpl && m_pImpl->upsert(tableName, colNames, rows, keyColNames, rowsPerStatement);
}

bool CDbBaseApi::insert(const QString &tableName, const QList<QString> &colNames,
                        const QList<QVariant> &values)
{
    return m_pImpl && inCall(*m_pImpl, [&] { return m_pImpl->insert(tableName, colNames, values); });
}

// rowsPerStatement goes on unchecked, so how zero or a negative value is treated is up to the
// backend.
bool CDbBaseApi::insert(const QString &tableName, const QList<QString> &colNames,
                        const QList<QList<QVariant>> &rows, int rowsPerStatement)
{
    return m_pImpl && inCall(*m_pImpl, [&] { return m_pImpl->insert(tableName, colNames, rows, rowsPerStatement); });
}

bool CDbBaseApi::bulkInsert(const QString &table, const QList<QString> &columns,
                            const QList<QVariantList> &rows)
{
    return m_pImpl && inCall(*m_pImpl, [&] { return m_pImpl->bulkInsert(table, columns, rows); });
}

// The backend works with onRow inside the marked call, so time spent in the callback belongs to
// the same cancellable call as the statement.
bool CDbBaseApi::bulkSelect(const QString &tableName, const QList<QString> &colNames,
                            const QList<CDbCondition> &conditions, const QList<CDbOrder> &orders,
                            const std::function<bool(const QVariantList &row)> &onRow)
{
    return m_pImpl && inCall(*m_pImpl, [&] { return m_pImpl->bulkSelect(tableName, colNames, conditions, orders, onRow); });
}

bool CDbBaseApi::bulkSelect(const QString &sql, const std::function<bool(const QVariantList &row)> &onRow)
{
    return m_pImpl && inCall(*m_pImpl, [&] { return m_pImpl->bulkSelect(sql, onRow); });
}

// However many statements the backend splits the rows into, they form one call for the cancel
// tokens.
bool CDbBaseApi::insert(const QString &tableName, const QList<QString> &colNames,
                        const QList<QList<QVariant>> &rows, int rowsPerStatement,
                        const std::function<bool(int rowsDone, int rowsTotal)> &progress)
{
    return m_pImpl && inCall(*m_pImpl, [&] { return m_pImpl->insert(tableName, colNames, rows, rowsPerStatement, progress); });
}

bool CDbBaseApi::update(const QString &tableName, const QList<QString> &colNames,
                        const QList<QVariant> &values)
{
    return m_pImpl && inCall(*m_pImpl, [&] { return m_pImpl->update(tableName, colNames, values); });
}

bool CDbBaseApi::update(const QString &tableName, const QList<QString> &colNames,
                        const QList<QVariant> &values, const CDbCondition &condition)
{
    return m_pImpl && inCall(*m_pImpl, [&] { return m_pImpl->update(tableName, colNames, values, condition); });
}

bool CDbBaseApi::update(const QString &tableName, const QList<QString> &colNames,
                        const QList<QVariant> &values, const QList<CDbCondition> &conditions)
{
    return m_pImpl && inCall(*m_pImpl, [&] { return m_pImpl->update(tableName, colNames, values, conditions); });
}

// Has no condition to pass on. A caller who means certain rows only must use one of the two
// overloads below.
bool CDbBaseApi::deleteRow(const QString &tableName)
{
    return m_pImpl && inCall(*m_pImpl, [&] { return m_pImpl->deleteRow(tableName); });
}

bool CDbBaseApi::deleteRow(const QString &tableName, const CDbCondition &condition)
{
    return m_pImpl && inCall(*m_pImpl, [&] { return m_pImpl->deleteRow(tableName, condition); });
}

bool CDbBaseApi::deleteRow(const QString &tableName, const QList<CDbCondition> &conditions)
{
    return m_pImpl && inCall(*m_pImpl, [&] { return m_pImpl->deleteRow(tableName, conditions); });
}

bool CDbBaseApi::drop(const QString &tableName) { return m_pImpl && inCall(*m_pImpl, [&] { return m_pImpl->drop(tableName); }); }

// An invalid QVariant is the answer without a backend, so callers should test it before
// converting: toInt() would turn it into 0.
QVariant CDbBaseApi::getMaxValueByCol(const QString &tableName, const QString &colName)
{
    return m_pImpl ? inCall(*m_pImpl, [&] { return m_pImpl->getMaxValueByCol(tableName, colName); }) : QVariant();
}

QString CDbBaseApi::getLastSqlString() const
{
    return m_pImpl ? m_pImpl->getLastSqlString() : QString();
}

QString CDbBaseApi::getLastErrorSqlString() const
{
    return m_pImpl ? m_pImpl->getLastErrorSqlString() : QString();
}

QString CDbBaseApi::getLastErrorString() const
{
    return m_pImpl ? m_pImpl->getLastErrorString() : QString();
}

// -1 stands for a facade without a backend.
int CDbBaseApi::getLastErrorNumber() const
{
    return m_pImpl ? m_pImpl->getLastErrorNumber() : -1;
}

QString CDbBaseApi::getLastErrorCode() const
{
    return m_pImpl ? m_pImpl->getLastErrorCode() : QString();
}

// ERR_NONE is also the answer without a backend, where open() and execute() return false. The kind
// alone therefore does not prove success; look at the call's own result.
EDbErrorKind CDbBaseApi::getLastErrorKind() const
{
    return m_pImpl ? m_pImpl->getLastErrorKind() : ERR_NONE;
}

bool CDbBaseApi::needReconnect() const { return m_pImpl && m_pImpl->needReconnect(); }

// Without a backend the result is empty, not the unquoted name. SQL put together before
// setDbPara() would silently lack the name.
QString CDbBaseApi::addQuoteMarks(const QString &name) const
{
    return m_pImpl ? m_pImpl->addQuoteMarks(name) : QString();
}

QString CDbBaseApi::convertQuoteMarks(const QString &text) const
{
    return m_pImpl ? m_pImpl->convertQuoteMarks(text) : QString();
}

// Needs a backend too: without one a valid date also gives an empty string.
QString CDbBaseApi::convertToSqlString(const QDateTime &dateTime) const
{
    return m_pImpl ? m_pImpl->convertToSqlString(dateTime) : QString();
}

QString CDbBaseApi::getHostName() { return m_pImpl ? m_pImpl->getHostName() : QString(); }
bool CDbBaseApi::lockTable(const QString &tableName) { return m_pImpl && inCall(*m_pImpl, [&] { return m_pImpl->lockTable(tableName); }); }
bool CDbBaseApi::unlockTable() { return m_pImpl && m_pImpl->unlockTable(); }

} // namespace vexa_dbms
