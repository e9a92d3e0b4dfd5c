// SPDX-License-Identifier: MIT
// A process that forks while its other threads are busy in the library:
// the child must be able to go on using it, with new sets and with the
// copies of the sets it inherited. A lock held by a parent thread at the
// moment of the fork would be held for good in the child, which then hangs;
// each child therefore has a deadline and is killed when it misses it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core_test_support.h"

namespace coretest {
namespace {

constexpr int kBusyThreads = 4;
constexpr int kForks = 60;
constexpr auto kChildDeadline = std::chrono::seconds(10);

// Exit codes of the child, one per step that went wrong.
enum ChildFailure { kCreate = 10, kPut, kGet, kInheritedGet, kInheritedPut, kCount, kDestroy, kInheritedDestroy };

// What a child does: sets of its own, nested and destroyed, the inherited
// set read, changed and destroyed, the count of live sets asked, a display.
int childWork(CTkvs_ct inherited, CTint inheritedValue) {
    CTerror error = 0;
    for (int i = 0; i < 50; ++i) {
        CTkvs_ct own = 0;
        CTkvs_ct inner = 0;
        if (CTkvs_Create(&own, &error) != CT_statusOK || CTkvs_Create(&inner, &error) != CT_statusOK) return kCreate;
        if (CTkvs_PutInt(inner, kA, i, &error) != CT_statusOK || CTkvs_PutKVS(own, kB, inner, &error) != CT_statusOK) {
            return kPut;
        }
        CTkvs_ct copy = 0;
        CTint value = -1;
        if (CTkvs_GetKVS(own, kB, &copy, &error) != CT_statusOK || CTkvs_GetInt(copy, kA, &value, &error) != CT_statusOK ||
            value != i) {
            return kGet;
        }
        if (CTkvs_Destroy(own, &error) != CT_statusOK || CTkvs_Destroy(inner, &error) != CT_statusOK) return kDestroy;
    }
    CTint value = -1;
    if (CTkvs_GetInt(inherited, kA, &value, &error) != CT_statusOK || value != inheritedValue) return kInheritedGet;
    if (CTkvs_PutInt(inherited, kC, 7, &error) != CT_statusOK) return kInheritedPut;
    if (RYNkvs_GetNumKVS() < 1) return kCount;
    RYNkvs_Display(inherited);
    if (CTkvs_Destroy(inherited, &error) != CT_statusOK) return kInheritedDestroy;
    return 0;
}

// The child's exit status, or -1 when it missed its deadline (then killed).
int waitForChild(pid_t child) {
    const auto deadline = std::chrono::steady_clock::now() + kChildDeadline;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

class ForkTest : public ::testing::Test {
protected:
    // The display writes below the working directory: a log folder of the
    // test's own keeps the children's output off the test's.
    void SetUp() override {
        namespace fs = std::filesystem;
        directory_ = fs::temp_directory_path() / ("pairset-fork-" + std::to_string(getpid()));
        fs::create_directories(directory_ / "Logs");
        previous_ = fs::current_path();
        fs::current_path(directory_);
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(directory_);
    }

    std::filesystem::path directory_;
    std::filesystem::path previous_;
};

// The busy threads create and destroy sets (records taken and given back,
// leaves of the handle table attached and swept), nest them, count the live
// sets (the registry's mutex) and display (the log's lock).
TEST_F(ForkTest, ChildOfABusyProcessUsesTheLibrary) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' own heap lock is copied held as well, and the child
    // hangs in malloc whatever the library does.
    GTEST_SKIP() << "the sanitizer's heap does not survive a fork of a busy process";
#endif
    const CTint before = RYNkvs_GetNumKVS();
    std::atomic<bool> stop{false};
    ThreadFailures failures;
    std::vector<std::thread> busy;
    for (int t = 0; t < kBusyThreads; ++t) {
        busy.emplace_back([&, t] {
            CTerror error = 0;
            for (int round = 0; !stop.load(std::memory_order_relaxed); ++round) {
                CTkvs_ct outer = 0;
                CTkvs_ct inner = 0;
                failures.check(CTkvs_Create(&outer, &error) == CT_statusOK, "create");
                failures.check(CTkvs_Create(&inner, &error) == CT_statusOK, "create");
                failures.check(CTkvs_PutInt(inner, kA, round, &error) == CT_statusOK, "put");
                failures.check(CTkvs_PutKVS(outer, kB, inner, &error) == CT_statusOK, "nested put");
                failures.check(RYNkvs_GetNumKVS() >= 2, "count");
                if (t == 0 && round % 16 == 0) RYNkvs_Display(outer);
                failures.check(CTkvs_Destroy(inner, &error) == CT_statusOK, "destroy");
                failures.check(CTkvs_Destroy(outer, &error) == CT_statusOK, "destroy");
            }
        });
    }

    std::vector<int> missed;
    for (int f = 0; f < kForks; ++f) {
        CTkvs_ct inherited = 0;
        CTerror error = 0;
        ASSERT_EQ(CTkvs_Create(&inherited, &error), CT_statusOK);
        ASSERT_EQ(CTkvs_PutInt(inherited, kA, f, &error), CT_statusOK);
        const pid_t child = fork();
        if (child == 0) _exit(childWork(inherited, f));
        ASSERT_GT(child, 0);
        const int status = waitForChild(child);
        if (status != 0) missed.push_back(status);
        EXPECT_EQ(CTkvs_Destroy(inherited, &error), CT_statusOK);
    }
    stop = true;
    for (std::thread& thread : busy) thread.join();

    EXPECT_TRUE(missed.empty()) << missed.size() << " of " << kForks
                                << " children failed (exit code, -1 for a child that hung); first: " << missed.front();
    EXPECT_EQ(failures.count(), 0) << failures.report();
    EXPECT_EQ(RYNkvs_GetNumKVS(), before);
}

}  // namespace
}  // namespace coretest
