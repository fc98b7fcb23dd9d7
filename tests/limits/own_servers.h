#ifndef DBAPI_TESTS_OWN_SERVERS_H
#define DBAPI_TESTS_OWN_SERVERS_H

// Servers of this test program alone, started by scripts/servers/start once per run: the tests
// freeze them with SIGSTOP and restart them, which must never reach the servers the other test
// programs share. Every frozen process is resumed in teardown, also after a failed assertion.

#include "nft_table.h"
#include "server_env.h"

#include <QtCore/QString>

#include <sys/types.h>

#include <vector>

namespace limits {

struct OwnServers {
    bool started = false;
    QString failure; // why they are not there
    ServerSettings mysql;
    ServerSettings pg;
    QString dir;
    QString envFile;
};

// Valid after the program's environment has set up.
const OwnServers &ownServers();

enum class Server { MariaDb, PostgreSql };

// The server's processes: mariadbd, or the postmaster and all its children.
std::vector<pid_t> serverProcesses(Server server);

// SIGSTOP on construction, SIGCONT on destruction (children after their parent has stopped,
// resumed in the opposite order), so no test leaves a server frozen.
class Frozen
{
public:
    explicit Frozen(Server server);
    ~Frozen();
    void thaw();
    Frozen(const Frozen &) = delete;
    Frozen &operator=(const Frozen &) = delete;

private:
    std::vector<pid_t> m_pids;
};

// Restarts PostgreSQL (pg_ctl restart, fast); true when it accepts connections again.
bool restartPostgres();

// A TCP port on 127.0.0.1 whose backlog takes connections that nobody ever reads or answers.
class SilentListener
{
public:
    SilentListener();
    // On a loopback address and port of the caller's choice (127.0.0.2 with a server's port:
    // a node of a host list that never answers); port() is 0 when it cannot be bound.
    SilentListener(const char *address, int port);
    ~SilentListener();
    int port() const { return m_port; }
    SilentListener(const SilentListener &) = delete;
    SilentListener &operator=(const SilentListener &) = delete;

private:
    int m_fd = -1;
    int m_port = 0;
};

// Every packet to or from a TCP port on the loopback addresses dropped, as if the host had
// vanished: an nftables table of this process's own, deleted on destruction. active() is false
// where nft cannot be run (not root, no nftables).
class DroppedPackets
{
public:
    explicit DroppedPackets(int port);
    bool active() const { return m_table.active(); }
    QString failure() const { return m_table.failure(); }

private:
    NftTable m_table;
};

// Threads of this process now (/proc/self/task).
int threadCount();

} // namespace limits

#endif // DBAPI_TESTS_OWN_SERVERS_H
