// SPDX-License-Identifier: MIT
#include "log_output.h"

#include <climits>
#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <mutex>

#include "platform.h"

namespace pairset::diagnostics {
namespace {

// Pending output is written at the end of a step once it is this long, so a
// large set is never held in memory whole.
constexpr size_t kFlushThreshold = 16 * 1024;

// Within the process one stretch of output is written at a time: appending
// is not atomic on every platform, and no step may be split by another
// display's output.
std::mutex& writeMutex() {
    static std::mutex mutex;
    return mutex;
}

// Held across a fork: a display running on another thread then must not
// leave the child's displays waiting for it.
void lockWritesForFork() { writeMutex().lock(); }
void unlockWritesAfterFork() { writeMutex().unlock(); }
[[maybe_unused]] const bool kWritesSurviveFork =
    platform::atFork(lockWritesForFork, unlockWritesAfterFork, unlockWritesAfterFork);

// Formats one step after what out holds, in scratch, which doubles until
// the step fits (a stored text or a deep indentation makes a step long) and
// keeps its size for the steps after it: the lines of a deep set are all
// about as long, and nothing is cleared or formatted twice for them.
void appendFormatted(core::WideText& out, core::Vector<wchar_t>& scratch, const wchar_t* format, va_list args) {
    if (scratch.size() < 256) scratch.resize(256);
    for (;;) {
        va_list attempt;
        va_copy(attempt, args);
        const int written = std::vswprintf(scratch.data(), scratch.size(), format, attempt);
        va_end(attempt);
        // Some C libraries answer a too-small room with -1, others with the
        // length the text would have had.
        if (written >= 0 && static_cast<size_t>(written) < scratch.size()) {
            out.append(scratch.data(), static_cast<size_t>(written));
            return;
        }
        if (scratch.size() > static_cast<size_t>(INT_MAX) / 2) return;  // a step no room holds is left out
        scratch.resize(scratch.size() * 2);
    }
}

// The locale's multibyte form of the text. A character the locale cannot
// express becomes '?', so the rest of the step still arrives.
void writeBytes(std::FILE* stream, const core::WideText& text) {
    char chunk[4096];
    size_t used = 0;
    std::mbstate_t state{};
    bool initial = true;
    for (const wchar_t unit : text) {
        char bytes[MB_LEN_MAX];
        // ASCII from the initial shift state is itself in every multibyte
        // form, and leaves the state as it was; deep indentation makes most
        // of a log that.
        if (unit > 0 && unit < 0x80 && used < sizeof chunk && initial) {
            chunk[used++] = static_cast<char>(unit);
            continue;
        }
        size_t length = std::wcrtomb(bytes, unit, &state);
        if (length == static_cast<size_t>(-1)) {
            bytes[0] = '?';
            length = 1;
            state = std::mbstate_t{};
        }
        if (used + length > sizeof chunk) {
            std::fwrite(chunk, 1, used, stream);
            used = 0;
        }
        std::memcpy(chunk + used, bytes, length);
        used += length;
        initial = std::mbsinit(&state) != 0;
    }
    std::fwrite(chunk, 1, used, stream);
}

// For a standard output that the host itself made wide: such a stream
// refuses bytes. fputws stops at a null character, which %lc can produce.
void writeWide(std::FILE* stream, const core::WideText& text) {
    const wchar_t* cursor = text.c_str();
    const wchar_t* const end = cursor + text.size();
    while (cursor < end) {
        if (*cursor == L'\0') {
            std::fputwc(L'\0', stream);
            ++cursor;
        } else {
            std::fputws(cursor, stream);
            cursor += std::wcslen(cursor);
        }
    }
}

}  // namespace

LogOutput::LogOutput() { open(); }

LogOutput::~LogOutput() { close(); }

void LogOutput::write(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    try {
        appendFormatted(pending_, scratch_, format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
    if (pending_.size() >= kFlushThreshold) flush();
}

void LogOutput::reopen() {
    close();
    open();
}

void LogOutput::open() {
    stream_ = std::fopen(platform::kDisplayLogPath, "a+");
    ownsStream_ = stream_ != nullptr;
    if (stream_ == nullptr) stream_ = stdout;
}

void LogOutput::close() noexcept {
    if (stream_ == nullptr) return;
    flush();
    if (ownsStream_) std::fclose(stream_);
    stream_ = nullptr;
    ownsStream_ = false;
}

void LogOutput::flush() noexcept {
    if (pending_.empty() || stream_ == nullptr) return;
    {
        std::lock_guard<std::mutex> hold(writeMutex());
        // Asking for the orientation does not set it.
        if (std::fwide(stream_, 0) > 0) {
            writeWide(stream_, pending_);
        } else {
            writeBytes(stream_, pending_);
        }
        // Our own file reaches the disk before the next stretch may; the
        // host's standard output keeps the buffering the host chose.
        if (ownsStream_) std::fflush(stream_);
    }
    pending_.clear();
}

}  // namespace pairset::diagnostics
