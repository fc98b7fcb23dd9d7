// CDbCancelToken on every database: a long statement stopped from another thread within a
// second in each form that sends one, the connection usable afterwards, and cancels racing the
// ends of statements that never reach a later one.

#include "database_context.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <thread>

using namespace vexa_dbms;
using common_tests::DatabaseTest;
using common_tests::Server;

namespace {

class Cancel : public DatabaseTest
{
protected:
    // Runs about ten seconds unless it is stopped; %1 is where a bound statement puts its '?'.
    QString longStatement(const QString &seconds = QStringLiteral("10")) const
    {
        switch (context().server) {
        case Server::MariaDB:
            return QStringLiteral("SELECT SLEEP(%1)").arg(seconds);
        case Server::PostgreSQL:
            return QStringLiteral("SELECT pg_sleep(%1)").arg(seconds);
        case Server::None:
            break;
        }
        // Counting is about a hundred million rows a second at the most.
        return QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1 * 100000000) "
                              "SELECT count(*) FROM c")
            .arg(seconds);
    }

    struct Stopped {
        bool result = true;
        qint64 cancelToEndMs = -1;
        bool cancelTaken = false;
    };

    // Runs call on this thread (the facade's) while another thread cancels it every few
    // milliseconds from firstCancelMs on, until a cancel is taken.
    Stopped stopWhileRunning(const std::function<bool()> &call, int firstCancelMs = 300)
    {
        const CDbCancelToken token = db->cancelToken();
        std::atomic<bool> ended{false};
        std::atomic<qint64> takenAt{-1};
        QElapsedTimer clock;
        clock.start();
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(firstCancelMs));
            while (!ended.load()) {
                if (token.cancel()) {
                    takenAt = clock.elapsed();
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        Stopped stopped;
        stopped.result = call();
        const qint64 endedAt = clock.elapsed();
        ended = true;
        canceller.join();
        stopped.cancelTaken = takenAt.load() >= 0;
        if (stopped.cancelTaken)
            stopped.cancelToEndMs = endedAt - takenAt.load();
        return stopped;
    }

    // Inside a transaction PostgreSQL takes nothing more until the rollback: then leave the
    // next statement to the caller.
    void expectCancelledAndUsable(const Stopped &stopped, bool runNext = true)
    {
        EXPECT_TRUE(stopped.cancelTaken);
        EXPECT_FALSE(stopped.result);
        EXPECT_EQ(db->getLastErrorKind(), ERR_CANCELLED) << db->getLastErrorString().toStdString();
        EXPECT_TRUE(db->getLastErrorString().startsWith(QStringLiteral("语句已被调用方取消")))
            << db->getLastErrorString().toStdString();
        EXPECT_GE(stopped.cancelToEndMs, 0);
        EXPECT_LT(stopped.cancelToEndMs, 1000);
        EXPECT_FALSE(db->needReconnect());
        if (runNext) {
            EXPECT_TRUE(db->execute(QStringLiteral("SELECT 1"))) << db->getLastErrorString().toStdString();
        }
    }
};

TEST_P(Cancel, ALongStatementStopsWithinASecondAndTheConnectionStaysUsable)
{
    QSqlQuery query;
    const Stopped plain = stopWhileRunning([&] { return db->execute(longStatement(), query); });
    expectCancelledAndUsable(plain);

    const Stopped bound = stopWhileRunning([&] {
        return db->execute(longStatement(QStringLiteral("?")), QVariantList{10});
    });
    expectCancelledAndUsable(bound);

    int rows = 0;
    const Stopped read = stopWhileRunning([&] {
        return db->bulkSelect(longStatement(), [&rows](const QVariantList &) { return ++rows > 0; });
    });
    expectCancelledAndUsable(read);
    EXPECT_EQ(rows, 0);
}

TEST_P(Cancel, LoadsOfManyStatementsOrOneBulkPathStop)
{
    const QString table = createTable(QStringLiteral("cancel_rows"), QStringLiteral("id INT, name VARCHAR(20)"));
    QList<QList<QVariant>> rows;
    const int count = 400000;
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows.append({i, QStringLiteral("row %1").arg(i)});
    const QList<QString> columns{QStringLiteral("id"), QStringLiteral("name")};
    struct Form {
        const char *name;
        std::function<bool()> call;
    };
    const Form forms[] = {
        {"rows form", [&] { return db->insert(table, columns, rows, 100); }},
        {"bulkInsert", [&] { return db->bulkInsert(table, columns, rows); }},
    };
    for (const Form &form : forms) {
        SCOPED_TRACE(form.name);
        ASSERT_TRUE(db->transaction());
        const Stopped stopped = stopWhileRunning(form.call, 20);
        expectCancelledAndUsable(stopped, false);
        db->rollback();
        EXPECT_EQ(value(*db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(), 0);
    }
}

// SQLite rolls back the whole transaction of an interrupted write; the guard then knows it ended.
TEST_P(Cancel, AnInterruptedSqliteWriteEndsTheTransaction)
{
    if (isServer())
        GTEST_SKIP() << "servers keep the transaction";
    const QString table = createTable(QStringLiteral("cancel_tx"), QStringLiteral("x INT"));
    CDbTransaction tx(*db);
    ASSERT_NO_FATAL_FAILURE(run(*db, QStringLiteral("INSERT INTO %1 (x) VALUES (0)").arg(table)));
    const Stopped stopped = stopWhileRunning([&] {
        return db->execute(QStringLiteral("INSERT INTO %1 (x) WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL "
                                          "SELECT x + 1 FROM c WHERE x < 1000000000) SELECT x FROM c").arg(table));
    });
    expectCancelledAndUsable(stopped);
    EXPECT_TRUE(db->getLastErrorString().endsWith(QStringLiteral("\n事务已被数据库回滚")))
        << db->getLastErrorString().toStdString();
    EXPECT_FALSE(tx.isActive());
    EXPECT_EQ(value(*db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(), 0);
}

TEST_P(Cancel, ACancelWithoutARunningCallDoesNothing)
{
    const CDbCancelToken token = db->cancelToken();
    EXPECT_FALSE(token.cancel());
    EXPECT_TRUE(db->execute(QStringLiteral("SELECT 1")));
    const CDbCancelToken copy = token;
    db.reset();
    EXPECT_FALSE(copy.cancel()); // the facade is gone
    EXPECT_FALSE(CDbCancelToken().cancel());
}

TEST_P(Cancel, CancelsRacingTheEndsOfStatementsNeverReachTheNextOne)
{
    const CDbCancelToken token = db->cancelToken();
    const int pairs = isServer() ? 2000 : 5000;
    std::atomic<int> started{0};
    std::atomic<int> acknowledged{0};
    std::thread canceller([&] {
        std::mt19937 random(24);
        std::uniform_int_distribution<int> spin(0, 400);
        for (int i = 1; i <= pairs; ++i) {
            while (started.load() < i)
                std::this_thread::yield();
            // Somewhere around the end of the statement.
            for (volatile int s = spin(random) * 10; s > 0; --s) {
            }
            token.cancel();
            acknowledged = i;
        }
    });
    int stoppedCalls = 0;
    int laterFailures = 0;
    QString firstLaterFailure;
    for (int i = 1; i <= pairs; ++i) {
        started = i;
        if (!db->execute(QStringLiteral("SELECT 1"))) {
            ASSERT_EQ(db->getLastErrorKind(), ERR_CANCELLED) << db->getLastErrorString().toStdString();
            ++stoppedCalls;
        }
        while (acknowledged.load() < i)
            std::this_thread::yield();
        // The cancel aimed at the statement above has been made: it must not stop this one.
        if (!db->execute(QStringLiteral("SELECT 2"))) {
            if (laterFailures++ == 0)
                firstLaterFailure = db->getLastErrorString();
        }
    }
    canceller.join();
    EXPECT_EQ(laterFailures, 0) << firstLaterFailure.toStdString();
    EXPECT_FALSE(db->needReconnect());
    RecordProperty("stopped_calls", stoppedCalls);
}

INSTANTIATE_TEST_SUITE_P(Databases, Cancel,
                         ::testing::Values(&common_tests::kSqlite, &common_tests::kMysql,
                                           &common_tests::kOpenGauss, &common_tests::kKingbase),
                         common_tests::contextName);

} // namespace
