/*
 * Turns environment variables into ServerSettings, from the process environment or from an env
 * file. readSettings() accepts a server whole or not at all, and mysqlSettings() and pgSettings()
 * then add their own extras. The file route passes the hash of readServersEnvFile() to
 * settingsFromEnv(), which checks nothing. Settings are read anew on each call; the one state kept
 * is the table name counter.
 */
#include "server_env.h"

#include <QtCore/QAtomicInt>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTextStream>
#include <QtCore/QtGlobal>

namespace {

QString env(const char *name)
{
    return qEnvironmentVariable(name);
}

std::optional<ServerSettings> readSettings(const QString &prefix)
{
    const auto var = [&prefix](const char *suffix) {
        // The Latin-1 temporary lives until env() returns, which keeps the pointer valid; a
        // pointer stored in a variable first would dangle.
        return env((prefix + QLatin1String(suffix)).toLatin1().constData());
    };
    ServerSettings settings;
    settings.host = var("HOST");
    settings.database = var("DATABASE");
    settings.user = var("USER");
    settings.password = var("PASSWORD");
    bool portOk = false;
    settings.port = var("PORT").toInt(&portOk);
    // Left out of the check below, so a server without a reader still counts as configured.
    settings.readerUser = var("READER_USER");
    settings.readerPassword = var("READER_PASSWORD");
    if (settings.host.isEmpty() || settings.database.isEmpty() || settings.user.isEmpty()
        || settings.password.isEmpty() || !portOk || settings.port <= 0)
        return std::nullopt;
    return settings;
}

} // namespace

std::optional<ServerSettings> mysqlSettings()
{
    std::optional<ServerSettings> settings = readSettings(QStringLiteral("DBAPI_MYSQL_"));
    if (settings)
        settings->quotedDatabase = env("DBAPI_MYSQL_QUOTED_DATABASE");
    return settings;
}

std::optional<ServerSettings> pgSettings()
{
    std::optional<ServerSettings> settings = readSettings(QStringLiteral("DBAPI_PG_"));
    if (settings) {
        settings->nonStdDatabase = env("DBAPI_PG_NONSTD_DATABASE");
        settings->expectedHostName = env("DBAPI_PG_HOSTNAME");
    }
    return settings;
}

bool serversRequired()
{
    // Exactly "1": unset, "0" and "true" all let tests skip.
    return env("DBAPI_REQUIRE_SERVERS") == QLatin1String("1");
}

QString missingServerMessage(const QString &serverName)
{
    return QStringLiteral("%1 not configured: run scripts/test, or start servers with "
                          "scripts/servers/start <envfile> and source it")
        .arg(serverName);
}

vexa_dbms::CDbPara serverDbPara(const ServerSettings &settings, vexa_dbms::EDbType type,
                                const QString &database)
{
    return vexa_dbms::CDbPara(type, settings.host,
                              database.isEmpty() ? settings.database : database, settings.user,
                              settings.password, settings.port);
}

QHash<QString, QString> readServersEnvFile(const QString &path)
{
    QHash<QString, QString> env;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return env;
    QTextStream lines(&file);
    while (!lines.atEnd()) {
        QString line = lines.readLine();
        if (!line.startsWith(QLatin1String("export ")))
            continue;
        line = line.mid(7);
        const int equals = line.indexOf(QLatin1Char('='));
        QString value = line.mid(equals + 1);
        // The size test keeps a lone quote, which both starts and ends with itself. The line
        // export X='a b' stores a b under X.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\'')))
            value = value.mid(1, value.size() - 2);
        env.insert(line.left(equals), value);
    }
    return env;
}

ServerSettings settingsFromEnv(const QHash<QString, QString> &env, const QString &prefix)
{
    ServerSettings settings;
    settings.host = env.value(prefix + QStringLiteral("HOST"));
    // A missing or unreadable port gives 0 and missing texts are empty, so the caller has to look
    // before connecting.
    settings.port = env.value(prefix + QStringLiteral("PORT")).toInt();
    settings.database = env.value(prefix + QStringLiteral("DATABASE"));
    settings.user = env.value(prefix + QStringLiteral("USER"));
    settings.password = env.value(prefix + QStringLiteral("PASSWORD"));
    return settings;
}

QString uniqueTableName(const QString &stem)
{
    // Relaxed order is enough, as the number only has to be unique. In process 4242 the first call
    // with stem t gives t_4242_0, and the next ends in _1 whatever its stem.
    static QAtomicInt counter;
    return QStringLiteral("%1_%2_%3")
        .arg(stem)
        .arg(QCoreApplication::applicationPid())
        .arg(counter.fetchAndAddRelaxed(1));
}
