// The whole call of one select (4 columns, 5 conditions, 2 orders) and of a one-row insert, on a
// driver that answers at once: what the library adds to a statement beyond its text, against
// the same text written by hand and run on a QSqlQuery of the same connection. The driver is
// registered under QOCI, which no other benchmark uses, and the facade writes Oracle's dialect.

#include "bench_registry.h"

#include <benchmark/benchmark.h>

#include <db_base_api.h>

#include <QtCore/QDate>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlDriver>
#include <QtSql/QSqlQuery>
#include <QtSql/QSqlRecord>
#include <QtSql/QSqlResult>

using namespace vexa_dbms;

namespace dbapi_bench {
namespace {

// Every statement succeeds at once, with no rows.
class InstantResult : public QSqlResult
{
public:
    explicit InstantResult(const QSqlDriver *driver) : QSqlResult(driver) {}

protected:
    QVariant data(int) override { return QVariant(); }
    bool isNull(int) override { return true; }
    // QSqlQuery::exec() ends up here with the finished text, which is ignored: no parsing and no
    // I/O, so the time measured is spent above the driver.
    bool reset(const QString &) override
    {
        // Even a SELECT is marked as not a select, so QSqlQuery::next() on it returns false
        // without reaching the fetch functions below.
        setSelect(false);
        setActive(true);
        return true;
    }
    bool fetch(int) override { return false; }
    bool fetchFirst() override { return false; }
    bool fetchLast() override { return false; }
    int size() override { return -1; }
    // One affected row is reported for any text, which is what a one-row insert expects.
    int numRowsAffected() override { return 1; }
    QSqlRecord record() const override { return QSqlRecord(); }
};

// Connection without a server behind it: the arguments of open() are ignored and hasFeature()
// denies each feature, transactions and prepared queries included.
class InstantDriver : public QSqlDriver
{
public:
    bool hasFeature(DriverFeature) const override { return false; }
    bool open(const QString &, const QString &, const QString &, const QString &, int, const QString &) override
    {
        // Both flags matter, since QSqlQuery::exec() refuses to run on a driver that is not open
        // or has an open error.
        setOpen(true);
        setOpenError(false);
        return true;
    }
    void close() override { setOpen(false); }
    // The QSqlQuery that asked for the result owns and deletes it, so this allocation is part of
    // the cost of each query object.
    QSqlResult *createResult() const override { return new InstantResult(this); }
};

// The order is shared with the values in libraryInsert() and with the column lists in both
// hand-written texts; change them together or the comparison in libraryWay() fails.
const QList<QString> kColumns{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("amount"),
                              QStringLiteral("opened")};

// The query object is created per call, as handWrittenWay() does, so both ways pay for it.
bool librarySelect(CDbBaseApi &api, const Filter &f)
{
    QSqlQuery query;
    return api.select(QStringLiteral("bench_select"), kColumns, filterConditions(f), filterOrders(), query);
}

// The same text as Oracle's dialect writes it, built the way a careful user would.
QString handWrittenSelect(const Filter &f)
{
    QString name = f.name;
    name.replace(QLatin1Char('\''), QLatin1String("''"));
    QString sql;
    // Reserved after the apostrophes are doubled, so name.size() already counts the added
    // characters: O'Neil is 6 characters before and 7 after.
    sql.reserve(256 + name.size());
    sql += QLatin1String("SELECT \"ID\",\"NAME\",\"AMOUNT\",\"OPENED\" FROM \"BENCH_SELECT\" WHERE \"ID\">'");
    sql += QString::number(f.minId);
    sql += QLatin1String("' AND \"NAME\"='");
    sql += name;
    sql += QLatin1String("' AND \"AMOUNT\">='");
    sql += QString::number(f.minAmount);
    // A date in a condition becomes a to_date() call at midnight: 1 March 2024 gives
    // to_date('2024-03-01 00:00:00', 'YYYY-MM-DD HH24:MI:SS'). The insert below writes a plain
    // quoted date instead.
    sql += QLatin1String("' AND \"OPENED\"<to_date('");
    sql += f.openedBefore.toString(QStringLiteral("yyyy-MM-dd"));
    sql += QLatin1String(" 00:00:00', 'YYYY-MM-DD HH24:MI:SS') OR \"ACTIVE\"='");
    sql += QLatin1Char(f.active ? '1' : '0');
    // The space before the comma and the unquoted lower-case names are deliberate: libraryWay()
    // compares the two texts character by character.
    sql += QLatin1String("' ORDER BY id ,amount DESC");
    return sql;
}

// Values pair with kColumns by position; the filter's active flag has no column here and is left
// out.
bool libraryInsert(CDbBaseApi &api, const Filter &f)
{
    return api.insert(QStringLiteral("bench_select"), kColumns,
                      QList<QVariant>{f.minId, f.name, f.minAmount, f.openedBefore});
}

// Numbers are quoted like texts: id 7, name O'Neil, amount 2.5 and 1 March 2024 end in VALUES
// ('7','O''Neil','2.5','2024-03-01').
QString handWrittenInsert(const Filter &f)
{
    QString name = f.name;
    name.replace(QLatin1Char('\''), QLatin1String("''"));
    QString sql;
    sql.reserve(128 + name.size());
    sql += QLatin1String("INSERT INTO \"BENCH_SELECT\" (\"ID\",\"NAME\",\"AMOUNT\",\"OPENED\") VALUES ('");
    sql += QString::number(f.minId);
    sql += QLatin1String("','");
    sql += name;
    sql += QLatin1String("','");
    sql += QString::number(f.minAmount);
    sql += QLatin1String("','");
    sql += f.openedBefore.toString(Qt::ISODate);
    sql += QLatin1String("')");
    return sql;
}

// One facade on the instant driver, opened once for all of these benchmarks.
CDbBaseApi &instantFacade()
{
    // The static initializer runs once, on the first call. The driver has to be registered before
    // the facade opens, because Qt finds it by the name QOCI. The facade is never deleted, so
    // references to it stay valid until the process ends.
    static CDbBaseApi *api = [] {
        QSqlDatabase::registerSqlDriver(QStringLiteral("QOCI"), new QSqlDriverCreator<InstantDriver>);
        auto *facade = new CDbBaseApi(CDbPara(DB_ORACLE, QStringLiteral("instant"), QStringLiteral("instant"),
                                              QStringLiteral("user"), QStringLiteral("password"), 1));
        facade->open();
        return facade;
    }();
    return *api;
}

using LibraryCall = bool (*)(CDbBaseApi &, const Filter &);
using HandText = QString (*)(const Filter &);

// Takes a library call and the hand-written text it must match. The check runs once before the
// timed loop, so its cost is not in the figure, and a mismatch skips the benchmark rather than
// timing two different statements.
void libraryWay(benchmark::State &state, LibraryCall call, HandText hand)
{
    CDbBaseApi &api = instantFacade();
    Filter filter;
    // The call has to come first in this condition: getLastSqlString() then returns the text that
    // this very call produced.
    if (!call(api, filter) || api.getLastSqlString() != hand(filter)) {
        const std::string message = "texts differ: library " + api.getLastSqlString().toStdString() + " / by hand "
                                    + hand(filter).toStdString();
        state.SkipWithError(message.c_str());
        return;
    }
    for (auto _ : state) {
        // Makes the compiler assume the filter may have changed, so no work on it can be moved out
        // of the loop.
        benchmark::DoNotOptimize(filter);
        benchmark::DoNotOptimize(call(api, filter));
    }
    state.SetItemsProcessed(state.iterations());
}

// Borrows the facade's own connection, so driver and open state are the same as in libraryWay().
// Text and query object are built anew in each iteration, as the library's callers do.
void handWrittenWay(benchmark::State &state, HandText hand)
{
    QSqlDatabase *db = instantFacade().getDatabase();
    Filter filter;
    for (auto _ : state) {
        benchmark::DoNotOptimize(filter);
        QSqlQuery query(*db);
        benchmark::DoNotOptimize(query.exec(hand(filter)));
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

// Each library benchmark is passed the hand-written function for the same statement, and its
// hand-written partner times that same function. Registering opens nothing; the facade is created
// when the first of these benchmarks runs.
void registerWholeCallBenchmarks()
{
    benchmark::RegisterBenchmark("whole_call_select_library/instant",
                                 [](benchmark::State &s) { libraryWay(s, librarySelect, handWrittenSelect); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("whole_call_select_hand_written/instant",
                                 [](benchmark::State &s) { handWrittenWay(s, handWrittenSelect); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("whole_call_insert_library/instant",
                                 [](benchmark::State &s) { libraryWay(s, libraryInsert, handWrittenInsert); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("whole_call_insert_hand_written/instant",
                                 [](benchmark::State &s) { handWrittenWay(s, handWrittenInsert); })
        ->Unit(benchmark::kMicrosecond);
}

} // namespace dbapi_bench
