#ifndef DBAPI_TESTS_MYSQL_FIXTURE_H
#define DBAPI_TESTS_MYSQL_FIXTURE_H

// A facade opened on the test MariaDB, plus a plain Qt connection of the test's own (the
// probe) that sets tables up and looks at the server without going through the library.

#include "qstring_printer.h"
#include "round_trip_check.h"
#include "server_env.h"

#include <db_base_api.h>

#include <gtest/gtest.h>

#include <QtCore/QStringList>
#include <QtCore/QUuid>
#include <QtCore/QVariant>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <QtSql/QSqlRecord>

#include <memory>
#include <ostream>


using Rows = QList<QVariantList>;

inline Rows rowsOf(QSqlQuery &query)
{
    Rows rows;
    while (query.next()) {
        QVariantList row;
        for (int c = 0; c < query.record().count(); ++c)
            row << query.value(c);
        rows << row;
    }
    return rows;
}

// The first column of every row as text: ids and single-column results read easily.
inline QStringList firstColumn(const Rows &rows)
{
    QStringList texts;
    for (const QVariantList &row : rows)
        texts << (row.isEmpty() ? QString() : row.first().toString());
    return texts;
}

class MysqlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DBAPI_REQUIRE_MYSQL(m_settings);
        m_probeName = QStringLiteral("mysql_probe_") + QUuid::createUuid().toString();
        {
            QSqlDatabase probe = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_probeName);
            probe.setHostName(m_settings.host);
            probe.setPort(m_settings.port);
            probe.setDatabaseName(m_settings.database);
            probe.setUserName(m_settings.user);
            probe.setPassword(m_settings.password);
            ASSERT_TRUE(probe.open()) << probe.lastError().text().toStdString();
        }
        m_api = std::make_unique<vexa_dbms::CDbBaseApi>(para());
        ASSERT_TRUE(m_api->open()) << m_api->getLastErrorString().toStdString();
    }

    void TearDown() override
    {
        // First: the facade's connection may hold table locks that the drops would wait for.
        m_api.reset();
        if (m_probeName.isEmpty())
            return;
        {
            QSqlDatabase db = probe();
            for (const QString &table : m_tables)
                QSqlQuery(QStringLiteral("DROP TABLE IF EXISTS `%1`").arg(table), db);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_probeName);
    }

    vexa_dbms::CDbPara para() const { return serverDbPara(m_settings, vexa_dbms::DB_MYSQL); }
    QSqlDatabase probe() const { return QSqlDatabase::database(m_probeName, false); }

    // Text columns compare byte for byte and without pad-space, so every hard string is its own.
    QString createTable(const QString &stem, const QString &columns)
    {
        const QString name = uniqueTableName(stem);
        m_tables << name;
        probeExec(QStringLiteral("CREATE TABLE `%1` (%2) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 "
                                 "COLLATE=utf8mb4_nopad_bin")
                      .arg(name, columns));
        return name;
    }

    bool probeExec(const QString &sql)
    {
        QSqlQuery query(probe());
        if (!query.exec(sql)) {
            ADD_FAILURE() << "probe: " << sql.toStdString() << ": "
                          << query.lastError().text().toStdString();
            return false;
        }
        return true;
    }

    Rows probeRows(const QString &sql)
    {
        QSqlQuery query(probe());
        if (!query.exec(sql)) {
            ADD_FAILURE() << "probe: " << sql.toStdString() << ": "
                          << query.lastError().text().toStdString();
            return {};
        }
        return rowsOf(query);
    }

    QVariant probeValue(const QString &sql)
    {
        const Rows rows = probeRows(sql);
        return rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first();
    }

    // Rows read back through the facade's own connection.
    Rows apiRows(vexa_dbms::CDbBaseApi &api, const QString &sql)
    {
        QSqlQuery query;
        if (!api.execute(sql, query)) {
            ADD_FAILURE() << sql.toStdString() << ": " << api.getLastErrorString().toStdString();
            return {};
        }
        return rowsOf(query);
    }

    QVariant apiValue(vexa_dbms::CDbBaseApi &api, const QString &sql)
    {
        const Rows rows = apiRows(api, sql);
        return rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first();
    }

    qlonglong connectionId(vexa_dbms::CDbBaseApi &api)
    {
        return apiValue(api, QStringLiteral("SELECT CONNECTION_ID()")).toLongLong();
    }

    ServerSettings m_settings;
    QString m_probeName;
    QStringList m_tables;
    std::unique_ptr<vexa_dbms::CDbBaseApi> m_api;
};

// For tests judged by bound-parameter queries on the probe.
class MysqlRoundTripTest : public MysqlTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MysqlTest::SetUp());
        if (IsSkipped())
            return;
        // Qt's driver opens the probe in the three-byte utf8, which reads four-byte characters as '?'.
        ASSERT_TRUE(probeExec(QStringLiteral("set names 'utf8mb4'")));
    }

    round_trip::Target target(const QString &stem, const QString &columns)
    {
        const QString table = createTable(stem, columns);
        return {m_api.get(), probe(), table, QLatin1Char('`') + table + QLatin1Char('`'), QStringLiteral("HEX(%1)")};
    }
};

#endif // DBAPI_TESTS_MYSQL_FIXTURE_H
