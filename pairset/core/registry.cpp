// SPDX-License-Identifier: MIT
// Handles come from a counter that starts at 0, only increases and wraps
// from 0xFFFFFFFF to 0. 0 and CT_kvsReservedHandle are never handed out, and
// after a wrap the handles of live sets are stepped over, so a destroyed
// set's handle is not seen again until the counter has gone all the way round.
//
// The table is a three-level radix tree over the 32 handle bits. Lookups walk
// it with atomic loads only. A creation takes the next number from an atomic
// counter and claims its entry with a compare-and-swap, so threads creating
// at once do not queue; an entry still held by a live set (after a wrap)
// refuses the swap and the next number is tried. A removal takes its entry
// out with one compare-and-swap. Neither writes anything that threads
// working on their own sets share, apart from the counter and the entries.
// The ACE mutex serialises what is rare: new nodes, the sweeps that detach
// leaves the counter has left once they are empty, and the whole-table
// queries. Nodes and set records that fall empty are kept for reuse rather
// than freed, so a reader that loaded a pointer just before a removal still
// reads a node or a record, and the handle check in holdSet answers for it.
//
// Each thread keeps a few free records of its own, so that creating and
// destroying sets on one thread neither locks nor writes anything shared.
// The cache is the thread's exit value, which the platform hands back when
// the thread ends; its records then go to the shared free lists.
#include "registry.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>

#include "allocation.h"
#include "kvs_set.h"
#include "platform.h"

namespace pairset::core {
namespace {

constexpr size_t kCacheLine = 64;
// Processors fetch neighbouring lines in pairs: what threads write apart is
// kept a pair of lines apart.
constexpr size_t kLinePair = 2 * kCacheLine;
constexpr unsigned kLeafBits = 12;
constexpr unsigned kMiddleBits = 10;
constexpr unsigned kTopBits = 32 - kLeafBits - kMiddleBits;
constexpr uint32_t kLeafSize = 1u << kLeafBits;
constexpr uint32_t kMiddleSize = 1u << kMiddleBits;
constexpr uint32_t kTopSize = 1u << kTopBits;

// Records waiting for reuse and the live count are kept in
// shards, a cache line each, dealt out to threads in turn, so that threads
// working at once do not all write the same line.
constexpr size_t kShards = 16;

// A set's life word: its handle in the high half; in the low half the
// registered flag and the number of calls holding it.
constexpr uint64_t kRegistered = 0x80000000u;
constexpr uint64_t kHoldMask = kRegistered - 1;
// The bits that name the set a lookup wants: handle and registered flag.
constexpr uint64_t kIdentityMask = ~uint64_t{0} << 31;

std::atomic<size_t> shardsDealt{0};

size_t dealShard() { return shardsDealt.fetch_add(1, std::memory_order_relaxed) % kShards; }

// Constant-initialised (0: none dealt yet), so that reading it needs no
// guard of its own.
thread_local size_t threadShardPlusOne = 0;

size_t threadShard() {
    size_t plusOne = threadShardPlusOne;
    if (plusOne == 0) threadShardPlusOne = plusOne = dealShard() + 1;
    return plusOne - 1;
}

// A shard's count is its creations minus its removals, kept above kCountBias
// so that it never borrows from kFrozen; a set created on one thread may be
// destroyed on another, so only the sum means anything. kFrozen is set on
// every shard while that sum is taken, and changes made meanwhile wait for
// it to clear: every change then falls before or after one moment.
constexpr uint64_t kFrozen = uint64_t{1} << 63;
constexpr uint64_t kCountBias = uint64_t{1} << 61;

struct Leaf;

// Leaves entered by creations of the shard's threads without the mutex.
constexpr size_t kEnterSlots = 4;

struct alignas(kLinePair) Shard {
    std::atomic<KvsSet*> freeRecords{nullptr};
    std::atomic<Leaf*> entering[kEnterSlots] = {};
    std::atomic<uint64_t> live{kCountBias};
    // Serialises the taking of records from this shard; giving back needs
    // no lock.
    platform::RegistryMutex takeLock;
};

constexpr uint64_t lifeOf(CTkvs_ct handle) { return static_cast<uint64_t>(handle) << 32 | kRegistered; }

uint32_t topIndex(CTkvs_ct handle) { return handle >> (kLeafBits + kMiddleBits); }
uint32_t middleIndex(CTkvs_ct handle) { return (handle >> kLeafBits) & (kMiddleSize - 1); }
// Within a leaf, neighbouring handles lie on different pairs of cache lines
// (sixteen entries apart, a pair holding handles 256 apart): sets created
// one after another, often by different threads, then do not make each
// other's creations and lookups miss.
constexpr unsigned kLineBits = 4;
uint32_t leafIndex(CTkvs_ct handle) {
    const uint32_t low = handle & (kLeafSize - 1);
    return (low << kLineBits | low >> (kLeafBits - kLineBits)) & (kLeafSize - 1);
}

// Free records a thread keeps for itself; more go to its shard. The cache
// is a chain through the records' free-record field, its length kept in
// the first record's pair count (unused while the record is free).
constexpr int32_t kCachedRecords = 32;

void handOverRecordCache(void* firstRecord);

// Set records come in slabs, each record on cache lines of its own: the
// records of sets that different threads work on never share a line. The
// slab's own bookkeeping lies just before its first record.
constexpr size_t kRecordStride = (sizeof(KvsSet) + kCacheLine - 1) / kCacheLine * kCacheLine;
constexpr size_t kSlabRecords = 16;
// Every set, empty ones too, has a record: what grows with use belongs in
// the set's blocks.
static_assert(kRecordStride <= 2 * kCacheLine, "a set record fits two cache lines");

struct Slab {
    void* block;  // as allocated
    Slab* next;
    KvsSet* record(size_t i) {
        return reinterpret_cast<KvsSet*>(reinterpret_cast<unsigned char*>(this + 1) + i * kRecordStride);
    }
};

constexpr size_t kSlabBytes = sizeof(Slab) + kCacheLine - 1 + kSlabRecords * kRecordStride;

// Leaves detached per sweep; a sweep runs when a leaf is attached.
constexpr int kLeavesSwept = 2;

struct Leaf {
    std::atomic<KvsSet*> sets[kLeafSize];
    // Set while a sweep decides whether to detach it: creations then go
    // through the mutex.
    std::atomic<bool> closing;
    // Guarded by the mutex: the first handle it holds, and its place in the
    // list of attached leaves that sweeps go round.
    CTkvs_ct first;
    Leaf* prevAttached;
    Leaf* nextAttached;
    Leaf* nextFree;
};

enum class Claim { Written, Taken, NoMemory };

struct Middle {
    std::atomic<Leaf*> leaves[kMiddleSize];
    uint32_t used;  // leaves attached; guarded by the mutex
    Middle* nextFree;
};

// Unused nodes and records, kept for reuse; released only at unload.
template <typename Node>
class NodePool {
public:
    ~NodePool() {
        while (free_ != nullptr) {
            Node* node = free_;
            free_ = node->nextFree;
            node->~Node();
            core::release(node);
        }
    }
    Node* take() {
        if (free_ == nullptr) {
            void* block = core::allocateZeroed(1, sizeof(Node));
            return block == nullptr ? nullptr : new (block) Node();
        }
        Node* node = free_;
        free_ = node->nextFree;
        node->nextFree = nullptr;
        return node;
    }
    void give(Node* node) {
        node->nextFree = free_;
        free_ = node;
    }

private:
    Node* free_ = nullptr;
};

class HandleRegistry;

// Set once the registry is built, cleared at unload. Every call looks the
// registry up: a load and a test keep the construction's code (and its
// register saves) off that path.
std::atomic<HandleRegistry*> builtRegistry{nullptr};

void prepareFork();
void resumeAfterFork();
void resumeInForkChild();

class alignas(kLinePair) HandleRegistry {
public:
    // Without a thread-exit value every record goes through the shards.
    HandleRegistry() {
        platform::openThreadExitValue(handOverRecordCache);
        platform::atFork(prepareFork, resumeAfterFork, resumeInForkChild);
    }

    // At unload the tree's nodes go back to the heap; sets still registered
    // are left alone, and a slab goes back to the heap when none of its
    // records is a set (free records have no handle in their life word).
    ~HandleRegistry() {
        builtRegistry.store(nullptr, std::memory_order_release);
        platform::closeThreadExitValue();
        releaseTree();
        // The slabs kept stay listed: sets left alive remain reachable
        // from the process's own memory, as the caller left them.
        Slab* kept = nullptr;
        for (Slab* slab = slabs_.load(std::memory_order_acquire); slab != nullptr;) {
            Slab* next = slab->next;
            bool unused = true;
            for (size_t i = 0; i < kSlabRecords; ++i) unused = unused && slab->record(i)->life.load() == 0;
            if (unused) {
                for (size_t i = 0; i < kSlabRecords; ++i) slab->record(i)->~KvsSet();
                core::release(slab->block);
            } else {
                slab->next = kept;
                kept = slab;
            }
            slab = next;
        }
        slabs_.store(kept, std::memory_order_release);
    }

    KvsSet* find(CTkvs_ct handle) const {
        const Middle* middle = top_[topIndex(handle)].load(std::memory_order_acquire);
        if (middle == nullptr) return nullptr;
        const Leaf* leaf = middle->leaves[middleIndex(handle)].load(std::memory_order_acquire);
        if (leaf == nullptr) return nullptr;
        return leaf->sets[leafIndex(handle)].load(std::memory_order_acquire);
    }

    // A new set under a fresh handle; set is nullptr when no record could be
    // had, the handle 0 when the table could not take the set.
    CTkvs_ct create(KvsSet*& set) {
        set = takeRecord();
        if (set == nullptr) return 0;
        prepareSetRecord(*set);
        // Counted before it can be reached: a destroy of a guessed handle
        // then never takes the count below the sets alive.
        countChange(1);
        for (;;) {
            const CTkvs_ct handle = counter_.fetch_add(1, std::memory_order_relaxed);
            if (handle == 0 || handle == CT_kvsReservedHandle) continue;
            set->life.store(lifeOf(handle), std::memory_order_relaxed);
            const Claim claim = claimEntry(handle, set);
            if (claim == Claim::Written) return handle;
            set->life.store(0, std::memory_order_relaxed);
            if (claim == Claim::NoMemory) {
                countChange(-1);
                disposeSet(*set);
                giveRecord(set);
                return 0;
            }
            // A live set still holds this handle from before the wrap.
        }
    }

    // False when the set is not (or no longer) registered. Without the
    // mutex: exactly one caller takes the entry out, and a leaf that holds
    // a set is never detached.
    bool remove(KvsSet& set) {
        const uint64_t life = set.life.load(std::memory_order_acquire);
        const auto handle = static_cast<CTkvs_ct>(life >> 32);
        if ((life & kRegistered) == 0) return false;
        const Middle* middle = top_[topIndex(handle)].load(std::memory_order_acquire);
        if (middle == nullptr) return false;
        Leaf* leaf = middle->leaves[middleIndex(handle)].load(std::memory_order_acquire);
        // While the entry holds the set the leaf cannot be detached.
        KvsSet* expected = &set;
        if (leaf == nullptr ||
            !leaf->sets[leafIndex(handle)].compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel)) {
            return false;
        }
        countChange(-1);
        return true;
    }

    // Without a lock: a record is given back wherever its last hold ends,
    // to the thread's own cache while it has room.
    void giveRecord(KvsSet* set) {
        auto* cached = static_cast<KvsSet*>(platform::threadExitValue());
        const int32_t count = cached == nullptr ? 0 : cached->pairCount;
        if (count < kCachedRecords) {
            set->nextFree = cached;
            set->pairCount = count + 1;
            if (platform::setThreadExitValue(set)) return;
        }
        set->nextFree = nullptr;
        pushChain(shards_[threadShard()], set, set);
    }

    // A chain of free records, linked through nextFree, to the shared free
    // lists. Runs at thread exit too, where it must not touch the thread's
    // thread_local storage: the shard follows from the records' address.
    void giveChain(KvsSet* first) {
        KvsSet* last = first;
        while (last->nextFree != nullptr) last = last->nextFree;
        pushChain(shards_[reinterpret_cast<uintptr_t>(first) / kRecordStride % kShards], first, last);
    }

    // The sum at the moment the last shard froze. The mutex keeps a second
    // count from thawing shards this one still needs frozen.
    CTint size() {
        std::lock_guard<platform::RegistryMutex> hold(mutex_);
        uint64_t live = 0;
        for (Shard& shard : shards_) {
            live += (shard.live.fetch_or(kFrozen, std::memory_order_acq_rel) & ~kFrozen) - kCountBias;
        }
        for (Shard& shard : shards_) shard.live.fetch_and(~kFrozen, std::memory_order_release);
        return static_cast<CTint>(static_cast<int64_t>(live));
    }

    // Highest handle first: a walk of the tree from its right-hand end.
    void newest(CTkvs_ct* handles, CTint wanted) {
        std::lock_guard<platform::RegistryMutex> hold(mutex_);
        CTint written = 0;
        for (uint32_t t = kTopSize; t-- > 0 && written < wanted;) {
            const Middle* middle = top_[t].load(std::memory_order_relaxed);
            if (middle == nullptr) continue;
            for (uint32_t m = kMiddleSize; m-- > 0 && written < wanted;) {
                const Leaf* leaf = middle->leaves[m].load(std::memory_order_relaxed);
                if (leaf == nullptr) continue;
                for (uint32_t l = kLeafSize; l-- > 0 && written < wanted;) {
                    const CTkvs_ct handle = t << (kLeafBits + kMiddleBits) | m << kLeafBits | l;
                    if (leaf->sets[leafIndex(handle)].load(std::memory_order_relaxed) == nullptr) continue;
                    handles[written++] = handle;
                }
            }
        }
    }

    void setCounter(CTuint value) {
        std::lock_guard<platform::RegistryMutex> hold(mutex_);
        counter_.store(value, std::memory_order_relaxed);
    }

    // Taken by the thread that forks, so that no other thread holds one
    // while the process is copied. No code holds two of them at once, so
    // the order is free.
    void lockForFork() {
        mutex_.lock();
        for (Shard& shard : shards_) shard.takeLock.lock();
    }

    void unlockAfterFork() {
        for (Shard& shard : shards_) shard.takeLock.unlock();
        mutex_.unlock();
    }

    // In the child only the thread that forked is left, and it forked
    // outside any call of ours: every hold (counted in a set's life word),
    // announcement and set lock is one of a thread that is gone. Sets such a thread held after their destroy
    // are retired here. A set that thread was changing at the fork is left
    // as it stood.
    void forgetVanishedThreads() {
        for (Shard& shard : shards_) {
            for (std::atomic<Leaf*>& slot : shard.entering) slot.store(nullptr, std::memory_order_relaxed);
        }
        for (Slab* slab = slabs_.load(std::memory_order_acquire); slab != nullptr; slab = slab->next) {
            for (size_t i = 0; i < kSlabRecords; ++i) {
                KvsSet& set = *slab->record(i);
                const uint64_t life = set.life.load(std::memory_order_relaxed);
                if ((life >> 32) == 0) continue;
                platform::initSetLock(set.lock);
                set.life.store(life & ~kHoldMask, std::memory_order_relaxed);
            }
        }
    }

    // Records of sets that are unregistered and held by nobody, claimed for
    // their end (life 0) and linked through nextFree.
    KvsSet* claimUnheldUnregistered() {
        KvsSet* claimed = nullptr;
        for (Slab* slab = slabs_.load(std::memory_order_acquire); slab != nullptr; slab = slab->next) {
            for (size_t i = 0; i < kSlabRecords; ++i) {
                KvsSet& set = *slab->record(i);
                const uint64_t life = set.life.load(std::memory_order_relaxed);
                if ((life >> 32) == 0 || (life & (kRegistered | kHoldMask)) != 0) continue;
                set.life.store(0, std::memory_order_relaxed);
                set.nextFree = claimed;
                claimed = &set;
            }
        }
        return claimed;
    }

private:
    static void pushChain(Shard& shard, KvsSet* first, KvsSet* last) {
        KvsSet* head = shard.freeRecords.load(std::memory_order_relaxed);
        do {
            last->nextFree = head;
        } while (!shard.freeRecords.compare_exchange_weak(head, first, std::memory_order_release,
                                                          std::memory_order_relaxed));
    }

    // A change of the live count; one made while the count is being taken
    // completes only after it, so that it is not seen to complete before.
    void countChange(int64_t change) {
        std::atomic<uint64_t>& live = shards_[threadShard()].live;
        if ((live.fetch_add(static_cast<uint64_t>(change), std::memory_order_acq_rel) & kFrozen) == 0) return;
        while ((live.load(std::memory_order_acquire) & kFrozen) != 0) std::this_thread::yield();
    }

    // Under the shard's lock only one thread takes from it, so a record
    // cannot leave and come back between the load and the exchange. The
    // thread's own shard first: its records are likely in its cache.
    KvsSet* takeRecord() {
        if (auto* cached = static_cast<KvsSet*>(platform::threadExitValue())) {
            KvsSet* rest = cached->nextFree;
            if (rest != nullptr) rest->pairCount = cached->pairCount - 1;
            if (platform::setThreadExitValue(rest)) {
                cached->nextFree = nullptr;
                return cached;
            }
        }
        const size_t own = threadShard();
        for (size_t i = 0; i < kShards; ++i) {
            Shard& shard = shards_[(own + i) % kShards];
            if (shard.freeRecords.load(std::memory_order_relaxed) == nullptr) continue;
            std::lock_guard<platform::RegistryMutex> hold(shard.takeLock);
            KvsSet* head = shard.freeRecords.load(std::memory_order_acquire);
            while (head != nullptr &&
                   !shard.freeRecords.compare_exchange_weak(head, head->nextFree, std::memory_order_acquire)) {
            }
            if (head != nullptr) return head;
        }
        return takeSlab();
    }

    // A new slab: its first record for the caller, the others for the
    // thread's cache.
    KvsSet* takeSlab() {
        void* block = core::allocateZeroed(1, kSlabBytes);
        if (block == nullptr) return nullptr;
        const uintptr_t records =
            (reinterpret_cast<uintptr_t>(block) + sizeof(Slab) + kCacheLine - 1) & ~uintptr_t{kCacheLine - 1};
        auto* slab = new (reinterpret_cast<void*>(records - sizeof(Slab))) Slab{block, nullptr};
        for (size_t i = 0; i < kSlabRecords; ++i) new (slab->record(i)) KvsSet();
        slab->next = slabs_.load(std::memory_order_relaxed);
        while (!slabs_.compare_exchange_weak(slab->next, slab, std::memory_order_release, std::memory_order_relaxed)) {
        }
        for (size_t i = kSlabRecords; i-- > 1;) giveRecord(slab->record(i));
        return slab->record(0);
    }

    // Every node of the tree to its pool, which frees it with the pool.
    void releaseTree() {
        for (std::atomic<Middle*>& top : top_) {
            Middle* middle = top.exchange(nullptr, std::memory_order_acq_rel);
            if (middle == nullptr) continue;
            for (std::atomic<Leaf*>& entry : middle->leaves) {
                if (Leaf* leaf = entry.exchange(nullptr, std::memory_order_acq_rel)) leaves_.give(leaf);
            }
            middles_.give(middle);
        }
        attached_ = nullptr;
        sweepAt_ = nullptr;
    }

    // The leaf in the tree for the handle, or nullptr.
    Leaf* attachedLeaf(CTkvs_ct handle) const {
        const Middle* middle = top_[topIndex(handle)].load(std::memory_order_seq_cst);
        return middle == nullptr ? nullptr : middle->leaves[middleIndex(handle)].load(std::memory_order_seq_cst);
    }

    // Writes the set into the handle's entry. Without the mutex where the
    // leaf is in place: the creation announces the leaf in a slot of its
    // shard, then checks that the tree still holds it and that no sweep is
    // closing it, and clears the slot once the entry is written; a sweep
    // marks a leaf closing, then reads the slots and the entries, and
    // detaches it only when it is neither announced nor holding a set. In
    // one total order either the creation sees the mark or the sweep sees
    // the creation. Lookups never find a leaf that holds a set detached.
    Claim claimEntry(CTkvs_ct handle, KvsSet* set) {
        if (Leaf* leaf = attachedLeaf(handle)) {
            for (std::atomic<Leaf*>& slot : shards_[threadShard()].entering) {
                Leaf* none = nullptr;
                if (slot.load(std::memory_order_relaxed) != nullptr ||
                    !slot.compare_exchange_strong(none, leaf, std::memory_order_seq_cst)) {
                    continue;
                }
                if (attachedLeaf(handle) == leaf && !leaf->closing.load(std::memory_order_seq_cst)) {
                    const Claim claim = writeEntry(*leaf, handle, set);
                    slot.store(nullptr, std::memory_order_release);
                    return claim;
                }
                // Moved or being swept: the mutex's way.
                slot.store(nullptr, std::memory_order_release);
                break;
            }
        }
        std::lock_guard<platform::RegistryMutex> hold(mutex_);
        Leaf* leaf = leafFor(handle);
        return leaf == nullptr ? Claim::NoMemory : writeEntry(*leaf, handle, set);
    }

    static Claim writeEntry(Leaf& leaf, CTkvs_ct handle, KvsSet* set) {
        KvsSet* expected = nullptr;
        return leaf.sets[leafIndex(handle)].compare_exchange_strong(expected, set, std::memory_order_seq_cst)
                   ? Claim::Written
                   : Claim::Taken;
    }

    static bool isEmpty(const Leaf& leaf) {
        for (const std::atomic<KvsSet*>& entry : leaf.sets) {
            if (entry.load(std::memory_order_acquire) != nullptr) return false;
        }
        return true;
    }

    bool isAnnounced(const Leaf* leaf) const {
        for (const Shard& shard : shards_) {
            for (const std::atomic<Leaf*>& slot : shard.entering) {
                if (slot.load(std::memory_order_seq_cst) == leaf) return true;
            }
        }
        return false;
    }

    // Under the mutex: the next few attached leaves in turn, detached when
    // the counter has left them and they hold no set.
    void sweepLeaves() {
        for (int swept = 0; swept < kLeavesSwept && attached_ != nullptr; ++swept) {
            Leaf* leaf = sweepAt_ != nullptr ? sweepAt_ : attached_;
            sweepAt_ = leaf->nextAttached;
            if (!holdsCounter(leaf->first, kLeafBits) && isEmpty(*leaf)) tryDetach(*leaf);
        }
    }

    void tryDetach(Leaf& leaf) {
        const CTkvs_ct handle = leaf.first;
        Middle* middle = top_[topIndex(handle)].load(std::memory_order_relaxed);
        leaf.closing.store(true, std::memory_order_seq_cst);
        if (isAnnounced(&leaf) || !isEmpty(leaf)) {
            leaf.closing.store(false, std::memory_order_release);
            return;
        }
        middle->leaves[middleIndex(handle)].store(nullptr, std::memory_order_release);
        if (leaf.prevAttached != nullptr) leaf.prevAttached->nextAttached = leaf.nextAttached;
        if (leaf.nextAttached != nullptr) leaf.nextAttached->prevAttached = leaf.prevAttached;
        if (attached_ == &leaf) attached_ = leaf.nextAttached;
        if (sweepAt_ == &leaf) sweepAt_ = leaf.nextAttached;
        leaves_.give(&leaf);
        if (--middle->used == 0 && !holdsCounter(handle, kLeafBits + kMiddleBits)) {
            top_[topIndex(handle)].store(nullptr, std::memory_order_release);
            middles_.give(middle);
        }
    }

    // True when the next handle to try lies in the same node as handle: that
    // node is about to be used again and stays in place.
    bool holdsCounter(CTkvs_ct handle, unsigned lowBits) const {
        return (handle >> lowBits) == (counter_.load(std::memory_order_relaxed) >> lowBits);
    }

    // The leaf for the handle, built on demand (after a sweep, whose leaves
    // are then at hand for it); nullptr when out of memory.
    Leaf* leafFor(CTkvs_ct handle) {
        if (Leaf* leaf = attachedLeaf(handle)) return leaf;
        sweepLeaves();
        Middle* middle = top_[topIndex(handle)].load(std::memory_order_relaxed);
        if (middle == nullptr) {
            middle = middles_.take();
            if (middle == nullptr) return nullptr;
            top_[topIndex(handle)].store(middle, std::memory_order_release);
        }
        Leaf* leaf = middle->leaves[middleIndex(handle)].load(std::memory_order_relaxed);
        if (leaf == nullptr) {
            leaf = leaves_.take();
            if (leaf == nullptr) return nullptr;
            leaf->first = handle & ~(kLeafSize - 1);
            leaf->closing.store(false, std::memory_order_relaxed);
            leaf->prevAttached = nullptr;
            leaf->nextAttached = attached_;
            if (attached_ != nullptr) attached_->prevAttached = leaf;
            attached_ = leaf;
            ++middle->used;
            middle->leaves[middleIndex(handle)].store(leaf, std::memory_order_release);
        }
        return leaf;
    }

    std::atomic<Slab*> slabs_{nullptr};  // every slab, newest first
    // What every lookup reads, apart from what writers change: sharing a
    // cache line with the mutex would make each lock elsewhere a miss here.
    alignas(kLinePair) std::atomic<Middle*> top_[kTopSize] = {};
    alignas(kLinePair) platform::RegistryMutex mutex_;
    NodePool<Middle> middles_;
    NodePool<Leaf> leaves_;
    Leaf* attached_ = nullptr;  // every leaf in the tree; guarded by the mutex
    Leaf* sweepAt_ = nullptr;   // where the next sweep begins
    Shard shards_[kShards];
    // Written by every creation: a line of its own.
    alignas(kLinePair) std::atomic<CTkvs_ct> counter_{0};
};

// Built on first use, so a caller's own static constructors may create sets
// before this library's statics would otherwise exist. Destroyed at unload;
// sets still alive then are left alone.
HandleRegistry& buildRegistry() {
    static HandleRegistry instance;
    return instance;
}

HandleRegistry& registry() {
    if (HandleRegistry* built = builtRegistry.load(std::memory_order_acquire)) return *built;
    HandleRegistry& instance = buildRegistry();
    builtRegistry.store(&instance, std::memory_order_release);
    return instance;
}

// A thread's cached records, at its exit: to the shared free lists.
void handOverRecordCache(void* firstRecord) { registry().giveChain(static_cast<KvsSet*>(firstRecord)); }

// The registry exists from load on, as callers expect of the library.
[[maybe_unused]] const bool kRegistryBuiltAtLoad = (registry(), true);

// Sets that the disposal of another set retires on this thread wait here,
// linked through their free-record field (unused until the record is given
// back), and are disposed one after another: neither the machine stack nor
// the number of set locks held grows with the nesting depth.
thread_local KvsSet* waitingForDisposal = nullptr;
thread_local bool disposing = false;

thread_local UnregisterWatch* innermostWatch = nullptr;

// The last hold of an unregistered set is gone: its pairs die, its record
// waits for the next set.
void retire(KvsSet& set) {
    set.nextFree = waitingForDisposal;
    waitingForDisposal = &set;
    if (disposing) return;
    disposing = true;
    while (waitingForDisposal != nullptr) {
        KvsSet* next = waitingForDisposal;
        waitingForDisposal = next->nextFree;
        disposeSet(*next);
        registry().giveRecord(next);
    }
    disposing = false;
}

// Called where a hold of a set that may be unregistered ends: once no call
// holds it, the first to see so claims its end (the life word goes to 0,
// which no lookup accepts). Holds, their ends and the unregistering all
// change the one life word, so a hold and a destroy cannot miss each other.
void retireIfUnheld(KvsSet& set) {
    uint64_t life = set.life.load(std::memory_order_seq_cst);
    // Without a handle the record is no set (any more): claimed already.
    if ((life >> 32) == 0 || (life & (kRegistered | kHoldMask)) != 0) return;
    if (set.life.compare_exchange_strong(life, 0, std::memory_order_seq_cst)) retire(set);
}

// The registry's locks are held across a fork, so that the child gets
// them free; with no registry (before load completes, after unload) there
// is nothing to hold.
HandleRegistry* forkingRegistry = nullptr;

void prepareFork() {
    forkingRegistry = builtRegistry.load(std::memory_order_acquire);
    if (forkingRegistry != nullptr) forkingRegistry->lockForFork();
}

void resumeAfterFork() {
    if (forkingRegistry != nullptr) forkingRegistry->unlockAfterFork();
    forkingRegistry = nullptr;
}

void resumeInForkChild() {
    HandleRegistry* const table = forkingRegistry;
    forkingRegistry = nullptr;
    if (table == nullptr) return;
    table->unlockAfterFork();
    table->forgetVanishedThreads();
    // Calls interrupted by the fork would have ended these sets.
    for (KvsSet* set = table->claimUnheldUnregistered(); set != nullptr;) {
        KvsSet* const next = set->nextFree;
        retire(*set);
        set = next;
    }
}

}  // namespace

SetHold holdSet(CTkvs_ct handle) {
    KvsSet* set = registry().find(handle);
    if (set == nullptr) return SetHold();
    // The record may have been unregistered, or reused for a newer handle,
    // since the table was read: then the handle names no set. The count
    // grows only while the word still names the set wanted.
    const uint64_t expected = lifeOf(handle);
    uint64_t life = set->life.load(std::memory_order_acquire);
    while ((life & kIdentityMask) == expected) {
        if (set->life.compare_exchange_weak(life, life + 1, std::memory_order_seq_cst)) return SetHold{set};
    }
    return SetHold();
}

void releaseSet(const SetHold& hold) {
    KvsSet& set = *hold.set;
    const uint64_t before = set.life.fetch_sub(1, std::memory_order_seq_cst);
    if ((before & (kRegistered | kHoldMask)) == 1) retireIfUnheld(set);
}

CTkvs_ct createSet(KvsSet*& set) { return registry().create(set); }

UnregisterWatch::UnregisterWatch(const KvsSet& set) : set_(&set), outer_(innermostWatch) { innermostWatch = this; }

UnregisterWatch::~UnregisterWatch() { innermostWatch = outer_; }

int unregisterSet(KvsSet& set) {
    if (!registry().remove(set)) return -1;
    for (UnregisterWatch* watch = innermostWatch; watch != nullptr; watch = watch->outer_) {
        if (watch->set_ == &set) watch->seen_ = true;
    }
    set.life.fetch_and(~kRegistered, std::memory_order_seq_cst);
    retireIfUnheld(set);
    return 0;
}

bool isRegistered(const KvsSet& set) { return (set.life.load(std::memory_order_acquire) & kRegistered) != 0; }

void setHandleCounter(CTuint value) { registry().setCounter(value); }

}  // namespace pairset::core

extern "C" {

PAIRSET_API CTint RYNkvs_GetNumKVS(void) { return pairset::core::registry().size(); }

PAIRSET_API CTstatus RYNkvs_GetNewestKVSets(CTkvs_ct* handles, CTint count) {
    if (count >= 1) pairset::core::registry().newest(handles, count);
    return CT_statusOK;
}

}
