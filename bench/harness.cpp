// SPDX-License-Identifier: MIT
#include "harness.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace bench {

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The clock is read only around the whole batch, so its cost is spread over all the calls.
double timePerCall(const std::function<void()>& work, std::size_t calls) {
    const Clock::time_point start = Clock::now();
    for (std::size_t i = 0; i < calls; ++i) work();
    return secondsSince(start) / static_cast<double>(calls);
}

// An untimed warm-up call comes first. The batch then grows 1, 4, 16, … until it takes a quarter
// of the budget, and the per-call time is scaled to the full budget. For example, with a budget of
// 0.03 s and 1 µs per call, the batch of 4,096 takes 4.1 ms, below 7.5 ms. The batch of 16,384
// takes 16.4 ms, so the function returns 30,000.
std::size_t callsForBudget(const std::function<void()>& work, double budgetSeconds) {
    work();
    std::size_t calls = 1;
    for (;;) {
        const double seconds = timePerCall(work, calls) * static_cast<double>(calls);
        if (seconds >= budgetSeconds / 4) {
            const double perCall = seconds / static_cast<double>(calls);
            return std::max<std::size_t>(1, static_cast<std::size_t>(budgetSeconds / perCall));
        }
        calls *= 4;
    }
}

double threadsThroughput(int threads, uint64_t (*work)(), uint64_t expected, double windowSeconds) {
    // The 64-byte alignment gives each thread's counter its own cache line, so one thread's writes
    // do not slow another's.
    struct alignas(64) Counter {
        uint64_t value = 0;
    };
    std::vector<Counter> counts(static_cast<std::size_t>(threads));
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<bool> stop{false};
    std::atomic<bool> wrong{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            // Every worker announces itself and then spins until go. The window starts only once
            // all threads exist, so none starts late.
            ready.fetch_add(1);
            while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
            uint64_t done = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                if (work() != expected) wrong.store(true);
                ++done;
            }
            // Each count is written once, after stop, and is read only after join.
            counts[static_cast<std::size_t>(t)].value = done;
        });
    }
    while (ready.load() < threads) std::this_thread::yield();
    const Clock::time_point start = Clock::now();
    go.store(true, std::memory_order_release);
    std::this_thread::sleep_for(std::chrono::duration<double>(windowSeconds));
    stop.store(true);
    // Elapsed runs from just before go until after stop, so calls still in flight when stop is set
    // count toward the total.
    const double elapsed = secondsSince(start);
    for (std::thread& worker : workers) worker.join();
    require(!wrong.load(), "every thread's call returned what it must");
    uint64_t total = 0;
    for (const Counter& count : counts) total += count.value;
    return static_cast<double>(total) / elapsed;
}

// Takes a copy, so sorting leaves the caller's vector unchanged. An even count averages the two
// middle values, so {1, 3, 5, 7} gives 4. An empty vector gives 0.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Batch sizes are fixed once per contender. Then every repetition runs one batch of each contender
// in the same order.
std::vector<std::vector<double>> measureInTurn(const std::vector<Contender>& contenders, int repetitions,
                                               double budgetSeconds) {
    std::vector<std::size_t> calls;
    for (const Contender& contender : contenders) calls.push_back(callsForBudget(contender.work, budgetSeconds));
    std::vector<std::vector<double>> seconds(contenders.size());
    for (int repetition = 0; repetition < repetitions; ++repetition) {
        for (std::size_t c = 0; c < contenders.size(); ++c) {
            seconds[c].push_back(timePerCall(contenders[c].work, calls[c]));
        }
    }
    return seconds;
}

// Only indices both vectors have are used, and zero denominators are skipped. For example, {2, 3,
// 9} over {1, 1, 3} gives ratios {2, 3, 3}, whose median is 3.
double medianRatio(const std::vector<double>& numerator, const std::vector<double>& denominator) {
    std::vector<double> ratios;
    for (std::size_t r = 0; r < numerator.size() && r < denominator.size(); ++r) {
        if (denominator[r] > 0) ratios.push_back(numerator[r] / denominator[r]);
    }
    return median(ratios);
}

std::string verdict(bool met) { return met ? "yes" : "**no**"; }

// The format must take exactly one double. Output longer than 63 characters is cut off.
std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// One "---|" per column makes the markdown separator row under the head.
void printTableHead(const std::vector<std::string>& columns) {
    printRow(columns);
    std::string rule = "|";
    for (std::size_t i = 0; i < columns.size(); ++i) rule += "---|";
    std::printf("%s\n", rule.c_str());
}

void printRow(const std::vector<std::string>& cells) {
    std::string row = "|";
    for (const std::string& cell : cells) row += " " + cell + " |";
    std::printf("%s\n", row.c_str());
}

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "benchmark check failed: %s\n", what);
    // The non-zero exit status marks the run as failed, so no result is printed after a failed
    // check.
    std::exit(2);
}

}  // namespace bench
