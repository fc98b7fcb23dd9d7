// The statement observer on every database type through the stand-in: the session set-up of
// open(), a failing transaction call under its label, and the observer surviving a change of
// database type.

#include "scripted_cases.h"

#include <vector>

using namespace vexa_dbms;
using scripted::Failure;

namespace scripted_tests {
namespace {

class StatementObserverTest : public ScriptedTestWithParam<DialectCase> {
protected:
    void SetUp() override
    {
        ScriptedTestWithParam::SetUp();
        api.setStatementObserver([this](const CDbStatementEvent &event) { events.push_back(event); });
    }

    QStringList texts() const
    {
        QStringList sql;
        for (const CDbStatementEvent &event : events)
            sql << event.m_sql;
        return sql;
    }

    CDbBaseApi api{standInPara(GetParam().type)};
    std::vector<CDbStatementEvent> events;
};

TEST_P(StatementObserverTest, SeesTheSessionSetUpAsTheDriverGotIt)
{
    ASSERT_TRUE(api.open());
    EXPECT_EQ(texts(), script().executed());
    EXPECT_EQ(texts(), GetParam().sessionStatements);
}

TEST_P(StatementObserverTest, FailingCommitIsSeenUnderItsLabelWithItsCode)
{
    ASSERT_TRUE(api.open());
    script().failCommit(Failure(QStringLiteral("serialization failure"), QStringLiteral("40001")));
    events.clear();
    ASSERT_TRUE(api.transaction());
    EXPECT_FALSE(api.commit());
    ASSERT_EQ(texts(), (QStringList{QStringLiteral("start transaction;"), QStringLiteral("commit;")}));
    EXPECT_TRUE(events.at(0).m_success);
    EXPECT_FALSE(events.at(1).m_success);
    EXPECT_EQ(events.at(1).m_errorKind, api.getLastErrorKind());
    EXPECT_EQ(events.at(1).m_errorNumber, 40001);
    EXPECT_EQ(events.at(1).m_errorCode, QStringLiteral("40001"));
    EXPECT_EQ(events.at(1).m_rowsAffected, -1);

    // The guard's rollback after its failed commit is seen too. The failed commit above left
    // the transaction open, as far as the facade knows: end it first.
    ASSERT_TRUE(api.rollback());
    events.clear();
    {
        CDbTransaction tx(api);
        EXPECT_FALSE(tx.commit());
    }
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("start transaction;"), QStringLiteral("commit;"),
                                    QStringLiteral("rollback;")}));
}

TEST_P(StatementObserverTest, StaysWhenAnotherTypeReplacesTheBackend)
{
    const EDbType other = GetParam().type == DB_ORACLE ? DB_MYSQL : DB_ORACLE;
    api.setDbPara(standInPara(other));
    ASSERT_TRUE(api.open());
    events.clear();
    EXPECT_TRUE(api.execute(QStringLiteral("SELECT 1 FROM DUAL")));
    EXPECT_EQ(texts(), QStringList{QStringLiteral("SELECT 1 FROM DUAL")});
}

INSTANTIATE_TEST_SUITE_P(AllTypes, StatementObserverTest, ::testing::ValuesIn(allDialects()), dialectLabel);

} // namespace
} // namespace scripted_tests
