// SPDX-License-Identifier: MIT
// Time stamps: two ordinary CTint pairs holding the wall clock, and the
// seconds elapsed since.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "core_test_support.h"

namespace coretest {
namespace {

using TimeStamp = SetTest;

// The stamp must be exactly two Int pairs, seconds then milliseconds. The seconds must lie between
// time() read just before and just after the call, so a stamp from another clock or in other units
// fails. The milliseconds must lie in 0..999.
TEST_F(TimeStamp, StoresTheWallClockAsTwoIntPairs) {
    const CTkvs_ct kvs = makeSet();
    const auto before = static_cast<CTint>(std::time(nullptr));
    EXPECT_EQ(RYNkvs_TimeStamp(kvs), CT_statusOK);
    const auto after = static_cast<CTint>(std::time(nullptr));
    EXPECT_EQ(walk(kvs), (std::vector<PairInfo>{{StampSecondsKey, VT_Int, 1}, {StampMillisKey, VT_Int, 1}}));
    const CTint seconds = intAt(kvs, StampSecondsKey);
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
    const CTint millis = intAt(kvs, StampMillisKey);
    EXPECT_GE(millis, 0);
    EXPECT_LE(millis, 999);
}

// keysOf shows the two stamp keys still sitting between kA and kB after the second stamp. A
// restamp therefore overwrites the pairs the first stamp made instead of appending new ones at the
// end.
TEST_F(TimeStamp, SecondStampReplacesTheFirstInPlace) {
    const CTkvs_ct kvs = makeSet();
    CTerror error = 0;
    ASSERT_EQ(CTkvs_PutInt(kvs, kA, 1, &error), CT_statusOK);
    RYNkvs_TimeStamp(kvs);
    ASSERT_EQ(CTkvs_PutInt(kvs, kB, 2, &error), CT_statusOK);
    RYNkvs_TimeStamp(kvs);
    EXPECT_EQ(keysOf(kvs), (std::vector<CTsymbol>{kA, StampSecondsKey, StampMillisKey, kB}));
}

// The output keeps -42.5 on every failure: a set with no stamp, a destroyed handle, and a seconds
// pair stored as Uint rather than Int.
TEST_F(TimeStamp, DeltaWithoutStampFailsAndLeavesTheOutputAlone) {
    const CTkvs_ct kvs = makeSet();
    double seconds = -42.5;
    EXPECT_EQ(RYNkvs_TimeDelta(kvs, &seconds), CT_statusFail);
    EXPECT_EQ(seconds, -42.5);
    EXPECT_EQ(RYNkvs_TimeDelta(destroyedHandle(), &seconds), CT_statusFail);
    EXPECT_EQ(seconds, -42.5);
    // A seconds pair of another type is no stamp either.
    CTerror error = 0;
    ASSERT_EQ(CTkvs_PutUint(kvs, StampSecondsKey, 5, &error), CT_statusOK);
    EXPECT_EQ(RYNkvs_TimeDelta(kvs, &seconds), CT_statusFail);
    EXPECT_EQ(seconds, -42.5);
}

// The stamp is taken before the steady-clock start, so the delta should cover at least the 200 ms
// sleep.
TEST_F(TimeStamp, DeltaMeasuresTheTimeSinceTheStamp) {
    const CTkvs_ct kvs = makeSet();
    RYNkvs_TimeStamp(kvs);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    double seconds = -1;
    ASSERT_EQ(RYNkvs_TimeDelta(kvs, &seconds), CT_statusOK);
    const double slept = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Millisecond resolution on both ends of the measurement.
    EXPECT_GE(seconds, 0.2 - 0.002);
    EXPECT_LE(seconds, slept + 0.05);

    // A copy carries the stamp along and measures from the same moment.
    const CTkvs_ct copy = makeSet();
    CTerror error = 0;
    ASSERT_EQ(CTkvs_Copy(copy, kvs, &error), CT_statusOK);
    double fromCopy = -1;
    ASSERT_EQ(RYNkvs_TimeDelta(copy, &fromCopy), CT_statusOK);
    // The copy reads a few microseconds after the original, so its delta must agree within the
    // same 50 ms margin.
    EXPECT_NEAR(fromCopy, seconds, 0.05);
}

// A stamp on a destroyed handle or on 0 still answers OK. The unchanged live-set count shows that
// it created no set on the way.
TEST_F(TimeStamp, StampOnAHandleThatNamesNoSetDoesNothing) {
    const CTint live = RYNkvs_GetNumKVS();
    EXPECT_EQ(RYNkvs_TimeStamp(destroyedHandle()), CT_statusOK);
    EXPECT_EQ(RYNkvs_TimeStamp(0), CT_statusOK);
    EXPECT_EQ(RYNkvs_GetNumKVS(), live);
}

}  // namespace
}  // namespace coretest
