// db_base_api. Copyright (c) 2026 db_base_api developers.
// SPDX-License-Identifier: MIT (the terms are in the file LICENSE)

#ifndef DB_POOL_H
#define DB_POOL_H

// A pool of open facades for programs with worker threads, keeping Qt's rule that a
// connection is used only by the thread that opened it. doc/pool.md has the guide.
//
//     CDbPoolOptions options;
//     options.m_maxConnections = 16;
//     CDbPool pool(para, options);
//     ...                                    // on any worker thread:
//     CDbPoolLease lease = pool.acquire(2000);
//     if (!lease.isValid())
//         return fail(lease.errorString());  // exhausted, or the connection failed
//     lease.db().execute("UPDATE pump SET state = 1");
//     // the lease goes back to the pool here, its open transaction rolled back

#include "db_base_api.h"

#include <QtCore/QString>

#include <functional>

namespace vexa_dbms {

class CDbPool_impl;
class CDbPooledConnection;

// A lease that the pool found held longer than m_leakWarningMs (reported once per lease).
class CDbPoolLeak
{
public:
    qint64 m_heldMilliseconds = 0;
    // QThread::currentThreadId() of the thread that holds it.
    Qt::HANDLE m_thread = nullptr;
};

class CDbPoolOptions
{
public:
    // The most connections open at once, over all threads together; below 1 every acquire
    // is refused.
    int m_maxConnections = 16;
    // setConnectOptions() text of every connection the pool opens.
    QString m_connectOptions;
    // An idle connection is closed by its thread at that thread's next acquire or release
    // after this long (0: never; a thread that ends closes its own in any case).
    int m_idleTimeoutSeconds = 600;
    // A connection this old is closed and replaced before its next lease (0: no limit).
    int m_maxLifetimeSeconds = 1800;
    // A connection idle this long is checked by one cheap round trip before it is handed out
    // (0: before every lease). The facade's read limit bounds the check. A session the server
    // ended (a restart, a kill) is found before any lease by its closed socket.
    int m_validateAfterIdleMs = 1000;
    // A lease held longer than this is reported once (0: never).
    int m_leakWarningMs = 0;
    // Called on the pool's own thread for such a lease; without it the report goes to
    // qWarning. It must not block, nor touch the lease's facade.
    std::function<void(const CDbPoolLeak &)> m_leakObserver;
};

// Counts since the pool was made; the first three are a snapshot.
class CDbPoolStats
{
public:
    int m_inUse = 0;
    int m_idle = 0;    // open and idle, on any thread
    int m_waiting = 0; // threads waiting in acquire()
    qint64 m_opened = 0;
    qint64 m_closedDead = 0;     // replaced because they were lost, killed or failed the check
    qint64 m_closed = 0;         // every other closing: idle, lifetime, thread end, for waiters
    qint64 m_exhaustedWaits = 0; // acquire() calls that ended on their time-out
    qint64 m_longestWaitMicroseconds = 0;
};

// One connection of the pool, for the thread that acquired it. Move-only; it goes back to the
// pool when it is destroyed or assigned over, first rolling back a transaction still open
// through transaction() or CDbTransaction (a transaction begun by the caller's own SQL text
// is the caller's to end). Keep it on the thread that acquired it.
class DB_BASE_API_EXPORT CDbPoolLease
{
public:
    CDbPoolLease();
    CDbPoolLease(CDbPoolLease &&other) noexcept;
    CDbPoolLease &operator=(CDbPoolLease &&other) noexcept;
    CDbPoolLease(const CDbPoolLease &) = delete;
    CDbPoolLease &operator=(const CDbPoolLease &) = delete;
    ~CDbPoolLease();

    bool isValid() const;
    // The open facade; only while isValid().
    CDbBaseApi &db() const;
    // Why an invalid lease got no connection: the pool's refusal, or the failed open()'s text.
    QString errorString() const;
    // Gives the connection back now; the lease is then invalid with empty text.
    void release();

private:
    friend class CDbPool_impl;
    CDbPooledConnection *m_connection;
    QString m_errorString;
};

class DB_BASE_API_EXPORT CDbPool
{
public:
    CDbPool(const CDbPara &para, const CDbPoolOptions &options);
    CDbPool(const CDbPool &) = delete;
    CDbPool &operator=(const CDbPool &) = delete;
    // Closes the idle connections of the calling thread. Those of other threads are closed by
    // them at their next call of any pool, or when they end; leases still out are closed when
    // they are given back.
    ~CDbPool();

    // A connection opened by this thread, checked first (see CDbPoolOptions), or a new one
    // while fewer than m_maxConnections are open; otherwise it waits up to timeoutMs
    // (0: not at all) for one to be given back. Texts of an invalid lease:
    //   "连接池已用尽 [上限=%1,使用中=%2,空闲=%3,已等待=%4毫秒]"  "pool exhausted [limit,
    //       in use, idle on other threads, waited]"
    //   "连接池上限必须大于0 [上限=%1]"  m_maxConnections below 1
    //   or the error text of the failed open().
    CDbPoolLease acquire(int timeoutMs);
    CDbPoolStats stats() const;

private:
    CDbPool_impl *m_pImpl;
};

} // namespace vexa_dbms

#endif // DB_POOL_H
