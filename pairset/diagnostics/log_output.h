/* SPDX-License-Identifier: MIT */
// Where the display writes: the log file, opened for appending for one
// stretch of output at a time, or standard output when the file cannot be
// opened for that stretch.
//
// Every step is formatted as wide text and written as the bytes of the
// current locale's multibyte form. The wide stream functions are not used:
// on a stream that has no orientation yet they would make it wide for good,
// and a host that prints narrow text to standard output would silently lose
// everything it prints afterwards.
#ifndef PAIRSET_DIAGNOSTICS_LOG_OUTPUT_H
#define PAIRSET_DIAGNOSTICS_LOG_OUTPUT_H

#include <cstdio>
#include <string>

#include "core/allocation.h"

namespace pairset::diagnostics {

class LogOutput {
public:
    // Opens the stream.
    LogOutput();
    // Writes what is pending and closes the stream.
    ~LogOutput();
    LogOutput(const LogOutput&) = delete;
    LogOutput& operator=(const LogOutput&) = delete;

    // One step of output: the C library's wide formatted output rules. A
    // step always reaches the stream whole, never split by another thread's
    // output.
    void write(const wchar_t* format, ...);

    // Writes what is pending, closes the stream and opens the log again:
    // each level of a nested display holds the log only while it writes,
    // and a log renamed or moved meanwhile is not written to any more.
    void reopen();

private:
    void open();
    void close() noexcept;
    void flush() noexcept;

    std::FILE* stream_ = nullptr;
    bool ownsStream_ = false;  // standard output is never closed
    core::WideText pending_;     // whole steps not yet written
    core::Vector<wchar_t> scratch_;  // where a step is formatted, as long as the longest yet
};

}  // namespace pairset::diagnostics

#endif
