// SPDX-License-Identifier: MIT
// Thread scaling of the call-setup round trip: N threads, each on its own
// sets, for a fixed window. In the same run: the peers, and the floor that
// pairset's handle rule sets (one process-wide handle sequence, so one shared
// atomic step per set created): msgpack-c's round trip plus as many steps of
// one shared atomic counter as a pairset round trip creates sets.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "call_setup.h"
#include "harness.h"
#include "peers.h"

namespace {

constexpr int kRepetitions = 7;
constexpr double kWindowSeconds = 0.2;
constexpr int kThreadCounts[] = {1, 2, 4, 8};
constexpr double kShareOfFloor = 0.9;  // pairset's scaling: at least 0.9 of the floor's, on 4 and 8 threads

// The one counter that every thread of the floor steps, as every creation
// of a set steps the handle sequence.
std::atomic<uint64_t> sharedSequence{0};
long long floorSteps = 0;

uint64_t floorRoundTrip() {
    for (long long step = 0; step < floorSteps; ++step) sharedSequence.fetch_add(1);
    return bench::msgpackRoundTrip();
}

// Round trips per second of all threads together.
double throughput(int threads, uint64_t (*roundTrip)()) {
    return bench::threadsThroughput(threads, roundTrip, bench::contentChecksum(), kWindowSeconds);
}

}  // namespace

int main() {
    const unsigned cores = std::thread::hardware_concurrency();
    floorSteps = bench::setsCreatedBy(bench::pairsetMemoryRoundTrip);
    constexpr std::size_t kCounts = sizeof kThreadCounts / sizeof kThreadCounts[0];
    struct Contender {
        const char* name;
        uint64_t (*roundTrip)();
    };
    const Contender contenders[] = {
        {"pairset", bench::pairsetMemoryRoundTrip},
        {"floor", floorRoundTrip},
        {"msgpack-c", bench::msgpackRoundTrip},
        {"libbson", bench::bsonRoundTrip},
        {"FlexBuffers", bench::flexbuffersRoundTrip},
    };
    constexpr std::size_t kContenders = sizeof contenders / sizeof contenders[0];
    // rate[contender][thread count][repetition]
    std::vector<std::vector<double>> rate[kContenders];
    for (auto& perCount : rate) perCount.resize(kCounts);
    for (int repetition = 0; repetition < kRepetitions; ++repetition) {
        for (std::size_t n = 0; n < kCounts; ++n) {
            for (std::size_t c = 0; c < kContenders; ++c) {
                rate[c][n].push_back(throughput(kThreadCounts[n], contenders[c].roundTrip));
            }
        }
    }

    std::printf("## b. Thread scaling\n\n");
    std::printf("The call-setup round trip (pairset: memory image) on N threads at once, each thread on its own "
                "sets, for %.1f s per measurement; %u cores. Scaling is the throughput of all N threads over "
                "the throughput of one thread in the same repetition (median of %d). The floor is msgpack-c's "
                "round trip plus %lld steps of one shared atomic counter, the sets that one pairset round trip "
                "creates, each of which takes one step of the process-wide handle sequence. The target: on 4 "
                "and 8 threads, pairset's scaling at least %.1f of the floor's.\n\n",
                kWindowSeconds, cores, kRepetitions, floorSteps, kShareOfFloor);
    std::vector<std::string> head = {"threads"};
    for (const Contender& contender : contenders) {
        head.push_back(std::string(contender.name) + " round trips/s");
        head.push_back(std::string(contender.name) + " scaling");
    }
    head.push_back("target");
    head.push_back("met");
    bench::printTableHead(head);
    for (std::size_t n = 0; n < kCounts; ++n) {
        const int threads = kThreadCounts[n];
        std::vector<std::string> row = {std::to_string(threads)};
        for (std::size_t c = 0; c < kContenders; ++c) {
            row.push_back(bench::formatted("%.0f", bench::median(rate[c][n])));
            row.push_back(bench::formatted("%.2f", bench::medianRatio(rate[c][n], rate[c][0])));
        }
        std::string target;
        std::string met;
        if ((threads == 4 || threads == 8) && static_cast<unsigned>(threads) <= cores) {
            const double scaling = bench::medianRatio(rate[0][n], rate[0][0]);
            const double floorScaling = bench::medianRatio(rate[1][n], rate[1][0]);
            target = bench::formatted("≥ %.2f", kShareOfFloor * floorScaling) +
                     bench::formatted(" (%.2f of the floor)", scaling / floorScaling);
            met = bench::verdict(scaling >= kShareOfFloor * floorScaling);
        }
        row.push_back(target);
        row.push_back(met);
        bench::printRow(row);
    }
    std::printf("\n");
    return 0;
}
