// The statement writers on a real database: the texts they send (read back through
// getLastSqlString()), the records of their refusals and failures, and rows that go in through
// insert/update and come back through select. Names, escaped texts and date literals in the
// expected texts come from the facade's own dialect services, so the parameterised bodies serve
// any database kind; SqliteStatementTexts pins the SQLite spelling itself.

#include "server_env.h"
#include "qt_compat.h"
#include "test_values.h"

#include <db_base_api.h>

#include <gtest/gtest.h>

#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <QtSql/QSqlRecord>

#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>

namespace {

using namespace vexa_dbms;
using test_values::cond;

// A database the bodies run on: the parameters for it, given a scratch folder of the test.
struct DbKind {
    // Doubles as the test name suffix through kindName(), so it has to stay unique among the kinds
    // and made of letters, digits and underscores, the characters GoogleTest takes there.
    const char *name;
    // A function rather than ready parameters, because the scratch folder exists only once a
    // fixture object has been built; SetUp() calls it with that folder's path.
    CDbPara (*para)(const QString &scratchDir);
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it the
// struct would show up as a dump of its raw bytes in failure messages and test lists.
void PrintTo(const DbKind &kind, std::ostream *os)
{
    *os << kind.name;
}

// Passed to the instantiations at the end, so that a test is listed with /SQLite at its end
// instead of the index /0.
std::string kindName(const ::testing::TestParamInfo<DbKind> &info)
{
    return info.param.name;
}

// The database file lies inside the scratch folder, so it goes away with that folder, and two
// facades given the same folder name the same file.
CDbPara sqlitePara(const QString &scratchDir)
{
    return CDbPara(DB_SQLITE, QStringLiteral("localhost"), scratchDir + QStringLiteral("/statements.db"),
                   QStringLiteral("user"), QStringLiteral("password"), 1);
}

const DbKind kSqlite{"SQLite", sqlitePara};

// Plain ints instead of the enumerators, so that the case tables can mix these with numbers
// outside the enumerations, such as compare type 17 or joiner 7, in the same field.
const int GT = CDbCondition::CMP_GREATER;
const int LT = CDbCondition::CMP_LESS;
const int EQ = CDbCondition::CMP_EQUAL;
const int GE = CDbCondition::CMP_GREATER_EQUAL;
const int LE = CDbCondition::CMP_LESS_EQUAL;
const int NE = CDbCondition::CMP_NOT_EQUAL;
const int OR = CDbCondition::LOGIC_OR;
const int AND = CDbCondition::LOGIC_AND;
const int ASC = CDbOrder::ORDER_ASC;
const int DESC = CDbOrder::ORDER_DESC;

// Takes an int for the same reason as the constants above: the clause test passes order type 2,
// which is neither ascending nor descending.
CDbOrder ord(const QString &column, int type)
{
    return CDbOrder(column, static_cast<CDbOrder::EOrderType>(type));
}

// GoogleTest prints a std::string as readable text, so comparisons go through UTF-8 on both sides
// and a failure shows the two statements as they are.
std::string u8(const QString &text)
{
    return text.toStdString();
}

using Rows = QList<QList<QVariant>>;

// Holds one scratch folder, one open facade on a database in it, and the names of the tables the
// test made. Derived fixtures choose the database kind through the constructor; SetUp() opens it,
// the helpers run statements and read the error state on that same facade, and TearDown() drops
// what createTable() noted down.
class StatementDb : public ::testing::Test
{
protected:
    explicit StatementDb(const DbKind &kind) : m_kind(kind) {}

    void SetUp() override
    {
        // The folder is checked before its path goes into the parameters. A fatal failure in
        // SetUp() keeps the test body from running, but TearDown() is still called.
        ASSERT_TRUE(m_dir.isValid());
        m_db.setDbPara(m_kind.para(m_dir.path()));
        ASSERT_TRUE(m_db.open()) << u8(m_db.getLastErrorString());
    }

    // Server databases outlive the test: take the tables away again.
    void TearDown() override
    {
        // A test may have closed the connection, as NothingRunsWithoutAnOpenConnection does, and
        // the drops below need one.
        if (!m_db.isOpen())
            m_db.open();
        // The results are not looked at: a test such as SqliteSpelling has already dropped its
        // table, and the second drop then simply returns false.
        for (const QString &table : qAsConst(m_tables))
            m_db.execute(QStringLiteral("DROP TABLE ") + q(table));
    }

    // Creates a table and gives its name back unquoted, for use with the writers, which quote it
    // themselves. The column text goes in as it stands, so a column name that needs quoting must
    // come through q() already.
    QString createTable(const QString &name, const QString &columns)
    {
        // Noted before the statement runs, so TearDown() also tries the drop when creation
        // reported a failure.
        m_tables << name;
        // Both texts go into one arg() call, which fills the two places in one pass. With
        // arg(name).arg(columns) a table named x_%1 would break: the second call would find the %1
        // inside the name and put the columns there.
        EXPECT_TRUE(m_db.execute(QStringLiteral("CREATE TABLE %1 (%2)").arg(q(name), columns)))
            << u8(m_db.getLastErrorString());
        return name;
    }

    // q() returns the name with its quotes, e() returns the escaped text without surrounding
    // quotes, and lit() returns a complete literal. That is why the expected texts add apostrophes
    // around e() but not around lit(). On SQLite e() turns O'Brien into O''Brien.
    QString q(const QString &name) const { return m_db.addQuoteMarks(name); }
    QString e(const QString &text) const { return m_db.convertQuoteMarks(text); }
    QString lit(const QDateTime &dateTime) const { return m_db.convertToSqlString(dateTime); }
    // The two texts move independently. A driver failure sets both to the failed statement; a
    // later success changes the last statement but leaves the error's one; a refusal of the
    // arguments empties both.
    std::string lastSql() const { return u8(m_db.getLastSqlString()); }
    std::string lastErrorSql() const { return u8(m_db.getLastErrorSqlString()); }

    // Every row ordered by the first column, "v|v;v|v", NULL for null values.
    QString dump(const QString &table)
    {
        // This statement runs on the same facade as the one under test, so the tests read
        // lastSql() before they call dump().
        QSqlQuery query;
        EXPECT_TRUE(m_db.execute(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(q(table)), query))
            << u8(m_db.getLastErrorString());
        QStringList rows;
        while (query.next()) {
            QStringList fields;
            // toString() gives an empty text for a null value as well, so isNull() has to be asked
            // first. It keeps 4||7, an empty string in the middle, apart from 4|NULL|7.
            for (int i = 0; i < query.record().count(); ++i)
                fields << (query.isNull(i) ? QStringLiteral("NULL") : query.value(i).toString());
            rows << fields.join(QLatin1Char('|'));
        }
        return rows.join(QLatin1Char(';'));
    }

    // Returns the first value of the first row. With no row it is an invalid QVariant, which
    // converts to 0, so a comparison with a non-zero expectation fails.
    QVariant scalar(const QString &sql)
    {
        QSqlQuery query;
        EXPECT_TRUE(m_db.execute(sql, query)) << u8(m_db.getLastErrorString());
        return query.next() ? query.value(0) : QVariant();
    }

    // The first column of every row a select returns.
    static QList<qlonglong> firstColumn(QSqlQuery &query)
    {
        // Reads from the query's current position to its end, so it must get a freshly executed
        // query and leaves nothing behind for a second reader.
        QList<qlonglong> values;
        while (query.next())
            values << query.value(0).toLongLong();
        return values;
    }

    // Leaves a driver failure in the error state, so that a later refusal must overwrite it.
    void dirtyErrorState()
    {
        // An ASSERT in a helper leaves the helper but not the calling test, and it needs a void
        // return type. The second check makes sure the error state really holds the foreign text
        // before a test relies on its being overwritten.
        ASSERT_FALSE(m_db.execute(QStringLiteral("not a statement")));
        ASSERT_EQ(lastErrorSql(), "not a statement");
    }

    // Checks the mark of a refusal made by the facade itself: its own text, number -1 and no error
    // SQL. A driver failure carries the failed statement and the driver's number instead. The last
    // SQL text is left for the caller to check.
    void expectOwnFailure(const char *text) const
    {
        EXPECT_EQ(u8(m_db.getLastErrorString()), text);
        EXPECT_EQ(m_db.getLastErrorNumber(), -1);
        EXPECT_EQ(lastErrorSql(), "");
    }

    DbKind m_kind;
    // Declared before m_db, so it is destroyed after it: the folder still exists while the facade
    // that has a file in it goes away.
    QTemporaryDir m_dir;
    CDbBaseApi m_db;
    // Names as passed to createTable(), unquoted; TearDown() quotes them.
    QStringList m_tables;
};

// StatementDb already derives from testing::Test, so only the parameter interface is added here;
// TestWithParam would bring in a second Test base.
class StatementTexts : public StatementDb, public ::testing::WithParamInterface<DbKind>
{
protected:
    // GetParam() may be called this early because GoogleTest sets the parameter before it
    // constructs the fixture.
    StatementTexts() : StatementDb(GetParam()) {}
};

// For bodies that judge mainly the rows that come back rather than the wording of the statements.
// A suite of its own lets a run select them separately and needs its own instantiation.
class StatementRoundTrips : public StatementDb, public ::testing::WithParamInterface<DbKind>
{
protected:
    StatementRoundTrips() : StatementDb(GetParam()) {}
};

// Fixed to one kind and used with TEST_F, because its expected texts are spelled out in full and
// hold for SQLite alone.
class SqliteStatementTexts : public StatementDb
{
protected:
    SqliteStatementTexts() : StatementDb(kSqlite) {}
};

// ---- texts ----------------------------------------------------------------------------------

TEST_P(StatementTexts, ConditionValueIsWrittenByItsType)
{
    // The table stays empty: what is judged is the text sent and that the database accepts it, not
    // which rows match.
    const QString t = createTable(uniqueTableName("cv"), "b TEXT");
    // Built without a time zone, so its literal carries no offset. The UTC value in the table
    // below ends in Z instead.
    const QDateTime moment(QDate(2024, 3, 5), QTime(7, 8, 9));
    struct Case {
        const char *label;
        QVariant value;
        int compare;
        QString written; // operator and value after the column; empty: no condition at all
    };
    // A typed null of a number or string is written as its default value, '0' or '', not as a test
    // for NULL, while null or invalid dates and times cannot be written at all.
    // 18446744073709551615 lies above the signed 64-bit range, so a detour through qlonglong would
    // change it. Six significant digits would turn 1234567 into 1.23457e+06. Bytes that are valid
    // UTF-8 become text, others such as FF 00 01 a hex literal.
    const Case cases[] = {
        {"bool true", true, EQ, "='1'"},
        {"bool false", false, NE, "<>'0'"},
        {"int", 18, GT, ">'18'"},
        {"negative int", -5, LT, "<'-5'"},
        {"uint", 4000000000u, GE, ">='4000000000'"},
        {"long long", qlonglong(-9000000000LL), LE, "<='-9000000000'"},
        {"unsigned long long", qulonglong(18446744073709551615ULL), EQ, "='18446744073709551615'"},
        {"double 2.5", 2.50, EQ, "='2.5'"},
        {"double 0.25", 0.25, LE, "<='0.25'"},
        {"double 123456", 123456.0, EQ, "='123456'"},
        // The shortest text that reads back as the same double.
        {"double 1234567", 1234567.0, EQ, "='1234567'"},
        {"double 1234567.5", 1234567.5, LT, "<'1234567.5'"},
        {"double 0.0001", 0.0001, EQ, "='0.0001'"},
        {"double 0.00001", 0.00001, EQ, "='1e-05'"},
        {"double pi", 3.14159265, EQ, "='3.14159265'"},
        {"double 0.1", 0.1, EQ, "='0.1'"},
        {"double 1e21", 1e21, GT, ">'1e+21'"},
        {"double nan", std::numeric_limits<double>::quiet_NaN(), LT, ""},
        {"double inf", std::numeric_limits<double>::infinity(), LT, ""},
        {"double -inf", -std::numeric_limits<double>::infinity(), GT, ""},
        {"char", QChar('x'), EQ, "='x'"},
        {"char apostrophe", QChar('\''), EQ, "='" + e("'") + "'"},
        {"string with apostrophe", QString("O'Brien"), NE, "<>'" + e("O'Brien") + "'"},
        // SQLite compares the text that the insert writers store: Qt's ISO date.
        {"date", QDate(2024, 3, 5), GE, ">='2024-03-05'"},
        {"date-time", moment, LT, "<" + lit(moment)},
        {"null int", qt_compat::nullOf(QMetaType::Int), EQ, "='0'"},
        {"null double", qt_compat::nullOf(QMetaType::Double), EQ, "='0'"},
        {"null bool", qt_compat::nullOf(QMetaType::Bool), EQ, "='0'"},
        {"null string", qt_compat::nullOf(QMetaType::QString), EQ, "=''"},
        {"null date", qt_compat::nullOf(QMetaType::QDate), EQ, ""},
        {"null date-time", qt_compat::nullOf(QMetaType::QDateTime), EQ, ""},
        {"invalid date", QDate(2024, 2, 30), EQ, ""},
        {"invalid date-time", QDateTime(QDate(2024, 2, 30), QTime(1, 0)), EQ, ""},
        {"invalid variant", QVariant(), EQ, ""},
        {"time", QTime(1, 2, 3), EQ, "='01:02:03.000'"},
        {"time with milliseconds", QTime(1, 2, 3, 45), LT, "<'01:02:03.045'"},
        {"invalid time", QTime(25, 0), EQ, ""},
        {"date-time with milliseconds", QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 500), Qt::UTC), GT,
         ">'2024-03-05T07:08:09.500Z'"},
        {"double -0", -0.0, EQ, "='-0'"},
        {"float", QVariant(1.5f), EQ, ""},
        {"string list", QStringList{"x"}, EQ, ""},
        {"byte array of UTF-8 text", QByteArray("x'\xc3\xa9"), EQ, "='x''\u00e9'"},
        {"byte array of other bytes", QByteArray("\xff\x00\x01", 3), EQ, "=X'FF0001'"},
        {"empty byte array", QByteArray(""), EQ, "=''"},
        {"compare type 17", 1, 17, ""},
        {"compare type -1", 1, -1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QSqlQuery query;
        // An empty expectation stands for a refusal: select must return false, record its own
        // failure and send nothing.
        if (c.written.isEmpty()) {
            // Left out, the condition would return every row: select refuses it.
            EXPECT_FALSE(m_db.select(t, cond("b", c.value, c.compare), query));
            expectOwnFailure("select语句中存在无法转换为SQL的条件");
            EXPECT_EQ(lastSql(), "");
            continue;
        }
        EXPECT_TRUE(m_db.select(t, cond("b", c.value, c.compare), query)) << u8(m_db.getLastErrorString());
        // The blank at the end is the one in front of the ORDER BY part, which stays although that
        // part is empty here.
        EXPECT_EQ(lastSql(), u8("SELECT * FROM " + q(t) + " WHERE " + q("b") + c.written + " "));
    }
}

// Pins the exact text, blanks included, since getLastSqlString() hands it out as sent. One blank
// stands before the WHERE part and one before the ORDER BY part, whether or not they are empty, so
// a select of the bare table ends in two.
TEST_P(StatementTexts, ClausesKeepTheirBlanksJoinersAndOrder)
{
    const QString t = createTable(uniqueTableName("cl"), "a INTEGER, b TEXT");
    // Column names in the select list and in conditions are expected quoted, while ORDER BY writes
    // them as passed; hence the plain a and b in the order texts below.
    const QString T = q(t), A = q("a"), B = q("b");
    struct Case {
        const char *label;
        QList<QString> columns;
        QList<CDbCondition> conditions;
        QList<CDbOrder> orders;
        QString statement;
        bool runs;
    };
    // A condition's joiner links it to the next one, so the last joiner has no effect: a>1 OR, b=x
    // AND, a<9 OR gives two joiners, not three. This is also why joiner 7 is harmless on a lone
    // condition while 2 between two conditions is refused. An order item is its name, a blank and
    // the word for descending if there is one; items a and b DESC joined by a comma therefore read
    // "a ,b DESC".
    const Case cases[] = {
        {"nothing but the table: two blanks", {}, {}, {}, "SELECT * FROM " + T + "  ", true},
        {"one column", {"a"}, {}, {}, "SELECT " + A + " FROM " + T + "  ", true},
        {"columns in order, duplicates kept", {"b", "a", "b"}, {}, {},
         "SELECT " + B + "," + A + "," + B + " FROM " + T + "  ", true},
        {"or then and, no parentheses",
         {}, {cond("a", 1, GT, OR), cond("b", "x", EQ, AND), cond("a", 9, LT, OR)}, {},
         "SELECT * FROM " + T + " WHERE " + A + ">'1' OR " + B + "='x' AND " + A + "<'9' ", true},
        {"a lone condition's joiner plays no part", {}, {cond("a", 1, EQ, 7)}, {},
         "SELECT * FROM " + T + " WHERE " + A + "='1' ", true},
        {"joiner outside 0..1 between two: refused, nothing sent", {}, {cond("a", 1, EQ, 2), cond("b", "x")}, {},
         "", false},
        {"lone unwritable condition: refused, nothing sent", {}, {cond("a", QVariant())}, {}, "", false},
        {"unwritable condition among others: refused, nothing sent", {}, {cond("a", 1.5f, EQ, OR), cond("b", "x")}, {},
         "", false},
        {"ascending then descending", {}, {}, {ord("a", ASC), ord("b", DESC)},
         "SELECT * FROM " + T + "  ORDER BY a ,b DESC", true},
        {"single ascending item keeps a trailing blank", {}, {}, {ord("a", ASC)},
         "SELECT * FROM " + T + "  ORDER BY a ", true},
        {"items without a name are left out", {}, {}, {ord("", DESC), ord("b", DESC), ord("", ASC)},
         "SELECT * FROM " + T + "  ORDER BY b DESC", true},
        {"no named item: no ORDER BY", {}, {}, {ord("", DESC)}, "SELECT * FROM " + T + "  ", true},
        {"order type 2 writes no word", {}, {}, {ord("a", 2), ord("b", DESC)},
         "SELECT * FROM " + T + "  ORDER BY a ,b DESC", true},
        {"every part", {"a"}, {cond("a", 1, GT)}, {ord("b", DESC)},
         "SELECT " + A + " FROM " + T + " WHERE " + A + ">'1' ORDER BY b DESC", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QSqlQuery query;
        // The return value is compared with the case's flag, so one loop covers both outcomes; for
        // a refused case the expected statement is the empty text.
        EXPECT_EQ(m_db.select(t, c.columns, c.conditions, c.orders, query), c.runs);
        EXPECT_EQ(lastSql(), u8(c.statement));
    }
}

// Calls the overloads of select with the same arguments and builds the expected text from three
// flags, so a shorter form that drops or swaps a part shows up as a difference from the full form.
TEST_P(StatementTexts, EverySelectFormWritesTheFullFormText)
{
    const QString t = createTable(uniqueTableName("sf"), "a INTEGER, b TEXT");
    // Named variables with full types, not brace lists, so each call below settles on its overload
    // by type.
    const QList<QString> cols{"a", "b"};
    // The OR must not appear in any expected text, because nothing follows this condition.
    const CDbCondition one = cond("a", 1, GT, OR);
    const QList<CDbCondition> conds{one};
    const QList<CDbOrder> orders{ord("a", DESC)};
    struct Form {
        const char *label;
        bool withColumns, withConditions, withOrders;
        std::function<bool(QSqlQuery &)> call;
    };
    const Form forms[] = {
        {"full", true, true, true, [&](QSqlQuery &r) { return m_db.select(t, cols, conds, orders, r); }},
        {"conditions, orders", false, true, true, [&](QSqlQuery &r) { return m_db.select(t, conds, orders, r); }},
        {"columns, one condition, orders", true, true, true, [&](QSqlQuery &r) { return m_db.select(t, cols, one, orders, r); }},
        {"one condition, orders", false, true, true, [&](QSqlQuery &r) { return m_db.select(t, one, orders, r); }},
        {"columns, orders", true, false, true, [&](QSqlQuery &r) { return m_db.select(t, cols, orders, r); }},
        {"orders", false, false, true, [&](QSqlQuery &r) { return m_db.select(t, orders, r); }},
        {"columns, conditions", true, true, false, [&](QSqlQuery &r) { return m_db.select(t, cols, conds, r); }},
        {"conditions", false, true, false, [&](QSqlQuery &r) { return m_db.select(t, conds, r); }},
        {"columns, one condition", true, true, false, [&](QSqlQuery &r) { return m_db.select(t, cols, one, r); }},
        {"one condition", false, true, false, [&](QSqlQuery &r) { return m_db.select(t, one, r); }},
        {"columns", true, false, false, [&](QSqlQuery &r) { return m_db.select(t, cols, r); }},
        {"table only", false, false, false, [&](QSqlQuery &r) { return m_db.select(t, r); }},
    };
    for (const Form &f : forms) {
        SCOPED_TRACE(f.label);
        QSqlQuery query;
        EXPECT_TRUE(f.call(query)) << u8(m_db.getLastErrorString());
        // Shows that the result landed in the caller's query object and not just in a temporary
        // one.
        EXPECT_TRUE(query.isActive());
        // The same three places as in the full form. With orders alone the conditions leave an
        // empty place, which gives "SELECT * FROM t  ORDER BY a DESC" with two blanks, the table
        // name being quoted.
        EXPECT_EQ(lastSql(), u8("SELECT " + (f.withColumns ? q("a") + "," + q("b") : QString("*")) + " FROM " + q(t)
                                + " " + (f.withConditions ? "WHERE " + q("a") + ">'1'" : QString())
                                + " " + (f.withOrders ? QString("ORDER BY a DESC") : QString())));
    }
}

// Cases run in order on one table whose name and first column hold "%n": each template is
// filled in one pass, so no name or value is searched for placeholders again.
TEST_P(StatementTexts, WritersFillTheirTemplatesInOnePass)
{
    const QString t = createTable(uniqueTableName("pc") + "_%1", q("v%2") + " TEXT, v TEXT");
    // Quoted once here because the cases below mix them with values that hold the same %n marks.
    const QString T = q(t), P = q("v%2"), V = q("v");
    const QString insertHead = "INSERT INTO " + T + " (" + P + "," + V + ") VALUES ";
    const QDateTime moment(QDate(2024, 3, 5), QTime(7, 8, 9));
    struct Case {
        const char *label;
        std::function<bool()> call;
        QString statement;
    };
    // The later cases need the rows of the earlier ones. After the five inserted rows, v becomes
    // 'all' everywhere, then '%3' in the row keyed '%1%4', then NULL in that row and in the one
    // keyed '42'. The maximum is '42' because the column is text and '4' sorts after '2' and '%'.
    // The first delete takes the three rows still holding 'all', the second '%1%4', the last '42'.
    // Moving or removing a case changes what the others find.
    const Case cases[] = {
        {"select: %n in a value, ORDER BY once at the end",
         [&] {
             QSqlQuery r;
             return m_db.select(t, {"v%2"}, {cond("v%2", "%4 %1", EQ, OR), cond("v", "%1%1")}, {ord("v", DESC)}, r);
         },
         "SELECT " + P + " FROM " + T + " WHERE " + P + "='%4 %1' OR " + V + "='%1%1' ORDER BY v DESC"},
        {"insert: values as quoted text, a bool as a condition writes it", [&] { return m_db.insert(t, {"v%2", "v"}, {42, true}); },
         insertHead + "('42','1')"},
        {"insert: date-time in ISO form, double as text", [&] { return m_db.insert(t, {"v%2", "v"}, {moment, 2.5}); },
         insertHead + "('2024-03-05T07:08:09.000','2.5')"},
        {"insert: invalid value as NULL, %n kept", [&] { return m_db.insert(t, {"v%2", "v"}, {QVariant(), "%1%2"}); },
         insertHead + "(NULL,'%1%2')"},
        {"insert rows: null as NULL",
         [&] { return m_db.insert(t, {"v%2", "v"}, Rows{{"%4", QVariant()}, {"%1%4", qt_compat::nullOf(QMetaType::QString)}}, 10); },
         insertHead + "('%4',NULL),('%1%4',NULL)"},
        {"update without conditions ends in a blank", [&] { return m_db.update(t, {"v"}, {"all"}); },
         "UPDATE " + T + " SET v='all' "},
        {"update: column names as passed", [&] { return m_db.update(t, {"v"}, {"%3"}, cond("v%2", "%1%4")); },
         "UPDATE " + T + " SET v='%3' WHERE " + P + "='%1%4'"},
        {"update: list form, invalid value as NULL",
         [&] { return m_db.update(t, {"v"}, {QVariant()}, {cond("v", "%3", EQ, OR), cond("v%2", "42")}); },
         "UPDATE " + T + " SET v=NULL WHERE " + V + "='%3' OR " + P + "='42'"},
        {"max: column through the quoting, table second",
         [&] { return m_db.getMaxValueByCol(t, "v%2").toString() == "42"; },
         "SELECT MAX(" + P + ") FROM " + T},
        {"delete, one condition", [&] { return m_db.deleteRow(t, cond("v", "all")); },
         "DELETE FROM " + T + " WHERE " + V + "='all'"},
        {"delete, list form", [&] { return m_db.deleteRow(t, {cond("v%2", "%4", EQ, OR), cond("v%2", "%1%4")}); },
         "DELETE FROM " + T + " WHERE " + P + "='%4' OR " + P + "='%1%4'"},
        {"delete everything ends in a blank", [&] { return m_db.deleteRow(t); }, "DELETE FROM " + T + " "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(c.call()) << u8(m_db.getLastErrorString());
        EXPECT_EQ(lastSql(), u8(c.statement));
    }
    // Empty at the end, which confirms that the unconditional delete reached the row the two
    // deletes before it had left.
    EXPECT_EQ(u8(dump(t)), "");
}

// The last SQL text shows just the final batch, so the test pairs it with the table's content: the
// first proves where the batches were cut, the second that the earlier ones arrived.
TEST_P(StatementTexts, BatchesEndWithTheLastRows)
{
    const QString t = createTable(uniqueTableName("bt"), "a INTEGER, b TEXT");
    const Rows rows{{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}};
    const QString head = "INSERT INTO " + q(t) + " (" + q("a") + "," + q("b") + ") VALUES ";
    const QString all = "('1','a'),('2','b'),('3','c'),('4','d'),('5','e')";
    // Five rows are cut from the front: size 2 gives 2, 2 and 1 rows, size 3 gives 3 and 2, size 4
    // gives 4 and 1. From size 5 on, one statement holds everything.
    const std::pair<int, QString> cases[] = {
        {1, "('5','e')"}, {2, "('5','e')"}, {3, "('4','d'),('5','e')"}, {4, "('5','e')"}, {5, all}, {9, all},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        // The column has no key, so rows left from the round before would pile up and not be
        // rejected; dump() would then show them twice.
        ASSERT_TRUE(m_db.deleteRow(t));
        EXPECT_TRUE(m_db.insert(t, {"a", "b"}, rows, c.first)) << u8(m_db.getLastErrorString());
        EXPECT_EQ(lastSql(), u8(head + c.second));
        EXPECT_EQ(u8(dump(t)), "1|a;2|b;3|c;4|d;5|e");
    }
}

TEST_P(StatementTexts, MaxValueIsTheColumnsGreatest)
{
    const QString t = createTable(uniqueTableName("mx"), "a INTEGER");
    // Gives the error state a known content, so the check below can tell that a NULL maximum
    // leaves it alone.
    dirtyErrorState();
    // MAX of no rows is SQL NULL, which Qt 5 drivers deliver as a null (but valid) QVariant.
    const QVariant none = m_db.getMaxValueByCol(t, "a");
    // Valid but null means an empty column; an invalid QVariant is what the closed-connection test
    // treats as failure. Callers need both checks to tell the two apart.
    EXPECT_TRUE(none.isValid());
    EXPECT_TRUE(none.isNull());
    EXPECT_EQ(lastErrorSql(), "not a statement") << "a NULL maximum records nothing";

    // The greatest value sits in the middle, so neither the first nor the last row could pass for
    // the maximum by chance.
    ASSERT_TRUE(m_db.insert(t, {"a"}, Rows{{3}, {9}, {5}}, 10));
    const QVariant max = m_db.getMaxValueByCol(t, "a");
    EXPECT_EQ(max.toLongLong(), 9);
    EXPECT_EQ(lastSql(), u8("SELECT MAX(" + q("a") + ") FROM " + q(t)));
}

// ---- refusals and failures ------------------------------------------------------------------

TEST_P(StatementTexts, NothingRunsWithoutAnOpenConnection)
{
    const QString t = createTable(uniqueTableName("nc"), "a INTEGER");
    // An executed query that the refused calls below receive; it must still hold its old statement
    // afterwards.
    QSqlQuery kept;
    ASSERT_TRUE(m_db.select(t, kept));
    const QString keptSql = m_db.getLastSqlString();
    m_db.close();
    // Has valid parameters for the same database but open() is not called, which gives a different
    // record from a connection that was closed.
    CDbBaseApi neverOpened(m_kind.para(m_dir.path()));
    struct State {
        const char *label;
        CDbBaseApi &db;
        const char *record;
        QString lastSql;
    };
    // The closed facade keeps the text of its last select, since a refusal for want of a
    // connection does not touch it. The refusals for wrong arguments in the other tests empty it.
    const State states[] = {
        {"closed", m_db, "数据库未打开", keptSql},
        {"never opened", neverOpened, "QSqlDatabase 对象未初始化", ""},
    };
    for (const State &s : states) {
        CDbBaseApi &db = s.db;
        // The open check comes first: an empty table name gets the connection's record too.
        const std::pair<const char *, std::function<bool()>> calls[] = {
            {"select", [&] { return db.select(t, kept); }},
            {"select, empty table name", [&] { return db.select(QString(), kept); }},
            {"insert", [&] { return db.insert(t, {"a"}, QList<QVariant>{1}); }},
            {"insert rows", [&] { return db.insert(t, {"a"}, Rows{{1}}, 10); }},
            {"insert no rows", [&] { return db.insert(t, {"a"}, Rows(), 10); }},
            {"update", [&] { return db.update(t, {"a"}, {2}); }},
            {"delete", [&] { return db.deleteRow(t); }},
            {"drop", [&] { return db.drop(t); }},
            {"max", [&] { return db.getMaxValueByCol(t, "a").isValid(); }},
        };
        // The insert without rows fails here although it succeeds on an open connection: the
        // connection is checked before the shortcut for an empty list.
        for (const auto &call : calls) {
            SCOPED_TRACE(std::string(s.label) + ", " + call.first);
            EXPECT_FALSE(call.second());
            EXPECT_EQ(u8(db.getLastErrorString()), s.record);
            EXPECT_EQ(db.getLastErrorNumber(), -1);
            EXPECT_EQ(u8(db.getLastErrorSqlString()), "");
            EXPECT_EQ(u8(db.getLastSqlString()), u8(s.lastSql));
            // The query object holds the statement without the trailing blanks the writer sent,
            // hence trimmed().
            EXPECT_EQ(u8(kept.lastQuery()), u8(keptSql.trimmed()));
        }
    }
}

// Walks one facade through a success, a refusal, a driver failure and another success, because the
// rule is about what each leaves behind from the one before. Since a success clears nothing, a
// caller must go by the return value and read the error state only after false.
TEST_P(StatementTexts, SelectRecordsRefusalsAndDatabaseFailures)
{
    const QString t = createTable(uniqueTableName("se"), "a INTEGER");
    QSqlQuery query;
    ASSERT_TRUE(m_db.select(t, query));
    const QString okSql = m_db.getLastSqlString();

    EXPECT_FALSE(m_db.select(QString(), query));
    expectOwnFailure("表名不能为空");
    EXPECT_EQ(lastSql(), "");
    EXPECT_TRUE(query.isActive()) << "the caller's query is not touched";
    EXPECT_EQ(u8(query.lastQuery()), u8(okSql.trimmed()));

    // Never created, so the statement is well formed and reaches the database, which then rejects
    // it.
    const QString missing = uniqueTableName("missing");
    const std::string failedSql = u8("SELECT * FROM " + q(missing) + "  ");
    QSqlQuery failed;
    EXPECT_FALSE(m_db.select(missing, failed));
    EXPECT_EQ(lastSql(), failedSql);
    EXPECT_EQ(lastErrorSql(), failedSql);
    EXPECT_NE(m_db.getLastErrorNumber(), -1);
    // Text and number are expected to be those of the very query object the caller passed, so both
    // ways of asking give the same answer.
    EXPECT_EQ(u8(m_db.getLastErrorString()), u8(failed.lastError().text()));
    EXPECT_EQ(m_db.getLastErrorNumber(), failed.lastError().nativeErrorCode().toInt());
    EXPECT_FALSE(failed.isActive());
    const std::string failureText = u8(m_db.getLastErrorString());

    EXPECT_TRUE(m_db.select(t, query));
    EXPECT_EQ(lastSql(), u8(okSql));
    EXPECT_EQ(u8(m_db.getLastErrorString()), failureText) << "a success clears no error";
    EXPECT_EQ(lastErrorSql(), failedSql);

    // A single blank is a usable name once quoted, so the statement is sent and it is the driver
    // that fails, as the number other than -1 shows.
    EXPECT_FALSE(m_db.select(QStringLiteral(" "), query)) << "only the empty name is refused";
    EXPECT_NE(m_db.getLastErrorNumber(), -1);
    EXPECT_EQ(lastErrorSql(), lastSql());
}

TEST_P(StatementTexts, CountMismatchesAreRefusedBeforeAnythingIsSent)
{
    const QString t = createTable(uniqueTableName("cm"), "a INTEGER, b TEXT");
    // One row to start with, so that both an added row and a changed one would show in the
    // comparison at the end of each round.
    ASSERT_TRUE(m_db.insert(t, {"a", "b"}, {1, "x"}));
    const QString before = dump(t);
    struct Case {
        const char *label;
        std::function<bool()> call;
        const char *message;
    };
    // The counts in the message come from the first row that does not fit: a two-column insert
    // with rows of 2, 2 and 1 values reports 1. The batch size is judged even without rows, so -3
    // with an empty list is refused while 10 with an empty list succeeds.
    const Case cases[] = {
        {"insert, three values for two columns", [&] { return m_db.insert(t, {"a", "b"}, {2, "y", 3}); },
         "insert语句中列名个数与值个数不相等 [列名个数=2,值个数=3]"},
        {"insert rows, first row of three", [&] { return m_db.insert(t, {"a", "b"}, Rows{{2, "y", 3}, {4, "z"}}, 10); },
         "insert语句中列名个数与值个数不相等 [列名个数=2,值个数=3]"},
        // Batches of one: without the check up front the first rows would already be in.
        {"insert rows, a later row of one", [&] { return m_db.insert(t, {"a", "b"}, Rows{{2, "y"}, {3, "z"}, {4}}, 1); },
         "insert语句中列名个数与值个数不相等 [列名个数=2,值个数=1]"},
        {"insert rows, a later empty row", [&] { return m_db.insert(t, {"a", "b"}, Rows{{2, "y"}, {}}, 1); },
         "insert语句中列名个数与值个数不相等 [列名个数=2,值个数=0]"},
        // Its extra value would be lost in silence.
        {"insert rows, a later row of three", [&] { return m_db.insert(t, {"a", "b"}, Rows{{2, "y"}, {3, "z", 4}}, 1); },
         "insert语句中列名个数与值个数不相等 [列名个数=2,值个数=3]"},
        {"insert rows, batch size 0", [&] { return m_db.insert(t, {"a", "b"}, Rows{{2, "y"}}, 0); },
         "insert语句每批行数必须大于0 [每批行数=0]"},
        {"insert rows, negative batch size, no rows", [&] { return m_db.insert(t, {"a", "b"}, Rows(), -3); },
         "insert语句每批行数必须大于0 [每批行数=-3]"},
        {"update, two values for one column", [&] { return m_db.update(t, {"a"}, {5, 6}); },
         "update语句中列名个数与值个数不相等 [列名个数=1,值个数=2]"},
        {"update, one value for two columns", [&] { return m_db.update(t, {"a", "b"}, {5}, cond("a", 1)); },
         "update语句中列名个数与值个数不相等 [列名个数=2,值个数=1]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Repeated in each round: after the first refusal the state would already look like the
        // expected one, and a later case that recorded nothing could pass.
        dirtyErrorState();
        EXPECT_FALSE(c.call());
        expectOwnFailure(c.message);
        EXPECT_EQ(lastSql(), "");
        EXPECT_EQ(u8(dump(t)), u8(before));
    }
}

TEST_P(StatementTexts, RowsFormWithoutRowsAndWithShortBatches)
{
    const QString t = createTable(uniqueTableName("rb"), "a INTEGER, b TEXT");
    dirtyErrorState();
    const std::string errorText = u8(m_db.getLastErrorString());
    QSqlQuery query;
    // Puts a known statement into the last SQL text, against which the empty insert is compared.
    ASSERT_TRUE(m_db.select(t, query));
    const std::string selectSql = lastSql();

    // No rows is a success that sends nothing and leaves both the last SQL text and the older
    // error as they were.
    EXPECT_TRUE(m_db.insert(t, {"a", "b"}, Rows(), 10));
    EXPECT_EQ(lastSql(), selectSql) << "nothing was sent";
    EXPECT_EQ(u8(m_db.getLastErrorString()), errorText);

    // A batch size below 1 is refused before anything is sent (the count test above); the
    // last batch may be short, and a batch larger than the rows is one statement.
    EXPECT_TRUE(m_db.insert(t, {"a", "b"}, Rows{{1, "x"}, {2, "y"}, {3, "z"}}, 2));
    EXPECT_TRUE(m_db.insert(t, {"a", "b"}, Rows{{4, "w"}}, std::numeric_limits<int>::max()));
    EXPECT_EQ(u8(dump(t)), "1|x;2|y;3|z;4|w");
}

// A condition that writes no text would leave the statement reaching more rows than asked
// for, so update and deleteRow refuse the whole list.
TEST_P(StatementTexts, ChangesWithUnwritableConditionsAreRefused)
{
    const QString t = createTable(uniqueTableName("uw"), "a INTEGER, b TEXT");
    ASSERT_TRUE(m_db.insert(t, {"a", "b"}, Rows{{1, "x"}, {2, "y"}}, 10));
    const std::string before = u8(dump(t));
    const char *const updateText = "update语句中存在无法转换为SQL的条件";
    const char *const deleteText = "delete语句中存在无法转换为SQL的条件";
    // Matches row 1, so leaving out the bad condition next to it would still change or delete that
    // row. Leaving out a lone bad condition would reach both rows. Either way dump() would differ.
    const CDbCondition writable = cond("a", 1, EQ, OR);
    // The kinds fall into two groups: values that have no usable literal, and a good value with a
    // comparison that has no operator.
    const std::pair<const char *, CDbCondition> kinds[] = {
        {"float value", cond("a", QVariant(1.0f))},
        {"invalid value", cond("a", QVariant())},
        {"invalid date", cond("a", QDate(2024, 2, 30))},
        {"invalid date-time", cond("a", QDateTime())},
        {"invalid time value", cond("a", QTime(24, 0))},
        // 'nan' on SQLite and PostgreSQL: a < 'nan' holds for every row.
        {"NaN", cond("a", std::numeric_limits<double>::quiet_NaN(), LT)},
        {"infinity", cond("a", std::numeric_limits<double>::infinity(), LT)},
        {"minus infinity", cond("a", -std::numeric_limits<double>::infinity(), GT)},
        {"compare type 17", cond("a", 1, 17)},
        {"compare type -1", cond("a", 1, -1)},
    };
    for (const auto &kind : kinds) {
        const CDbCondition &bad = kind.second;
        // Tried at both ends of the list, so a check that looks at just the first or the last
        // condition would be caught.
        const QList<CDbCondition> badFirst{bad, writable}, badLast{writable, bad};
        const std::tuple<const char *, const char *, std::function<bool()>> calls[] = {
            {"update, one condition", updateText, [&] { return m_db.update(t, {"b"}, {"z"}, bad); }},
            {"update, unwritable first", updateText, [&] { return m_db.update(t, {"b"}, {"z"}, badFirst); }},
            {"update, unwritable last", updateText, [&] { return m_db.update(t, {"b"}, {"z"}, badLast); }},
            {"delete, one condition", deleteText, [&] { return m_db.deleteRow(t, bad); }},
            {"delete, unwritable first", deleteText, [&] { return m_db.deleteRow(t, badFirst); }},
            {"delete, unwritable last", deleteText, [&] { return m_db.deleteRow(t, badLast); }},
        };
        for (const auto &call : calls) {
            SCOPED_TRACE(std::string(kind.first) + ", " + std::get<0>(call));
            dirtyErrorState();
            EXPECT_FALSE(std::get<2>(call)());
            expectOwnFailure(std::get<1>(call));
            EXPECT_EQ(lastSql(), "");
            EXPECT_EQ(u8(dump(t)), before);
        }
    }
}

// SQLite reads a double-quoted name that matches no column as a string literal, so the
// statements below succeed there; enable once the SQLite dialect turns that reading off.
TEST_P(StatementTexts, NamingAMissingColumnIsADatabaseFailure)
{
    const QString t = createTable(uniqueTableName("mc"), "a INTEGER");
    ASSERT_TRUE(m_db.insert(t, {"a"}, Rows{{1}, {2}}, 10));
    EXPECT_FALSE(m_db.getMaxValueByCol(t, "nope").isValid());
    EXPECT_EQ(lastSql(), u8("SELECT MAX(" + q("nope") + ") FROM " + q(t)));
    EXPECT_EQ(lastErrorSql(), lastSql());
    EXPECT_NE(m_db.getLastErrorNumber(), -1);
    EXPECT_FALSE(u8(m_db.getLastErrorString()).empty());

    // Not-equal makes a wrong reading visible: taken as plain text, 'nope' differs from '1' for
    // both rows, and the delete would empty the table.
    EXPECT_FALSE(m_db.deleteRow(t, cond("nope", 1, NE)));
    EXPECT_EQ(lastErrorSql(), lastSql());
    EXPECT_EQ(u8(dump(t)), "1;2");
}

TEST_F(SqliteStatementTexts, SqliteSpelling)
{
    // A fixed name will do here, as the scratch folder gives the test a database file of its own,
    // and it keeps the expected texts literal.
    createTable("t", "id INTEGER, b TEXT, d TEXT");
    // Runs in order on one table. The selects see it empty; ids 7, 8 and 9 go in, 7 is updated, 9
    // is the maximum, 7 is deleted, and the last case drops the table. In the update the value
    // a\'b is written a\''b: the apostrophe is doubled and the backslash stays a plain character.
    const std::pair<std::function<bool()>, const char *> cases[] = {
        {[&] { QSqlQuery r; return m_db.select("t", r); }, "SELECT * FROM \"t\"  "},
        {[&] { QSqlQuery r; return m_db.select("t", {"id"}, cond("d", QDate(2024, 3, 5), GE), {ord("id", DESC)}, r); },
         "SELECT \"id\" FROM \"t\" WHERE \"d\">='2024-03-05' ORDER BY id DESC"},
        {[&] { QSqlQuery r; return m_db.select("t", cond("d", QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)), LT), r); },
         "SELECT * FROM \"t\" WHERE \"d\"<'2024-03-05T07:08:09.000' "},
        {[&] { QSqlQuery r; return m_db.select("t", {cond("b", QChar('\''), EQ, OR), cond("b", "O'Brien", NE)}, r); },
         "SELECT * FROM \"t\" WHERE \"b\"='''' OR \"b\"<>'O''Brien' "},
        {[&] { return m_db.insert("t", {"id", "b"}, {7, "pump's valve"}); },
         "INSERT INTO \"t\" (\"id\",\"b\") VALUES ('7','pump''s valve')"},
        {[&] { return m_db.insert("t", {"id", "b"}, Rows{{8, "it's"}, {9, QVariant()}}, 5); },
         "INSERT INTO \"t\" (\"id\",\"b\") VALUES ('8','it''s'),('9',NULL)"},
        {[&] { return m_db.update("t", {"b"}, {"a\\'b"}, cond("id", 7)); }, "UPDATE \"t\" SET b='a\\''b' WHERE \"id\"='7'"},
        {[&] { return m_db.getMaxValueByCol("t", "id").toInt() == 9; }, "SELECT MAX(\"id\") FROM \"t\""},
        {[&] { return m_db.deleteRow("t", cond("id", 7)); }, "DELETE FROM \"t\" WHERE \"id\"='7'"},
        {[&] { return m_db.drop("t"); }, "drop table \"t\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.second);
        EXPECT_TRUE(c.first()) << u8(m_db.getLastErrorString());
        EXPECT_EQ(lastSql(), c.second);
    }

    // The table went with the last case above. The statement has no IF EXISTS, so the second drop
    // reaches SQLite and fails with its general error code 1.
    EXPECT_FALSE(m_db.drop("t")) << "the base drop reports a missing table";
    EXPECT_EQ(lastSql(), "drop table \"t\"");
    EXPECT_EQ(lastErrorSql(), "drop table \"t\"");
    EXPECT_EQ(m_db.getLastErrorNumber(), 1);
    EXPECT_NE(u8(m_db.getLastErrorString()).find("no such table"), std::string::npos);
}

// ---- round trips ----------------------------------------------------------------------------

TEST_P(StatementRoundTrips, InsertedRowsComeBackThroughConditionsAndOrders)
{
    const QString t = createTable(uniqueTableName("rt"), "id INTEGER, name TEXT, amount DOUBLE PRECISION");
    // Six rows in batches of four, so the data the cases rely on also comes through a short last
    // batch.
    ASSERT_TRUE(m_db.insert(t, {"id", "name", "amount"},
                            Rows{{1, "pump", 2.5}, {2, "valve", 0.25}, {3, "pump", 10.0},
                                 {4, "O'Brien", -1.5}, {5, "gate", 120.0}, {6, "valve", 0.0001}},
                            4))
        << u8(m_db.getLastErrorString());
    struct Case {
        const char *label;
        QList<CDbCondition> conditions;
        QList<CDbOrder> orders;
        QList<qlonglong> ids;
    };
    // With AND binding tighter, the three conditions select valve rows 2 and 6 plus pump row 3,
    // whose amount is above 5; read from left to right they would select row 3 alone. Row 3 also
    // shows that the quoted '5' is compared as a number, since as text 10 sorts before 5. Cases
    // without an order expect at most one row, so none depends on storage order.
    const Case cases[] = {
        {"everything, descending", {}, {ord("id", DESC)}, {6, 5, 4, 3, 2, 1}},
        {"equal text", {cond("name", "pump")}, {ord("id", DESC)}, {3, 1}},
        {"text with an apostrophe", {cond("name", "O'Brien")}, {}, {4}},
        {"or binds looser than and",
         {cond("name", "valve", EQ, OR), cond("name", "pump", EQ, AND), cond("amount", 5, GT)}, {ord("id", ASC)},
         {2, 3, 6}},
        {"doubles", {cond("amount", 0.25, LE)}, {ord("amount", DESC)}, {2, 6, 4}},
        {"not equal, two orders", {cond("name", "gate", NE)}, {ord("name", ASC), ord("id", DESC)}, {4, 3, 1, 6, 2}},
        {"unsigned and long long", {cond("id", qulonglong(2), GT, AND), cond("id", qlonglong(5), LT)}, {ord("id", ASC)},
         {3, 4}},
        {"no match", {cond("id", 7, GE)}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QSqlQuery query;
        ASSERT_TRUE(m_db.select(t, {"id"}, c.conditions, c.orders, query)) << u8(m_db.getLastErrorString());
        EXPECT_EQ(firstColumn(query), c.ids);
    }
}

TEST_P(StatementRoundTrips, HardStringsComeBackUnchangedAndSelectTheirOwnRow)
{
    // Each text is stored by three writers, the single insert, the update and the rows form, and
    // is also used as a condition value, so a fault in one way of writing it cannot hide behind
    // another.
    const QStringList hard = test_values::hardTexts();
    const QString t = createTable(uniqueTableName("hs"), "id INTEGER, ins TEXT, upd TEXT");
    for (int i = 0; i < hard.size(); ++i) {
        ASSERT_TRUE(m_db.insert(t, {"id", "ins", "upd"}, {i, hard.at(i), "-"})) << u8(m_db.getLastErrorString());
    }
    for (int i = 0; i < hard.size(); ++i) {
        ASSERT_TRUE(m_db.update(t, {"upd"}, {hard.at(i)}, cond("id", i))) << u8(m_db.getLastErrorString());
    }
    // Starts after the texts are all stored, so each condition has every other text as a possible
    // false match. That needs the list to hold no duplicates.
    for (int i = 0; i < hard.size(); ++i) {
        for (const char *column : {"ins", "upd"}) {
            SCOPED_TRACE(u8(QString("%1 = [%2]").arg(column, hard.at(i))));
            QSqlQuery query;
            ASSERT_TRUE(m_db.select(t, {"id", "ins", "upd"}, cond(column, hard.at(i)), query))
                << u8(m_db.getLastErrorString());
            ASSERT_TRUE(query.next());
            EXPECT_EQ(query.value(0).toInt(), i);
            EXPECT_EQ(u8(query.value(1).toString()), u8(hard.at(i)));
            EXPECT_EQ(u8(query.value(2).toString()), u8(hard.at(i)));
            EXPECT_FALSE(query.next()) << "one row only";
        }
    }

    const QString batched = createTable(uniqueTableName("hb"), "id INTEGER, s TEXT");
    Rows rows;
    for (int i = 0; i < hard.size(); ++i)
        rows << QList<QVariant>{i, hard.at(i)};
    // A batch size of 3 puts several texts into one statement, where a wrongly ended literal would
    // spill into its neighbours.
    ASSERT_TRUE(m_db.insert(batched, {"id", "s"}, rows, 3)) << u8(m_db.getLastErrorString());
    QSqlQuery query;
    ASSERT_TRUE(m_db.select(batched, {"s"}, {ord("id", ASC)}, query));
    QStringList back;
    while (query.next())
        back << query.value(0).toString();
    EXPECT_EQ(back, hard);
}

TEST_P(StatementRoundTrips, NullIsNullInEveryWriter)
{
    // Writers that store values turn an invalid QVariant and a typed null alike into NULL, and
    // keep an empty string as an empty string. Conditions treat typed nulls differently, as
    // ConditionValueIsWrittenByItsType shows with '0' and ''.
    const QString t = createTable(uniqueTableName("nl"), "id INTEGER, s TEXT, n INTEGER");
    ASSERT_TRUE(m_db.insert(t, {"id", "s", "n"}, {1, QVariant(), qt_compat::nullOf(QMetaType::Int)}));
    ASSERT_TRUE(m_db.insert(t, {"id", "s", "n"}, Rows{{2, QVariant(), 5}, {3, qt_compat::nullOf(QMetaType::QString), 6}}, 10));
    ASSERT_TRUE(m_db.insert(t, {"id", "s", "n"}, {4, QString(""), 7}));
    EXPECT_EQ(u8(dump(t)), "1|NULL|NULL;2|NULL|5;3|NULL|6;4||7");
    ASSERT_TRUE(m_db.update(t, {"s", "n"}, {qt_compat::nullOf(QMetaType::QString), QVariant()}, cond("id", 2)));
    // Goes the other way, from NULL to an empty string, while n of the same row stays NULL because
    // it is not named.
    ASSERT_TRUE(m_db.update(t, {"s"}, {QString("")}, cond("id", 1)));
    EXPECT_EQ(u8(dump(t)), "1||NULL;2|NULL|NULL;3|NULL|6;4||7");
}

TEST_P(StatementRoundTrips, UpdateAndDeleteReachTheSelectedRows)
{
    const QString t = createTable(uniqueTableName("ud"), "id INTEGER, name TEXT");
    ASSERT_TRUE(m_db.insert(t, {"id", "name"}, Rows{{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}}, 10));
    // Each step starts from the rows the one before left, and the text is the whole table
    // afterwards. A delete that matches nothing still returns true: the result tells that the
    // statement ran, not that it reached a row. The list delete takes id 1 and, by id > 3, id 4,
    // leaving 3.
    const std::tuple<const char *, std::function<bool()>, const char *> steps[] = {
        {"update one row", [&] { return m_db.update(t, {"name"}, {"B"}, cond("id", 2)); }, "1|a;2|B;3|c;4|d"},
        {"update by a list", [&] { return m_db.update(t, {"name"}, {"%1"}, {cond("id", 1, EQ, OR), cond("id", 4)}); },
         "1|%1;2|B;3|c;4|%1"},
        {"update every row", [&] { return m_db.update(t, {"name"}, {"z"}); }, "1|z;2|z;3|z;4|z"},
        {"delete matching nothing", [&] { return m_db.deleteRow(t, cond("id", 9)); }, "1|z;2|z;3|z;4|z"},
        {"delete one row", [&] { return m_db.deleteRow(t, cond("id", 2)); }, "1|z;3|z;4|z"},
        {"delete by a list", [&] { return m_db.deleteRow(t, {cond("id", 1, EQ, OR), cond("id", 3, GT)}); }, "3|z"},
        {"delete every row", [&] { return m_db.deleteRow(t); }, ""},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(std::get<0>(step));
        EXPECT_TRUE(std::get<1>(step)()) << u8(m_db.getLastErrorString());
        EXPECT_EQ(u8(dump(t)), std::get<2>(step));
    }
}

TEST_P(StatementRoundTrips, ThousandsOfRowsInBatchesArriveWhole)
{
    // One more than 12 times 250, so the insert takes thirteen statements and the last carries a
    // single row.
    const int count = 3001;
    const int batch = 250;
    const QString t = createTable(uniqueTableName("many"), "id INTEGER, name TEXT, amount DOUBLE PRECISION");
    Rows rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows << QList<QVariant>{i, QString("r'%1").arg(i), i * 0.5};
    // Puts the thirteen statements under one commit; without it SQLite would commit after each of
    // them.
    ASSERT_TRUE(m_db.transaction());
    ASSERT_TRUE(m_db.insert(t, {"id", "name", "amount"}, rows, batch)) << u8(m_db.getLastErrorString());
    // 3001 rows in batches of 250: the last statement holds the last row alone.
    EXPECT_EQ(lastSql(), u8("INSERT INTO " + q(t) + " (" + q("id") + "," + q("name") + "," + q("amount")
                            + ") VALUES ('3000','" + e("r'3000") + "','1500')"));
    ASSERT_TRUE(m_db.commit());

    const QString T = q(t);
    // The count finds lost rows, the distinct count repeated ones, and the sums changed values:
    // 3001 * 3000 / 2 = 4501500 for the ids and half of that, 2250750, for the amounts. Multiples
    // of 0.5 are exact in a double, so comparing for equality holds.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + T).toLongLong(), count);
    EXPECT_EQ(scalar("SELECT COUNT(DISTINCT id) FROM " + T).toLongLong(), count);
    EXPECT_EQ(scalar("SELECT SUM(id) FROM " + T).toLongLong(), qlonglong(count) * (count - 1) / 2);
    EXPECT_EQ(scalar("SELECT SUM(amount) FROM " + T).toDouble(), 0.5 * count * (count - 1) / 2);

    QSqlQuery query;
    // The list type is written out so that the call picks the form with columns and orders.
    ASSERT_TRUE(m_db.select(t, QList<QString>{"id", "name"}, {ord("id", ASC)}, query));
    int next = 0;
    // Stops at the first row that is missing, out of order or altered, so on a failure next is the
    // index of that row. query.next() has to come first, as the values may be read only on a valid
    // row.
    while (query.next() && query.value(0).toInt() == next && query.value(1).toString() == QString("r'%1").arg(next))
        ++next;
    EXPECT_EQ(next, count) << "rows arrive in order and unchanged";
}

// The TEST_P bodies run only for the kinds listed here. A further database needs a DbKind with its
// own parameter function, added to both lists; the SqliteStatementTexts test stays as it is.
INSTANTIATE_TEST_SUITE_P(Sqlite, StatementTexts, ::testing::Values(kSqlite), kindName);
// May reuse the prefix Sqlite because the suite name is part of the full test name and keeps the
// two apart.
INSTANTIATE_TEST_SUITE_P(Sqlite, StatementRoundTrips, ::testing::Values(kSqlite), kindName);

} // namespace
