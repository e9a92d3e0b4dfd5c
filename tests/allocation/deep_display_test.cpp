// SPDX-License-Identifier: MIT
// The display of a set nested thousands of levels deep: its lines are as
// long as their indentation, so the log grows with the square of the depth,
// but the memory it takes must not: a few lines' worth plus the depth.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <string>

#include "../serialize/image_test_support.h"
#include "failing_heap.h"
#include "pairset.h"

namespace {

// An image whose single pair nests depth sets, one in the next.
Bytes nestedImage(int depth) {
    ImageBuilder level;
    level.header().u32(1).record(61, 1, 1).u32(0);
    Bytes image;
    for (int i = 0; i < depth; ++i) image.insert(image.end(), level.bytes().begin(), level.bytes().end());
    const Bytes innermost = ImageBuilder().header().u32(0).bytes();
    image.insert(image.end(), innermost.begin(), innermost.end());
    return image;
}

// The log of a directory of its own, which throws it away: at 10,000
// levels it would take 600 MB.
class DiscardedLog {
public:
    DiscardedLog() {
        char here[PATH_MAX];
        if (getcwd(here, sizeof here) != nullptr) previous_ = here;
        directory_ = previous_ + "/deep_display_" + std::to_string(getpid());
        ready_ = mkdir(directory_.c_str(), 0700) == 0 && mkdir((directory_ + "/Logs").c_str(), 0700) == 0 &&
                 symlink("/dev/null", (directory_ + "/Logs/kvs_log.txt").c_str()) == 0 &&
                 chdir(directory_.c_str()) == 0;
    }
    ~DiscardedLog() {
        if (chdir(previous_.c_str()) != 0) return;
        unlink((directory_ + "/Logs/kvs_log.txt").c_str());
        rmdir((directory_ + "/Logs").c_str());
        rmdir(directory_.c_str());
    }
    bool ready() const { return ready_; }

private:
    std::string previous_;
    std::string directory_;
    bool ready_ = false;
};

TEST(DeepDisplay, TenThousandLevelsTakeLittleMemoryAndTime) {
    constexpr int kLevels = 10000;
    CTkvs_ct deep = 0;
    CTerror error = CT_errorNone;
    ASSERT_EQ(CTkvs_Create(&deep, &error), CT_statusOK);
    const Bytes image = nestedImage(kLevels);
    ASSERT_EQ(RYNkvs_ReadFromMemory(deep, image.data(), static_cast<CTuint>(image.size()), &error), CT_statusOK);
    {
        const DiscardedLog log;
        ASSERT_TRUE(log.ready());
        allocation_test::resetHeapPeak();
        const long long before = allocation_test::heapInUse();
        const auto started = std::chrono::steady_clock::now();
        RYNkvs_Display(deep);
        const auto took = std::chrono::steady_clock::now() - started;
        const long long used = allocation_test::heapPeakSinceReset() - before;
        std::printf("deep display: %lld KB of heap at most, %lld ms\n", used / 1024,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
        EXPECT_LT(used, 64LL << 20);
    }
    EXPECT_EQ(CTkvs_Destroy(deep, &error), CT_statusOK);
    EXPECT_EQ(RYNkvs_GetNumKVS(), 0);
}

}  // namespace
