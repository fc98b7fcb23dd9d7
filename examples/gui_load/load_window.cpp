/*
 * Drives runLoad() from a window without blocking its event loop. start() runs the job through
 * QtConcurrent, progress returns as queued calls, and the future watcher triggers finished() on
 * the window's thread. Cancelling goes through a separate one-thread pool, because it may wait. A
 * short precise timer measures how long the event loop was held up while the job ran.
 */
#include "load_window.h"

#include <QtConcurrent/QtConcurrent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

const int kTickMs = 5;

} // namespace

LoadWindow::LoadWindow(vexa_dbms::CDbPool &pool, const LoadSpec &spec)
    : m_pool(pool),
      m_spec(spec),
      m_bar(new QProgressBar),
      m_status(new QLabel(QStringLiteral("Ready"))),
      m_load(new QPushButton(QStringLiteral("Load"))),
      m_cancel(new QPushButton(QStringLiteral("Cancel")))
{
    setWindowTitle(QStringLiteral("db_base_api: load and read through CDbPool"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_cancel->setEnabled(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_load);
    buttons->addWidget(m_cancel);
    // The layout gives the widgets created without a parent to this window, which then deletes
    // them.
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Rows: %1").arg(spec.rows)));
    layout->addWidget(m_bar);
    layout->addWidget(m_status);
    layout->addLayout(buttons);
    resize(460, 150);

    m_cancelThread.setMaxThreadCount(1);
    connect(m_load, &QPushButton::clicked, this, [this] { start(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    connect(&m_watcher, &QFutureWatcher<LoadResult>::finished, this, [this] { finished(); });
    m_ticker.setInterval(kTickMs);
    m_ticker.setTimerType(Qt::PreciseTimer);
    connect(&m_ticker, &QTimer::timeout, this, [this] { tick(); });
    m_sinceTick.start();
    m_ticker.start();
}

// The order matters: cancel first so the worker ends soon, then wait for it and for the cancel
// thread, since both use members of this window.
LoadWindow::~LoadWindow()
{
    m_control.cancel();
    m_watcher.waitForFinished();
    m_cancelThread.waitForDone();
}

void LoadWindow::tick()
{
    // A tick 17 ms after the last one counts as a stall of 12 ms.
    const qint64 stall = m_sinceTick.restart() - kTickMs;
    if (m_watcher.isRunning())
        m_longestStallMs = qMax(m_longestStallMs, stall);
}

void LoadWindow::start()
{
    if (m_watcher.isRunning())
        return;
    // The control is reused between runs; without the reset an earlier cancel would stop the new
    // job at once.
    m_control.reset();
    m_cancelToEndMs = -1;
    m_longestStallMs = 0;
    m_sinceTick.restart();
    m_load->setEnabled(false);
    m_cancel->setEnabled(true);
    m_bar->setValue(0);
    // The progress function runs on the worker: it hands each change to the window's thread.
    LoadProgress progress = [this](int percent, const QString &step) {
        // With this window as context, calls still queued when it is destroyed are dropped.
        QMetaObject::invokeMethod(this, [this, percent, step] { showProgress(percent, step); }, Qt::QueuedConnection);
    };
    m_watcher.setFuture(QtConcurrent::run([this, progress] { return runLoad(m_pool, m_spec, m_control, progress); }));
}

void LoadWindow::cancel()
{
    if (!m_watcher.isRunning())
        return;
    m_cancel->setEnabled(false);
    m_status->setText(QStringLiteral("Cancelling..."));
    m_sinceCancel.start();
    LoadControl *const control = &m_control;
    m_cancelThread.start([control] { control->cancel(); });
}

void LoadWindow::showProgress(int percent, const QString &step)
{
    // The bar only moves forward within a run; start() sets it back to 0.
    if (percent > m_bar->value())
        m_bar->setValue(percent);
    // A disabled Cancel button means cancelling or finished, so a late step must not overwrite
    // that status.
    if (m_cancel->isEnabled())
        m_status->setText(step);
}

void LoadWindow::finished()
{
    m_result = m_watcher.result();
    // Valid only if cancel() started it during this run; invalidating it keeps the time out of the
    // next run, where -1 then stands for no cancel.
    if (m_sinceCancel.isValid())
        m_cancelToEndMs = m_sinceCancel.elapsed();
    m_sinceCancel.invalidate();
    m_load->setEnabled(true);
    m_cancel->setEnabled(false);
    switch (m_result.outcome) {
    case LoadResult::Done:
        m_status->setText(QStringLiteral("Read %1 rows").arg(m_result.rowsRead));
        break;
    case LoadResult::Cancelled:
        m_status->setText(QStringLiteral("Cancelled"));
        break;
    case LoadResult::Failed:
        m_status->setText(QStringLiteral("Failed: ") + m_result.text.section(QLatin1Char('\n'), 0, 0));
        break;
    }
    // Comes last, so the callback can read the result and both timings.
    if (m_done)
        m_done();
}
