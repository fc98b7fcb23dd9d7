#ifndef DBAPI_UNIT_SQLITE_FILE_FIXTURE_H
#define DBAPI_UNIT_SQLITE_FILE_FIXTURE_H

// Shared by the server-free tests of parameters, facade, connection names, error state and the
// SQLite dialect: SQLite parameters, a temporary folder per test, a comparison of parameters and
// the shared snapshot of the error state.

#include "qstring_printer.h"
#include "test_values.h"

#include <db_base_api.h>

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>
#include <QtSql/QSqlDatabase>

#include <ostream>

// Readable QString values in failure messages. Internal linkage, so another test file may
// bring its own.

namespace unit_support {

// SQLite ignores host, user, password and port, but open() still asks for all of them.
inline vexa_dbms::CDbPara sqlitePara(const QString &path)
{
    return vexa_dbms::CDbPara(vexa_dbms::DB_SQLITE, QStringLiteral("localhost"), path,
                              QStringLiteral("user"), QStringLiteral("secret"), 1);
}

// Passwords are compared without gtest printing them.
inline void expectSamePara(const vexa_dbms::CDbPara &actual, const vexa_dbms::CDbPara &expected)
{
    EXPECT_EQ(actual.getDbType(), expected.getDbType());
    EXPECT_EQ(actual.getHostName(), expected.getHostName());
    EXPECT_EQ(actual.getDatabaseName(), expected.getDatabaseName());
    EXPECT_EQ(actual.getUserName(), expected.getUserName());
    EXPECT_TRUE(actual.getPassword() == expected.getPassword()) << "passwords differ";
    EXPECT_EQ(actual.getPort(), expected.getPort());
}

// Compared before and after a call.
using test_values::ErrorState;
using test_values::errorStateOf;

// Empty while the facade has no handle.
inline QString connectionNameOf(const vexa_dbms::CDbBaseApi &db)
{
    return db.getDatabase() ? db.getDatabase()->connectionName() : QString();
}

inline bool isRegistered(const QString &connectionName)
{
    return QSqlDatabase::connectionNames().contains(connectionName);
}

class SqliteFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString filePath(const QString &fileName) const { return QDir(m_dir.path()).filePath(fileName); }

    QTemporaryDir m_dir;
};

} // namespace unit_support

#endif // DBAPI_UNIT_SQLITE_FILE_FIXTURE_H
