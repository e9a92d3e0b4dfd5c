// Handle allocation and the registry queries. The registry is one per
// process: tests that expect exact handles set the counter first and work
// out what other live sets would change.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <set>
#include <vector>

#include "core_test_support.h"
#include "test_hooks.h"

namespace coretest {
namespace {

// The handle the allocation rule gives next when the counter stands at
// counter and the live handles are live.
CTkvs_ct nextFree(CTkvs_ct counter, const std::set<CTkvs_ct>& live) {
    for (CTkvs_ct candidate = counter;; ++candidate) {
        if (candidate != 0 && candidate != CT_kvsReservedHandle && live.count(candidate) == 0) return candidate;
    }
}

using Registry = SetTest;

#if GTEST_HAS_DEATH_TEST
TEST_F(Registry, FirstHandlesOfAProcessAreOneAndTwo) {
    // A fresh process: the child runs from a clean start of the library.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CTkvs_ct first = 0;
            CTkvs_ct second = 0;
            CTerror error = 0;
            CTkvs_Create(&first, &error);
            CTkvs_Create(&second, &error);
            CTkvs_Destroy(first, &error);
            CTkvs_Destroy(second, &error);
            std::exit(first == 1 && second == 2 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
#endif

TEST_F(Registry, HandlesCountUpAndADestroyedOneIsNotHandedOutAgain) {
    pairset_internal_SetHandleCounter(0x40000000);
    const std::set<CTkvs_ct> live = liveHandles();
    const CTkvs_ct first = makeSet();
    const CTkvs_ct second = makeSet();
    const CTkvs_ct third = makeSet();
    EXPECT_EQ(first, nextFree(0x40000000, live));
    EXPECT_EQ(second, nextFree(first + 1, live));
    EXPECT_EQ(third, nextFree(second + 1, live));
    destroy(second);
    const CTkvs_ct fourth = makeSet();
    EXPECT_EQ(fourth, nextFree(third + 1, live));
    EXPECT_NE(fourth, second);
    EXPECT_EQ(ValidateKVS(second), CT_errorBadKVS);
}

TEST_F(Registry, ReservedHandleIsSteppedOver) {
    pairset_internal_SetHandleCounter(CT_kvsReservedHandle - 1);
    const std::set<CTkvs_ct> live = liveHandles();
    ASSERT_EQ(live.count(CT_kvsReservedHandle - 1), 0u);
    ASSERT_EQ(live.count(CT_kvsReservedHandle + 1), 0u);
    EXPECT_EQ(makeSet(), CT_kvsReservedHandle - 1);
    EXPECT_EQ(makeSet(), CT_kvsReservedHandle + 1);
    pairset_internal_SetHandleCounter(CT_kvsReservedHandle);
    EXPECT_EQ(makeSet(), CT_kvsReservedHandle + 2);
    EXPECT_EQ(ValidateKVS(CT_kvsReservedHandle), CT_errorBadKVS);
}

TEST_F(Registry, WrapSkipsZeroAndHandlesStillInUse) {
    // Three sets at the low end; the first is destroyed, the others stay.
    pairset_internal_SetHandleCounter(1);
    const CTkvs_ct low1 = makeSet();
    const CTkvs_ct low2 = makeSet();
    const CTkvs_ct low3 = makeSet();
    destroy(low1);

    pairset_internal_SetHandleCounter(0xFFFFFFFEu);
    std::set<CTkvs_ct> live = liveHandles();
    ASSERT_EQ(live.count(0xFFFFFFFEu) + live.count(0xFFFFFFFFu), 0u);
    EXPECT_EQ(makeSet(), 0xFFFFFFFEu);
    EXPECT_EQ(makeSet(), 0xFFFFFFFFu);
    // Past the top the counter wraps; 0 is never a handle, the freed low1
    // is free again, and low2 and low3 are stepped over.
    live = liveHandles();
    const CTkvs_ct wrapped = makeSet();
    EXPECT_EQ(wrapped, nextFree(1, live));
    EXPECT_EQ(wrapped, low1);
    const CTkvs_ct after = makeSet();
    EXPECT_EQ(after, nextFree(wrapped + 1, live));
    EXPECT_GT(after, low3);
    EXPECT_NE(after, low2);
    EXPECT_EQ(ValidateKVS(low2), CT_errorNone);
    EXPECT_EQ(ValidateKVS(low3), CT_errorNone);
}

TEST_F(Registry, NumberOfLiveSetsCountsNestedCopies) {
    const CTint live = RYNkvs_GetNumKVS();
    const CTkvs_ct outer = makeSet();
    const CTkvs_ct source = makeSet();
    EXPECT_EQ(RYNkvs_GetNumKVS(), live + 2);
    CTerror error = 0;
    ASSERT_EQ(CTkvs_PutKVS(outer, kA, source, &error), CT_statusOK);
    EXPECT_EQ(RYNkvs_GetNumKVS(), live + 3);
    destroy(outer);
    EXPECT_EQ(RYNkvs_GetNumKVS(), live + 1);
}

TEST_F(Registry, NewestSetsComeHighestHandleFirst) {
    pairset_internal_SetHandleCounter(0xF0000000u);
    const CTkvs_ct first = makeSet();
    const CTkvs_ct second = makeSet();
    const CTkvs_ct third = makeSet();
    destroy(second);
    const std::set<CTkvs_ct> live = liveHandles();
    ASSERT_EQ(*live.rbegin(), third) << "another live set lies above this test's sets";

    CTkvs_ct newest[4] = {7, 7, 7, 7};
    EXPECT_EQ(RYNkvs_GetNewestKVSets(newest, 2), CT_statusOK);
    EXPECT_EQ(newest[0], third);
    EXPECT_EQ(newest[1], first);
    EXPECT_EQ(newest[2], 7u);

    for (const CTint wanted : {0, -1}) {
        CTkvs_ct untouched[1] = {7};
        EXPECT_EQ(RYNkvs_GetNewestKVSets(untouched, wanted), CT_statusOK);
        EXPECT_EQ(untouched[0], 7u);
    }

    // Asked for more than there are: only the live ones are written.
    const auto liveCount = static_cast<size_t>(RYNkvs_GetNumKVS());
    std::vector<CTkvs_ct> all(liveCount + 2, 7);
    EXPECT_EQ(RYNkvs_GetNewestKVSets(all.data(), static_cast<CTint>(all.size())), CT_statusOK);
    EXPECT_EQ(std::set<CTkvs_ct>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(liveCount)), live);
    EXPECT_EQ(all[liveCount], 7u);
    EXPECT_EQ(all[liveCount + 1], 7u);
}

}  // namespace
}  // namespace coretest
