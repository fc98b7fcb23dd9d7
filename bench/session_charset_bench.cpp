// What it costs on MySQL that the writers ask the server for the session's character sets once
// after each statement of the program's own: an update of a text alone, the same update after
// an execute() of the program's own, and that execute() alone. The second minus the other two
// is the one round trip of the question.

#include "bench_registry.h"
#include "bench_support.h"

#include <benchmark/benchmark.h>

using namespace vexa_dbms;

namespace dbapi_bench {

namespace {

const QString kTable = QStringLiteral("bench_charset");

bool prepare(benchmark::State &state, CDbBaseApi &db)
{
    if (!db.open() || !db.execute(QStringLiteral("DROP TABLE IF EXISTS ") + kTable)
        || !db.execute(QStringLiteral("CREATE TABLE ") + kTable + QStringLiteral(" (id INT PRIMARY KEY, v VARCHAR(40))"))
        || !db.execute(QStringLiteral("INSERT INTO ") + kTable + QStringLiteral(" VALUES (1, 'a')"))) {
        state.SkipWithError(toStd(db.getLastErrorString()).c_str());
        return false;
    }
    return true;
}

void run(benchmark::State &state, const Target &target, bool ownStatement, bool update)
{
    CDbBaseApi db(target.para);
    if (!prepare(state, db))
        return;
    CDbCondition row;
    row.m_colName = QStringLiteral("id");
    row.m_value = 1;
    row.m_compareType = CDbCondition::CMP_EQUAL;
    row.m_logicType = CDbCondition::LOGIC_AND;
    for (auto _ : state) {
        if (ownStatement && !db.execute(QStringLiteral("DO 1")))
            state.SkipWithError(toStd(db.getLastErrorString()).c_str());
        if (update && !db.update(kTable, {QStringLiteral("v")}, {QStringLiteral("text")}, row))
            state.SkipWithError(toStd(db.getLastErrorString()).c_str());
    }
    db.execute(QStringLiteral("DROP TABLE IF EXISTS ") + kTable);
}

} // namespace

void registerCharsetBenchmarks(const std::deque<Target> &targets)
{
    for (const Target &target : targets) {
        if (target.label != "mariadb")
            continue;
        const struct {
            const char *name;
            bool ownStatement, update;
        } ways[] = {{"charset_update_text/", false, true},
                    {"charset_update_text_after_own_statement/", true, true},
                    {"charset_own_statement/", true, false}};
        for (const auto &way : ways) {
            benchmark::RegisterBenchmark((way.name + target.label).c_str(),
                                         [&target, way](benchmark::State &state) {
                                             run(state, target, way.ownStatement, way.update);
                                         })
                ->Unit(benchmark::kMicrosecond)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
        }
    }
}

} // namespace dbapi_bench
