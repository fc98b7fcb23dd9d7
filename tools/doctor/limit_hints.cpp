/*
 * Recognizes the library's timeout text and explains the timeout. ranOutLimit() takes the limit's
 * name and times out of the text, and limitHint() turns them into advice. If the server is on this
 * machine, limitHint() first follows the port through /proc to the listening process: port to
 * socket inode, inode to open file descriptor, descriptor to process state. Whatever cannot be
 * read there counts as not found, and the general advice is given.
 */
#include "limit_hints.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtNetwork/QHostAddress>

namespace vexa_dbms {
namespace doctor {

namespace {

bool isThisMachine(const QString &host)
{
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The socket inodes listening on the TCP port, from /proc/net/tcp and tcp6.
QSet<QString> listeningInodes(int port)
{
    QSet<QString> inodes;
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file{QString::fromLatin1(table)};
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine(); // header
        while (!file.atEnd()) {
            const QStringList fields = QString::fromLatin1(file.readLine()).simplified().split(QLatin1Char(' '));
            if (fields.size() < 10 || fields.at(3) != QLatin1String("0A")) // 0A: LISTEN
                continue;
            bool ok = false;
            // The local address is hex, as in "0100007F:1538": the part after the last colon is
            // 0x1538, port 5432. ok is read after the conversion, so a field that fails to parse
            // cannot match as 0.
            if (fields.at(1).section(QLatin1Char(':'), -1).toInt(&ok, 16) == port && ok)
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
Listener listenerOf(int port)
{
    Listener listener;
    const QSet<QString> inodes = listeningInodes(port);
    if (inodes.isEmpty())
        return listener;
    // /proc also holds folders that are not processes, so names that are not numbers are skipped
    // below.
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool isPid = false;
        pid.toInt(&isPid);
        if (!isPid)
            continue;
        const QString fds = QStringLiteral("/proc/") + pid + QStringLiteral("/fd");
        // System is needed because a descriptor that leads to a socket is no regular file. For a
        // process that may not be looked into the list is empty, and the search goes on.
        const QStringList entries = QDir(fds).entryList(QDir::Files | QDir::System);
        for (const QString &fd : entries) {
            const QString target = QFileInfo(fds + QLatin1Char('/') + fd).symLinkTarget();
            if (!target.contains(QLatin1String("socket:[")))
                continue;
            // symLinkTarget() may put a folder in front, so the text is cut at the bracket:
            // "socket:[48213]" gives "48213]", then "48213".
            const QString inode = target.section(QLatin1Char('['), 1).chopped(1);
            if (!inodes.contains(inode))
                continue;
            QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
            if (!stat.open(QIODevice::ReadOnly))
                return listener;
            const QString text = QString::fromLatin1(stat.readAll());
            const int open = text.indexOf(QLatin1Char('('));
            // The last parenthesis ends the name, since a name may contain some itself: "4711 (my
            // (db)) T 1" gives the name "my (db)" and, two places after the parenthesis, the state
            // T.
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
    // Anchored at the start, so a server message that quotes such a text later on does not match.
    // "连接超时 [connect_timeout=2秒,已等待2.0秒]" gives connect_timeout, 2 and 2.0; the numbers stay text
    // because they are only printed.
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

QString limitHint(const RanOutLimit &limit, const Options &options)
{
    // The first part of the key names the limit: read_timeout becomes "the read limit
    // (read_timeout=30 s)".
    const QString ranOut = QStringLiteral("the %1 limit (%2=%3 s) ran out after %4 s")
                               .arg(limit.key.section(QLatin1Char('_'), 0, 0), limit.key, limit.seconds,
                                    limit.waited);
    if (isThisMachine(options.host)) {
        const Listener listener = listenerOf(options.port);
        // toUpper() takes in the lower-case t as well, which Linux shows for a process stopped by
        // a debugger.
        if (listener.pid > 0 && listener.state.toUpper() == QLatin1Char('T'))
            return QStringLiteral("%1: a frozen server. %2 (pid %3), which listens on port %4, is stopped "
                                  "(state T: SIGSTOP, a debugger or a job-control stop), so the kernel takes "
                                  "connections that nobody answers. Resume it (kill -CONT %3) and try again")
                .arg(ranOut, listener.name)
                .arg(listener.pid)
                .arg(options.port);
    }
    // The kernel completes a TCP connection before the program accepts it, so an open port and a
    // connect timeout go together without contradiction.
    if (limit.key == QLatin1String("connect_timeout"))
        return QStringLiteral("%1: port %2 accepts connections but nothing answered, a silent listener. "
                              "Another program may hold the port (a wrong --port), a firewall or proxy may "
                              "take connections and drop them, or the server is frozen or too busy to answer. "
                              "See what listens there (ss -ltnp 'sport = :%2') and read the server's log; a "
                              "slow server needs a larger limit: --option connect_timeout=N")
            .arg(ranOut)
            .arg(options.port);
    return QStringLiteral("%1: the server took the connection and then stopped answering, a frozen or "
                          "overloaded server (a stopped process, a full disk, locks held, swapping) or a "
                          "network that drops packets. Read the server's log and check its load; a statement "
                          "that needs longer needs a larger limit: --option %2=N")
        .arg(ranOut, limit.key);
}

} // namespace doctor
} // namespace vexa_dbms
