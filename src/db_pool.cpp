/*
 * Lends database connections under a limit that counts for all threads together, while each idle
 * connection stays with the thread that opened it. acquire() reuses one from the calling thread's
 * shelf after a health check, or reserves a place and opens a new one, waiting while the limit is
 * reached. A lease ends in release(), which shelves the connection or closes it. Counters and the
 * list of leases sit in a PoolState behind one mutex; connections and shelves share its ownership,
 * so it can outlive the pool. Opening and closing happen outside that mutex, because both may be
 * slow.
 */
#include "db_pool.h"

#include "backend/db_base_api_impl.h"
#include "backend/error_texts.h"
#include "backend/sql_template.h"

#include <QtCore/QDebug>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace vexa_dbms {

namespace {

using Clock = std::chrono::steady_clock;

qint64 millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

struct PoolState;

} // namespace

class CDbPooledConnection
{
public:
    // Remembers the constructing thread; release() shelves the connection only on that one.
    CDbPooledConnection(std::shared_ptr<PoolState> owner, const CDbPara &para)
        : db(para), pool(std::move(owner)), thread(QThread::currentThreadId())
    {
    }

    CDbBaseApi db;
    // Keeps the state alive for leases that are given back after the pool is destroyed.
    std::shared_ptr<PoolState> pool;
    Qt::HANDLE thread;
    Clock::time_point opened;
    // Set when the connection is shelved. The idle limit and the decision to ping are measured
    // from here.
    Clock::time_point released;
    Clock::time_point leased;
    // Reset when a shelved connection is leased again, so a leak is reported once per lease.
    bool leakReported = false;
    // The pool's list of leases out, for the leak reports.
    CDbPooledConnection *previous = nullptr;
    CDbPooledConnection *next = nullptr;
};

namespace {

struct PoolState {
    PoolState(const CDbPara &p, const CDbPoolOptions &o) : para(p), options(o) {}

    const CDbPara para;
    const CDbPoolOptions options;
    // Atomic because sweepClosedPools() reads it without the mutex.
    std::atomic<bool> closing{false};

    std::mutex mutex;
    std::condition_variable returned;
    // Includes connections still being closed, so it can be larger than inUse plus idle.
    int total = 0; // open or being opened, on every thread
    int inUse = 0;
    int idle = 0;
    int waiting = 0;
    qint64 opened = 0;
    qint64 closedDead = 0;
    qint64 closed = 0;
    // Counts the acquires that gave up, not those that waited and got a place.
    qint64 exhaustedWaits = 0;
    qint64 longestWaitMicroseconds = 0;
    CDbPooledConnection *leased = nullptr;

    // Puts the lease at the head of the list. The caller holds the mutex, since the leak watcher
    // walks the list.
    void link(CDbPooledConnection *c)
    {
        c->previous = nullptr;
        c->next = leased;
        if (leased)
            leased->previous = c;
        leased = c;
    }

    // Needs no search: a lease without a predecessor is the head. The caller holds the mutex here
    // as well.
    void unlink(CDbPooledConnection *c)
    {
        if (c->previous)
            c->previous->next = c->next;
        else
            leased = c->next;
        if (c->next)
            c->next->previous = c->previous;
        c->previous = c->next = nullptr;
    }
};

// How long a closed session's server may take to end it before its place is given anyway.
constexpr int kSessionEndMs = 100;

// A server counts a session until it has ended it, a moment after the client closed it: the
// place is free only then, so that the server never sees more than the pool's limit. A copy of
// the socket keeps it readable after the driver's close; the server's end reads as its EOF.
class SessionEndWait
{
public:
    // Must be constructed while the session is still open, because the driver's close makes its
    // own descriptor unusable.
    explicit SessionEndWait(int socket)
    {
#ifdef Q_OS_UNIX
        // Stays -1 without a socket or when dup() fails; the destructor then does not wait.
        m_copy = socket >= 0 ? ::dup(socket) : -1;
#else
        Q_UNUSED(socket);
#endif
    }
    // The waiting happens here, so the session has to be closed inside the scope of this object.
    ~SessionEndWait()
    {
#ifdef Q_OS_UNIX
        if (m_copy < 0)
            return;
        QElapsedTimer timer;
        timer.start();
        char buffer[256];
        // The time left is computed anew in each round, so arriving data cannot stretch the wait:
        // after 30 ms, the next poll gets at most 70.
        for (qint64 left = kSessionEndMs; left > 0; left = kSessionEndMs - timer.elapsed()) {
            pollfd readable = {m_copy, POLLIN, 0};
            if (::poll(&readable, 1, static_cast<int>(left)) <= 0)
                break;
            // Bytes the server still sends are read and dropped, since the EOF comes only after
            // them.
            const ssize_t read = ::recv(m_copy, buffer, sizeof buffer, MSG_DONTWAIT);
            if (read == 0 || (read < 0 && errno != EAGAIN && errno != EINTR))
                break;
        }
        ::close(m_copy);
#endif
    }
    SessionEndWait(const SessionEndWait &) = delete;
    SessionEndWait &operator=(const SessionEndWait &) = delete;

private:
    int m_copy = -1;
};

// Counted is for a connection whose old session reopen() has already entered in the statistics.
enum class Closing { Dead, Other, Counted };

// An idle session's socket as it stands, without a round trip. A server that ended the session
// (a restart, a kill) has closed it; a server that spoke unasked is about to.
enum class IdleSocket { Unknown, Quiet, Ended, Spoke };

IdleSocket idleSocketState(int socket)
{
#ifdef Q_OS_UNIX
    if (socket < 0)
        return IdleSocket::Unknown;
    pollfd readable = {socket, POLLIN, 0};
    const int ready = ::poll(&readable, 1, 0);
    // Nothing to read is the normal state of an idle session. A failed poll proves nothing, so it
    // gives Unknown.
    if (ready <= 0)
        return ready == 0 ? IdleSocket::Quiet : IdleSocket::Unknown;
    if (readable.revents & (POLLERR | POLLNVAL))
        return IdleSocket::Ended;
    char byte;
    // MSG_PEEK leaves the byte in the socket, where the driver still expects it.
    const ssize_t got = ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got > 0)
        return IdleSocket::Spoke;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return IdleSocket::Quiet;
    // Reached at EOF, where recv() returns 0, and on any other error.
    return IdleSocket::Ended;
#else
    Q_UNUSED(socket);
    return IdleSocket::Unknown;
#endif
}

int sessionSocketOf(CDbBaseApi &db);

// Closes a connection on its own thread; it holds a place in the total only.
void closeConnection(CDbPooledConnection *c, Closing why)
{
    // A reference of its own, because deleting c drops the one in c, which may be the last.
    const std::shared_ptr<PoolState> pool = c->pool;
    {
        // Declared before the delete, so that the block's end waits for the server. Only then is
        // the place given up below.
        SessionEndWait ended(sessionSocketOf(c->db));
        delete c;
    }
    std::lock_guard<std::mutex> lock(pool->mutex);
    --pool->total;
    if (why == Closing::Dead)
        ++pool->closedDead;
    else if (why == Closing::Other)
        ++pool->closed;
    // One place became free, so one waiter is enough.
    pool->returned.notify_one();
}

// The idle connections this thread opened, by pool. A thread that ends closes them here.
class ThreadShelf
{
public:
    struct Entry {
        // Keeps the state alive until this thread has closed its idle connections, even if the
        // pool is gone by then.
        std::shared_ptr<PoolState> pool;
        std::vector<CDbPooledConnection *> idle;
    };

    ~ThreadShelf()
    {
        for (Entry &entry : m_entries)
            closeAll(entry);
    }

    // The reference holds only until the next entry is added or removed. Closed pools are swept
    // only when a new entry is needed, so a thread may keep their connections until it turns to
    // another pool or ends.
    Entry &entryFor(const std::shared_ptr<PoolState> &pool)
    {
        for (Entry &entry : m_entries) {
            if (entry.pool == pool)
                return entry;
        }
        sweepClosedPools();
        m_entries.push_back(Entry{pool, {}});
        return m_entries.back();
    }

    // Those of pools destroyed meanwhile.
    void sweepClosedPools()
    {
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            // Relaxed order is enough: seeing the flag late only delays the closing.
            if (it->pool->closing.load(std::memory_order_relaxed)) {
                closeAll(*it);
                it = m_entries.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Reaches the shelf of the calling thread only; other threads clear theirs by sweeping or by
    // ending.
    void forget(const std::shared_ptr<PoolState> &pool)
    {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->pool == pool) {
                closeAll(*it);
                m_entries.erase(it);
                return;
            }
        }
    }

    static void closeAll(Entry &entry)
    {
        std::vector<CDbPooledConnection *> idle;
        idle.swap(entry.idle);
        if (idle.empty())
            return;
        {
            std::lock_guard<std::mutex> lock(entry.pool->mutex);
            // The idle count drops at once for the whole shelf, the total one by one as each
            // session ends.
            entry.pool->idle -= static_cast<int>(idle.size());
        }
        for (CDbPooledConnection *c : idle)
            closeConnection(c, Closing::Other);
    }

private:
    std::vector<Entry> m_entries;
};

// Each thread sees only its own shelf, so no lock guards the entries.
thread_local ThreadShelf t_shelf;

QString pingSql(EDbType type)
{
    return type == DB_ORACLE ? QStringLiteral("SELECT 1 FROM DUAL") : QStringLiteral("SELECT 1");
}

} // namespace

class CDbPool_impl
{
public:
    CDbPool_impl(const CDbPara &para, const CDbPoolOptions &options)
        : m_state(std::make_shared<PoolState>(para, options))
    {
        // Started in the body, when all the members the watcher uses have been initialized.
        if (options.m_leakWarningMs > 0)
            m_leakWatcher = std::thread([this] { watchLeaks(); });
    }

    ~CDbPool_impl()
    {
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            // Set under the mutex, so a waiter cannot miss it between testing the flag and going
            // to sleep.
            m_state->closing = true;
            m_stopWatcher = true;
            m_state->returned.notify_all();
        }
        m_wakeWatcher.notify_all();
        // The watcher uses members of this object, so it must have ended before they are
        // destroyed.
        if (m_leakWatcher.joinable())
            m_leakWatcher.join();
        // Leases still out are not touched: release() sees the closing flag and closes their
        // connections.
        t_shelf.forget(m_state);
    }

    CDbPoolLease acquire(int timeoutMs);
    CDbPoolStats stats() const;

    static void release(CDbPooledConnection *c);
    static int sessionSocket(CDbBaseApi &db) { return db.m_pImpl ? db.m_pImpl->sessionSocket() : -1; }

private:
    static CDbPoolLease invalidLease(const QString &text)
    {
        CDbPoolLease lease;
        lease.m_errorString = text;
        return lease;
    }

    static CDbPoolLease leaseOf(CDbPooledConnection *c)
    {
        CDbPoolLease lease;
        lease.m_connection = c;
        return lease;
    }

    static bool inTransaction(CDbBaseApi &db) { return db.m_pImpl && db.m_pImpl->openTransactionSerial() != 0; }

    // Closes the connections of this thread idle past the idle limit.
    void closeIdleExpired(ThreadShelf::Entry &entry, Clock::time_point now);
    // A fresh connection in the place of c, which stays leased; false after a failed open().
    bool reopen(CDbPooledConnection *c, bool dead, QString &failure);
    bool healthy(CDbPooledConnection *c, Clock::time_point now, bool &dead) const;
    void watchLeaks();

    std::shared_ptr<PoolState> m_state;
    std::thread m_leakWatcher;
    std::condition_variable m_wakeWatcher;
    bool m_stopWatcher = false;
};

// Runs only from acquire(), so a thread that stops acquiring keeps its connections past the limit.
// Zero or less turns the limit off. With 60 seconds, a connection idle for 59 stays and one idle
// for 60 goes.
void CDbPool_impl::closeIdleExpired(ThreadShelf::Entry &entry, Clock::time_point now)
{
    const int limitSeconds = m_state->options.m_idleTimeoutSeconds;
    if (limitSeconds <= 0 || entry.idle.empty())
        return;
    const auto limit = std::chrono::seconds(limitSeconds);
    for (auto it = entry.idle.begin(); it != entry.idle.end();) {
        CDbPooledConnection *const c = *it;
        if (now - c->released < limit) {
            ++it;
            continue;
        }
        it = entry.idle.erase(it);
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            // The connection leaves the idle count before the slow close, while its place in the
            // total stays taken.
            --m_state->idle;
        }
        closeConnection(c, Closing::Other);
    }
}

// Checks run from cheap to costly, with the ping last. The value of dead matters only when the
// result is false: it then decides whether the session counts as closedDead or closed.
bool CDbPool_impl::healthy(CDbPooledConnection *c, Clock::time_point now, bool &dead) const
{
    const CDbPoolOptions &options = m_state->options;
    dead = true;
    if (c->db.needReconnect() || !c->db.isOpen())
        return false;
    dead = false;
    // Too old but not broken, so it counts as an ordinary close.
    if (options.m_maxLifetimeSeconds > 0 && now - c->opened >= std::chrono::seconds(options.m_maxLifetimeSeconds))
        return false;
    // Even a connection used a moment ago may have lost its server meanwhile: its socket tells.
    const IdleSocket socket = idleSocketState(sessionSocketOf(c->db));
    if (socket == IdleSocket::Ended) {
        dead = true;
        return false;
    }
    // Unexpected data forces a ping at once; otherwise only a long enough idle time does. With
    // m_validateAfterIdleMs at 500, a quiet connection released 200 ms ago is handed out without a
    // round trip. With 0, each reuse pings.
    if (socket == IdleSocket::Spoke || now - c->released >= std::chrono::milliseconds(options.m_validateAfterIdleMs)) {
        dead = true;
        return c->db.execute(pingSql(m_state->para.getDbType()));
    }
    return true;
}

bool CDbPool_impl::reopen(CDbPooledConnection *c, bool dead, QString &failure)
{
    {
        // The old session ends on the server before the new one starts.
        SessionEndWait ended(sessionSocketOf(c->db));
        // Assigning a fresh facade deletes the old backend. The place in the total stays taken
        // meanwhile, so no waiter can slip in.
        c->db = CDbBaseApi(m_state->para);
    }
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        ++(dead ? m_state->closedDead : m_state->closed);
    }
    // The fresh facade has no options yet, and open() needs them.
    c->db.setConnectOptions(m_state->options.m_connectOptions);
    if (!c->db.open()) {
        failure = c->db.getLastErrorString();
        return false;
    }
    c->opened = Clock::now();
    std::lock_guard<std::mutex> lock(m_state->mutex);
    ++m_state->opened;
    return true;
}

// A timeout of zero or less fails without waiting when no place is free. Failures come back as an
// invalid lease with a text.
CDbPoolLease CDbPool_impl::acquire(int timeoutMs)
{
    PoolState &pool = *m_state;
    const int limit = pool.options.m_maxConnections;
    // With no place at all, waiting could never succeed.
    if (limit < 1)
        return invalidLease(fillTemplate(errortext::poolLimitInvalid(), {QString::number(limit)}));

    ThreadShelf::Entry &entry = t_shelf.entryFor(m_state);
    Clock::time_point now = Clock::now();
    closeIdleExpired(entry, now);
    if (!entry.idle.empty()) {
        // The one shelved last goes out first, so surplus connections stay unused and reach the
        // idle limit.
        CDbPooledConnection *const c = entry.idle.back();
        entry.idle.pop_back();
        {
            // Moves from idle to in use without changing the total, so reuse works even at the
            // limit. The lease starts before the health check, whose time counts as held.
            std::lock_guard<std::mutex> lock(pool.mutex);
            --pool.idle;
            ++pool.inUse;
            c->leased = now;
            c->leakReported = false;
            pool.link(c);
        }
        bool dead = false;
        QString failure;
        if (healthy(c, now, dead) || reopen(c, dead, failure))
            return leaseOf(c);
        {
            // closeConnection() expects a connection that holds a place in the total only, so the
            // lease is undone first.
            std::lock_guard<std::mutex> lock(pool.mutex);
            pool.unlink(c);
            --pool.inUse;
        }
        closeConnection(c, Closing::Counted);
        return invalidLease(failure);
    }

    {
        std::unique_lock<std::mutex> lock(pool.mutex);
        // Idle connections of other threads count too, but cannot be borrowed. With a limit of 2
        // and both idle on another thread, this one waits until one of them is closed.
        if (pool.total >= limit) {
            const Clock::time_point start = Clock::now();
            const Clock::time_point deadline = start + std::chrono::milliseconds(std::max(timeoutMs, 0));
            ++pool.waiting;
            // Tested again after each wake-up, as another thread may have taken the place or the
            // wake-up may be spurious.
            while (pool.total >= limit && !pool.closing) {
                if (pool.returned.wait_until(lock, deadline) == std::cv_status::timeout)
                    break;
            }
            --pool.waiting;
            now = Clock::now();
            const qint64 waitedUs = std::chrono::duration_cast<std::chrono::microseconds>(now - start).count();
            pool.longestWaitMicroseconds = std::max(pool.longestWaitMicroseconds, waitedUs);
            // Looks at the total, not at the timeout, so a place freed at the last moment is still
            // used.
            if (pool.total >= limit || pool.closing) {
                ++pool.exhaustedWaits;
                // Another waiter may take the place this one leaves.
                pool.returned.notify_one();
                return invalidLease(fillTemplate(errortext::poolExhausted(),
                                                 {QString::number(limit), QString::number(pool.inUse),
                                                  QString::number(pool.idle), QString::number(waitedUs / 1000)}));
            }
        }
        // Reserved under the same lock as the test and before the slow open(), so two threads
        // cannot both take the last place.
        ++pool.total;
    }

    CDbPooledConnection *const c = new CDbPooledConnection(m_state, pool.para);
    c->db.setConnectOptions(pool.options.m_connectOptions);
    if (!c->db.open()) {
        // Copied before the delete, as the text belongs to the connection.
        const QString failure = c->db.getLastErrorString();
        delete c;
        std::lock_guard<std::mutex> lock(pool.mutex);
        --pool.total;
        pool.returned.notify_one();
        return invalidLease(failure);
    }
    // Read again because connecting took time that should not count towards lifetime or lease.
    now = Clock::now();
    c->opened = now;
    c->leased = now;
    std::lock_guard<std::mutex> lock(pool.mutex);
    ++pool.opened;
    ++pool.inUse;
    pool.link(c);
    return leaseOf(c);
}

// Static and led by the connection's own pool pointer, so it works after the pool object is gone.
void CDbPool_impl::release(CDbPooledConnection *c)
{
    PoolState &pool = *c->pool;
    bool dead = false;
    // The next user must not inherit an open transaction. If the rollback fails, the connection is
    // not reused.
    if (inTransaction(c->db) && !c->db.rollback())
        dead = true;
    const Clock::time_point now = Clock::now();
    // Shelves belong to threads, so a connection returned elsewhere would land on the wrong one.
    const bool ownThread = c->thread == QThread::currentThreadId();
    if (!ownThread)
        qWarning("CDbPoolLease given back on another thread than the one that acquired it: its connection is closed");
    dead = dead || c->db.needReconnect();
    const int lifetime = pool.options.m_maxLifetimeSeconds;
    const bool old = lifetime > 0 && now - c->opened >= std::chrono::seconds(lifetime);
    bool keep;
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.unlink(c);
        --pool.inUse;
        // A waiting thread cannot use this thread's connection: it gets the place instead.
        keep = !dead && !old && ownThread && pool.waiting == 0 && !pool.closing;
        if (keep) {
            ++pool.idle;
            c->released = now;
        }
    }
    // Done after unlocking, since the shelf is private to this thread and closing locks the mutex
    // itself.
    if (keep)
        t_shelf.entryFor(c->pool).idle.push_back(c);
    else
        closeConnection(c, dead ? Closing::Dead : Closing::Other);
}

void CDbPool_impl::watchLeaks()
{
    const int limitMs = m_state->options.m_leakWarningMs;
    // A quarter of the limit, kept between 5 and 1000 ms: a limit of 2000 gives 500, 10 gives 5,
    // and 60000 gives 1000.
    const auto period = std::chrono::milliseconds(std::min(std::max(limitMs / 4, 5), 1000));
    std::unique_lock<std::mutex> lock(m_state->mutex);
    while (!m_stopWatcher) {
        // Releases the mutex while it sleeps. An early wake-up merely causes an extra scan.
        m_wakeWatcher.wait_for(lock, period);
        if (m_stopWatcher)
            break;
        const Clock::time_point now = Clock::now();
        std::vector<CDbPoolLeak> leaks;
        for (CDbPooledConnection *c = m_state->leased; c; c = c->next) {
            const qint64 held = millisecondsBetween(c->leased, now);
            if (c->leakReported || held < limitMs)
                continue;
            c->leakReported = true;
            CDbPoolLeak leak;
            leak.m_heldMilliseconds = held;
            leak.m_thread = c->thread;
            leaks.push_back(leak);
        }
        if (leaks.empty())
            continue;
        // Reports go out unlocked, so an observer may call stats(), which takes the same mutex.
        // The leaks are copies and stay valid if a lease ends meanwhile. The observer runs on the
        // watcher's thread.
        lock.unlock();
        for (const CDbPoolLeak &leak : leaks) {
            if (m_state->options.m_leakObserver)
                m_state->options.m_leakObserver(leak);
            else
                qWarning("CDbPool: a lease has been held for %lld ms (m_leakWarningMs=%d)",
                         static_cast<long long>(leak.m_heldMilliseconds), limitMs);
        }
        lock.lock();
    }
}

CDbPoolStats CDbPool_impl::stats() const
{
    const PoolState &pool = *m_state;
    // One lock for all fields, so the numbers belong to the same moment.
    std::lock_guard<std::mutex> lock(m_state->mutex);
    CDbPoolStats stats;
    stats.m_inUse = pool.inUse;
    stats.m_idle = pool.idle;
    stats.m_waiting = pool.waiting;
    stats.m_opened = pool.opened;
    stats.m_closedDead = pool.closedDead;
    stats.m_closed = pool.closed;
    stats.m_exhaustedWaits = pool.exhaustedWaits;
    stats.m_longestWaitMicroseconds = pool.longestWaitMicroseconds;
    return stats;
}

namespace {

int sessionSocketOf(CDbBaseApi &db)
{
    return CDbPool_impl::sessionSocket(db);
}

} // namespace

CDbPool::CDbPool(const CDbPara &para, const CDbPoolOptions &options)
    : m_pImpl(new CDbPool_impl(para, options))
{
}

CDbPool::~CDbPool()
{
    delete m_pImpl;
}

CDbPoolLease CDbPool::acquire(int timeoutMs)
{
    return m_pImpl->acquire(timeoutMs);
}

CDbPoolStats CDbPool::stats() const
{
    return m_pImpl->stats();
}

CDbPoolLease::CDbPoolLease() : m_connection(nullptr) {}

CDbPoolLease::CDbPoolLease(CDbPoolLease &&other) noexcept
    : m_connection(other.m_connection), m_errorString(std::move(other.m_errorString))
{
    // Only one lease may give the connection back.
    other.m_connection = nullptr;
}

CDbPoolLease &CDbPoolLease::operator=(CDbPoolLease &&other) noexcept
{
    if (this != &other) {
        // Comes first because release() clears the error text, which would otherwise wipe the one
        // taken over.
        release();
        m_connection = other.m_connection;
        m_errorString = std::move(other.m_errorString);
        other.m_connection = nullptr;
    }
    return *this;
}

CDbPoolLease::~CDbPoolLease()
{
    release();
}

bool CDbPoolLease::isValid() const { return m_connection != nullptr; }
// Requires a valid lease; without a connection there is nothing to refer to.
CDbBaseApi &CDbPoolLease::db() const { return m_connection->db; }
QString CDbPoolLease::errorString() const { return m_errorString; }

// Can be called repeatedly, since the pointer is cleared before the connection is given back. An
// invalid lease returns early and so keeps its error text.
void CDbPoolLease::release()
{
    if (!m_connection)
        return;
    CDbPooledConnection *const c = m_connection;
    m_connection = nullptr;
    m_errorString.clear();
    CDbPool_impl::release(c);
}

} // namespace vexa_dbms
