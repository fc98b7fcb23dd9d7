#ifndef GUI_LOAD_LOAD_WINDOW_H
#define GUI_LOAD_LOAD_WINDOW_H

#include "load_job.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFutureWatcher>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

// Load and Cancel, a progress bar and a status line. The database work runs on a worker
// (QtConcurrent::run) with a connection of the pool; the window only ever waits for signals.
class LoadWindow : public QWidget
{
public:
    LoadWindow(vexa_dbms::CDbPool &pool, const LoadSpec &spec);
    ~LoadWindow() override;

    void start();
    void cancel();
    bool running() const { return m_watcher.isRunning(); }
    // The longest the event loop went without running the 5 ms timer, beyond its interval,
    // while the worker ran.
    qint64 longestStallMs() const { return m_longestStallMs; }
    // From Cancel until the worker had ended; -1 without a cancel.
    qint64 cancelToEndMs() const { return m_cancelToEndMs; }
    LoadResult result() const { return m_result; }
    void onFinished(std::function<void()> done) { m_done = std::move(done); }

private:
    void showProgress(int percent, const QString &step);
    void finished();
    void tick();

    vexa_dbms::CDbPool &m_pool;
    LoadSpec m_spec;
    LoadControl m_control;
    QProgressBar *m_bar;
    QLabel *m_status;
    QPushButton *m_load;
    QPushButton *m_cancel;
    QFutureWatcher<LoadResult> m_watcher;
    // Cancel may wait for a side connection: never on the window's thread.
    QThreadPool m_cancelThread;
    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    qint64 m_longestStallMs = 0;
    QElapsedTimer m_sinceCancel;
    qint64 m_cancelToEndMs = -1;
    LoadResult m_result;
    std::function<void()> m_done;
};

#endif // GUI_LOAD_LOAD_WINDOW_H
