// The base statements as these dialects write them, and failures reported exactly as the
// server gives them.

#include "pg_dialect_fixture.h"

using namespace vexa_dbms;
using pgtest::kKingbase;
using pgtest::kOpenGauss;

namespace {

class StatementOutcome : public pgtest::OpenPgDialectTest
{
protected:
    // The error text the server gives for sql run past the library.
    QString serverError(const QString &sql)
    {
        QSqlQuery query(*db.getDatabase());
        EXPECT_FALSE(query.exec(sql));
        return query.lastError().text();
    }
};

TEST_P(StatementOutcome, DropAndMaxWriteNamesAsGiven)
{
    // A temporary table: the plain name cannot meet another test process's table.
    ASSERT_TRUE(db.execute(QStringLiteral("CREATE TEMPORARY TABLE station (id int)")));
    ASSERT_TRUE(db.execute(QStringLiteral("INSERT INTO station VALUES (3), (7), (5)")));

    EXPECT_EQ(db.getMaxValueByCol(QStringLiteral("station"), QStringLiteral("id")).toInt(), 7);
    EXPECT_EQ(db.getLastSqlString(), QStringLiteral("SELECT MAX(id) FROM station"));

    EXPECT_TRUE(db.drop(QStringLiteral("station")));
    EXPECT_EQ(db.getLastSqlString(), QStringLiteral("drop table station"));

    // Unlike the MySQL and Oracle drops, the base's drop reports a missing table.
    EXPECT_FALSE(db.drop(QStringLiteral("station")));
    EXPECT_EQ(db.getLastSqlString(), QStringLiteral("drop table station"));
    EXPECT_EQ(db.getLastErrorSqlString(), QStringLiteral("drop table station"));
    EXPECT_EQ(db.getLastErrorString(), serverError(QStringLiteral("drop table station")));
    EXPECT_TRUE(db.getLastErrorString().contains(QStringLiteral("\"station\" does not exist")))
        << db.getLastErrorString().toStdString();
    EXPECT_EQ(db.getLastErrorNumber(), 0); // 42P01 is no integer
    EXPECT_EQ(db.getLastErrorCode(), QStringLiteral("42P01"));
    EXPECT_FALSE(db.needReconnect());
}

// The MySQL decoration of duplicate keys is not theirs.
TEST_P(StatementOutcome, DuplicateKeyKeepsTheServersText)
{
    const QString table = uniqueTableName(QStringLiteral("dup_key"));
    ASSERT_NO_FATAL_FAILURE(createTable(table, QStringLiteral("id int PRIMARY KEY, v text")));
    const QStringList columns{QStringLiteral("id"), QStringLiteral("v")};
    ASSERT_TRUE(db.insert(table, columns, QVariantList{1, QStringLiteral("a")}));

    EXPECT_FALSE(db.insert(table, columns, QVariantList{1, QStringLiteral("b")}));
    const QString sql = db.getLastSqlString();
    EXPECT_EQ(db.getLastErrorSqlString(), sql);
    EXPECT_EQ(db.getLastErrorNumber(), 23505);
    EXPECT_EQ(db.getLastErrorString(), serverError(sql));
    EXPECT_FALSE(db.getLastErrorString().contains(QStringLiteral("主键冲突")));
    EXPECT_FALSE(db.needReconnect());
}

// A session the server has ended asks for a reconnect; close() and open() bring it back and
// clear the advice.
TEST_P(StatementOutcome, ReconnectAdviceAfterTheServerEndsTheSession)
{
    const QStringList pid = texts(QStringLiteral("SELECT pg_backend_pid()"));
    ASSERT_EQ(pid.size(), 1);
    CDbBaseApi other(para());
    ASSERT_TRUE(other.open()) << other.getLastErrorString().toStdString();
    ASSERT_TRUE(other.execute(
        QStringLiteral("SELECT pg_terminate_backend(%1, 10000)").arg(pid.first())));

    EXPECT_FALSE(db.execute(QStringLiteral("SELECT 1")));
    EXPECT_TRUE(db.needReconnect());

    db.close();
    ASSERT_TRUE(db.open()) << db.getLastErrorString().toStdString();
    EXPECT_FALSE(db.needReconnect());
    EXPECT_EQ(db.getLastSqlString(), QStringLiteral("SET search_path TO kelmoran;"));
    EXPECT_EQ(texts(QStringLiteral("SHOW search_path")), QStringList{QStringLiteral("kelmoran")});
}

INSTANTIATE_TEST_SUITE_P(Dialects, StatementOutcome, ::testing::Values(kOpenGauss, kKingbase),
                         pgtest::dialectName);

} // namespace
