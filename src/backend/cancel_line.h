#ifndef DBAPI_CANCEL_LINE_H
#define DBAPI_CANCEL_LINE_H

#include "backend/statement_watchdog.h"

#include <atomic>
#include <mutex>

namespace vexa_dbms {

// What a facade's cancel tokens share with its backend: whether a call of the facade runs, and
// how to stop the statement running on its connection. Counted: the backend holds it for its
// life, each token as long as it exists; once the backend is gone it cancels nothing.
class CDbCancelLine
{
public:
    static CDbCancelLine *create() { return new CDbCancelLine; }
    void ref() { m_refs.fetch_add(1, std::memory_order_relaxed); }
    void deref()
    {
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    // Around each call of the facade, on its thread; nested calls count as the outer one.
    void beginCall()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_depth;
    }
    void endCall()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (--m_depth == 0)
            m_cancelled.store(false, std::memory_order_relaxed);
    }

    // From any thread. The stop runs under the line's lock, so the call cannot end (and a
    // later one begin) while it is under way; the stopper itself never reaches a statement
    // after the one it aimed at.
    bool cancel()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_depth == 0 || !m_canStop)
            return false;
        m_cancelled.store(true, std::memory_order_relaxed);
        m_stopper.stopRunning();
        return true;
    }

    // On the facade's thread: the running call was cancelled; nothing more of it is sent.
    bool callCancelled() const { return m_cancelled.load(std::memory_order_relaxed); }

    // The backend's stopper, once; and whether its open connection can be stopped at all.
    void setStopper(const StatementStopper &stopper)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopper = stopper;
    }
    void setCanStop(bool canStop)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_canStop = canStop;
    }

private:
    CDbCancelLine() = default;
    ~CDbCancelLine() = default;

    std::atomic<int> m_refs{1};
    std::mutex m_mutex;
    int m_depth = 0;
    std::atomic<bool> m_cancelled{false};
    StatementStopper m_stopper;
    bool m_canStop = false;
};

// Marks one call of the facade on the backend's line.
class CancellableCall
{
public:
    explicit CancellableCall(CDbCancelLine &line) : m_line(line) { m_line.beginCall(); }
    ~CancellableCall() { m_line.endCall(); }
    CancellableCall(const CancellableCall &) = delete;
    CancellableCall &operator=(const CancellableCall &) = delete;

private:
    CDbCancelLine &m_line;
};

} // namespace vexa_dbms

#endif // DBAPI_CANCEL_LINE_H
