#ifndef DBAPI_STATEMENT_WATCHDOG_H
#define DBAPI_STATEMENT_WATCHDOG_H

#include <QtCore/QtGlobal>

#include <memory>

namespace vexa_dbms {

// What stops the statement running on one open connection. cancel() may run on any thread,
// at the same time as the statement's blocking call, and at the same time as other
// connections' cancels; it bounds its own time.
class WatchTarget
{
public:
    virtual ~WatchTarget() = default;
    // Asks the server to stop the statement running now. True once the server has taken the
    // request (PostgreSQL: closed the cancel connection; MySQL: KILL QUERY answered), so that
    // it can no longer reach a statement sent after this returns. A statement that has
    // already ended is left as it is.
    virtual bool cancel() = 0;
    // The server did not answer in time: shuts the socket down so the blocked read returns.
    virtual void cut() = 0;
};

struct StopLine;

// How one watched call ended.
struct WatchOutcome {
    bool ranOut = false;    // the read limit ran out and the watchdog asked for a stop
    bool stopped = false;   // a stop reached this call: the watchdog's or the program's
    bool cut = false;       // the server did not answer the stop in time; the socket was shut
    bool unsettled = false; // a stop was sent but not confirmed: it might still reach a later
                            // statement, so the session is not to be used again
};

// Stops the statement running on a connection, from any thread. Cheap to copy; stays valid
// for the life of the backend that handed it out, across close() and open(). Usage:
//   const quint64 statement = stopper.running(); // on any thread; 0: nothing runs
//   stopper.stop(statement);                     // stops exactly that one, if it still runs
// or stopper.stopRunning(). A stop can never reach a later statement: the statement's own
// call does not return before a stop under way for it has been taken by the server.
class StatementStopper
{
public:
    StatementStopper() = default;
    explicit StatementStopper(std::shared_ptr<StopLine> line) : m_line(std::move(line)) {}

    // The number of the statement running now on the connection, 0 when none. Numbers only
    // grow, and no two statements of one connection share one.
    quint64 running() const;
    // Stops that statement if it is still the one running. False when it has ended, another
    // runs, the connection is closed, another stop for it is under way or the connection has
    // no way to stop (then nothing is sent). Blocks for the stop's own bound (a short side
    // connection), never for the statement.
    bool stop(quint64 statement) const;
    bool stopRunning() const { return stop(running()); }

private:
    std::shared_ptr<StopLine> m_line;
};

// One backend's place on the process's one watchdog thread. The thread runs while at least
// one connection with a read limit is open and is joined when the last one closes, so nothing
// is left behind after close(). Arming and disarming only take a lock and read the clock: no
// thread, timer or system call per statement. The watchdog's stops are sent outside its lock,
// each on a thread of its own, so one server that does not answer holds up nobody else.
class WatchSlot
{
public:
    WatchSlot();
    ~WatchSlot();
    WatchSlot(const WatchSlot &) = delete;
    WatchSlot &operator=(const WatchSlot &) = delete;

    // For a connection just opened: what stops its statements (null: nothing can), and
    // whether the watchdog holds them to a read limit.
    void watch(std::unique_ptr<WatchTarget> target, bool timed);
    // For a connection closing: its stops end here.
    void unwatch();

    // Around one blocking call on the caller's thread. limitMs <= 0: no limit, the program's
    // stop only. disarm() waits for a stop still under way for the call.
    void arm(int limitMs);
    // The server has taken the call's data so far: the limit counts again from now, so that a
    // long call is held to the time without progress, not to its length.
    void progress();
    WatchOutcome disarm();

    StatementStopper stopper() const { return StatementStopper(m_line); }

private:
    std::shared_ptr<StopLine> m_line;
    // Read and written by the owner's thread only: without a target, statements take no lock.
    bool m_hasTarget = false;
};

} // namespace vexa_dbms

#endif // DBAPI_STATEMENT_WATCHDOG_H
