// Heap bytes and allocations per pair: a set of 10,000 int pairs and the
// call-setup set, and the allocations of one call-setup round trip beside
// msgpack-c's and GVariant's.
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

// Heap bytes that the two sets held on the day these benchmarks were written
// (main at 8356578, glibc on x86-64): a change to the core must not raise
// them.
constexpr long long kTodayIntSetBytes = 640144;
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

// Handles are handed out in increasing order, one per set created, nested
// copies and a reader's temporary sets included: the gap between two fresh
// handles counts the sets created in between.
template <typename RoundTrip>
long long setsCreatedBy(RoundTrip roundTrip) {
    CTerror error = CT_errorNone;
    CTkvs_ct before = 0;
    CTkvs_ct after = 0;
    check(CTkvs_Create(&before, &error), "create");
    roundTrip();
    check(CTkvs_Create(&after, &error), "create");
    CTkvs_Destroy(before, &error);
    CTkvs_Destroy(after, &error);
    long long created = static_cast<long long>(after) - static_cast<long long>(before) - 1;
    if (before < CT_kvsReservedHandle && after > CT_kvsReservedHandle) --created;  // the handle never handed out
    return created;
}

void printSetRow(const char* what, const SetUsage& usage, int pairs, long long todayBytes) {
    const double bytesPerPair = static_cast<double>(usage.held.bytes) / pairs;
    const double today = static_cast<double>(todayBytes) / pairs;
    bench::printRow({what, std::to_string(pairs), std::to_string(usage.held.bytes),
                     bench::formatted("%.1f", bytesPerPair),
                     bench::formatted("%.2f", static_cast<double>(usage.held.allocations) / pairs),
                     usage.allReleased ? "yes" : "**no**", bench::formatted("≤ %.1f", today),
                     bench::verdict(bytesPerPair <= today)});
}

}  // namespace

int main() {
    constexpr int kIntPairs = 10000;
    const SetUsage ints = measureSet([] { return intPairSet(kIntPairs); });
    const SetUsage callSetup = measureSet(bench::buildPairsetSet);

    std::printf("## e. Memory\n\n");
    std::printf("Heap bytes (usable size of every live block) that a set holds once built, counted in-process "
                "by wrapping malloc, calloc, realloc and free. The call-setup set counts its pairs in all of "
                "its sets (%d). The target: no more bytes per pair than on main at 8356578.\n\n",
                bench::callSetupValueCount());
    bench::printTableHead({"set", "pairs", "heap bytes", "bytes per pair", "allocations per pair while building",
                           "all released on destroy", "target", "met"});
    printSetRow("10,000 int pairs", ints, kIntPairs, kTodayIntSetBytes);
    printSetRow("call-setup set", callSetup, bench::callSetupValueCount(), kTodayCallSetupBytes);
    std::printf("\nHeap allocations of one call-setup round trip: pairset (memory image) %lld, msgpack-c %lld, "
                "GVariant %lld. Sets that one pairset round trip creates: %lld, of which 10 remain until "
                "the end: the main set and its four nested sets on each side.\n\n",
                allocationsOf(bench::pairsetMemoryRoundTrip), allocationsOf(bench::msgpackRoundTrip),
                allocationsOf(bench::gvariantRoundTrip), setsCreatedBy(bench::pairsetMemoryRoundTrip));
    return 0;
}
