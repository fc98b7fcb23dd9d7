// No call blocks longer than its limit + 1 s, whatever the server does: a listener that never
// answers, a server frozen with SIGSTOP during open() and during statements, a statement that
// runs too long. needReconnect() tells a lost session from a bad statement. The same table of
// cases runs for MariaDB as MySQL and PostgreSQL as openGauss and as Kingbase, on servers of
// this program's own (see own_servers.h).

#include "own_servers.h"
#include "qstring_printer.h"

#include <db_base_api.h>

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryFile>
#include <QtCore/QThread>
#include <QtSql/QSqlQuery>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

using namespace vexa_dbms;
using limits::Frozen;
using limits::ownServers;
using limits::Server;

namespace {

struct Dialect {
    const char *name;
    EDbType type;
    Server server;
    const char *sleep;     // a statement that takes %1 seconds
    const char *endOther;  // ends the session whose id is %1
    const char *sessionId; // this session's id
    const char *manyRows;  // a result far bigger than what socket buffers hold
};

const Dialect kDialects[] = {
    {"MySQL", DB_MYSQL, Server::MariaDb, "SELECT SLEEP(%1)", "KILL %1", "SELECT CONNECTION_ID()",
     "SELECT seq, REPEAT('x', 100) FROM seq_1_to_500000"},
    {"openGauss", DB_OPENGAUSS, Server::PostgreSql, "SELECT pg_sleep(%1)",
     "SELECT pg_terminate_backend(%1, 10000)", "SELECT pg_backend_pid()",
     "SELECT g, repeat('x', 100) FROM generate_series(1, 500000) g"},
    {"Kingbase", DB_KINGBASE, Server::PostgreSql, "SELECT pg_sleep(%1)",
     "SELECT pg_terminate_backend(%1, 10000)", "SELECT pg_backend_pid()",
     "SELECT g, repeat('x', 100) FROM generate_series(1, 500000) g"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Dialect. Without it a failure message would dump the bytes of the struct.
void PrintTo(const Dialect &dialect, std::ostream *os)
{
    *os << dialect.name;
}

// The result becomes the last part of the test's name, so each name in kDialects must be unique
// and made of letters, digits or underscores.
std::string dialectName(const ::testing::TestParamInfo<Dialect> &info)
{
    return info.param.name;
}

// What a call must not exceed: its limit and one second.
constexpr qint64 kSlackMs = 1000;

// A failed statement or an empty result gives an invalid QVariant, which toInt() turns into 0.
QVariant firstValue(CDbBaseApi &db, const QString &sql)
{
    QSqlQuery query;
    if (!db.execute(sql, query) || !query.next())
        return QVariant();
    return query.value(0);
}

class LimitsTest : public ::testing::TestWithParam<Dialect>
{
protected:
    // Either branch keeps the test body from running: a fatal failure where the servers are
    // required, a skip elsewhere.
    void SetUp() override
    {
        if (!ownServers().started) {
            if (serversRequired())
                FAIL() << ownServers().failure.toStdString();
            GTEST_SKIP() << ownServers().failure.toStdString();
        }
    }

    const ServerSettings &settings() const
    {
        return GetParam().server == Server::MariaDb ? ownServers().mysql : ownServers().pg;
    }

    CDbPara para() const { return serverDbPara(settings(), GetParam().type); }

    // Use with ASSERT_NO_FATAL_FAILURE.
    void openWith(CDbBaseApi &facade, const QString &options)
    {
        // Parameters and options are set before open(), since they describe the connection it
        // makes.
        facade.setDbPara(para());
        facade.setConnectOptions(options);
        ASSERT_TRUE(facade.open()) << facade.getLastErrorString().toStdString();
    }

    // For 6 seconds the PostgreSQL rows give "SELECT pg_sleep(6)". The same text is later compared
    // with the server's list of statements, so it must come out identical on each call.
    QString sleepSql(int seconds) const { return QString::fromLatin1(GetParam().sleep).arg(seconds); }

    CDbBaseApi db;
};

// Connect limit 2 s: libpq's least, and short enough for MySQL.
const QString kConnectLimit = QStringLiteral("connect_timeout=2");

TEST_P(LimitsTest, OpenAgainstASilentListenerEndsWithinTheConnectLimit)
{
    const limits::SilentListener listener;
    ASSERT_GT(listener.port(), 0);
    CDbPara silent = para();
    // Only the port differs from the working parameters, so the silent listener is the one reason
    // left for open() to fail.
    silent.setPort(listener.port());
    db.setDbPara(silent);
    db.setConnectOptions(kConnectLimit);

    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(db.open());
    // The bound is 2000 + 1000 = 3000 ms for a limit of 2 s.
    EXPECT_LT(timer.elapsed(), 2000 + kSlackMs);
    // Only the start of the message is compared, because the time waited follows it and varies
    // from run to run.
    EXPECT_TRUE(db.getLastErrorString().startsWith(QStringLiteral("连接超时 [connect_timeout=2秒,已等待")))
        << db.getLastErrorString().toStdString();
    EXPECT_TRUE(db.needReconnect());
}

TEST_P(LimitsTest, OpenOnAFrozenServerEndsWithinTheConnectLimitAndWorksOnceItResumes)
{
    db.setDbPara(para());
    db.setConnectOptions(kConnectLimit);
    {
        // The server stays stopped for the life of this object. The block has to end before the
        // open() below, which needs an answering server.
        Frozen frozen(GetParam().server);
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(db.open());
        EXPECT_LT(timer.elapsed(), 2000 + kSlackMs);
        EXPECT_TRUE(db.getLastErrorString().startsWith(QStringLiteral("连接超时 [connect_timeout=2秒")))
            << db.getLastErrorString().toStdString();
        EXPECT_TRUE(db.needReconnect());
    }
    ASSERT_TRUE(db.open()) << db.getLastErrorString().toStdString();
    EXPECT_FALSE(db.needReconnect());
    EXPECT_EQ(firstValue(db, QStringLiteral("SELECT 40 + 2")).toInt(), 42);
}

// A statement on a frozen server: select, a batched insert, and the commit of a transaction.
struct Step {
    const char *name;
    // A plain function pointer, so the lambdas in kSteps can't capture anything and get the facade
    // and the table as arguments. It returns the facade call's own success flag, which the test
    // expects to be false.
    bool (*run)(CDbBaseApi &db, const QString &table);
};

// Ids run from 0 to count - 1, so one call never repeats a primary key. The longest value for 4000
// rows is "row 3999 " taken 20 times, 180 characters, which fits the varchar(400) column.
QList<QList<QVariant>> someRows(int count)
{
    QList<QList<QVariant>> rows;
    for (int i = 0; i < count; ++i)
        rows.append({i, QStringLiteral("row %1 ").arg(i).repeated(20)});
    return rows;
}

const Step kSteps[] = {
    {"Select",
     [](CDbBaseApi &db, const QString &table) {
         QSqlQuery query;
         return db.select(table, query);
     }},
    {"BatchedInsert",
     [](CDbBaseApi &db, const QString &table) {
         // Ids 0 to 49 are already in the open transaction, so a server that did answer would
         // reject these rows for a duplicate key. The check on the timeout text tells the two
         // failures apart.
         return db.insert(table, {QStringLiteral("id"), QStringLiteral("v")}, someRows(4000), 500);
     }},
    {"BoundStatement",
     [](CDbBaseApi &db, const QString &table) {
         // arg() fills in the table name only; the question mark stays for the bound value 3.
         return db.execute(QStringLiteral("SELECT v FROM %1 WHERE id = ?").arg(table), QVariantList{3});
     }},
    {"BulkInsert",
     [](CDbBaseApi &db, const QString &table) {
         return db.bulkInsert(table, {QStringLiteral("id"), QStringLiteral("v")}, someRows(4000));
     }},
    {"Commit", [](CDbBaseApi &db, const QString &) { return db.commit(); }},
};

constexpr int kRowsBefore = 50;

TEST_P(LimitsTest, AStatementOnAFrozenServerFailsWithinTheLimitAndLeavesAllRowsOrNone)
{
    ASSERT_NO_FATAL_FAILURE(openWith(db, QStringLiteral("read_timeout=2;write_timeout=2")));
    const QString table = uniqueTableName(QStringLiteral("frozen"));
    ASSERT_TRUE(db.execute(QStringLiteral("CREATE TABLE %1 (id int PRIMARY KEY, v varchar(400))").arg(table)))
        << db.getLastErrorString().toStdString();

    for (const Step &step : kSteps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(db.open()) << db.getLastErrorString().toStdString();
        ASSERT_TRUE(db.execute(QStringLiteral("DELETE FROM %1").arg(table)));
        ASSERT_TRUE(db.transaction());
        ASSERT_TRUE(db.insert(table, {QStringLiteral("id"), QStringLiteral("v")}, someRows(kRowsBefore), 10))
            << db.getLastErrorString().toStdString();
        {
            Frozen frozen(GetParam().server);
            QElapsedTimer timer;
            timer.start();
            EXPECT_FALSE(step.run(db, table));
            EXPECT_LT(timer.elapsed(), 2000 + kSlackMs);
            const QString text = db.getLastErrorString();
            EXPECT_TRUE(text.startsWith(QStringLiteral("读取超时 [read_timeout=2秒,已等待"))
                        || text.startsWith(QStringLiteral("写入超时 [write_timeout=2秒,已等待")))
                << text.toStdString();
            EXPECT_TRUE(db.needReconnect());
            // Inside the open transaction nothing was applied; the commit may have been.
            EXPECT_EQ(db.getLastErrorKind(),
                      std::string(step.name) == "Commit" ? ERR_OUTCOME_UNKNOWN : ERR_TIMEOUT);
            EXPECT_FALSE(db.isOpen());
        }

        db.close();
        ASSERT_TRUE(db.open()) << db.getLastErrorString().toStdString();
        EXPECT_FALSE(db.needReconnect());
        // The transaction never finished: its rows are all there (a commit the server made
        // before it froze) or none.
        const int count = firstValue(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
        EXPECT_TRUE(count == 0 || (std::string(step.name) == "Commit" && count == kRowsBefore)) << count;
    }
    EXPECT_TRUE(db.execute(QStringLiteral("DROP TABLE %1").arg(table)));
}

TEST_P(LimitsTest, AStatementRunningTooLongIsStoppedWithinTheReadLimitPrintingNothing)
{
    ASSERT_NO_FATAL_FAILURE(openWith(db, QStringLiteral("read_timeout=1")));
    QTemporaryFile errors;
    ASSERT_TRUE(errors.open());
    // The redirect works on the descriptor, so it also covers writes made by client libraries
    // outside Qt. The saved copy is put back before the first check.
    const int savedStderr = dup(STDERR_FILENO);
    dup2(errors.handle(), STDERR_FILENO);

    QElapsedTimer timer;
    timer.start();
    // The sleep lasts 6 s and the bound is 2 s, so a call that merely waited for the statement to
    // finish can't pass.
    const bool ran = db.execute(sleepSql(6));
    const qint64 waited = timer.elapsed();
    dup2(savedStderr, STDERR_FILENO);
    close(savedStderr);

    EXPECT_FALSE(ran);
    EXPECT_LT(waited, 1000 + kSlackMs);
    EXPECT_TRUE(db.getLastErrorString().startsWith(QStringLiteral("读取超时 [read_timeout=1秒,已等待")))
        << db.getLastErrorString().toStdString();
    EXPECT_TRUE(db.needReconnect());
    EXPECT_EQ(errors.readAll(), QByteArray());

    ASSERT_TRUE(db.open()) << db.getLastErrorString().toStdString();
    // pg_stat_activity also shows the last statement of an idle session, so a count of 0 needs the
    // sleeping session to be gone. The counting query holds the text only inside a longer one and
    // doesn't match itself.
    if (GetParam().server == Server::PostgreSql) {
        // The cancel request reached the server: the sleep is not still running there.
        EXPECT_EQ(firstValue(db, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE query = '%1'")
                                     .arg(sleepSql(6)))
                      .toInt(),
                  0);
    }
}

// A write that commits by itself and runs past the read limit: stopped on the server before
// the call returns, so a timeout means nothing was stored, and the documented rerun on
// ERR_TIMEOUT stores the row exactly once. Unknown is the only other failure allowed.
TEST_P(LimitsTest, AnAutocommitWritePastTheReadLimitIsStoppedOnTheServerOrReportedUnknown)
{
    ASSERT_NO_FATAL_FAILURE(openWith(db, QStringLiteral("read_timeout=2")));
    const QString table = uniqueTableName(QStringLiteral("late_write"));
    ASSERT_TRUE(db.execute(QStringLiteral("CREATE TABLE %1 (id int, v varchar(20))").arg(table)));
    const bool mysql = GetParam().server == Server::MariaDb;
    const QString slowInsert = mysql
        ? QStringLiteral("INSERT INTO %1 (id, v) SELECT 1, 'slow' FROM (SELECT SLEEP(3) AS s) AS t").arg(table)
        : QStringLiteral("INSERT INTO %1 (id, v) SELECT 1, 'slow' FROM pg_sleep(3)").arg(table);
    const QString slowUpdate = mysql
        ? QStringLiteral("UPDATE %1 SET v = 'updated' WHERE SLEEP(3) = 0").arg(table)
        : QStringLiteral("UPDATE %1 SET v = 'updated' FROM pg_sleep(3) AS s").arg(table);

    QElapsedTimer timer;
    timer.start();
    const bool inserted = db.execute(slowInsert);
    EXPECT_LT(timer.elapsed(), 2000 + 500);
    const EDbErrorKind kind = db.getLastErrorKind();
    ASSERT_FALSE(inserted);
    EXPECT_TRUE(db.needReconnect());
    ASSERT_TRUE(db.open()) << db.getLastErrorString().toStdString();
    // The stop was confirmed by the server here: a timeout, and no row.
    EXPECT_EQ(kind, ERR_TIMEOUT) << errorKindName(kind);
    const QString count = QStringLiteral("SELECT COUNT(*) FROM %1").arg(table);
    if (kind == ERR_TIMEOUT) {
        // Had the server gone on, the row would appear within the sleep.
        QThread::msleep(1500);
        EXPECT_EQ(firstValue(db, count).toInt(), 0);
        ASSERT_TRUE(db.execute(QStringLiteral("INSERT INTO %1 (id, v) VALUES (1, 'again')").arg(table)));
    }
    EXPECT_EQ(firstValue(db, count).toInt(), 1);

    EXPECT_FALSE(db.execute(slowUpdate));
    EXPECT_EQ(db.getLastErrorKind(), ERR_TIMEOUT) << errorKindName(db.getLastErrorKind());
    ASSERT_TRUE(db.open()) << db.getLastErrorString().toStdString();
    QThread::msleep(1500);
    EXPECT_EQ(firstValue(db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE v = 'updated'").arg(table)).toInt(), 0);
    EXPECT_TRUE(db.execute(QStringLiteral("DROP TABLE %1").arg(table)));
}

// open() on a session the server ended connects anew, without close() first.
TEST_P(LimitsTest, OpenAfterTheServerEndedTheSessionConnectsAnew)
{
    ASSERT_NO_FATAL_FAILURE(openWith(db, QString()));
    const QString id = firstValue(db, QString::fromLatin1(GetParam().sessionId)).toString();
    CDbBaseApi other;
    ASSERT_NO_FATAL_FAILURE(openWith(other, QString()));
    ASSERT_TRUE(other.execute(QString::fromLatin1(GetParam().endOther).arg(id)));
    EXPECT_FALSE(db.execute(QStringLiteral("UPDATE nothing_here SET x = 1")));
    EXPECT_TRUE(db.needReconnect());
    // A write outside a transaction whose connection is gone may have been applied.
    EXPECT_EQ(db.getLastErrorKind(), ERR_OUTCOME_UNKNOWN) << errorKindName(db.getLastErrorKind());

    ASSERT_TRUE(db.open()) << db.getLastErrorString().toStdString();
    EXPECT_FALSE(db.needReconnect());
    const QString newId = firstValue(db, QString::fromLatin1(GetParam().sessionId)).toString();
    EXPECT_FALSE(newId.isEmpty());
    EXPECT_NE(newId, id);
}

// bulkSelect's read limit covers the whole read: a server frozen after the first row is given
// up within the limit, not the limit after every packet.
TEST_P(LimitsTest, ABulkSelectOnAServerFrozenMidReadFailsWithinTheReadLimit)
{
    ASSERT_NO_FATAL_FAILURE(openWith(db, QStringLiteral("read_timeout=2")));
    std::unique_ptr<Frozen> frozen;
    qint64 rows = 0;
    QElapsedTimer timer;
    timer.start();
    const bool read = db.bulkSelect(QString::fromLatin1(GetParam().manyRows), [&](const QVariantList &) {
        if (++rows == 1)
            frozen.reset(new Frozen(GetParam().server));
        return true;
    });
    const qint64 waited = timer.elapsed();
    frozen.reset();
    EXPECT_FALSE(read);
    EXPECT_GE(rows, 1);
    EXPECT_LT(rows, 500000);
    EXPECT_LT(waited, 2000 + kSlackMs);
    EXPECT_EQ(db.getLastErrorKind(), ERR_TIMEOUT);
    EXPECT_TRUE(db.getLastErrorString().startsWith(QStringLiteral("读取超时 [read_timeout=2秒,已等待")))
        << db.getLastErrorString().toStdString();
    EXPECT_TRUE(db.needReconnect());

    ASSERT_TRUE(db.open()) << db.getLastErrorString().toStdString();
    EXPECT_EQ(firstValue(db, QStringLiteral("SELECT 1")).toInt(), 1);
}

TEST_P(LimitsTest, ABulkSelectWhoseSessionIsKilledMidReadFailsWithALostConnection)
{
    ASSERT_NO_FATAL_FAILURE(openWith(db, QString()));
    const QString id = firstValue(db, QString::fromLatin1(GetParam().sessionId)).toString();
    CDbBaseApi other;
    ASSERT_NO_FATAL_FAILURE(openWith(other, QString()));
    qint64 rows = 0;
    bool killed = false;
    const bool read = db.bulkSelect(QString::fromLatin1(GetParam().manyRows), [&](const QVariantList &) {
        if (++rows == 1)
            killed = other.execute(QString::fromLatin1(GetParam().endOther).arg(id));
        return true;
    });
    EXPECT_TRUE(killed) << other.getLastErrorString().toStdString();
    EXPECT_FALSE(read);
    EXPECT_LT(rows, 500000);
    EXPECT_EQ(db.getLastErrorKind(), ERR_CONNECTION) << db.getLastErrorString().toStdString();
    EXPECT_TRUE(db.needReconnect());

    db.close();
    ASSERT_TRUE(db.open()) << db.getLastErrorString().toStdString();
    EXPECT_EQ(firstValue(db, QStringLiteral("SELECT 1")).toInt(), 1);
}

// Lost sessions ask for a reconnect, a bad statement on a live one does not, and a successful
// open() clears the advice.
TEST_P(LimitsTest, NeedReconnectAfterTheServerEndsTheSessionNotAfterABadStatement)
{
    ASSERT_NO_FATAL_FAILURE(openWith(db, QString()));
    EXPECT_FALSE(db.execute(QStringLiteral("SELEC 1")));
    EXPECT_FALSE(db.needReconnect());
    EXPECT_TRUE(db.isOpen());

    // The id must be read while the session still lives; a second facade then ends it from
    // outside.
    const QString id = firstValue(db, QString::fromLatin1(GetParam().sessionId)).toString();
    CDbBaseApi other;
    ASSERT_NO_FATAL_FAILURE(openWith(other, QString()));
    EXPECT_TRUE(other.execute(QString::fromLatin1(GetParam().endOther).arg(id)));
    // This statement is the facade's first contact with the server since its session ended, and
    // its failure is what needReconnect() has to classify.
    EXPECT_FALSE(db.execute(QStringLiteral("SELECT 1")));
    EXPECT_TRUE(db.needReconnect());

    db.close();
    ASSERT_TRUE(db.open()) << db.getLastErrorString().toStdString();
    EXPECT_FALSE(db.needReconnect());

    if (GetParam().server == Server::PostgreSql) {
        other.close();
        // A restart ends the sessions of the whole server, so db loses its own without its id
        // being named.
        ASSERT_TRUE(limits::restartPostgres());
        EXPECT_FALSE(db.execute(QStringLiteral("SELECT 1")));
        EXPECT_TRUE(db.needReconnect());
        db.close();
        ASSERT_TRUE(db.open()) << db.getLastErrorString().toStdString();
        EXPECT_FALSE(db.needReconnect());
    }
}

// Each facade keeps its own limit, on threads of their own at the same time.
TEST_P(LimitsTest, FacadesOnThreadsKeepTheirOwnLimits)
{
    // Both flags start at the opposite of the expected result, so a thread that returns early
    // because open() failed makes the test fail.
    bool shortOk = true;
    bool longOk = false;
    qint64 shortWaited = 0;
    const auto run = [this](const QString &options, int sleepSeconds, bool *ok, qint64 *waited) {
        // The facade is created inside the thread that uses it, as Qt allows an SQL connection to
        // be used only from the thread that created it.
        CDbBaseApi facade(para());
        facade.setConnectOptions(options);
        if (!facade.open())
            return;
        QElapsedTimer timer;
        timer.start();
        *ok = facade.execute(sleepSql(sleepSeconds));
        if (waited)
            *waited = timer.elapsed();
    };
    std::thread shortLimit(run, QStringLiteral("read_timeout=1"), 4, &shortOk, &shortWaited);
    // The 2 s sleep is longer than the other facade's 1 s limit, so this statement would fail if
    // that limit leaked across.
    std::thread longLimit(run, QStringLiteral("read_timeout=10"), 2, &longOk, nullptr);
    // Both joins must come before the checks: the threads write their results through pointers to
    // this function's locals.
    shortLimit.join();
    longLimit.join();
    EXPECT_FALSE(shortOk);
    EXPECT_LT(shortWaited, 1000 + kSlackMs);
    EXPECT_TRUE(longOk);
}

// Runs each TEST_P once per row of kDialects, with names such as
// Servers/LimitsTest.FacadesOnThreadsKeepTheirOwnLimits/MySQL.
INSTANTIATE_TEST_SUITE_P(Servers, LimitsTest, ::testing::ValuesIn(kDialects), dialectName);

// The watchdog's thread lives only while a connection with a read limit is open.
TEST(WatchdogThread, NoneLeftAfterAThousandOpenCloseCycles)
{
    if (!ownServers().started)
        GTEST_SKIP() << ownServers().failure.toStdString();
    CDbBaseApi db(serverDbPara(ownServers().pg, DB_OPENGAUSS));
    // Taken before the first open(), so later differences come from the open connection alone.
    const int before = limits::threadCount();
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(db.open()) << db.getLastErrorString().toStdString();
        // Checking the extra thread once is enough to show that it exists; one left behind per
        // cycle would add up to 1000 in the final count.
        if (i == 0) {
            EXPECT_EQ(limits::threadCount(), before + 1);
        }
        ASSERT_TRUE(db.execute(QStringLiteral("SELECT 1")));
        db.close();
    }
    // Read right after the last close(), so the thread must have ended by the time close()
    // returns.
    EXPECT_EQ(limits::threadCount(), before);
}

} // namespace

namespace {

// All packets to one PostgreSQL host dropped, with many connections to it waiting on a
// statement: each call ends on its own limit, since the watchdog's cancel requests go out
// side by side and outside its lock, and a connection to a healthy path in the same process
// goes on as before.
TEST(VanishedHost, SixtyConnectionsEachEndWithinTheLimitAndABystanderIsNotHeldUp)
{
    if (!ownServers().started)
        GTEST_SKIP() << ownServers().failure.toStdString();
    constexpr int kConnections = 60;
    const CDbPara victimPara = serverDbPara(ownServers().pg, DB_OPENGAUSS);
    std::vector<std::unique_ptr<CDbBaseApi>> victims;
    for (int i = 0; i < kConnections; ++i) {
        victims.emplace_back(new CDbBaseApi(victimPara));
        victims.back()->setConnectOptions(QStringLiteral("read_timeout=2"));
        ASSERT_TRUE(victims.back()->open()) << victims.back()->getLastErrorString().toStdString();
    }
    // The same server through its Unix socket, which the dropped packets do not touch.
    CDbPara bystanderPara = victimPara;
    bystanderPara.setHostName(ownServers().dir + QStringLiteral("/pg"));
    CDbBaseApi bystander(bystanderPara);
    bystander.setConnectOptions(QStringLiteral("read_timeout=2"));
    ASSERT_TRUE(bystander.open()) << bystander.getLastErrorString().toStdString();

    std::vector<qint64> waited(kConnections, 0);
    std::vector<char> failed(kConnections, 0);
    qint64 slowestBystanderMs = 0;
    int bystanderStatements = 0;
    {
        const limits::DroppedPackets dropped(ownServers().pg.port);
        if (!dropped.active())
            GTEST_SKIP() << dropped.failure().toStdString();
        std::atomic<int> running{kConnections};
        std::vector<std::thread> threads;
        for (int i = 0; i < kConnections; ++i) {
            threads.emplace_back([&, i] {
                QElapsedTimer timer;
                timer.start();
                failed[i] = !victims[i]->execute(QStringLiteral("SELECT 1"));
                waited[i] = timer.elapsed();
                --running;
            });
        }
        while (running > 0) {
            QElapsedTimer timer;
            timer.start();
            EXPECT_TRUE(bystander.execute(QStringLiteral("SELECT 1"))) << bystander.getLastErrorString().toStdString();
            slowestBystanderMs = std::max(slowestBystanderMs, timer.elapsed());
            ++bystanderStatements;
        }
        for (std::thread &thread : threads)
            thread.join();
    }
    const qint64 slowest = *std::max_element(waited.begin(), waited.end());
    for (int i = 0; i < kConnections; ++i) {
        EXPECT_TRUE(failed[i]);
        EXPECT_LT(waited[i], 2000 + 500) << "connection " << i;
        EXPECT_TRUE(victims[i]->needReconnect());
    }
    EXPECT_LT(slowestBystanderMs, 50);
    std::printf("vanished host: %d calls, slowest %lld ms; bystander %d statements, slowest %lld ms\n",
                kConnections, static_cast<long long>(slowest), bystanderStatements,
                static_cast<long long>(slowestBystanderMs));
}

} // namespace

namespace {

// The client library stops at a node of the list that accepts TCP and never answers; the
// library tries the next one once the connect limit has run out there.
TEST(MysqlHostList, ASilentFirstNodeCostsItsConnectLimitAndTheNextNodeIsTaken)
{
    if (!ownServers().started)
        GTEST_SKIP() << ownServers().failure.toStdString();
    const limits::SilentListener silent("127.0.0.2", ownServers().mysql.port);
    ASSERT_GT(silent.port(), 0);
    CDbPara para = serverDbPara(ownServers().mysql, DB_MYSQL);
    para.setHostName(QStringLiteral("127.0.0.2,") + ownServers().mysql.host);
    CDbBaseApi db(para);
    db.setConnectOptions(QStringLiteral("connect_timeout=2"));
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(db.open()) << db.getLastErrorString().toStdString();
    EXPECT_GE(timer.elapsed(), 2000 - 250);
    EXPECT_LT(timer.elapsed(), 2000 + kSlackMs);
    EXPECT_EQ(firstValue(db, QStringLiteral("SELECT 40 + 2")).toInt(), 42);

    // Both silent: the last node's limit, as for one node.
    const limits::SilentListener second("127.0.0.3", ownServers().mysql.port);
    para.setHostName(QStringLiteral("127.0.0.2,127.0.0.3"));
    CDbBaseApi none(para);
    none.setConnectOptions(QStringLiteral("connect_timeout=2"));
    EXPECT_FALSE(none.open());
    EXPECT_TRUE(none.getLastErrorString().startsWith(QStringLiteral("连接超时 [connect_timeout=2秒")))
        << none.getLastErrorString().toStdString();
    EXPECT_EQ(none.getLastErrorKind(), ERR_TIMEOUT);
    EXPECT_TRUE(none.needReconnect());
}

} // namespace
