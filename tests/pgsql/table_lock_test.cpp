// LOCK TABLE lives in the caller's transaction; unlocking has nothing to run.

#include "pg_dialect_fixture.h"

using namespace vexa_dbms;
using pgtest::kKingbase;
using pgtest::kOpenGauss;
using test_values::ErrorState;
using test_values::errorStateOf;

namespace {

// Checks lockTable() and unlockTable() from two sides: the locks the server lists for this
// session, and the facade's error record. Snapshots of that record before and after a call show
// which fields it touched. SetUp() gives each case a table of its own, and the cases then differ
// in whether a transaction, a table name or a connection is there.
class TableLock : public pgtest::OpenPgDialectTest
{
protected:
    void SetUp() override
    {
        OpenPgDialectTest::SetUp();
        // A skip or fatal failure in the base SetUp() only returns from that function, so without
        // this check the table would be created on a connection that may not be open.
        if (IsSkipped() || HasFatalFailure())
            return;
        table = uniqueTableName(QStringLiteral("lock_target"));
        ASSERT_NO_FATAL_FAILURE(createTable(table, QStringLiteral("id int")));
    }

    // The modes this session holds on the table.
    QStringList heldModes()
    {
        // The regclass cast turns the name into the relation's id through the search path, and the
        // pid filter keeps other sessions' locks out.
        return texts(QStringLiteral("SELECT mode FROM pg_locks WHERE relation = '%1'::regclass "
                                    "AND pid = pg_backend_pid() AND granted")
                         .arg(table));
    }

    QString table;
};

TEST_P(TableLock, HeldInsideTheCallersTransactionUntilItEnds)
{
    // Leaves an old error in the record, so the cleared text and number below must come from
    // lockTable().
    ASSERT_NO_FATAL_FAILURE(recordSomeFailure());
    ASSERT_TRUE(db.transaction());
    const ErrorState before = errorStateOf(db);

    EXPECT_TRUE(db.lockTable(table));
    const ErrorState after = errorStateOf(db);
    EXPECT_EQ(after.errorText, pgtest::noErrorText());
    EXPECT_EQ(after.errorNumber, -1);
    // The lock statement is not recorded as the last SQL; both SQL fields keep their earlier
    // values.
    EXPECT_EQ(after.lastSql, before.lastSql);
    EXPECT_EQ(after.errorSql, before.errorSql);
    // No mode written, so PostgreSQL takes its strongest.
    EXPECT_EQ(heldModes(), QStringList{QStringLiteral("AccessExclusiveLock")});

    // Returns true, yet the lock stays: PostgreSQL releases it only when the transaction ends, as
    // the commit below shows.
    EXPECT_TRUE(db.unlockTable());
    EXPECT_EQ(heldModes(), QStringList{QStringLiteral("AccessExclusiveLock")});
    ASSERT_TRUE(db.commit());
    EXPECT_EQ(heldModes(), QStringList());
}

TEST_P(TableLock, OutsideATransactionRecordsTheServersRefusal)
{
    const ErrorState before = errorStateOf(db);

    EXPECT_FALSE(db.lockTable(table));
    const ErrorState after = errorStateOf(db);
    EXPECT_TRUE(after.errorText.contains(QStringLiteral("LOCK TABLE can only be used in transaction blocks")))
        << after.errorText.toStdString();
    EXPECT_EQ(after.errorNumber, 0); // 25P01 is no integer
    EXPECT_EQ(after.lastSql, before.lastSql);
    EXPECT_EQ(after.errorSql, before.errorSql);
    EXPECT_FALSE(db.needReconnect());
}

TEST_P(TableLock, NothingToLockRecordsNothing)
{
    ASSERT_NO_FATAL_FAILURE(recordSomeFailure());
    ASSERT_TRUE(db.transaction());
    // Taken after transaction(), so whatever that call does to the record is not blamed on
    // lockTable().
    ErrorState before = errorStateOf(db);
    EXPECT_FALSE(db.lockTable(QString()));
    EXPECT_EQ(errorStateOf(db), before);
    EXPECT_EQ(heldModes(), QStringList());
    ASSERT_TRUE(db.rollback());

    db.close();
    // A fresh snapshot, since the rollback and the close come between the two checks.
    before = errorStateOf(db);
    EXPECT_FALSE(db.lockTable(table));
    EXPECT_TRUE(db.unlockTable());
    EXPECT_EQ(errorStateOf(db), before);

    CDbBaseApi neverOpened(para());
    EXPECT_FALSE(neverOpened.lockTable(table));
    EXPECT_TRUE(neverOpened.unlockTable());
    // A facade that was never opened has empty texts and -1, and neither call changes that.
    EXPECT_EQ(errorStateOf(neverOpened), (ErrorState{QString(), QString(), QString(), -1}));
}

INSTANTIATE_TEST_SUITE_P(Dialects, TableLock, ::testing::Values(kOpenGauss, kKingbase),
                         pgtest::dialectName);

} // namespace
