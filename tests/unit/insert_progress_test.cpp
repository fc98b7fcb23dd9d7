// The rows form of insert with a progress function, on a real SQLite file: when it is asked,
// what a false answer leaves in the table and in the error state, and that the caller's
// transaction decides about the rows already sent.

#include "sqlite_file_fixture.h"

#include <stdexcept>
#include <utility>
#include <vector>

using namespace vexa_dbms;
using namespace unit_support;

namespace {

const QString kCancelled = QStringLiteral("insert已被调用方取消");

class InsertProgress : public SqliteFileTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SqliteFileTest::SetUp());
        m_db.setDbPara(sqlitePara(filePath(QStringLiteral("progress.db"))));
        ASSERT_TRUE(m_db.open()) << m_db.getLastErrorString().toStdString();
        ASSERT_TRUE(m_db.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)")));
        for (int id = 1; id <= 10; ++id)
            m_rows << QList<QVariant>{id, QStringLiteral("row %1").arg(id)};
    }

    int rowCount()
    {
        QSqlQuery query;
        EXPECT_TRUE(m_db.execute(QStringLiteral("SELECT COUNT(*) FROM t"), query));
        return query.next() ? query.value(0).toInt() : -1;
    }

    // Records every call and answers false from the call numbered stopAt (from 1) on.
    std::function<bool(int, int)> recorder(int stopAt = 0)
    {
        return [this, stopAt](int done, int total) {
            m_calls.emplace_back(done, total);
            return stopAt == 0 || static_cast<int>(m_calls.size()) < stopAt;
        };
    }

    const QList<QString> m_cols{QStringLiteral("id"), QStringLiteral("v")};
    QList<QList<QVariant>> m_rows;
    std::vector<std::pair<int, int>> m_calls;
    CDbBaseApi m_db;
};

TEST_F(InsertProgress, IsAskedAfterEachBatchWithTheRowsSentSoFar)
{
    ASSERT_TRUE(m_db.insert(QStringLiteral("t"), m_cols, m_rows, 3, recorder()));
    const std::vector<std::pair<int, int>> expected{{3, 10}, {6, 10}, {9, 10}, {10, 10}};
    EXPECT_EQ(m_calls, expected);
    EXPECT_EQ(rowCount(), 10);
}

TEST_F(InsertProgress, FalseStopsBeforeTheNextBatchWithTheCancelRefusal)
{
    ASSERT_FALSE(m_db.execute(QStringLiteral("SELEC 1"))); // a driver failure to be replaced
    EXPECT_FALSE(m_db.insert(QStringLiteral("t"), m_cols, m_rows, 3, recorder(2)));
    EXPECT_EQ(m_calls.size(), 2u);
    EXPECT_EQ(m_db.getLastErrorString(), kCancelled);
    EXPECT_EQ(m_db.getLastErrorNumber(), -1);
    EXPECT_EQ(m_db.getLastErrorSqlString(), QString());
    EXPECT_EQ(m_db.getLastErrorCode(), QString());
    EXPECT_TRUE(m_db.getLastSqlString().endsWith(QStringLiteral("('6','row 6')")))
        << "the last SQL text is the last batch sent: " << m_db.getLastSqlString().toStdString();
    EXPECT_EQ(rowCount(), 6) << "the two batches sent stay without a transaction";
}

// An exception never leaves insert(): it stops the call as false does.
TEST_F(InsertProgress, AThrowingFunctionStopsTheCallAsFalseDoes)
{
    int calls = 0;
    const auto throwing = [&calls](int, int) -> bool {
        ++calls;
        throw std::runtime_error("progress");
    };
    bool inserted = true;
    EXPECT_NO_THROW(inserted = m_db.insert(QStringLiteral("t"), m_cols, m_rows, 3, throwing));
    EXPECT_FALSE(inserted);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(m_db.getLastErrorString(), kCancelled);
    EXPECT_EQ(rowCount(), 3);
}

TEST_F(InsertProgress, TheCallersTransactionDecidesAboutTheRowsSent)
{
    {
        CDbTransaction tx(m_db);
        EXPECT_FALSE(m_db.insert(QStringLiteral("t"), m_cols, m_rows, 4, recorder(1)));
        EXPECT_TRUE(tx.isActive());
    }
    EXPECT_EQ(rowCount(), 0);
    EXPECT_EQ(m_calls.size(), 1u);
}

TEST_F(InsertProgress, FalseAfterTheLastBatchChangesNothing)
{
    EXPECT_TRUE(m_db.insert(QStringLiteral("t"), m_cols, m_rows, 5, recorder(2)));
    EXPECT_EQ(m_calls.size(), 2u);
    EXPECT_EQ(rowCount(), 10);
}

// Not asked when nothing was sent or a batch failed; an empty function is no function.
TEST_F(InsertProgress, IsNotAskedWithoutASuccessfulBatch)
{
    QList<QList<QVariant>> shortRow = m_rows;
    shortRow[4] = {5};
    EXPECT_FALSE(m_db.insert(QStringLiteral("t"), m_cols, shortRow, 3, recorder()));
    EXPECT_TRUE(m_db.insert(QStringLiteral("t"), m_cols, {}, 3, recorder()));
    QList<QList<QVariant>> duplicate = m_rows;
    duplicate[0] = {2, QStringLiteral("again")};
    EXPECT_FALSE(m_db.insert(QStringLiteral("t"), m_cols, duplicate, 20, recorder()));
    EXPECT_NE(m_db.getLastErrorNumber(), -1);
    EXPECT_TRUE(m_calls.empty());

    EXPECT_TRUE(m_db.insert(QStringLiteral("t"), m_cols, m_rows, 3, std::function<bool(int, int)>()));
    EXPECT_EQ(rowCount(), 10);
}

} // namespace
