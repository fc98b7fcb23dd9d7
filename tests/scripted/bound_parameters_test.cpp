// execute() with bound values on Oracle's driver name, which only the stand-in answers here: the
// values reach the driver through Qt's prepare, a wrong count reaches nothing, and a failure
// keeps the statement with its placeholders.

#include "scripted_cases.h"

using namespace vexa_dbms;
using scripted::Failure;

namespace scripted_tests {
namespace {

class OracleBoundTest : public ScriptedTest {
protected:
    void SetUp() override
    {
        ScriptedTest::SetUp();
        ASSERT_TRUE(api.open());
        script().reset();
    }

    CDbBaseApi api{standInPara(DB_ORACLE)};
};

TEST_F(OracleBoundTest, ValuesReachTheDriverThroughQtsBinding)
{
    const QString sql = QStringLiteral("INSERT INTO T (ID, NAME) VALUES (?, ?)");
    ASSERT_TRUE(api.execute(sql, {7, QStringLiteral("it's")}));
    // Qt's emulation writes the values with the driver's formatValue; the library only binds.
    EXPECT_EQ(script().executed(), QStringList{QStringLiteral("INSERT INTO T (ID, NAME) VALUES (7, 'it''s')")});
    EXPECT_EQ(api.getLastSqlString(), sql);
}

TEST_F(OracleBoundTest, WrongCountSendsNothingAndFailureKeepsThePlaceholders)
{
    const QString sql = QStringLiteral("UPDATE T SET NAME = ? WHERE ID = ?");
    EXPECT_FALSE(api.execute(sql, {QStringLiteral("x")}));
    EXPECT_EQ(api.getLastErrorString(), QStringLiteral("绑定参数个数与占位符个数不相等 [占位符个数=2,参数个数=1]"));
    EXPECT_TRUE(script().executed().isEmpty());

    script().failStatementStartingWith(QStringLiteral("UPDATE T"), Failure(QStringLiteral("ORA-00904: invalid identifier"), QStringLiteral("904")));
    EXPECT_FALSE(api.execute(sql, {QStringLiteral("secret"), 1}));
    EXPECT_EQ(api.getLastErrorSqlString(), sql);
    EXPECT_EQ(api.getLastErrorNumber(), 904);
    EXPECT_FALSE(api.getLastErrorString().contains(QStringLiteral("secret")));
}

} // namespace
} // namespace scripted_tests
