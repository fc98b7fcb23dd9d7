#ifndef DBAPI_UNIT_SQLITE_ROUND_TRIP_FIXTURE_H
#define DBAPI_UNIT_SQLITE_ROUND_TRIP_FIXTURE_H

// An open facade on a fresh SQLite file and a second, plain Qt connection to the same file, so
// that what the facade wrote is judged by bound-parameter queries it had no part in.

#include "round_trip_check.h"
#include "sqlite_file_fixture.h"

#include <QtCore/QUuid>

#include <utility>

namespace unit_support {

class SqliteRoundTripTest : public SqliteFileTest {
protected:
    explicit SqliteRoundTripTest(QString fileName) : m_fileName(std::move(fileName)) {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SqliteFileTest::SetUp());
        m_path = filePath(m_fileName);
        m_db.setDbPara(sqlitePara(m_path));
        ASSERT_TRUE(m_db.open()) << m_db.getLastErrorString().toStdString();
        m_boundName = QStringLiteral("bound_") + QUuid::createUuid().toString();
        QSqlDatabase bound = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_boundName);
        bound.setDatabaseName(m_path);
        ASSERT_TRUE(bound.open());
    }

    void TearDown() override
    {
        if (!m_boundName.isEmpty()) {
            QSqlDatabase::database(m_boundName, false).close();
            QSqlDatabase::removeDatabase(m_boundName);
        }
    }

    round_trip::Target target(const QString &columns = QStringLiteral("id INTEGER PRIMARY KEY, v TEXT, w TEXT"))
    {
        EXPECT_TRUE(m_db.execute(QStringLiteral("CREATE TABLE t (%1)").arg(columns))) << m_db.getLastErrorString().toStdString();
        return {&m_db, QSqlDatabase::database(m_boundName, false), QStringLiteral("t"), QStringLiteral("t"),
                QStringLiteral("hex(%1)")};
    }

    const QString m_fileName;
    QString m_path;
    QString m_boundName;
    vexa_dbms::CDbBaseApi m_db;
};

} // namespace unit_support

#endif // DBAPI_UNIT_SQLITE_ROUND_TRIP_FIXTURE_H
