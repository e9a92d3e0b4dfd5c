// SPDX-License-Identifier: MIT
#include "set_arena.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "allocation.h"

namespace pairset::core {
namespace {

// Small sets fit their first block or two; a big set's blocks stop growing
// at kSteadyBlock so that the unused end of the newest block stays a small
// share, until the set is so big that the count of blocks matters more.
constexpr size_t kFirstBlock = 256;
constexpr size_t kSteadyBlock = 16 * 1024;
constexpr size_t kGrowAgainFrom = 1024 * 1024;
constexpr size_t kLargestBlock = size_t{1} << (16 + 3);  // a name's place counts granules in 16 bits
constexpr uint32_t kMostBlocks = 0xFFFF;

}  // namespace

void* SetArena::takeElsewhere(size_t size, uint32_t* name) {
    if (books_ == nullptr && !addFirstBlock(size)) return nullptr;
    Books& books = *books_;
    uint32_t& head = books.freeHeads[size / kGranule - 1];
    books.usedBytes += size;
    if (head != 0) {
        auto* chunk = static_cast<unsigned char*>(chunkNamed(head - 1));
        FreeChunk entry;
        std::memcpy(&entry, chunk, sizeof entry);
        head = entry.next;
        if (name != nullptr) *name = entry.name;
        return chunk;
    }
    if (static_cast<size_t>(books.end - books.bump) < size) {
        // A bigger chunk given back serves before a new block: space freed
        // in one size is not lost to the others.
        for (size_t larger = size / kGranule; larger < kClasses; ++larger) {
            if (books.freeHeads[larger] == 0) continue;
            const uint32_t found = books.freeHeads[larger] - 1;
            auto* chunk = static_cast<unsigned char*>(chunkNamed(found));
            FreeChunk entry;
            std::memcpy(&entry, chunk, sizeof entry);
            books.freeHeads[larger] = entry.next;
            pushFree(chunk + size, found + static_cast<uint32_t>(size / kGranule), (larger + 1) * kGranule - size);
            if (name != nullptr) *name = found;
            return chunk;
        }
        if (!addBlock(size)) {
            books.usedBytes -= size;
            return nullptr;
        }
    }
    unsigned char* chunk = books.bump;
    books.bump += size;
    if (name != nullptr) *name = nameInNewestBlock(chunk);
    return chunk;
}

void SetArena::give(void* chunk, size_t bytes) {
    const size_t size = chunkBytes(bytes);
    books_->usedBytes -= size;
    pushFree(static_cast<unsigned char*>(chunk), nameOf(chunk), size);
}

void SetArena::pushFree(unsigned char* chunk, uint32_t name, size_t bytes) {
    uint32_t& head = books_->freeHeads[bytes / kGranule - 1];
    const FreeChunk entry{head, name};
    std::memcpy(chunk, &entry, sizeof entry);
    head = name + 1;
}

uint32_t SetArena::nameOf(const void* chunk, uint32_t& block) const {
    if (books_ == nullptr) return kNoName;
    const Block* blocks = books_->blocks;
    const uint32_t count = books_->blockCount;
    const auto* at = static_cast<const unsigned char*>(chunk);
    const auto holds = [blocks, at](uint32_t i) {
        return at >= blocks[i].base && at < blocks[i].base + blocks[i].bytes;
    };
    uint32_t found = kNoName;
    if (block < count && holds(block)) {
        found = block;
    } else if (block + 1 < count && holds(block + 1)) {
        found = block + 1;
    } else {
        // Newest first: recent chunks are the ones asked about most.
        for (uint32_t i = count; i-- > 0;) {
            if (holds(i)) {
                found = i;
                break;
            }
        }
    }
    if (found == kNoName) return kNoName;
    block = found;
    return (found << kPlaceBits) | static_cast<uint32_t>((at - blocks[found].base) / kGranule);
}

// The books go first in the block, its chunks after them.
bool SetArena::addFirstBlock(size_t atLeast) {
    const size_t bytes = sizeof(Books) + std::max(firstBlock_ != 0 ? size_t{firstBlock_} : kFirstBlock, atLeast);
    auto* base = static_cast<unsigned char*>(core::allocate(bytes));
    if (base == nullptr) return false;
    auto* books = new (base) Books();
    books->blocks = books->inlineBlocks;
    books->tableCapacity = kInlineBlocks;
    books->blocks[0] = Block{base, bytes};
    books->blockCount = 1;
    books->heldBytes = bytes;
    books->bump = base + sizeof(Books);
    books->end = base + bytes;
    books_ = books;
    return true;
}

bool SetArena::addBlock(size_t atLeast) {
    Books& books = *books_;
    if (books.blockCount == kMostBlocks) return false;
    const size_t last = books.blocks[books.blockCount - 1].bytes;
    const size_t held = books.heldBytes;
    size_t bytes = held < kGrowAgainFrom ? std::min(2 * last, kSteadyBlock)
                                         : std::max(kSteadyBlock, held / 16 / kGranule * kGranule);
    bytes = std::max(std::min(bytes, kLargestBlock), atLeast);
    if (books.blockCount == books.tableCapacity) {
        const uint32_t capacity = books.tableCapacity * 2;
        auto* grown = static_cast<Block*>(core::allocate(capacity * sizeof(Block)));
        if (grown == nullptr) return false;
        std::memcpy(grown, books.blocks, books.blockCount * sizeof(Block));
        if (books.blocks != books.inlineBlocks) core::release(books.blocks);
        books.blocks = grown;
        books.tableCapacity = capacity;
    }
    auto* base = static_cast<unsigned char*>(core::allocate(bytes));
    if (base == nullptr) return false;
    // The end of the block left behind still serves smaller chunks.
    if (books.end - books.bump >= static_cast<ptrdiff_t>(kGranule)) {
        const size_t rest = static_cast<size_t>(books.end - books.bump) / kGranule * kGranule;
        pushFree(books.bump, nameOf(books.bump), rest);
    }
    books.blocks[books.blockCount++] = Block{base, bytes};
    books.heldBytes += bytes;
    books.bump = base;
    books.end = base + bytes;
    return true;
}

void SetArena::expect(size_t bytes) {
    if (books_ == nullptr) {
        firstBlock_ = static_cast<uint32_t>(
            std::min(std::max(kFirstBlock, chunkBytes(bytes)), kLargestBlock - sizeof(Books)));
    }
}

void SetArena::releaseAll() {
    if (books_ != nullptr) {
        // The books lie in the first block: it goes last.
        Books& books = *books_;
        for (uint32_t i = 1; i < books.blockCount; ++i) core::release(books.blocks[i].base);
        if (books.blocks != books.inlineBlocks) core::release(books.blocks);
        core::release(books_);
        books_ = nullptr;
    }
    firstBlock_ = 0;
}

}  // namespace pairset::core
