/*
 * Recognises the library's message that a time limit ran out and explains what was probably
 * waiting. ranOutLimit() takes the message apart; limitHint() explains a connection that got no
 * answer, statementLimitHint() a single statement that took too long. For a server on this machine
 * limitHint() follows the port through /proc, from listening socket to inode to process, to find
 * out whether that process is stopped. When /proc shows nothing, the general advice is given
 * instead.
 */
#include "limit_hints.h"
#include "checks_impl.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QtEndian>
#include <QtNetwork/QHostAddress>

#include <algorithm>

namespace vexa_dbms {
namespace doctor {

namespace {

bool isThisMachine(const QString &host)
{
    if (host == QLatin1String("localhost"))
        return true;
    // Parses only a literal address. Any other name, or a list of hosts, gives a null address and
    // false; limitHint() covers those through the addresses already resolved.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// An address as /proc/net/tcp and tcp6 write it: 32-bit words in hexadecimal, each in the
// machine's byte order (little-endian here).
QHostAddress procAddress(const QString &hex)
{
    if (hex.size() == 8)
        return QHostAddress(qFromBigEndian(hex.toUInt(nullptr, 16)));
    if (hex.size() != 32)
        return QHostAddress();
    Q_IPV6ADDR bytes;
    for (int word = 0; word < 4; ++word) {
        const quint32 value = hex.mid(word * 8, 8).toUInt(nullptr, 16);
        // The lowest byte of each word comes first: the last word of ::1 is written 01000000 and
        // yields the bytes 0, 0, 0, 1.
        for (int i = 0; i < 4; ++i)
            bytes[word * 4 + i] = quint8(value >> (8 * i));
    }
    return QHostAddress(bytes);
}

// Whether a socket bound to the address takes connections for one of the wanted ones.
bool servesOneOf(const QHostAddress &bound, const QList<QHostAddress> &wanted)
{
    // A socket bound to every interface matches whatever address is wanted, of either family.
    if (bound == QHostAddress(QHostAddress::AnyIPv4) || bound == QHostAddress(QHostAddress::AnyIPv6))
        return true;
    bool mapped = false;
    // An IPv6 socket can be bound to a mapped address such as ::ffff:127.0.0.1. The flag reports
    // that it has an IPv4 form, which is then compared with the wanted IPv4 addresses.
    const quint32 ipv4 = bound.toIPv4Address(&mapped);
    for (const QHostAddress &address : wanted) {
        if (address == bound || (mapped && address.protocol() == QAbstractSocket::IPv4Protocol &&
                                 address.toIPv4Address() == ipv4))
            return true;
    }
    return false;
}

// The socket inodes listening on the TCP port at one of the addresses, from /proc/net/tcp and
// tcp6: another program may listen on the same port number at another address.
QSet<QString> listeningInodes(int port, const QList<QHostAddress> &addresses)
{
    QSet<QString> inodes;
    // Both tables are read, because a listener on an IPv6 socket can also take IPv4 connections. A
    // table that cannot be opened is passed over.
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file{QString::fromLatin1(table)};
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine(); // header
        while (!file.atEnd()) {
            const QStringList fields = QString::fromLatin1(file.readLine()).simplified().split(QLatin1Char(' '));
            // Ten fields are needed because the inode is the tenth; the state is the fourth.
            if (fields.size() < 10 || fields.at(3) != QLatin1String("0A")) // 0A: LISTEN
                continue;
            bool ok = false;
            const QString local = fields.at(1);
            // The local address reads like 0100007F:0CEA, where 0CEA is port 3306. toInt() sets ok
            // before it is tested, so a field that is no number, which converts to 0, cannot
            // match.
            if (local.section(QLatin1Char(':'), -1).toInt(&ok, 16) == port && ok &&
                servesOneOf(procAddress(local.section(QLatin1Char(':'), 0, 0)), addresses))
                inodes.insert(fields.at(9));
        }
    }
    return inodes;
}

struct Listener
{
    int pid = 0;
    QChar state; // of /proc/PID/stat: R, S, T (stopped), ...
    QString name;
};

// The process holding a listening socket of the port; pid 0 when none can be seen (another
// user's process needs root to be looked into).
Listener listenerOf(int port, const QList<QHostAddress> &addresses)
{
    Listener listener;
    const QSet<QString> inodes = listeningInodes(port, addresses);
    // Saves going through every process when nobody listens on the port.
    if (inodes.isEmpty())
        return listener;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool isPid = false;
        pid.toInt(&isPid);
        if (!isPid)
            continue;
        const QString fds = QStringLiteral("/proc/") + pid + QStringLiteral("/fd");
        // The System filter is needed because the links of sockets point to no real file, and Qt
        // leaves such links out without it.
        const QStringList entries = QDir(fds).entryList(QDir::Files | QDir::System);
        for (const QString &fd : entries) {
            // Qt may return the target as an absolute path with the folder in front, so the marker
            // is searched for anywhere in it.
            const QString target = QFileInfo(fds + QLatin1Char('/') + fd).symLinkTarget();
            if (!target.contains(QLatin1String("socket:[")))
                continue;
            // From "socket:[4567]" this takes "4567]" and drops the bracket.
            const QString inode = target.section(QLatin1Char('['), 1).chopped(1);
            if (!inodes.contains(inode))
                continue;
            QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
            // The process may have ended in the meantime; the listener is then returned with pid
            // 0, as if none had been seen.
            if (!stat.open(QIODevice::ReadOnly))
                return listener;
            const QString text = QString::fromLatin1(stat.readAll());
            // The name stands in parentheses and may itself hold blanks and parentheses, so it
            // runs from the first opening to the last closing one. In "812 (my (db)) T 1" the name
            // is "my (db)" and the state T stands two characters after its end.
            const int open = text.indexOf(QLatin1Char('('));
            const int close = text.lastIndexOf(QLatin1Char(')'));
            listener.pid = pid.toInt();
            listener.name = text.mid(open + 1, close - open - 1);
            listener.state = close + 2 < text.size() ? text.at(close + 2) : QChar();
            return listener;
        }
    }
    return listener;
}

} // namespace

RanOutLimit ranOutLimit(const QString &errorText)
{
    // "读取超时 [read_timeout=30秒,已等待30.1秒]" gives read_timeout, 30 and 30.1. The match is tied to the
    // start, so callers pass the library's text without a prefix. With no match the key stays
    // empty, which is how callers tell that no limit ran out.
    static const QRegularExpression pattern(
        QStringLiteral("^(?:连接|读取|写入)超时 \\[((?:connect|read|write)_timeout)=(\\d+)秒,已等待([0-9.]+)秒\\]"));
    const QRegularExpressionMatch match = pattern.match(errorText);
    RanOutLimit limit;
    if (match.hasMatch()) {
        limit.key = match.captured(1);
        limit.seconds = match.captured(2);
        limit.waited = match.captured(3);
    }
    return limit;
}

QString limitHint(const RanOutLimit &limit, const Options &options, const QList<QHostAddress> &addresses)
{
    const QString ranOut = QStringLiteral("the %1 limit (%2=%3 s) ran out after %4 s")
                               .arg(limit.key.section(QLatin1Char('_'), 0, 0), limit.key, limit.seconds,
                                    limit.waited);
    // The empty list is excluded first, because all_of() is true for it. Every address must be
    // loopback: if one belongs to another machine, a local process need not be the one that failed
    // to answer.
    const bool loopbackOnly = !addresses.isEmpty() &&
        std::all_of(addresses.begin(), addresses.end(), [](const QHostAddress &address) { return address.isLoopback(); });
    if (isThisMachine(options.host) || loopbackOnly) {
        const Listener listener = listenerOf(options.port, addresses);
        // Upper-casing also catches the small t that Linux shows for a process stopped by a
        // debugger. The arguments fill the placeholders by number, not by position in the text, so
        // the port must come before the host.
        if (listener.pid > 0 && listener.state.toUpper() == QLatin1Char('T'))
            return QStringLiteral("%1: a frozen server. %2 (pid %3), which listens on %5 port %4, is stopped "
                                  "(state T: SIGSTOP, a debugger or a job-control stop), so the kernel takes "
                                  "connections that nobody answers. Resume it (kill -CONT %3) and try again")
                .arg(ranOut, listener.name)
                .arg(listener.pid)
                .arg(options.port)
                .arg(options.host);
    }
    // Without any answer while connecting, it is not even certain that a database listens there.
    // The read and write limits fall through to the text below, which takes the server as reached.
    if (limit.key == QLatin1String("connect_timeout"))
        return QStringLiteral("%1: %3 port %2 accepts connections but nothing answered, a silent listener. "
                              "Another program may hold the port (a wrong --port), a firewall or proxy may "
                              "take connections and drop them, or the server is frozen or too busy to answer. "
                              "See what listens there (ss -ltnp 'sport = :%2') and read the server's log; a "
                              "slow server needs a larger limit: --option connect_timeout=N")
            .arg(ranOut)
            .arg(options.port)
            .arg(options.host);
    return QStringLiteral("%1: the server took the connection and then stopped answering, a frozen or "
                          "overloaded server (a stopped process, a full disk, locks held, swapping) or a "
                          "network that drops packets. Read the server's log and check its load; a statement "
                          "that needs longer needs a larger limit: --option %2=N")
        .arg(ranOut, limit.key);
}

QString statementLimitHint(const RanOutLimit &limit, const QString &statement, const Options &options)
{
    // SQLite and Oracle get the general wording, which names no view to look at.
    const QString waitsOn = options.type == DB_MYSQL
        ? QStringLiteral("SHOW PROCESSLIST shows what it waits for (a table or metadata lock, a global read "
                         "lock)")
        : isPostgresFamily(options.type)
        ? QStringLiteral("pg_stat_activity (wait_event) and pg_locks show what it waits for")
        : QStringLiteral("the server's sessions show what it waits for");
    // All values go in through one arg() call, so a statement containing something like '%1' is
    // shown as it is and not filled in.
    return QStringLiteral("the %1 limit (%2=%3 s) ran out after %4 s while the server ran %5: the server "
                          "answered open(), then this statement took longer, held up by a lock another "
                          "session holds or slow itself (a function that waits). %6; end that session's "
                          "transaction, or give the statement more time: --option %2=N. The library closed "
                          "the connection")
        .arg(limit.key.section(QLatin1Char('_'), 0, 0), limit.key, limit.seconds, limit.waited,
             statement.isEmpty() ? QStringLiteral("a statement") : statement, waitsOn);
}

} // namespace doctor
} // namespace vexa_dbms
