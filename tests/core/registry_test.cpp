// SPDX-License-Identifier: MIT
// Handle allocation and the registry queries. The registry is one per
// process: tests that expect exact handles set the counter first and work
// out what other live sets would change.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <set>
#include <thread>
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

TEST_F(Registry, ThreadsCreatingAtOnceShareOneSequence) {
    // The run crosses from one block of 4096 handles into the next while
    // every other set is destroyed at once, so blocks fall empty and are
    // dropped while other threads are creating in them.
    constexpr CTkvs_ct kStart = 0x50000000u - 3000;
    constexpr int kThreads = 4;
    constexpr int kPerThread = 1500;
    const std::set<CTkvs_ct> before = liveHandles();
    ASSERT_EQ(before.lower_bound(kStart), before.lower_bound(kStart + kThreads * kPerThread));
    pairset_internal_SetHandleCounter(kStart);

    std::vector<std::vector<CTkvs_ct>> created(kThreads);
    std::vector<std::vector<CTkvs_ct>> kept(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&created, &kept, t] {
            for (int i = 0; i < kPerThread; ++i) {
                CTkvs_ct kvs = 0;
                CTerror error = 0;
                if (CTkvs_Create(&kvs, &error) != CT_statusOK) return;
                created[t].push_back(kvs);
                if (i % 2 == 0) {
                    CTkvs_Destroy(kvs, &error);
                } else {
                    kept[t].push_back(kvs);
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    // Each thread's handles rise; together they are the run from kStart,
    // each handed out once, none skipped.
    std::set<CTkvs_ct> all;
    std::set<CTkvs_ct> live;
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(created[t].size(), static_cast<size_t>(kPerThread));
        for (size_t i = 1; i < created[t].size(); ++i) EXPECT_LT(created[t][i - 1], created[t][i]);
        all.insert(created[t].begin(), created[t].end());
        live.insert(kept[t].begin(), kept[t].end());
    }
    ASSERT_EQ(all.size(), static_cast<size_t>(kThreads * kPerThread));
    EXPECT_EQ(*all.begin(), kStart);
    EXPECT_EQ(*all.rbegin(), kStart + kThreads * kPerThread - 1);

    // The kept sets are alive and take their places in the newest-first list.
    for (const CTkvs_ct kvs : live) EXPECT_EQ(ValidateKVS(kvs), CT_errorNone);
    std::set<CTkvs_ct> expected = before;
    expected.insert(live.begin(), live.end());
    ASSERT_EQ(RYNkvs_GetNumKVS(), static_cast<CTint>(expected.size()));
    std::vector<CTkvs_ct> newest(expected.size());
    EXPECT_EQ(RYNkvs_GetNewestKVSets(newest.data(), static_cast<CTint>(newest.size())), CT_statusOK);
    EXPECT_TRUE(std::equal(newest.begin(), newest.end(), expected.rbegin()));
    CTerror error = 0;
    for (const CTkvs_ct kvs : live) EXPECT_EQ(CTkvs_Destroy(kvs, &error), CT_statusOK);
}

// A set at a time, across many leaves of the handle table (4096 handles
// each): a leaf the counter has left is reused once it is empty, so after
// the first crossing no creation allocates.
TEST_F(Registry, EmptyLeavesBehindTheCounterAreReused) {
    constexpr int kLeafHandles = 4096;
    pairset_internal_SetHandleCounter(0x50000000);
    CTerror error = 0;
    const auto createAndDestroy = [&error](int times) {
        for (int i = 0; i < times; ++i) {
            CTkvs_ct kvs = 0;
            ASSERT_EQ(CTkvs_Create(&kvs, &error), CT_statusOK);
            ASSERT_EQ(CTkvs_Destroy(kvs, &error), CT_statusOK);
        }
    };
    createAndDestroy(kLeafHandles + 10);
    // Counts the library's allocations, failing none.
    pairset_internal_FailAllocations(0xFFFFFFFFu, CT_boolFalse);
    createAndDestroy(3 * kLeafHandles);
    const CTuint allocations = pairset_internal_AllocationsCounted();
    pairset_internal_FailAllocations(0, CT_boolFalse);
    EXPECT_EQ(allocations, 0u);
}

#if GTEST_HAS_DEATH_TEST
// A thread keeps the records of the sets it destroys for its next ones; when
// it ends they must pass to the other threads, not vanish with it. In a
// fresh process the ended thread's records are the only free ones: the main
// thread's sets must then need no new memory.
TEST_F(Registry, RecordsOfAnEndedThreadServeTheOthers) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            constexpr int kSets = 20;
            std::thread worker([] {
                std::vector<CTkvs_ct> sets(kSets);
                CTerror error = 0;
                for (CTkvs_ct& kvs : sets) CTkvs_Create(&kvs, &error);
                for (const CTkvs_ct kvs : sets) CTkvs_Destroy(kvs, &error);
            });
            worker.join();
            std::vector<CTkvs_ct> sets(kSets);
            CTerror error = 0;
            pairset_internal_FailAllocations(0xFFFFFFFFu, CT_boolFalse);
            bool created = true;
            for (CTkvs_ct& kvs : sets) created = created && CTkvs_Create(&kvs, &error) == CT_statusOK;
            const CTuint allocations = pairset_internal_AllocationsCounted();
            pairset_internal_FailAllocations(0, CT_boolFalse);
            for (const CTkvs_ct kvs : sets) CTkvs_Destroy(kvs, &error);
            std::exit(created && allocations == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
#endif

// Threads come and go, each creating sets, destroying some and leaving the
// others to the main thread, while a reader looks up every handle handed
// out so far: a live set reads back its value, a destroyed one is no set,
// and no lookup reads a record that an ended thread gave away (the
// sanitizer builds see that).
TEST_F(Registry, SetsAndRecordsOutliveTheThreadThatMadeThem) {
    constexpr int kRounds = 8;
    constexpr int kPerRound = 100;
    constexpr CTsymbol kHandleKey = kA;
    std::vector<std::atomic<CTkvs_ct>> handles(kRounds * kPerRound);
    std::atomic<int> published{0};
    std::atomic<bool> done{false};
    ThreadFailures failures;
    std::thread reader([&] {
        while (!done.load()) {
            const int count = published.load();
            for (int i = 0; i < count; ++i) {
                const CTkvs_ct kvs = handles[static_cast<size_t>(i)].load();
                CTint value = 0;
                CTerror error = 0;
                if (CTkvs_GetInt(kvs, kHandleKey, &value, &error) == CT_statusOK) {
                    failures.check(value == static_cast<CTint>(kvs), "a set read back another set's value");
                }
            }
        }
    });
    std::vector<CTkvs_ct> left;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<CTkvs_ct> kept;
        std::thread worker([&] {
            for (int i = 0; i < kPerRound; ++i) {
                CTkvs_ct kvs = 0;
                CTerror error = 0;
                failures.check(CTkvs_Create(&kvs, &error) == CT_statusOK, "create");
                failures.check(CTkvs_PutInt(kvs, kHandleKey, static_cast<CTint>(kvs), &error) == CT_statusOK, "put");
                handles[static_cast<size_t>(published.load())].store(kvs);
                published.fetch_add(1);
                if (i % 3 == 0) {
                    kept.push_back(kvs);
                } else {
                    CTkvs_Destroy(kvs, &error);
                }
            }
        });
        worker.join();
        left.insert(left.end(), kept.begin(), kept.end());
    }
    done.store(true);
    reader.join();
    EXPECT_EQ(failures.count(), 0) << failures.report();
    for (const CTkvs_ct kvs : left) {
        EXPECT_EQ(intAt(kvs, kHandleKey), static_cast<CTint>(kvs));
        destroy(kvs);
    }
}

}  // namespace
}  // namespace coretest
