/*
 * Runs one load on a connection leased from the pool: it creates the table if needed, refills it
 * when the row count is not the one asked for, runs the optional slow statement and then reads and
 * counts the rows. Cancelling works in two ways through LoadControl: an atomic flag tested between
 * steps, and a mutex-guarded token aimed at the statement in progress. Filling reports progress up
 * to 50 percent, reading the rest.
 */
#include "load_job.h"

#include <QtCore/QVariant>
#include <QtSql/QSqlQuery>

using namespace vexa_dbms;

namespace {

const QString kTable = QStringLiteral("gui_load_rows");
const int kRowsPerLoad = 10000;

// Call it straight after the failing call, while the facade still holds that error; a statement
// stopped by the token arrives here as an error too and is told apart by its kind.
LoadResult failed(const CDbBaseApi &db)
{
    LoadResult result;
    result.outcome = db.getLastErrorKind() == ERR_CANCELLED ? LoadResult::Cancelled : LoadResult::Failed;
    result.text = db.getLastErrorString();
    return result;
}

LoadResult cancelled()
{
    LoadResult result;
    result.outcome = LoadResult::Cancelled;
    return result;
}

// Returns -1 on failure, so that 0 can mean an empty table.
qint64 rowCount(CDbBaseApi &db)
{
    QSqlQuery query;
    if (!db.execute(QStringLiteral("SELECT COUNT(*) FROM %1").arg(kTable), query) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

// Also returns true when a cancel ends the loop early, so the caller must test the flag
// afterwards. With 25000 rows the batches end at 10000, 20000 and 25000 and report 20, 40 and 50
// percent.
bool fill(CDbBaseApi &db, int rows, LoadControl &control, const LoadProgress &progress)
{
    if (!db.execute(QStringLiteral("DELETE FROM %1").arg(kTable)))
        return false;
    for (int first = 0; first < rows && !control.cancelRequested(); first += kRowsPerLoad) {
        QList<QVariantList> batch;
        const int last = qMin(rows, first + kRowsPerLoad);
        batch.reserve(last - first);
        for (int id = first; id < last; ++id)
            batch.append(QVariantList{id, QStringLiteral("row %1").arg(id), id * 0.25});
        if (!db.bulkInsert(kTable, {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("amount")}, batch))
            return false;
        progress(static_cast<int>(50LL * last / rows), QStringLiteral("Filling the table"));
    }
    return true;
}

} // namespace

void LoadControl::setToken(const CDbCancelToken &token)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_token = token;
}

void LoadControl::clearToken()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_token = CDbCancelToken();
}

void LoadControl::cancel()
{
    // Set before the token fires, so a job that is between two statements still stops at its next
    // test.
    m_cancelled = true;
    CDbCancelToken token;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        token = m_token;
    }
    // Called on a copy outside the lock, so a slow cancel does not block the worker in setToken()
    // or clearToken().
    token.cancel();
}

LoadResult runLoad(CDbPool &pool, const LoadSpec &spec, LoadControl &control, const LoadProgress &progress)
{
    CDbPoolLease lease = pool.acquire(5000);
    if (!lease.isValid()) {
        LoadResult result;
        result.text = lease.errorString();
        return result;
    }
    CDbBaseApi &db = lease.db();
    control.setToken(db.cancelToken());
    // Declared after the lease and so destroyed before it: on each return path the token is
    // cleared before the connection goes back to the pool.
    struct Untoken {
        LoadControl &control;
        ~Untoken() { control.clearToken(); }
    } untoken{control};

    progress(0, QStringLiteral("Checking the table"));
    if (!db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id INT, name VARCHAR(40), amount DOUBLE PRECISION)").arg(kTable)))
        return failed(db);
    const qint64 present = rowCount(db);
    if (present < 0)
        return failed(db);
    if (present != spec.rows && !fill(db, spec.rows, control, progress))
        return failed(db);
    if (control.cancelRequested())
        return cancelled();

    if (!spec.slowSql.isEmpty()) {
        progress(50, QStringLiteral("Running the long statement"));
        if (!db.execute(spec.slowSql))
            return failed(db);
    }
    if (control.cancelRequested())
        return cancelled();

    progress(50, QStringLiteral("Reading"));
    QSqlQuery query;
    // Has to be set before the select runs; it lets the driver avoid caching rows already read.
    query.setForwardOnly(true);
    if (!db.select(kTable, {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("amount")}, query))
        return failed(db);
    LoadResult result;
    while (query.next()) {
        ++result.rowsRead;
        if (result.rowsRead % 1000 == 0) {
            if (control.cancelRequested())
                return cancelled();
            // With 200000 rows, 50000 read gives 50 + 12 = 62 percent.
            progress(50 + static_cast<int>(50 * result.rowsRead / qMax(1, spec.rows)), QStringLiteral("Reading"));
        }
    }
    result.outcome = LoadResult::Done;
    progress(100, QStringLiteral("Done"));
    return result;
}
