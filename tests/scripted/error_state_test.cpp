// The error-state convention on every database type, with failures no real server gives on
// demand: a failing transaction call, an open failing with a chosen code, any error number.

#include "scripted_cases.h"

#include <QtSql/QSqlDatabase>

#include <memory>

using namespace vexa_dbms;
using scripted::Failure;
using scripted::Script;

namespace scripted_tests {
namespace {

// Runs each test once per database type on a facade that is configured but not yet open. The state
// under test has two parts that move separately: the last SQL text, and the record of the last
// failure, made of its SQL text, message and number.
class ErrorStateTest : public ScriptedTestWithParam<DialectCase> {
protected:
    void SetUp() override
    {
        // The script is one object shared by the whole program, so rules and events of an earlier
        // test would still be there without this reset.
        ScriptedTestWithParam::SetUp();
        api.setDbPara(standInPara(GetParam().type));
    }

    // Opens (or finds open) and forgets what the opening sent and any rules set so far.
    bool openAfresh()
    {
        // The order matters: resetting after the opening drops session statements such as "use
        // plant" from executed(), so tests see only what they send themselves. The opening itself
        // still runs under the rules left from before. The result is returned because ASSERT
        // macros cannot be used in a function that returns a value.
        const bool opened = api.open();
        script().reset();
        return opened;
    }

    // Failures are reported at the lines in here, so callers that loop add a SCOPED_TRACE to tell
    // which case failed.
    void expectErrorState(const QString &lastSql, const QString &errorSql, const QString &text,
                          int number)
    {
        EXPECT_EQ(api.getLastSqlString(), lastSql);
        EXPECT_EQ(api.getLastErrorSqlString(), errorSql);
        EXPECT_EQ(api.getLastErrorString(), text);
        EXPECT_EQ(api.getLastErrorNumber(), number);
    }

    CDbBaseApi api;
};

// Ties a facade call to the script rule that makes it fail and to the event the driver logs for
// it. The label is compared literally, semicolon included.
struct TransactionCall {
    const char *label;
    void (Script::*fail)(const Failure &);
    bool (CDbBaseApi::*call)();
    const char *driverEvent;
};

TEST_P(ErrorStateTest, FailingTransactionCallKeepsItsLabelAsBothSqlTexts)
{
    const TransactionCall calls[] = {
        {"start transaction;", &Script::failTransaction, &CDbBaseApi::transaction, "beginTransaction"},
        {"commit;", &Script::failCommit, &CDbBaseApi::commit, "commitTransaction"},
        {"rollback;", &Script::failRollback, &CDbBaseApi::rollback, "rollbackTransaction"},
    };
    // Raised before each use, so the three calls fail with 4101, 4102 and 4103. A number left over
    // from the previous call can then not pass for the new one.
    int code = 4100;
    for (const TransactionCall &c : calls) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(openAfresh());
        const QString text = QStringLiteral("%1 refused by the stand-in").arg(QLatin1String(c.label));
        (script().*c.fail)(Failure(text, QString::number(++code)));

        // The inner parentheses are required, as a call binds tighter than the member pointer
        // operator. Commit and rollback run here without a transaction begun and must still reach
        // the driver.
        EXPECT_FALSE((api.*c.call)());
        expectErrorState(QLatin1String(c.label), QLatin1String(c.label), text, code);
        // The label is a record only: the driver's own transaction call ran, no SQL text.
        EXPECT_TRUE(script().executed().isEmpty());
        EXPECT_EQ(eventsOfKind(QLatin1String(c.driverEvent)).size(), 1);
    }
}

TEST_P(ErrorStateTest, FailedOpenRecordsTheDriverErrorWithoutSql)
{
    ASSERT_TRUE(openAfresh());
    // One failure followed by one success gives both SQL texts a known value: "select broken" as
    // the failed one, "select 1" as the last one. The failing open must then empty the first and
    // keep the second.
    script().failStatement(QStringLiteral("select broken"), Failure(QStringLiteral("no such column"), QStringLiteral("17")));
    EXPECT_FALSE(api.execute(QStringLiteral("select broken")));
    EXPECT_TRUE(api.execute(QStringLiteral("select 1")));
    api.close();

    script().reset();
    script().failOpen(Failure(QStringLiteral("host unreachable"), QStringLiteral("2003")));
    EXPECT_FALSE(api.open());
    expectErrorState(QStringLiteral("select 1"), QString(), QStringLiteral("host unreachable"), 2003);
    EXPECT_FALSE(api.isOpen());
    EXPECT_TRUE(script().executed().isEmpty());
    // Connect options are set on every attempt, a failing one too.
    const QList<scripted::Event> opens = eventsOfKind(QStringLiteral("open"));
    ASSERT_EQ(opens.size(), 1);
    EXPECT_EQ(opens.first().connectOptions, GetParam().connectOptions);
}

enum class FailingStep { Statement, Commit, Open };

// The flag says what MySQL does with the code; whether a type decorates at all comes from its
// DialectCase, and both must hold for the prefix to be expected.
struct DecorationCase {
    const char *what;
    FailingStep step;
    const char *code;
    bool decoratedOnMySql;
};

TEST_P(ErrorStateTest, DuplicateKeyTextIsPrefixedOnMySqlOnly)
{
    // The row with 1061 fails with this same text and must stay undecorated, which shows that the
    // number decides and not the wording.
    const QString driverText = QStringLiteral("Duplicate entry '1' for key 'PRIMARY'");
    const QString statement = QStringLiteral("INSERT INTO t (id) VALUES ('1')");
    const DecorationCase cases[] = {
        {"statement 1062", FailingStep::Statement, "1062", true},
        {"statement 1061", FailingStep::Statement, "1061", false},
        {"commit 1062", FailingStep::Commit, "1062", true},
        {"open 1062", FailingStep::Open, "1062", true},
    };
    for (const DecorationCase &c : cases) {
        SCOPED_TRACE(c.what);
        const Failure failure(driverText, QLatin1String(c.code));
        // Starts as true, so a step that never assigned it would fail the check after the switch.
        bool result = true;
        switch (c.step) {
        case FailingStep::Statement:
            ASSERT_TRUE(openAfresh());
            script().failStatement(statement, failure);
            result = api.execute(statement);
            break;
        case FailingStep::Commit:
            ASSERT_TRUE(openAfresh());
            script().failCommit(failure);
            result = api.commit();
            break;
        case FailingStep::Open:
            // On a connection that is already open, open() does not reach the driver and the
            // failure would never be met.
            api.close();
            script().reset();
            script().failOpen(failure);
            result = api.open();
            break;
        }
        EXPECT_FALSE(result);
        // With 1062 this is true on MySQL, and the message gains the prefix line; on Oracle the
        // second flag is false and the driver's text must come through unchanged.
        const bool decorated = c.decoratedOnMySql && GetParam().decoratesDuplicateKey;
        EXPECT_EQ(api.getLastErrorString(),
                  decorated ? QStringLiteral("主键冲突\n") + driverText : driverText);
        EXPECT_EQ(api.getLastErrorNumber(), QString::fromLatin1(c.code).toInt());
        // The reset must precede this open(), or a failOpen rule still set could refuse it. It
        // also has to happen here, because openAfresh() opens before it resets.
        script().reset();
        ASSERT_TRUE(api.open());
    }
}

TEST_P(ErrorStateTest, SuccessAfterFailureChangesOnlyTheLastSql)
{
    ASSERT_TRUE(openAfresh());
    script().failStatement(QStringLiteral("delete from gone"), Failure(QStringLiteral("no such table"), QStringLiteral("942")));
    EXPECT_FALSE(api.execute(QStringLiteral("delete from gone")));

    // From here on the last SQL moves with each successful call while the record of the failure
    // stands still. Callers must therefore judge success by the returned value, not by an empty
    // error string.
    EXPECT_TRUE(api.execute(QStringLiteral("select 2")));
    expectErrorState(QStringLiteral("select 2"), QStringLiteral("delete from gone"), QStringLiteral("no such table"), 942);
    EXPECT_TRUE(api.transaction());
    expectErrorState(QStringLiteral("start transaction;"), QStringLiteral("delete from gone"), QStringLiteral("no such table"), 942);
    EXPECT_TRUE(api.commit());
    expectErrorState(QStringLiteral("commit;"), QStringLiteral("delete from gone"), QStringLiteral("no such table"), 942);
}

TEST_P(ErrorStateTest, ExecuteSendsAndRecordsTheTextExactlyAsGiven)
{
    // Each text would be altered by a common shortcut: trimming would eat the outer blanks and the
    // newline, QString::arg() would replace %1 and %4, and a Latin-1 conversion would lose the
    // Chinese characters.
    const QString texts[] = {
        QStringLiteral("select 1 "),
        QStringLiteral("  select '%1', '%4'\t-- 中文\n"),
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        ASSERT_TRUE(openAfresh());
        EXPECT_TRUE(api.execute(text));
        EXPECT_EQ(script().executed(), QStringList{text});
        EXPECT_EQ(api.getLastSqlString(), text);

        // The same text is now made to fail, since the failed SQL is recorded separately from the
        // last SQL and must be just as exact.
        script().failStatement(text, Failure(QStringLiteral("refused"), QStringLiteral("1064")));
        EXPECT_FALSE(api.execute(text));
        EXPECT_EQ(api.getLastErrorSqlString(), text);
    }
}

TEST_P(ErrorStateTest, OpenHandsTheParametersToTheDriver)
{
    ASSERT_TRUE(api.open());
    api.close();
    const QString connectionName = api.getDatabase()->connectionName();
    // Each connection field differs from standInPara(), so a stale one shows. The new password
    // contains the old one, which lets the contains() checks below catch either of them.
    api.setDbPara(CDbPara(GetParam().type, QStringLiteral("10.9.8.7"), QStringLiteral("other_db"),
                          QStringLiteral("second_user"), standInPassword() + QStringLiteral("2"), 5432));
    ASSERT_TRUE(api.open());

    const QList<scripted::Event> opens = eventsOfKind(QStringLiteral("open"));
    ASSERT_EQ(opens.size(), 2);
    EXPECT_EQ(opens.at(0).host, QStringLiteral("10.1.2.3"));
    EXPECT_EQ(opens.at(0).database, QStringLiteral("plant"));
    EXPECT_EQ(opens.at(0).user, QStringLiteral("operator"));
    EXPECT_EQ(opens.at(0).port, 4321);
    // New parameters reach the driver at the next open of the closed connection, same name.
    EXPECT_EQ(opens.at(1).host, QStringLiteral("10.9.8.7"));
    EXPECT_EQ(opens.at(1).database, QStringLiteral("other_db"));
    EXPECT_EQ(opens.at(1).user, QStringLiteral("second_user"));
    EXPECT_EQ(opens.at(1).port, 5432);
    EXPECT_EQ(api.getDatabase()->connectionName(), connectionName);

    // Covers both openings and the session statements they sent, as the script was not reset in
    // between.
    for (const scripted::Event &event : script().events()) {
        SCOPED_TRACE(event.kind.toStdString());
        EXPECT_EQ(event.driverName, GetParam().driverName);
        if (event.kind == QLatin1String("open")) {
            EXPECT_TRUE(event.passwordGiven);
            EXPECT_EQ(event.connectOptions, GetParam().connectOptions);
        }
        // Compared by contains() so a failure message never shows the password.
        for (const QString &field : {event.text, event.connectOptions, event.host, event.database, event.user})
            EXPECT_FALSE(field.contains(standInPassword()));
    }
    EXPECT_FALSE(api.getLastSqlString().contains(standInPassword()));
    EXPECT_FALSE(api.getDatabase()->connectOptions().contains(standInPassword()));
}

TEST_P(ErrorStateTest, NeedReconnectOnlyForLostMySqlConnections)
{
    // The flag holds for MySQL alone: the check combines it with the dialect's own, so 2006 must
    // ask for a reconnect there and must not on Oracle, SQLite or the PostgreSQL types.
    const struct {
        const char *code;
        bool lostConnection;
    } cases[] = {{"2006", true}, {"2013", true}, {"1062", false}, {"1213", false},
                 // No connection to the server: as a lost one, only a new one helps.
                 {"2003", true}};

    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_TRUE(openAfresh());
        script().failStatement(QStringLiteral("select 1"), Failure(QStringLiteral("lost"), QLatin1String(c.code)));
        EXPECT_FALSE(api.execute(QStringLiteral("select 1")));
        EXPECT_EQ(api.needReconnect(), c.lostConnection && GetParam().reconnectsAfterLostConnection);
    }
}

TEST_P(ErrorStateTest, FacadeWhoseOpenFailedStillUnregistersOnDestruction)
{
    script().failOpen(Failure(QStringLiteral("refused"), QStringLiteral("1045")));
    // Declared outside the block, because the name is needed after the facade is gone.
    QString connectionName;
    {
        // A local facade instead of the fixture's, since its destruction is what is being tested.
        CDbBaseApi failed(standInPara(GetParam().type));
        EXPECT_FALSE(failed.open());
        ASSERT_NE(failed.getDatabase(), nullptr);
        connectionName = failed.getDatabase()->connectionName();
        // Proves the name was registered, so that its absence after the block means it was removed
        // and not that it had never been there.
        EXPECT_TRUE(QSqlDatabase::connectionNames().contains(connectionName));
    }
    EXPECT_FALSE(QSqlDatabase::connectionNames().contains(connectionName));
}

// dialectLabel turns each label into part of the test name, so labels must stay unique and free of
// blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(AllTypes, ErrorStateTest, ::testing::ValuesIn(allDialects()), dialectLabel);

} // namespace
} // namespace scripted_tests
