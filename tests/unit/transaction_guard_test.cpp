// CDbTransaction on a real SQLite file: what reaches the file after each way a guarded scope
// ends, and that a guard whose transaction is over never touches a later one.

#include "sqlite_file_fixture.h"

#include <stdexcept>
#include <type_traits>
#include <utility>

using namespace vexa_dbms;
using namespace unit_support;

namespace {

static_assert(!std::is_copy_constructible<CDbTransaction>::value, "a guard is not copied");
static_assert(!std::is_copy_assignable<CDbTransaction>::value, "a guard is not copied");
static_assert(std::is_nothrow_move_constructible<CDbTransaction>::value, "a guard moves");
static_assert(std::is_nothrow_move_assignable<CDbTransaction>::value, "a guard moves");

const QString kAlreadyOpen = QStringLiteral("已有事务在进行中");
const QString kNotOpen = QStringLiteral("事务未开始或已结束");

class TransactionGuard : public SqliteFileTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SqliteFileTest::SetUp());
        m_db.setDbPara(sqlitePara(filePath(QStringLiteral("tx.db"))));
        ASSERT_TRUE(m_db.open()) << m_db.getLastErrorString().toStdString();
        ASSERT_TRUE(m_db.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY)")));
    }

    bool insertRow(int id) { return m_db.execute(QStringLiteral("INSERT INTO t (id) VALUES (?)"), {id}); }

    // Read on a connection of its own, so that only committed rows count.
    QList<int> committedIds()
    {
        CDbBaseApi reader(m_db.getDbPara());
        EXPECT_TRUE(reader.open());
        QSqlQuery query;
        EXPECT_TRUE(reader.execute(QStringLiteral("SELECT id FROM t ORDER BY id"), query));
        QList<int> ids;
        while (query.next())
            ids << query.value(0).toInt();
        return ids;
    }

    CDbBaseApi m_db;
};

TEST_F(TransactionGuard, EveryWayOutOfTheScopeEndsTheTransaction)
{
    {
        CDbTransaction tx(m_db);
        ASSERT_TRUE(tx.isActive());
        EXPECT_EQ(m_db.getLastSqlString(), QStringLiteral("start transaction;"));
        ASSERT_TRUE(insertRow(1));
        EXPECT_TRUE(tx.commit());
        EXPECT_FALSE(tx.isActive());
    }
    {
        CDbTransaction tx(m_db);
        ASSERT_TRUE(insertRow(2));
    } // left without commit
    EXPECT_EQ(m_db.getLastSqlString(), QStringLiteral("rollback;"));
    {
        CDbTransaction tx(m_db);
        ASSERT_TRUE(insertRow(3));
        EXPECT_TRUE(tx.rollback());
        EXPECT_FALSE(tx.isActive());
    }
    try {
        CDbTransaction tx(m_db);
        ASSERT_TRUE(insertRow(4));
        throw std::runtime_error("leaves early");
    } catch (const std::runtime_error &) {
    }
    const auto earlyReturn = [this] {
        CDbTransaction tx(m_db);
        if (insertRow(5))
            return false; // leaves before the commit
        return tx.commit();
    };
    EXPECT_FALSE(earlyReturn());
    EXPECT_EQ(committedIds(), QList<int>{1});
    // SQLite refuses a BEGIN inside an open transaction: none was left open.
    CDbTransaction check(m_db);
    EXPECT_TRUE(check.isActive()) << m_db.getLastErrorString().toStdString();
}

TEST_F(TransactionGuard, AnEndedGuardRefusesAndSendsNothing)
{
    CDbTransaction tx(m_db);
    ASSERT_TRUE(tx.commit());
    const ErrorState refused(QStringLiteral("commit;"), QString(), kNotOpen, -1);
    EXPECT_FALSE(tx.commit());
    EXPECT_EQ(errorStateOf(m_db), refused) << "the last SQL text stays: nothing was sent";
    EXPECT_FALSE(tx.rollback());
    EXPECT_EQ(errorStateOf(m_db), refused);
}

TEST_F(TransactionGuard, ASecondGuardOnAnOpenTransactionBeginsNothing)
{
    CDbTransaction outer(m_db);
    ASSERT_TRUE(insertRow(1));
    {
        CDbTransaction inner(m_db);
        EXPECT_FALSE(inner.isActive());
        EXPECT_EQ(m_db.getLastErrorString(), kAlreadyOpen);
        EXPECT_FALSE(inner.commit()) << "must not commit the outer transaction";
    }
    EXPECT_TRUE(outer.isActive()) << "the refused guard's destructor leaves the outer one alone";
    ASSERT_TRUE(insertRow(2));
    EXPECT_TRUE(outer.rollback());
    EXPECT_EQ(committedIds(), QList<int>());

    ASSERT_TRUE(m_db.transaction());
    CDbTransaction afterPlainBegin(m_db);
    EXPECT_FALSE(afterPlainBegin.isActive());
    EXPECT_EQ(m_db.getLastErrorString(), kAlreadyOpen);
    EXPECT_TRUE(m_db.rollback());
}

// A move hands the open transaction over; the moved-from guard sends nothing.
TEST_F(TransactionGuard, MovingHandsTheTransactionOver)
{
    const auto begin = [this] {
        CDbTransaction tx(m_db);
        EXPECT_TRUE(insertRow(1));
        return tx;
    };
    CDbTransaction taken = begin();
    ASSERT_TRUE(taken.isActive());
    CDbTransaction moved(std::move(taken));
    EXPECT_FALSE(taken.isActive()); // NOLINT(bugprone-use-after-move): a moved-from guard is inactive
    EXPECT_FALSE(taken.commit());
    EXPECT_TRUE(moved.isActive());
    EXPECT_TRUE(moved.commit());
    EXPECT_EQ(committedIds(), QList<int>{1});

    // Assigning over an open guard rolls its transaction back before taking the other one.
    CDbTransaction first(m_db);
    ASSERT_TRUE(insertRow(2));
    // The new guard is refused (first's transaction is open); the assignment rolls that back.
    first = CDbTransaction(m_db);
    EXPECT_FALSE(first.isActive());
    EXPECT_EQ(committedIds(), QList<int>{1});
    CDbTransaction second(m_db);
    ASSERT_TRUE(second.isActive());
    ASSERT_TRUE(insertRow(3));
    EXPECT_TRUE(second.commit());
    EXPECT_EQ(committedIds(), (QList<int>{1, 3}));
}

// Closing ends the guard's transaction; an old guard never rolls back a later transaction of the
// reopened connection.
TEST_F(TransactionGuard, ClosedAndReopenedConnectionIsLeftAlone)
{
    auto old = std::make_unique<CDbTransaction>(m_db);
    ASSERT_TRUE(insertRow(1));
    m_db.close();
    EXPECT_FALSE(old->isActive());
    ASSERT_TRUE(m_db.open());
    ASSERT_TRUE(m_db.transaction());
    ASSERT_TRUE(insertRow(2));
    const ErrorState before = errorStateOf(m_db);
    old.reset();
    EXPECT_EQ(errorStateOf(m_db), before) << "the old guard sent nothing";
    ASSERT_TRUE(m_db.commit());
    EXPECT_EQ(committedIds(), QList<int>{2});

    CDbTransaction replaced(m_db);
    ASSERT_TRUE(replaced.isActive());
    m_db.setDbPara(CDbPara(DB_MYSQL, QStringLiteral("h"), QStringLiteral("d"), QStringLiteral("u"),
                           QStringLiteral("p"), 1));
    EXPECT_FALSE(replaced.isActive()) << "another database type replaced the backend";
    EXPECT_FALSE(replaced.rollback());
    EXPECT_EQ(m_db.getLastErrorString(), kNotOpen);
}

TEST_F(TransactionGuard, EndedByTheFacadeItselfOrNeverBegun)
{
    CDbTransaction tx(m_db);
    ASSERT_TRUE(insertRow(1));
    ASSERT_TRUE(m_db.commit());
    EXPECT_FALSE(tx.isActive());

    CDbBaseApi none;
    CDbTransaction withoutBackend(none);
    EXPECT_FALSE(withoutBackend.isActive());
    EXPECT_FALSE(withoutBackend.commit());

    m_db.close();
    CDbTransaction onClosed(m_db);
    EXPECT_FALSE(onClosed.isActive());
    EXPECT_EQ(errorStateOf(m_db), ErrorState(QStringLiteral("start transaction;"), QString(),
                                             QStringLiteral("数据库未打开"), -1));
}

} // namespace

// SQLite ends a transaction itself on ON CONFLICT ROLLBACK and a trigger's RAISE(ROLLBACK): the
// guard and the facade follow, the guard's rollback has nothing left to do, and a new guard
// begins a transaction of its own.
TEST_F(TransactionGuard, ATransactionSQLiteEndedItselfIsOver)
{
    ASSERT_TRUE(m_db.execute(QStringLiteral("CREATE TABLE u (id INTEGER PRIMARY KEY ON CONFLICT ROLLBACK)")));
    ASSERT_TRUE(m_db.execute(QStringLiteral("CREATE TABLE w (id INTEGER)")));
    ASSERT_TRUE(m_db.execute(QStringLiteral("CREATE TRIGGER no_nine BEFORE INSERT ON w WHEN NEW.id = 9 "
                                            "BEGIN SELECT RAISE(ROLLBACK, 'nine'); END")));
    for (const char *ending : {"INSERT INTO u (id) VALUES (1), (1)", "INSERT INTO w (id) VALUES (9)"}) {
        SCOPED_TRACE(ending);
        {
            CDbTransaction tx(m_db);
            ASSERT_TRUE(tx.isActive());
            ASSERT_TRUE(insertRow(10));
            EXPECT_FALSE(m_db.execute(QLatin1String(ending)));
            EXPECT_FALSE(tx.isActive());
            EXPECT_TRUE(tx.rollback());
            EXPECT_FALSE(tx.rollback());
        }
        {
            CDbTransaction tx(m_db);
            ASSERT_TRUE(tx.isActive()) << m_db.getLastErrorString().toStdString();
            ASSERT_TRUE(insertRow(11));
            EXPECT_FALSE(m_db.execute(QLatin1String(ending)));
            // The facade's commit must not report the rolled-back work as committed.
            EXPECT_FALSE(m_db.commit());
            EXPECT_EQ(m_db.getLastErrorString(), QStringLiteral("事务已被数据库自行结束，无法提交"));
            EXPECT_FALSE(tx.isActive());
        }
        {
            CDbTransaction tx(m_db);
            ASSERT_TRUE(tx.isActive()) << m_db.getLastErrorString().toStdString();
            ASSERT_TRUE(insertRow(12));
            EXPECT_TRUE(tx.commit()) << m_db.getLastErrorString().toStdString();
        }
        EXPECT_EQ(committedIds(), QList<int>{12});
        ASSERT_TRUE(m_db.execute(QStringLiteral("DELETE FROM t")));
    }
}
