// Exact statement texts as MariaDB receives them, and what the server makes of them.

#include "mysql_fixture.h"
#include "test_values.h"

#include <functional>

using vexa_dbms::CDbBaseApi;
using vexa_dbms::CDbCondition;
using vexa_dbms::CDbOrder;
using test_values::cond;

namespace {

// Runs the database API's select, insert, update, delete, max and drop calls against a real
// MariaDB table and checks two things: the exact statement text the API recorded, and the rows
// that result. The select forms are parameters of one test body, each run on newly inserted rows.
// The write steps share one table inside a single test, so each depends on what the earlier ones
// left behind. Written rows are read back through the probe helpers, not the API. The last test
// uses column names that contain a backtick.
const QString columns = QStringLiteral(
    "id INT PRIMARY KEY, name VARCHAR(40) NULL, score DOUBLE NULL, flag TINYINT NULL, born DATETIME NULL");

// {T} stands for the test's table in the expected texts.
QString withTable(QString text, const QString &table)
{
    // The text is taken by value, so the replacement changes a copy. QString::arg() would not do
    // here, because an expected text such as 'c%1%4' holds place markers of its own that it would
    // fill.
    return text.replace(QStringLiteral("{T}"), table);
}

// One form of select: the call to make, the statement it must record and the ids it must return.
// Blanks in expectedSql count, including those at the end.
struct SelectCase {
    const char *label;
    std::function<bool(CDbBaseApi &, const QString &, QSqlQuery &)> select;
    QString expectedSql;
    QStringList expectedIds; // first column of the result, in order when the case orders
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SelectCase. Without it a failing case would be printed as raw bytes instead of its label.
void PrintTo(const SelectCase &c, std::ostream *os)
{
    *os << c.label;
}

// Having static storage, these can be used in the lambdas below without a capture.
const QString id = QStringLiteral("id");
const QString name = QStringLiteral("name");

} // namespace

class MysqlSelectText : public MysqlTest, public ::testing::WithParamInterface<SelectCase>
{
};

TEST_P(MysqlSelectText, IsExactAndSelectsTheExpectedRows)
{
    const QString table = createTable(QStringLiteral("seltext"), columns);
    // The rows sit on the edges of the conditions: rows 1 and 2 are one second apart, row 3 lies
    // in the previous year, and its name holds %1 and %4.
    ASSERT_TRUE(probeExec(withTable(QStringLiteral(
        "INSERT INTO `{T}` VALUES (1, 'a', 1.5, 1, '2024-03-05 07:08:09'), "
        "(2, 'b', 2.5, 0, '2024-03-05 07:08:10'), (3, 'c%1%4', 3.5, 1, '2023-01-01 00:00:00')"), table)));

    QSqlQuery query;
    ASSERT_TRUE(GetParam().select(*m_api, table, query)) << m_api->getLastErrorString().toStdString();
    // Read before any other call on m_api, since a later statement would replace the recorded
    // text.
    EXPECT_EQ(m_api->getLastSqlString(), withTable(GetParam().expectedSql, table));
    QStringList ids = firstColumn(rowsOf(query));
    // Without ORDER BY the server may return rows in any order, so the ids are sorted and such
    // cases list theirs ascending. The sort is by text, which suits one-digit ids; "10" would come
    // before "2".
    if (GetParam().expectedSql.indexOf(QStringLiteral("ORDER BY")) < 0)
        ids.sort();
    EXPECT_EQ(ids, GetParam().expectedIds);
}

// Labels become part of the test names, so they must be unique and use just letters, digits and
// underscores. A missing condition or order still leaves its separating blank: table_only ends in
// two blanks, a condition without an order in one.
INSTANTIATE_TEST_SUITE_P(
    Forms, MysqlSelectText,
    ::testing::Values(
        SelectCase{"table_only",
                   [](CDbBaseApi &api, const QString &t, QSqlQuery &q) { return api.select(t, q); },
                   QStringLiteral("SELECT * FROM `{T}`  "), {"1", "2", "3"}},
        SelectCase{"columns_condition_order",
                   [](CDbBaseApi &api, const QString &t, QSqlQuery &q) {
                       // The number is quoted as '1' and the condition's column gets backticks,
                       // while the column in ORDER BY is written bare.
                       return api.select(t, {id, name}, cond(id, 1, CDbCondition::CMP_GREATER),
                                         {CDbOrder(id, CDbOrder::ORDER_DESC)}, q);
                   },
                   QStringLiteral("SELECT `id`,`name` FROM `{T}` WHERE `id`>'1' ORDER BY id DESC"),
                   {"3", "2"}},
        SelectCase{"or_binds_looser_than_and",
                   [](CDbBaseApi &api, const QString &t, QSqlQuery &q) {
                       // A condition's logic joins it to the one after it, and no parentheses are
                       // written, so the server applies AND first. Row 2 matches by its name; row
                       // 3 passes id>=3 but has flag 1. The bool false is written as '0'.
                       return api.select(t,
                                         QList<CDbCondition>{
                                             cond(name, QStringLiteral("b"), CDbCondition::CMP_EQUAL,
                                                  CDbCondition::LOGIC_OR),
                                             cond(id, 3, CDbCondition::CMP_GREATER_EQUAL),
                                             cond(QStringLiteral("flag"), false, CDbCondition::CMP_EQUAL)},
                                         q);
                   },
                   QStringLiteral("SELECT * FROM `{T}` WHERE `name`='b' OR `id`>='3' AND `flag`='0' "),
                   {"2"}},
        SelectCase{"orders_only",
                   [](CDbBaseApi &api, const QString &t, QSqlQuery &q) {
                       // Flag 0 puts row 2 first, then the tie between rows 1 and 3 is settled by
                       // descending id. Ascending order writes no keyword, which leaves the blank
                       // before the comma.
                       return api.select(t,
                                         QList<CDbOrder>{CDbOrder(QStringLiteral("flag"), CDbOrder::ORDER_ASC),
                                                         CDbOrder(id, CDbOrder::ORDER_DESC)},
                                         q);
                   },
                   QStringLiteral("SELECT * FROM `{T}`  ORDER BY flag ,id DESC"), {"2", "3", "1"}},
        SelectCase{"date_time_literal",
                   [](CDbBaseApi &api, const QString &t, QSqlQuery &q) {
                       // The bound equals row 1's value, so <= must include it, while row 2, one
                       // second later, stays out.
                       return api.select(t, {id},
                                         cond(QStringLiteral("born"),
                                              QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)),
                                              CDbCondition::CMP_LESS_EQUAL),
                                         q);
                   },
                   QStringLiteral("SELECT `id` FROM `{T}` WHERE `born`<='2024-03-05 07:08:09' "),
                   {"1", "3"}},
        SelectCase{"date_at_midnight",
                   [](CDbBaseApi &api, const QString &t, QSqlQuery &q) {
                       // A plain date is written with a midnight time, so both rows from later
                       // that day match.
                       return api.select(t, {id},
                                         cond(QStringLiteral("born"), QDate(2024, 3, 5),
                                              CDbCondition::CMP_GREATER_EQUAL),
                                         q);
                   },
                   QStringLiteral("SELECT `id` FROM `{T}` WHERE `born`>='2024-03-05 00:00:00' "),
                   {"1", "2"}},
        SelectCase{"double_value",
                   [](CDbBaseApi &api, const QString &t, QSqlQuery &q) {
                       // 2.5 has an exact binary form, so row 2 equals the bound and is included.
                       return api.select(t, {id},
                                         cond(QStringLiteral("score"), 2.5, CDbCondition::CMP_LESS_EQUAL), q);
                   },
                   QStringLiteral("SELECT `id` FROM `{T}` WHERE `score`<='2.5' "), {"1", "2"}},
        SelectCase{"percent_digits_unchanged",
                   [](CDbBaseApi &api, const QString &t, QSqlQuery &q) {
                       // Building the statement with chained QString::arg() calls could replace
                       // the %1 and %4 inside the value; they must arrive untouched.
                       return api.select(t, {id}, cond(name, QStringLiteral("c%1%4"), CDbCondition::CMP_EQUAL),
                                         {CDbOrder(id, CDbOrder::ORDER_ASC)}, q);
                   },
                   QStringLiteral("SELECT `id` FROM `{T}` WHERE `name`='c%1%4' ORDER BY id "), {"3"}},
        SelectCase{"not_equal_string",
                   [](CDbBaseApi &api, const QString &t, QSqlQuery &q) {
                       return api.select(t, {id}, cond(name, QStringLiteral("a"), CDbCondition::CMP_NOT_EQUAL), q);
                   },
                   QStringLiteral("SELECT `id` FROM `{T}` WHERE `name`<>'a' "), {"2", "3"}}),
    [](const ::testing::TestParamInfo<SelectCase> &info) { return std::string(info.param.label); });

namespace {

// One write call and the last statement it must record. Rows are checked after all steps, not per
// step.
struct WriteStep {
    const char *label;
    std::function<bool(CDbBaseApi &, const QString &)> run;
    QString expectedSql;
};

} // namespace

class MysqlWriteText : public MysqlTest
{
};

TEST_F(MysqlWriteText, InsertUpdateDeleteMaxAndDropAreExactAndTakeEffect)
{
    const QString table = createTable(QStringLiteral("wrtext"), columns);
    const QList<WriteStep> steps = {
        {"insert_one_row",
         [](CDbBaseApi &api, const QString &t) {
             // The quote inside d'x is doubled, giving 'd''x'.
             return api.insert(t, {id, name, QStringLiteral("score")},
                               QList<QVariant>{4, QStringLiteral("d'x"), 0.5});
         },
         QStringLiteral("INSERT INTO `{T}` (`id`,`name`,`score`) VALUES ('4','d''x','0.5')")},
        {"insert_rows_last_batch",
         [](CDbBaseApi &api, const QString &t) {
             // With a batch size of 2, rows 5 and 6 go in one statement and row 7 in a second,
             // which is the one recorded. The invalid QVariant for row 6 is stored as NULL.
             return api.insert(t, {id, name},
                               QList<QList<QVariant>>{{5, QStringLiteral("e")},
                                                      {6, QVariant()},
                                                      {7, QStringLiteral("g")}},
                               2);
         },
         QStringLiteral("INSERT INTO `{T}` (`id`,`name`) VALUES ('7','g')")},
        {"insert_rows_one_batch",
         [](CDbBaseApi &api, const QString &t) {
             // The batch size of 5 exceeds the two rows, so one statement carries both.
             return api.insert(t, {id, name},
                               // A null QString makes a null QVariant.
                               QList<QList<QVariant>>{{8, QStringLiteral("h")}, {9, QString()}}, 5);
         },
         QStringLiteral("INSERT INTO `{T}` (`id`,`name`) VALUES ('8','h'),('9',NULL)")},
        {"update_with_condition",
         [](CDbBaseApi &api, const QString &t) {
             return api.update(t, {name, QStringLiteral("flag")}, {QStringLiteral("z"), 1},
                               cond(id, 4, CDbCondition::CMP_EQUAL));
         },
         QStringLiteral("UPDATE `{T}` SET name='z',flag='1' WHERE `id`='4'")},
        {"update_every_row",
         [](CDbBaseApi &api, const QString &t) {
             // No condition means no WHERE: row 4's 0.5 is overwritten and the rows without a
             // score get one.
             return api.update(t, {QStringLiteral("score")}, {2.25});
         },
         QStringLiteral("UPDATE `{T}` SET score='2.25' ")},
        {"delete_with_conditions",
         [](CDbBaseApi &api, const QString &t) {
             return api.deleteRow(t, QList<CDbCondition>{cond(id, 7, CDbCondition::CMP_EQUAL,
                                                             CDbCondition::LOGIC_OR),
                                                        cond(id, 9, CDbCondition::CMP_EQUAL)});
         },
         QStringLiteral("DELETE FROM `{T}` WHERE `id`='7' OR `id`='9'")},
        {"max",
         [](CDbBaseApi &api, const QString &t) {
             // Rows 7 and 9 were deleted in the step before, leaving 8 as the highest id; run
             // earlier, this would give 9.
             const QVariant max = api.getMaxValueByCol(t, id);
             return max.isValid() && max.toInt() == 8;
         },
         QStringLiteral("SELECT MAX(`id`) FROM `{T}`")},
    };
    for (const WriteStep &step : steps) {
        SCOPED_TRACE(step.label);
        EXPECT_TRUE(step.run(*m_api, table)) << m_api->getLastErrorString().toStdString();
        EXPECT_EQ(m_api->getLastSqlString(), withTable(step.expectedSql, table));
    }

    const Rows rows = probeRows(QStringLiteral(
        "SELECT id, name, score, flag FROM `%1` ORDER BY id").arg(table));
    // Must stop the test on a mismatch, because the loop indexes the four expected strings by row
    // number.
    ASSERT_EQ(rows.size(), 4);
    const QStringList expected = {QStringLiteral("4|z|2.25|1"), QStringLiteral("5|e|2.25|null"),
                                  QStringLiteral("6|null|2.25|null"), QStringLiteral("8|h|2.25|null")};
    for (int r = 0; r < rows.size(); ++r) {
        QStringList fields;
        // A NULL converts to an empty string, so it is spelled out to tell the two apart.
        for (const QVariant &value : rows.at(r))
            fields << (value.isNull() ? QStringLiteral("null") : value.toString());
        EXPECT_EQ(fields.join(QLatin1Char('|')), expected.at(r));
    }

    EXPECT_TRUE(m_api->deleteRow(table));
    EXPECT_EQ(m_api->getLastSqlString(), withTable(QStringLiteral("DELETE FROM `{T}` "), table));
    EXPECT_EQ(probeValue(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(table)).toInt(), 0);
    // MAX over no rows is SQL NULL, never a number.
    EXPECT_TRUE(m_api->getMaxValueByCol(table, id).isNull());

    EXPECT_TRUE(m_api->drop(table));
    EXPECT_EQ(m_api->getLastSqlString(), withTable(QStringLiteral("drop table if exists `{T}`;"), table));
    // With the table gone the query itself fails, which shows as an invalid QVariant and server
    // error 1146, no such table.
    EXPECT_FALSE(m_api->getMaxValueByCol(table, id).isValid());
    EXPECT_EQ(m_api->getLastErrorNumber(), 1146);
    EXPECT_EQ(m_api->getLastErrorSqlString(), withTable(QStringLiteral("SELECT MAX(`id`) FROM `{T}`"), table));
}

// Names are program text, but one with a backtick inside must stay one identifier: written with
// its backtick undoubled, this column name ends its identifier and deletes every row.
TEST_F(MysqlTest, ANameWithABacktickInsideStaysOneIdentifier)
{
    // The backtick is doubled by hand in this raw definition; the API calls below take the plain
    // name c`d and must do the doubling themselves.
    const QString table = createTable(QStringLiteral("nq"), QStringLiteral("id INT PRIMARY KEY, `c``d` VARCHAR(20), v VARCHAR(20)"));
    const QString id = QStringLiteral("id"), cd = QStringLiteral("c`d"), v = QStringLiteral("v");
    ASSERT_TRUE(m_api->insert(table, {id, cd, v}, QList<QList<QVariant>>{{1, QStringLiteral("x"), QStringLiteral("one")}, {2, QStringLiteral("y"), QStringLiteral("two")}}, 10))
        << m_api->getLastErrorString().toStdString();
    QSqlQuery query;
    ASSERT_TRUE(m_api->select(table, {cd}, test_values::equals(cd, QStringLiteral("y")), query))
        << m_api->getLastErrorString().toStdString();
    EXPECT_EQ(firstColumn(rowsOf(query)), QStringList{QStringLiteral("y")});

    // Put between backticks unchanged, this would read `v`='none' OR 1=1 OR `v`='none', true for
    // every row. Doubled, it is one name that no column has, hence error 1054.
    const QString hostile = QStringLiteral("v`='none' OR 1=1 OR `v");
    EXPECT_FALSE(m_api->deleteRow(table, test_values::equals(hostile, QStringLiteral("none"))));
    EXPECT_EQ(m_api->getLastErrorNumber(), 1054) << "unknown column";
    EXPECT_EQ(probeValue(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(table)).toInt(), 2);
}
