// SPDX-License-Identifier: MIT
// Wraps the C heap of the whole test program (ELF platforms): malloc,
// calloc, realloc and operator new ask the library's allocation switch
// before every block, so that a lack of memory also strikes inside the C
// library (locale conversions, FILE buffers) and the C++ runtime (the
// standard strings and containers of the object layer), not only on the
// library's own path. The blocks themselves come from the next heap in the
// lookup order: the C library's, or a sanitizer's. The wrapper also keeps
// the bytes in use and their peak (failing_heap.h).
#include "failing_heap.h"

#include <dlfcn.h>
#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "test_hooks.h"

namespace {

using MallocFunction = void* (*)(size_t);
using CallocFunction = void* (*)(size_t, size_t);
using ReallocFunction = void* (*)(void*, size_t);
using FreeFunction = void (*)(void*);

MallocFunction nextMalloc = nullptr;
CallocFunction nextCalloc = nullptr;
ReallocFunction nextRealloc = nullptr;
FreeFunction nextFree = nullptr;

// Until this file's static object is made, blocks come from here
// and are never given back: a sanitizer's heap cannot serve them before it
// has set itself up, and dlsym asks for blocks while the next heap is being
// looked up. Each block starts with its size, for realloc.
constexpr size_t kBootstrapHead = alignof(std::max_align_t);
alignas(std::max_align_t) unsigned char bootstrap[1 << 20];
size_t bootstrapUsed = 0;
bool resolving = false;

bool fromBootstrap(const void* block) {
    const auto* byte = static_cast<const unsigned char*>(block);
    return byte >= bootstrap && byte < bootstrap + sizeof bootstrap;
}

void* bootstrapBlock(size_t bytes) {
    const size_t rounded =
        kBootstrapHead + (bytes + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
    if (rounded > sizeof bootstrap - bootstrapUsed) return nullptr;
    unsigned char* block = bootstrap + bootstrapUsed;
    bootstrapUsed += rounded;
    std::memcpy(block, &bytes, sizeof bytes);
    return block + kBootstrapHead;
}

size_t bootstrapSize(const void* block) {
    size_t bytes = 0;
    std::memcpy(&bytes, static_cast<const unsigned char*>(block) - kBootstrapHead, sizeof bytes);
    return bytes;
}

bool resolve() {
    if (nextFree != nullptr) return true;
    if (resolving) return false;
    resolving = true;
    nextMalloc = reinterpret_cast<MallocFunction>(dlsym(RTLD_NEXT, "malloc"));
    nextCalloc = reinterpret_cast<CallocFunction>(dlsym(RTLD_NEXT, "calloc"));
    nextRealloc = reinterpret_cast<ReallocFunction>(dlsym(RTLD_NEXT, "realloc"));
    nextFree = reinterpret_cast<FreeFunction>(dlsym(RTLD_NEXT, "free"));
    resolving = false;
    if (nextMalloc == nullptr || nextCalloc == nullptr || nextRealloc == nullptr || nextFree == nullptr) std::abort();
    return true;
}

// Off until this file's static object is made: the next heap serves blocks
// and the library counts them only then.
std::atomic<bool> wrapping{false};

// Signed: a sanitizer's own functions (strdup, say) make blocks that pass
// the wrapper by, and freeing one here takes it off a count it never was on.
std::atomic<long long> inUse{0};
std::atomic<long long> peak{0};

long long sizeOf(void* block) { return static_cast<long long>(malloc_usable_size(block)); }

void* counted(void* block) {
    if (block == nullptr) return nullptr;
    const long long now = inUse.fetch_add(sizeOf(block)) + sizeOf(block);
    long long seen = peak.load(std::memory_order_relaxed);
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    return block;
}

void uncounted(void* block) {
    if (block != nullptr) inUse.fetch_sub(sizeOf(block));
}

bool refuse() {
    if (pairset_internal_RefuseHeapAllocation() == 0) return false;
    errno = ENOMEM;
    return true;
}

struct TakeOver {
    TakeOver() {
        resolve();
        wrapping = true;
        pairset_internal_LetHeapDecide(1);
    }
} takeOver;

}  // namespace

namespace allocation_test {

long long heapPeakSinceReset() { return peak.load(); }

void resetHeapPeak() { peak = inUse.load(); }

long long heapInUse() { return inUse.load(); }

}  // namespace allocation_test

extern "C" {

void* malloc(size_t bytes) {
    if (!wrapping.load(std::memory_order_relaxed) || !resolve()) return bootstrapBlock(bytes);
    return refuse() ? nullptr : counted(nextMalloc(bytes));
}

void* calloc(size_t count, size_t width) {
    if (!wrapping.load(std::memory_order_relaxed) || !resolve()) {
        if (width != 0 && count > static_cast<size_t>(-1) / width) return nullptr;
        return bootstrapBlock(count * width);  // never used before: zero
    }
    return refuse() ? nullptr : counted(nextCalloc(count, width));
}

void* realloc(void* block, size_t bytes) {
    if (fromBootstrap(block)) {
        void* moved = malloc(bytes);
        if (moved != nullptr) std::memcpy(moved, block, bootstrapSize(block) < bytes ? bootstrapSize(block) : bytes);
        return moved;
    }
    if (!wrapping.load(std::memory_order_relaxed)) {
        if (block == nullptr) return malloc(bytes);
        std::abort();  // a block of the next heap before the wrapper took over
    }
    resolve();
    if (refuse()) return nullptr;
    // Counted as given back first: the old block may be gone afterwards.
    const long long before = block == nullptr ? 0 : sizeOf(block);
    void* moved = nextRealloc(block, bytes);
    if (moved == nullptr && bytes != 0) return nullptr;
    inUse.fetch_sub(before);
    return counted(moved);
}

void free(void* block) {
    if (block == nullptr || fromBootstrap(block)) return;
    resolve();
    uncounted(block);
    nextFree(block);
}

}  // extern "C"

// operator new on malloc, so that a sanitizer's own operator new does not
// pass the switch by.
void* operator new(size_t bytes) {
    void* block = malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}
void* operator new[](size_t bytes) { return operator new(bytes); }
void* operator new(size_t bytes, const std::nothrow_t&) noexcept { return malloc(bytes == 0 ? 1 : bytes); }
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept { return malloc(bytes == 0 ? 1 : bytes); }
void operator delete(void* block) noexcept { free(block); }
void operator delete[](void* block) noexcept { free(block); }
void operator delete(void* block, size_t) noexcept { free(block); }
void operator delete[](void* block, size_t) noexcept { free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { free(block); }
