// execute() with bound values through Qt's PostgreSQL driver, under both dialects and on both
// settings of standard_conforming_strings, which the driver's own escaping has to follow.

#include "bound_values_check.h"
#include "pg_dialect_fixture.h"

using namespace vexa_dbms;
using pgtest::kKingbase;
using pgtest::kOpenGauss;

namespace {

class PgBound : public pgtest::PgDialectTest
{
protected:
    // Opens on the database and makes this test's table there.
    void openWithTable(const QString &database, const QString &table)
    {
        ASSERT_NO_FATAL_FAILURE(openDb(database));
        ASSERT_NO_FATAL_FAILURE(createTable(
            table, bound_values::tableColumns("text", "bytea", "bigint", "double precision", "date",
                                              "timestamp(3) with time zone")));
    }

    // The standard database, then the one with standard_conforming_strings off.
    QStringList databases() const { return {QString(), settings.nonStdDatabase}; }

    bound_values::Server server(const QString &table)
    {
        return {&db, table, QStringLiteral("encode(convert_to(%1, 'UTF8'), 'hex')"),
                QStringLiteral("encode(%1, 'hex')"), false};
    }

    void dropTables()
    {
        for (const QString &table : tables)
            db.execute(QStringLiteral("DROP TABLE IF EXISTS ") + table);
        tables.clear();
    }
};

TEST_P(PgBound, EveryKindOfValueIsStoredExactlyAndFoundByABoundCondition)
{
    ASSERT_FALSE(settings.nonStdDatabase.isEmpty()) << "DBAPI_PG_NONSTD_DATABASE is not set";
    for (const QString &database : databases()) {
        SCOPED_TRACE(database.isEmpty() ? "standard_conforming_strings on" : "standard_conforming_strings off");
        const QString table = uniqueTableName(QStringLiteral("bound"));
        ASSERT_NO_FATAL_FAILURE(openWithTable(database, table));
        bound_values::checkEveryKindOfValue(server(table));
        dropTables();
        db.close();
    }
}

// PostgreSQL's text cannot hold NUL: the driver's failure, nothing stored.
TEST_P(PgBound, NulInsideATextFailsAndStoresNothing)
{
    const QString table = uniqueTableName(QStringLiteral("boundnul"));
    ASSERT_NO_FATAL_FAILURE(openWithTable(QString(), table));
    bound_values::checkNulInText(server(table));
}

TEST_P(PgBound, QuestionMarksInLiteralsAndNamesAreNoPlaceholders)
{
    ASSERT_NO_FATAL_FAILURE(openDb());
    struct Case {
        const char *sql;
        int placeholders;
    };
    const Case cases[] = {
        {"SELECT ?::int", 1},
        {"SELECT '?', ?::text", 1},
        {"SELECT 'it''s ?', ?::text", 1},
        {"SELECT 1 AS \"a?\", ?::int", 1},
        {"SELECT E'a\\\\?', ?::int", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        const QString sql = QString::fromUtf8(c.sql);
        QVariantList values;
        for (int i = 0; i < c.placeholders; ++i)
            values << i;
        EXPECT_TRUE(db.execute(sql, values)) << db.getLastErrorString().toStdString();
        values << 99;
        EXPECT_FALSE(db.execute(sql, values));
        EXPECT_EQ(db.getLastErrorNumber(), -1);
        EXPECT_EQ(db.getLastSqlString(), sql);
    }
    // Qt's driver numbers every '?' outside quotes, those in comments too: the count passes and
    // the server refuses the statement, which the header says.
    const QString commented = QStringLiteral("SELECT ?::int /* ? */, ?::int");
    EXPECT_FALSE(db.execute(commented, {1, 2}));
    EXPECT_EQ(db.getLastErrorCode(), QStringLiteral("42P18"));
    EXPECT_EQ(db.getLastErrorSqlString(), commented);
    // A dollar quote is a literal to the server, so the count passes; Qt numbers its '?' as
    // well, and the server refuses, as for a comment.
    for (const char *dollarQuoted : {"SELECT $$?$$ || ?::text", "SELECT $x$ ? $x$ || ?::text"}) {
        SCOPED_TRACE(dollarQuoted);
        EXPECT_FALSE(db.execute(QLatin1String(dollarQuoted), {QStringLiteral("v")}));
        EXPECT_EQ(db.getLastErrorCode(), QStringLiteral("42P18"));
        EXPECT_EQ(db.execute(QLatin1String(dollarQuoted), {1, 2}), false);
        EXPECT_EQ(db.getLastErrorNumber(), -1);
    }
}

TEST_P(PgBound, DriverFailureKeepsThePlaceholdersAndNoValue)
{
    const QString table = uniqueTableName(QStringLiteral("boundfail"));
    ASSERT_NO_FATAL_FAILURE(openWithTable(QString(), table));
    const QString secret = QStringLiteral("s3cr3t-value");
    const QString insert = QStringLiteral("INSERT INTO %1 (id, t) VALUES (?, ?)").arg(table);
    ASSERT_TRUE(db.execute(insert, {1, secret})) << db.getLastErrorString().toStdString();
    EXPECT_FALSE(db.execute(insert, {1, secret}));
    EXPECT_EQ(db.getLastErrorSqlString(), insert);
    EXPECT_EQ(db.getLastErrorCode(), QStringLiteral("23505"));
    EXPECT_FALSE(db.getLastErrorString().contains(secret));
}

INSTANTIATE_TEST_SUITE_P(Dialects, PgBound, ::testing::Values(kOpenGauss, kKingbase), pgtest::dialectName);

} // namespace
