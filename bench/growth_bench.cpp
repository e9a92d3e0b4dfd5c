// SPDX-License-Identifier: MIT
// How the cost of one put or get grows with the size of the set: a put under
// a new key, a put that replaces the value of the last pair, a get of the
// last pair, in sets of 10 to 10,000 int pairs.
#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"
#include "pairset.h"

namespace {

// Growth compares the last size with the first, a thousandfold difference in pairs.
constexpr int kSizes[] = {10, 100, 1000, 10000};
constexpr std::size_t kSizeCount = sizeof kSizes / sizeof kSizes[0];
// With 4 sizes, 64 sets stay alive while every operation is measured.
constexpr int kSetsPerSize = 16;  // the same number at every size: the registry holds the same
// Each measure makes kRounds × kSetsPerSize = 1024 calls, the divisor of its seconds.
constexpr int kRounds = 64;       // calls per set and repetition
constexpr int kRepetitions = 7;
// For example, 10 ns per call at 10 pairs and 18 ns at 10,000 give 1.8x, which meets the target.
constexpr double kMaxGrowth = 2.0;

void check(CTstatus status, const char* what) { bench::require(status == CT_statusOK, what); }

// Sets of size int pairs under the keys 1..size.
std::vector<CTkvs_ct> filledSets(int size) {
    std::vector<CTkvs_ct> sets;
    CTerror error = CT_errorNone;
    for (int s = 0; s < kSetsPerSize; ++s) {
        CTkvs_ct kvs = 0;
        check(CTkvs_Create(&kvs, &error), "create");
        for (int key = 1; key <= size; ++key) check(CTkvs_PutInt(kvs, static_cast<CTsymbol>(key), key, &error), "put");
        sets.push_back(kvs);
    }
    return sets;
}

// Seconds per put under a key the sets do not hold; the pair is removed
// again, untimed, after each round.
double putNewKey(const std::vector<CTkvs_ct>& sets, int size) {
    // The key size + 1 lies just past the keys 1..size, so the sets do not hold it. The untimed
    // remove after each round restores the set. That way every round puts a key that is truly new,
    // and the set keeps size pairs for the next operation.
    const auto newKey = static_cast<CTsymbol>(size + 1);
    CTerror error = CT_errorNone;
    double seconds = 0;
    for (int round = 0; round < kRounds; ++round) {
        const bench::Clock::time_point start = bench::Clock::now();
        for (const CTkvs_ct kvs : sets) check(CTkvs_PutInt(kvs, newKey, round, &error), "put new key");
        seconds += bench::secondsSince(start);
        for (const CTkvs_ct kvs : sets) check(CTkvs_Remove(kvs, &newKey, 1, &error), "remove");
    }
    return seconds / (kRounds * kSetsPerSize);
}

double replaceLast(const std::vector<CTkvs_ct>& sets, int size) {
    // The key size is the highest inserted. Each put only overwrites its value with the round
    // number, so the set's size stays the same and nothing needs undoing.
    const auto lastKey = static_cast<CTsymbol>(size);
    CTerror error = CT_errorNone;
    const bench::Clock::time_point start = bench::Clock::now();
    for (int round = 0; round < kRounds; ++round) {
        for (const CTkvs_ct kvs : sets) check(CTkvs_PutInt(kvs, lastKey, round, &error), "replace");
    }
    return bench::secondsSince(start) / (kRounds * kSetsPerSize);
}

double getLast(const std::vector<CTkvs_ct>& sets, int size) {
    const auto lastKey = static_cast<CTsymbol>(size);
    CTerror error = CT_errorNone;
    // The values read are summed and checked so the gets' results are used. Each value is a key or
    // a round number, so the sum stays non-negative: at most 1024 × 10,000.
    CTint sum = 0;
    const bench::Clock::time_point start = bench::Clock::now();
    for (int round = 0; round < kRounds; ++round) {
        for (const CTkvs_ct kvs : sets) {
            CTint value = 0;
            check(CTkvs_GetInt(kvs, lastKey, &value, &error), "get");
            sum += value;
        }
    }
    const double seconds = bench::secondsSince(start);
    bench::require(sum >= 0, "the values read");
    return seconds / (kRounds * kSetsPerSize);
}

struct Operation {
    const char* name;
    double (*measure)(const std::vector<CTkvs_ct>&, int);
};

}  // namespace

// Sets are built once per size and reused by every repetition and operation. Within one
// repetition, every size and operation runs in turn, so load that comes and goes is spread across
// all of them.
int main() {
    const Operation operations[] = {
        {"put (new key)", putNewKey},
        {"put (replace the last key)", replaceLast},
        {"get (last key)", getLast},
    };
    constexpr std::size_t kOperationCount = sizeof operations / sizeof operations[0];
    std::vector<std::vector<CTkvs_ct>> setsBySize;
    for (const int size : kSizes) setsBySize.push_back(filledSets(size));

    // seconds[operation][size][repetition]
    std::vector<std::vector<std::vector<double>>> seconds(kOperationCount,
                                                          std::vector<std::vector<double>>(kSizeCount));
    for (int repetition = 0; repetition < kRepetitions; ++repetition) {
        for (std::size_t size = 0; size < kSizeCount; ++size) {
            for (std::size_t op = 0; op < kOperationCount; ++op) {
                // putNewKey runs first and removes its key again. That way replaceLast and getLast
                // see sets of exactly kSizes[size] pairs.
                seconds[op][size].push_back(operations[op].measure(setsBySize[size], kSizes[size]));
            }
        }
    }

    std::printf("## c. Growth with the size of the set\n\n");
    std::printf("Sets of int pairs under keys 1..n, %d sets per size; every call is timed in batches of %d "
                "calls. Median of %d repetitions; the growth is the median of the per-repetition ratios of the "
                "cost at 10,000 pairs to the cost at 10 pairs.\n\n",
                kSetsPerSize, kSetsPerSize, kRepetitions);
    std::vector<std::string> head = {"operation"};
    // formatted takes a double, so the int size is converted, and "%.0f" prints it as 10, 100 and
    // so on.
    for (const int size : kSizes) head.push_back(bench::formatted("ns at %.0f pairs", size));
    head.insert(head.end(), {"10,000 vs 10", "target", "met"});
    bench::printTableHead(head);
    for (std::size_t op = 0; op < kOperationCount; ++op) {
        std::vector<std::string> row = {operations[op].name};
        for (std::size_t size = 0; size < kSizeCount; ++size) {
            row.push_back(bench::formatted("%.0f", bench::median(seconds[op][size]) * 1e9));
        }
        // This is the per-repetition ratio of the 10,000-pair cost to the 10-pair cost, then the
        // median of those ratios.
        const double growth = bench::medianRatio(seconds[op][kSizeCount - 1], seconds[op][0]);
        row.push_back(bench::formatted("%.1fx", growth));
        row.push_back(bench::formatted("≤ %.0fx", kMaxGrowth));
        row.push_back(bench::verdict(growth <= kMaxGrowth));
        bench::printRow(row);
    }
    std::printf("\n");

    CTerror error = CT_errorNone;
    for (const auto& sets : setsBySize) {
        for (const CTkvs_ct kvs : sets) CTkvs_Destroy(kvs, &error);
    }
    return 0;
}
