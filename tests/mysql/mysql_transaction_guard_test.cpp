// CDbTransaction on MariaDB, where a second BEGIN would silently commit the open transaction.

#include "mysql_fixture.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include <future>
#include <thread>

using vexa_dbms::CDbTransaction;

// Commits row 1 through one guard, then lets a second guard end without a commit and checks that
// row 2 is gone. The probe reads throughout, seeing just what has been committed.
TEST_F(MysqlTest, TransactionGuardRollsBackAndNeverCommitsThroughASecondBegin)
{
    const QString table = createTable(QStringLiteral("guard"), QStringLiteral("id INT PRIMARY KEY"));
    const QString insert = QStringLiteral("INSERT INTO `%1` (id) VALUES (?)").arg(table);
    const QString ids = QStringLiteral("SELECT id FROM `%1` ORDER BY id").arg(table);
    {
        CDbTransaction tx(*m_api);
        ASSERT_TRUE(m_api->execute(insert, {1}));
        ASSERT_TRUE(tx.commit()) << m_api->getLastErrorString().toStdString();
    }
    {
        CDbTransaction outer(*m_api);
        ASSERT_TRUE(m_api->execute(insert, {2}));
        {
            // Refused because outer's transaction is open. An inactive guard must leave that
            // transaction alone when its scope ends, so row 2 stays pending for outer to roll
            // back.
            CDbTransaction inner(*m_api);
            EXPECT_FALSE(inner.isActive());
            EXPECT_EQ(m_api->getLastErrorString(), QStringLiteral("已有事务在进行中"));
        }
        EXPECT_EQ(firstColumn(probeRows(ids)), QStringList{QStringLiteral("1")}) << "row 2 must not be committed yet";
    }
    EXPECT_EQ(firstColumn(probeRows(ids)), QStringList{QStringLiteral("1")});
}

// The deadlock victim's whole transaction is rolled back by the server: the guard follows, its
// rollback has nothing left to do, and the next guard begins. Another session holds row 2 and
// many new rows, so InnoDB takes the guard's smaller transaction as the victim. A statement of
// the program's own that commits implicitly ends the guard's transaction too.
TEST_F(MysqlTest, TransactionTheServerEndedIsOver)
{
    const QString table = createTable(QStringLiteral("victim"), QStringLiteral("id INT PRIMARY KEY, v INT"));
    ASSERT_TRUE(probeExec(QStringLiteral("INSERT INTO `%1` VALUES (1, 0), (2, 0)").arg(table)));
    const QString bump = QStringLiteral("UPDATE `%1` SET v = v + 1 WHERE id = %2").arg(table);
    std::promise<void> holdsRowTwo;
    std::thread other;
    {
        CDbTransaction tx(*m_api);
        ASSERT_TRUE(m_api->execute(bump.arg(1)));
        other = std::thread([&] {
            vexa_dbms::CDbBaseApi api(para());
            bool ok = api.open() && api.transaction();
            for (int id = 100; ok && id < 200; ++id)
                ok = api.execute(QStringLiteral("INSERT INTO `%1` VALUES (%2, 0)").arg(table).arg(id));
            ok = ok && api.execute(bump.arg(2));
            holdsRowTwo.set_value();
            // Waits for row 1 until the guard's session is rolled back.
            ok = ok && api.execute(bump.arg(1)) && api.commit();
            EXPECT_TRUE(ok) << api.getLastErrorString().toStdString();
        });
        holdsRowTwo.get_future().wait();
        QElapsedTimer waited;
        waited.start();
        while (probeValue(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE COMMAND = 'Query' AND INFO LIKE 'UPDATE%'")).toInt() == 0
               && waited.elapsed() < 10000)
            QThread::msleep(10);
        EXPECT_FALSE(m_api->execute(bump.arg(2)));
        EXPECT_EQ(m_api->getLastErrorNumber(), 1213) << m_api->getLastErrorString().toStdString();
        EXPECT_FALSE(tx.isActive());
        EXPECT_TRUE(tx.rollback());
    }
    other.join();
    {
        CDbTransaction tx(*m_api);
        ASSERT_TRUE(tx.isActive()) << m_api->getLastErrorString().toStdString();
        ASSERT_TRUE(m_api->execute(bump.arg(2)));
        ASSERT_TRUE(tx.commit()) << m_api->getLastErrorString().toStdString();
    }
    EXPECT_EQ(probeRows(QStringLiteral("SELECT id, v FROM `%1` WHERE id < 3 ORDER BY id").arg(table)),
              (Rows{{1, 1}, {2, 2}}));
    {
        CDbTransaction tx(*m_api);
        ASSERT_TRUE(m_api->execute(bump.arg(1)));
        ASSERT_TRUE(m_api->execute(QStringLiteral("CREATE TABLE IF NOT EXISTS `%1` (id INT)").arg(table)));
        EXPECT_FALSE(tx.isActive());
        EXPECT_TRUE(tx.rollback());
    }
    EXPECT_EQ(probeValue(QStringLiteral("SELECT v FROM `%1` WHERE id = 1").arg(table)).toInt(), 2);
}
