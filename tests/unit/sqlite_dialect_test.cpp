/*
 * Checks the SQLite dialect of the facade: quoted names, escaped texts, date-time literals,
 * dropping tables, and the services that have no effect on SQLite. The pure text services run over
 * tables of named cases on one shared facade that stays unopened. Where SQLite itself must judge
 * the result, a fixture opens a fresh file in a temporary folder, and the produced text is sent to
 * it and read back. The last suite puts a facade into several states and compares its error record
 * and handle before and after the calls.
 */
#include "sqlite_file_fixture.h"
#include "test_values.h"

#include <QtSql/QSqlQuery>

#include <functional>
#include <string>

using namespace vexa_dbms;
using namespace unit_support;

namespace {

// Dialect services answer without a connection.
CDbBaseApi &unopenedSqlite()
{
    // Built on the first call and then shared by the cases of one run, which is fine because they
    // ask it for text conversions and leave its state alone. The parameters are needed to pick the
    // SQLite dialect; as open() is not called here, no in-memory database comes into being.
    static CDbBaseApi db(sqlitePara(QStringLiteral(":memory:")));
    return db;
}

// One row of a table that maps an input text to an output text, used for both name quoting and
// apostrophe escaping. The name becomes part of the test's name, so it must be unique within its
// table.
struct TextCase {
    const char *name;
    QString input;
    QString expected;
};

// gtest finds this overload through the namespace of its argument, so it must stay in the same
// namespace as the type. Without it, gtest would show a case as raw bytes.
void PrintTo(const TextCase &c, std::ostream *os) { *os << c.name; }

// gtest accepts just ASCII letters, digits and underscores in a generated name, and no duplicates.
// That is why the cases are called "TabAndNewline" and the like, without blanks.
std::string caseName(const ::testing::TestParamInfo<TextCase> &info)
{
    return info.param.name;
}

class SqliteAddQuoteMarks : public ::testing::TestWithParam<TextCase> {};

// Trimming comes before the look at the quotes, so a quoted name with blanks around it counts as
// quoted. Each side is completed on its own: a name with a leading quote alone gains the trailing
// one, and the other way round.
TEST_P(SqliteAddQuoteMarks, TrimsAndAddsMissingDoubleQuotes)
{
    EXPECT_EQ(unopenedSqlite().addQuoteMarks(GetParam().input), GetParam().expected);
}

// A dot gets no special treatment: main.station comes back as one identifier that contains a dot,
// so a schema-qualified name cannot be passed through this service. Blanks inside a name survive,
// while those around it go.
const TextCase kQuoteCases[] = {
    {"Plain", QStringLiteral("station"), QStringLiteral("\"station\"")},
    {"Blanks", QStringLiteral("  station  "), QStringLiteral("\"station\"")},
    {"TabAndNewline", QStringLiteral("\tstation\n"), QStringLiteral("\"station\"")},
    {"AlreadyQuoted", QStringLiteral("\"station\""), QStringLiteral("\"station\"")},
    {"QuotedWithBlanks", QStringLiteral(" \"station\" "), QStringLiteral("\"station\"")},
    {"LeadingQuoteOnly", QStringLiteral("\"station"), QStringLiteral("\"station\"")},
    {"TrailingQuoteOnly", QStringLiteral("station\""), QStringLiteral("\"station\"")},
    {"CaseKept", QStringLiteral("StationName"), QStringLiteral("\"StationName\"")},
    {"DotIsNoSeparator", QStringLiteral("main.station"), QStringLiteral("\"main.station\"")},
    // A quote inside is doubled, so the name stays one identifier; a name quoted whole by the
    // caller stands, one whose inner quote is not doubled is quoted anew.
    {"InnerQuoteDoubled", QStringLiteral("a\"b"), QStringLiteral("\"a\"\"b\"")},
    {"QuotedWholeKept", QStringLiteral("\"a\"\"b\""), QStringLiteral("\"a\"\"b\"")},
    {"QuotedWithLoneInnerQuote", QStringLiteral("\"a\"b\""), QStringLiteral("\"a\"\"b\"")},
    {"EmptyQuoted", QStringLiteral("\"\""), QStringLiteral("\"\"")},
    {"InnerBlankKept", QStringLiteral("my station"), QStringLiteral("\"my station\"")},
    {"Chinese", QStringLiteral("站点"), QStringLiteral("\"站点\"")},
    {"Empty", QString(), QStringLiteral("\"")},
    {"AllBlank", QStringLiteral("   "), QStringLiteral("\"")},
    {"LoneQuote", QStringLiteral("\""), QStringLiteral("\"")},
};

// The prefix, suite, test and case name are joined, so the first case can be run alone as
// Names/SqliteAddQuoteMarks.TrimsAndAddsMissingDoubleQuotes/Plain.
INSTANTIATE_TEST_SUITE_P(Names, SqliteAddQuoteMarks, ::testing::ValuesIn(kQuoteCases), caseName);

class SqliteConvertQuoteMarks : public ::testing::TestWithParam<TextCase> {};

// The result carries no enclosing apostrophes; whoever builds a literal adds them, as the round
// trip further down does.
TEST_P(SqliteConvertQuoteMarks, DoublesApostrophesOnly)
{
    EXPECT_EQ(unopenedSqlite().convertQuoteMarks(GetParam().input), GetParam().expected);
}

// Existing pairs are not recognised as escaped: two apostrophes become four, so running a text
// through the service twice escapes it twice. A backslash is an ordinary character in a SQLite
// literal, so the apostrophe after one still has to be doubled.
const TextCase kEscapeCases[] = {
    {"NoApostrophe", QStringLiteral("station"), QStringLiteral("station")},
    {"BackslashAndDoubleQuote", QStringLiteral("a\\b\"c\\"), QStringLiteral("a\\b\"c\\")},
    {"OneApostrophe", QStringLiteral("O'Brien"), QStringLiteral("O''Brien")},
    {"Consecutive", QStringLiteral("''"), QStringLiteral("''''")},
    {"AtBothEnds", QStringLiteral("'x'"), QStringLiteral("''x''")},
    {"BackslashBeforeApostrophe", QStringLiteral("\\'"), QStringLiteral("\\''")},
    {"Placeholder", QStringLiteral("%1'"), QStringLiteral("%1''")},
    {"Chinese", QStringLiteral("站'点"), QStringLiteral("站''点")},
    {"Empty", QString(), QString()},
};

INSTANTIATE_TEST_SUITE_P(Texts, SqliteConvertQuoteMarks, ::testing::ValuesIn(kEscapeCases),
                         caseName);

// Here the expected text includes the enclosing apostrophes, because this conversion returns a
// finished literal, unlike the escaping of texts above.
struct DateTimeCase {
    const char *name;
    QDateTime input;
    QString expected;
};

void PrintTo(const DateTimeCase &c, std::ostream *os) { *os << c.name; }

class SqliteConvertToSqlString : public ::testing::TestWithParam<DateTimeCase> {};

// The text the insert writers store and the driver binds, so that a condition finds those rows.
TEST_P(SqliteConvertToSqlString, WritesQtsIsoTextWithMilliseconds)
{
    EXPECT_EQ(unopenedSqlite().convertToSqlString(GetParam().input), GetParam().expected);
}

// Must stay above the table that uses it: objects at namespace scope in one file are initialised
// in the order of their definition.
const QDate kDay(2024, 3, 5);

// A local time carries no zone, UTC ends in Z, and an offset of 3600 seconds is written as +01:00.
// The three digits of the fraction are there even when they are zero. An invalid date-time still
// gives a literal, an empty one.
const DateTimeCase kDateTimeCases[] = {
    {"Morning", QDateTime(kDay, QTime(7, 8, 9)), QStringLiteral("'2024-03-05T07:08:09.000'")},
    {"FractionKept", QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999)),
     QStringLiteral("'2024-12-31T23:59:59.999'")},
    {"Midnight", QDateTime(QDate(2000, 1, 1), QTime(0, 0)),
     QStringLiteral("'2000-01-01T00:00:00.000'")},
    {"UtcWithZone", QDateTime(kDay, QTime(13, 0, 1), Qt::UTC),
     QStringLiteral("'2024-03-05T13:00:01.000Z'")},
    {"OffsetWithZone", QDateTime(kDay, QTime(13, 0, 1), Qt::OffsetFromUTC, 3600),
     QStringLiteral("'2024-03-05T13:00:01.000+01:00'")},
    {"Invalid", QDateTime(), QStringLiteral("''")},
};

// A lambda stands in for caseName here, because that function takes the parameter info of the
// other case type.
INSTANTIATE_TEST_SUITE_P(Values, SqliteConvertToSqlString, ::testing::ValuesIn(kDateTimeCases),
                         [](const ::testing::TestParamInfo<DateTimeCase> &info) {
                             return std::string(info.param.name);
                         });

// An open facade on a file of its own for each test. As a member of the derived class, the facade
// is destroyed before the temporary folder that holds its file.
class SqliteDialect : public SqliteFileTest {
protected:
    void SetUp() override
    {
        SqliteFileTest::SetUp();
        m_db.setDbPara(sqlitePara(filePath(QStringLiteral("main.db"))));
        ASSERT_TRUE(m_db.open());
    }

    // A failed statement or an empty result comes back as a marker text with the last error in it,
    // so the caller's comparison fails and shows the cause. SQL NULL and an empty text both come
    // back as an empty string and cannot be told apart here.
    QString firstValue(const QString &sql)
    {
        QSqlQuery query;
        if (!m_db.execute(sql, query) || !query.next())
            return QStringLiteral("<no row: %1>").arg(m_db.getLastErrorString());
        return query.value(0).toString();
    }

    CDbBaseApi m_db;
};

TEST_F(SqliteDialect, EscapedTextsComeBackFromTheDatabaseUnchanged)
{
    ASSERT_TRUE(m_db.execute(QStringLiteral("create table texts(id integer primary key, v text)")));
    int id = 0;
    for (const test_values::HardString &hard : test_values::hardStrings()) {
        SCOPED_TRACE(hard.label);
        const QString &value = hard.text;
        ++id;
        // The service escapes just the inside, so the enclosing apostrophes are added by hand.
        const QString literal = QLatin1Char('\'') + m_db.convertQuoteMarks(value) + QLatin1Char('\'');
        // The literal must be filled in last. After arg(id) the text holds %2 alone, and no
        // further arg() follows the literal, so a "%1" inside a test string reaches the database
        // as it is.
        ASSERT_TRUE(m_db.execute(QStringLiteral("insert into texts values (%1, %2)").arg(id).arg(literal)))
            << m_db.getLastErrorString().toStdString();
        EXPECT_EQ(firstValue(QStringLiteral("select v from texts where id = %1").arg(id)), value);
    }
}

// Names are program text, but one with a quote inside must stay one identifier: written with
// its quote undoubled, this column name ends its identifier and selects every row.
TEST_F(SqliteDialect, ANameWithAQuoteInsideStaysOneIdentifier)
{
    // The table is made with quotes doubled by hand, so the set-up does not depend on the quoting
    // under test.
    ASSERT_TRUE(m_db.execute(QStringLiteral("create table \"ta\"\"b\"(id integer primary key, \"c\"\"d\" text, v text)")));
    // The facade receives the plain names, ta"b and c"d, and has to double the inner quote by
    // itself to reach the table created above.
    ASSERT_TRUE(m_db.insert(QStringLiteral("ta\"b"), {QStringLiteral("id"), QStringLiteral("c\"d"), QStringLiteral("v")},
                            QList<QList<QVariant>>{{1, QStringLiteral("x"), QStringLiteral("one")}, {2, QStringLiteral("y"), QStringLiteral("two")}}, 10))
        << m_db.getLastErrorString().toStdString();
    QSqlQuery query;
    ASSERT_TRUE(m_db.select(QStringLiteral("ta\"b"), {QStringLiteral("c\"d")}, test_values::equals(QStringLiteral("c\"d"), QStringLiteral("y")), query))
        << m_db.getLastErrorString().toStdString();
    // Exactly one row may come back. If the column name ended at its inner quote, the condition
    // would no longer compare that column with 'y', and the row with 'x' could appear as well.
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toString(), QStringLiteral("y"));
    EXPECT_FALSE(query.next());

    // With its quotes left undoubled, this name would turn the condition into "v"='none' OR 1=1 OR
    // "v"='none', which holds for both rows. Doubled, the whole text is one column name that the
    // table does not have, so the delete has to fail and the count stays 2.
    const QString hostile = QStringLiteral("v\"='none' OR 1=1 OR \"v");
    EXPECT_FALSE(m_db.deleteRow(QStringLiteral("ta\"b"), test_values::equals(hostile, QStringLiteral("none"))));
    EXPECT_TRUE(m_db.getLastErrorString().contains(QStringLiteral("no such column"))) << m_db.getLastErrorString().toStdString();
    EXPECT_EQ(firstValue(QStringLiteral("select count(*) from \"ta\"\"b\"")), QStringLiteral("2"));
}

TEST_F(SqliteDialect, DateTimeLiteralIsADateForSqlite)
{
    const QString literal = m_db.convertToSqlString(QDateTime(kDay, QTime(7, 8, 9)));
    // SQLite's datetime() yields NULL for text it cannot read as a date. That one second is added,
    // from 07:08:09 to 07:08:10, shows that the literal was understood as a point in time.
    EXPECT_EQ(firstValue(QStringLiteral("select datetime(%1, '+1 second')").arg(literal)),
              QStringLiteral("2024-03-05 07:08:10"));
}

struct DropCase {
    const char *name;
    QString create;
    QString given;
    QString statement;
};

void PrintTo(const DropCase &c, std::ostream *os) { *os << c.name; }

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class SqliteDrop : public SqliteDialect, public ::testing::WithParamInterface<DropCase> {};

TEST_P(SqliteDrop, RunsTheBaseStatementOnTheQuotedName)
{
    const DropCase &c = GetParam();
    ASSERT_TRUE(m_db.execute(c.create));

    EXPECT_TRUE(m_db.drop(c.given));

    // Has to be read before the next line, which sends the same text again and would make this
    // comparison hold whatever drop() had sent.
    EXPECT_EQ(m_db.getLastSqlString(), c.statement);
    EXPECT_FALSE(m_db.execute(c.statement)); // the table is gone
    // Number 1 is SQLite's general SQL error, which covers a missing table.
    EXPECT_EQ(m_db.getLastErrorNumber(), 1);
}

const DropCase kDropCases[] = {
    {"Plain", QStringLiteral("create table station(x)"), QStringLiteral("station"),
     QStringLiteral("drop table \"station\"")},
    {"Blanks", QStringLiteral("create table station(x)"), QStringLiteral(" station "),
     QStringLiteral("drop table \"station\"")},
    {"MixedCaseWithBlank", QStringLiteral("create table \"My Station\"(x)"),
     QStringLiteral("My Station"), QStringLiteral("drop table \"My Station\"")},
};

INSTANTIATE_TEST_SUITE_P(Names, SqliteDrop, ::testing::ValuesIn(kDropCases),
                         [](const ::testing::TestParamInfo<DropCase> &info) {
                             return std::string(info.param.name);
                         });

// The failed statement is recorded twice, as the last SQL text and as the last failed one, with
// the database's own number and message beside it.
TEST_F(SqliteDialect, DropOfAMissingTableFails)
{
    EXPECT_FALSE(m_db.drop(QStringLiteral("no_such_station")));

    const QString statement = QStringLiteral("drop table \"no_such_station\"");
    EXPECT_EQ(m_db.getLastSqlString(), statement);
    EXPECT_EQ(m_db.getLastErrorSqlString(), statement);
    EXPECT_EQ(m_db.getLastErrorNumber(), 1);
    EXPECT_TRUE(m_db.getLastErrorString().contains(QStringLiteral("no such table")))
        << m_db.getLastErrorString().toStdString();
}

// --- Services that do nothing on SQLite ---------------------------------------------------

struct ServiceStateCase {
    const char *name;
    // Returns nothing, as gtest's ASSERT macros inside the callables need a function that returns
    // void.
    std::function<void(CDbBaseApi &db)> bringIntoState;
};

void PrintTo(const ServiceStateCase &c, std::ostream *os) { *os << c.name; }

class SqliteInertServices : public SqliteFileTest,
                            public ::testing::WithParamInterface<ServiceStateCase> {};

TEST_P(SqliteInertServices, FailOrAnswerEmptyAndLeaveTheErrorStateAlone)
{
    CDbBaseApi db(sqlitePara(filePath(QStringLiteral("main.db"))));
    GetParam().bringIntoState(db);
    // The snapshot is taken after the state has been set up, so it holds the failure that the
    // state left behind. The handle is compared as a pointer, which shows that no call below
    // replaced the connection object.
    const ErrorState before = errorStateOf(db);
    QSqlDatabase *const handle = db.getDatabase();

    EXPECT_FALSE(db.lockTable(QStringLiteral("station")));
    EXPECT_FALSE(db.unlockTable());
    EXPECT_FALSE(db.needReconnect());
    EXPECT_TRUE(db.getHostName().isEmpty());

    EXPECT_EQ(errorStateOf(db), before);
    EXPECT_EQ(db.getDatabase(), handle);
}

// The states cover an untouched error record, one left by the driver (two values for a table of
// one column) and one left by the library itself after close(). A service that cleared or
// overwrote either kind of record would be noticed.
const ServiceStateCase kServiceStates[] = {
    {"Fresh", [](CDbBaseApi &) {}},
    {"OpenAfterDriverFailure",
     [](CDbBaseApi &db) {
         ASSERT_TRUE(db.open());
         ASSERT_TRUE(db.execute(QStringLiteral("create table station(x)")));
         ASSERT_FALSE(db.execute(QStringLiteral("insert into station values (1, 2)")));
     }},
    {"ClosedAfterOwnFailure",
     [](CDbBaseApi &db) {
         ASSERT_TRUE(db.open());
         db.close();
         ASSERT_FALSE(db.execute(QStringLiteral("select 1")));
     }},
};

INSTANTIATE_TEST_SUITE_P(States, SqliteInertServices, ::testing::ValuesIn(kServiceStates),
                         [](const ::testing::TestParamInfo<ServiceStateCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
