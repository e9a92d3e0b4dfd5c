// SPDX-License-Identifier: MIT
// Heap bytes and allocations per pair: a set of 10,000 int pairs (beside a
// libbson document and a FlexBuffers buffer of the same pairs) and the
// call-setup set, and the allocations of one call-setup round trip beside the
// peers'.
//
// This program counts in-process: it defines malloc, calloc, realloc, the
// aligned allocations and free over glibc's own entry points, so every allocation of the library, of the
// C++ run-time and of the peers passes through the counters. That is why it
// is a program of its own: the other programs time an unwrapped heap.
#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "call_setup.h"
#include "harness.h"
#include "pairset.h"
#include "peers.h"

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<long long> liveBytes{0};
std::atomic<long long> allocations{0};

void counted(void* block) {
    if (block == nullptr) return;
    liveBytes.fetch_add(static_cast<long long>(malloc_usable_size(block)), std::memory_order_relaxed);
    allocations.fetch_add(1, std::memory_order_relaxed);
}

void uncounted(void* block) {
    if (block == nullptr) return;
    liveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(block)), std::memory_order_relaxed);
}

}  // namespace

extern "C" {
void* malloc(size_t size) noexcept {
    void* block = __libc_malloc(size);
    counted(block);
    return block;
}

void* calloc(size_t count, size_t size) noexcept {
    void* block = __libc_calloc(count, size);
    counted(block);
    return block;
}

void* realloc(void* block, size_t size) noexcept {
    const long long before = block != nullptr ? static_cast<long long>(malloc_usable_size(block)) : 0;
    void* moved = __libc_realloc(block, size);
    if (moved == nullptr) {
        if (size == 0) liveBytes.fetch_sub(before, std::memory_order_relaxed);  // glibc freed the block
        return nullptr;
    }
    liveBytes.fetch_add(static_cast<long long>(malloc_usable_size(moved)) - before, std::memory_order_relaxed);
    allocations.fetch_add(1, std::memory_order_relaxed);
    return moved;
}

// Aligned allocations (C++ aligned new among them) end in free too: they
// must be counted on the way in.
void* memalign(size_t alignment, size_t size) noexcept {
    void* block = __libc_memalign(alignment, size);
    counted(block);
    return block;
}

void* aligned_alloc(size_t alignment, size_t size) noexcept { return memalign(alignment, size); }

int posix_memalign(void** result, size_t alignment, size_t size) noexcept {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* block = memalign(alignment, size);
    if (block == nullptr) return ENOMEM;
    *result = block;
    return 0;
}

void free(void* block) noexcept {
    uncounted(block);
    __libc_free(block);
}
}

namespace {

// The targets: heap bytes per int pair in a 10,000-pair set, and heap
// allocations per call-setup round trip. The call-setup set must not hold
// more than it did on main at 8356578 (glibc on x86-64).
constexpr double kMaxBytesPerIntPair = 48.0;
constexpr long long kMaxRoundTripAllocations = 40;
constexpr long long kTodayCallSetupBytes = 4320;

struct Usage {
    long long bytes;
    long long allocations;
};

Usage usageNow() { return {liveBytes.load(), allocations.load()}; }

Usage usageSince(const Usage& start) {
    const Usage now = usageNow();
    return {now.bytes - start.bytes, now.allocations - start.allocations};
}

void check(CTstatus status, const char* what) { bench::require(status == CT_statusOK, what); }

CTkvs_ct intPairSet(int count) {
    CTerror error = CT_errorNone;
    CTkvs_ct kvs = 0;
    check(CTkvs_Create(&kvs, &error), "create");
    for (int key = 1; key <= count; ++key) check(CTkvs_PutInt(kvs, static_cast<CTsymbol>(key), key, &error), "put");
    return kvs;
}

// What building a set leaves on the heap, and whether destroying it gives
// all of that back.
struct SetUsage {
    Usage held;
    bool allReleased;
};

template <typename Build>
SetUsage measureSet(Build build) {
    CTerror error = CT_errorNone;
    CTkvs_Destroy(build(), &error);  // first use of the registry and the run-time out of the way
    const Usage start = usageNow();
    const CTkvs_ct kvs = build();
    const Usage held = usageSince(start);
    check(CTkvs_Destroy(kvs, &error), "destroy");
    return {held, usageSince(start).bytes == 0};
}

template <typename RoundTrip>
long long allocationsOf(RoundTrip roundTrip) {
    roundTrip();
    const Usage start = usageNow();
    bench::require(roundTrip() == bench::contentChecksum(), "round trip read back the content");
    return usageSince(start).allocations;
}

// What a peer's document of count int pairs holds once built, and whether
// its release gives all of it back.
SetUsage measurePeer(void* (*build)(int), void (*release)(void*), int count) {
    release(build(count));
    const Usage start = usageNow();
    void* document = build(count);
    const Usage held = usageSince(start);
    release(document);
    return {held, usageSince(start).bytes == 0};
}

void printSetRow(const char* what, const SetUsage& usage, int pairs, double maxBytesPerPair) {
    const double bytesPerPair = static_cast<double>(usage.held.bytes) / pairs;
    std::string target;
    std::string met;
    if (maxBytesPerPair > 0) {
        target = bench::formatted("≤ %.1f", maxBytesPerPair);
        met = bench::verdict(bytesPerPair <= maxBytesPerPair);
    }
    bench::printRow({what, std::to_string(pairs), std::to_string(usage.held.bytes),
                     bench::formatted("%.1f", bytesPerPair),
                     bench::formatted("%.2f", static_cast<double>(usage.held.allocations) / pairs),
                     usage.allReleased ? "yes" : "**no**", target, met});
}

}  // namespace

int main() {
    constexpr int kIntPairs = 10000;
    const SetUsage ints = measureSet([] { return intPairSet(kIntPairs); });
    const SetUsage bsonInts = measurePeer(bench::bsonIntPairs, bench::bsonRelease, kIntPairs);
    const SetUsage flexInts = measurePeer(bench::flexbuffersIntPairs, bench::flexbuffersRelease, kIntPairs);
    const SetUsage callSetup = measureSet(bench::buildPairsetSet);

    std::printf("## e. Memory\n\n");
    std::printf("Heap bytes (usable size of every live block) that a set holds once built, counted in-process "
                "by wrapping malloc, calloc, realloc and free. The call-setup set counts its pairs in all of "
                "its sets (%d). The peers hold the same int pairs as a libbson document still open for "
                "appending (keys as 8 hex digits) and as a finished FlexBuffers buffer: documents that are "
                "read, not sets that are changed in place.\n\n",
                bench::callSetupValueCount());
    bench::printTableHead({"set", "pairs", "heap bytes", "bytes per pair", "allocations per pair while building",
                           "all released", "target", "met"});
    printSetRow("pairset, 10,000 int pairs", ints, kIntPairs, kMaxBytesPerIntPair);
    printSetRow("libbson, 10,000 int pairs", bsonInts, kIntPairs, 0);
    printSetRow("FlexBuffers, 10,000 int pairs", flexInts, kIntPairs, 0);
    printSetRow("pairset, call-setup set", callSetup, bench::callSetupValueCount(),
                static_cast<double>(kTodayCallSetupBytes) / bench::callSetupValueCount());

    const long long pairsetAllocations = allocationsOf(bench::pairsetMemoryRoundTrip);
    std::printf("\nHeap allocations of one call-setup round trip; pairset creates %lld sets in one, of which 10 "
                "remain until the end: the main set and its four nested sets on each side.\n\n",
                bench::setsCreatedBy(bench::pairsetMemoryRoundTrip));
    bench::printTableHead({"contender", "allocations per round trip", "target", "met"});
    bench::printRow({"pairset, memory image", std::to_string(pairsetAllocations),
                     "≤ " + std::to_string(kMaxRoundTripAllocations),
                     bench::verdict(pairsetAllocations <= kMaxRoundTripAllocations)});
    const struct {
        const char* name;
        uint64_t (*roundTrip)();
    } peers[] = {{"msgpack-c", bench::msgpackRoundTrip},
                 {"GVariant", bench::gvariantRoundTrip},
                 {"libbson", bench::bsonRoundTrip},
                 {"FlexBuffers", bench::flexbuffersRoundTrip}};
    for (const auto& peer : peers) bench::printRow({peer.name, std::to_string(allocationsOf(peer.roundTrip)), "", ""});
    std::printf("\n");
    return 0;
}
