// Error kinds that only the PostgreSQL family shows; the statement failures of every database
// are in tests/common.

#include "error_kind_printer.h"
#include "pg_dialect_fixture.h"

using namespace vexa_dbms;
using pgtest::kKingbase;
using pgtest::kOpenGauss;

namespace {

using PgErrorKinds = pgtest::PgDialectTest;
using OpenPgErrorKinds = pgtest::OpenPgDialectTest;

// libpq reports a refused login without an SQLSTATE, exactly as a server it cannot reach: both
// are connection failures.
TEST_P(PgErrorKinds, FailedOpeningsAreConnectionFailures)
{
    const struct {
        const char *label;
        void (*change)(CDbPara &para);
    } cases[] = {
        {"wrong password", [](CDbPara &p) { p.setPassword(p.getPassword() + QStringLiteral("x")); }},
        {"unknown database", [](CDbPara &p) { p.setDatabaseName(QStringLiteral("dbapi_no_such_db")); }},
        {"nothing listens", [](CDbPara &p) { p.setPort(1); }},
    };
    for (const auto &c : cases) {
        CDbPara p = para();
        c.change(p);
        CDbBaseApi api(p);
        EXPECT_FALSE(api.open()) << c.label;
        EXPECT_EQ(api.getLastErrorCode(), QString()) << c.label;
        EXPECT_EQ(api.getLastErrorKind(), ERR_CONNECTION) << c.label;
    }
}

// A failure without an SQLSTATE on a connection that stays open is not a lost connection: the
// driver's commit of a transaction the server had already aborted.
TEST_P(OpenPgErrorKinds, CommitOfAnAbortedTransactionIsNoConnectionFailure)
{
    ASSERT_TRUE(db.transaction());
    EXPECT_FALSE(db.execute(QStringLiteral("SELEC 1")));
    EXPECT_EQ(db.getLastErrorKind(), ERR_SYNTAX);
    EXPECT_FALSE(db.execute(QStringLiteral("SELECT 1")));
    EXPECT_EQ(db.getLastErrorCode(), QStringLiteral("25P02")); // in failed transaction
    EXPECT_EQ(db.getLastErrorKind(), ERR_OTHER);
    EXPECT_FALSE(db.commit());
    EXPECT_TRUE(db.isOpen());
    EXPECT_EQ(db.getLastErrorKind(), ERR_OTHER) << db.getLastErrorCode().toStdString() << " "
                                                << db.getLastErrorString().toStdString();
    EXPECT_TRUE(db.execute(QStringLiteral("SELECT 1")));
}

TEST_P(OpenPgErrorKinds, WriteInAReadOnlyTransactionAndLockOutsideOneAreOther)
{
    const QString table = uniqueTableName(QStringLiteral("ro_kind"));
    ASSERT_NO_FATAL_FAILURE(createTable(table, QStringLiteral("id int")));
    EXPECT_FALSE(db.lockTable(table)); // 25P01: only inside a transaction
    EXPECT_EQ(db.getLastErrorKind(), ERR_OTHER);
    ASSERT_TRUE(db.transaction());
    EXPECT_TRUE(db.lockTable(table));
    EXPECT_EQ(db.getLastErrorKind(), ERR_NONE); // the service copies its own success
    ASSERT_TRUE(db.rollback());

    ASSERT_TRUE(db.execute(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY")));
    EXPECT_FALSE(db.execute(QStringLiteral("INSERT INTO %1 VALUES (1)").arg(table)));
    EXPECT_EQ(db.getLastErrorCode(), QStringLiteral("25006"));
    EXPECT_EQ(db.getLastErrorKind(), ERR_OTHER);
    ASSERT_TRUE(db.execute(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE")));
}

INSTANTIATE_TEST_SUITE_P(Dialects, PgErrorKinds, ::testing::Values(kOpenGauss, kKingbase), pgtest::dialectName);
INSTANTIATE_TEST_SUITE_P(Dialects, OpenPgErrorKinds, ::testing::Values(kOpenGauss, kKingbase), pgtest::dialectName);

} // namespace
