// Thread scaling of the call-setup round trip: N threads, each on its own
// sets, for a fixed window; msgpack-c in the same run shows how far the
// machine lets any work scale while it is shared.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "call_setup.h"
#include "harness.h"

namespace {

constexpr int kRepetitions = 7;
constexpr double kWindowSeconds = 0.2;
constexpr int kThreadCounts[] = {1, 2, 4, 8};
constexpr double kPerThreadShare = 0.75;   // N threads: at least 0.75 x N times one thread
constexpr double kShareOfMsgpack = 0.9;    // or, on a loaded machine, 0.9 of msgpack-c's own scaling

// Round trips per second of all threads together.
double throughput(int threads, uint64_t (*roundTrip)()) {
    struct alignas(64) Counter {
        uint64_t value = 0;
    };
    const uint64_t expected = bench::contentChecksum();
    std::vector<Counter> counts(static_cast<std::size_t>(threads));
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<bool> stop{false};
    std::atomic<bool> wrong{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            ready.fetch_add(1);
            while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
            uint64_t done = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                if (roundTrip() != expected) wrong.store(true);
                ++done;
            }
            counts[static_cast<std::size_t>(t)].value = done;
        });
    }
    while (ready.load() < threads) std::this_thread::yield();
    const bench::Clock::time_point start = bench::Clock::now();
    go.store(true, std::memory_order_release);
    std::this_thread::sleep_for(std::chrono::duration<double>(kWindowSeconds));
    stop.store(true);
    const double elapsed = bench::secondsSince(start);
    for (std::thread& worker : workers) worker.join();
    bench::require(!wrong.load(), "every thread's round trip read back the content");
    uint64_t total = 0;
    for (const Counter& count : counts) total += count.value;
    return static_cast<double>(total) / elapsed;
}

}  // namespace

int main() {
    const unsigned cores = std::thread::hardware_concurrency();
    constexpr std::size_t kCounts = sizeof kThreadCounts / sizeof kThreadCounts[0];
    // rate[contender][thread count][repetition]; contender 0 pairset, 1 msgpack-c.
    std::vector<std::vector<double>> rate[2];
    for (auto& perCount : rate) perCount.resize(kCounts);
    for (int repetition = 0; repetition < kRepetitions; ++repetition) {
        for (std::size_t n = 0; n < kCounts; ++n) {
            rate[0][n].push_back(throughput(kThreadCounts[n], bench::pairsetMemoryRoundTrip));
            rate[1][n].push_back(throughput(kThreadCounts[n], bench::msgpackRoundTrip));
        }
    }

    std::printf("## b. Thread scaling\n\n");
    std::printf("The call-setup round trip (pairset: memory image) on N threads at once, each thread on its own "
                "sets, for %.1f s per measurement; %u cores. Scaling is the throughput of all N threads over "
                "the throughput of one thread in the same repetition (median of %d). The target: at least "
                "%.2f x N, or, where the machine is loaded, at least %.1f of msgpack-c's scaling in the same "
                "run.\n\n",
                kWindowSeconds, cores, kRepetitions, kPerThreadShare, kShareOfMsgpack);
    bench::printTableHead({"threads", "pairset round trips/s", "pairset scaling", "msgpack-c round trips/s",
                           "msgpack-c scaling", "target", "met"});
    for (std::size_t n = 0; n < kCounts; ++n) {
        const int threads = kThreadCounts[n];
        const double scaling = bench::medianRatio(rate[0][n], rate[0][0]);
        const double msgpackScaling = bench::medianRatio(rate[1][n], rate[1][0]);
        std::string target;
        std::string met;
        if (threads > 1 && static_cast<unsigned>(threads) <= cores) {
            const double perThread = kPerThreadShare * threads;
            const double ofMsgpack = kShareOfMsgpack * msgpackScaling;
            target = bench::formatted("≥ %.2f", perThread) + bench::formatted(" or ≥ %.2f", ofMsgpack);
            met = bench::verdict(scaling >= perThread || scaling >= ofMsgpack);
        }
        bench::printRow({std::to_string(threads), bench::formatted("%.0f", bench::median(rate[0][n])),
                         bench::formatted("%.2f", scaling), bench::formatted("%.0f", bench::median(rate[1][n])),
                         bench::formatted("%.2f", msgpackScaling), target, met});
    }
    std::printf("\n");
    return 0;
}
