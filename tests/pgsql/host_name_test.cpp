// The server's host name: openGauss asks a server function and reports the query's outcome,
// Kingbase reads a file in the data directory and reports nothing.

#include "pg_dialect_fixture.h"
#include "qt_messages.h"

using namespace vexa_dbms;
using pgtest::kKingbase;
using pgtest::kOpenGauss;
using test_values::ErrorState;
using test_values::errorStateOf;

namespace {

class HostName : public pgtest::PgDialectTest
{
protected:
    void SetUp() override
    {
        PgDialectTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_FALSE(settings.expectedHostName.isEmpty()) << "DBAPI_PG_HOSTNAME is not set";
    }

    // The server refuses every statement of a transaction after a failed one (25P02). The
    // failure recorded meanwhile has a number of its own, unlike 25P02.
    void abortTransaction()
    {
        ASSERT_TRUE(db.transaction());
        ASSERT_NO_FATAL_FAILURE(recordSomeFailure());
    }
};

TEST_P(HostName, EmptyWithoutAnOpenConnectionAndNothingRecorded)
{
    db.setDbPara(para());
    ErrorState before = errorStateOf(db);
    EXPECT_EQ(db.getHostName(), QString());
    EXPECT_EQ(errorStateOf(db), before);

    ASSERT_NO_FATAL_FAILURE(openDb());
    ASSERT_NO_FATAL_FAILURE(recordSomeFailure());
    db.close();
    before = errorStateOf(db);
    {
        // A query on the closed handle would make Qt print "database not open".
        const QtMessageCapture qt;
        EXPECT_EQ(db.getHostName(), QString());
        EXPECT_EQ(qt.messages(), QStringList());
    }
    EXPECT_EQ(errorStateOf(db), before);
}

INSTANTIATE_TEST_SUITE_P(Dialects, HostName, ::testing::Values(kOpenGauss, kKingbase),
                         pgtest::dialectName);

class OpenGaussHostName : public HostName
{
};

TEST_P(OpenGaussHostName, GivesTheFunctionsTextAndCopiesTheQueryOutcome)
{
    ASSERT_NO_FATAL_FAILURE(openDb());
    ASSERT_EQ(texts(QStringLiteral("select get_hostname()")), QStringList{settings.expectedHostName});
    ASSERT_NO_FATAL_FAILURE(recordSomeFailure());
    const ErrorState before = errorStateOf(db);

    // A success overwrites the earlier failure with Qt's values for no error.
    EXPECT_EQ(db.getHostName(), settings.expectedHostName);
    const ErrorState after = errorStateOf(db);
    EXPECT_EQ(after.errorText, pgtest::noErrorText());
    EXPECT_EQ(after.errorNumber, -1);
    EXPECT_EQ(after.lastSql, before.lastSql);
    EXPECT_EQ(after.errorSql, before.errorSql);
}

TEST_P(OpenGaussHostName, RefusedQueryGivesEmptyTextAndItsError)
{
    ASSERT_NO_FATAL_FAILURE(openDb());
    ASSERT_NO_FATAL_FAILURE(abortTransaction());
    const ErrorState before = errorStateOf(db);

    EXPECT_EQ(db.getHostName(), QString());
    const ErrorState after = errorStateOf(db);
    EXPECT_TRUE(after.errorText.contains(QStringLiteral("current transaction is aborted")))
        << after.errorText.toStdString();
    EXPECT_EQ(after.errorNumber, 0); // 25P02 is no integer
    EXPECT_EQ(after.lastSql, before.lastSql);
    EXPECT_EQ(after.errorSql, before.errorSql);
    EXPECT_TRUE(db.rollback());
}

INSTANTIATE_TEST_SUITE_P(OpenGauss, OpenGaussHostName, ::testing::Values(kOpenGauss),
                         pgtest::dialectName);

class KingbaseHostName : public HostName
{
};

TEST_P(KingbaseHostName, GivesTheFileWithoutItsLineBreakAndRecordsNothing)
{
    ASSERT_NO_FATAL_FAILURE(openDb());
    ASSERT_EQ(texts(QStringLiteral("SELECT pg_read_file('hostname')")),
              QStringList{settings.expectedHostName + QLatin1Char('\n')});
    ASSERT_NO_FATAL_FAILURE(recordSomeFailure());
    const ErrorState before = errorStateOf(db);

    EXPECT_EQ(db.getHostName(), settings.expectedHostName);
    EXPECT_EQ(errorStateOf(db), before);
}

TEST_P(KingbaseHostName, RefusedReadGivesEmptyTextAndRecordsNothing)
{
    ASSERT_NO_FATAL_FAILURE(openDb());
    ASSERT_NO_FATAL_FAILURE(abortTransaction());
    const ErrorState before = errorStateOf(db);

    EXPECT_EQ(db.getHostName(), QString());
    EXPECT_EQ(errorStateOf(db), before);
    EXPECT_TRUE(db.rollback());
}

INSTANTIATE_TEST_SUITE_P(Kingbase, KingbaseHostName, ::testing::Values(kKingbase),
                         pgtest::dialectName);

} // namespace
