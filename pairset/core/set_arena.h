// SPDX-License-Identifier: MIT
// A set's own memory: its pair records and small values are drawn from
// blocks that the set owns instead of one heap block each. Blocks grow
// geometrically and go back to the heap whole when the set is cleared or
// destroyed. A chunk given back waits on a free list of its size and is the
// first one handed out again for that size, so a set that keeps replacing
// and removing values reuses its space instead of growing. Chunks never
// move: a pointer into one stays valid until the chunk is given back.
//
// The arena's bookkeeping lives at the start of its first block, taken on
// the first chunk: an empty set carries only a pointer and a size.
//
// The set's lock guards its arena.
#ifndef PAIRSET_CORE_SET_ARENA_H
#define PAIRSET_CORE_SET_ARENA_H

#include <cstddef>
#include <cstdint>

namespace pairset::core {

class SetArena {
public:
    // Chunks are multiples of this, aligned to it.
    static constexpr size_t kGranule = 8;
    // Larger values are kept on the C heap.
    static constexpr size_t kLargestChunk = 128;
    // A chunk's 32-bit name (its block and its place in it), for tables that
    // would rather not hold full pointers.
    static constexpr uint32_t kNoName = UINT32_MAX;

    // All members zero: an empty arena (set records start zero-filled).
    SetArena() = default;
    SetArena(const SetArena&) = delete;
    SetArena& operator=(const SetArena&) = delete;

    // A chunk of at least bytes (at most kLargestChunk), or nullptr when a new
    // block cannot be had; the arena is then as it was. name, if given,
    // receives the chunk's name.
    void* take(size_t bytes, uint32_t* name = nullptr) {
        const size_t size = chunkBytes(bytes);
        // Inline for the usual case, a set being filled: nothing of this size
        // given back, room left in the newest block.
        if (books_ == nullptr || books_->freeHeads[size / kGranule - 1] != 0 ||
            static_cast<size_t>(books_->end - books_->bump) < size) {
            return takeElsewhere(size, name);
        }
        Books& books = *books_;
        unsigned char* chunk = books.bump;
        books.bump += size;
        books.usedBytes += size;
        if (name != nullptr) *name = nameInNewestBlock(chunk);
        return chunk;
    }
    // Gives back a chunk taken with the same byte count.
    void give(void* chunk, size_t bytes);
    // Every block back to the heap: every chunk dies at once.
    void releaseAll();
    // Sizes the first block for bytes of chunks to come (a copy of a set
    // whose size is known, say); nothing once the arena has a block.
    void expect(size_t bytes);

    void* chunkNamed(uint32_t name) const {
        const Block& block = books_->blocks[name >> kPlaceBits];
        return block.base + static_cast<size_t>(name & kPlaceMask) * kGranule;
    }
    // The name of a chunk of this arena: a search over its blocks that
    // starts at block, which is left at the chunk's block (chunks met in
    // the order they were taken mostly lie in the same block or the next).
    uint32_t nameOf(const void* chunk, uint32_t& block) const;
    uint32_t nameOf(const void* chunk) const {
        uint32_t newest = blockCount() == 0 ? 0 : blockCount() - 1;
        return nameOf(chunk, newest);
    }

    // Bytes of the blocks held, and how many blocks; bytes of the chunks
    // handed out and not given back.
    size_t heldBytes() const { return books_ == nullptr ? 0 : books_->heldBytes; }
    size_t usedBytes() const { return books_ == nullptr ? 0 : books_->usedBytes; }
    uint32_t blockCount() const { return books_ == nullptr ? 0 : books_->blockCount; }

    static size_t chunkBytes(size_t bytes) {
        return bytes == 0 ? kGranule : (bytes + kGranule - 1) / kGranule * kGranule;
    }

private:
    static constexpr uint32_t kPlaceBits = 16;
    static constexpr uint32_t kPlaceMask = (1u << kPlaceBits) - 1;
    static constexpr size_t kClasses = kLargestChunk / kGranule;
    static constexpr uint32_t kInlineBlocks = 4;

    struct Block {
        unsigned char* base;
        size_t bytes;
    };
    // A chunk on a free list.
    struct FreeChunk {
        uint32_t next;
        uint32_t name;
    };

    // What the arena keeps while it holds blocks.
    struct alignas(kGranule) Books {
        unsigned char* bump;  // the rest of the newest block
        unsigned char* end;
        Block* blocks;  // inlineBlocks until a fifth block
        uint32_t blockCount;
        uint32_t tableCapacity;
        size_t heldBytes;
        size_t usedBytes;
        uint32_t freeHeads[kClasses];  // chunk name + 1; 0 for none
        Block inlineBlocks[kInlineBlocks];
    };
    static_assert(sizeof(Books) % kGranule == 0, "chunks after the books stay aligned");

    // take() from a free list or a new block; size is a chunk size.
    void* takeElsewhere(size_t size, uint32_t* name);
    uint32_t nameInNewestBlock(const unsigned char* chunk) const {
        const Block& block = books_->blocks[books_->blockCount - 1];
        return ((books_->blockCount - 1) << kPlaceBits) | static_cast<uint32_t>((chunk - block.base) / kGranule);
    }
    bool addBlock(size_t atLeast);
    bool addFirstBlock(size_t atLeast);
    void pushFree(unsigned char* chunk, uint32_t name, size_t bytes);

    Books* books_ = nullptr;  // at the start of the first block; null without blocks
    uint32_t firstBlock_ = 0;  // bytes of the first block's chunks; 0: the usual
};

}  // namespace pairset::core

#endif
