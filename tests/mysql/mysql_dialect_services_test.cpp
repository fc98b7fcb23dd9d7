// The MySQL dialect's own services: table locks, host name, drop, quoting and literals.

#include "mysql_fixture.h"
#include "test_values.h"

using vexa_dbms::CDbBaseApi;
using test_values::ErrorState;
using test_values::errorStateOf;

namespace {

// An earlier failure whose record the services below must leave alone or overwrite.
const QString failedSql = QStringLiteral("SELEC 1");

// Compares the four recorded fields one by one with non-fatal checks, so a single run names each
// field that differs. The error kind is not part of the comparison.
void expectSameState(const ErrorState &actual, const ErrorState &expected)
{
    EXPECT_EQ(actual.lastSql, expected.lastSql);
    EXPECT_EQ(actual.errorSql, expected.errorSql);
    EXPECT_EQ(actual.errorText, expected.errorText);
    EXPECT_EQ(actual.errorNumber, expected.errorNumber);
}

} // namespace

// Each test starts on an open facade that already carries a failure. That makes two outcomes
// distinguishable: a service that leaves the record alone still shows m_failure, while one that
// overwrites it after success shows an empty text and the number -1.
class MysqlServices : public MysqlTest
{
protected:
    void SetUp() override
    {
        // A fatal assertion returns only from the function it stands in, so the base SetUp() could
        // fail and this one would carry on without the wrapper.
        ASSERT_NO_FATAL_FAILURE(MysqlTest::SetUp());
        // A skip is not a fatal failure and passes the check above, yet m_api may still be null at
        // that point.
        if (IsSkipped())
            return;
        ASSERT_FALSE(m_api->execute(failedSql));
        ASSERT_EQ(m_api->getLastErrorNumber(), 1064);
        // Taken before the test body calls anything; this is the baseline for every check that a
        // refused call changed nothing.
        m_failure = errorStateOf(*m_api);
    }

    ErrorState m_failure;
};

TEST_F(MysqlServices, LockTableHoldsOtherSessionsOffUntilUnlock)
{
    const QString table = createTable(QStringLiteral("locked"), QStringLiteral("id INT PRIMARY KEY"));
    // Applies to the probe's session only. Without the limit, the insert that is meant to be
    // blocked would wait for the server's far longer default.
    ASSERT_TRUE(probeExec(QStringLiteral("SET SESSION lock_wait_timeout = 1")));
    const QString probeInsert = QStringLiteral("INSERT INTO `%1` VALUES (%2)");

    ASSERT_TRUE(m_api->lockTable(table)) << m_api->getLastErrorString().toStdString();
    // Success overwrites text and number; neither SQL text is touched.
    expectSameState(errorStateOf(*m_api), {failedSql, failedSql, QString(), -1});

    // The locking session can still write, which shows that the lock is a write lock: under a read
    // lock the server would refuse the holder's own insert.
    ASSERT_TRUE(m_api->insert(table, {QStringLiteral("id")}, QList<QVariant>{1}));
    {
        // Run directly and not through probeExec(), which would report this expected failure as a
        // test failure.
        QSqlQuery query(probe());
        EXPECT_FALSE(query.exec(probeInsert.arg(table).arg(2)));
        // 1205 is the lock wait timeout, so the insert was held off by the lock and not refused
        // for some other reason.
        EXPECT_EQ(query.lastError().nativeErrorCode(), QStringLiteral("1205"));
    }

    // Puts 1064 and failedSql back into the record, so the -1 and the empty text checked next can
    // only come from unlockTable().
    ASSERT_FALSE(m_api->execute(failedSql));
    ASSERT_TRUE(m_api->unlockTable()) << m_api->getLastErrorString().toStdString();
    expectSameState(errorStateOf(*m_api), {failedSql, failedSql, QString(), -1});
    EXPECT_TRUE(probeExec(probeInsert.arg(table).arg(2)));
    // The two rows are id 1 from the facade and id 2 from the probe's second try; the insert that
    // timed out left nothing behind.
    EXPECT_EQ(probeValue(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(table)).toInt(), 2);

    // No record of locks is kept: unlocking again runs the statement again.
    EXPECT_TRUE(m_api->unlockTable());
}

TEST_F(MysqlServices, LockTableRunsAnyNonEmptyNameAndRefusesOnlyEmptyOrClosed)
{
    EXPECT_FALSE(m_api->lockTable(QString()));
    expectSameState(errorStateOf(*m_api), m_failure);

    // Blanks are sent as they are: the server's syntax error is recorded, the SQL texts are not.
    EXPECT_FALSE(m_api->lockTable(QStringLiteral("   ")));
    EXPECT_EQ(m_api->getLastErrorNumber(), 1064);
    // SetUp() also failed with 1064, so the number alone would not show that a new error was
    // recorded. The changed text does.
    EXPECT_NE(m_api->getLastErrorString(), m_failure.errorText);
    EXPECT_FALSE(m_api->getLastErrorString().isEmpty());
    EXPECT_EQ(m_api->getLastSqlString(), failedSql);
    EXPECT_EQ(m_api->getLastErrorSqlString(), failedSql);

    // The blank name replaced the error text, so the same failure is produced again to bring the
    // record back to m_failure. One comparison after both refused calls then covers the two of
    // them.
    ASSERT_FALSE(m_api->execute(failedSql));
    m_api->close();
    EXPECT_FALSE(m_api->lockTable(QStringLiteral("anything")));
    EXPECT_FALSE(m_api->unlockTable());
    expectSameState(errorStateOf(*m_api), m_failure);
}

TEST_F(MysqlServices, HostNameIsTheServersAndEmptyWhenNotConnected)
{
    const QString expected = probeValue(QStringLiteral("select @@global.hostname")).toString();
    // getHostName() returns an empty string when not connected, so an empty expected value would
    // let the next check pass without a real answer.
    ASSERT_FALSE(expected.isEmpty());

    EXPECT_EQ(m_api->getHostName(), expected);
    expectSameState(errorStateOf(*m_api), {failedSql, failedSql, QString(), -1});

    ASSERT_FALSE(m_api->execute(failedSql));
    m_api->close();
    EXPECT_EQ(m_api->getHostName(), QString());
    expectSameState(errorStateOf(*m_api), m_failure);

    // With no earlier failure to preserve, the record has to stay at its initial state: number -1
    // and an empty text.
    CDbBaseApi neverOpened(para());
    EXPECT_EQ(neverOpened.getHostName(), QString());
    EXPECT_EQ(neverOpened.getLastErrorNumber(), -1);
    EXPECT_EQ(neverOpened.getLastErrorString(), QString());
}

TEST_F(MysqlServices, DropSucceedsForMissingTablesAndNeedsAnOpenConnection)
{
    const QString missing = uniqueTableName(QStringLiteral("never_made"));
    EXPECT_TRUE(m_api->drop(missing));
    EXPECT_EQ(m_api->getLastSqlString(), QStringLiteral("drop table if exists `%1`;").arg(missing));
    // Success moves the last SQL on and resets the number, but the SQL of the earlier failure
    // stays. lockTable() differs in that it leaves the last SQL alone as well.
    EXPECT_EQ(m_api->getLastErrorSqlString(), failedSql);
    EXPECT_EQ(m_api->getLastErrorNumber(), -1);

    const QString table = createTable(QStringLiteral("dropped"), QStringLiteral("id INT"));
    EXPECT_TRUE(m_api->drop(table));
    EXPECT_EQ(m_api->getLastSqlString(), QStringLiteral("drop table if exists `%1`;").arg(table));
    // drop() also returns true for a table that does not exist, so its result proves nothing here;
    // the server's catalogue is asked through the probe instead.
    EXPECT_EQ(probeValue(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE "
                                        "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = '%1'")
                             .arg(table))
                  .toInt(),
              0);

    m_api->close();
    // Unlike lockTable() and getHostName(), which leave the record untouched on a closed
    // connection, drop() writes a text of its own, sets the number to -1 and empties the error
    // SQL.
    EXPECT_FALSE(m_api->drop(table));
    EXPECT_EQ(m_api->getLastErrorString(), QStringLiteral("数据库未打开"));
    EXPECT_EQ(m_api->getLastErrorNumber(), -1);
    EXPECT_EQ(m_api->getLastErrorSqlString(), QString());
    // Refused before a statement is written.
    EXPECT_EQ(m_api->getLastSqlString(), QStringLiteral("drop table if exists `%1`;").arg(table));
}

// The text services need no connection.
namespace {

struct TextCase {
    // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores
    // and must be unique within its suite.
    const char *label;
    QString input;
    QString expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TextCase; failures then show the label and not the raw bytes.
void PrintTo(const TextCase &c, std::ostream *os)
{
    *os << c.label;
}

std::string textCaseName(const ::testing::TestParamInfo<TextCase> &info)
{
    return info.param.label;
}

// DB_MYSQL selects the dialect under test. open() is not called, so the host and login values are
// never used to connect.
CDbBaseApi unopenedMysql()
{
    return CDbBaseApi(vexa_dbms::CDbPara(vexa_dbms::DB_MYSQL, QStringLiteral("127.0.0.1"),
                                         QStringLiteral("db"), QStringLiteral("user"),
                                         QStringLiteral("secret"), 3306));
}

} // namespace

class MysqlAddQuoteMarks : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(MysqlAddQuoteMarks, TrimsAndAddsMissingBackticks)
{
    EXPECT_EQ(unopenedMysql().addQuoteMarks(GetParam().input), GetParam().expected);
}

// Outer backticks that are present are kept, and a lone inner one is doubled: `a`b` becomes
// `a``b`. An inner pair counts as already doubled, so `a``b` comes back unchanged and quoting a
// name twice does no harm.
INSTANTIATE_TEST_SUITE_P(
    Names, MysqlAddQuoteMarks,
    ::testing::Values(
        TextCase{"plain", QStringLiteral("station"), QStringLiteral("`station`")},
        TextCase{"blanks_around", QStringLiteral(" station\t"), QStringLiteral("`station`")},
        TextCase{"already_quoted", QStringLiteral("`station`"), QStringLiteral("`station`")},
        TextCase{"quoted_with_blanks", QStringLiteral("  `station` "), QStringLiteral("`station`")},
        TextCase{"front_only", QStringLiteral("`station"), QStringLiteral("`station`")},
        TextCase{"back_only", QStringLiteral("station`"), QStringLiteral("`station`")},
        TextCase{"dot_is_not_a_separator", QStringLiteral("a.b"), QStringLiteral("`a.b`")},
        TextCase{"inner_backtick_doubled", QStringLiteral("a`b"), QStringLiteral("`a``b`")},
        TextCase{"quoted_whole_kept", QStringLiteral("`a``b`"), QStringLiteral("`a``b`")},
        TextCase{"quoted_with_lone_inner_backtick", QStringLiteral("`a`b`"), QStringLiteral("`a``b`")},
        TextCase{"inner_blank_kept", QStringLiteral("my table"), QStringLiteral("`my table`")},
        TextCase{"empty", QString(), QStringLiteral("`")},
        TextCase{"blanks_only", QStringLiteral("   "), QStringLiteral("`")}),
    textCaseName);

class MysqlConvertQuoteMarks : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(MysqlConvertQuoteMarks, DoublesBackslashesThenApostrophes)
{
    EXPECT_EQ(unopenedMysql().convertQuoteMarks(GetParam().input), GetParam().expected);
}

// The inputs are C++ literals, so "\\'" is a backslash and an apostrophe, and its result is two of
// each. No enclosing quotes are added. The %1 in the first case must survive as plain text.
INSTANTIATE_TEST_SUITE_P(
    Values, MysqlConvertQuoteMarks,
    ::testing::Values(
        TextCase{"nothing_to_escape", QStringLiteral("plain \"text\" %1 中文"),
                 QStringLiteral("plain \"text\" %1 中文")},
        TextCase{"empty", QString(), QString()},
        TextCase{"apostrophe", QStringLiteral("It's"), QStringLiteral("It''s")},
        TextCase{"doubled_apostrophes", QStringLiteral("''"), QStringLiteral("''''")},
        TextCase{"backslash", QStringLiteral("a\\b"), QStringLiteral("a\\\\b")},
        TextCase{"both_each_once", QStringLiteral("It's\\n"), QStringLiteral("It''s\\\\n")},
        TextCase{"backslash_before_apostrophe", QStringLiteral("\\'"), QStringLiteral("\\\\''")},
        TextCase{"trailing_backslash", QStringLiteral("end\\"), QStringLiteral("end\\\\")}),
    textCaseName);

namespace {

struct DateTimeCase {
    const char *label;
    QDateTime input;
    QString expected;
};

void PrintTo(const DateTimeCase &c, std::ostream *os)
{
    *os << c.label;
}

} // namespace

class MysqlConvertToSqlString : public ::testing::TestWithParam<DateTimeCase>
{
};

TEST_P(MysqlConvertToSqlString, QuotedTextWithMillisecondsWhereThereAreAny)
{
    EXPECT_EQ(unopenedMysql().convertToSqlString(GetParam().input), GetParam().expected);
}

// The fraction appears only when it is not zero, padded to three digits: 50 ms gives .050, 0 ms
// gives none. With the offset of -5 hours, 07:08:09 would be 12:08:09 in UTC, but the literal
// keeps 07:08:09.
INSTANTIATE_TEST_SUITE_P(
    DateTimes, MysqlConvertToSqlString,
    ::testing::Values(
        DateTimeCase{"zero_padded", QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)),
                     QStringLiteral("'2024-03-05 07:08:09'")},
        DateTimeCase{"afternoon_24h", QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)),
                     QStringLiteral("'2024-12-31 23:59:59'")},
        DateTimeCase{"milliseconds_kept", QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 999)),
                     QStringLiteral("'2024-03-05 07:08:09.999'")},
        // The driver binds a date-time's own fields and drops its zone; so does the literal.
        DateTimeCase{"utc_as_its_own_fields", QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 50), Qt::UTC),
                     QStringLiteral("'2024-03-05 07:08:09.050'")},
        DateTimeCase{"offset_as_its_own_fields",
                     QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9), Qt::OffsetFromUTC, -5 * 3600),
                     QStringLiteral("'2024-03-05 07:08:09'")},
        DateTimeCase{"invalid", QDateTime(), QStringLiteral("''")}),
    [](const ::testing::TestParamInfo<DateTimeCase> &info) { return std::string(info.param.label); });
