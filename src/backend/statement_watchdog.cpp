#include "backend/statement_watchdog.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace vexa_dbms {

using Clock = std::chrono::steady_clock;

namespace {

// How long the server has to answer the cancel request before the socket is cut.
constexpr std::chrono::milliseconds cancelGrace(500);

} // namespace

struct WatchSlot::State {
    std::unique_ptr<WatchTarget> target;
    bool armed = false;
    bool fired = false;
    std::chrono::milliseconds limit{0};
    bool cut = false;
    Clock::time_point deadline;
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

    void attach(WatchSlot::State *slot)
    {
        std::lock_guard<std::mutex> life(m_life);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_slots.push_back(slot);
        if (!m_thread.joinable()) {
            m_stop = false;
            m_thread = std::thread([this] { run(); });
        }
    }

    void detach(WatchSlot::State *slot)
    {
        std::lock_guard<std::mutex> life(m_life);
        std::thread finished;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_slots.erase(std::remove(m_slots.begin(), m_slots.end(), slot), m_slots.end());
            if (m_slots.empty() && m_thread.joinable()) {
                m_stop = true;
                finished = std::move(m_thread);
            }
        }
        if (finished.joinable()) {
            m_wake.notify_all();
            finished.join();
        }
    }

    void arm(WatchSlot::State *slot, int limitMs)
    {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limitMs);
        bool earlier;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            slot->armed = true;
            slot->fired = false;
            slot->limit = std::chrono::milliseconds(limitMs);
            slot->cut = false;
            slot->deadline = deadline;
            // The thread sleeps until the earliest deadline it knows; only one before that
            // needs to wake it, so back-to-back statements mostly notify nobody.
            earlier = deadline < m_nextWake;
            if (earlier)
                m_nextWake = deadline;
        }
        if (earlier)
            m_wake.notify_all();
    }

    bool disarm(WatchSlot::State *slot)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        slot->armed = false;
        return slot->fired;
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop) {
            const Clock::time_point now = Clock::now();
            Clock::time_point next = Clock::time_point::max();
            Clock::duration idle = Clock::duration::max();
            for (WatchSlot::State *slot : m_slots) {
                if (slot->limit.count() > 0)
                    idle = std::min<Clock::duration>(idle, slot->limit);
                if (!slot->armed || slot->cut)
                    continue;
                if (!slot->fired && now >= slot->deadline) {
                    slot->fired = true;
                    slot->cutAt = now + cancelGrace;
                    // Under the lock: the slot cannot be disarmed and freed meanwhile. The
                    // target bounds its own time.
                    slot->target->cancel();
                } else if (slot->fired && now >= slot->cutAt) {
                    slot->cut = true;
                    slot->target->cut();
                    continue;
                }
                next = std::min(next, slot->fired ? slot->cutAt : slot->deadline);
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
    std::vector<WatchSlot::State *> m_slots;
    std::thread m_thread;
    bool m_stop = false;
    Clock::time_point m_nextWake = Clock::time_point::max();
};

} // namespace

WatchSlot::WatchSlot(std::unique_ptr<WatchTarget> target) : m_state(new State)
{
    m_state->target = std::move(target);
    Watchdog::instance().attach(m_state.get());
}

WatchSlot::~WatchSlot()
{
    Watchdog::instance().detach(m_state.get());
}

void WatchSlot::arm(int limitMs)
{
    Watchdog::instance().arm(m_state.get(), limitMs);
}

bool WatchSlot::disarm()
{
    return Watchdog::instance().disarm(m_state.get());
}

} // namespace vexa_dbms
