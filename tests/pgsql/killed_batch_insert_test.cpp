// A session terminated while a batched insert runs inside a transaction: the call reports the
// loss with the batch that was cut off, close() and open() recover, and the server has dropped
// every row of that transaction.

#include "pg_dialect_fixture.h"
#include "session_killer.h"

using namespace vexa_dbms;
using pgtest::kKingbase;
using pgtest::kOpenGauss;

namespace {

constexpr int kRows = 30;
constexpr int kBatch = 10;
constexpr int kSleepingRow = 15; // in the second batch

class KilledBatchInsert : public pgtest::OpenPgDialectTest
{
protected:
    void TearDown() override
    {
        PgDialectTest::TearDown(); // drops the table and with it the trigger
        if (!m_function.isEmpty() && db.open())
            db.execute(QStringLiteral("DROP FUNCTION IF EXISTS %1()").arg(m_function));
    }

    QList<QList<QVariant>> rows() const
    {
        QList<QList<QVariant>> rows;
        for (int id = 1; id <= kRows; ++id)
            rows << QList<QVariant>{id, QStringLiteral("r%1").arg(id)};
        return rows;
    }

    // The statement the library writes for rows first..last.
    QString batchSql(const QString &table, int first, int last)
    {
        QString sql = QStringLiteral("INSERT INTO %1 (%2,%3) VALUES ")
                          .arg(db.addQuoteMarks(table), db.addQuoteMarks(QStringLiteral("id")),
                               db.addQuoteMarks(QStringLiteral("v")));
        for (int id = first; id <= last; ++id)
            sql += QStringLiteral("('%1','r%1'),").arg(id);
        sql.chop(1);
        return sql;
    }

    int backendPid()
    {
        const QStringList pid = texts(QStringLiteral("SELECT pg_backend_pid()"));
        return pid.isEmpty() ? 0 : pid.first().toInt();
    }

    QString m_function;
};

TEST_P(KilledBatchInsert, LossReportedReopenRecoversNoRowRemains)
{
    const QString table = uniqueTableName(QStringLiteral("killed_batch"));
    ASSERT_NO_FATAL_FAILURE(createTable(table, QStringLiteral("id int PRIMARY KEY, v text")));
    // The server sleeps inside the second batch, so the termination lands while it runs.
    m_function = table + QStringLiteral("_sleep");
    ASSERT_TRUE(db.execute(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ "
                                          "BEGIN IF NEW.id = %2 THEN PERFORM pg_sleep(30); END IF; RETURN NEW; END $$")
                               .arg(m_function)
                               .arg(kSleepingRow)))
        << db.getLastErrorString().toStdString();
    ASSERT_TRUE(db.execute(QStringLiteral("CREATE TRIGGER sleep_in_batch BEFORE INSERT ON %1 FOR EACH ROW EXECUTE FUNCTION %2()")
                               .arg(table, m_function)))
        << db.getLastErrorString().toStdString();
    const int pid = backendPid();
    ASSERT_GT(pid, 0);

    ASSERT_TRUE(db.transaction()) << db.getLastErrorString().toStdString();
    const QString inActivity = QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid);
    bool ok;
    QString killerFailure;
    {
        SessionKiller killer(QStringLiteral("QPSQL"), settings, inActivity + QStringLiteral(" AND wait_event = 'PgSleep'"),
                             QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid), inActivity);
        ok = db.insert(table, {QStringLiteral("id"), QStringLiteral("v")}, rows(), kBatch);
        killer.join();
        killerFailure = killer.failure();
    }
    ASSERT_TRUE(killerFailure.isEmpty()) << killerFailure.toStdString();

    EXPECT_FALSE(ok);
    const QString cutOff = batchSql(table, kBatch + 1, 2 * kBatch);
    EXPECT_EQ(db.getLastErrorSqlString(), cutOff);
    EXPECT_EQ(db.getLastSqlString(), cutOff);
    EXPECT_TRUE(db.getLastErrorString().contains(QStringLiteral("terminating connection due to administrator command")))
        << db.getLastErrorString().toStdString();
    EXPECT_EQ(db.getLastErrorCode(), QStringLiteral("57P01"));
    EXPECT_EQ(db.getLastErrorNumber(), 0); // 57P01 is no integer
    EXPECT_TRUE(db.needReconnect());

    db.close();
    ASSERT_TRUE(db.open()) << db.getLastErrorString().toStdString();
    EXPECT_NE(backendPid(), pid);
    // The first batch was sent, but only inside the transaction the server rolled back.
    EXPECT_EQ(texts(QStringLiteral("SELECT count(*) FROM ") + table), QStringList{QStringLiteral("0")});

    // The reopened session works, search path included: the same rows go in without the trigger.
    ASSERT_TRUE(db.execute(QStringLiteral("DROP TRIGGER sleep_in_batch ON ") + table));
    ASSERT_TRUE(db.insert(table, {QStringLiteral("id"), QStringLiteral("v")}, rows(), kBatch))
        << db.getLastErrorString().toStdString();
    EXPECT_EQ(texts(QStringLiteral("SELECT count(*) FROM ") + table), QStringList{QString::number(kRows)});
}

INSTANTIATE_TEST_SUITE_P(Dialects, KilledBatchInsert, ::testing::Values(kOpenGauss, kKingbase), pgtest::dialectName);

} // namespace
