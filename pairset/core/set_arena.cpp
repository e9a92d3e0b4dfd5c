// SPDX-License-Identifier: MIT
#include "set_arena.h"

#include <algorithm>
#include <cstring>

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
    uint32_t& head = freeHeads_[size / kGranule - 1];
    usedBytes_ += size;
    if (head != 0) {
        auto* chunk = static_cast<unsigned char*>(chunkNamed(head - 1));
        FreeChunk entry;
        std::memcpy(&entry, chunk, sizeof entry);
        head = entry.next;
        if (name != nullptr) *name = entry.name;
        return chunk;
    }
    if (static_cast<size_t>(end_ - bump_) < size) {
        // A bigger chunk given back serves before a new block: space freed
        // in one size is not lost to the others.
        for (size_t larger = size / kGranule; larger < kClasses; ++larger) {
            if (freeHeads_[larger] == 0) continue;
            const uint32_t found = freeHeads_[larger] - 1;
            auto* chunk = static_cast<unsigned char*>(chunkNamed(found));
            FreeChunk entry;
            std::memcpy(&entry, chunk, sizeof entry);
            freeHeads_[larger] = entry.next;
            pushFree(chunk + size, found + static_cast<uint32_t>(size / kGranule), (larger + 1) * kGranule - size);
            if (name != nullptr) *name = found;
            return chunk;
        }
        if (!addBlock(size)) {
            usedBytes_ -= size;
            return nullptr;
        }
    }
    unsigned char* chunk = bump_;
    bump_ += size;
    if (name != nullptr) *name = nameInNewestBlock(chunk);
    return chunk;
}

void SetArena::give(void* chunk, size_t bytes) {
    const size_t size = chunkBytes(bytes);
    usedBytes_ -= size;
    pushFree(static_cast<unsigned char*>(chunk), nameOf(chunk), size);
}

void SetArena::pushFree(unsigned char* chunk, uint32_t name, size_t bytes) {
    uint32_t& head = freeHeads_[bytes / kGranule - 1];
    const FreeChunk entry{head, name};
    std::memcpy(chunk, &entry, sizeof entry);
    head = name + 1;
}

uint32_t SetArena::nameOf(const void* chunk, uint32_t& block) const {
    const auto* at = static_cast<const unsigned char*>(chunk);
    const auto holds = [this, at](uint32_t i) { return at >= blocks_[i].base && at < blocks_[i].base + blocks_[i].bytes; };
    uint32_t found = kNoName;
    if (block < blockCount_ && holds(block)) {
        found = block;
    } else if (block + 1 < blockCount_ && holds(block + 1)) {
        found = block + 1;
    } else {
        // Newest first: recent chunks are the ones asked about most.
        for (uint32_t i = blockCount_; i-- > 0;) {
            if (holds(i)) {
                found = i;
                break;
            }
        }
    }
    if (found == kNoName) return kNoName;
    block = found;
    return (found << kPlaceBits) | static_cast<uint32_t>((at - blocks_[found].base) / kGranule);
}

bool SetArena::addBlock(size_t atLeast) {
    if (blockCount_ == kMostBlocks) return false;
    size_t bytes = firstBlock_ != 0 ? firstBlock_ : kFirstBlock;
    if (blockCount_ != 0) {
        const size_t last = blocks_[blockCount_ - 1].bytes;
        bytes = heldBytes_ < kGrowAgainFrom ? std::min(2 * last, kSteadyBlock)
                                            : std::max(kSteadyBlock, heldBytes_ / 16 / kGranule * kGranule);
        bytes = std::min(bytes, kLargestBlock);
    }
    bytes = std::max(bytes, atLeast);
    if (blockCount_ == tableCapacity_) {
        const uint32_t capacity = tableCapacity_ == 0 ? kInlineBlocks : tableCapacity_ * 2;
        Block* grown = inlineBlocks_;
        if (tableCapacity_ != 0) {
            grown = static_cast<Block*>(core::allocate(capacity * sizeof(Block)));
            if (grown == nullptr) return false;
            std::memcpy(grown, blocks_, blockCount_ * sizeof(Block));
            if (blocks_ != inlineBlocks_) core::release(blocks_);
        }
        blocks_ = grown;
        tableCapacity_ = capacity;
    }
    auto* base = static_cast<unsigned char*>(core::allocate(bytes));
    if (base == nullptr) return false;
    // The end of the block left behind still serves smaller chunks.
    if (end_ - bump_ >= static_cast<ptrdiff_t>(kGranule)) {
        const size_t rest = static_cast<size_t>(end_ - bump_) / kGranule * kGranule;
        pushFree(bump_, nameOf(bump_), rest);
    }
    blocks_[blockCount_++] = Block{base, bytes};
    heldBytes_ += bytes;
    bump_ = base;
    end_ = base + bytes;
    return true;
}

void SetArena::expect(size_t bytes) {
    if (blockCount_ == 0) firstBlock_ = std::min(std::max(kFirstBlock, chunkBytes(bytes)), kLargestBlock);
}

void SetArena::releaseAll() {
    for (uint32_t i = 0; i < blockCount_; ++i) core::release(blocks_[i].base);
    if (blocks_ != inlineBlocks_) core::release(blocks_);
    blocks_ = nullptr;
    blockCount_ = 0;
    tableCapacity_ = 0;
    bump_ = nullptr;
    end_ = nullptr;
    heldBytes_ = 0;
    usedBytes_ = 0;
    firstBlock_ = 0;
    std::fill(std::begin(freeHeads_), std::end(freeHeads_), 0u);
}

}  // namespace pairset::core
