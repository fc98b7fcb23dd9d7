// The Oracle dialect through the facade: no Oracle client exists on these machines, so the
// stand-in answers as "QOCI" and shows every text the dialect writes.

#include "scripted_cases.h"

#include <QtCore/QDateTime>

#include <limits>
#include <QtSql/QSqlQuery>

using namespace vexa_dbms;
using scripted::Failure;

namespace scripted_tests {
namespace {

// The exact block that drop("station") must send, including the blank before the inner drop. The
// block swallows ORA-00942, which sqlcode shows as -942, so dropping a missing table succeeds; any
// other error is raised again and reaches the caller.
const QString kDropStation = QStringLiteral(
    "begin execute immediate ' drop table \"STATION\"'; exception when others then "
    "if sqlcode != -942 then raise; end if; end;");

// Gives each test an opened Oracle facade and an empty script, so executed() starts with the
// test's own first statement. A fatal failure in SetUp() keeps the test body from running on a
// closed connection.
class OracleDialectTest : public ScriptedTest {
protected:
    void SetUp() override
    {
        ScriptedTest::SetUp();
        ASSERT_TRUE(api.open());
        script().reset();
    }

    // Leaves a driver failure in the error state, so a test sees what an operation overwrites.
    void failOneStatement()
    {
        // Leaves "select broken" as both SQL texts, the ORA-00942 message and the number 942. The
        // rule stays set until the next reset. The ASSERT below only leaves this helper; the
        // calling test would go on.
        script().failStatement(QStringLiteral("select broken"),
                               Failure(QStringLiteral("ORA-00942: table or view does not exist"), QStringLiteral("942")));
        ASSERT_FALSE(api.execute(QStringLiteral("select broken")));
    }

    CDbBaseApi api{standInPara(DB_ORACLE)};
};

TEST_F(OracleDialectTest, NamesAreDoubleQuotedAndUpperCased)
{
    // Expected steps: trim, drop an outer quote at either end, read a doubled quote as one,
    // upper-case, double the quotes inside and wrap the result. The plain name a"b and its quoted
    // form "a""b" therefore end as the same "A""B", and an already quoted name is not quoted
    // twice. A dot does not split the name, and the case of a quoted name is not kept.
    const struct {
        QString name;
        QString quoted;
    } cases[] = {
        {QStringLiteral("station"), QStringLiteral("\"STATION\"")},
        {QStringLiteral(" station "), QStringLiteral("\"STATION\"")},
        {QStringLiteral("\"station\""), QStringLiteral("\"STATION\"")},
        {QStringLiteral("\"MixedCase\""), QStringLiteral("\"MIXEDCASE\"")},
        {QStringLiteral("\"half"), QStringLiteral("\"HALF\"")},
        {QStringLiteral("owner.tab"), QStringLiteral("\"OWNER.TAB\"")},
        // A quote inside is doubled, so the name stays one identifier.
        {QStringLiteral("a\"b"), QStringLiteral("\"A\"\"B\"")},
        {QStringLiteral("x\" FROM dual --"), QStringLiteral("\"X\"\" FROM DUAL --\"")},
        {QStringLiteral("\"a\"\"b\""), QStringLiteral("\"A\"\"B\"")},
        {QString(), QStringLiteral("\"")},
        {QStringLiteral("   "), QStringLiteral("\"")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(api.addQuoteMarks(c.name), c.quoted) << "name: " << c.name.toStdString();
}

TEST_F(OracleDialectTest, OnlyApostrophesAreDoubled)
{
    // Oracle gives a backslash in a literal no special meaning, so it must pass unchanged. The
    // input is taken as raw text: two apostrophes become four, so a text that has already been
    // converted must not be converted again.
    const struct {
        QString text;
        QString escaped;
    } cases[] = {
        {QStringLiteral("back\\slash \"quoted\" %1"), QStringLiteral("back\\slash \"quoted\" %1")},
        {QStringLiteral("O'Brien"), QStringLiteral("O''Brien")},
        {QStringLiteral("''"), QStringLiteral("''''")},
        {QStringLiteral("a\\'b"), QStringLiteral("a\\''b")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(api.convertQuoteMarks(c.text), c.escaped) << "text: " << c.text.toStdString();
}

TEST_F(OracleDialectTest, DateTimesBecomeToDateOrTimestampExpressions)
{
    // Three forms, chosen by the value: local time with whole seconds gives to_date, local time
    // with milliseconds gives to_timestamp, and UTC or a fixed offset gives to_timestamp_tz.
    EXPECT_EQ(api.convertToSqlString(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9))),
              QStringLiteral("to_date('2024-03-05 07:08:09', 'YYYY-MM-DD HH24:MI:SS')"));
    // DATE holds no fractions of a second and no zone: the driver binds such values as
    // TIMESTAMP and TIMESTAMP WITH TIME ZONE.
    EXPECT_EQ(api.convertToSqlString(QDateTime(QDate(2024, 12, 31), QTime(23, 5, 6, 789))),
              QStringLiteral("to_timestamp('2024-12-31 23:05:06.789', 'YYYY-MM-DD HH24:MI:SS.FF3')"));
    // The zone alone selects this form. The milliseconds are zero but still written as .000, to
    // match FF3 in the format.
    EXPECT_EQ(api.convertToSqlString(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9), Qt::UTC)),
              QStringLiteral("to_timestamp_tz('2024-03-05 07:08:09.000 +00:00', 'YYYY-MM-DD HH24:MI:SS.FF3 TZH:TZM')"));
    // The offset is -34200 seconds, which must come out as -09:30, and 5 milliseconds must be
    // padded to .005.
    EXPECT_EQ(api.convertToSqlString(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 5), Qt::OffsetFromUTC, -(9 * 3600 + 30 * 60))),
              QStringLiteral("to_timestamp_tz('2024-03-05 07:08:09.005 -09:30', 'YYYY-MM-DD HH24:MI:SS.FF3 TZH:TZM')"));
    EXPECT_EQ(api.convertToSqlString(QDateTime()), QStringLiteral("to_date('', 'YYYY-MM-DD HH24:MI:SS')"));
}

TEST_F(OracleDialectTest, DateConditionWritesTheLiteralRightAfterTheOperator)
{
    // The QDate row must be written as midnight of that day in the same to_date form as a date
    // with a time, so both compare alike with a DATE column.
    const struct {
        QVariant value;
        CDbCondition::ECompareType compare;
        QString where;
    } cases[] = {
        {QDate(2024, 3, 5), CDbCondition::CMP_GREATER_EQUAL,
         QStringLiteral("\"DAY\">=to_date('2024-03-05 00:00:00', 'YYYY-MM-DD HH24:MI:SS')")},
        {QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)), CDbCondition::CMP_LESS,
         QStringLiteral("\"DAY\"<to_date('2024-03-05 07:08:09', 'YYYY-MM-DD HH24:MI:SS')")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where.toStdString());
        script().reset();
        CDbCondition condition;
        condition.m_colName = QStringLiteral("day");
        condition.m_value = c.value;
        condition.m_compareType = c.compare;
        QSqlQuery query;
        EXPECT_TRUE(api.select(QStringLiteral("station"), condition, query));
        // The blank at the end is where the empty ORDER BY clause stands.
        const QString expected = QStringLiteral("SELECT * FROM \"STATION\" WHERE ") + c.where + QLatin1Char(' ');
        EXPECT_EQ(script().executed(), QStringList{expected});
    }
}

// Bytes that are no UTF-8 text become RAW literals in every writer; UTF-8 text stays text.
// Oracle has no time-of-day type, and no NaN or infinity in NUMBER: those are refused before
// anything is sent.
TEST_F(OracleDialectTest, BinaryValuesAreRawLiteralsAndValuesWithoutAnOracleFormAreRefused)
{
    // The length is given because the first byte is zero; without it the constructor would stop
    // there and yield an empty array.
    const QByteArray bytes("\x00\xff\x10", 3);
    CDbCondition byBytes;
    byBytes.m_colName = QStringLiteral("b");
    byBytes.m_value = bytes;
    byBytes.m_compareType = CDbCondition::CMP_EQUAL;
    QSqlQuery query;
    // Three writers in turn: the single-row insert, the rows form and the update, which needs the
    // literal in both SET and WHERE. The second column of the rows form holds valid UTF-8 bytes
    // and must stay quoted text beside a RAW literal in the same row.
    EXPECT_TRUE(api.insert(QStringLiteral("t"), {QStringLiteral("b")}, QList<QVariant>{bytes}));
    EXPECT_TRUE(api.insert(QStringLiteral("t"), {QStringLiteral("b"), QStringLiteral("c")},
                           QList<QList<QVariant>>{{bytes, QByteArray("caf\xc3\xa9")}}, 10));
    EXPECT_TRUE(api.update(QStringLiteral("t"), {QStringLiteral("b")}, {bytes}, byBytes));
    EXPECT_EQ(script().executed(),
              QStringList({QStringLiteral("INSERT INTO \"T\" (\"B\") VALUES (HEXTORAW('00FF10'))"),
                           QStringLiteral("INSERT INTO \"T\" (\"B\",\"C\") VALUES (HEXTORAW('00FF10'),'caf\u00e9')"),
                           QStringLiteral("UPDATE \"T\" SET b=HEXTORAW('00FF10') WHERE \"B\"=HEXTORAW('00FF10')")}));

    // Clears the three statements above, so the empty list at the end proves that none of the
    // refused calls sent anything.
    script().reset();
    const QString refused = QStringLiteral("该数据库无法保存NaN或无穷大的数值");
    for (const double number : {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(api.insert(QStringLiteral("t"), {QStringLiteral("d")}, QList<QVariant>{number}));
        EXPECT_EQ(api.getLastErrorString(), refused);
        EXPECT_FALSE(api.update(QStringLiteral("t"), {QStringLiteral("d")}, {number}));
        EXPECT_EQ(api.getLastErrorString(), refused);
        // The refusal comes from the facade, so there is no driver number to report and it stays
        // -1.
        EXPECT_EQ(api.getLastErrorNumber(), -1);
    }
    // Keeps the column and the comparison of byBytes and changes only the value. The whole delete
    // must be refused: leaving out a condition that cannot be written would delete every row.
    CDbCondition byTime = byBytes;
    byTime.m_value = QTime(7, 8, 9);
    EXPECT_FALSE(api.deleteRow(QStringLiteral("t"), byTime));
    EXPECT_EQ(script().executed(), QStringList());
}

TEST_F(OracleDialectTest, DropSucceedsAndCopiesTheNoErrorValues)
{
    // A failure first, so the empty message and the -1 below are seen to overwrite something. This
    // differs from execute(), whose success leaves the old message and number in place.
    failOneStatement();
    EXPECT_TRUE(api.drop(QStringLiteral("station")));
    EXPECT_EQ(script().executed().last(), kDropStation);
    EXPECT_EQ(api.getLastSqlString(), kDropStation);
    EXPECT_EQ(api.getLastErrorString(), QString());
    EXPECT_EQ(api.getLastErrorNumber(), -1);
    // Drop does not touch the failed SQL, so this still names the earlier statement although
    // message and number now say that there is no error.
    EXPECT_EQ(api.getLastErrorSqlString(), QStringLiteral("select broken"));
}

TEST_F(OracleDialectTest, FailingDropBlockReportsButLeavesTheFailedSql)
{
    // A lost connection, and a drop the block raises again because the table is still there.
    const struct {
        const char *text;
        const char *code;
    } failures[] = {
        {"ORA-03113: end-of-file on communication channel", "3113"},
        {"ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired", "54"},
    };
    for (const auto &failure : failures) {
        SCOPED_TRACE(failure.text);
        // The reset comes first because it removes rules as well as events; failOneStatement()
        // then sets up the known earlier failure afresh for each case.
        script().reset();
        failOneStatement();
        script().failStatement(kDropStation, Failure(QString::fromUtf8(failure.text), QString::fromUtf8(failure.code)));
        EXPECT_FALSE(api.drop(QStringLiteral("station")));
        EXPECT_EQ(api.getLastSqlString(), kDropStation);
        EXPECT_EQ(api.getLastErrorString(), QString::fromUtf8(failure.text));
        EXPECT_EQ(api.getLastErrorNumber(), QString::fromUtf8(failure.code).toInt());
        // After a failed drop the message and number belong to the drop but this text to an older
        // failure. The statement that failed has to be read from getLastSqlString().
        EXPECT_EQ(api.getLastErrorSqlString(), QStringLiteral("select broken"));
    }
}

TEST_F(OracleDialectTest, DropOnClosedConnectionIsRefused)
{
    // No statement has failed in this test, which is why the failed SQL is expected to be empty
    // here and not "select broken". The refusal must come before anything is sent.
    api.close();
    EXPECT_FALSE(api.drop(QStringLiteral("station")));
    EXPECT_EQ(api.getLastErrorString(), QStringLiteral("数据库未打开"));
    EXPECT_EQ(api.getLastErrorNumber(), -1);
    EXPECT_EQ(api.getLastErrorSqlString(), QString());
    EXPECT_TRUE(script().executed().isEmpty());
}

TEST_F(OracleDialectTest, LocksAndHostNameAreRefusedWithoutTouchingTheErrorState)
{
    // With an earlier error on record, any change made by the three refused calls would show. It
    // also means that their reason cannot be read from the error state, which still describes
    // ORA-00942; only the returned false or empty name tells the caller.
    failOneStatement();
    EXPECT_FALSE(api.lockTable(QStringLiteral("station")));
    EXPECT_FALSE(api.unlockTable());
    EXPECT_EQ(api.getHostName(), QString());

    // The script was not reset after the helper ran, so its one statement must be the only entry.
    EXPECT_EQ(script().executed(), QStringList{QStringLiteral("select broken")});
    EXPECT_EQ(api.getLastSqlString(), QStringLiteral("select broken"));
    EXPECT_EQ(api.getLastErrorSqlString(), QStringLiteral("select broken"));
    EXPECT_EQ(api.getLastErrorString(), QStringLiteral("ORA-00942: table or view does not exist"));
    EXPECT_EQ(api.getLastErrorNumber(), 942);
}

} // namespace
} // namespace scripted_tests
