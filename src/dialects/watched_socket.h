#ifndef DBAPI_WATCHED_SOCKET_H
#define DBAPI_WATCHED_SOCKET_H

#include <QtCore/QtGlobal>

#ifdef Q_OS_UNIX
#include <sys/socket.h>

namespace vexa_dbms {
namespace dialect {

// A client library's connection socket as the watchdog knows it: the descriptor with both
// ends' addresses, taken when the connection opened. The library may close the descriptor and
// the number be given to another file since, so it is only shut down while both ends still
// match.
class WatchedSocket
{
public:
    // False when fd is no connected socket.
    bool take(int fd);
    // The server's end, for a side connection to the very same server.
    const sockaddr_storage &peer() const { return m_peer; }
    socklen_t peerLength() const { return m_peerLength; }
    // Shuts the socket down so that a blocked read returns.
    void cut() const;

private:
    int m_fd = -1;
    sockaddr_storage m_peer{};
    socklen_t m_peerLength = 0;
    sockaddr_storage m_local{};
    socklen_t m_localLength = 0;
};

// Whether two socket addresses are the same (a Unix socket by its path).
bool sameAddress(const sockaddr_storage &a, socklen_t aLength, const sockaddr_storage &b, socklen_t bLength);

} // namespace dialect
} // namespace vexa_dbms

#endif // Q_OS_UNIX

#endif // DBAPI_WATCHED_SOCKET_H
