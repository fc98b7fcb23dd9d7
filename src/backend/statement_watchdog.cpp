#include "backend/statement_watchdog.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace vexa_dbms {

using Clock = std::chrono::steady_clock;

namespace {

// How long the server has to answer the watchdog's stop before the socket is cut. The
// targets bound their own stop to less than this.
constexpr std::chrono::milliseconds cancelGrace(400);

} // namespace

// One backend's statement as the watchdog and the program's stops see it; every field under
// the watchdog's mutex.
struct StopLine {
    std::shared_ptr<WatchTarget> target;
    bool timed = false; // on the watchdog thread's list
    bool armed = false;
    quint64 statement = 0;
    bool fired = false;
    bool stopped = false;
    bool stopping = false; // a cancel() is under way outside the lock
    bool settled = true;   // the last stop was confirmed
    bool cut = false;
    std::chrono::milliseconds limit{0};
    Clock::time_point deadline = Clock::time_point::max();
    Clock::time_point cutAt;
};

namespace {

class Watchdog
{
public:
    static Watchdog &instance()
    {
        // Never destroyed: slots of facades that outlive main() still find it.
        static Watchdog *const watchdog = new Watchdog;
        return *watchdog;
    }

    void watch(const std::shared_ptr<StopLine> &line, std::unique_ptr<WatchTarget> target, bool timed)
    {
        unwatch(line);
        std::lock_guard<std::mutex> life(m_life);
        std::lock_guard<std::mutex> lock(m_mutex);
        line->target = std::move(target);
        line->timed = timed && line->target;
        if (!line->timed)
            return;
        m_lines.push_back(line);
        if (!m_thread.joinable()) {
            m_stop = false;
            m_thread = std::thread([this] { run(); });
        }
    }

    void unwatch(const std::shared_ptr<StopLine> &line)
    {
        std::lock_guard<std::mutex> life(m_life);
        std::thread finished;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            waitForStop(lock, *line);
            line->armed = false;
            line->target.reset();
            if (line->timed) {
                line->timed = false;
                m_lines.erase(std::remove(m_lines.begin(), m_lines.end(), line), m_lines.end());
                if (m_lines.empty() && m_thread.joinable()) {
                    m_stop = true;
                    finished = std::move(m_thread);
                }
            }
        }
        if (finished.joinable()) {
            m_wake.notify_all();
            finished.join();
        }
    }

    void arm(StopLine &line, int limitMs)
    {
        bool earlier = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            line.armed = true;
            line.statement = ++m_lastStatement;
            line.fired = false;
            line.stopped = false;
            line.settled = true;
            line.cut = false;
            line.deadline = Clock::time_point::max();
            if (line.timed && limitMs > 0) {
                line.limit = std::chrono::milliseconds(limitMs);
                line.deadline = Clock::now() + line.limit;
                // The thread sleeps until the earliest deadline it knows; only one before that
                // needs to wake it, so back-to-back statements mostly notify nobody.
                earlier = line.deadline < m_nextWake;
                if (earlier)
                    m_nextWake = line.deadline;
            }
        }
        if (earlier)
            m_wake.notify_all();
    }

    // A later deadline never needs the thread woken: it finds the new one when it wakes.
    void progress(StopLine &line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (line.armed && !line.fired && line.deadline != Clock::time_point::max())
            line.deadline = Clock::now() + line.limit;
    }

    WatchOutcome disarm(StopLine &line)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        line.armed = false;
        waitForStop(lock, line);
        WatchOutcome outcome;
        outcome.ranOut = line.fired;
        outcome.stopped = line.stopped;
        outcome.cut = line.cut;
        outcome.unsettled = line.stopped && !line.settled && !line.cut;
        return outcome;
    }

    quint64 running(const StopLine &line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return line.armed ? line.statement : 0;
    }

    bool stop(StopLine &line, quint64 statement)
    {
        std::shared_ptr<WatchTarget> target;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!claimStop(line, statement))
                return false;
            target = line.target;
        }
        settleStop(line, target->cancel());
        return true;
    }

private:
    // A stop may only go out while its statement runs, and only one at a time.
    static bool claimStop(StopLine &line, quint64 statement)
    {
        if (statement == 0 || !line.target || !line.armed || line.statement != statement || line.stopping
            || line.stopped || line.cut)
            return false;
        line.stopping = true;
        line.stopped = true;
        return true;
    }

    void settleStop(StopLine &line, bool confirmed)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            line.stopping = false;
            line.settled = confirmed;
        }
        m_settled.notify_all();
    }

    // The call does not return, nor the connection close, while its stop is on the way: the
    // server could take it for the next statement. A cut socket has no next statement.
    void waitForStop(std::unique_lock<std::mutex> &lock, StopLine &line)
    {
        m_settled.wait(lock, [&line] { return !line.stopping || line.cut; });
    }

    void launchStop(const std::shared_ptr<StopLine> &line)
    {
        std::shared_ptr<WatchTarget> target = line->target;
        try {
            std::thread([this, line, target] { settleStop(*line, target->cancel()); }).detach();
        } catch (const std::system_error &) {
            // No thread to be had: the cut after the grace still ends the call.
            line->stopping = false;
            line->settled = false;
        }
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop) {
            const Clock::time_point now = Clock::now();
            Clock::time_point next = Clock::time_point::max();
            Clock::duration idle = Clock::duration::max();
            for (const std::shared_ptr<StopLine> &line : m_lines) {
                if (line->limit.count() > 0)
                    idle = std::min<Clock::duration>(idle, line->limit);
                if (!line->armed || line->cut)
                    continue;
                if (!line->fired && now >= line->deadline) {
                    line->fired = true;
                    line->cutAt = now + cancelGrace;
                    if (claimStop(*line, line->statement))
                        launchStop(line);
                } else if (line->fired && now >= line->cutAt) {
                    line->cut = true;
                    line->target->cut();
                    m_settled.notify_all();
                    continue;
                }
                next = std::min(next, line->fired ? line->cutAt : line->deadline);
            }
            // With nothing armed, the thread still plans to wake one limit from now: a statement
            // armed meanwhile has its deadline after that and need not wake it. Waking it for
            // every statement would cost a context switch each.
            if (next == Clock::time_point::max() && idle != Clock::duration::max())
                next = now + idle;
            m_nextWake = next;
            if (next == Clock::time_point::max())
                m_wake.wait(lock);
            else
                m_wake.wait_until(lock, next);
        }
        m_nextWake = Clock::time_point::max();
    }

    std::mutex m_life; // orders starting and joining the thread
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_settled;
    std::vector<std::shared_ptr<StopLine>> m_lines;
    std::thread m_thread;
    bool m_stop = false;
    quint64 m_lastStatement = 0;
    Clock::time_point m_nextWake = Clock::time_point::max();
};

} // namespace

quint64 StatementStopper::running() const
{
    return m_line ? Watchdog::instance().running(*m_line) : 0;
}

bool StatementStopper::stop(quint64 statement) const
{
    return m_line && Watchdog::instance().stop(*m_line, statement);
}

WatchSlot::WatchSlot() : m_line(std::make_shared<StopLine>()) {}

WatchSlot::~WatchSlot()
{
    unwatch();
}

void WatchSlot::watch(std::unique_ptr<WatchTarget> target, bool timed)
{
    const bool hasTarget = target != nullptr;
    Watchdog::instance().watch(m_line, std::move(target), timed);
    m_hasTarget = hasTarget;
}

void WatchSlot::unwatch()
{
    m_hasTarget = false;
    Watchdog::instance().unwatch(m_line);
}

void WatchSlot::arm(int limitMs)
{
    if (m_hasTarget)
        Watchdog::instance().arm(*m_line, limitMs);
}

void WatchSlot::progress()
{
    if (m_hasTarget)
        Watchdog::instance().progress(*m_line);
}

WatchOutcome WatchSlot::disarm()
{
    return m_hasTarget ? Watchdog::instance().disarm(*m_line) : WatchOutcome();
}

} // namespace vexa_dbms
