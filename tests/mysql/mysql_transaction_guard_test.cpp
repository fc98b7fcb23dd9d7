// CDbTransaction on MariaDB, where a second BEGIN would silently commit the open transaction.

#include "mysql_fixture.h"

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
