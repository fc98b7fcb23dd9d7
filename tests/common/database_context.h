#ifndef DBAPI_TESTS_DATABASE_CONTEXT_H
#define DBAPI_TESTS_DATABASE_CONTEXT_H

// One test body, run against every database the machine has: SQLite on a temporary file,
// MariaDB as MySQL, PostgreSQL as openGauss and as Kingbase. A context holds what differs:
// where the database is and the few statements that only one server understands.

#include "error_kind_printer.h"
#include "qstring_printer.h"
#include "server_env.h"

#include <db_base_api.h>

#include <gtest/gtest.h>

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtCore/QVariant>
#include <QtSql/QSqlQuery>

#include <memory>
#include <ostream>
#include <string>

namespace common_tests {

enum class Server { None, MariaDB, PostgreSQL };

struct DatabaseContext {
    const char *name;
    vexa_dbms::EDbType type;
    Server server;
    // Servers only; %1 is a session id as sessionIdSql gives it.
    const char *sessionIdSql;
    const char *sessionCountSql; // counts that session: 1 while it lives
    const char *inStatementSql;  // counts it while it is inside a statement (blocked, say)
    const char *killSql;         // ends it from another session of the same user
    const char *lockLimitSql;    // a bound on waiting for a row lock, so no test hangs
    const char *statementLimitSql; // the server's own limit of a fraction of a second
    const char *overLimitSql;      // a statement that runs past it
};

inline const DatabaseContext kSqlite{"SQLite", vexa_dbms::DB_SQLITE, Server::None,
                                     "", "", "", "", "", "", ""};
inline const DatabaseContext kMysql{
    "MySQL", vexa_dbms::DB_MYSQL, Server::MariaDB,
    "SELECT CONNECTION_ID()",
    "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1",
    "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1 AND COMMAND = 'Query'",
    "KILL %1",
    "SET SESSION innodb_lock_wait_timeout = 20",
    "SET SESSION max_statement_time = 0.2",
    "SELECT SLEEP(5)"};
inline const DatabaseContext kOpenGauss{
    "openGauss", vexa_dbms::DB_OPENGAUSS, Server::PostgreSQL,
    "SELECT pg_backend_pid()",
    "SELECT count(*) FROM pg_stat_activity WHERE pid = %1",
    "SELECT count(*) FROM pg_stat_activity WHERE pid = %1 AND wait_event_type = 'Lock'",
    "SELECT pg_terminate_backend(%1)",
    "SET lock_timeout = '20s'",
    "SET statement_timeout = 200",
    "SELECT pg_sleep(5)"};
inline const DatabaseContext kKingbase{
    "Kingbase", vexa_dbms::DB_KINGBASE, Server::PostgreSQL,
    kOpenGauss.sessionIdSql, kOpenGauss.sessionCountSql, kOpenGauss.inStatementSql,
    kOpenGauss.killSql, kOpenGauss.lockLimitSql, kOpenGauss.statementLimitSql,
    kOpenGauss.overLimitSql};

inline std::string contextName(const ::testing::TestParamInfo<const DatabaseContext *> &info)
{
    return info.param->name;
}

inline void PrintTo(const DatabaseContext *context, std::ostream *os)
{
    *os << context->name;
}

// A facade opened on the context's database, and the tables a test made there, dropped at the
// end.
class DatabaseTest : public ::testing::TestWithParam<const DatabaseContext *>
{
protected:
    const DatabaseContext &context() const { return *GetParam(); }

    void SetUp() override
    {
        switch (context().server) {
        case Server::None:
            ASSERT_TRUE(m_folder.isValid());
            m_settings.database = m_folder.filePath(QStringLiteral("test.db"));
            break;
        case Server::MariaDB:
            DBAPI_REQUIRE_MYSQL(m_settings);
            break;
        case Server::PostgreSQL:
            DBAPI_REQUIRE_PG(m_settings);
            break;
        }
        db = newFacade();
        ASSERT_TRUE(db->open()) << db->getLastErrorString().toStdString();
    }

    void TearDown() override
    {
        if (m_tables.isEmpty() || !db)
            return;
        // The test's facade may have lost its connection or left a transaction open.
        db = newFacade();
        if (!db->open())
            return;
        for (const QString &table : m_tables)
            db->execute(QStringLiteral("DROP TABLE %1").arg(table));
    }

    vexa_dbms::CDbPara para() const
    {
        if (context().server == Server::None)
            return vexa_dbms::CDbPara(vexa_dbms::DB_SQLITE, QStringLiteral("localhost"),
                                      m_settings.database, QStringLiteral("user"),
                                      QStringLiteral("secret"), 1);
        return serverDbPara(m_settings, context().type);
    }

    // Another facade on the same database, not yet open.
    std::unique_ptr<vexa_dbms::CDbBaseApi> newFacade() const
    {
        return std::make_unique<vexa_dbms::CDbBaseApi>(para());
    }

    bool isServer() const { return context().server != Server::None; }
    const ServerSettings &settings() const { return m_settings; }

    // Every database here reads this DDL alike.
    QString createTable(const QString &stem, const QString &columns)
    {
        const QString table = uniqueTableName(stem);
        m_tables << table;
        EXPECT_TRUE(db->execute(QStringLiteral("CREATE TABLE %1 (%2)").arg(table, columns)))
            << db->getLastErrorString().toStdString();
        return table;
    }

    // Runs sql on the facade; use with ASSERT_NO_FATAL_FAILURE.
    static void run(vexa_dbms::CDbBaseApi &api, const QString &sql)
    {
        ASSERT_TRUE(api.execute(sql)) << sql.toStdString() << ": "
                                      << api.getLastErrorString().toStdString();
    }

    // The first column of the first row, or an invalid value (the failure is reported).
    static QVariant value(vexa_dbms::CDbBaseApi &api, const QString &sql)
    {
        QSqlQuery query;
        if (!api.execute(sql, query) || !query.next()) {
            ADD_FAILURE() << sql.toStdString() << ": " << api.getLastErrorString().toStdString();
            return QVariant();
        }
        return query.value(0);
    }

    std::unique_ptr<vexa_dbms::CDbBaseApi> db;

private:
    QTemporaryDir m_folder;
    ServerSettings m_settings;
    QStringList m_tables;
};

} // namespace common_tests

#endif // DBAPI_TESTS_DATABASE_CONTEXT_H
