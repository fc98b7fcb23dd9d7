/*
 * On Unix, this builds the object that can stop a statement running on an open MySQL session from
 * outside that session. mysqlWatchTarget() hands the driver's native handle to init(), which
 * copies the login, TLS settings, server address and thread id, so that cancel() can open its own
 * connection without touching the busy handle. cut() goes through the session's socket instead.
 * Both connections use one table of functions looked up in the loaded client library. On other
 * platforms there is no target.
 */
#include "dialects/mysql_watch.h"

#include "backend/connect_options.h"
#include "dialects/native_client.h"
#include "dialects/watched_socket.h"

#include <QtCore/QByteArray>
#include <QtSql/QSqlDatabase>

#include <cstring>

#ifdef Q_OS_UNIX
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#endif

namespace vexa_dbms {
namespace dialect {

#ifdef Q_OS_UNIX

namespace {

// The side connection's limits, in the client library's whole seconds. The watchdog cuts the
// statement's socket before these run out, and a statement's call waits for the kill only
// while its socket is not cut.
constexpr unsigned int kSideLimitSeconds = 1;

// The client library's C interface, through the functions the loaded library exports. The
// option numbers are those of MariaDB Connector/C and MySQL's client alike.
struct MysqlClient {
    using Init = void *(*)(void *);
    using Options = int (*)(void *, int, const void *);
    using RealConnect = void *(*)(void *, const char *, const char *, const char *, const char *, unsigned int,
                                  const char *, unsigned long);
    using RealQuery = int (*)(void *, const char *, unsigned long);
    using Errno = unsigned int (*)(void *);
    using Close = void (*)(void *);
    using ThreadId = unsigned long (*)(void *);
    using GetSocket = int (*)(const void *);
    using SslSet = char (*)(void *, const char *, const char *, const char *, const char *, const char *);
    using SslCipher = const char *(*)(void *);

    // No client header is included, so these values go to mysql_options as plain ints.
    enum { ConnectTimeout = 0, ReadTimeout = 11, WriteTimeout = 12 };

    // With no library loaded every lookup yields null, and usable() then reports false.
    MysqlClient()
    {
        void *const library = loadedMysqlClient();
        init = clientFunction<Init>(library, "mysql_init");
        options = clientFunction<Options>(library, "mysql_options");
        realConnect = clientFunction<RealConnect>(library, "mysql_real_connect");
        realQuery = clientFunction<RealQuery>(library, "mysql_real_query");
        lastErrno = clientFunction<Errno>(library, "mysql_errno");
        close = clientFunction<Close>(library, "mysql_close");
        threadId = clientFunction<ThreadId>(library, "mysql_thread_id");
        getSocket = clientFunction<GetSocket>(library, "mysql_get_socket"); // MariaDB's only
        sslSet = clientFunction<SslSet>(library, "mysql_ssl_set");
        sslCipher = clientFunction<SslCipher>(library, "mysql_get_ssl_cipher");
    }

    // The three functions left out are optional here: init() passes -1 for the socket when
    // getSocket is missing, and needs the TLS pair only when the session asked for TLS.
    bool usable() const { return init && options && realConnect && realQuery && lastErrno && close && threadId; }

    Init init = nullptr;
    Options options = nullptr;
    RealConnect realConnect = nullptr;
    RealQuery realQuery = nullptr;
    Errno lastErrno = nullptr;
    Close close = nullptr;
    ThreadId threadId = nullptr;
    GetSocket getSocket = nullptr;
    SslSet sslSet = nullptr;
    SslCipher sslCipher = nullptr;
};

// The lookup runs once, at the first call, and its result stays for the process, even a null one.
// Call it only after a connection is open, when the plugin has loaded its library.
const MysqlClient &mysqlClient()
{
    static const MysqlClient client;
    return client;
}

// ER_NO_SUCH_THREAD: the session is gone, so is its statement.
constexpr unsigned int kNoSuchThread = 1094;

class MysqlWatchTarget : public WatchTarget
{
public:
    // Must succeed before cancel() is used. On false the caller drops the half-filled target.
    bool init(void *connection, const QSqlDatabase &db)
    {
        const MysqlClient &client = mysqlClient();
        m_threadId = client.threadId(connection);
        m_user = db.userName().toUtf8();
        m_password = db.password().toUtf8();
        // The side connection carries the login too: it is held to the session's TLS settings.
        const ConnectSettings settings = parseConnectOptions(db.connectOptions(), OptionSyntax::MySql);
        m_tls = settings.tlsRequested;
        // Other options are ignored, and a repeated one keeps its last value.
        for (const auto &entry : settings.driverEntries) {
            if (entry.first == QLatin1String("SSL_KEY"))
                m_sslKey = entry.second.toUtf8();
            else if (entry.first == QLatin1String("SSL_CERT"))
                m_sslCert = entry.second.toUtf8();
            else if (entry.first == QLatin1String("SSL_CA"))
                m_sslCa = entry.second.toUtf8();
            else if (entry.first == QLatin1String("SSL_CAPATH"))
                m_sslCaPath = entry.second.toUtf8();
            else if (entry.first == QLatin1String("SSL_CIPHER"))
                m_sslCipher = entry.second.toUtf8();
        }
        // Without these functions the side connection could neither set up TLS nor check it, so
        // there is no target at all.
        if (m_tls && (!client.sslSet || !client.sslCipher))
            return false;
        if (!m_socket.take(client.getSocket ? client.getSocket(connection) : -1))
            return false;
        const sockaddr_storage &peer = m_socket.peer();
        // The very server the session is on, also when the host list named several.
        char text[INET6_ADDRSTRLEN] = {};
        if (peer.ss_family == AF_INET) {
            const auto &in = reinterpret_cast<const sockaddr_in &>(peer);
            inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
            m_host = text;
            // The port is in network byte order: 3306 is stored as bytes 0C EA, which a
            // little-endian machine would read as 59916 without ntohs.
            m_port = ntohs(in.sin_port);
        } else if (peer.ss_family == AF_INET6) {
            const auto &in6 = reinterpret_cast<const sockaddr_in6 &>(peer);
            inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
            m_host = text;
            m_port = ntohs(in6.sin6_port);
        } else if (peer.ss_family == AF_UNIX) {
            const auto &un = reinterpret_cast<const sockaddr_un &>(peer);
            // The client library uses the socket path only for a local host name; m_port stays 0.
            m_host = "localhost";
            // sun_path may fill its array with no terminating zero, so the length is bounded by
            // the array size.
            m_unixSocket = QByteArray(un.sun_path, static_cast<int>(strnlen(un.sun_path, sizeof un.sun_path)));
        } else {
            return false;
        }
        return m_threadId != 0;
    }

    // True means that no kill is left that could hit a later statement, not that the statement
    // stopped: a failed connect also returns true. False means the KILL was attempted without a
    // clear answer, for example when the read timed out.
    bool cancel() override
    {
        const MysqlClient &client = mysqlClient();
        void *const side = client.init(nullptr);
        if (!side)
            return true;
        const unsigned int seconds = kSideLimitSeconds;
        // Options take effect only if set between init and realConnect.
        client.options(side, MysqlClient::ConnectTimeout, &seconds);
        client.options(side, MysqlClient::ReadTimeout, &seconds);
        client.options(side, MysqlClient::WriteTimeout, &seconds);
        if (m_tls)
            client.sslSet(side, orNull(m_sslKey), orNull(m_sslCert), orNull(m_sslCa), orNull(m_sslCaPath),
                          orNull(m_sslCipher));
        bool confirmed = true; // nothing sent: nothing can reach a later statement
        // A TCP session passes a null socket path. With TLS requested, a connection that reports
        // no cipher sends no KILL.
        if (client.realConnect(side, m_host.constData(), m_user.constData(), m_password.constData(), nullptr,
                               m_port, m_unixSocket.isEmpty() ? nullptr : m_unixSocket.constData(), 0)
            && (!m_tls || client.sslCipher(side))) {
            const QByteArray kill = "KILL QUERY " + QByteArray::number(static_cast<qulonglong>(m_threadId));
            // Once the server has answered, the statement is marked; a session already idle
            // drops the mark at its next command.
            confirmed = client.realQuery(side, kill.constData(), static_cast<unsigned long>(kill.size())) == 0
                        || client.lastErrno(side) == kNoSuchThread;
        }
        // Frees the handle after a failed connect too.
        client.close(side);
        return confirmed;
    }

    void cut() override { m_socket.cut(); }

private:
    // mysql_ssl_set takes null as "not set", while an empty string would count as a value.
    static const char *orNull(const QByteArray &value) { return value.isEmpty() ? nullptr : value.constData(); }

    unsigned long m_threadId = 0;
    QByteArray m_host;
    unsigned int m_port = 0;
    // Filled only for a Unix socket session; empty selects TCP in cancel().
    QByteArray m_unixSocket;
    QByteArray m_user;
    QByteArray m_password;
    bool m_tls = false;
    QByteArray m_sslKey, m_sslCert, m_sslCa, m_sslCaPath, m_sslCipher;
    WatchedSocket m_socket;
};

} // namespace

std::unique_ptr<WatchTarget> mysqlWatchTarget(const QSqlDatabase &db)
{
    void *const connection = nativeHandle(db, "MYSQL*");
    // The handle is tested first, so the client lookup is not cached before a MySQL connection
    // exists.
    if (!connection || !mysqlClient().usable())
        return nullptr;
    std::unique_ptr<MysqlWatchTarget> target(new MysqlWatchTarget);
    if (!target->init(connection, db))
        return nullptr;
    return target;
}

#else

std::unique_ptr<WatchTarget> mysqlWatchTarget(const QSqlDatabase &)
{
    return nullptr;
}

#endif

} // namespace dialect
} // namespace vexa_dbms
