/*
 * Remembers a connected socket by both its addresses, so that a later cut can tell whether the
 * descriptor number still belongs to it. take() must have succeeded before peer() or cut() mean
 * anything.
 */
#include "dialects/watched_socket.h"

#ifdef Q_OS_UNIX

#include <cstring>

#include <sys/un.h>

namespace vexa_dbms {
namespace dialect {

bool sameAddress(const sockaddr_storage &a, socklen_t aLength, const sockaddr_storage &b, socklen_t bLength)
{
    if (a.ss_family != b.ss_family)
        return false;
    // Lengths are left out for Unix sockets: the path ends at its NUL, and the same path can be
    // reported with different lengths.
    if (a.ss_family == AF_UNIX) {
        const auto &ua = reinterpret_cast<const sockaddr_un &>(a);
        const auto &ub = reinterpret_cast<const sockaddr_un &>(b);
        return std::strncmp(ua.sun_path, ub.sun_path, sizeof ua.sun_path) == 0;
    }
    return aLength == bLength && std::memcmp(&a, &b, aLength) == 0;
}

bool WatchedSocket::take(int fd)
{
    if (fd < 0)
        return false;
    m_fd = fd;
    m_peerLength = sizeof m_peer;
    m_localLength = sizeof m_local;
    return getpeername(fd, reinterpret_cast<sockaddr *>(&m_peer), &m_peerLength) == 0
           && getsockname(fd, reinterpret_cast<sockaddr *>(&m_local), &m_localLength) == 0;
}

void WatchedSocket::cut() const
{
    sockaddr_storage peer;
    sockaddr_storage local;
    socklen_t peerLength = sizeof peer;
    socklen_t localLength = sizeof local;
    if (m_fd < 0 || getpeername(m_fd, reinterpret_cast<sockaddr *>(&peer), &peerLength) != 0
        || getsockname(m_fd, reinterpret_cast<sockaddr *>(&local), &localLength) != 0)
        return;
    if (!sameAddress(peer, peerLength, m_peer, m_peerLength) || !sameAddress(local, localLength, m_local, m_localLength))
        return;
    // Unlike close(), this leaves the descriptor with its owner, who still has to close it.
    shutdown(m_fd, SHUT_RDWR);
}

} // namespace dialect
} // namespace vexa_dbms

#endif // Q_OS_UNIX
