// The statement observer on a real PostgreSQL server under both dialects: the set-up of open(),
// the rows a bound statement changed, a failure's SQLSTATE.

#include "pg_dialect_fixture.h"

#include <vector>

using namespace vexa_dbms;
using pgtest::kKingbase;
using pgtest::kOpenGauss;

namespace {

class PgStatementObserver : public pgtest::PgDialectTest
{
};

TEST_P(PgStatementObserver, SeesSetUpRowsAndFailures)
{
    std::vector<CDbStatementEvent> events;
    // Set before the facade has a backend: openDb() gives it one.
    db.setStatementObserver([&events](const CDbStatementEvent &event) { events.push_back(event); });
    ASSERT_NO_FATAL_FAILURE(openDb());
    QStringList setUp;
    for (const CDbStatementEvent &event : events) {
        setUp << event.m_sql;
        EXPECT_TRUE(event.m_success) << event.m_sql.toStdString();
    }
    EXPECT_TRUE(setUp.contains(QStringLiteral("SET search_path TO kelmoran;"))) << setUp.join(QLatin1Char('|')).toStdString();

    const QString table = uniqueTableName(QStringLiteral("observed"));
    ASSERT_NO_FATAL_FAILURE(createTable(table, QStringLiteral("id int PRIMARY KEY")));
    events.clear();
    ASSERT_TRUE(db.insert(table, {QStringLiteral("id")}, QList<QList<QVariant>>{{1}, {2}, {3}}, 10));
    ASSERT_TRUE(db.execute(QStringLiteral("UPDATE %1 SET id = id + 10 WHERE id > ?").arg(table), {1}));
    EXPECT_FALSE(db.execute(QStringLiteral("SELEC 1")));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events.at(0).m_rowsAffected, 3);
    EXPECT_EQ(events.at(1).m_rowsAffected, 2);
    EXPECT_EQ(events.at(1).m_sql, QStringLiteral("UPDATE %1 SET id = id + 10 WHERE id > ?").arg(table));
    EXPECT_FALSE(events.at(2).m_success);
    EXPECT_EQ(events.at(2).m_errorCode, QStringLiteral("42601"));
    EXPECT_EQ(events.at(2).m_errorNumber, 42601);
    EXPECT_EQ(events.at(2).m_errorKind, db.getLastErrorKind());
    EXPECT_EQ(events.at(2).m_errorKind, ERR_SYNTAX);

    // COPY is one event with the rows it loaded.
    events.clear();
    ASSERT_TRUE(db.bulkInsert(table, {QStringLiteral("id")}, QList<QList<QVariant>>{{101}, {102}}))
        << db.getLastErrorString().toStdString();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events.front().m_sql, db.getLastSqlString());
    EXPECT_TRUE(events.front().m_sql.startsWith(QStringLiteral("COPY ")));
    EXPECT_EQ(events.front().m_rowsAffected, 2);
    db.setStatementObserver({}); // events goes before the fixture's tear-down statements
}

INSTANTIATE_TEST_SUITE_P(Dialects, PgStatementObserver, ::testing::Values(kOpenGauss, kKingbase), pgtest::dialectName);

} // namespace
