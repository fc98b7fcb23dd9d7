// getLastErrorKind() on real failures of every database here: the same statement fails with a
// different number on each, and with the same kind.

#include "database_context.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QRandomGenerator>
#include <QtCore/QThread>

#include <functional>
#include <future>
#include <thread>

using namespace vexa_dbms;
using common_tests::DatabaseContext;
using common_tests::Server;

namespace {

class ErrorKinds : public common_tests::DatabaseTest
{
protected:
    // id, a value that must be there, one that must be positive.
    QString createChecked(const QString &stem)
    {
        return createTable(stem, QStringLiteral("id int PRIMARY KEY, v int NOT NULL, w int CHECK (w > 0)"));
    }

    void expectKind(vexa_dbms::CDbBaseApi &api, const QString &sql, EDbErrorKind kind)
    {
        EXPECT_FALSE(api.execute(sql)) << sql.toStdString();
        EXPECT_EQ(api.getLastErrorKind(), kind)
            << sql.toStdString() << ": " << api.getLastErrorNumber() << " "
            << api.getLastErrorCode().toStdString() << " " << api.getLastErrorString().toStdString();
        // A lost connection is what needReconnect() asks to mend, and nothing else is.
        EXPECT_EQ(api.needReconnect(), kind == ERR_CONNECTION) << sql.toStdString();
    }
};

TEST_P(ErrorKinds, EachStatementFailureHasTheSameKindOnEveryDatabase)
{
    const QString table = createChecked(QStringLiteral("kinds"));
    ASSERT_NO_FATAL_FAILURE(run(*db, QStringLiteral("INSERT INTO %1 (id, v, w) VALUES (1, 1, 1)").arg(table)));

    const struct {
        const char *sql; // %1: the table
        EDbErrorKind kind;
    } cases[] = {
        {"INSERT INTO %1 (id, v, w) VALUES (1, 2, 2)", ERR_DUPLICATE_KEY},
        {"INSERT INTO %1 (id, v, w) VALUES (2, NULL, 2)", ERR_CONSTRAINT},
        {"INSERT INTO %1 (id, v, w) VALUES (3, 3, 0)", ERR_CONSTRAINT},
        {"UPDATE %1 SET w = -1 WHERE id = 1", ERR_CONSTRAINT},
        {"SELECT * FROM %1_missing", ERR_MISSING_OBJECT},
        {"SELECT no_such_column FROM %1", ERR_MISSING_OBJECT},
        {"SELEC id FROM %1", ERR_SYNTAX},
        {"SELECT id FROM %1 WHERE", ERR_SYNTAX},
    };
    for (const auto &c : cases) {
        const QString sql = QString::fromLatin1(c.sql).arg(table);
        expectKind(*db, sql, c.kind);
        // A success after the failure leaves the kind, as it leaves the rest of the state.
        ASSERT_TRUE(db->execute(QStringLiteral("SELECT id FROM %1").arg(table)));
        EXPECT_EQ(db->getLastErrorKind(), c.kind) << sql.toStdString();
    }

    // The statement writers record through the same path.
    EXPECT_FALSE(db->insert(table, {QStringLiteral("id"), QStringLiteral("v"), QStringLiteral("w")},
                            QList<QVariant>{1, 5, 5}));
    EXPECT_EQ(db->getLastErrorKind(), ERR_DUPLICATE_KEY);
    QSqlQuery rows;
    EXPECT_FALSE(db->select(table + QStringLiteral("_missing"), QList<QString>{QStringLiteral("id")}, rows));
    EXPECT_EQ(db->getLastErrorKind(), ERR_MISSING_OBJECT);
}

TEST_P(ErrorKinds, RefusalsAreRefusedAndAFreshFacadeHasNone)
{
    const std::unique_ptr<CDbBaseApi> fresh = newFacade();
    EXPECT_EQ(fresh->getLastErrorKind(), ERR_NONE);
    EXPECT_FALSE(fresh->execute(QStringLiteral("SELECT 1"))); // before the first open()
    EXPECT_EQ(fresh->getLastErrorKind(), ERR_REFUSED);
    ASSERT_TRUE(fresh->open());
    EXPECT_EQ(fresh->getLastErrorKind(), ERR_REFUSED); // the open() that succeeded left it

    const QString table = createChecked(QStringLiteral("refused"));
    EXPECT_FALSE(db->insert(table, {QStringLiteral("id"), QStringLiteral("v")}, QList<QVariant>{1}));
    EXPECT_EQ(db->getLastErrorKind(), ERR_REFUSED);
    expectKind(*db, QStringLiteral("SELEC 1"), ERR_SYNTAX);
    EXPECT_FALSE(db->update(table, {QStringLiteral("v")}, QList<QVariant>{1, 2}));
    EXPECT_EQ(db->getLastErrorKind(), ERR_REFUSED);

    CDbPara invalid = para();
    invalid.setPassword(QString());
    CDbBaseApi neverValid(invalid);
    EXPECT_FALSE(neverValid.open());
    EXPECT_EQ(neverValid.getLastErrorKind(), ERR_REFUSED);

    db->close();
    expectKind(*db, QStringLiteral("SELECT 1"), ERR_REFUSED);
}

// SQLite: a session that may only read the file. Servers: the user that may only read.
TEST_P(ErrorKinds, WritingWithoutTheRightIsAPermissionFailure)
{
    const QString table = createChecked(QStringLiteral("reader"));
    ASSERT_NO_FATAL_FAILURE(run(*db, QStringLiteral("INSERT INTO %1 (id, v, w) VALUES (1, 1, 1)").arg(table)));

    std::unique_ptr<CDbBaseApi> reader;
    if (isServer()) {
        if (settings().readerUser.isEmpty()) {
            if (serversRequired())
                FAIL() << "no reader user: start the servers with scripts/servers/start";
            GTEST_SKIP() << "no reader user";
        }
        CDbPara readerPara = para();
        readerPara.setUserName(settings().readerUser);
        readerPara.setPassword(settings().readerPassword);
        reader = std::make_unique<CDbBaseApi>(readerPara);
        ASSERT_TRUE(reader->open()) << reader->getLastErrorString().toStdString();
    } else {
        reader = newFacade();
        ASSERT_TRUE(reader->open());
        ASSERT_NO_FATAL_FAILURE(run(*reader, QStringLiteral("PRAGMA query_only = 1")));
    }
    EXPECT_EQ(value(*reader, QStringLiteral("SELECT v FROM %1").arg(table)).toInt(), 1);
    expectKind(*reader, QStringLiteral("INSERT INTO %1 (id, v, w) VALUES (2, 2, 2)").arg(table), ERR_PERMISSION);
    EXPECT_FALSE(reader->deleteRow(table));
    EXPECT_EQ(reader->getLastErrorKind(), ERR_PERMISSION);
}

INSTANTIATE_TEST_SUITE_P(Databases, ErrorKinds,
                         ::testing::Values(&common_tests::kSqlite, &common_tests::kMysql,
                                           &common_tests::kOpenGauss, &common_tests::kKingbase),
                         common_tests::contextName);

// What only a server with several sessions does: deadlocks, a session ended by another, the
// server's own limits.
class ServerErrorKinds : public ErrorKinds
{
protected:
    QString sessionId(CDbBaseApi &api)
    {
        return value(api, QString::fromLatin1(context().sessionIdSql)).toString();
    }

    // Polls with `api` until sql (with %1 = id) counts `wanted`; false after 20 s.
    bool waitForCount(CDbBaseApi &api, const char *sql, const QString &id, int wanted)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 20000) {
            if (value(api, QString::fromLatin1(sql).arg(id)).toInt() == wanted)
                return true;
            QThread::msleep(10);
        }
        return false;
    }
};

// One transaction adds 1 to v of both rows, first to one, then to the other; `between` runs
// after the first update. False at the first failure, which is left in the error state; the
// caller rolls back.
bool bumpBoth(CDbBaseApi &api, const QString &table, int first, int second,
              const std::function<void()> &between = {})
{
    const QString bump = QStringLiteral("UPDATE %1 SET v = v + 1 WHERE id = %2").arg(table);
    if (!api.transaction() || !api.execute(bump.arg(first)))
        return false;
    if (between)
        between();
    return api.execute(bump.arg(second)) && api.commit();
}

struct Attempt {
    bool firstSucceeded = false;
    EDbErrorKind firstKind = ERR_NONE;
    bool reconnect = false;
    bool finallySucceeded = false;
    QString error;
};

// The loop a program writes: on ERR_RETRY, roll back and run the whole transaction again. Two
// victims that start again at the same moment can meet again: a random pause keeps them apart.
void settle(CDbBaseApi &api, const QString &table, int first, int second, bool succeeded, Attempt &attempt)
{
    attempt.firstSucceeded = succeeded;
    attempt.finallySucceeded = succeeded;
    if (succeeded)
        return;
    attempt.firstKind = api.getLastErrorKind();
    attempt.reconnect = api.needReconnect();
    attempt.error = api.getLastErrorCode() + QLatin1Char(' ') + api.getLastErrorString();
    for (int rerun = 0; rerun < 5 && api.getLastErrorKind() == ERR_RETRY; ++rerun) {
        api.rollback();
        QThread::msleep(QRandomGenerator::global()->bounded(20, 200));
        if (bumpBoth(api, table, first, second)) {
            attempt.finallySucceeded = true;
            return;
        }
        attempt.error += QStringLiteral("\nthen: ") + api.getLastErrorCode() + QLatin1Char(' ')
                         + api.getLastErrorString();
    }
    api.rollback();
}

TEST_P(ServerErrorKinds, DeadlockVictimGetsRetryAndRunningItAgainSucceeds)
{
    const QString table = createChecked(QStringLiteral("deadlock"));
    ASSERT_NO_FATAL_FAILURE(run(*db, QStringLiteral("INSERT INTO %1 (id, v, w) VALUES (1, 10, 1), (2, 20, 1)").arg(table)));
    ASSERT_NO_FATAL_FAILURE(run(*db, QString::fromLatin1(context().lockLimitSql)));
    const std::unique_ptr<CDbBaseApi> watcher = newFacade();
    ASSERT_TRUE(watcher->open());

    // A takes row 1, B row 2; B then waits for row 1, and A asks for row 2. B starts only once
    // A holds row 1: started earlier, B could take both rows before A's first update.
    std::promise<QString> bHoldsRowTwo;
    Attempt a, b;
    std::thread other;
    const auto runB = [&] {
        // Qt ties a connection to the thread that opened it.
        const std::unique_ptr<CDbBaseApi> bApi = newFacade();
        if (!bApi->open() || !bApi->execute(QString::fromLatin1(context().lockLimitSql))) {
            b.error = bApi->getLastErrorString();
            bHoldsRowTwo.set_value(QString());
            return;
        }
        const QString id = sessionId(*bApi);
        const bool ok = bumpBoth(*bApi, table, 2, 1, [&] { bHoldsRowTwo.set_value(id); });
        settle(*bApi, table, 2, 1, ok, b);
    };
    const bool aOk = bumpBoth(*db, table, 1, 2, [&] {
        other = std::thread(runB);
        const QString bId = bHoldsRowTwo.get_future().get();
        if (!bId.isEmpty()) {
            EXPECT_TRUE(waitForCount(*watcher, context().inStatementSql, bId, 1)) << "B never waited for row 1";
        }
    });
    if (!other.joinable())
        FAIL() << "A could not take row 1: " << db->getLastErrorString().toStdString();
    settle(*db, table, 1, 2, aOk, a);
    other.join();

    ASSERT_FALSE(a.firstSucceeded && b.firstSucceeded) << "no deadlock";
    for (const Attempt *victim : {&a, &b}) {
        if (victim->firstSucceeded)
            continue;
        EXPECT_EQ(victim->firstKind, ERR_RETRY) << victim->error.toStdString();
        EXPECT_FALSE(victim->reconnect);
    }
    EXPECT_TRUE(a.finallySucceeded) << a.error.toStdString();
    EXPECT_TRUE(b.finallySucceeded) << b.error.toStdString();
    // Both transactions took effect once each.
    EXPECT_EQ(value(*watcher, QStringLiteral("SELECT v FROM %1 WHERE id = 1").arg(table)).toInt(), 12);
    EXPECT_EQ(value(*watcher, QStringLiteral("SELECT v FROM %1 WHERE id = 2").arg(table)).toInt(), 22);
}

TEST_P(ServerErrorKinds, SessionEndedByAnotherIsAConnectionFailure)
{
    const std::unique_ptr<CDbBaseApi> killer = newFacade();
    ASSERT_TRUE(killer->open());
    const QString id = sessionId(*db);
    ASSERT_FALSE(id.isEmpty());
    ASSERT_NO_FATAL_FAILURE(run(*killer, QString::fromLatin1(context().killSql).arg(id)));
    ASSERT_TRUE(waitForCount(*killer, context().sessionCountSql, id, 0));

    expectKind(*db, QStringLiteral("SELECT 1"), ERR_CONNECTION);

    db->close();
    ASSERT_TRUE(db->open()) << db->getLastErrorString().toStdString();
    EXPECT_NE(sessionId(*db), id);
    EXPECT_EQ(db->getLastErrorKind(), ERR_CONNECTION); // kept through the reopening
    EXPECT_FALSE(db->needReconnect());                 // cleared by it
}

TEST_P(ServerErrorKinds, ServerStatementLimitIsATimeout)
{
    ASSERT_NO_FATAL_FAILURE(run(*db, QString::fromLatin1(context().statementLimitSql)));
    expectKind(*db, QString::fromLatin1(context().overLimitSql), ERR_TIMEOUT);
    EXPECT_FALSE(db->needReconnect());
    // The session stays usable.
    EXPECT_EQ(value(*db, QStringLiteral("SELECT 1")).toInt(), 1);
}

// The library's own limit, unlike the server's: the session is closed and must be opened again.
TEST_P(ServerErrorKinds, LibraryReadLimitIsATimeoutThatNeedsAReconnect)
{
    db->setConnectOptions(QStringLiteral("read_timeout=1"));
    db->close();
    ASSERT_TRUE(db->open()) << db->getLastErrorString().toStdString();
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(db->execute(QString::fromLatin1(context().overLimitSql)));
    EXPECT_LT(timer.elapsed(), 2000 + 500); // the limit and a second
    EXPECT_EQ(db->getLastErrorKind(), ERR_TIMEOUT) << db->getLastErrorString().toStdString();
    EXPECT_TRUE(db->needReconnect());
    db->close();
    ASSERT_TRUE(db->open()) << db->getLastErrorString().toStdString();
    EXPECT_EQ(value(*db, QStringLiteral("SELECT 1")).toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerErrorKinds,
                         ::testing::Values(&common_tests::kMysql, &common_tests::kOpenGauss,
                                           &common_tests::kKingbase),
                         common_tests::contextName);

} // namespace
