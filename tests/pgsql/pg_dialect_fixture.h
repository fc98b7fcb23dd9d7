#ifndef DBAPI_TESTS_PG_DIALECT_FIXTURE_H
#define DBAPI_TESTS_PG_DIALECT_FIXTURE_H

// The openGauss and Kingbase dialects share PostgreSQL's driver: most of their behaviour is
// one test body run for both.

#include "qstring_printer.h"
#include "round_trip_check.h"
#include "server_env.h"
#include "test_values.h"

#include <db_base_api.h>

#include <gtest/gtest.h>

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUuid>
#include <QtCore/QVariant>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include <ostream>
#include <string>

namespace pgtest {

struct Dialect {
    vexa_dbms::EDbType type;
    const char *name;
};

inline const Dialect kOpenGauss{vexa_dbms::DB_OPENGAUSS, "openGauss"};
inline const Dialect kKingbase{vexa_dbms::DB_KINGBASE, "Kingbase"};

inline std::string dialectName(const ::testing::TestParamInfo<Dialect> &info)
{
    return info.param.name;
}

inline void PrintTo(const Dialect &dialect, std::ostream *os)
{
    *os << dialect.name;
}

// What the library copies from a query that succeeded.
inline QString noErrorText()
{
    return QSqlError().text();
}

class PgDialectTest : public ::testing::TestWithParam<Dialect>
{
protected:
    void SetUp() override { DBAPI_REQUIRE_PG(settings); }

    void TearDown() override
    {
        if (tables.isEmpty() || !db.getDatabase())
            return;
        if (db.getDatabase()->isOpen())
            db.rollback(); // a test that failed half-way may leave a transaction behind
        if (db.open()) {
            for (const QString &table : tables)
                db.execute(QStringLiteral("DROP TABLE IF EXISTS ") + table);
        }
    }

    vexa_dbms::CDbPara para(const QString &database = QString()) const
    {
        return serverDbPara(settings, GetParam().type, database);
    }

    // Use with ASSERT_NO_FATAL_FAILURE.
    void openDb(const QString &database = QString())
    {
        db.setDbPara(para(database));
        ASSERT_TRUE(db.open()) << db.getLastErrorString().toStdString();
    }

    // A table of this test's own (in kelmoran, by the search path), dropped at the end.
    void createTable(const QString &table, const QString &columns)
    {
        tables << table;
        ASSERT_TRUE(db.execute(QStringLiteral("CREATE TABLE %1 (%2)").arg(table, columns)))
            << db.getLastErrorString().toStdString();
    }

    // Column 0 of every row, read past the facade so that nothing it records changes.
    QStringList texts(const QString &sql)
    {
        QStringList values;
        QSqlQuery query(*db.getDatabase());
        EXPECT_TRUE(query.exec(sql)) << query.lastError().text().toStdString();
        while (query.next())
            values << query.value(0).toString();
        return values;
    }

    // Makes the facade record a failure, so that calls which must not touch the error state
    // have something to keep.
    void recordSomeFailure()
    {
        ASSERT_FALSE(db.execute(QStringLiteral("SELEC 1")));
        ASSERT_EQ(db.getLastErrorNumber(), 42601);
    }

    ServerSettings settings;
    vexa_dbms::CDbBaseApi db;
    QStringList tables;
};

// For tests that all start on an open facade.
class OpenPgDialectTest : public PgDialectTest
{
protected:
    void SetUp() override
    {
        PgDialectTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(openDb());
    }
};

// For tests judged by bound-parameter queries on a plain Qt connection of their own.
class PgRoundTripTest : public PgDialectTest
{
protected:
    void TearDown() override
    {
        for (const QString &name : m_boundNames) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
        PgDialectTest::TearDown();
    }

    // The facade's table in kelmoran beside a bound connection to database, closed at the end.
    round_trip::Target boundTarget(const QString &database, const QString &table)
    {
        const QString name = QStringLiteral("pg_bound_") + QUuid::createUuid().toString();
        m_boundNames << name;
        QSqlDatabase bound = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        bound.setHostName(settings.host);
        bound.setPort(settings.port);
        bound.setDatabaseName(database);
        bound.setUserName(settings.user);
        bound.setPassword(settings.password);
        EXPECT_TRUE(bound.open()) << bound.lastError().text().toStdString();
        return {&db, bound, table, QStringLiteral("kelmoran.") + table,
                QStringLiteral("encode(convert_to(%1, 'UTF8'), 'hex')")};
    }

private:
    QStringList m_boundNames;
};

} // namespace pgtest

#endif // DBAPI_TESTS_PG_DIALECT_FIXTURE_H
