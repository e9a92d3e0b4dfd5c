// SPDX-License-Identifier: MIT
#include "kvs_set.h"

#include <cstdlib>
#include <cstring>

#include "allocation.h"
#include "registry.h"
#include "value_types.h"

namespace pairset::core {

const char kSetSignature[kSignatureSize] = "KVS-Library rev. 2";

namespace {

bool isInline(const KvsPair& pair) { return pair.value == &pair.word; }

// The handles of nested sets that a value owns die with it.
void destroyNestedSets(int32_t type, int32_t count, void* value) {
    if (value == nullptr || (type != VT_Kvs && type != VT_KvsArray)) return;
    auto* nested = static_cast<CTkvs_ct*>(value);
    const int32_t sets = type == VT_Kvs ? 1 : count;
    for (int32_t i = 0; i < sets; ++i) {
        CTerror ignored = CT_errorNone;
        CTkvs_Destroy(nested[i], &ignored);
        nested[i] = 0;
    }
}

// Releases what the pair holds: a value in the pair's own word needs
// nothing, a chunk of the set's blocks goes back to them.
void releasePairValue(KvsSet& set, KvsPair& pair) {
    if (!isInline(pair)) {
        if (pair.word != 0) {
            destroyNestedSets(pair.type, pair.count, pair.value);
            set.arena.give(pair.value, pair.word);
        } else {
            releaseValue(pair.type, pair.count, pair.value);
        }
    }
    pair.value = nullptr;
    pair.word = 0;
}

uint64_t keyBit(CTsymbol key) { return uint64_t{1} << ((key * 0x9E3779B1u) >> 26); }

// Unlinks a pair from its neighbours; the caller adjusts the set's ends.
KvsPair* unlinkPair(KvsPair* pair) {
    KvsPair* before = pair->prev;
    KvsPair* after = pair->next;
    if (before != nullptr) before->next = after;
    if (after != nullptr) after->prev = before;
    return after;
}

// A set gets its key index when it reaches this many pairs: below it a walk
// of the list is as quick as hashing.
constexpr int32_t kIndexFrom = 16;

}  // namespace

// Open addressing with linear probing over the names of the pair records
// in the set's blocks (name + 1; 0 is an empty slot): half the size of
// pointers. The key is read from the pair. At most three quarters full;
// the slots follow the header in the same heap block.
struct KeyIndex {
    uint32_t shift;  // 32 - log2(capacity)
    uint32_t mask;   // capacity - 1
    uint32_t used;
    uint32_t* slots;  // just after the header
};

namespace {

uint32_t homeSlot(const KeyIndex& index, CTsymbol key) { return (key * 0x9E3779B1u) >> index.shift; }

KvsPair* pairInSlot(const KvsSet& set, uint32_t slot) {
    return static_cast<KvsPair*>(set.arena.chunkNamed(set.index->slots[slot] - 1));
}

void freeIndex(KeyIndex* index) { core::release(index); }

void indexAdd(KeyIndex& index, CTsymbol key, uint32_t name) {
    uint32_t slot = homeSlot(index, key);
    while (index.slots[slot] != 0) slot = (slot + 1) & index.mask;
    index.slots[slot] = name + 1;
    ++index.used;
}

// An index of every pair of the list with room to grow, or nullptr. The
// list runs through the blocks mostly in their order, which keeps both the
// walk and the search for each record's block short.
KeyIndex* buildIndex(const KvsSet& set, uint32_t bits) {
    const size_t capacity = size_t{1} << bits;
    auto* index = static_cast<KeyIndex*>(
        core::allocateZeroed(1, sizeof(KeyIndex) + capacity * sizeof(uint32_t)));
    if (index == nullptr) return nullptr;
    index->slots = reinterpret_cast<uint32_t*>(index + 1);
    index->shift = 32 - bits;
    index->mask = static_cast<uint32_t>(capacity - 1);
    uint32_t block = 0;
    for (KvsPair* pair = set.first; pair != nullptr; pair = pair->next) {
        indexAdd(*index, pair->key, set.arena.nameOf(pair, block));
    }
    return index;
}

// Called after a pair was appended. Without memory for the index the set
// simply goes on searching its list.
void indexAppended(KvsSet& set, const KvsPair* pair, uint32_t name) {
    if (set.index != nullptr && (set.index->used + 1) * 4 <= (set.index->mask + 1) * 3) {
        indexAdd(*set.index, pair->key, name);
        return;
    }
    if (set.index == nullptr && set.pairCount < kIndexFrom) return;
    // Twice the pairs: filled to three quarters, a rebuilt index doubles.
    uint32_t bits = 4;
    while ((1u << bits) < static_cast<uint32_t>(set.pairCount) * 2) ++bits;
    KeyIndex* grown = buildIndex(set, bits);
    freeIndex(set.index);
    set.index = grown;
}

KvsPair* indexFind(const KvsSet& set, CTsymbol key) {
    const KeyIndex& index = *set.index;
    for (uint32_t slot = homeSlot(index, key);; slot = (slot + 1) & index.mask) {
        if (index.slots[slot] == 0) return nullptr;
        KvsPair* pair = pairInSlot(set, slot);
        if (pair->key == key) return pair;
    }
}

// Removal without tombstones: later members of the probe run move back
// into the gap when their home slot allows it.
void indexRemove(KvsSet& set, const KvsPair* pair) {
    KeyIndex& index = *set.index;
    uint32_t gap = homeSlot(index, pair->key);
    while (pairInSlot(set, gap) != pair) gap = (gap + 1) & index.mask;
    index.slots[gap] = 0;
    --index.used;
    for (uint32_t slot = (gap + 1) & index.mask; index.slots[slot] != 0; slot = (slot + 1) & index.mask) {
        const uint32_t home = homeSlot(index, pairInSlot(set, slot)->key);
        // The entry may fill the gap unless its home lies cyclically in (gap, slot].
        const bool staysPut = gap < slot ? (home > gap && home <= slot) : (home > gap || home <= slot);
        if (staysPut) continue;
        index.slots[gap] = index.slots[slot];
        index.slots[slot] = 0;
        gap = slot;
    }
}

// Releases every pair; the caller holds the set's lock. Values in the set's
// blocks need nothing of their own but the nested sets they name: the
// blocks go back whole.
void releasePairs(KvsSet& set) {
    for (KvsPair* pair = set.first; pair != nullptr;) {
        KvsPair* next = pair->next;
        if (pair->word != 0 && !isInline(*pair)) {
            destroyNestedSets(pair->type, pair->count, pair->value);
        } else if (!isInline(*pair)) {
            releaseValue(pair->type, pair->count, pair->value);
        }
        pair = next;
    }
    set.first = nullptr;
    set.arena.releaseAll();
    freeIndex(set.index);
    set.index = nullptr;
    set.keyBits = 0;
    set.cursor = nullptr;
    set.last = nullptr;
    set.pairCount = 0;
}

// Registered and signed: what ValidateKVS asks of a set already held.
bool isValidSet(const KvsSet& set) { return isRegistered(set) && hasValidSignature(set); }

}  // namespace

KvsPair* findPair(const KvsSet& set, CTsymbol key) {
    if (set.index != nullptr) return indexFind(set, key);
    if ((set.keyBits & keyBit(key)) == 0) return nullptr;
    for (KvsPair* pair = set.first; pair != nullptr; pair = pair->next) {
        if (pair->key == key) return pair;
    }
    return nullptr;
}

KvsPair* findPairOfType(const KvsSet& set, CTsymbol key, int32_t type) {
    KvsPair* pair = findPair(set, key);  // keys are unique within a set
    return pair != nullptr && pair->type == type ? pair : nullptr;
}

void prepareSetRecord(KvsSet& set) {
    std::memcpy(set.signature, kSetSignature, kSignatureSize);
    set.pairCount = 0;
    set.first = nullptr;
    set.cursor = nullptr;
    set.last = nullptr;
    set.index = nullptr;
    set.keyBits = 0;
    // The lock is usable before the handle is published, so a lookup racing
    // the creation never meets an uninitialised lock.
    platform::initSetLock(set.lock);
}

void disposeSet(KvsSet& set) {
    {
        SetLockGuard hold(set);
        releasePairs(set);
    }
    std::memset(set.signature, 0, kSignatureSize);
    platform::destroySetLock(set.lock);
}

void releaseValue(int32_t type, int32_t count, void* value) {
    if (value != nullptr && type == VT_StringArray) {
        auto** texts = static_cast<CTchar**>(value);
        for (int32_t i = 0; i < count; ++i) {
            core::release(texts[i]);
            texts[i] = nullptr;
        }
    }
    destroyNestedSets(type, count, value);
    core::release(value);
}

void expectBytes(KvsSet& set, size_t bytes) {
    SetLockGuard hold(set);
    set.arena.expect(bytes);
}

size_t bytesInUse(const KvsSet& set) { return set.arena.usedBytes(); }

void copyBytes(void* into, size_t bytes, const void* source) {
    if (bytes != 0) std::memcpy(into, source, bytes);
}

namespace {

// Where a value about to be stored lives, taken before the set changes.
struct ValueStorage {
    void* buffer = nullptr;
    uint32_t word = 0;  // the pair's word for it
    bool inPair = false;
};

bool takeStorage(KvsSet& set, int32_t type, size_t size, ValueStorage& storage) {
    const ValueType* valueType = findValueType(type);
    if (valueType != nullptr && valueType->kind == ValueKind::Scalar && size <= sizeof(KvsPair::word)) {
        storage.inPair = true;
        return true;
    }
    if (size <= SetArena::kLargestChunk) {
        storage.buffer = set.arena.take(size);
        storage.word = static_cast<uint32_t>(SetArena::chunkBytes(size));
    } else {
        storage.buffer = core::allocate(size);
    }
    return storage.buffer != nullptr;
}

void giveBackStorage(KvsSet& set, const ValueStorage& storage) {
    if (storage.word != 0) {
        set.arena.give(storage.buffer, storage.word);
    } else {
        core::release(storage.buffer);
    }
}

// A new pair at the end of the list, with the cursor on it; nullptr
// without memory.
KvsPair* appendPair(KvsSet& set, CTsymbol key) {
    uint32_t name = SetArena::kNoName;
    auto* pair = static_cast<KvsPair*>(set.arena.take(sizeof(KvsPair), &name));
    if (pair == nullptr) return nullptr;
    std::memset(pair, 0, sizeof(KvsPair));
    pair->key = key;
    pair->prev = set.last;
    if (set.last != nullptr) set.last->next = pair;
    set.last = pair;
    if (set.first == nullptr) set.first = pair;
    ++set.pairCount;
    set.keyBits |= keyBit(key);
    indexAppended(set, pair, name);
    set.cursor = pair;
    return pair;
}

}  // namespace

void insertPair(KvsSet& set, CTsymbol key, int32_t count, int32_t type, void* value, CTerror* error,
                KeySearch search) {
    SetLockGuard hold(set);
    KvsPair* pair = search == KeySearch::Find ? findPair(set, key) : nullptr;
    if (pair != nullptr) {
        releasePairValue(set, *pair);
        set.cursor = pair;
    } else {
        pair = appendPair(set, key);
        if (pair == nullptr) {
            releaseValue(type, count, value);
            *error = CT_errorNoMemory;
            return;
        }
    }
    pair->count = count;
    pair->type = type;
    pair->value = value;
    *error = CT_errorNone;
}

void insertValue(KvsSet& set, CTsymbol key, int32_t count, int32_t type, size_t size, ValueWriter write,
                 const void* source, CTerror* error, KeySearch search) {
    SetLockGuard hold(set);
    insertValueHeld(set, key, count, type, size, write, source, error, search);
}

void insertValueHeld(KvsSet& set, CTsymbol key, int32_t count, int32_t type, size_t size, ValueWriter write,
                     const void* source, CTerror* error, KeySearch search) {
    ValueStorage storage;
    if (!takeStorage(set, type, size, storage)) {
        *error = CT_errorNoMemory;
        return;
    }
    KvsPair* pair = search == KeySearch::Find ? findPair(set, key) : nullptr;
    uint32_t scalar = 0;
    if (storage.inPair && write == copyBytes && size == sizeof scalar) {
        // The usual scalar: four bytes copied here, not through a call.
        std::memcpy(&scalar, source, sizeof scalar);
    } else if (storage.inPair) {
        write(&scalar, size, source);
    } else {
        // Written before the old value goes: the source may lie in it.
        write(storage.buffer, size, source);
    }
    if (pair != nullptr) {
        releasePairValue(set, *pair);
        set.cursor = pair;
    } else {
        pair = appendPair(set, key);
        if (pair == nullptr) {
            if (!storage.inPair) giveBackStorage(set, storage);
            *error = CT_errorNoMemory;
            return;
        }
    }
    pair->count = count;
    pair->type = type;
    if (storage.inPair) {
        pair->word = scalar;
        pair->value = &pair->word;
    } else {
        pair->word = storage.word;
        pair->value = storage.buffer;
    }
    *error = CT_errorNone;
}

}  // namespace pairset::core

using namespace pairset::core;

extern "C" {

PAIRSET_API CTerror ValidateKVS(CTkvs_ct kvs) {
    const SetRef set(kvs);
    return set && hasValidSignature(*set) ? CT_errorNone : CT_errorBadKVS;
}

// For a caller's own nodes on the C heap: the set's pair records live in
// its blocks and are unlinked through unlinkPair, never through here.
PAIRSET_API KvsPair* delete_node(KvsPair* pair) {
    if (pair == nullptr) return nullptr;
    KvsPair* after = unlinkPair(pair);
    pairset::core::release(pair);
    return after;
}

PAIRSET_API CTstatus CTkvs_Create(CTkvs_ct* kvs, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    if (kvs == nullptr) {
        *error = CT_errorBadArgument;
        return CT_statusFail;
    }
    KvsSet* set = nullptr;
    const CTkvs_ct handle = createSet(set);
    if (set == nullptr) {
        *error = CT_errorNoMemory;
        return CT_statusWarning;
    }
    *kvs = handle;
    *error = handle == 0 ? CT_errorNoMemory : CT_errorNone;
    return handle == 0 ? CT_statusWarning : CT_statusOK;
}

PAIRSET_API CTstatus CTkvs_Clear(CTkvs_ct kvs, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    const SetRef set(kvs);
    if (!set) {
        *error = CT_errorNoMemory;
        return CT_statusFail;
    }
    SetLockGuard hold(*set);
    if (!isValidSet(*set)) {
        *error = CT_errorBadKVS;
        return CT_statusFail;
    }
    releasePairs(*set);
    *error = CT_errorNone;
    return CT_statusOK;
}

// The handle stops naming the set at once. Its pairs are released before
// this returns, unless another thread is inside a call on the set: then
// that call completes on the set as it was and releases them on its way out.
PAIRSET_API CTstatus CTkvs_Destroy(CTkvs_ct kvs, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    const SetRef set(kvs);
    if (!set || !hasValidSignature(*set) || unregisterSet(*set) != 0) {
        *error = CT_errorBadKVS;
        return CT_statusFail;
    }
    *error = CT_errorNone;
    return CT_statusOK;
}

PAIRSET_API CTstatus CTkvs_Remove(CTkvs_ct kvs, const CTsymbol* keys, CTint count, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    const SetRef set(kvs);
    if (!set) {
        *error = CT_errorNoMemory;
        return CT_statusFail;
    }
    SetLockGuard hold(*set);
    if (!isValidSet(*set)) {
        *error = CT_errorBadKVS;
        return CT_statusFail;
    }
    for (CTint i = 0; i < count; ++i) {
        KvsPair* pair = findPair(*set, keys[i]);
        if (pair == nullptr) continue;
        if (pair->next == nullptr) set->last = pair->prev;
        if (pair->prev == nullptr) set->first = pair->next;
        set->cursor = pair->next;
        if (set->index != nullptr) indexRemove(*set, pair);
        releasePairValue(*set, *pair);
        unlinkPair(pair);
        set->arena.give(pair, sizeof(KvsPair));
        --set->pairCount;
    }
    *error = CT_errorNone;
    return CT_statusOK;
}

}
