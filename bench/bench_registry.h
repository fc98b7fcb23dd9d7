#ifndef DBAPI_BENCH_REGISTRY_H
#define DBAPI_BENCH_REGISTRY_H

#include "bench_support.h"

#include <deque>
#include <vector>

namespace dbapi_bench {

// Targets and samples are referenced by the registered benchmarks: they must outlive the run.
void registerInsertBenchmarks(const Target &target, const SampleRows &sample, const std::vector<int> &batches);
void registerSelectBenchmarks(const Target &sqlite);
// The whole call on a driver that answers at once, against the hand-written text on it.
void registerWholeCallBenchmarks();
// statements: how many each of the 64 threads runs through the pool of 16.
void registerPoolBenchmarks(const std::deque<Target> &targets, int statements);
// Reading rows rows to the end, every way; the table is made once per target.
void registerReadBenchmarks(const Target &target, long long rows);
// MySQL: the question for the session's character sets after a statement of the program's own.
void registerCharsetBenchmarks(const std::deque<Target> &targets);

} // namespace dbapi_bench

#endif // DBAPI_BENCH_REGISTRY_H
