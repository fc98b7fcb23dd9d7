// One select with five conditions of mixed types and two orders, on an SQLite table without
// rows: the library's select, the identical text written by hand and run the same way, and
// the hand-written text alone as the floor.

#include "bench_registry.h"
#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <QtCore/QDate>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

using namespace vexa_dbms;

namespace dbapi_bench {
namespace {

const QString kSelectTable = QStringLiteral("bench_select");

// What a careful user writes instead: one reserved buffer, the apostrophe doubled by hand,
// quoting and literals exactly as the SQLite dialect writes them.
QString handWrittenSelect(const Filter &f)
{
    QString name = f.name;
    name.replace(QLatin1Char('\''), QLatin1String("''"));
    QString sql;
    sql.reserve(176 + name.size());
    sql += QLatin1String("SELECT * FROM \"bench_select\" WHERE \"id\">'");
    sql += QString::number(f.minId);
    sql += QLatin1String("' AND \"name\"='");
    sql += name;
    sql += QLatin1String("' AND \"amount\">='");
    sql += QString::number(f.minAmount);
    sql += QLatin1String("' AND \"opened\"<'");
    sql += f.openedBefore.toString(QStringLiteral("yyyy-MM-dd"));
    sql += QLatin1String("' OR \"active\"='");
    sql += QLatin1Char(f.active ? '1' : '0');
    sql += QLatin1String("' ORDER BY id ,amount DESC");
    return sql;
}

bool prepareSelectTable(benchmark::State &state, Session &session)
{
    if (!session.isOpen()
        || !session.api().execute(QStringLiteral("DROP TABLE IF EXISTS ") + kSelectTable)
        || !session.api().execute(QStringLiteral("CREATE TABLE bench_select (id INTEGER, name TEXT, "
                                                 "amount REAL, opened TEXT, active INTEGER)"))) {
        state.SkipWithError(session.error().c_str());
        return false;
    }
    return true;
}

// Building the conditions from the caller's values is part of the library's cost.
void selectLibrary(benchmark::State &state, const Target &target)
{
    Session session(target);
    if (!prepareSelectTable(state, session))
        return;
    CDbBaseApi &api = session.api();
    Filter filter;
    {
        // Like for like only while both ways send the same text.
        QSqlQuery query;
        if (!api.select(kSelectTable, filterConditions(filter), filterOrders(), query)) {
            state.SkipWithError(session.error().c_str());
            return;
        }
        if (api.getLastSqlString() != handWrittenSelect(filter)) {
            const std::string message = "texts differ: library " + toStd(api.getLastSqlString())
                                        + " / by hand " + toStd(handWrittenSelect(filter));
            state.SkipWithError(message.c_str());
            return;
        }
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(filter);
        // A query per statement, as in the hand-written way and in most callers' code.
        QSqlQuery query;
        if (!api.select(kSelectTable, filterConditions(filter), filterOrders(), query)) {
            state.SkipWithError(session.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(query);
    }
    state.SetItemsProcessed(state.iterations());
}

void selectHandWrittenExec(benchmark::State &state, const Target &target)
{
    Session session(target);
    if (!prepareSelectTable(state, session))
        return;
    QSqlDatabase &db = session.database();
    Filter filter;
    for (auto _ : state) {
        benchmark::DoNotOptimize(filter);
        QSqlQuery query(handWrittenSelect(filter), db);
        if (!query.isActive()) {
            state.SkipWithError(toStd(query.lastError().text()).c_str());
            return;
        }
        benchmark::DoNotOptimize(query);
    }
    state.SetItemsProcessed(state.iterations());
}

void selectHandWrittenText(benchmark::State &state)
{
    Filter filter;
    for (auto _ : state) {
        benchmark::DoNotOptimize(filter);
        QString sql = handWrittenSelect(filter);
        benchmark::DoNotOptimize(sql);
    }
    state.SetItemsProcessed(state.iterations());
}

// Running the statement is mostly SQLite's file locking and varies from run to run by a third
// or more, so each figure is the median of five runs.
void configureSelect(benchmark::internal::Benchmark *b, benchmark::TimeUnit unit)
{
    b->Unit(unit)->UseRealTime()->Repetitions(5)->DisplayAggregatesOnly(true);
}

} // namespace

void registerSelectBenchmarks(const Target &sqlite)
{
    configureSelect(benchmark::RegisterBenchmark("select_library/sqlite",
                                                 [&sqlite](benchmark::State &state) { selectLibrary(state, sqlite); }),
                    benchmark::kMicrosecond);
    configureSelect(benchmark::RegisterBenchmark("select_hand_written_exec/sqlite",
                                                 [&sqlite](benchmark::State &state) {
                                                     selectHandWrittenExec(state, sqlite);
                                                 }),
                    benchmark::kMicrosecond);
    configureSelect(benchmark::RegisterBenchmark("select_hand_written_text", selectHandWrittenText),
                    benchmark::kNanosecond);
}

} // namespace dbapi_bench
