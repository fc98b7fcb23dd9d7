// A stop that arrives as its statement ends never reaches the next statement. The watchdog
// and the PostgreSQL cancel request are driven here directly, with limits of milliseconds,
// so that thousands of statements end right at their limit within seconds: through the
// facade the least limit is a second.

#include "own_servers.h"

#include "backend/statement_watchdog.h"
#include "dialects/pg_watch.h"

#include <gtest/gtest.h>

#include <QtCore/QUuid>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include <atomic>
#include <thread>
#include <vector>

using namespace vexa_dbms;
using limits::ownServers;

namespace {

constexpr int kThreads = 10;
constexpr int kPairsPerThread = 500;
constexpr int kLimitMs = 20;

struct PairCounts {
    int firstStopped = 0;
    int laterStopped = 0;
    QString laterError;
};

// Each pair: a sleep ending within a few milliseconds of its limit, then at once a quick
// statement under no limit at all, which nothing may stop.
void runPairs(int thread, PairCounts *counts)
{
    const ServerSettings &pg = ownServers().pg;
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(pg.host);
        db.setPort(pg.port);
        db.setDatabaseName(pg.database);
        db.setUserName(pg.user);
        db.setPassword(pg.password);
        if (!db.open()) {
            counts->laterError = db.lastError().text();
            counts->laterStopped = -1;
            return;
        }
        WatchSlot slot;
        slot.watch(dialect::pgWatchTarget(db), true);
        QSqlQuery query(db);
        for (int i = 0; i < kPairsPerThread; ++i) {
            // 16.0 to 23.9 ms around the 20 ms limit, spread over the threads.
            const double sleepMs = 16.0 + ((i * kThreads + thread) % 80) / 10.0;
            slot.arm(kLimitMs);
            const bool first = query.exec(QStringLiteral("SELECT pg_sleep(%1)").arg(sleepMs / 1000.0, 0, 'f', 4));
            slot.disarm();
            if (!first)
                ++counts->firstStopped;
            slot.arm(0);
            const bool later = query.exec(QStringLiteral("SELECT 1"));
            slot.disarm();
            if (!later) {
                ++counts->laterStopped;
                counts->laterError = query.lastError().text();
            }
        }
        slot.unwatch();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

TEST(LateCancel, FiveThousandStatementsEndingAtTheirLimitNeverStopTheNextOne)
{
    if (!ownServers().started)
        GTEST_SKIP() << ownServers().failure.toStdString();
    std::vector<PairCounts> counts(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(runPairs, t, &counts[t]);
    for (std::thread &thread : threads)
        thread.join();
    int firstStopped = 0;
    for (const PairCounts &c : counts) {
        ASSERT_GE(c.laterStopped, 0) << c.laterError.toStdString();
        EXPECT_EQ(c.laterStopped, 0) << c.laterError.toStdString();
        firstStopped += c.firstStopped;
    }
    // The race was there to be lost: some of the sleeps were stopped at their limit (about a
    // third on an idle machine, fewer under load).
    EXPECT_GT(firstStopped, 0);
    std::printf("late cancel: %d pairs, %d first statements stopped at the limit\n", kThreads * kPairsPerThread,
                firstStopped);
}

} // namespace
