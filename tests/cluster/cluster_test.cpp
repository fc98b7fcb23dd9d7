// The library on real clusters that scripts/servers/start-clusters starts: a 3-node MariaDB
// Galera cluster and a PostgreSQL primary with a hot standby. The cases run in this order as one
// program, because some of them kill nodes: Galera first loses galera1, PostgreSQL its primary.

#include "error_kind_printer.h"
#include "nft_table.h"
#include "qstring_printer.h"

#include <db_base_api.h>
#include <db_pool.h>

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QStringList>
#include <QtCore/QThread>
#include <QtCore/QUuid>
#include <QtCore/QtGlobal>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include <atomic>
#include <functional>
#include <cstdio>
#include <thread>

using namespace vexa_dbms;

namespace {

// An unset variable reads as empty text, which clustersConfigured() takes as not configured.
QString env(const char *name)
{
    return qEnvironmentVariable(name);
}

// Three variables stand for the whole environment file. The ports, accounts and node script are
// read later without a check, and an unset port would become 0 through toInt().
bool clustersConfigured()
{
    return !env("DBAPI_GALERA_HOSTS").isEmpty() && !env("DBAPI_PGHA_PRIMARY").isEmpty()
           && !env("DBAPI_CLUSTERS_DIR").isEmpty();
}

// This has to be a macro: FAIL() and GTEST_SKIP() return from the function they stand in, and that
// must be the test body. With DBAPI_REQUIRE_SERVERS set to 1 missing clusters fail the test,
// otherwise they skip it.
#define DBAPI_REQUIRE_CLUSTERS()                                                               \
    do {                                                                                       \
        if (!clustersConfigured()) {                                                           \
            if (env("DBAPI_REQUIRE_SERVERS") == QLatin1String("1"))                            \
                FAIL() << "clusters not configured: run scripts/test, or "                      \
                          "scripts/servers/start-clusters <envfile> and source it";             \
            GTEST_SKIP() << "clusters not configured";                                         \
        }                                                                                      \
    } while (false)

// The order matters: the tests take the first entry for galera1, the node they cut off or kill,
// and expect galera2 to take over as the second.
QStringList galeraHosts()
{
    return env("DBAPI_GALERA_HOSTS").split(QLatin1Char(','));
}

// Takes one address, which pins the facade to that node, or the whole comma-separated list, from
// which open() picks a node.
CDbPara galeraPara(const QString &hosts)
{
    return CDbPara(DB_MYSQL, hosts, env("DBAPI_GALERA_DATABASE"), env("DBAPI_GALERA_USER"),
                   env("DBAPI_GALERA_PASSWORD"), env("DBAPI_GALERA_PORT").toInt());
}

// The servers are PostgreSQL, reached as openGauss by default and as Kingbase in one test; both
// dialects go through libpq.
CDbPara pgPara(const QString &hosts, EDbType type = DB_OPENGAUSS)
{
    return CDbPara(type, hosts, env("DBAPI_PGHA_DATABASE"), env("DBAPI_PGHA_USER"),
                   env("DBAPI_PGHA_PASSWORD"), env("DBAPI_PGHA_PORT").toInt());
}

// What the tests do to a node: scripts/servers/cluster-node.
bool clusterNode(const QString &action, const QString &node)
{
    // Blocks until the script ends. Only exit code 0 counts, so a script that crashes (-1) or
    // cannot be started (-2) gives false too.
    return QProcess::execute(env("DBAPI_CLUSTER_NODE"),
                             {env("DBAPI_CLUSTERS_DIR"), action, node}) == 0;
}

// Gives the first column of the first row. A failed statement and an empty result both mark the
// test as failed but let it run on with an invalid QVariant, which then reads as 0 or as empty
// text.
QVariant value(CDbBaseApi &api, const QString &sql)
{
    QSqlQuery query;
    if (!api.execute(sql, query) || !query.next()) {
        ADD_FAILURE() << sql.toStdString() << ": " << api.getLastErrorString().toStdString();
        return QVariant();
    }
    return query.value(0);
}

// ASSERT_TRUE leaves only run() itself. A caller that must not go on after a failure wraps the
// call in ASSERT_NO_FATAL_FAILURE; after a bare run() the test is marked failed and continues.
void run(CDbBaseApi &api, const QString &sql)
{
    ASSERT_TRUE(api.execute(sql)) << sql.toStdString() << ": " << api.getLastErrorString().toStdString();
}

// Measurements for doc/clusters.md, printed in one line each.
void report(const char *what, qint64 ms)
{
    std::printf("cluster measurement: %s %lld ms\n", what, static_cast<long long>(ms));
    // A redirected stdout is buffered, so without the flush these lines could come out behind the
    // output of the node script.
    std::fflush(stdout);
}

// Both ends are included: rows(11, 40) makes 30 rows and rows(100, 100) makes one.
QList<QList<QVariant>> rows(int first, int last)
{
    QList<QList<QVariant>> rows;
    for (int id = first; id <= last; ++id)
        rows << QList<QVariant>{id, QStringLiteral("row %1").arg(id)};
    return rows;
}

// The table outlives single tests. On Galera the batched insert creates it and the host list test
// after it counts and drops it; the two PostgreSQL tests share it in the same way, so neither pair
// can be reordered.
const QString kTable = QStringLiteral("cluster_rows");

// --- Galera --------------------------------------------------------------------------------

TEST(Galera, ConflictingCommitsOnTwoNodesGiveRetryAndTheRerunSucceeds)
{
    DBAPI_REQUIRE_CLUSTERS();
    // Each facade is pinned to one node. Row locks are local to a node, so both updates of the
    // same row can succeed and the conflict is left to the cluster.
    CDbBaseApi a(galeraPara(galeraHosts().at(0)));
    CDbBaseApi b(galeraPara(galeraHosts().at(1)));
    ASSERT_TRUE(a.open()) << a.getLastErrorString().toStdString();
    ASSERT_TRUE(b.open()) << b.getLastErrorString().toStdString();
    ASSERT_NO_FATAL_FAILURE(run(a, QStringLiteral("CREATE TABLE conflict (id INT PRIMARY KEY, v INT)")));
    ASSERT_NO_FATAL_FAILURE(run(a, QStringLiteral("INSERT INTO conflict VALUES (1, 0)")));

    // Each node takes its own update; the first commit wins the certification.
    ASSERT_TRUE(a.transaction());
    ASSERT_NO_FATAL_FAILURE(run(a, QStringLiteral("UPDATE conflict SET v = v + 1 WHERE id = 1")));
    ASSERT_TRUE(b.transaction());
    ASSERT_NO_FATAL_FAILURE(run(b, QStringLiteral("UPDATE conflict SET v = v + 10 WHERE id = 1")));
    ASSERT_TRUE(a.commit()) << a.getLastErrorString().toStdString();
    // The row that b changed has meanwhile been changed by a's commit, so b's transaction is
    // aborted and reported as a deadlock, 1213. The session itself survives, which is why no
    // reconnect is asked for.
    EXPECT_FALSE(b.commit());
    EXPECT_EQ(b.getLastErrorNumber(), 1213) << b.getLastErrorString().toStdString();
    EXPECT_EQ(b.getLastErrorKind(), ERR_RETRY);
    EXPECT_FALSE(b.needReconnect());

    // The program's loop: run the whole transaction again.
    b.rollback();
    ASSERT_TRUE(b.transaction());
    ASSERT_NO_FATAL_FAILURE(run(b, QStringLiteral("UPDATE conflict SET v = v + 10 WHERE id = 1")));
    ASSERT_TRUE(b.commit()) << b.getLastErrorString().toStdString();
    // A read waits until its node has applied what the cluster committed before it.
    run(a, QStringLiteral("SET SESSION wsrep_sync_wait = 1"));
    // 0 + 1 from a and + 10 from b's rerun make 11. A result of 10 would mean that b overwrote a's
    // update, 21 that the refused commit counted as well.
    EXPECT_EQ(value(a, QStringLiteral("SELECT v FROM conflict WHERE id = 1")).toInt(), 11);
    EXPECT_EQ(value(b, QStringLiteral("SELECT v FROM conflict WHERE id = 1")).toInt(), 11);
    run(a, QStringLiteral("DROP TABLE conflict"));
}

// A direct look at one node's Galera state, outside the library.
QString nodeStatus(const QString &host, const char *variable)
{
    // Qt keeps its connections by name for the whole process, so a fresh UUID keeps this one apart
    // from the library's own and from other calls.
    const QString name = QUuid::createUuid().toString();
    QString status;
    {
        // The handle and its query must be gone before removeDatabase() below, which otherwise
        // warns that the connection is still in use; the block ends their lives in time.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        const CDbPara p = galeraPara(host);
        db.setHostName(p.getHostName());
        db.setPort(p.getPort());
        db.setDatabaseName(p.getDatabaseName());
        db.setUserName(p.getUserName());
        db.setPassword(p.getPassword());
        // Short limits, because waitFor() looks at its own limit only between calls and a silent
        // node would hold it up.
        db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=2;MYSQL_OPT_READ_TIMEOUT=2"));
        if (db.open()) {
            QSqlQuery q(QStringLiteral("SHOW STATUS LIKE '%1'").arg(QLatin1String(variable)), db);
            if (q.next())
                status = q.value(1).toString();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    // Still empty when the node could not be reached or gave no row, and empty text equals none of
    // the states the callers wait for.
    return status;
}

// Polls about every 100 ms. The limit is tested between calls, so a slow done() can overrun it.
// The last call after the loop still counts a condition that came true during the final sleep.
bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        if (done())
            return true;
        QThread::msleep(100);
    }
    return done();
}

// Each node is asked for its own view, because a cut-off node and the remaining ones disagree
// about the cluster. All three must see a primary component of 3 members and be ready for queries
// within 60 s; one unreachable node makes the round fail.
bool clusterWhole()
{
    return waitFor([] {
        for (const QString &host : galeraHosts()) {
            if (nodeStatus(host, "wsrep_cluster_status") != QLatin1String("Primary")
                || nodeStatus(host, "wsrep_cluster_size") != QLatin1String("3")
                || nodeStatus(host, "wsrep_ready") != QLatin1String("ON"))
                return false;
        }
        return true;
    }, 60000);
}

// The answer comes from the server itself, so it shows where a host list really landed.
QString nodeName(CDbBaseApi &db)
{
    return value(db, QStringLiteral("SELECT @@wsrep_node_name")).toString();
}

// The ids run from 1 to count under one batch key, the key by which storeOnce() recognizes rows
// that are already stored.
QList<QList<QVariant>> batchRows(const QString &batch, int count)
{
    QList<QList<QVariant>> rows;
    rows.reserve(count);
    for (int id = 1; id <= count; ++id)
        rows << QList<QVariant>{batch, id, QStringLiteral("row %1").arg(id)};
    return rows;
}

// done means that the rows are known to be stored, whether the look found them or a rerun put them
// there. A failed open() leaves no entry in kinds, so its length is not the number of attempts.
struct LoopResult {
    bool done = false;
    QList<EDbErrorKind> kinds; // each failed attempt's
    int reruns = 0;            // attempts that stored the rows again
};

// The loop of doc/clusters.md that looks first: the batch key tells whether an earlier commit
// went through. firstAttemptDone: the caller ran the first attempt (its kind given).
LoopResult storeOnce(CDbBaseApi &db, const QString &table, const QList<QList<QVariant>> &rows,
                     const QString &batch, EDbErrorKind firstKind)
{
    LoopResult result;
    result.kinds << firstKind;
    // Only these four kinds are worth another attempt: the transaction was aborted, the node was
    // lost, or the outcome is open. Anything else, such as a syntax error, would come back each
    // time, so the loop is not entered and done stays false.
    if (firstKind != ERR_RETRY && firstKind != ERR_CONNECTION && firstKind != ERR_TIMEOUT
        && firstKind != ERR_OUTCOME_UNKNOWN)
        return result;
    // At most 39 attempts with a pause before all but the first: 38 times 250 ms, or 9.5 s, plus
    // the time the calls take.
    for (int attempt = 1; attempt < 40 && !result.done; ++attempt) {
        if (attempt > 1)
            QThread::msleep(250);
        // This is where the loop changes nodes: a facade that lost its node goes through the host
        // list again. After ERR_RETRY the connection is still good and is kept.
        if (db.needReconnect() && !db.open())
            continue;
        // The look must see what the cluster committed, not only what this node has applied.
        QSqlQuery seen;
        // The setting belongs to the session, so it is repeated in each attempt; a reopened
        // connection would start without it.
        if (!db.execute(QStringLiteral("SET SESSION wsrep_sync_wait = 1"))
            || !db.execute(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE batch = ?").arg(table), {batch}, seen)
            || !seen.next()) {
            result.kinds << db.getLastErrorKind();
            continue;
        }
        // The rows of a batch are stored in one transaction, so a single visible row proves that
        // all are there. A caller that committed a batch in parts would break this test.
        if (seen.value(0).toInt() > 0) {
            result.done = true;
            break;
        }
        ++result.reruns;
        // The chain stops at the first step that fails, so the error read below is that step's.
        // The whole transaction is run again, not just its commit, because the failed one left
        // nothing to commit.
        result.done = db.transaction() && db.insert(table, {QStringLiteral("batch"), QStringLiteral("id"), QStringLiteral("v")}, rows, 1000)
                      && db.commit();
        if (result.done)
            break;
        // Read before rollback(), which is a call of its own and may change the last error.
        const EDbErrorKind kind = db.getLastErrorKind();
        result.kinds << kind;
        db.rollback();
        if (kind != ERR_RETRY && kind != ERR_CONNECTION && kind != ERR_TIMEOUT && kind != ERR_OUTCOME_UNKNOWN)
            break;
    }
    return result;
}

// galera1 cut off from the group port: it accepts connections but leaves the primary
// component. open() on the host list passes it over, and the loop's rerun after its 1047
// lands on a node that serves.
TEST(Galera, APartitionedNodeIsPassedOverByOpenAndTheLoopRetriesItsRefusal)
{
    DBAPI_REQUIRE_CLUSTERS();
    const QString hosts = galeraHosts().join(QLatin1Char(','));
    const QString table = QStringLiteral("partition_rows");
    CDbBaseApi db(galeraPara(hosts));
    ASSERT_TRUE(db.open()) << db.getLastErrorString().toStdString();
    // The case cuts off galera1, so it would prove nothing if the facade had started on another
    // node.
    ASSERT_EQ(nodeName(db), QStringLiteral("galera1"));
    // The table has no key, so rows stored twice would be accepted and show up as 4 instead of 2.
    ASSERT_NO_FATAL_FAILURE(run(db, QStringLiteral("CREATE TABLE %1 (batch VARCHAR(40), id INT, v VARCHAR(40))").arg(table)));
    const QString first = galeraHosts().at(0);
    {
        const QString port = env("DBAPI_GALERA_GROUP_PORT");
        // Only the group port is blocked, so galera1 still takes SQL connections. Source and
        // destination port are both matched because either node may have opened the group
        // connection. The rules must be gone after this block, where the rejoin is awaited.
        const NftTable cut(QStringLiteral("cluster"),
                           QStringLiteral("    ip saddr %1 tcp dport %2 drop\n    ip saddr %1 tcp sport %2 drop\n"
                                          "    ip daddr %1 tcp dport %2 drop\n    ip daddr %1 tcp sport %2 drop")
                               .arg(first, port));
        ASSERT_TRUE(cut.active()) << cut.failure().toStdString();
        // Both sides must have noticed the cut before the test goes on: galera1, one of three, has
        // lost the majority, and the other two have formed a component of 2.
        ASSERT_TRUE(waitFor([&] { return nodeStatus(first, "wsrep_cluster_status") == QLatin1String("non-Primary"); }, 30000))
            << "galera1 still in the primary component";
        ASSERT_TRUE(waitFor([] { return nodeStatus(galeraHosts().at(1), "wsrep_cluster_size") == QLatin1String("2"); }, 30000));

        // The facade still on galera1: refused with 1047, a node that cannot serve.
        const QString batch = QStringLiteral("partition-1");
        const QList<QList<QVariant>> rows = batchRows(batch, 2);
        const bool stored = db.transaction()
                            && db.insert(table, {QStringLiteral("batch"), QStringLiteral("id"), QStringLiteral("v")}, rows, 1000)
                            && db.commit();
        ASSERT_FALSE(stored);
        // The server answers over a working connection, yet 1047 counts as a lost one. That makes
        // needReconnect() true, and so storeOnce() opens the facade again and leaves this node.
        EXPECT_EQ(db.getLastErrorNumber(), 1047) << db.getLastErrorString().toStdString();
        EXPECT_EQ(db.getLastErrorKind(), ERR_CONNECTION);
        EXPECT_TRUE(db.needReconnect());
        const EDbErrorKind kind = db.getLastErrorKind();
        db.rollback();
        const LoopResult loop = storeOnce(db, table, rows, batch, kind);
        EXPECT_TRUE(loop.done);
        EXPECT_NE(nodeName(db), QStringLiteral("galera1"));

        // A new facade on the host list is never handed galera1.
        QElapsedTimer timer;
        timer.start();
        // galera1 is still first in the list and still accepts the login, so a successful connect
        // alone cannot be what open() goes by.
        CDbBaseApi fresh(galeraPara(hosts));
        ASSERT_TRUE(fresh.open()) << fresh.getLastErrorString().toStdString();
        report("Galera: open() passing over a node outside the primary component", timer.elapsed());
        EXPECT_NE(nodeName(fresh), QStringLiteral("galera1"));
        EXPECT_EQ(value(fresh, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(), 2);
    }
    ASSERT_TRUE(clusterWhole()) << "galera1 did not rejoin";
    // All three nodes are asked, galera1 included: after its rejoin it must hold the two rows that
    // were stored while it was cut off.
    for (const QString &host : galeraHosts()) {
        CDbBaseApi node(galeraPara(host));
        ASSERT_TRUE(node.open()) << host.toStdString();
        run(node, QStringLiteral("SET SESSION wsrep_sync_wait = 1"));
        EXPECT_EQ(value(node, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(), 2) << host.toStdString();
    }
    run(db, QStringLiteral("DROP TABLE %1").arg(table));
}

// The facade's node killed 5 to 200 ms into the commit of a 100,000-row transaction, with and
// without a key: whatever the commit's fate, the loop ends with exactly one copy of the rows on
// every node.
TEST(Galera, ACommitCutOffByItsNodeDyingIsStoredExactlyOnceByTheLoop)
{
    DBAPI_REQUIRE_CLUSTERS();
    constexpr int kRows = 100000;
    const QString hosts = galeraHosts().join(QLatin1Char(','));
    const QString table = QStringLiteral("commit_rows");
    int caseNumber = 0;
    // Two tables times five delays make ten cases, each with its own batch key, commit-1 to
    // commit-10.
    for (const bool keyed : {false, true}) {
        for (const int killAfterMs : {5, 40, 80, 110, 200}) {
            SCOPED_TRACE(QStringLiteral("%1, kill after %2 ms").arg(keyed ? "key" : "no key").arg(killAfterMs).toStdString());
            // The case before restarted galera1 without waiting for it. Until it is back, open()
            // would land on another node and the kill would miss the facade.
            ASSERT_TRUE(clusterWhole()) << "the cluster is not whole before the case";
            CDbBaseApi db(galeraPara(hosts));
            ASSERT_TRUE(db.open()) << db.getLastErrorString().toStdString();
            ASSERT_EQ(nodeName(db), QStringLiteral("galera1"));
            // Each case leaves its table behind for the next one to drop; the last is dropped
            // after the loops.
            run(db, QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
            // Without a key a second copy of the rows would be stored silently. With one it would
            // fail as a duplicate, a kind that storeOnce() does not retry.
            ASSERT_NO_FATAL_FAILURE(run(db, QStringLiteral("CREATE TABLE %1 (batch VARCHAR(40), id INT%2, v VARCHAR(40))")
                                                .arg(table, keyed ? QStringLiteral(" PRIMARY KEY") : QString())));
            const QString batch = QStringLiteral("commit-%1").arg(++caseNumber);
            const QList<QList<QVariant>> rows = batchRows(batch, kRows);
            ASSERT_TRUE(db.transaction());
            ASSERT_TRUE(db.insert(table, {QStringLiteral("batch"), QStringLiteral("id"), QStringLiteral("v")}, rows, 1000))
                << db.getLastErrorString().toStdString();
            std::atomic<bool> killed{false};
            // The delay runs from the thread's start, right before the commit. No ASSERT may stand
            // between here and join(): leaving the scope with a joinable std::thread ends the
            // program.
            std::thread killer([&] {
                QThread::msleep(static_cast<unsigned long>(killAfterMs));
                killed = clusterNode(QStringLiteral("kill"), QStringLiteral("galera1"));
            });
            const bool committed = db.commit();
            const EDbErrorKind kind = committed ? ERR_NONE : db.getLastErrorKind();
            killer.join();
            ASSERT_TRUE(killed);
            LoopResult loop;
            if (committed) {
                // A commit that was answered before the node died needs no loop, but its rows must
                // still be on the surviving nodes, which the counts below check.
                loop.done = true;
            } else {
                // Never a plain connection failure: the commit was under way.
                EXPECT_EQ(kind, ERR_OUTCOME_UNKNOWN) << db.getLastErrorString().toStdString();
                EXPECT_TRUE(db.needReconnect());
                db.rollback();
                // The commit may have reached the other nodes although its answer was lost. A
                // blind rerun could then leave 200,000 rows in the table without a key, so the
                // loop looks for the batch first.
                loop = storeOnce(db, table, rows, batch, kind);
            }
            EXPECT_TRUE(loop.done);
            QStringList kinds;
            for (const EDbErrorKind k : loop.kinds)
                kinds << QString::fromLatin1(errorKindName(k));
            std::printf("cluster case: %s, kill after %d ms: commit %s, %d rerun(s), failures %s\n",
                        keyed ? "key" : "no key", killAfterMs, committed ? "succeeded" : errorKindName(kind),
                        loop.reruns, qPrintable(kinds.join(QLatin1Char(' '))));
            std::fflush(stdout);
            // galera1 is dead at this point, so only the nodes after it are asked.
            for (const QString &host : galeraHosts().mid(1)) {
                CDbBaseApi node(galeraPara(host));
                ASSERT_TRUE(node.open()) << host.toStdString();
                run(node, QStringLiteral("SET SESSION wsrep_sync_wait = 1"));
                // The total shows a missing or a second copy; the distinct ids below show that a
                // correct total is not made up of some rows twice and others not at all.
                EXPECT_EQ(value(node, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(), kRows) << host.toStdString();
                EXPECT_EQ(value(node, QStringLiteral("SELECT COUNT(DISTINCT id) FROM %1").arg(table)).toInt(), kRows)
                    << host.toStdString();
            }
            ASSERT_TRUE(clusterNode(QStringLiteral("start"), QStringLiteral("galera1"))) << "galera1 did not start";
        }
    }
    ASSERT_TRUE(clusterWhole());
    CDbBaseApi db(galeraPara(hosts));
    ASSERT_TRUE(db.open());
    run(db, QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
}

// A batched insert inside a transaction; the node the facade uses dies while the server sleeps
// in the second batch.
TEST(Galera, NodeKilledInABatchedInsertLosesTheTransactionOnEveryNode)
{
    DBAPI_REQUIRE_CLUSTERS();
    const QString hosts = galeraHosts().join(QLatin1Char(','));
    CDbBaseApi db(galeraPara(hosts));
    ASSERT_TRUE(db.open()) << db.getLastErrorString().toStdString();
    EXPECT_EQ(value(db, QStringLiteral("SELECT @@wsrep_node_name")).toString(), QStringLiteral("galera1"));
    ASSERT_NO_FATAL_FAILURE(run(db, QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, v VARCHAR(40))").arg(kTable)));
    // These ten rows go in before the trigger and the transaction exist, so they must survive the
    // node's death.
    ASSERT_TRUE(db.insert(kTable, {QStringLiteral("id"), QStringLiteral("v")}, rows(1, 10), 5))
        << db.getLastErrorString().toStdString();
    // The insert below sends ids 11 to 40 by tens: 11 to 20, 21 to 30, 31 to 40. Id 25 therefore
    // stops the server in the second batch, when the first is already executed but not committed.
    ASSERT_NO_FATAL_FAILURE(run(db, QStringLiteral("CREATE TRIGGER %1_sleep BEFORE INSERT ON %1 FOR EACH ROW "
                                                   "BEGIN IF NEW.id = 25 THEN DO SLEEP(30); END IF; END")
                                        .arg(kTable)));
    // Lets the watching thread pick out this session, so that no other session's sleep can trigger
    // the kill.
    const QString sessionId = value(db, QStringLiteral("SELECT CONNECTION_ID()")).toString();

    std::atomic<bool> killed{false};
    QElapsedTimer sinceKill;
    std::thread killer([&] {
        const QString name = QUuid::createUuid().toString();
        {
            // The thread opens a connection of its own: Qt ties a connection to the thread that
            // created it, and the facade is busy with the insert. The block ends the handle's life
            // before removeDatabase().
            QSqlDatabase watch = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
            const CDbPara p = galeraPara(galeraHosts().at(0));
            watch.setHostName(p.getHostName());
            watch.setPort(p.getPort());
            watch.setDatabaseName(p.getDatabaseName());
            watch.setUserName(p.getUserName());
            watch.setPassword(p.getPassword());
            if (watch.open()) {
                QElapsedTimer waited;
                waited.start();
                // Waits for the sleep to be visible instead of guessing a delay. After 20 s, or
                // when the watching connection does not open, the node is killed all the same.
                while (waited.elapsed() < 20000) {
                    QSqlQuery q(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                               "WHERE ID = %1 AND STATE = 'User sleep'").arg(sessionId), watch);
                    if (q.next() && q.value(0).toInt() == 1)
                        break;
                    QThread::msleep(10);
                }
                watch.close();
            }
        }
        QSqlDatabase::removeDatabase(name);
        // Started before the script runs, so the measured times include the script's own time to
        // kill the node.
        sinceKill.start();
        killed = clusterNode(QStringLiteral("kill"), QStringLiteral("galera1"));
    });
    ASSERT_TRUE(db.transaction());
    const bool inserted = db.insert(kTable, {QStringLiteral("id"), QStringLiteral("v")}, rows(11, 40), 10);
    const qint64 failed = sinceKill.isValid() ? sinceKill.elapsed() : -1;
    killer.join();
    ASSERT_TRUE(killed) << "galera1 was not killed";

    EXPECT_FALSE(inserted);
    // No commit had been sent, so the dead node's transaction cannot have been stored. The kind is
    // therefore a plain connection failure and not the unknown outcome of a commit that was cut
    // off.
    EXPECT_EQ(db.getLastErrorKind(), ERR_CONNECTION) << db.getLastErrorNumber() << " "
                                                      << db.getLastErrorString().toStdString();
    EXPECT_TRUE(db.needReconnect());

    // Reopened with the same parameters: the dead node refuses, the next one takes over.
    db.close();
    ASSERT_TRUE(db.open()) << db.getLastErrorString().toStdString();
    const qint64 reopened = sinceKill.elapsed();
    EXPECT_EQ(value(db, QStringLiteral("SELECT @@wsrep_node_name")).toString(), QStringLiteral("galera2"));
    ASSERT_NO_FATAL_FAILURE(run(db, QStringLiteral("DROP TRIGGER %1_sleep").arg(kTable)));
    // Id 100 lies outside both ranges counted below, and it is the eleventh row that the next test
    // expects.
    ASSERT_TRUE(db.insert(kTable, {QStringLiteral("id"), QStringLiteral("v")}, rows(100, 100), 1))
        << db.getLastErrorString().toStdString();
    report("Galera: node killed to first write on the next node", sinceKill.elapsed());
    report("Galera: node killed to the insert's failure", failed);
    report("Galera: node killed to open() on the next node", reopened);

    // None of the cut-off transaction's rows anywhere; the ten committed before on every node.
    for (const QString &host : galeraHosts().mid(1)) {
        CDbBaseApi node(galeraPara(host));
        ASSERT_TRUE(node.open()) << host.toStdString();
        run(node, QStringLiteral("SET SESSION wsrep_sync_wait = 1"));
        EXPECT_EQ(value(node, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id <= 10").arg(kTable)).toInt(), 10)
            << host.toStdString();
        EXPECT_EQ(value(node, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id BETWEEN 11 AND 40").arg(kTable)).toInt(), 0)
            << host.toStdString();
    }
}

// galera1 is dead now (the case above).
TEST(Galera, HostListWhoseFirstNodeIsDownOpensOnTheNextWithinTheConnectLimit)
{
    DBAPI_REQUIRE_CLUSTERS();
    CDbBaseApi db(galeraPara(galeraHosts().join(QLatin1Char(','))));
    db.setConnectOptions(QStringLiteral("connect_timeout=3"));
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(db.open()) << db.getLastErrorString().toStdString();
    // The 3 s connect limit for the dead node plus one second for reaching galera2 and setting up
    // the session.
    EXPECT_LT(timer.elapsed(), 3000 + 1000);
    EXPECT_EQ(value(db, QStringLiteral("SELECT @@wsrep_node_name")).toString(), QStringLiteral("galera2"));
    // Ten rows from before the kill and id 100 make 11; ids 11 to 40 went down with their
    // transaction.
    EXPECT_EQ(value(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(kTable)).toInt(), 11);
    run(db, QStringLiteral("DROP TABLE %1").arg(kTable));
}

// --- PostgreSQL primary and hot standby -------------------------------------------------------

QString standbyFirst()
{
    // With the standby in front, a facade that simply took the first reachable node would end up
    // on the one that refuses writes.
    return env("DBAPI_PGHA_STANDBY") + QLatin1Char(',') + env("DBAPI_PGHA_PRIMARY");
}

TEST(PgPrimaryStandby, HostListLandsOnThePrimaryAndAnyReachesTheStandby)
{
    DBAPI_REQUIRE_CLUSTERS();
    CDbBaseApi db(pgPara(standbyFirst()));
    ASSERT_TRUE(db.open()) << db.getLastErrorString().toStdString();
    // The server reports the address it was reached at, and host() drops the netmask, so the text
    // can be compared with the configured address.
    EXPECT_EQ(value(db, QStringLiteral("SELECT host(inet_server_addr())")).toString(), env("DBAPI_PGHA_PRIMARY"));
    ASSERT_NO_FATAL_FAILURE(run(db, QStringLiteral("CREATE TABLE %1 (id int PRIMARY KEY, v text)").arg(kTable)));
    ASSERT_TRUE(db.insert(kTable, {QStringLiteral("id"), QStringLiteral("v")}, rows(1, 10), 5))
        << db.getLastErrorString().toStdString();

    CDbBaseApi reader(pgPara(standbyFirst()));
    // The same list as above, but any server will do now, so the first one, the standby, is taken.
    reader.setConnectOptions(QStringLiteral("target_session_attrs=any"));
    ASSERT_TRUE(reader.open()) << reader.getLastErrorString().toStdString();
    EXPECT_EQ(value(reader, QStringLiteral("SELECT host(inet_server_addr())")).toString(), env("DBAPI_PGHA_STANDBY"));
    // The standby replays what the primary wrote.
    QElapsedTimer timer;
    timer.start();
    // The table must have arrived before its rows can be counted, because value() turns a query on
    // a missing table into a test failure. Both waits share one limit of 10 s.
    while (value(reader, QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename = '%1'").arg(kTable)).toInt() == 0
           && timer.elapsed() < 10000)
        QThread::msleep(20);
    while (value(reader, QStringLiteral("SELECT count(*) FROM %1").arg(kTable)).toInt() < 10 && timer.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_EQ(value(reader, QStringLiteral("SELECT count(*) FROM %1").arg(kTable)).toInt(), 10);
    // The connection is healthy and the server merely refuses to write. The kind is ERR_OTHER, so
    // a loop like storeOnce() would give up here instead of trying again.
    EXPECT_FALSE(reader.execute(QStringLiteral("INSERT INTO %1 VALUES (99, 'x')").arg(kTable)));
    EXPECT_EQ(reader.getLastErrorCode(), QStringLiteral("25006")); // read-only transaction
    EXPECT_EQ(reader.getLastErrorKind(), ERR_OTHER);

    // Kingbase reaches the same nodes the same way.
    for (const char *options : {"", "target_session_attrs=any"}) {
        CDbBaseApi kingbase(pgPara(standbyFirst(), DB_KINGBASE));
        kingbase.setConnectOptions(QLatin1String(options));
        ASSERT_TRUE(kingbase.open()) << kingbase.getLastErrorString().toStdString();
        // For the empty text *options is the terminating NUL and so false: without options the
        // primary is expected, with "any" the standby.
        EXPECT_EQ(value(kingbase, QStringLiteral("SELECT host(inet_server_addr())")).toString(),
                  env(*options ? "DBAPI_PGHA_STANDBY" : "DBAPI_PGHA_PRIMARY"))
            << options;
        EXPECT_EQ(value(kingbase, QStringLiteral("SELECT count(*) FROM %1").arg(kTable)).toInt(), 10);
    }

    // A pool that prefers the standby reads there, and every lease of it lands there.
    CDbPoolOptions options;
    options.m_maxConnections = 2;
    options.m_connectOptions = QStringLiteral("target_session_attrs=prefer-standby");
    // Here the primary comes first, so landing on the standby is the work of prefer-standby and
    // not of the order.
    CDbPool readers(pgPara(env("DBAPI_PGHA_PRIMARY") + QLatin1Char(',') + env("DBAPI_PGHA_STANDBY")), options);
    // Each lease ends with its round, so three of them fit into a pool of two connections.
    for (int i = 0; i < 3; ++i) {
        CDbPoolLease lease = readers.acquire(5000);
        ASSERT_TRUE(lease.isValid()) << lease.errorString().toStdString();
        EXPECT_EQ(value(lease.db(), QStringLiteral("SELECT host(inet_server_addr())")).toString(), env("DBAPI_PGHA_STANDBY"));
        EXPECT_EQ(value(lease.db(), QStringLiteral("SELECT count(*) FROM %1").arg(kTable)).toInt(), 10);
    }
}

TEST(PgPrimaryStandby, PromotedStandbyTakesTheWritesAfterCloseAndOpen)
{
    DBAPI_REQUIRE_CLUSTERS();
    CDbBaseApi db(pgPara(standbyFirst()));
    // Keeps each attempt on the stopped primary short, since many opens may be needed before the
    // standby is promoted.
    db.setConnectOptions(QStringLiteral("connect_timeout=2"));
    ASSERT_TRUE(db.open()) << db.getLastErrorString().toStdString();
    ASSERT_EQ(value(db, QStringLiteral("SELECT host(inet_server_addr())")).toString(), env("DBAPI_PGHA_PRIMARY"));
    // A pool on the same host list, each idle connection checked before its lease.
    CDbPoolOptions poolOptions;
    poolOptions.m_maxConnections = 2;
    poolOptions.m_connectOptions = QStringLiteral("connect_timeout=2");
    poolOptions.m_validateAfterIdleMs = 0;
    CDbPool pool(pgPara(standbyFirst()), poolOptions);
    {
        // Leaves an idle connection to the old primary in the pool. It dies with the stop below,
        // and later leases must not hand it out as live.
        CDbPoolLease lease = pool.acquire(5000);
        ASSERT_TRUE(lease.isValid()) << lease.errorString().toStdString();
        ASSERT_EQ(value(lease.db(), QStringLiteral("SELECT host(inet_server_addr())")).toString(), env("DBAPI_PGHA_PRIMARY"));
    }

    QElapsedTimer sinceStop;
    // All times below count from before the stop command, so they include the script's own run
    // time.
    sinceStop.start();
    ASSERT_TRUE(clusterNode(QStringLiteral("stop"), QStringLiteral("pg1")));
    const qint64 stopped = sinceStop.elapsed();
    EXPECT_FALSE(db.insert(kTable, {QStringLiteral("id"), QStringLiteral("v")}, rows(11, 11), 1));
    const qint64 failed = sinceStop.elapsed();
    // An insert outside a transaction commits by itself: with the connection gone, whether it
    // was applied is unknown to the library.
    EXPECT_EQ(db.getLastErrorKind(), ERR_OUTCOME_UNKNOWN) << db.getLastErrorString().toStdString();
    EXPECT_TRUE(db.needReconnect());

    // No node takes writes: the pool hands out no dead connection, only failed leases.
    {
        CDbPoolLease lease = pool.acquire(5000);
        // A failed lease and a lease whose statement fails both pass. Only a working one would be
        // wrong, because the remaining node is still a read-only standby and the pool asked for
        // nothing but the default.
        EXPECT_FALSE(lease.isValid() && lease.db().execute(QStringLiteral("SELECT 1")));
    }

    ASSERT_TRUE(clusterNode(QStringLiteral("promote"), QStringLiteral("pg2")));
    const qint64 promoted = sinceStop.elapsed();
    // Leases fail only until the promoted node takes connections; then every one is live.
    int failedLeases = 0;
    bool served = false;
    // The 30 s count from the stop of the primary, not from the promotion, and the open() loop
    // further down draws on the same limit.
    while (!served && sinceStop.elapsed() < 30000) {
        CDbPoolLease lease = pool.acquire(5000);
        // value() is reached only with a valid lease and reports a failed query as a test failure.
        // A dead connection handed out as valid therefore fails the test and is not just counted
        // as one more failed lease.
        served = lease.isValid()
                 && value(lease.db(), QStringLiteral("SELECT host(inet_server_addr())")).toString() == env("DBAPI_PGHA_STANDBY")
                 && lease.db().execute(QStringLiteral("SELECT 1"));
        if (!served) {
            ++failedLeases;
            QThread::msleep(100);
        }
    }
    ASSERT_TRUE(served);
    // One good lease could be luck; three in a row show that the pool no longer hands out the
    // connection to the old primary.
    for (int i = 0; i < 3; ++i) {
        CDbPoolLease lease = pool.acquire(5000);
        ASSERT_TRUE(lease.isValid()) << lease.errorString().toStdString();
        EXPECT_TRUE(lease.db().execute(QStringLiteral("SELECT 1"))) << lease.db().getLastErrorString().toStdString();
    }
    std::printf("cluster measurement: PostgreSQL: pool leases failed before the promoted node served %d\n", failedLeases);
    // What a program does: close() and open() with the same parameters until a node takes it.
    bool opened = false;
    int attempts = 0;
    while (!opened && sinceStop.elapsed() < 30000) {
        // The facade still holds the session of the stopped primary, and each round starts clean
        // from the host list, which now leads to the promoted node.
        db.close();
        opened = db.open();
        ++attempts;
        if (!opened)
            QThread::msleep(100);
    }
    ASSERT_TRUE(opened) << db.getLastErrorString().toStdString();
    EXPECT_EQ(value(db, QStringLiteral("SELECT host(inet_server_addr())")).toString(), env("DBAPI_PGHA_STANDBY"));
    // This is the row whose insert failed above. Its id is the primary key, so success also shows
    // that the earlier attempt left nothing behind.
    ASSERT_TRUE(db.insert(kTable, {QStringLiteral("id"), QStringLiteral("v")}, rows(11, 11), 1))
        << db.getLastErrorString().toStdString();
    report("PostgreSQL: primary stopped (immediate)", stopped);
    report("PostgreSQL: the next insert failed", failed);
    report("PostgreSQL: standby promoted", promoted);
    report("PostgreSQL: primary stopped to first write on the new primary", sinceStop.elapsed());
    std::printf("cluster measurement: PostgreSQL: opens tried %d\n", attempts);
    // The ten rows that the test before wrote on the old primary, plus id 11, show that the
    // promoted standby had received them all.
    EXPECT_EQ(value(db, QStringLiteral("SELECT count(*) FROM %1").arg(kTable)).toInt(), 11);
    run(db, QStringLiteral("DROP TABLE %1").arg(kTable));
}

} // namespace
