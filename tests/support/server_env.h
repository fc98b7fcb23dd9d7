#ifndef DBAPI_TESTS_SERVER_ENV_H
#define DBAPI_TESTS_SERVER_ENV_H

// Where the test servers are. scripts/servers/start writes the DBAPI_MYSQL_* and DBAPI_PG_*
// variables read here; scripts/test sets DBAPI_REQUIRE_SERVERS=1 so a missing server fails
// instead of skipping.

#include <db_base_api.h>

#include <gtest/gtest.h>

#include <QtCore/QHash>
#include <QtCore/QString>

#include <optional>

struct ServerSettings {
    QString host;
    QString database;
    QString user;
    QString password;
    int port = 0;
    QString nonStdDatabase;   // PostgreSQL only: standard_conforming_strings = off
    QString quotedDatabase;   // MySQL only: a database whose name needs quoting (dbapi-test)
    QString expectedHostName; // PostgreSQL only: what get_hostname() and the hostname file give
    // A user that may read the test database's tables but not write them; empty when the
    // servers were started without one.
    QString readerUser;
    QString readerPassword;
};

// Empty unless host, port, database, user and password are all set (port a number above 0).
std::optional<ServerSettings> mysqlSettings();
std::optional<ServerSettings> pgSettings();

// DBAPI_REQUIRE_SERVERS=1
bool serversRequired();

QString missingServerMessage(const QString &serverName);

// Connection parameters for the library; an empty database keeps the settings' own.
vexa_dbms::CDbPara serverDbPara(const ServerSettings &settings, vexa_dbms::EDbType type,
                                const QString &database = QString());

// The variables of an env file scripts/servers/start wrote (quotes of %q taken off); empty when
// it cannot be read. For programs that start servers of their own.
QHash<QString, QString> readServersEnvFile(const QString &path);
// Host, port, database, user and password under a prefix such as "DBAPI_MYSQL_".
ServerSettings settingsFromEnv(const QHash<QString, QString> &env, const QString &prefix);

// ctest runs test cases of one program in parallel processes against the same database:
// tables named with this (stem, pid, counter) keep them apart.
QString uniqueTableName(const QString &stem);

// For the start of a test body or a fixture's SetUp(): assigns the server's settings to
// `target` (a ServerSettings) or ends the test, failed when servers are required, skipped
// otherwise.
#define DBAPI_REQUIRE_SERVER_(target, getter, serverName)                                     \
    do {                                                                                       \
        const std::optional<ServerSettings> dbapiSettings_ = getter;                           \
        if (!dbapiSettings_) {                                                                 \
            if (serversRequired())                                                             \
                FAIL() << missingServerMessage(serverName).toStdString();                      \
            else                                                                               \
                GTEST_SKIP() << missingServerMessage(serverName).toStdString();                \
        }                                                                                      \
        target = *dbapiSettings_;                                                              \
    } while (false)

#define DBAPI_REQUIRE_MYSQL(target) DBAPI_REQUIRE_SERVER_(target, mysqlSettings(), "MariaDB")
#define DBAPI_REQUIRE_PG(target) DBAPI_REQUIRE_SERVER_(target, pgSettings(), "PostgreSQL")

#endif // DBAPI_TESTS_SERVER_ENV_H
