// Reading a table of (integer, 20-character text, double) rows to the end: bulkSelect, select()
// into a forward-only query, Qt's own forward-only query, select() into a default (scrollable)
// query, and each database's native C loop: sqlite3_step on a connection of its own, MariaDB's
// mysql_use_result / mysql_fetch_row and libpq's COPY (SELECT ...) TO STDOUT split row by row,
// both on the driver's connection. Every way reads each field into a value of its own. Besides
// the time, "peak_MB" is the growth of the process's peak resident memory over the read.

#include "bench_support.h"
#include "bench_registry.h"

#include <benchmark/benchmark.h>

#include <QtCore/QFile>
#include <QtSql/QSqlDriver>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include <sqlite3.h>

#include <dlfcn.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <string>

using namespace vexa_dbms;

namespace dbapi_bench {
namespace {

// prepareTable() and fillSql() spell this name out in their own SQL, so a rename has to reach them
// too.
const QString kReadTable = QStringLiteral("bench_read");
// The column order matters: the readers pick id, name and level by position 0, 1 and 2.
const QString kReadSql = QStringLiteral("SELECT id, name, level FROM bench_read");

// What a way read, so that no compiler drops the reading.
struct Sink {
    // The sums only keep the work alive; rows is the one field that timeRead() checks against the
    // expected count.
    long long ids = 0;
    double levels = 0;
    size_t textBytes = 0;
    long long rows = 0;
};

// The process's resident memory, current or peak, in kB (/proc/self/status).
long statusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // The colon belongs to the match, so a key fits only a whole field name and not the start of a
    // longer one.
    const QByteArray wanted = QByteArray(key) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        // For "VmRSS:   51200 kB" the key is cut off, trimming leaves "51200 kB", and the first
        // word gives 51200.
        if (line.startsWith(wanted))
            return line.mid(wanted.size()).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// Gives freed memory back to the system and resets the peak to the current size, so that the
// next read's peak is its own and not hidden in what an earlier one left allocated.
void resetPeak()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // If this file cannot be opened, the old peak stays, and the next read is also charged for
    // earlier growth.
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

QString fillSql(const Target &target, long long rows)
{
    const QString n = QString::number(rows);
    // With 3 rows the recursion starts at 1, adds 2 and 3, then stops because 3 < 3 is false.
    if (target.isSqlite)
        return QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
                              "INSERT INTO bench_read SELECT x, printf('sensor-%013d', x), x * 0.5 FROM c").arg(n);
    // seq_1_to_N is a virtual table of MariaDB's Sequence engine, so this statement depends on
    // that engine. Row 42 becomes sensor-0000000000042: 7 characters plus 13 padded digits,
    // exactly the 20 that the column holds.
    if (target.label == "mariadb")
        return QStringLiteral("INSERT INTO bench_read SELECT seq, CONCAT('sensor-', LPAD(seq, 13, '0')), seq * 0.5 "
                              "FROM seq_1_to_%1").arg(n);
    // generate_series includes both ends, so this gives exactly the wanted number of rows,
    // numbered from 1.
    return QStringLiteral("INSERT INTO bench_read SELECT g, 'sensor-' || lpad(g::text, 13, '0'), g * 0.5 "
                          "FROM generate_series(1, %1) g").arg(n);
}

// The table with exactly rows rows; made once per process and target.
std::string prepareTable(Session &session, const Target &target, long long rows)
{
    CDbBaseApi &api = session.api();
    // Only the row count is compared, not the content: after a change to fillSql() a server's old
    // table of the same size would still be reused. A missing table counts as -1 and is therefore
    // built.
    if (session.rowCount(kReadTable) == rows)
        return std::string();
    // The result is not checked, since a table that could not be dropped makes the CREATE below
    // fail and report the error.
    api.execute(QStringLiteral("DROP TABLE IF EXISTS bench_read"));
    if (!api.execute(QStringLiteral("CREATE TABLE bench_read (id BIGINT PRIMARY KEY, name VARCHAR(20), level %1)")
                         .arg(target.isSqlite ? QStringLiteral("REAL") : QStringLiteral("DOUBLE PRECISION")))
        || !api.execute(fillSql(target, rows)))
        return session.error();
    return std::string();
}

// Runs one way of reading under the timer. The reader fills the sink and returns an empty string
// on success or an error text, which marks the benchmark as skipped.
template <typename Read>
void timeRead(benchmark::State &state, const Target &target, Read read)
{
    Session session(target);
    if (!session.isOpen()) {
        state.SkipWithError(session.error().c_str());
        return;
    }
    const long long rows = state.range(0);
    // The table is filled before the loop starts, so its cost stays out of the measured time.
    std::string failure = prepareTable(session, target, rows);
    double peakMb = 0;
    Sink sink;
    for (auto _ : state) {
        if (!failure.empty())
            break;
        // The sink starts from zero on each pass, because its row count is compared with the size
        // of one full read.
        sink = Sink();
        // The memory bookkeeping goes through /proc and would otherwise be timed as part of the
        // read.
        state.PauseTiming();
        resetPeak();
        const long before = statusKb("VmRSS");
        state.ResumeTiming();
        failure = read(session, sink);
        state.PauseTiming();
        // The peak after the read minus the size before it: 51200 kB before and a peak of 61440 kB
        // give 10 MB. The largest pass is kept.
        peakMb = std::max(peakMb, (statusKb("VmHWM") - before) / 1024.0);
        state.ResumeTiming();
        // Catches a read that stopped early without reporting an error, which would otherwise look
        // like a fast one.
        if (failure.empty() && sink.rows != rows)
            failure = "read " + std::to_string(sink.rows) + " rows, expected " + std::to_string(rows);
    }
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    benchmark::DoNotOptimize(sink);
    state.counters["peak_MB"] = peakMb;
    // kIsRate divides by the elapsed time, so 2,000,000 rows read once in 0.5 s show as 4,000,000
    // rows/s.
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows) * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

void take(Sink &sink, const QVariant &id, const QVariant &name, const QVariant &level)
{
    sink.ids += id.toLongLong();
    // This counts UTF-16 units while takeNative() counts bytes; the two agree because the names
    // are plain ASCII.
    sink.textBytes += static_cast<size_t>(name.toString().size());
    sink.levels += level.toDouble();
    ++sink.rows;
}

std::string readBulkSelect(Session &session, Sink &sink)
{
    // Each row goes straight from the callback into the sink, so no list of rows builds up on this
    // side.
    const bool read = session.api().bulkSelect(kReadSql, [&sink](const QVariantList &row) {
        take(sink, row.at(0), row.at(1), row.at(2));
        return true;
    });
    return read ? std::string() : session.error();
}

std::string drain(QSqlQuery &query, Sink &sink)
{
    // next() returns false at the end and on an error alike, so only lastError() afterwards tells
    // a full read from a broken one.
    while (query.next())
        take(sink, query.value(0), query.value(1), query.value(2));
    return query.lastError().isValid() ? toStd(query.lastError().text()) : std::string();
}

std::string readSelect(Session &session, Sink &sink, bool forwardOnly)
{
    QSqlQuery query(session.database());
    // Has to be set before the query runs, and select() runs it, so the flag cannot move below
    // that call.
    query.setForwardOnly(forwardOnly);
    if (!session.api().select(kReadTable, QList<QString>{QStringLiteral("id"), QStringLiteral("name"),
                                                          QStringLiteral("level")},
                              query))
        return session.error();
    return drain(query, sink);
}

std::string readQtForwardOnly(Session &session, Sink &sink)
{
    // Runs the same SQL text as bulkSelect on the same connection, but without the facade's select
    // call in between.
    QSqlQuery query(session.database());
    query.setForwardOnly(true);
    if (!query.exec(kReadSql))
        return toStd(query.lastError().text());
    return drain(query, sink);
}

// The C loops read into values of their own: numbers, and the text as a std::string.
void takeNative(Sink &sink, long long id, const char *name, size_t nameLength, double level, std::string &text)
{
    // The caller passes the same string for each row, so its buffer is reused while the bytes are
    // still copied out of the library's memory.
    text.assign(name, nameLength);
    sink.ids += id;
    sink.textBytes += text.size();
    sink.levels += level;
    ++sink.rows;
}

std::string readSqliteLoop(Session &session, Sink &sink)
{
    sqlite3 *connection = nullptr;
    const QByteArray file = session.api().getDbPara().getDatabaseName().toUtf8();
    // SQLite can hand back a connection object even when opening fails, so the error path closes
    // it too.
    if (sqlite3_open_v2(file.constData(), &connection, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(connection);
        return "sqlite3_open_v2 failed";
    }
    sqlite3_stmt *stmt = nullptr;
    const QByteArray sql = kReadSql.toUtf8();
    std::string failure;
    if (sqlite3_prepare_v2(connection, sql.constData(), sql.size(), &stmt, nullptr) != SQLITE_OK) {
        failure = sqlite3_errmsg(connection);
    } else {
        std::string text;
        int rc;
        // The text pointer is valid only until the next step, which is why takeNative() copies it
        // at once.
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            takeNative(sink, sqlite3_column_int64(stmt, 0), reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)),
                       static_cast<size_t>(sqlite3_column_bytes(stmt, 1)), sqlite3_column_double(stmt, 2), text);
        }
        // The loop ends on any code other than SQLITE_ROW, and only SQLITE_DONE means that all
        // rows were read. The message is copied here because it belongs to the connection closed
        // below.
        if (rc != SQLITE_DONE)
            failure = sqlite3_errmsg(connection);
    }
    // The statement goes first, since sqlite3_close refuses a connection with unfinalized
    // statements. After a failed prepare it is null, which finalize accepts.
    sqlite3_finalize(stmt);
    sqlite3_close(connection);
    return failure;
}

void *driverHandle(Session &session)
{
    // The variant stores the client library's connection pointer, so constData() is the address of
    // that pointer and one dereference yields the connection.
    const QVariant handle = session.database().driver()->handle();
    return handle.isValid() ? *static_cast<void *const *>(handle.constData()) : nullptr;
}

// A function of a client library that Qt's plugin has loaded.
template <typename Function>
Function loaded(const char *soname, const char *name)
{
    // RTLD_NOLOAD finds the library only if it is already in the process, so the calls go to the
    // same copy that created the driver's connection.
    void *const library = dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
    return library ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
}

std::string readMysqlUseResult(Session &session, Sink &sink)
{
    using Query = int (*)(void *, const char *, unsigned long);
    using Result = void *(*)(void *);
    using Row = char **(*)(void *);
    using Lengths = unsigned long *(*)(void *);
    using Free = void (*)(void *);
    // The lookups run once, on the first call, and their results last for the process. The session
    // is already open by then, so the plugin has had to load its client library.
    static const auto query = loaded<Query>("libmariadb.so.3", "mysql_real_query");
    static const auto useResult = loaded<Result>("libmariadb.so.3", "mysql_use_result");
    static const auto fetchRow = loaded<Row>("libmariadb.so.3", "mysql_fetch_row");
    static const auto fetchLengths = loaded<Lengths>("libmariadb.so.3", "mysql_fetch_lengths");
    static const auto freeResult = loaded<Free>("libmariadb.so.3", "mysql_free_result");
    void *const connection = driverHandle(session);
    if (!query || !useResult || !fetchRow || !fetchLengths || !freeResult || !connection)
        return "libmariadb.so.3 not loaded";
    const QByteArray sql = kReadSql.toUtf8();
    if (query(connection, sql.constData(), static_cast<unsigned long>(sql.size())) != 0)
        return "mysql_real_query failed";
    // mysql_use_result streams the rows instead of storing them all, so the connection is busy
    // until the result is read to its end and freed.
    void *const result = useResult(connection);
    if (!result)
        return "mysql_use_result failed";
    std::string text;
    // A null row means the end or an error alike; a broken read shows up as a wrong row count in
    // timeRead().
    while (char **row = fetchRow(result)) {
        const unsigned long *lengths = fetchLengths(result);
        // The values arrive as text, so the numbers are parsed here. No column is checked for
        // NULL, because fillSql() writes none.
        takeNative(sink, std::strtoll(row[0], nullptr, 10), row[1], lengths[1], std::strtod(row[2], nullptr), text);
    }
    freeResult(result);
    return std::string();
}

std::string readLibpqCopy(Session &session, Sink &sink)
{
    using Exec = void *(*)(void *, const char *);
    using Status = int (*)(const void *);
    using Clear = void (*)(void *);
    using GetCopy = int (*)(void *, char **, int);
    using FreeMem = void (*)(void *);
    using GetResult = void *(*)(void *);
    static const auto exec = loaded<Exec>("libpq.so.5", "PQexec");
    static const auto status = loaded<Status>("libpq.so.5", "PQresultStatus");
    static const auto clear = loaded<Clear>("libpq.so.5", "PQclear");
    static const auto getCopy = loaded<GetCopy>("libpq.so.5", "PQgetCopyData");
    static const auto freeMem = loaded<FreeMem>("libpq.so.5", "PQfreemem");
    static const auto getResult = loaded<GetResult>("libpq.so.5", "PQgetResult");
    void *const connection = driverHandle(session);
    if (!exec || !status || !clear || !getCopy || !freeMem || !getResult || !connection)
        return "libpq.so.5 not loaded";
    void *const started = exec(connection, ("COPY (" + kReadSql.toStdString() + ") TO STDOUT").c_str());
    // The status must be read before the result is cleared; a null result counts as not copying.
    const bool copying = started && status(started) == 3; // PGRES_COPY_OUT
    if (started)
        clear(started);
    if (!copying)
        return "COPY TO STDOUT did not start";
    std::string text;
    char *line = nullptr;
    int length;
    // A positive value is the length of one row, -1 the end of the copy and -2 an error. The last
    // argument 0 makes the call wait for a whole row.
    while ((length = getCopy(connection, &line, 0)) > 0) {
        // id \t name \t level \n
        char *const tab1 = static_cast<char *>(std::memchr(line, '\t', static_cast<size_t>(length)));
        // For "7\tsensor-0000000000007\t3.5\n" the tabs stand at 1 and 22, so the name has 22 - 1
        // - 1 = 20 characters, and strtod stops at the newline.
        char *const tab2 = tab1 ? static_cast<char *>(std::memchr(tab1 + 1, '\t', static_cast<size_t>(line + length - tab1 - 1))) : nullptr;
        if (tab2)
            takeNative(sink, std::strtoll(line, nullptr, 10), tab1 + 1, static_cast<size_t>(tab2 - tab1 - 1),
                       std::strtod(tab2 + 1, nullptr), text);
        // libpq allocates a new buffer for each row, so it is freed inside the loop, whether or
        // not the row could be split.
        freeMem(line);
    }
    // The connection takes no new command until PQgetResult has returned null, so the remaining
    // results are drained even after a failed copy.
    while (void *result = getResult(connection))
        clear(result);
    return length == -1 ? std::string() : "PQgetCopyData failed";
}

void add(const char *way, const Target &target, long long rows,
         std::string (*read)(Session &, Sink &))
{
    const std::string name = std::string(way) + "/" + target.label;
    // The target is captured by reference and must outlive the run. Each of the five repetitions
    // calls timeRead() anew, with a session of its own and a single pass.
    benchmark::RegisterBenchmark(name.c_str(), [&target, read](benchmark::State &state) { timeRead(state, target, read); })
        ->Arg(rows)
        ->ArgName("rows")
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->UseRealTime();
}

} // namespace

// Registers four ways through Qt or the facade and one native loop per target. The label picks
// that loop, and whatever is neither SQLite nor "mariadb" gets the libpq one, so the labels must
// match those set by the target makers.
void registerReadBenchmarks(const Target &target, long long rows)
{
    add("read_bulk_select", target, rows, readBulkSelect);
    add("read_select_forward_only", target, rows, [](Session &s, Sink &k) { return readSelect(s, k, true); });
    add("read_qt_forward_only", target, rows, readQtForwardOnly);
    add("read_select_default", target, rows, [](Session &s, Sink &k) { return readSelect(s, k, false); });
    if (target.isSqlite)
        add("read_sqlite3_c_loop", target, rows, readSqliteLoop);
    else if (target.label == "mariadb")
        add("read_mysql_use_result_c_loop", target, rows, readMysqlUseResult);
    else
        add("read_libpq_copy_c_loop", target, rows, readLibpqCopy);
}

} // namespace dbapi_bench
