#ifndef DBAPI_UNIT_SQLITE_FILE_FIXTURE_H
#define DBAPI_UNIT_SQLITE_FILE_FIXTURE_H

// Shared by the server-free tests of parameters, facade, connection names, error state and the
// SQLite dialect: SQLite parameters, a temporary folder per test and a snapshot of the error
// state to compare before and after a call.

#include "qstring_printer.h"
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

struct ErrorState {
    QString sql;
    QString errorSql;
    QString errorText;
    int number = 0;

    bool operator==(const ErrorState &other) const
    {
        return sql == other.sql && errorSql == other.errorSql && errorText == other.errorText
               && number == other.number;
    }
};

inline ErrorState errorStateOf(const vexa_dbms::CDbBaseApi &db)
{
    return ErrorState{db.getLastSqlString(), db.getLastErrorSqlString(), db.getLastErrorString(),
                      db.getLastErrorNumber()};
}

inline void PrintTo(const ErrorState &state, std::ostream *os)
{
    *os << "{sql \"" << state.sql.toStdString() << "\", error sql \""
        << state.errorSql.toStdString() << "\", error \"" << state.errorText.toStdString()
        << "\", number " << state.number << '}';
}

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
