#ifndef DBAPI_BENCH_REGISTRY_H
#define DBAPI_BENCH_REGISTRY_H

#include "bench_support.h"

#include <vector>

namespace dbapi_bench {

// Targets and samples are referenced by the registered benchmarks: they must outlive the run.
void registerInsertBenchmarks(const Target &target, const SampleRows &sample, const std::vector<int> &batches);
void registerSelectBenchmarks(const Target &sqlite);
// The whole call on a driver that answers at once, against the hand-written text on it.
void registerWholeCallBenchmarks();

} // namespace dbapi_bench

#endif // DBAPI_BENCH_REGISTRY_H
