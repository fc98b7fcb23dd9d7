#ifndef DBAPI_STATEMENT_WATCHDOG_H
#define DBAPI_STATEMENT_WATCHDOG_H

#include <memory>

namespace vexa_dbms {

// What the watchdog does to a connection whose statement ran past its limit. Both run on the
// watchdog's thread while the statement blocks the caller's; neither may block for long.
class WatchTarget
{
public:
    virtual ~WatchTarget() = default;
    // Asks the server to stop the statement; it then fails on its own, the session intact.
    virtual void cancel() = 0;
    // The server did not answer in time: shuts the socket down so the blocked read returns.
    virtual void cut() = 0;
};

// One open connection's place on the process's one watchdog thread. The thread runs while at
// least one slot exists and is joined when the last one goes, so nothing is left behind after
// close(). Arming and disarming only take a lock and read the clock: no thread, timer or system
// call per statement.
class WatchSlot
{
public:
    explicit WatchSlot(std::unique_ptr<WatchTarget> target);
    ~WatchSlot();
    WatchSlot(const WatchSlot &) = delete;
    WatchSlot &operator=(const WatchSlot &) = delete;

    // Around one blocking call on the caller's thread. disarm() is true when the limit ran out
    // in between (the target was asked to cancel, perhaps cut).
    void arm(int limitMs);
    bool disarm();

    struct State;

private:
    std::unique_ptr<State> m_state;
};

} // namespace vexa_dbms

#endif // DBAPI_STATEMENT_WATCHDOG_H
