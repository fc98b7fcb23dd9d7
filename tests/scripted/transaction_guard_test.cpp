// CDbTransaction when the database refuses its calls, on every database type: a commit that fails
// is rolled back at once and keeps its own failure as the error state; a begin that fails leaves
// a guard that sends nothing more.

#include "scripted_cases.h"

#include <memory>

using namespace vexa_dbms;
using scripted::Failure;

namespace scripted_tests {
namespace {

class TransactionGuardTest : public ScriptedTestWithParam<DialectCase> {
protected:
    void SetUp() override
    {
        ScriptedTestWithParam::SetUp();
        ASSERT_TRUE(api.open());
        script().reset();
    }

    QStringList transactionEvents() const
    {
        QStringList kinds;
        for (const scripted::Event &event : script().events()) {
            if (event.kind.endsWith(QLatin1String("Transaction")))
                kinds << event.kind;
        }
        return kinds;
    }

    CDbBaseApi api{standInPara(GetParam().type)};
};

TEST_P(TransactionGuardTest, FailingCommitRollsBackAndKeepsTheCommitsFailure)
{
    const QString text = QStringLiteral("could not serialize access");
    script().failCommit(Failure(text, QStringLiteral("4711")));
    {
        CDbTransaction tx(api);
        ASSERT_TRUE(tx.isActive());
        ASSERT_TRUE(api.execute(QStringLiteral("INSERT INTO t VALUES (1)")));
        EXPECT_FALSE(tx.commit());
        EXPECT_FALSE(tx.isActive());
        EXPECT_EQ(api.getLastErrorSqlString(), QStringLiteral("commit;"));
        EXPECT_EQ(api.getLastErrorString(), text);
        EXPECT_EQ(api.getLastErrorNumber(), 4711);
    }
    EXPECT_EQ(transactionEvents(), (QStringList{QStringLiteral("beginTransaction"), QStringLiteral("commitTransaction"),
                                               QStringLiteral("rollbackTransaction")}))
        << "one rollback right after the commit, none from the destructor";
    EXPECT_EQ(api.getLastErrorString(), text);
}

TEST_P(TransactionGuardTest, FailingBeginLeavesAGuardThatSendsNothing)
{
    script().failTransaction(Failure(QStringLiteral("too many transactions"), QStringLiteral("99")));
    {
        CDbTransaction tx(api);
        EXPECT_FALSE(tx.isActive());
        EXPECT_EQ(api.getLastErrorSqlString(), QStringLiteral("start transaction;"));
        EXPECT_EQ(api.getLastErrorNumber(), 99);
        EXPECT_FALSE(tx.commit());
        EXPECT_EQ(api.getLastErrorString(), QStringLiteral("事务未开始或已结束"));
    }
    EXPECT_EQ(transactionEvents(), QStringList{QStringLiteral("beginTransaction")});
}

// A rollback that fails leaves the guard active, so that its destructor tries once more.
TEST_P(TransactionGuardTest, FailingRollbackIsReportedAndTriedAgainAtTheEnd)
{
    script().failRollback(Failure(QStringLiteral("connection busy"), QStringLiteral("12")));
    {
        CDbTransaction tx(api);
        EXPECT_FALSE(tx.rollback());
        EXPECT_EQ(api.getLastErrorSqlString(), QStringLiteral("rollback;"));
        EXPECT_TRUE(tx.isActive());
    }
    EXPECT_EQ(transactionEvents(), (QStringList{QStringLiteral("beginTransaction"), QStringLiteral("rollbackTransaction"),
                                               QStringLiteral("rollbackTransaction")}));
}

INSTANTIATE_TEST_SUITE_P(AllTypes, TransactionGuardTest, ::testing::ValuesIn(allDialects()), dialectLabel);

} // namespace
} // namespace scripted_tests
