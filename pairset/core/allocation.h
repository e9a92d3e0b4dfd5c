/* SPDX-License-Identifier: MIT */
// Every heap block the library takes goes through here: value buffers,
// pairs, sets, registry records and nodes, key indexes, texts, images and
// the object layer's scratch. One path lets the library's tests make the
// Nth allocation fail and see that nothing is lost, leaked or thrown.
//
// The blocks are the C heap's, so a block from allocate() can be handed to
// a caller who frees it with RYNkvs_FreeBuffer (which calls release()).
#ifndef PAIRSET_CORE_ALLOCATION_H
#define PAIRSET_CORE_ALLOCATION_H

#include <cstddef>
#include <new>
#include <string>
#include <vector>

namespace pairset::core {

// As malloc, calloc, realloc and free; a null pointer when memory runs out.
// A request for 0 bytes still yields a block of its own.
void* allocate(size_t bytes);
void* allocateZeroed(size_t count, size_t width);
void* reallocate(void* block, size_t bytes);
void release(void* block);

// The test switch (reached through the test build's entry points only):
// from now on the nth allocation counted fails, only that one or every one
// from it on; nth 0 stops failing. Counting restarts at each call.
void failAllocations(size_t nth, bool fromThenOn);
// Lets allocations through, uncounted, while paused; the switch keeps its
// place for when it resumes.
void pauseAllocationFailures(bool paused);
size_t allocationsCounted();
size_t allocationsRefused();
// A test program that wraps the C heap lets the heap decide
// (letHeapDecide(true) gives the previous setting back) and asks
// refuseHeapAllocation() for every block of the process, which counts it:
// the C and C++ runtimes' own blocks fail as well, and none is counted
// twice. While the heap does not decide, refuseHeapAllocation() is false.
bool refuseHeapAllocation();
bool letHeapDecide(bool decides);

// The same path for the standard containers the library uses inside: a
// refusal throws std::bad_alloc, which the caller turns into an error.
template <typename T>
struct Allocator {
    using value_type = T;
    Allocator() = default;
    template <typename U>
    Allocator(const Allocator<U>&) noexcept {}
    T* allocate(size_t count) {
        if (count > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        void* block = core::allocate(count * sizeof(T));
        if (block == nullptr) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) noexcept { release(block); }
    template <typename U>
    bool operator==(const Allocator<U>&) const noexcept {
        return true;
    }
    template <typename U>
    bool operator!=(const Allocator<U>&) const noexcept {
        return false;
    }
};

template <typename Unit>
using Text = std::basic_string<Unit, std::char_traits<Unit>, Allocator<Unit>>;
using NarrowText = Text<char>;
using WideText = Text<wchar_t>;
using Utf16Text = Text<char16_t>;

template <typename T>
using Vector = std::vector<T, Allocator<T>>;

// Room beside a work stack that usually stays shallow, for its first
// elements: a container growing from one element to several takes them
// here and goes to allocate() only past it. Never given back piecemeal:
// the room lives as long as the container that uses it.
class InPlaceRoom {
public:
    InPlaceRoom(const InPlaceRoom&) = delete;
    InPlaceRoom& operator=(const InPlaceRoom&) = delete;

    // bytes aligned for align, or nullptr when they do not fit.
    void* take(size_t bytes, size_t align) {
        const size_t start = (used_ + align - 1) / align * align;
        if (start > size_ || bytes > size_ - start) return nullptr;
        used_ = start + bytes;
        return base_ + start;
    }
    bool holds(const void* block) const {
        const auto* at = static_cast<const unsigned char*>(block);
        return at >= base_ && at < base_ + size_;
    }

protected:
    InPlaceRoom(unsigned char* base, size_t size) : base_(base), size_(size) {}
    ~InPlaceRoom() = default;

private:
    unsigned char* base_;
    size_t size_;
    size_t used_ = 0;
};

// Room for a vector of T to grow through 1, 2 and 4 elements of it.
template <typename T>
class InPlaceRoomFor final : public InPlaceRoom {
public:
    InPlaceRoomFor() : InPlaceRoom(bytes_, sizeof bytes_) {}

private:
    alignas(T) unsigned char bytes_[7 * sizeof(T)];
};

// Allocator's path with the room first.
template <typename T>
struct InPlaceAllocator {
    using value_type = T;
    explicit InPlaceAllocator(InPlaceRoom& room) noexcept : room_(&room) {}
    template <typename U>
    InPlaceAllocator(const InPlaceAllocator<U>& other) noexcept : room_(other.room_) {}
    T* allocate(size_t count) {
        if (count > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        if (void* inRoom = room_->take(count * sizeof(T), alignof(T))) return static_cast<T*>(inRoom);
        void* block = core::allocate(count * sizeof(T));
        if (block == nullptr) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) noexcept {
        if (!room_->holds(block)) release(block);
    }
    template <typename U>
    bool operator==(const InPlaceAllocator<U>& other) const noexcept {
        return room_ == other.room_;
    }
    template <typename U>
    bool operator!=(const InPlaceAllocator<U>& other) const noexcept {
        return room_ != other.room_;
    }

    InPlaceRoom* room_;
};

// A vector whose first elements lie in a room of the caller's.
template <typename T>
using InPlaceVector = std::vector<T, InPlaceAllocator<T>>;

}  // namespace pairset::core

#endif
