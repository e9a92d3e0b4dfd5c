/* SPDX-License-Identifier: MIT */
// What every benchmark program shares: a clock, batches sized to a time
// budget, contenders measured in turn within each repetition, medians, and
// the markdown that the programs print.
//
// The machine these run on is shared and noisy, so absolute times do not
// hold from one run to the next. Contenders are measured in turn inside every
// repetition, and a ratio is the median over the repetitions of the ratio
// measured within one repetition: load that comes and goes hits both sides.
#ifndef PAIRSET_BENCH_HARNESS_H
#define PAIRSET_BENCH_HARNESS_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start);

// Seconds per call of work, over a batch of calls.
double timePerCall(const std::function<void()>& work, std::size_t calls);

// How many calls of work fill about budgetSeconds (at least 1), measured
// after one warm-up call.
std::size_t callsForBudget(const std::function<void()>& work, double budgetSeconds);

double median(std::vector<double> values);

// Calls per second of all threads together: each of threads threads calls
// work again and again for windowSeconds, started at once; every call must
// return expected.
double threadsThroughput(int threads, uint64_t (*work)(), uint64_t expected, double windowSeconds);

// One contender: a name and the work of one call.
struct Contender {
    std::string name;
    std::function<void()> work;
};

// Seconds per call of each contender in each repetition: result[c][r].
// Every repetition runs one batch of each contender, in turn.
std::vector<std::vector<double>> measureInTurn(const std::vector<Contender>& contenders, int repetitions,
                                               double budgetSeconds);

// The median over repetitions of numerator[r] / denominator[r].
double medianRatio(const std::vector<double>& numerator, const std::vector<double>& denominator);

// Markdown helpers. A target's verdict cell reads "yes" or "**no**".
std::string verdict(bool met);
std::string formatted(const char* format, double value);
void printTableHead(const std::vector<std::string>& columns);
void printRow(const std::vector<std::string>& cells);

// Stops the program with a message when a benchmark's own check fails: a
// benchmark that measured the wrong work must not print a number. A plain
// text, so that a check costs the counted heap nothing.
void require(bool condition, const char* what);

}  // namespace bench

#endif
