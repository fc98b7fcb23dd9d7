// CDbPool on every database: the cap over all threads, waits that end on time, replacement of
// idle, old and dead connections, leak reports, threads that end, leases that end in a
// transaction.

#include "database_context.h"

#include <db_pool.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace vexa_dbms;
using common_tests::DatabaseTest;

namespace {

// Each test builds its own CDbPool from para(). The inherited db is a separate facade that takes
// no place in the pool, so a test can create tables through it without changing the pool's counts.
class Pool : public DatabaseTest
{
protected:
    CDbPoolOptions options(int maxConnections) const
    {
        CDbPoolOptions o;
        o.m_maxConnections = maxConnections;
        return o;
    }

    // Which server session a facade is; on SQLite the facade's own address stands in.
    QString sessionOf(CDbBaseApi &api)
    {
        if (!isServer())
            return QString::number(reinterpret_cast<quintptr>(api.getDatabase()));
        return value(api, QString::fromLatin1(context().sessionIdSql)).toString();
    }

    // Ends the session from a facade of its own, then polls until the server no longer lists it,
    // because the kill statement may return before the session is gone. The assertions only leave
    // this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void killSession(const QString &id)
    {
        const std::unique_ptr<CDbBaseApi> killer = newFacade();
        ASSERT_TRUE(killer->open());
        ASSERT_NO_FATAL_FAILURE(run(*killer, QString::fromLatin1(context().killSql).arg(id)));
        QElapsedTimer timer;
        timer.start();
        // When the count query fails, value() records the failure and returns an invalid QVariant,
        // whose toInt() is 0, so the loop ends then too.
        while (value(*killer, QString::fromLatin1(context().sessionCountSql).arg(id)).toInt() != 0) {
            ASSERT_LT(timer.elapsed(), 10000) << "session " << id.toStdString() << " did not end";
            QThread::msleep(10);
        }
    }
};

// Eight threads take 25 leases each, 200 in all, through three places, so threads have to compete.
// A lease lives for one pass of the loop and gives its place back before the same thread asks
// again.
TEST_P(Pool, NeverMoreThanTheCapOverAllThreads)
{
    CDbPool pool(para(), options(3));
    std::atomic<int> held{0};
    std::atomic<int> most{0};
    std::atomic<int> failures{0};
    std::mutex failureMutex;
    QString firstFailure;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                CDbPoolLease lease = pool.acquire(20000);
                if (!lease.isValid() || !lease.db().execute(QStringLiteral("SELECT 1"))) {
                    // Several threads may fail at once, and a QString must not be assigned from
                    // two of them together.
                    std::lock_guard<std::mutex> lock(failureMutex);
                    ++failures;
                    firstFailure = lease.isValid() ? lease.db().getLastErrorString() : lease.errorString();
                    continue;
                }
                // The count rises after the lease is granted and falls before it ends, so it never
                // exceeds the leases really out: a 4 here would prove the cap broken.
                const int now = ++held;
                int seen = most.load();
                // Raises the maximum without a lock. With now = 3 and seen = 2, if another thread
                // stores 3 first, the exchange fails and reloads seen as 3, which ends the loop; a
                // lower value never overwrites a higher one.
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                const CDbPoolStats stats = pool.stats();
                EXPECT_LE(stats.m_inUse + stats.m_idle, 3);
                --held;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0) << firstFailure.toStdString();
    EXPECT_LE(most.load(), 3);
    const CDbPoolStats stats = pool.stats();
    EXPECT_EQ(stats.m_inUse, 0);
    EXPECT_EQ(stats.m_waiting, 0);
    // Every thread that ended closed what it had opened.
    EXPECT_EQ(stats.m_idle, 0);
    // With nothing in use or idle, each connection opened must have been counted as closed in one
    // of the two ways.
    EXPECT_EQ(stats.m_opened, stats.m_closed + stats.m_closedDead);
    EXPECT_EQ(stats.m_exhaustedWaits, 0);
}

TEST_P(Pool, ExhaustedWaitEndsOnTimeWithTheNumbers)
{
    CDbPool pool(para(), options(1));
    CDbPoolLease held = pool.acquire(1000);
    ASSERT_TRUE(held.isValid()) << held.errorString().toStdString();

    QString text;
    qint64 waited = 0;
    // The waiting is done on a second thread while this one keeps the only place. Both text and
    // waited are plain variables, so they may be read only after join().
    std::thread other([&] {
        QElapsedTimer timer;
        timer.start();
        CDbPoolLease lease = pool.acquire(300);
        waited = timer.elapsed();
        EXPECT_FALSE(lease.isValid());
        text = lease.errorString();
    });
    other.join();
    EXPECT_GE(waited, 290);
    EXPECT_LT(waited, 1000);
    // Only the start is compared, because the time waited, which follows it, differs from run to
    // run.
    EXPECT_TRUE(text.startsWith(QStringLiteral("连接池已用尽 [上限=1,使用中=1,空闲=0,已等待="))) << text.toStdString();

    // The holding thread itself has no idle connection either, and a zero wait does not wait.
    CDbPoolLease second = pool.acquire(0);
    EXPECT_FALSE(second.isValid());
    const CDbPoolStats stats = pool.stats();
    // Both the 300 ms wait and the zero wait count as exhausted; the longest wait, in
    // microseconds, comes from the first.
    EXPECT_EQ(stats.m_exhaustedWaits, 2);
    EXPECT_GE(stats.m_longestWaitMicroseconds, 290000);
}

TEST_P(Pool, AReleaseWhileOthersWaitHandsThePlaceOn)
{
    CDbPool pool(para(), options(1));
    CDbPoolLease held = pool.acquire(1000);
    ASSERT_TRUE(held.isValid()) << held.errorString().toStdString();
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        CDbPoolLease lease = pool.acquire(10000);
        got = lease.isValid() && lease.db().execute(QStringLiteral("SELECT 1"));
    });
    // The release must come while the other thread is already queued; released earlier, the place
    // would not be handed to a waiter, which is the case tested here.
    while (pool.stats().m_waiting == 0)
        QThread::msleep(1);
    held.release();
    waiter.join();
    EXPECT_TRUE(got.load());
    const CDbPoolStats stats = pool.stats();
    // A Qt connection belongs to the thread that opened it, so the waiter cannot take over the
    // released one: that one is closed and the waiter opens its own, which makes two.
    EXPECT_EQ(stats.m_opened, 2);
    EXPECT_EQ(stats.m_closed, 2); // given up for the waiter, then by the waiter's end
    EXPECT_EQ(stats.m_exhaustedWaits, 0);
}

TEST_P(Pool, IdleAndOldConnectionsAreReplaced)
{
    struct Case {
        const char *name;
        int idleSeconds;
        int lifetimeSeconds;
    };
    // Each case sets one limit to a second and the other to 0. A zero must not expire a connection
    // at once, or the second lease below would not find the first session again.
    for (const Case &c : {Case{"idle", 1, 0}, Case{"lifetime", 0, 1}}) {
        SCOPED_TRACE(c.name);
        CDbPoolOptions o = options(2);
        o.m_idleTimeoutSeconds = c.idleSeconds;
        o.m_maxLifetimeSeconds = c.lifetimeSeconds;
        CDbPool pool(para(), o);
        QString first;
        {
            CDbPoolLease lease = pool.acquire(1000);
            ASSERT_TRUE(lease.isValid()) << lease.errorString().toStdString();
            first = sessionOf(lease.db());
        }
        {
            CDbPoolLease lease = pool.acquire(1000);
            ASSERT_TRUE(lease.isValid());
            EXPECT_EQ(sessionOf(lease.db()), first); // reused while young
        }
        // At 1.1 s the connection is past the 1 s limit, so the next acquire closes it and opens
        // another: two opened, one closed, none counted as dead.
        QThread::msleep(1100);
        CDbPoolLease lease = pool.acquire(1000);
        ASSERT_TRUE(lease.isValid()) << lease.errorString().toStdString();
        EXPECT_TRUE(lease.db().execute(QStringLiteral("SELECT 1")));
        // On SQLite sessionOf() gives an address, which a new object may get again after the old
        // one is freed, so there only the counters show the replacement.
        if (isServer()) {
            EXPECT_NE(sessionOf(lease.db()), first);
        }
        const CDbPoolStats stats = pool.stats();
        EXPECT_EQ(stats.m_opened, 2);
        EXPECT_EQ(stats.m_closed, 1);
        EXPECT_EQ(stats.m_closedDead, 0);
    }
}

TEST_P(Pool, AKilledSessionIsNeverHandedOut)
{
    if (!isServer())
        GTEST_SKIP() << "no server session to kill";
    CDbPoolOptions o = options(2);
    // No round trip before a lease: a session killed a moment after its last use is still found.
    o.m_validateAfterIdleMs = 600000;
    CDbPool pool(para(), o);
    // Killed while idle: found by the check before the next lease.
    QString id;
    {
        CDbPoolLease lease = pool.acquire(1000);
        ASSERT_TRUE(lease.isValid()) << lease.errorString().toStdString();
        id = sessionOf(lease.db());
    }
    ASSERT_NO_FATAL_FAILURE(killSession(id));
    {
        CDbPoolLease lease = pool.acquire(1000);
        ASSERT_TRUE(lease.isValid()) << lease.errorString().toStdString();
        EXPECT_TRUE(lease.db().execute(QStringLiteral("SELECT 1"))) << lease.db().getLastErrorString().toStdString();
        const QString second = sessionOf(lease.db());
        EXPECT_NE(second, id);
        // Killed while leased: the failed statement marks it, and it is not kept.
        ASSERT_NO_FATAL_FAILURE(killSession(second));
        EXPECT_FALSE(lease.db().execute(QStringLiteral("SELECT 1")));
        EXPECT_TRUE(lease.db().needReconnect());
    }
    // One was found dead while idle, the other when its lease ended. The lease below therefore
    // needs a third connection.
    EXPECT_EQ(pool.stats().m_closedDead, 2);
    CDbPoolLease lease = pool.acquire(1000);
    ASSERT_TRUE(lease.isValid()) << lease.errorString().toStdString();
    EXPECT_TRUE(lease.db().execute(QStringLiteral("SELECT 1"))) << lease.db().getLastErrorString().toStdString();
    EXPECT_EQ(pool.stats().m_opened, 3);
}

TEST_P(Pool, ALeaseHeldTooLongIsReportedOnce)
{
    CDbPoolOptions o = options(2);
    o.m_leakWarningMs = 100;
    std::mutex mutex;
    std::vector<CDbPoolLeak> leaks;
    // The observer takes the mutex because it may run on a thread other than the test's. The mutex
    // and the vector are declared before the pool, so they outlive it.
    o.m_leakObserver = [&](const CDbPoolLeak &leak) {
        std::lock_guard<std::mutex> lock(mutex);
        leaks.push_back(leak);
    };
    CDbPool pool(para(), o);
    {
        CDbPoolLease quick = pool.acquire(1000);
        ASSERT_TRUE(quick.isValid());
    }
    {
        CDbPoolLease slow = pool.acquire(1000);
        ASSERT_TRUE(slow.isValid());
        QThread::msleep(400);
    }
    // Leaves time for a second report of the same lease to arrive before the count is checked.
    QThread::msleep(100);
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(leaks.size(), 1u);
    EXPECT_GE(leaks[0].m_heldMilliseconds, 100);
    // The slow lease lasts at least 400 ms, so a smaller figure shows that it was reported while
    // still held, not on its release.
    EXPECT_LT(leaks[0].m_heldMilliseconds, 400);
    EXPECT_EQ(leaks[0].m_thread, QThread::currentThreadId());
}

TEST_P(Pool, AThreadThatEndsClosesItsIdleConnections)
{
    CDbPool pool(para(), options(2));
    std::thread worker([&] {
        // Both leases end as the lambda returns, which leaves two idle connections owned by this
        // thread; the thread's end then closes them, before join() returns.
        CDbPoolLease a = pool.acquire(1000);
        CDbPoolLease b = pool.acquire(1000);
        EXPECT_TRUE(a.isValid() && b.isValid());
    });
    worker.join();
    CDbPoolStats stats = pool.stats();
    EXPECT_EQ(stats.m_idle, 0);
    EXPECT_EQ(stats.m_closed, 2);
    // Both places are free again at once.
    CDbPoolLease a = pool.acquire(0);
    CDbPoolLease b = pool.acquire(0);
    EXPECT_TRUE(a.isValid() && b.isValid()) << a.errorString().toStdString();
}

TEST_P(Pool, ALeaseEndingInsideATransactionRollsItBack)
{
    const QString table = createTable(QStringLiteral("pool_tx"), QStringLiteral("id INT"));
    CDbPool pool(para(), options(1));
    // Kept after the lease has ended only to compare addresses; it is not dereferenced.
    CDbBaseApi *first = nullptr;
    {
        CDbPoolLease lease = pool.acquire(1000);
        ASSERT_TRUE(lease.isValid()) << lease.errorString().toStdString();
        first = &lease.db();
        ASSERT_TRUE(lease.db().transaction());
        ASSERT_NO_FATAL_FAILURE(run(lease.db(), QStringLiteral("INSERT INTO %1 (id) VALUES (1)").arg(table)));
    }
    CDbPoolLease lease = pool.acquire(1000);
    ASSERT_TRUE(lease.isValid());
    EXPECT_EQ(&lease.db(), first); // the same connection, kept
    // A connection sees its own uncommitted rows, so a transaction still open would give 1 here.
    EXPECT_EQ(value(lease.db(), QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(), 0);
    // Beginning a new transaction checks that none was left open. It is declared after the lease,
    // so it is destroyed first, while the connection is still leased.
    CDbTransaction tx(lease.db());
    EXPECT_TRUE(tx.isActive()) << lease.db().getLastErrorString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Databases, Pool,
                         ::testing::Values(&common_tests::kSqlite, &common_tests::kMysql,
                                           &common_tests::kOpenGauss, &common_tests::kKingbase),
                         common_tests::contextName);

} // namespace
