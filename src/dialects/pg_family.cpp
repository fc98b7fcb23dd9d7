#include "dialects/pg_family.h"

#include "dialects/native_client.h"

#include <QtSql/QSqlDatabase>

namespace vexa_dbms {
namespace dialect {

namespace {

constexpr int defaultConnectSeconds = 10;
constexpr int defaultReadSeconds = 60;
constexpr int defaultWriteSeconds = 60;

struct PqStatus {
    using Status = int (*)(const void *);
    static constexpr int connectionBad = 1; // CONNECTION_BAD of libpq's ConnStatusType

    PqStatus() : status(clientFunction<Status>(loadedPqClient(), "PQstatus")) {}

    Status status;
};

int chosen(int given, int fallback)
{
    return given >= 0 ? given : fallback;
}

} // namespace

QString pgDriverOptions(const ConnectSettings &settings, ConnectLimits &limits,
                        const QString &hostName)
{
    limits.connect = chosen(settings.connectTimeout, defaultConnectSeconds);
    limits.read = chosen(settings.readTimeout, defaultReadSeconds);
    limits.write = chosen(settings.writeTimeout, defaultWriteSeconds);

    DriverOptions options;
    options.set(QStringLiteral("connect_timeout"), QString::number(limits.connect));
    // A host that vanishes while the connection is idle is found within about a minute.
    options.set(QStringLiteral("keepalives"), QStringLiteral("1"));
    options.set(QStringLiteral("keepalives_idle"), QStringLiteral("30"));
    options.set(QStringLiteral("keepalives_interval"), QStringLiteral("10"));
    options.set(QStringLiteral("keepalives_count"), QStringLiteral("3"));
    // Sent data that the peer leaves unacknowledged for the write limit ends the connection.
    options.set(QStringLiteral("tcp_user_timeout"), QString::number(limits.write * 1000LL));
    // A host list names the nodes of a cluster, and libpq takes the first that answers, a
    // standby too, where every write fails. The program's own target_session_attrs wins.
    if (hostName.contains(QLatin1Char(',')))
        options.set(QStringLiteral("target_session_attrs"), QStringLiteral("read-write"));
    options.add(settings.driverEntries);
    return options.joined();
}

bool pgConnectionLost(const QSqlDatabase &db)
{
    if (!db.isOpen())
        return true;
    void *const connection = nativeHandle(db, "PGconn*");
    if (!connection)
        return false;
    static const PqStatus client;
    return client.status && client.status(connection) == PqStatus::connectionBad;
}

} // namespace dialect
} // namespace vexa_dbms
