// SPDX-License-Identifier: MIT
// Many threads at once: some create, fill, copy, walk, match and destroy
// sets of their own; others put into and remove from one shared set. Only
// the operations that lock (puts, removes, clears) touch the shared set
// while others run: readers of a set must be serialised by their callers.
// Run under the thread checker this shows the locks are enough.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core_test_support.h"
#include "typed_cases.h"

namespace coretest {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPrivateWorkers = 3;
constexpr int kSharedWriters = 3;
constexpr int kMinimumRounds = 3;
constexpr auto kRunTime = std::chrono::milliseconds(700);
constexpr CTsymbol kPrivateKeys = 0x00E00000;
constexpr CTsymbol kNestedKey = 0x00E0FFFF;

int pairsByWalk(CTkvs_ct kvs) {
    int pairs = 0;
    CTsymbol key = CT_kvsFirstPair;
    CTsymbol pairKey = 0;
    CTint type = 0;
    CTint count = 0;
    CTerror error = 0;
    while (CTkvs_GetNext(kvs, &key, &pairKey, &type, &count, &error) == CT_statusOK) ++pairs;
    return pairs;
}

// One round: a private set with a pair of every put, a copy of it, the
// copy walked, read back and matched, the copy merged into the shared set,
// then both private sets gone.
void privateRound(CTkvs_ct shared, ThreadFailures& failures) {
    const std::vector<TypedCase>& rows = typedCases();
    CTkvs_ct own = 0;
    CTkvs_ct copy = 0;
    CTerror error = 0;
    failures.check(CTkvs_Create(&own, &error) == CT_statusOK, "create own");
    failures.check(CTkvs_Create(&copy, &error) == CT_statusOK, "create copy");
    for (size_t i = 0; i < rows.size(); ++i) {
        failures.check(rows[i].put(own, kPrivateKeys + static_cast<CTsymbol>(i), &error) == CT_statusOK,
                       rows[i].name);
    }
    RYNkvs_TimeStamp(own);
    failures.check(CTkvs_Copy(copy, own, &error) == CT_statusOK, "copy");
    failures.check(pairsByWalk(copy) == static_cast<int>(rows.size()) + 2, "walk of the copy");
    for (size_t i = 0; i < rows.size(); ++i) {
        failures.check(static_cast<bool>(rows[i].readsBack(copy, kPrivateKeys + static_cast<CTsymbol>(i))),
                       "read back " + rows[i].name);
    }
    CTbool same = CT_boolFalse;
    failures.check(CTkvs_Match(own, copy, &same, &error) == CT_statusOK && same == CT_boolTrue, "match");
    failures.check(CTkvs_PutKVS(own, kNestedKey, copy, &error) == CT_statusOK, "nest the copy");
    failures.check(CTkvs_Copy(shared, copy, &error) == CT_statusOK, "merge into the shared set");
    CTkvs_ct newest[4] = {};
    RYNkvs_GetNewestKVSets(newest, 4);
    failures.check(RYNkvs_GetNumKVS() >= 3, "live count");
    failures.check(CTkvs_Destroy(copy, &error) == CT_statusOK, "destroy copy");
    failures.check(CTkvs_Destroy(own, &error) == CT_statusOK, "destroy own");
}

CTsymbol writerKey(int writer, CTsymbol offset) { return 0x00F00000 + static_cast<CTsymbol>(writer) * 0x100 + offset; }

void writerRound(CTkvs_ct shared, CTkvs_ct nested, int writer, int round, ThreadFailures& failures) {
    CTerror error = 0;
    const CtText text = ct(u"shared text");
    const CTint values[3] = {round, -round, 0};
    const CTkvs_ct sets[3] = {nested, 0, nested};
    const CTchar* texts[2] = {text.c_str(), nullptr};
    failures.check(CTkvs_PutInt(shared, writerKey(writer, 1), round, &error) == CT_statusOK, "put int");
    failures.check(CTkvs_PutString(shared, writerKey(writer, 2), text.c_str(), &error) == CT_statusOK, "put text");
    failures.check(CTkvs_PutIntArray(shared, writerKey(writer, 3), values, 3, &error) == CT_statusOK, "put ints");
    failures.check(CTkvs_PutKVS(shared, writerKey(writer, 4), nested, &error) == CT_statusOK, "put set");
    failures.check(CTkvs_PutKVSArray(shared, writerKey(writer, 5), sets, 3, &error) == CT_statusOK, "put sets");
    failures.check(CTkvs_PutStringArray(shared, writerKey(writer, 6), texts, 2, &error) == CT_statusOK,
                   "put texts");
    const CTsymbol removed[3] = {writerKey(writer, 2), writerKey(writer, 4), writerKey(writer, 5)};
    failures.check(CTkvs_Remove(shared, removed, 3, &error) == CT_statusOK, "remove");
    failures.check(CTkvs_PutInt(shared, writerKey(writer, 7), round, &error) == CT_statusOK, "put last round");
}

using Concurrency = SetTest;

TEST_F(Concurrency, PrivateSetsAndOneSharedSetFromManyThreads) {
    const CTkvs_ct shared = makeSet();
    typedCases();  // built before the threads start
    ThreadFailures failures;
    std::vector<int> rounds(kPrivateWorkers + kSharedWriters, 0);
    const Clock::time_point deadline = Clock::now() + kRunTime;
    auto goOn = [deadline](int done) { return done < kMinimumRounds || Clock::now() < deadline; };

    std::vector<std::thread> threads;
    for (int worker = 0; worker < kPrivateWorkers; ++worker) {
        threads.emplace_back([&, worker] {
            int& done = rounds[static_cast<size_t>(worker)];
            while (goOn(done)) {
                privateRound(shared, failures);
                ++done;
            }
        });
    }
    for (int writer = 0; writer < kSharedWriters; ++writer) {
        threads.emplace_back([&, writer] {
            int& done = rounds[static_cast<size_t>(kPrivateWorkers + writer)];
            CTkvs_ct nested = 0;
            CTerror error = 0;
            failures.check(CTkvs_Create(&nested, &error) == CT_statusOK, "create nested source");
            failures.check(CTkvs_PutInt(nested, kA, writer, &error) == CT_statusOK, "fill nested source");
            while (goOn(done)) {
                writerRound(shared, nested, writer, done, failures);
                ++done;
            }
            failures.check(CTkvs_Destroy(nested, &error) == CT_statusOK, "destroy nested source");
        });
    }
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(failures.count(), 0) << failures.report();
    for (int writer = 0; writer < kSharedWriters; ++writer) {
        const int done = rounds[static_cast<size_t>(kPrivateWorkers + writer)];
        ASSERT_GE(done, kMinimumRounds);
        EXPECT_EQ(intAt(shared, writerKey(writer, 1)), done - 1);
        EXPECT_EQ(intAt(shared, writerKey(writer, 7)), done - 1);
        CTint type = 0;
        CTerror error = 0;
        EXPECT_EQ(CTkvs_GetType(shared, writerKey(writer, 4), &type, &error), CT_statusWarning);
        EXPECT_EQ(CTkvs_GetType(shared, writerKey(writer, 6), &type, &error), CT_statusOK);
        EXPECT_EQ(type, VT_StringArray);
    }
    // Every private round merged one pair per row into the shared set.
    const std::vector<TypedCase>& rows = typedCases();
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_TRUE(rows[i].readsBack(shared, kPrivateKeys + static_cast<CTsymbol>(i))) << rows[i].name;
    }
    EXPECT_EQ(RYNkvs_GetNumPairs(shared),
              static_cast<CTint>(rows.size()) + 2 + kSharedWriters * 4);
}

}  // namespace
// Copies of one source merged at once into one set that is empty when they
// begin: each key still ends up once in the target.
TEST_F(Concurrency, CopiesIntoOneEmptySetKeepEachKeyOnce) {
    constexpr int kCopiers = 4;
    constexpr int kPairs = 40;
    const CTkvs_ct source = makeSet();
    CTerror error = 0;
    for (int i = 0; i < kPairs; ++i) ASSERT_EQ(CTkvs_PutInt(source, kPrivateKeys + i, i, &error), CT_statusOK);
    for (int round = 0; round < 50; ++round) {
        const CTkvs_ct target = makeSet();
        std::atomic<int> waiting{kCopiers};
        std::vector<std::thread> copiers;
        for (int copier = 0; copier < kCopiers; ++copier) {
            copiers.emplace_back([&] {
                CTerror copyError = 0;
                for (--waiting; waiting.load() > 0;) std::this_thread::yield();
                CTkvs_Copy(target, source, &copyError);
            });
        }
        for (std::thread& copier : copiers) copier.join();
        ASSERT_EQ(RYNkvs_GetNumPairs(target), kPairs) << "round " << round;
        destroy(target);
    }
}

// The live-set count while other threads create sets and destroy sets that
// other threads created: never below the sets alive throughout the call,
// never above what can be alive at once. The churn runs across many leaves
// of the handle table, which are detached and reused meanwhile: every set
// created must still be found by its destroy.
TEST_F(Concurrency, LiveSetCountStaysWithinWhatIsAliveDuringTheCall) {
    constexpr int kSteady = 10;
    constexpr int kChurners = 4;
    constexpr int kSlots = 8;
    for (int i = 0; i < kSteady; ++i) makeSet();
    const CTint steady = RYNkvs_GetNumKVS();
    // Half the churners only create, into the slots; the other half only
    // destroy what they take out of them. Each holds at most one set.
    const CTint most = steady + kChurners + kSlots;
    std::atomic<CTkvs_ct> slots[kSlots];
    for (std::atomic<CTkvs_ct>& slot : slots) slot = 0;
    std::atomic<bool> stop{false};
    ThreadFailures failures;
    std::vector<std::thread> churners;
    for (int churner = 0; churner < kChurners; ++churner) {
        churners.emplace_back([&, churner] {
            CTerror error = 0;
            const bool creates = churner % 2 == 0;
            for (unsigned turn = static_cast<unsigned>(churner); !stop.load(); ++turn) {
                std::atomic<CTkvs_ct>& slot = slots[turn % kSlots];
                if (creates) {
                    CTkvs_ct kvs = 0;
                    CTkvs_ct empty = 0;
                    failures.check(CTkvs_Create(&kvs, &error) == CT_statusOK, "create");
                    if (!slot.compare_exchange_strong(empty, kvs)) {
                        failures.check(CTkvs_Destroy(kvs, &error) == CT_statusOK, "destroy own");
                    }
                } else if (const CTkvs_ct old = slot.exchange(0); old != 0) {
                    failures.check(CTkvs_Destroy(old, &error) == CT_statusOK, "destroy another's");
                }
            }
        });
    }
    CTint lowest = steady;
    CTint highest = steady;
    const auto end = Clock::now() + std::chrono::milliseconds(400);
    for (int calls = 0; Clock::now() < end || calls < 1000; ++calls) {
        const CTint live = RYNkvs_GetNumKVS();
        lowest = std::min(lowest, live);
        highest = std::max(highest, live);
    }
    stop = true;
    for (std::thread& churner : churners) churner.join();
    CTerror error = 0;
    for (std::atomic<CTkvs_ct>& slot : slots) {
        if (slot.load() != 0) CTkvs_Destroy(slot.load(), &error);
    }
    EXPECT_GE(lowest, steady);
    EXPECT_LE(highest, most);
    EXPECT_EQ(failures.count(), 0) << failures.report();
}

}  // namespace coretest
