#include "dialects/pg_watch.h"

#include "dialects/native_client.h"
#include "dialects/watched_socket.h"

#include <QtSql/QSqlDatabase>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstddef>
#include <cstring>

#ifdef Q_OS_UNIX
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace vexa_dbms {
namespace dialect {

#ifdef Q_OS_UNIX

namespace {

// How long a cancel request may take, connecting included: less than the watchdog's grace
// before it cuts the socket.
constexpr int cancelBoundMs = 300;

struct PqCancel {
    using Socket = int (*)(const void *);
    using BackendPid = int (*)(const void *);
    using GetCancel = void *(*)(void *);
    using FreeCancel = void (*)(void *);

    PqCancel()
    {
        void *const library = loadedPqClient();
        socket = clientFunction<Socket>(library, "PQsocket");
        backendPid = clientFunction<BackendPid>(library, "PQbackendPID");
        getCancel = clientFunction<GetCancel>(library, "PQgetCancel");
        freeCancel = clientFunction<FreeCancel>(library, "PQfreeCancel");
    }

    Socket socket = nullptr;
    BackendPid backendPid = nullptr;
    GetCancel getCancel = nullptr;
    FreeCancel freeCancel = nullptr;
};

// The head of libpq's PGcancel (libpq-int.h, unchanged since 9.x): the server's address, then the
// backend's pid and secret key. PQcancel itself waits for the server without any limit, which a
// frozen server never ends, so the request is sent here instead; the key is only trusted when
// the address and pid read through this layout are the connection's own.
struct CancelHead {
    struct {
        sockaddr_storage address;
        socklen_t length;
    } remote;
    int backendPid;
    int backendKey;
};

class PgWatchTarget : public WatchTarget
{
public:
    bool init(void *connection, const PqCancel &pq)
    {
        if (!m_socket.take(pq.socket(connection)))
            return false;
        if (pq.getCancel && pq.freeCancel && pq.backendPid) {
            if (void *const cancel = pq.getCancel(connection)) {
                CancelHead head;
                std::memcpy(&head, cancel, sizeof head);
                pq.freeCancel(cancel);
                m_keyKnown = head.backendPid == pq.backendPid(connection) && head.backendPid != 0
                             && head.remote.length <= sizeof head.remote.address
                             && sameAddress(head.remote.address, head.remote.length, m_socket.peer(), m_socket.peerLength());
                m_pid = head.backendPid;
                m_key = head.backendKey;
            }
        }
        return true;
    }

    bool cancel() override
    {
        // Nothing sent is nothing that could reach a later statement.
        if (!m_keyKnown)
            return true;
        const int fd = ::socket(m_socket.peer().ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return true;
        const bool confirmed = sendCancelRequest(fd);
        close(fd);
        return confirmed;
    }

    void cut() override { m_socket.cut(); }

private:
    // CancelRequest: length 16, code 80877102, pid, key. The server closes the request's
    // connection once it has signalled the backend, whose next read of a command then drops
    // the request; so the close is awaited, and only a request sent but never closed is
    // unconfirmed.
    bool sendCancelRequest(int fd) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(cancelBoundMs);
        const auto remainingMs = [deadline] {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        };
        if (connect(fd, reinterpret_cast<const sockaddr *>(&m_socket.peer()), m_socket.peerLength()) != 0 && errno != EINPROGRESS)
            return true;
        pollfd writable = {fd, POLLOUT, 0};
        if (poll(&writable, 1, remainingMs()) != 1 || !(writable.revents & POLLOUT))
            return true;
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return true;
        const uint32_t packet[4] = {htonl(16), htonl(80877102), htonl(static_cast<uint32_t>(m_pid)),
                                    htonl(static_cast<uint32_t>(m_key))};
        const ssize_t sent = send(fd, packet, sizeof packet, MSG_NOSIGNAL);
        if (sent <= 0)
            return true;
        if (sent != static_cast<ssize_t>(sizeof packet))
            return false;
        for (;;) {
            pollfd readable = {fd, POLLIN, 0};
            const int ready = poll(&readable, 1, remainingMs());
            if (ready == 0)
                return false;
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            char byte;
            const ssize_t got = recv(fd, &byte, 1, 0);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
                return true;
        }
    }

    WatchedSocket m_socket;
    bool m_keyKnown = false;
    int m_pid = 0;
    int m_key = 0;
};

} // namespace

std::unique_ptr<WatchTarget> pgWatchTarget(const QSqlDatabase &db)
{
    void *const connection = nativeHandle(db, "PGconn*");
    if (!connection)
        return nullptr;
    static const PqCancel pq;
    if (!pq.socket)
        return nullptr;
    std::unique_ptr<PgWatchTarget> target(new PgWatchTarget);
    if (!target->init(connection, pq))
        return nullptr;
    return target;
}

#else

std::unique_ptr<WatchTarget> pgWatchTarget(const QSqlDatabase &)
{
    return nullptr;
}

#endif

} // namespace dialect
} // namespace vexa_dbms
