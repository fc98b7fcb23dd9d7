#ifndef GUI_LOAD_LOAD_JOB_H
#define GUI_LOAD_LOAD_JOB_H

#include <db_pool.h>

#include <QtCore/QString>

#include <atomic>
#include <functional>
#include <mutex>

// What the window asks the worker to do.
struct LoadSpec {
    int rows = 200000;
    // Run before the reading, to show a statement that takes long on the server.
    QString slowSql;
};

struct LoadResult {
    enum Outcome { Done, Cancelled, Failed } outcome = Failed;
    QString text;
    qint64 rowsRead = 0;
};

// Shared by the window's thread and the worker: the worker publishes the token of the facade
// it leased, the window cancels through it (from a thread of its own, never blocking the window).
class LoadControl
{
public:
    void setToken(const vexa_dbms::CDbCancelToken &token);
    void clearToken();
    // Stops the running statement and every later step of the job.
    void cancel();
    bool cancelRequested() const { return m_cancelled.load(); }
    void reset() { m_cancelled = false; }

private:
    mutable std::mutex m_mutex;
    vexa_dbms::CDbCancelToken m_token;
    std::atomic<bool> m_cancelled{false};
};

// percent 0..100 and the step's name; called on the worker's thread.
using LoadProgress = std::function<void(int percent, const QString &step)>;

// Runs on a worker thread: fills the table once, runs the slow statement if any, reads every row.
LoadResult runLoad(vexa_dbms::CDbPool &pool, const LoadSpec &spec, LoadControl &control,
                   const LoadProgress &progress);

#endif // GUI_LOAD_LOAD_JOB_H
