// What each dialect sends after the connection opens, and what a failing session statement
// does to open(): a real server accepts all of them, so the failures need the stand-in.

#include "scripted_cases.h"

using namespace vexa_dbms;
using scripted::Failure;

namespace scripted_tests {
namespace {

class SessionSetupTest : public ScriptedTestWithParam<DialectCase> {
};

TEST_P(SessionSetupTest, EveryOpeningRunsTheSessionStatementsOnce)
{
    const DialectCase &dialect = GetParam();
    CDbBaseApi api(standInPara(dialect.type));

    ASSERT_TRUE(api.open());
    EXPECT_EQ(script().executed(), dialect.sessionStatements);
    EXPECT_EQ(api.getLastSqlString(), dialect.sessionStatements.isEmpty() ? QString() : dialect.sessionStatements.last());
    EXPECT_EQ(api.getDatabase()->connectOptions(), dialect.connectOptions);

    // Already open: nothing reaches the driver again.
    ASSERT_TRUE(api.open());
    EXPECT_EQ(script().executed(), dialect.sessionStatements);
    EXPECT_EQ(eventsOfKind(QStringLiteral("open")).size(), 1);

    api.close();
    ASSERT_TRUE(api.open());
    EXPECT_EQ(script().executed(), dialect.sessionStatements + dialect.sessionStatements);
    const QList<scripted::Event> opens = eventsOfKind(QStringLiteral("open"));
    ASSERT_EQ(opens.size(), 2);
    for (const scripted::Event &open : opens) {
        EXPECT_EQ(open.connectOptions, dialect.connectOptions);
        EXPECT_EQ(open.driverName, dialect.driverName);
    }
}

INSTANTIATE_TEST_SUITE_P(AllTypes, SessionSetupTest, ::testing::ValuesIn(allDialects()), dialectLabel);

struct SessionFailureCase {
    const char *label;
    EDbType type;
    QString failing;
    bool openResult;
    QStringList sent;
};

void PrintTo(const SessionFailureCase &c, std::ostream *os)
{
    *os << c.label;
}

class SessionFailureTest : public ScriptedTestWithParam<SessionFailureCase> {
};

TEST_P(SessionFailureTest, FailingStatementDecidesOpenWhileTheConnectionStaysOpen)
{
    const SessionFailureCase &c = GetParam();
    CDbBaseApi api(standInPara(c.type));
    script().failStatement(c.failing, Failure(QStringLiteral("refused by the stand-in"), QStringLiteral("1227")));

    EXPECT_EQ(api.open(), c.openResult);
    EXPECT_EQ(script().executed(), c.sent);
    EXPECT_EQ(api.getLastSqlString(), c.sent.last());
    EXPECT_EQ(api.getLastErrorSqlString(), c.failing);
    EXPECT_EQ(api.getLastErrorString(), QStringLiteral("refused by the stand-in"));
    EXPECT_EQ(api.getLastErrorNumber(), 1227);

    // The Qt connection opened before the session statement failed, and stays open.
    EXPECT_TRUE(api.isOpen());
    EXPECT_TRUE(api.open());
    EXPECT_EQ(script().executed(), c.sent);
    EXPECT_EQ(api.getLastErrorSqlString(), c.failing);
}

const QString kUse = QStringLiteral("use plant");
const QString kNames = QStringLiteral("set names 'utf8'");
const QString kStrict = QStringLiteral("SET SESSION innodb_strict_mode = 'OFF'");
const QString kSearchPath = QStringLiteral("SET search_path TO kelmoran;");

INSTANTIATE_TEST_SUITE_P(
    Dialects, SessionFailureTest,
    ::testing::Values(
        SessionFailureCase{"MySqlUseDatabase", DB_MYSQL, kUse, false, {kUse}},
        SessionFailureCase{"MySqlSetNames", DB_MYSQL, kNames, false, {kUse, kNames}},
        SessionFailureCase{"MySqlStrictMode", DB_MYSQL, kStrict, true, {kUse, kNames, kStrict}},
        SessionFailureCase{"OpenGaussSearchPath", DB_OPENGAUSS, kSearchPath, false, {kSearchPath}},
        SessionFailureCase{"KingbaseSearchPath", DB_KINGBASE, kSearchPath, false, {kSearchPath}}),
    [](const ::testing::TestParamInfo<SessionFailureCase> &info) { return std::string(info.param.label); });

} // namespace
} // namespace scripted_tests
