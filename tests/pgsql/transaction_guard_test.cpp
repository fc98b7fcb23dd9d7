// CDbTransaction on PostgreSQL under both dialects: what a second connection sees after each
// way a guarded scope ends.

#include "pg_dialect_fixture.h"

using namespace vexa_dbms;
using pgtest::kKingbase;
using pgtest::kOpenGauss;

namespace {

// Runs guarded inserts on the fixture's connection and reads the table back through a separate
// one, so the checks see committed rows only. The scopes share one table and run in order: row 1
// is committed, rows 2 and 3 are abandoned, and row 4 goes in with no guard.
class PgTransactionGuard : public pgtest::OpenPgDialectTest
{
protected:
    // Opens a new connection for each call, because a read through db would also show its own
    // uncommitted rows.
    QStringList committedIds(const QString &table)
    {
        CDbBaseApi other(para());
        EXPECT_TRUE(other.open()) << other.getLastErrorString().toStdString();
        QSqlQuery query;
        EXPECT_TRUE(other.execute(QStringLiteral("SELECT id FROM %1 ORDER BY id").arg(table), query));
        QStringList ids;
        while (query.next())
            ids << query.value(0).toString();
        return ids;
    }
};

TEST_P(PgTransactionGuard, CommittedRowsStayAndAbandonedOnesGo)
{
    const QString table = uniqueTableName(QStringLiteral("guard"));
    ASSERT_NO_FATAL_FAILURE(createTable(table, QStringLiteral("id int PRIMARY KEY")));
    const QString insert = QStringLiteral("INSERT INTO %1 (id) VALUES (?)").arg(table);
    {
        CDbTransaction tx(db);
        ASSERT_TRUE(db.execute(insert, {1}));
        EXPECT_EQ(committedIds(table), QStringList()) << "not visible before the commit";
        EXPECT_TRUE(tx.commit()) << db.getLastErrorString().toStdString();
    }
    {
        CDbTransaction tx(db);
        // This insert succeeds, so the absence of row 2 at the end shows that the guard dropped
        // the whole transaction, not just the duplicate id 1.
        ASSERT_TRUE(db.execute(insert, {2}));
        // A failed statement aborts the transaction on PostgreSQL; the guard still ends it.
        EXPECT_FALSE(db.execute(QStringLiteral("INSERT INTO %1 (id) VALUES (1)").arg(table)));
    }
    {
        CDbTransaction tx(db);
        CDbTransaction inner(db); // PostgreSQL would ignore the second BEGIN: refused
        EXPECT_FALSE(inner.isActive());
        // Row 3 belongs to the outer guard; the refused inner one must not be able to commit it.
        ASSERT_TRUE(db.execute(insert, {3}));
        EXPECT_FALSE(inner.commit());
    }
    EXPECT_EQ(committedIds(table), QStringList{QStringLiteral("1")});
    ASSERT_TRUE(db.execute(insert, {4})) << "no transaction is left aborted: " << db.getLastErrorString().toStdString();
    EXPECT_EQ(committedIds(table), (QStringList{QStringLiteral("1"), QStringLiteral("4")}));
}

// The guard follows the server's own state: a transaction the server aborted stays open until
// its rollback, and its commit fails; one the program's own COMMIT ended is over, with nothing
// left for the guard's rollback to do. A new guard begins after either.
TEST_P(PgTransactionGuard, FollowsTheServersTransactionState)
{
    const QString table = uniqueTableName(QStringLiteral("state"));
    ASSERT_NO_FATAL_FAILURE(createTable(table, QStringLiteral("id int PRIMARY KEY")));
    const QString insert = QStringLiteral("INSERT INTO %1 (id) VALUES (?)").arg(table);
    {
        CDbTransaction tx(db);
        ASSERT_TRUE(db.execute(insert, {1}));
        EXPECT_FALSE(db.execute(insert, {1}));
        EXPECT_TRUE(tx.isActive()) << "aborted, not ended";
        EXPECT_FALSE(tx.commit());
        EXPECT_FALSE(tx.isActive());
    }
    {
        CDbTransaction tx(db);
        ASSERT_TRUE(tx.isActive()) << db.getLastErrorString().toStdString();
        ASSERT_TRUE(db.execute(insert, {2}));
        ASSERT_TRUE(db.execute(QStringLiteral("COMMIT")));
        EXPECT_FALSE(tx.isActive());
        EXPECT_TRUE(tx.rollback());
    }
    CDbTransaction tx(db);
    ASSERT_TRUE(tx.isActive()) << db.getLastErrorString().toStdString();
    ASSERT_TRUE(db.execute(insert, {3}));
    ASSERT_TRUE(tx.commit()) << db.getLastErrorString().toStdString();
    EXPECT_EQ(committedIds(table), (QStringList{QStringLiteral("2"), QStringLiteral("3")}));
}

INSTANTIATE_TEST_SUITE_P(Dialects, PgTransactionGuard, ::testing::Values(kOpenGauss, kKingbase), pgtest::dialectName);

} // namespace
