// SPDX-License-Identifier: MIT
// Sets destroyed while other threads are inside calls on them. Each such
// call must either complete on the set as it was or answer as it does for a
// handle that names no set; under the address checker any use of freed
// memory fails the test, under the thread checker any unordered access.
//
// Readers of a set and writers into it are still serialised by their
// callers: here the sets that threads read are never put into while shared,
// and the sets that threads put into are never read. Each shared set has
// been written to an image once before it is shared, so that the writers'
// walks find its cursor where they leave it and store nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core_test_support.h"

namespace coretest {
namespace {

using Clock = std::chrono::steady_clock;

constexpr CTsymbol kSeedKey = 0x00C00001;
constexpr CTsymbol kTextKey = 0x00C00002;
constexpr CTsymbol kNestedKey = 0x00C00003;
constexpr CTsymbol kArrayKey = 0x00C00004;
constexpr CTsymbol kCopyKey = 0x00C00005;
constexpr CTint kArrayLength = 64;

// A set whose every part tells its seed: an int, a nested set holding the
// seed, an int array filled with it.
CTkvs_ct seededSet(CTint seed) {
    CTerror error = CT_errorNone;
    CTkvs_ct kvs = 0;
    CTkvs_ct nested = 0;
    CTkvs_Create(&kvs, &error);
    CTkvs_Create(&nested, &error);
    CTkvs_PutInt(nested, kSeedKey, seed, &error);
    CTkvs_PutInt(kvs, kSeedKey, seed, &error);
    const CtText text = ct(u"shared set");
    CTkvs_PutString(kvs, kTextKey, text.c_str(), &error);
    CTkvs_PutKVS(kvs, kNestedKey, nested, &error);
    const std::vector<CTint> values(kArrayLength, seed);
    CTkvs_PutIntArray(kvs, kArrayKey, values.data(), kArrayLength, &error);
    CTkvs_Destroy(nested, &error);
    // Settles the cursors (outer and nested) where image writers leave them.
    CTbyte* image = nullptr;
    CTuint length = 0;
    RYNkvs_WriteToMemory(&image, kvs, &length, &error);
    RYNkvs_FreeBuffer(image);
    return kvs;
}

bool isGone(CTstatus status, CTerror error) { return status == CT_statusFail && error == CT_errorBadKVS; }

// The seed of a complete seeded set, or -1 when any part disagrees.
CTint seedOf(CTkvs_ct kvs) {
    CTerror error = CT_errorNone;
    CTint seed = -1;
    CTint nestedSeed = -2;
    CTkvs_ct nested = 0;
    CTint* values = nullptr;
    CTint count = 0;
    if (CTkvs_GetInt(kvs, kSeedKey, &seed, &error) != CT_statusOK) return -1;
    if (CTkvs_GetKVS(kvs, kNestedKey, &nested, &error) != CT_statusOK) return -1;
    if (CTkvs_GetInt(nested, kSeedKey, &nestedSeed, &error) != CT_statusOK || nestedSeed != seed) return -1;
    if (CTkvs_GetIntArray(kvs, kArrayKey, &values, &count, &error) != CT_statusOK || count != kArrayLength) return -1;
    for (CTint i = 0; i < count; ++i) {
        if (values[i] != seed) return -1;
    }
    return seed;
}

// One read of a shared set of the given seed by a thread that does not own
// it; its own set receives copies. Every answer must be the set's content
// or the answer for no set.
void readShared(CTkvs_ct shared, CTint seed, CTkvs_ct own, int what, ThreadFailures& failures) {
    CTerror error = CT_errorNone;
    switch (what) {
        case 0: {
            CTint value = 0;
            const CTstatus status = CTkvs_GetInt(shared, kSeedKey, &value, &error);
            failures.check((status == CT_statusOK && value == seed) || isGone(status, error), "int get");
            break;
        }
        case 1: {
            CTbyte* image = nullptr;
            CTuint length = 0;
            const CTstatus status = RYNkvs_WriteToMemory(&image, shared, &length, &error);
            if (status != CT_statusOK) {
                failures.check(isGone(status, error), "image write");
                break;
            }
            // The image is whole: read back, it shows the seed everywhere.
            CTkvs_ct copy = 0;
            CTkvs_Create(&copy, &error);
            failures.check(RYNkvs_ReadFromMemory(copy, image + 8, length - 8, &error) == CT_statusOK, "image read");
            failures.check(seedOf(copy) == seed, "image content");
            CTkvs_Destroy(copy, &error);
            RYNkvs_FreeBuffer(image);
            break;
        }
        case 2: {
            // A copy that found the set copies all of it, however soon it
            // is destroyed.
            const CTstatus status = CTkvs_Copy(own, shared, &error);
            failures.check(status == CT_statusOK || isGone(status, error), "copy");
            if (status == CT_statusOK) failures.check(seedOf(own) == seed, "copy content");
            break;
        }
        case 3: {
            // A nested copy of a source destroyed part-way is the failed copy
            // of step 6 of the set put: CT_errorNoMemory.
            const CTstatus status = CTkvs_PutKVS(own, kCopyKey, shared, &error);
            failures.check(status == CT_statusOK || isGone(status, error) ||
                               (status == CT_statusFail && error == CT_errorNoMemory),
                           "set put");
            if (status == CT_statusOK) {
                CTkvs_ct copy = 0;
                CTkvs_GetKVS(own, kCopyKey, &copy, &error);
                failures.check(seedOf(copy) == seed, "set put content");
            }
            break;
        }
        default: {
            CTkvs_ct nested = 0;
            const CTstatus status = CTkvs_GetKVS(shared, kNestedKey, &nested, &error);
            if (status != CT_statusOK) {
                failures.check(isGone(status, error), "nested get");
                break;
            }
            // The nested set dies with its outer set, perhaps right now.
            CTint value = 0;
            const CTstatus inner = CTkvs_GetInt(nested, kSeedKey, &value, &error);
            failures.check((inner == CT_statusOK && value == seed) || isGone(inner, error), "nested int get");
            break;
        }
    }
}

using SharedSets = SetTest;

TEST_F(SharedSets, DestroyWhileAnotherThreadReadsTheSet) {
    ThreadFailures failures;
    for (CTint round = 0; round < 60; ++round) {
        const CTkvs_ct shared = seededSet(round);
        std::atomic<bool> started{false};
        std::thread reader([&] {
            CTkvs_ct own = 0;
            CTerror error = CT_errorNone;
            CTkvs_Create(&own, &error);
            for (int call = 0; ValidateKVS(shared) == CT_errorNone || call < 5; ++call) {
                readShared(shared, round, own, call % 5, failures);
                started = true;
            }
            // Once the handle names no set, every call says so.
            for (int what = 0; what < 5; ++what) readShared(shared, -1000, own, what, failures);
            CTkvs_Destroy(own, &error);
        });
        while (!started) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::microseconds(50 * (round % 7)));
        CTerror error = CT_errorNone;
        EXPECT_EQ(CTkvs_Destroy(shared, &error), CT_statusOK);
        EXPECT_EQ(ValidateKVS(shared), CT_errorBadKVS) << "the handle stops naming the set at once";
        reader.join();
    }
    EXPECT_EQ(failures.count(), 0) << failures.report();
}

// Threads read, copy, write images of and destroy shared sets while others
// use them, and put into shared sets that others destroy.
TEST_F(SharedSets, StressOfUseAndDestructionAcrossThreads) {
    constexpr int kWorkers = 4;
    constexpr int kSlots = 3;
    constexpr auto kRunTime = std::chrono::milliseconds(600);
    std::atomic<CTint> nextSeed{1};
    // Slot i holds a shared set whose seed is known to the thread that
    // finds it through seeds[i]; a handle and its seed travel as one value.
    std::atomic<uint64_t> readSlots[kSlots];
    std::atomic<CTkvs_ct> putSlots[kSlots];
    for (int i = 0; i < kSlots; ++i) {
        const CTint seed = nextSeed++;
        readSlots[i] = static_cast<uint64_t>(seed) << 32 | seededSet(seed);
        CTkvs_ct target = 0;
        CTerror error = CT_errorNone;
        CTkvs_Create(&target, &error);
        putSlots[i] = target;
    }
    ThreadFailures failures;
    std::atomic<long> calls{0};
    const auto end = Clock::now() + kRunTime;
    std::vector<std::thread> workers;
    for (int worker = 0; worker < kWorkers; ++worker) {
        workers.emplace_back([&, worker] {
            std::mt19937 engine(static_cast<unsigned>(worker) + 7);
            CTkvs_ct own = 0;
            CTerror error = CT_errorNone;
            CTkvs_Create(&own, &error);
            long done = 0;
            while (Clock::now() < end || done < 50) {
                const int slot = static_cast<int>(engine() % kSlots);
                const uint32_t action = static_cast<uint32_t>(engine() % 20);
                if (action < 12) {
                    const uint64_t entry = readSlots[slot].load();
                    readShared(static_cast<CTkvs_ct>(entry), static_cast<CTint>(entry >> 32), own,
                               static_cast<int>(action % 5), failures);
                } else if (action < 17) {
                    const CTkvs_ct target = putSlots[slot].load();
                    const auto key = static_cast<CTsymbol>(0x00C10000 + worker * 16 + action);
                    const CTstatus status = action % 2 == 0 ? CTkvs_PutInt(target, key, worker, &error)
                                                            : CTkvs_PutKVS(target, key, own, &error);
                    failures.check(status == CT_statusOK || isGone(status, error), "put into a shared set");
                } else if (action < 19) {
                    const CTint seed = nextSeed++;
                    const uint64_t old = readSlots[slot].exchange(static_cast<uint64_t>(seed) << 32 | seededSet(seed));
                    failures.check(CTkvs_Destroy(static_cast<CTkvs_ct>(old), &error) == CT_statusOK, "destroy read set");
                } else {
                    CTkvs_ct fresh = 0;
                    CTkvs_Create(&fresh, &error);
                    const CTkvs_ct old = putSlots[slot].exchange(fresh);
                    failures.check(CTkvs_Destroy(old, &error) == CT_statusOK, "destroy put set");
                }
                // Keeps the own set small: it takes copy after copy.
                if (++done % 16 == 0) CTkvs_Clear(own, &error);
            }
            calls += done;
            CTkvs_Destroy(own, &error);
        });
    }
    for (std::thread& worker : workers) worker.join();
    CTerror error = CT_errorNone;
    for (int i = 0; i < kSlots; ++i) {
        EXPECT_EQ(CTkvs_Destroy(static_cast<CTkvs_ct>(readSlots[i].load()), &error), CT_statusOK);
        EXPECT_EQ(CTkvs_Destroy(putSlots[i].load(), &error), CT_statusOK);
    }
    EXPECT_EQ(failures.count(), 0) << failures.report();
    EXPECT_GT(calls.load(), 0);
}

}  // namespace
}  // namespace coretest
