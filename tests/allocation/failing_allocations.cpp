#include "failing_allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace allocation_test {
namespace {

std::atomic<bool> armed{false};
std::atomic<size_t> requestedCount{0};
std::atomic<size_t> refusedCount{0};
size_t failAt = 0;
FailingAllocations::Mode failMode = FailingAllocations::Mode::Once;

bool shouldFail() {
    if (!armed.load()) return false;
    const size_t number = ++requestedCount;
    const bool fail = failMode == FailingAllocations::Mode::Once ? number == failAt : number >= failAt;
    if (fail) ++refusedCount;
    return fail;
}

void* allocate(size_t bytes) {
    if (shouldFail()) throw std::bad_alloc();
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

}  // namespace

FailingAllocations::FailingAllocations(size_t nth, Mode mode) {
    failAt = nth;
    failMode = mode;
    requestedCount = 0;
    refusedCount = 0;
    armed = true;
}

FailingAllocations::~FailingAllocations() { armed = false; }

size_t FailingAllocations::requested() const { return requestedCount.load(); }

size_t FailingAllocations::refused() const { return refusedCount.load(); }

}  // namespace allocation_test

void* operator new(size_t bytes) { return allocation_test::allocate(bytes); }
void* operator new[](size_t bytes) { return allocation_test::allocate(bytes); }
void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
    try {
        return allocation_test::allocate(bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t bytes, const std::nothrow_t& tag) noexcept { return operator new(bytes, tag); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }
