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

// A plain name is selected as it is; any other as one quoted identifier, backticks doubled.
using MysqlDatabaseSelection = ScriptedTest;

TEST_F(MysqlDatabaseSelection, NamesThatNeedItAreQuoted)
{
    const struct {
        QString name;
        QString statement;
    } cases[] = {
        {QStringLiteral("plant_2$"), QStringLiteral("use plant_2$")},
        {QStringLiteral("dbapi-test"), QStringLiteral("use `dbapi-test`")},
        {QStringLiteral("my plant"), QStringLiteral("use `my plant`")},
        {QStringLiteral("2024"), QStringLiteral("use `2024`")},
        {QStringLiteral("x`; DROP DATABASE y; --"), QStringLiteral("use `x``; DROP DATABASE y; --`")},
        {QStringLiteral("工厂"), QStringLiteral("use `工厂`")},
    };
    for (const auto &c : cases) {
        script().reset();
        vexa_dbms::CDbPara para = standInPara(DB_MYSQL);
        para.setDatabaseName(c.name);
        CDbBaseApi api(para);
        ASSERT_TRUE(api.open());
        ASSERT_FALSE(script().executed().isEmpty());
        EXPECT_EQ(script().executed().first(), c.statement);
    }
}

INSTANTIATE_TEST_SUITE_P(AllTypes, SessionSetupTest, ::testing::ValuesIn(allDialects()), dialectLabel);

struct SessionFailureCase {
    const char *label;
    EDbType type;
    QStringList failing;
    bool openResult;
    QStringList sent;
};

void PrintTo(const SessionFailureCase &c, std::ostream *os)
{
    *os << c.label;
}

class SessionFailureTest : public ScriptedTestWithParam<SessionFailureCase> {
protected:
    static QStringList fullSetUp(EDbType type)
    {
        for (const DialectCase &dialect : allDialects()) {
            if (dialect.type == type)
                return dialect.sessionStatements;
        }
        return {};
    }
};

// A failed set-up closes the connection, so statements never run on a session without it, and
// the next open() sets the whole session up again; a step that may fail leaves it open.
TEST_P(SessionFailureTest, FailingStatementDecidesOpenAndAFailedSetUpClosesTheConnection)
{
    const SessionFailureCase &c = GetParam();
    CDbBaseApi api(standInPara(c.type));
    for (const QString &statement : c.failing)
        script().failStatement(statement, Failure(QStringLiteral("refused by the stand-in"), QStringLiteral("1227")));

    EXPECT_EQ(api.open(), c.openResult);
    EXPECT_EQ(script().executed(), c.sent);
    EXPECT_EQ(api.getLastSqlString(), c.sent.last());
    // The failed statement's record survives the closing.
    EXPECT_EQ(api.getLastErrorSqlString(), c.failing.last());
    EXPECT_EQ(api.getLastErrorString(), QStringLiteral("refused by the stand-in"));
    EXPECT_EQ(api.getLastErrorNumber(), 1227);
    EXPECT_EQ(api.getLastErrorCode(), QStringLiteral("1227"));

    if (c.openResult) {
        EXPECT_TRUE(api.isOpen());
        EXPECT_TRUE(api.open());
        EXPECT_EQ(script().executed(), c.sent);
        EXPECT_TRUE(eventsOfKind(QStringLiteral("close")).isEmpty());
        return;
    }

    EXPECT_FALSE(api.getDatabase()->isOpen());
    EXPECT_EQ(eventsOfKind(QStringLiteral("close")).size(), 1);
    EXPECT_FALSE(api.isOpen());
    EXPECT_EQ(api.getLastErrorString(), QStringLiteral("数据库未打开"));

    // Every later open() connects again and runs the whole sequence.
    EXPECT_FALSE(api.open());
    EXPECT_EQ(script().executed(), c.sent + c.sent);
    EXPECT_EQ(eventsOfKind(QStringLiteral("open")).size(), 2);
    EXPECT_FALSE(api.getDatabase()->isOpen());

    script().reset();
    EXPECT_TRUE(api.open()) << api.getLastErrorString().toStdString();
    EXPECT_EQ(script().executed(), fullSetUp(c.type));
    EXPECT_TRUE(api.isOpen());
}

const QString kUse = QStringLiteral("use plant");
const QString kNames = QStringLiteral("set names 'utf8mb4'");
const QString kOldNames = QStringLiteral("set names 'utf8'");
const QString kStrict = QStringLiteral("SET SESSION innodb_strict_mode = 'OFF'");
const QString kSearchPath = QStringLiteral("SET search_path TO kelmoran;");
const QString kQuiet = QStringLiteral("SET escape_string_warning = off");

INSTANTIATE_TEST_SUITE_P(
    Dialects, SessionFailureTest,
    ::testing::Values(
        SessionFailureCase{"MySqlUseDatabase", DB_MYSQL, {kUse}, false, {kUse}},
        // A server without utf8mb4 keeps working in the three-byte utf8.
        SessionFailureCase{"MySqlUtf8mb4RefusedFallsBackToUtf8", DB_MYSQL, {kNames}, true,
                           {kUse, kNames, kOldNames, kStrict}},
        SessionFailureCase{"MySqlBothCharacterSetsRefused", DB_MYSQL, {kNames, kOldNames}, false,
                           {kUse, kNames, kOldNames}},
        SessionFailureCase{"MySqlStrictMode", DB_MYSQL, {kStrict}, true, {kUse, kNames, kStrict}},
        SessionFailureCase{"OpenGaussSearchPath", DB_OPENGAUSS, {kSearchPath}, false, {kQuiet, kSearchPath}},
        SessionFailureCase{"KingbaseSearchPath", DB_KINGBASE, {kSearchPath}, false, {kQuiet, kSearchPath}},
        // A server without the setting prints no such warning; the session is usable.
        SessionFailureCase{"OpenGaussEscapeWarning", DB_OPENGAUSS, {kQuiet}, true, {kQuiet, kSearchPath}},
        SessionFailureCase{"KingbaseEscapeWarning", DB_KINGBASE, {kQuiet}, true, {kQuiet, kSearchPath}}),
    [](const ::testing::TestParamInfo<SessionFailureCase> &info) { return std::string(info.param.label); });

} // namespace
} // namespace scripted_tests
