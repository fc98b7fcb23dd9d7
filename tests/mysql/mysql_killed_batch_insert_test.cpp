// A connection killed while a batched insert runs inside a transaction: the call reports the
// loss with the batch that was cut off, the facade asks for a reconnect, close() and open()
// recover, and the server has dropped every row of that transaction.

#include "mysql_fixture.h"
#include "session_killer.h"

using namespace vexa_dbms;

namespace {

constexpr int kRows = 30;
constexpr int kBatch = 10;
constexpr int kSleepingRow = 15; // in the second batch

class MysqlKilledBatchInsert : public MysqlTest
{
protected:
    QList<QList<QVariant>> rows() const
    {
        QList<QList<QVariant>> rows;
        for (int id = 1; id <= kRows; ++id)
            rows << QList<QVariant>{id, QStringLiteral("r%1").arg(id)};
        return rows;
    }

    // The statement the library writes for rows first..last.
    QString batchSql(const QString &table, int first, int last) const
    {
        QString sql = QStringLiteral("INSERT INTO %1 (%2,%3) VALUES ")
                          .arg(m_api->addQuoteMarks(table), m_api->addQuoteMarks(QStringLiteral("id")),
                               m_api->addQuoteMarks(QStringLiteral("v")));
        for (int id = first; id <= last; ++id)
            sql += QStringLiteral("('%1','r%1'),").arg(id);
        sql.chop(1);
        return sql;
    }
};

TEST_F(MysqlKilledBatchInsert, LossReportedReconnectRecoversNoRowRemains)
{
    const QString table = createTable(QStringLiteral("killed_batch"), QStringLiteral("id INT PRIMARY KEY, v VARCHAR(20)"));
    // The server sleeps inside the second batch, so the kill lands while it runs.
    ASSERT_TRUE(probeExec(QStringLiteral("CREATE TRIGGER `%1_sleep` BEFORE INSERT ON `%1` FOR EACH ROW "
                                         "BEGIN IF NEW.id = %2 THEN DO SLEEP(30); END IF; END")
                              .arg(table)
                              .arg(kSleepingRow)));
    const qlonglong id = connectionId(*m_api);
    ASSERT_GT(id, 0);

    ASSERT_TRUE(m_api->transaction()) << m_api->getLastErrorString().toStdString();
    const QString inProcessList = QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1").arg(id);
    bool ok;
    QString killerFailure;
    {
        SessionKiller killer(QStringLiteral("QMYSQL"), m_settings, inProcessList + QStringLiteral(" AND STATE = 'User sleep'"),
                             QStringLiteral("KILL %1").arg(id), inProcessList);
        ok = m_api->insert(table, {QStringLiteral("id"), QStringLiteral("v")}, rows(), kBatch);
        killer.join();
        killerFailure = killer.failure();
    }
    ASSERT_TRUE(killerFailure.isEmpty()) << killerFailure.toStdString();

    EXPECT_FALSE(ok);
    const QString cutOff = batchSql(table, kBatch + 1, 2 * kBatch);
    EXPECT_EQ(m_api->getLastErrorSqlString(), cutOff);
    EXPECT_EQ(m_api->getLastSqlString(), cutOff);
    EXPECT_EQ(m_api->getLastErrorNumber(), 2013);
    EXPECT_EQ(m_api->getLastErrorCode(), QStringLiteral("2013"));
    EXPECT_TRUE(m_api->getLastErrorString().contains(QStringLiteral("Lost connection"), Qt::CaseInsensitive))
        << m_api->getLastErrorString().toStdString();
    EXPECT_TRUE(m_api->needReconnect());

    m_api->close();
    ASSERT_TRUE(m_api->open()) << m_api->getLastErrorString().toStdString();
    EXPECT_NE(connectionId(*m_api), id);
    // The first batch was sent, but only inside the transaction the server rolled back.
    EXPECT_EQ(probeValue(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(table)).toInt(), 0);
    EXPECT_EQ(apiValue(*m_api, QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(table)).toInt(), 0);

    // The reopened connection works: the same rows go in, without the sleeping trigger.
    ASSERT_TRUE(probeExec(QStringLiteral("DROP TRIGGER `%1_sleep`").arg(table)));
    ASSERT_TRUE(m_api->insert(table, {QStringLiteral("id"), QStringLiteral("v")}, rows(), kBatch))
        << m_api->getLastErrorString().toStdString();
    EXPECT_EQ(probeValue(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(table)).toInt(), kRows);
}

} // namespace
