// SPDX-License-Identifier: MIT
// How the display holds its log: each call opens it and closes it again,
// and a nested display is a call of its own, so the log is closed and
// opened again around every inner set. The program's own fopen and fclose
// are wrapped (linked with --wrap) to watch the opens of the log, and to
// rename the log at a chosen open, as a log rotation would.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "diagnostics_test_support.h"

namespace {

constexpr char kLogPath[] = "Logs/kvs_log.txt";

struct LogWatch {
    int opens = 0;
    int openNow = 0;
    int mostOpenAtOnce = 0;
    bool closedStandardOutput = false;
    std::set<std::FILE*> streams;
    std::function<void(int)> beforeOpen;  // given the number of the open
};

LogWatch* watch = nullptr;

}  // namespace

// Visible outside the program: with the sanitizers' run-time, libraries
// the program loads are linked to the wrappers too.
#define LOG_WATCH_WRAPPER extern "C" __attribute__((visibility("default")))

extern "C" {

std::FILE* __real_fopen(const char* path, const char* mode);
int __real_fclose(std::FILE* stream);

}  // extern "C"

LOG_WATCH_WRAPPER std::FILE* __wrap_fopen(const char* path, const char* mode) {
    if (watch == nullptr || std::strcmp(path, kLogPath) != 0) return __real_fopen(path, mode);
    ++watch->opens;
    if (watch->beforeOpen) watch->beforeOpen(watch->opens);
    std::FILE* stream = __real_fopen(path, mode);
    if (stream != nullptr) {
        watch->streams.insert(stream);
        watch->mostOpenAtOnce = std::max(watch->mostOpenAtOnce, ++watch->openNow);
    }
    return stream;
}

LOG_WATCH_WRAPPER int __wrap_fclose(std::FILE* stream) {
    if (watch != nullptr && watch->streams.erase(stream) != 0) --watch->openNow;
    if (watch != nullptr && stream == stdout) watch->closedStandardOutput = true;
    return __real_fclose(stream);
}

namespace {

using namespace diagnostics_test;

std::string readFile(const char* path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class LogReopen : public InTempDirectory {
protected:
    void SetUp() override {
        InTempDirectory::SetUp();
        makeLogDirectory();
        // One nested set and an array of two sets: three inner displays.
        CTerror error = 0;
        expectOk(CTkvs_PutInt(inner_.get(), 0x0201, 2, &error));
        expectOk(CTkvs_PutInt(top_.get(), 0x0101, 1, &error));
        expectOk(CTkvs_PutKVS(top_.get(), 0x0102, inner_.get(), &error));
        const CTkvs_ct elements[] = {inner_.get(), inner_.get()};
        expectOk(CTkvs_PutKVSArray(top_.get(), 0x0103, elements, 2, &error));
        expectOk(CTkvs_PutInt(top_.get(), 0x0104, 4, &error));
    }
    void TearDown() override {
        watch = nullptr;
        InTempDirectory::TearDown();
    }

    OwnedSet inner_;
    OwnedSet top_;
    LogWatch watch_;
};

// The top-level call, then each inner display and the outer one resuming
// after it: 1 + 3 * 2 opens, and never two at once.
TEST_F(LogReopen, OpenedForEveryCallAndAroundEveryInnerDisplay) {
    watch = &watch_;
    RYNkvs_Display(top_.get());
    watch = nullptr;
    EXPECT_EQ(watch_.opens, 7);
    EXPECT_EQ(watch_.mostOpenAtOnce, 1);
    EXPECT_EQ(watch_.openNow, 0) << "the log was left open";
}

// A log renamed while an inner set is displayed: what is written after the
// inner display goes to the log under its name, and the two files together
// are the dump the display writes when nothing is renamed.
TEST_F(LogReopen, RestOfTheDumpGoesToTheLogRenamedMeanwhile) {
    RYNkvs_Display(top_.get());
    const std::string whole = maskAddresses(readLog());
    std::filesystem::remove(kLogPath);

    // The third open is the outer display's, after the nested set.
    watch_.beforeOpen = [](int open) {
        if (open == 3) std::filesystem::rename(kLogPath, "Logs/rotated.txt");
    };
    watch = &watch_;
    RYNkvs_Display(top_.get());
    watch = nullptr;
    const std::string rotated = readFile("Logs/rotated.txt");
    const std::string rest = readLog();
    EXPECT_EQ(maskAddresses(rotated + rest), whole);
    EXPECT_EQ(rest.rfind("   end of KVS****", 0), 0u) << rest;
}

// The log's folder moved away while an inner set is displayed: the outer
// display writes the rest of the dump to standard output, and the moved
// log keeps what was written before.
TEST_F(LogReopen, FolderMovedMidDumpSendsTheRestToStandardOutput) {
    RYNkvs_Display(top_.get());
    const std::string whole = maskAddresses(readLog());
    std::filesystem::remove(kLogPath);

    watch_.beforeOpen = [](int open) {
        if (open == 3) std::filesystem::rename("Logs", "Moved");
    };
    watch = &watch_;
    testing::internal::CaptureStdout();
    RYNkvs_Display(top_.get());
    const std::string rest = testing::internal::GetCapturedStdout();
    watch = nullptr;
    EXPECT_EQ(maskAddresses(readFile("Moved/kvs_log.txt") + rest), whole);
    EXPECT_EQ(rest.rfind("   end of KVS****", 0), 0u) << rest;
    EXPECT_FALSE(std::filesystem::exists("Logs")) << "the display created the log's folder";
}

// Without the log's folder every stretch goes to standard output, which is
// never closed.
TEST_F(LogReopen, StandardOutputIsNeverClosed) {
    std::filesystem::remove("Logs");
    watch = &watch_;
    testing::internal::CaptureStdout();
    RYNkvs_Display(top_.get());
    const std::string shown = testing::internal::GetCapturedStdout();
    watch = nullptr;
    EXPECT_EQ(watch_.opens, 7);
    EXPECT_EQ(watch_.mostOpenAtOnce, 0);
    EXPECT_NE(shown.find("END of KVS Array"), std::string::npos);
    EXPECT_FALSE(watch_.closedStandardOutput);
}

}  // namespace
