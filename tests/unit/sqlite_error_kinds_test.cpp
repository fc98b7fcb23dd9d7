// Error kinds only SQLite shows: two connections on one file, a conflict inside one connection,
// a file that cannot be opened. Also what every driver shows alike: no driver at all, and no
// backend.

#include "error_kind_printer.h"
#include "sqlite_file_fixture.h"

#include <QtSql/QSqlQuery>

using namespace vexa_dbms;
using unit_support::sqlitePara;

namespace {

class SqliteErrorKinds : public unit_support::SqliteFileTest
{
protected:
    void SetUp() override
    {
        SqliteFileTest::SetUp();
        ASSERT_TRUE(db.open()) << db.getLastErrorString().toStdString();
        ASSERT_TRUE(db.execute(QStringLiteral("CREATE TABLE t (id int PRIMARY KEY, v int)")));
        ASSERT_TRUE(db.execute(QStringLiteral("INSERT INTO t VALUES (1, 1), (2, 2)")));
    }

    CDbBaseApi db{sqlitePara(filePath(QStringLiteral("kinds.db")))};
};

TEST_F(SqliteErrorKinds, WriterHoldingTheFileMakesAnotherWriterRetry)
{
    CDbBaseApi other(db.getDbPara());
    ASSERT_TRUE(other.open());
    // Qt's driver waits five seconds for a lock by default; fail at once instead.
    ASSERT_TRUE(other.execute(QStringLiteral("PRAGMA busy_timeout = 0")));

    ASSERT_TRUE(db.transaction());
    ASSERT_TRUE(db.execute(QStringLiteral("UPDATE t SET v = 10 WHERE id = 1")));
    EXPECT_FALSE(other.execute(QStringLiteral("UPDATE t SET v = 20 WHERE id = 2")));
    EXPECT_EQ(other.getLastErrorNumber(), 5); // SQLITE_BUSY
    EXPECT_EQ(other.getLastErrorKind(), ERR_RETRY);
    ASSERT_TRUE(db.commit());

    ASSERT_TRUE(other.execute(QStringLiteral("UPDATE t SET v = 20 WHERE id = 2")))
        << other.getLastErrorString().toStdString();
    EXPECT_EQ(other.getLastErrorKind(), ERR_RETRY); // the success left it
}

TEST_F(SqliteErrorKinds, DroppingATableWhileReadingItIsARetry)
{
    QSqlQuery reading;
    ASSERT_TRUE(db.execute(QStringLiteral("SELECT id FROM t"), reading));
    ASSERT_TRUE(reading.next()); // the statement stays open on the table
    EXPECT_FALSE(db.execute(QStringLiteral("DROP TABLE t")));
    EXPECT_EQ(db.getLastErrorNumber(), 6); // SQLITE_LOCKED
    EXPECT_EQ(db.getLastErrorKind(), ERR_RETRY);
    reading.finish();
    EXPECT_TRUE(db.execute(QStringLiteral("DROP TABLE t"))) << db.getLastErrorString().toStdString();
}

// A file is no connection that a reconnect brings back: needReconnect() is false on SQLite.
TEST_F(SqliteErrorKinds, FileThatCannotBeOpenedIsOther)
{
    CDbBaseApi missingFolder(sqlitePara(filePath(QStringLiteral("no/such/folder.db"))));
    EXPECT_FALSE(missingFolder.open());
    EXPECT_EQ(missingFolder.getLastErrorNumber(), 14); // SQLITE_CANTOPEN
    EXPECT_EQ(missingFolder.getLastErrorKind(), ERR_OTHER);
    EXPECT_FALSE(missingFolder.needReconnect());
}

TEST(ErrorKindsWithoutADatabase, NoDriverIsOtherAndNoBackendIsNone)
{
    // No Oracle driver is installed here: Qt's "Driver not loaded" is not a connection that a
    // reconnect would bring back.
    CDbBaseApi oracle(CDbPara(DB_ORACLE, QStringLiteral("h"), QStringLiteral("d"),
                              QStringLiteral("u"), QStringLiteral("p"), 1521));
    EXPECT_FALSE(oracle.open());
    EXPECT_EQ(oracle.getLastErrorNumber(), -1);
    EXPECT_EQ(oracle.getLastErrorKind(), ERR_OTHER);

    CDbPara unknownType;
    unknownType.setDbType(static_cast<EDbType>(9));
    CDbBaseApi none(unknownType);
    EXPECT_FALSE(none.execute(QStringLiteral("select 1")));
    EXPECT_EQ(none.getLastErrorKind(), ERR_NONE);
}

} // namespace
