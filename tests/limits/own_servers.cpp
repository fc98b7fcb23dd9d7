/*
 * Starts a MariaDB and a PostgreSQL server through a script before the tests run, stops them
 * afterwards, and gives tests ways to disturb them: freezing processes, restarting PostgreSQL, a
 * port that never answers and dropped packets. One shared OwnServers record joins the parts: the
 * environment's SetUp fills it, and the helpers find processes and data folders through its dir.
 * Tests must therefore look at started first; when it is false, failure says why. A freeze lasts
 * as long as its Frozen object, and TearDown resumes the processes again before stopping the
 * servers.
 */
#include "own_servers.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace limits {

namespace {

// Built on first use, so it doesn't depend on the order in which static objects of different files
// are initialised. Only code in this file gets the writable reference; tests see it const through
// ownServers().
OwnServers &servers()
{
    static OwnServers own;
    return own;
}

// Registered by the static initialiser below, and deleted by GoogleTest. SetUp records a failure
// instead of asserting, which leaves each test to choose between skipping and failing.
class OwnServersEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        OwnServers &own = servers();
        m_folder.reset(new QTemporaryDir);
        own.envFile = m_folder->filePath(QStringLiteral("servers.env"));
        QProcess start;
        // Puts the script's error output into readAll(), and so into the failure text.
        start.setProcessChannelMode(QProcess::MergedChannels);
        start.start(QStringLiteral(DBAPI_SOURCE_DIR "/scripts/servers/start"), {own.envFile});
        if (!start.waitForFinished(120000) || start.exitCode() != 0) {
            own.failure = QStringLiteral("scripts/servers/start failed: ") + QString::fromLocal8Bit(start.readAll());
            return;
        }
        const QHash<QString, QString> env = readServersEnvFile(own.envFile);
        if (env.isEmpty()) {
            own.failure = QStringLiteral("no env file");
            return;
        }
        own.mysql = settingsFromEnv(env, QStringLiteral("DBAPI_MYSQL_"));
        own.pg = settingsFromEnv(env, QStringLiteral("DBAPI_PG_"));
        own.dir = env.value(QStringLiteral("DBAPI_SERVERS_DIR"));
        // dir stays set even when a port is missing, so TearDown still runs the stop script.
        own.started = !own.dir.isEmpty() && own.mysql.port > 0 && own.pg.port > 0;
        if (!own.started)
            own.failure = QStringLiteral("env file incomplete");
    }

    void TearDown() override
    {
        OwnServers &own = servers();
        // A server some test left frozen would not stop.
        for (Server server : {Server::MariaDb, Server::PostgreSql}) {
            for (pid_t pid : serverProcesses(server))
                kill(pid, SIGCONT);
        }
        if (!own.dir.isEmpty())
            QProcess::execute(QStringLiteral(DBAPI_SOURCE_DIR "/scripts/servers/stop"), {own.dir});
        m_folder.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> m_folder;
};

::testing::Environment *const environment = ::testing::AddGlobalTestEnvironment(new OwnServersEnvironment);

// Only the first line counts, since postmaster.pid holds more after the pid. Returns 0 for a
// missing file or a line that is no number. Callers must drop that 0: kill(0, ...) would signal
// the test program's own process group.
pid_t pidFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return static_cast<pid_t>(QString::fromLatin1(file.readLine()).trimmed().toLong());
}

pid_t parentOf(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // pid (comm) state ppid ...: comm may hold blanks, so read after its closing parenthesis.
    const QString text = QString::fromLatin1(stat.readAll());
    // From "12 (a b) S 7 ..." this leaves "S 7 ...", so field 1 is the parent, 7.
    const QStringList fields = text.mid(text.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
    return fields.size() > 1 ? static_cast<pid_t>(fields.at(1).toLong()) : 0;
}

} // namespace

const OwnServers &ownServers()
{
    return servers();
}

// MariaDB serves its sessions with threads of one process, whereas PostgreSQL has a child process
// per session, found by scanning /proc for the postmaster's children. The list is a snapshot:
// sessions opened later are not in it.
std::vector<pid_t> serverProcesses(Server server)
{
    const OwnServers &own = servers();
    std::vector<pid_t> pids;
    if (own.dir.isEmpty())
        return pids;
    if (server == Server::MariaDb) {
        if (const pid_t pid = pidFromFile(own.dir + QStringLiteral("/mysql/mysqld.pid")))
            pids.push_back(pid);
        return pids;
    }
    const pid_t postmaster = pidFromFile(own.dir + QStringLiteral("/pg/data/postmaster.pid"));
    if (!postmaster)
        return pids;
    pids.push_back(postmaster);
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const pid_t pid = static_cast<pid_t>(entry.toLong(&isPid));
        if (isPid && parentOf(pid) == postmaster)
            pids.push_back(pid);
    }
    return pids;
}

namespace {

// The state letter of /proc/PID/task/TID/stat: 'T' once that thread has stopped.
bool allThreadsStopped(pid_t pid)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    const QStringList ids = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &id : ids) {
        QFile stat(tasks + QLatin1Char('/') + id + QStringLiteral("/stat"));
        // A thread that ended after the listing cannot answer anything, so it doesn't count
        // against the process.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(stat.readAll());
        // In "7 (x) T 1" the parenthesis is at 4, so the state is at 6. Without a parenthesis this
        // gives -1 + 2 = 1, which the check below takes as not stopped.
        const int after = text.lastIndexOf(QLatin1Char(')')) + 2;
        if (after < 2 || after >= text.size() || text.at(after).toLower() != QLatin1Char('t'))
            return false;
    }
    return true;
}

} // namespace

Frozen::Frozen(Server server) : m_pids(serverProcesses(server))
{
    for (pid_t pid : m_pids)
        kill(pid, SIGSTOP);
    // kill() only queues the signal: a thread busy on another CPU could still answer the
    // statement the test sends next.
    for (pid_t pid : m_pids) {
        // Polls every millisecond, 2000 times at most for each process, so a process that never
        // stops cannot hang the test.
        for (int i = 0; i < 2000 && !allThreadsStopped(pid); ++i)
            usleep(1000);
    }
}

Frozen::~Frozen()
{
    thaw();
}

void Frozen::thaw()
{
    for (auto it = m_pids.rbegin(); it != m_pids.rend(); ++it)
        kill(*it, SIGCONT);
    // Makes a second call do nothing, as when the destructor follows an explicit thaw().
    m_pids.clear();
}

bool restartPostgres()
{
    const QString pgCtl = QStringLiteral("/usr/lib/postgresql/15/bin/pg_ctl");
    // Fast mode disconnects open sessions instead of waiting for them to leave, and -w returns
    // only once the server is up again.
    const QStringList arguments = {QStringLiteral("-D"), servers().dir + QStringLiteral("/pg/data"),
                                   QStringLiteral("-l"), servers().dir + QStringLiteral("/pg/server.log"),
                                   QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"),
                                   QStringLiteral("restart")};
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // PostgreSQL refuses to run as root.
    if (geteuid() == 0)
        process.start(QStringLiteral("runuser"),
                      QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), pgCtl} + arguments);
    else
        process.start(pgCtl, arguments);
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

SilentListener::SilentListener() : SilentListener("127.0.0.1", 0) {}

// Nothing ever calls accept(): the kernel completes the TCP handshake from the listen queue, so a
// client connects and then waits for a greeting or reply that never comes. Port 0 lets the kernel
// pick a free one, which getsockname() reads back. m_port is set only if every step worked, so
// tests check port() first.
SilentListener::SilentListener(const char *host, int port)
{
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host, &address.sin_addr);
    socklen_t length = sizeof address;
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || listen(m_fd, 16) != 0
        || getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
}

SilentListener::~SilentListener()
{
    if (m_fd >= 0)
        close(m_fd);
}

// Counts the calling thread too, so compare two readings rather than expecting zero.
int threadCount()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Drops both directions, packets to the port and replies from it, on loopback addresses only.
// Connections through a Unix socket carry on.
DroppedPackets::DroppedPackets(int port)
    : m_table(QStringLiteral("limits"),
              QStringLiteral("    ip daddr 127.0.0.0/8 tcp dport %1 drop\n"
                             "    ip saddr 127.0.0.0/8 tcp sport %1 drop")
                  .arg(port))
{
}

} // namespace limits
