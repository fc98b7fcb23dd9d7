// CDbPool: the cost of taking and giving back a connection the thread already holds, and many
// threads sharing few connections on a server, counted on the server itself.

#include "bench_registry.h"
#include "bench_support.h"

#include <db_pool.h>

#include <benchmark/benchmark.h>

#include <QtCore/QElapsedTimer>
#include <QtSql/QSqlQuery>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace vexa_dbms;

namespace dbapi_bench {

namespace {

void acquireRelease(benchmark::State &state, const Target &target)
{
    CDbPool pool(target.para, CDbPoolOptions());
    {
        // Opens a connection before the timing starts and gives it back at the end of the block,
        // so the loop measures reuse rather than connecting. A failed open is reported here.
        CDbPoolLease warm = pool.acquire(1000);
        if (!warm.isValid()) {
            state.SkipWithError(toStd(warm.errorString()).c_str());
            return;
        }
    }
    for (auto _ : state) {
        // The lease ends with each pass, so one iteration covers both the taking and the giving
        // back.
        CDbPoolLease lease = pool.acquire(1000);
        benchmark::DoNotOptimize(lease.isValid());
    }
    state.counters["opened"] = static_cast<double>(pool.stats().m_opened);
}

// Sessions of the benchmark's database other than the counting one.
QString serverSessionsSql(EDbType type)
{
    // Only DB_MYSQL gets the process list; any other type gets the PostgreSQL query. SQLite does
    // not come here, because registration leaves it out of the contention test.
    return type == DB_MYSQL ? QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                             "WHERE DB = DATABASE() AND ID <> CONNECTION_ID()")
                            : QStringLiteral("SELECT count(*) FROM pg_stat_activity "
                                             "WHERE datname = current_database() AND pid <> pg_backend_pid()");
}

// Lets many threads run statements through a capped pool while a separate thread counts the
// sessions on the server. Each pass builds a new pool, so its statistics start afresh.
void contention(benchmark::State &state, const Target &target, int threads, int cap, int statements)
{
    for (auto _ : state) {
        CDbPoolOptions options;
        options.m_maxConnections = cap;
        CDbPool pool(target.para, options);
        std::atomic<qint64> failures{0};
        std::atomic<bool> done{false};
        int mostOnServer = 0;
        {
            // Checks that the server can be reached before any thread starts, when returning is
            // still simple. The probe closes at the end of the block so that it does not add to
            // the count.
            CDbBaseApi probe(target.para);
            if (!probe.open()) {
                state.SkipWithError(toStd(probe.getLastErrorString()).c_str());
                return;
            }
        }
        // A closed PostgreSQL session leaves the server a moment later.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const QString countSql = serverSessionsSql(target.para.getDbType());
        std::thread sampler([&] {
            // Qt's rule: the counting connection belongs to this thread from here on.
            CDbBaseApi own(target.para);
            own.open();
            while (!done.load()) {
                QSqlQuery query;
                // A failed count is skipped and leaves the maximum as it was. Only this thread
                // writes mostOnServer, and it is read after the join, so it needs no atomic.
                if (own.execute(countSql, query) && query.next())
                    mostOnServer = std::max(mostOnServer, query.value(0).toInt());
                // Samples are at least 2 ms apart, so a shorter peak can go unseen.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        QElapsedTimer timer;
        timer.start();
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&] {
                for (int i = 0; i < statements; ++i) {
                    // The lease lives for one statement only, so the threads compete for a
                    // connection on each turn instead of keeping one.
                    CDbPoolLease lease = pool.acquire(30000);
                    // A failure is counted and the loop goes on, so statements_per_s includes
                    // failed tries and has to be read together with failures.
                    if (!lease.isValid() || !lease.db().execute(QStringLiteral("SELECT 1")))
                        ++failures;
                }
            });
        }
        for (std::thread &worker : workers)
            worker.join();
        // Taken after the last worker has joined, so it spans the start of the threads and the
        // slowest of them.
        const double seconds = timer.nsecsElapsed() / 1e9;
        // The flag ends the sampler's loop; without it the join below would wait forever.
        done = true;
        sampler.join();
        const CDbPoolStats stats = pool.stats();
        state.counters["failures"] = static_cast<double>(failures.load());
        state.counters["most_on_server"] = mostOnServer;
        // With 64 threads, 10000 statements each and 20 s this gives 640000 / 20 = 32000.
        state.counters["statements_per_s"] = threads * static_cast<double>(statements) / seconds;
        state.counters["longest_wait_ms"] = stats.m_longestWaitMicroseconds / 1000.0;
        state.counters["opened"] = static_cast<double>(stats.m_opened);
        // Hands over only the workers' time, so the probe, the 200 ms pause and the sampler's end
        // stay out of the result. It works together with UseManualTime() at registration.
        state.SetIterationTime(seconds);
    }
}

} // namespace

void registerPoolBenchmarks(const std::deque<Target> &targets, int statements)
{
    for (const Target &target : targets) {
        benchmark::RegisterBenchmark(("pool_acquire_release/" + target.label).c_str(),
                                     [&target](benchmark::State &state) { acquireRelease(state, target); })
            ->Unit(benchmark::kNanosecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
        // An SQLite file has no server whose sessions could be counted, so it gets only the
        // acquire and release test.
        if (target.isSqlite)
            continue;
        benchmark::RegisterBenchmark(("pool_64_threads_cap_16/" + target.label).c_str(),
                                     [&target, statements](benchmark::State &state) {
                                         contention(state, target, 64, 16, statements);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseManualTime();
    }
}

} // namespace dbapi_bench
