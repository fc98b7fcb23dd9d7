// 100,000 rows of (integer key, short text, double) in one transaction: the library's batched
// insert and bulkInsert, a prepare/bind/exec loop, QSqlQuery::execBatch, and each database's
// native limit: the sqlite3 C API with one prepared statement, LOAD DATA LOCAL INFILE of a file
// through the client (MariaDB), COPY FROM STDIN through psql (PostgreSQL).

#include "bench_support.h"
#include "bench_registry.h"

#include <benchmark/benchmark.h>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include <sqlite3.h>

#include <string>

using namespace vexa_dbms;

namespace dbapi_bench {
namespace {

// Shared by the prepared loop and execBatch. The placeholders are positional, so values must be
// bound in the order id, name, amount.
const QString kInsertSql = QStringLiteral("INSERT INTO bench_rows (id, name, amount) VALUES (?, ?, ?)");

// The error is read from the query and not from the connection, so a rollback on the connection in
// between does not replace it.
std::string queryError(const QSqlQuery &query)
{
    return toStd(query.lastError().text());
}

// Times work() once per iteration; reset() makes the table anew with the clock stopped.
// Each returns an empty text or what went wrong.
template <typename Reset, typename Work, typename Count>
void timeBulk(benchmark::State &state, int rows, Reset reset, Work work, Count count)
{
    // The iteration count is fixed by configureBulk, so reset and work each run three times unless
    // one fails.
    for (auto _ : state) {
        state.PauseTiming();
        std::string failure = reset();
        state.ResumeTiming();
        // The clock is resumed before this test, so pause and resume stay paired even when reset
        // failed; work is then skipped and the reset's error is the one reported.
        if (failure.empty())
            failure = work();
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }
    }
    // Only the last pass is checked: a way that lost or doubled rows must not get a figure.
    const long long stored = count();
    if (stored != rows) {
        const std::string message = "table holds " + std::to_string(stored) + " rows, expected "
                                    + std::to_string(rows);
        state.SkipWithError(message.c_str());
        return;
    }
    // The total over all passes is divided by the measured time: 100,000 rows in 3 passes taking
    // 1.5 seconds give 200,000 rows/s. The paused resets are not part of that time.
    state.counters["rows/s"] =
        benchmark::Counter(static_cast<double>(rows) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

// The library's rows form, batch size from the second argument.
void insertLibrary(benchmark::State &state, const Target &target, const SampleRows &sample)
{
    Session session(target);
    if (!session.isOpen()) {
        state.SkipWithError(session.error().c_str());
        return;
    }
    // Argument 0 is the row count and argument 1 the batch size, in the order
    // registerInsertBenchmarks passes them. Argument 0 only labels the result; the rows inserted
    // are those of the sample.
    const int batch = static_cast<int>(state.range(1));
    const QList<QString> columns{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("amount")};
    CDbBaseApi &api = session.api();
    timeBulk(
        state, sample.count(),
        [&] { return session.recreateRowsTable() ? std::string() : session.error(); },
        [&]() -> std::string {
            // Beginning and committing are inside the timed part, so the figure includes the cost
            // of making the rows durable. The other ways that open a transaction do the same.
            if (!api.transaction())
                return session.error();
            if (!api.insert(kRowsTable, columns, sample.rows, batch)) {
                // The text is taken before the rollback, so that nothing the rollback reports can
                // stand in its place.
                const std::string failure = session.error();
                api.rollback();
                return failure;
            }
            return api.commit() ? std::string() : session.error();
        },
        [&] { return session.rowCount(kRowsTable); });
}

// bulkInsert: the database's own bulk path through the facade.
void insertBulk(benchmark::State &state, const Target &target, const SampleRows &sample)
{
    Session session(target);
    if (!session.isOpen()) {
        state.SkipWithError(session.error().c_str());
        return;
    }
    const QList<QString> columns{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("amount")};
    CDbBaseApi &api = session.api();
    timeBulk(
        state, sample.count(),
        [&] { return session.recreateRowsTable() ? std::string() : session.error(); },
        [&]() -> std::string {
            if (!api.transaction())
                return session.error();
            // No batch size is passed, so this way is registered once per target, while
            // insertLibrary is registered once per batch size.
            if (!api.bulkInsert(kRowsTable, columns, sample.rows)) {
                const std::string failure = session.error();
                api.rollback();
                return failure;
            }
            return api.commit() ? std::string() : session.error();
        },
        [&] { return session.rowCount(kRowsTable); });
}

// The sample as a tab-separated file (its names hold no tab, line break or backslash).
bool writeSampleFile(const QString &path, const SampleRows &sample)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray data;
    for (int i = 0; i < sample.count(); ++i) {
        // Seventeen significant digits are enough to bring any double back unchanged. The first
        // row becomes 1, tab, item 1, tab, 0.75 and a line feed.
        data += QByteArray::number(sample.rawIds[i]) + '\t' + QByteArray::fromStdString(sample.rawNames[i]) + '\t'
                + QByteArray::number(sample.rawAmounts[i], 'g', 17) + '\n';
    }
    // A short write counts as failure. The file closes when it goes out of scope here, before a
    // client opens it.
    return file.write(data) == data.size();
}

// MariaDB's limit: the client reads a file from disk for LOAD DATA LOCAL INFILE.
void insertLoadDataFile(benchmark::State &state, const Target &target, const SampleRows &sample)
{
    Session session(target);
    // The folder and the file in it are removed when this object is destroyed, so it must live
    // until timeBulk has returned.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("rows.tsv"));
    // The tests run from left to right, so the file is written only for an open session and a
    // valid folder. It is written once, before the clock starts, and read again on every pass.
    if (!session.isOpen() || !folder.isValid() || !writeSampleFile(path, sample)) {
        state.SkipWithError(session.isOpen() ? "cannot write the sample file" : session.error().c_str());
        return;
    }
    QSqlDatabase &db = session.database();
    // LOCAL makes the client send the file, so the path need only exist on this machine and not on
    // the server's.
    const QString load = QStringLiteral("LOAD DATA LOCAL INFILE '%1' INTO TABLE bench_rows (id, name, amount)").arg(path);
    timeBulk(
        state, sample.count(),
        [&] { return session.recreateRowsTable() ? std::string() : session.error(); },
        [&]() -> std::string {
            // From here to the commit the code works on the QSqlDatabase and not through the
            // facade, so errors come from db and the query instead of session.error().
            if (!db.transaction())
                return toStd(db.lastError().text());
            QSqlQuery query(db);
            if (!query.exec(load)) {
                db.rollback();
                return queryError(query);
            }
            return db.commit() ? std::string() : toStd(db.lastError().text());
        },
        [&] { return session.rowCount(kRowsTable); });
}

// PostgreSQL's limit: psql sends the file as COPY FROM STDIN (its start-up is in the time).
void insertPsqlCopy(benchmark::State &state, const Target &target, const SampleRows &sample)
{
    Session session(target);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("rows.tsv"));
    // The PATH is searched first; the fixed directory is only tried when psql is not found there.
    QString psql = QStandardPaths::findExecutable(QStringLiteral("psql"));
    if (psql.isEmpty())
        psql = QStandardPaths::findExecutable(QStringLiteral("psql"), {QStringLiteral("/usr/lib/postgresql/15/bin")});
    if (!session.isOpen() || !folder.isValid() || !writeSampleFile(path, sample) || psql.isEmpty()) {
        state.SkipWithError(session.isOpen() ? "no psql or no sample file" : session.error().c_str());
        return;
    }
    const CDbPara &para = target.para;
    // The child starts from this process's environment, so it also gets the PGOPTIONS that main
    // sets. The password goes in as PGPASSWORD, which keeps it off the command line and stops psql
    // from prompting for it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGPASSWORD"), para.getPassword());
    // -X keeps a user's psqlrc from changing the run. The table name carries its schema because
    // psql opens a connection of its own and does not share the session's settings.
    const QStringList arguments{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                QStringLiteral("-h"), para.getHostName(), QStringLiteral("-p"), QString::number(para.getPort()),
                                QStringLiteral("-U"), para.getUserName(), QStringLiteral("-d"), para.getDatabaseName(),
                                QStringLiteral("-c"), QStringLiteral("COPY kelmoran.bench_rows (id, name, amount) FROM STDIN")};
    // The table is made anew on the session's connection with no transaction open, so it is
    // already committed when psql connects. The single COPY commits by itself, which lets the
    // session count the rows afterwards.
    timeBulk(
        state, sample.count(),
        [&] { return session.recreateRowsTable() ? std::string() : session.error(); },
        [&]() -> std::string {
            QProcess process;
            process.setProcessEnvironment(environment);
            process.setStandardInputFile(path);
            process.start(psql, arguments);
            // The limit is 120,000 milliseconds, or two minutes. The wait also fails when the
            // process could not start. The "psql: " prefix matters: with nothing on standard error
            // the text would otherwise be empty, and timeBulk takes an empty text for success.
            if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
                return "psql: " + toStd(QString::fromLocal8Bit(process.readAllStandardError()));
            return std::string();
        },
        [&] { return session.rowCount(kRowsTable); });
}

// The two Qt ways share everything but how they bind: one transaction, one prepared insert.
template <typename BindAndRun>
void insertPreparedInTransaction(benchmark::State &state, const Target &target, const SampleRows &sample,
                                 BindAndRun bindAndRun)
{
    // Connection, table reset, transaction and row count are the same for both callers, so their
    // figures differ only by what bindAndRun does. It gets the prepared query, must leave its
    // error in that query and returns false on failure.
    Session session(target);
    if (!session.isOpen()) {
        state.SkipWithError(session.error().c_str());
        return;
    }
    QSqlDatabase &db = session.database();
    timeBulk(
        state, sample.count(),
        [&] { return session.recreateRowsTable() ? std::string() : session.error(); },
        [&]() -> std::string {
            if (!db.transaction())
                return toStd(db.lastError().text());
            // The query is made and prepared anew on each pass, because the reset has dropped the
            // table an earlier statement referred to. Preparing is therefore part of the time,
            // once per pass.
            QSqlQuery query(db);
            if (!query.prepare(kInsertSql))
                return queryError(query);
            if (!bindAndRun(query)) {
                const std::string failure = queryError(query);
                db.rollback();
                return failure;
            }
            return db.commit() ? std::string() : toStd(db.lastError().text());
        },
        [&] { return session.rowCount(kRowsTable); });
}

// What a Qt user writes without the library: one prepared statement, bound and run per row.
void insertPreparedLoop(benchmark::State &state, const Target &target, const SampleRows &sample)
{
    insertPreparedInTransaction(state, target, sample, [&sample](QSqlQuery &query) {
        // Each exec starts the positions over, so the next row's three values go to the first,
        // second and third placeholder again. The first failing row ends the loop and the caller
        // rolls back.
        for (const QList<QVariant> &row : sample.rows) {
            query.addBindValue(row.at(0));
            query.addBindValue(row.at(1));
            query.addBindValue(row.at(2));
            if (!query.exec())
                return false;
        }
        return true;
    });
}

// The same statement given whole columns; Qt runs it once per row on these three drivers.
void insertExecBatch(benchmark::State &state, const Target &target, const SampleRows &sample)
{
    insertPreparedInTransaction(state, target, sample, [&sample](QSqlQuery &query) {
        // Each placeholder gets a whole column, and the lists must be of equal length;
        // makeSampleRows appends to all three once per row.
        query.addBindValue(sample.ids);
        query.addBindValue(sample.names);
        query.addBindValue(sample.amounts);
        return query.execBatch();
    });
}

// No Qt at all, native values bound straight from arrays: the most any SQLite insert gets.
// A file of its own beside the facade's, with SQLite's defaults as QSQLITE opens it.
void insertSqliteCApi(benchmark::State &state, const Target &target, const SampleRows &sample)
{
    // For bench.db this gives bench.db.capi in the same folder, so it goes away with main's
    // temporary folder and never contends with the facade for a lock.
    const std::string file = toStd(target.para.getDatabaseName()) + ".capi";
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        // A failed open can still hand back a handle. Its message must be read before the close,
        // and closing a null handle does nothing.
        state.SkipWithError(db ? sqlite3_errmsg(db) : "sqlite3_open_v2 failed");
        sqlite3_close(db);
        return;
    }
    const auto exec = [db](const char *sql) -> std::string {
        char *message = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
            return {};
        // The message belongs to SQLite and is copied into the string before it is freed.
        std::string failure = message ? message : "sqlite3_exec failed";
        sqlite3_free(message);
        return failure;
    };
    const std::string create = toStd(target.createTable);
    timeBulk(
        state, sample.count(),
        [&]() -> std::string {
            std::string failure = exec("DROP TABLE IF EXISTS bench_rows");
            return failure.empty() ? exec(create.c_str()) : failure;
        },
        [&]() -> std::string {
            std::string failure = exec("BEGIN");
            if (!failure.empty())
                return failure;
            // Preparing inside the timed part matches the Qt ways, which also prepare once per
            // pass.
            sqlite3_stmt *stmt = nullptr;
            if (sqlite3_prepare_v2(db, "INSERT INTO bench_rows (id, name, amount) VALUES (?, ?, ?)",
                                   -1, &stmt, nullptr)
                != SQLITE_OK)
                return sqlite3_errmsg(db);
            const int count = sample.count();
            for (int i = 0; i < count; ++i) {
                const std::string &name = sample.rawNames[i];
                sqlite3_bind_int(stmt, 1, sample.rawIds[i]);
                // SQLITE_STATIC lets SQLite read the name in place without a copy. That holds
                // because the sample outlives the statement and is not changed during the run.
                // Parameters count from 1, and the length is in bytes.
                sqlite3_bind_text(stmt, 2, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
                sqlite3_bind_double(stmt, 3, sample.rawAmounts[i]);
                if (sqlite3_step(stmt) != SQLITE_DONE) {
                    // The text is copied at once, since the calls after the loop may replace the
                    // connection's last error.
                    failure = sqlite3_errmsg(db);
                    break;
                }
                // A statement must be reset before new values can be bound to it; without this the
                // second row's binds would be refused.
                sqlite3_reset(stmt);
            }
            // The statement is finalized on success and failure alike, before the transaction is
            // ended either way.
            sqlite3_finalize(stmt);
            if (!failure.empty()) {
                exec("ROLLBACK");
                return failure;
            }
            return exec("COMMIT");
        },
        [&]() -> long long {
            sqlite3_stmt *stmt = nullptr;
            // Stays -1 when the count cannot be prepared or read, which timeBulk then reports as a
            // wrong row count.
            long long stored = -1;
            if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM bench_rows", -1, &stmt, nullptr) == SQLITE_OK
                && sqlite3_step(stmt) == SQLITE_ROW)
                stored = sqlite3_column_int64(stmt, 0);
            sqlite3_finalize(stmt);
            return stored;
        });
    // Reached after a failed run as well, because timeBulk reports errors through state and
    // returns normally.
    sqlite3_close(db);
}

// Few passes: one is already 100,000 rows, and the whole run must stay within minutes.
void configureBulk(benchmark::internal::Benchmark *b)
{
    // Wall time is used because much of the work happens in a server or in psql, where this
    // process's CPU time would not show it.
    b->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

// Only registers; nothing is inserted until the benchmarks run. The lambdas keep references to
// target and sample, while each batch size is copied into its benchmark's arguments, so the list
// itself may go away. With the two default batch sizes a target gets six benchmarks: two for
// insert_library, three common ones and one native.
void registerInsertBenchmarks(const Target &target, const SampleRows &sample, const std::vector<int> &batches)
{
    const std::string suffix = "/" + target.label;
    const int rows = sample.count();
    for (int batch : batches) {
        // The name for SQLite with batches of 1000 begins
        // insert_library/sqlite/rows:100000/batch:1000, so a filter can pick out a way, a database
        // or a size.
        configureBulk(benchmark::RegisterBenchmark(("insert_library" + suffix).c_str(),
                                                   [&target, &sample](benchmark::State &state) {
                                                       insertLibrary(state, target, sample);
                                                   })
                          ->Args({rows, batch})
                          ->ArgNames({"rows", "batch"}));
    }
    // This and the registrations below pass the row count alone, so their functions must not ask
    // for a second argument.
    configureBulk(benchmark::RegisterBenchmark(("insert_bulk" + suffix).c_str(),
                                               [&target, &sample](benchmark::State &state) {
                                                   insertBulk(state, target, sample);
                                               })
                      ->Arg(rows)
                      ->ArgName("rows"));
    configureBulk(benchmark::RegisterBenchmark(("insert_prepared_loop" + suffix).c_str(),
                                               [&target, &sample](benchmark::State &state) {
                                                   insertPreparedLoop(state, target, sample);
                                               })
                      ->Arg(rows)
                      ->ArgName("rows"));
    configureBulk(benchmark::RegisterBenchmark(("insert_exec_batch" + suffix).c_str(),
                                               [&target, &sample](benchmark::State &state) {
                                                   insertExecBatch(state, target, sample);
                                               })
                      ->Arg(rows)
                      ->ArgName("rows"));
    // The native way is chosen by the flag for SQLite and by the label for the servers. The label
    // texts must match those set by mariadbTarget and postgresTarget; a target with another label
    // simply gets no native benchmark.
    if (target.isSqlite) {
        configureBulk(benchmark::RegisterBenchmark(("insert_sqlite3_c_api" + suffix).c_str(),
                                                   [&target, &sample](benchmark::State &state) {
                                                       insertSqliteCApi(state, target, sample);
                                                   })
                          ->Arg(rows)
                          ->ArgName("rows"));
    } else if (target.label == "mariadb") {
        configureBulk(benchmark::RegisterBenchmark(("insert_load_data_local_file" + suffix).c_str(),
                                                   [&target, &sample](benchmark::State &state) {
                                                       insertLoadDataFile(state, target, sample);
                                                   })
                          ->Arg(rows)
                          ->ArgName("rows"));
    } else if (target.label == "postgres") {
        configureBulk(benchmark::RegisterBenchmark(("insert_psql_copy" + suffix).c_str(),
                                                   [&target, &sample](benchmark::State &state) {
                                                       insertPsqlCopy(state, target, sample);
                                                   })
                          ->Arg(rows)
                          ->ArgName("rows"));
    }
}

} // namespace dbapi_bench
