// How puts and gets scale with the size of a set, measured side by side in
// one run. The machine is shared and noisy, so what counts are the ratios
// printed at the end, not the absolute times.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "pairset.h"

namespace {

// A set of n int pairs under keys 1..n.
CTkvs_ct filledSet(int64_t n) {
    CTerror error = 0;
    CTkvs_ct kvs = 0;
    CTkvs_Create(&kvs, &error);
    for (int64_t key = 1; key <= n; ++key) CTkvs_PutInt(kvs, static_cast<CTsymbol>(key), 0, &error);
    return kvs;
}

// Replaces the value of the last pair: a full key search, then in place.
void ReplaceLast(benchmark::State& state) {
    const CTkvs_ct kvs = filledSet(state.range(0));
    const auto lastKey = static_cast<CTsymbol>(state.range(0));
    CTerror error = 0;
    CTint value = 0;
    for (auto _ : state) benchmark::DoNotOptimize(CTkvs_PutInt(kvs, lastKey, ++value, &error));
    CTkvs_Destroy(kvs, &error);
}

// Reads the value of the last pair.
void GetLast(benchmark::State& state) {
    const CTkvs_ct kvs = filledSet(state.range(0));
    const auto lastKey = static_cast<CTsymbol>(state.range(0));
    CTerror error = 0;
    CTint value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CTkvs_GetInt(kvs, lastKey, &value, &error));
        benchmark::DoNotOptimize(value);
    }
    CTkvs_Destroy(kvs, &error);
}

// Builds a whole set of n pairs and destroys it: the cost per pair.
void BuildAndDestroy(benchmark::State& state) {
    for (auto _ : state) {
        CTerror error = 0;
        const CTkvs_ct kvs = filledSet(state.range(0));
        CTkvs_Destroy(kvs, &error);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same lookup in a std::map of the same size, as a yardstick.
void MapFindLast(benchmark::State& state) {
    std::map<CTsymbol, CTint> map;
    for (int64_t key = 1; key <= state.range(0); ++key) map[static_cast<CTsymbol>(key)] = 0;
    const auto lastKey = static_cast<CTsymbol>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(map.find(lastKey));
}

BENCHMARK(ReplaceLast)->Arg(10)->Arg(1000);
BENCHMARK(GetLast)->Arg(10)->Arg(1000);
BENCHMARK(BuildAndDestroy)->Arg(10)->Arg(1000);
BENCHMARK(MapFindLast)->Arg(10)->Arg(1000);

// Keeps each run's CPU time per iteration by name, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) timeByName_[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }

    // scale divides the numerator's time first (to compare per item).
    void printRatio(const char* what, const std::string& numerator, const std::string& denominator,
                    double scale = 1.0) const {
        const auto top = timeByName_.find(numerator);
        const auto bottom = timeByName_.find(denominator);
        if (top == timeByName_.end() || bottom == timeByName_.end() || bottom->second <= 0) return;
        std::printf("%-58s %8.1fx\n", what, top->second / scale / bottom->second);
    }

private:
    std::map<std::string, double> timeByName_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratios (CPU time per operation):\n");
    reporter.printRatio("replace last pair, 1000 pairs vs 10", "ReplaceLast/1000", "ReplaceLast/10");
    reporter.printRatio("get last pair, 1000 pairs vs 10", "GetLast/1000", "GetLast/10");
    reporter.printRatio("build+destroy per pair, 1000 pairs vs 10", "BuildAndDestroy/1000", "BuildAndDestroy/10",
                        100.0);
    reporter.printRatio("get last pair vs std::map find, 10 pairs", "GetLast/10", "MapFindLast/10");
    reporter.printRatio("get last pair vs std::map find, 1000 pairs", "GetLast/1000", "MapFindLast/1000");
    benchmark::Shutdown();
    return 0;
}
