// The caller's query settings survive every call that fills the caller's query: a forward-only
// read is what keeps a big result out of memory, and the precision policy decides the type of
// every number read.

#include "database_context.h"

#include <functional>

using namespace vexa_dbms;
using common_tests::DatabaseContext;

namespace {

// Runs one test against each of four database contexts and checks that a query object passed in by
// reference comes back with the settings it had. The test fills a two-row table, then makes the
// same read through five select and execute overloads, held in a table of lambdas. Each overload
// gets a fresh query with forward-only on and then off. A value read at the end shows whether the
// precision policy was already in force at execution.
class QuerySettings : public common_tests::DatabaseTest
{
};

TEST_P(QuerySettings, EveryCallThatFillsTheCallersQueryKeepsItsSettings)
{
    const QString table = createTable(QStringLiteral("settings"), QStringLiteral("id int, d numeric(10, 2)"));
    ASSERT_NO_FATAL_FAILURE(run(*db, QStringLiteral("INSERT INTO %1 (id, d) VALUES (1, 2.5), (2, 3.5)").arg(table)));
    const QString sql = QStringLiteral("SELECT id, d FROM %1 ORDER BY id").arg(table);
    CDbCondition any;
    any.m_colName = QStringLiteral("id");
    // Both ids, 1 and 2, are above 0, so the filtered calls still have a row for next() to reach.
    any.m_value = 0;
    any.m_compareType = CDbCondition::CMP_GREATER;
    any.m_logicType = CDbCondition::LOGIC_AND;
    const QList<CDbOrder> byId{CDbOrder(QStringLiteral("id"), CDbOrder::ORDER_ASC)};

    const struct {
        const char *name;
        std::function<bool(QSqlQuery &)> call;
    } calls[] = {
        {"select(table)", [&](QSqlQuery &q) { return db->select(table, q); }},
        {"select(table, condition, orders)", [&](QSqlQuery &q) { return db->select(table, any, byId, q); }},
        {"select(table, columns, conditions, orders)",
         [&](QSqlQuery &q) {
             return db->select(table, QList<QString>{QStringLiteral("id"), QStringLiteral("d")},
                               QList<CDbCondition>{any}, byId, q);
         }},
        {"execute(sql, query)", [&](QSqlQuery &q) { return db->execute(sql, q); }},
        {"execute(sql, values, query)",
         [&](QSqlQuery &q) {
             return db->execute(QStringLiteral("SELECT id, d FROM %1 WHERE id > ? ORDER BY id").arg(table),
                                QVariantList{0}, q);
         }},
    };
    for (const auto &c : calls) {
        // With one value alone, a call that forced that same value would pass unnoticed.
        for (const bool forwardOnly : {true, false}) {
            QSqlQuery query(*db->getDatabase());
            query.setForwardOnly(forwardOnly);
            // Qt's default policy is LowPrecisionDouble, so a call that put a newly made query in
            // place of this one would show here.
            query.setNumericalPrecisionPolicy(QSql::LowPrecisionInt32);
            ASSERT_TRUE(c.call(query)) << c.name << ": " << db->getLastErrorString().toStdString();
            EXPECT_EQ(query.isForwardOnly(), forwardOnly) << c.name;
            EXPECT_EQ(query.numericalPrecisionPolicy(), QSql::LowPrecisionInt32) << c.name;
            // The policy was in force when the statement ran: the numeric 2.5 is read as an int.
            ASSERT_TRUE(query.next()) << c.name;
            // Column 1 is d in all five calls. Only the type is compared, so the unordered
            // select(table) may return either row first.
            EXPECT_EQ(query.value(1).userType(), QMetaType::Int) << c.name << " " << query.value(1).typeName();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, QuerySettings,
                         ::testing::Values(&common_tests::kSqlite, &common_tests::kMysql,
                                           &common_tests::kOpenGauss, &common_tests::kKingbase),
                         common_tests::contextName);

} // namespace
