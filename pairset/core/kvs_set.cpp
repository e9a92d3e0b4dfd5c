#include "kvs_set.h"

#include <cstdlib>
#include <cstring>

#include "allocation.h"
#include "registry.h"

namespace pairset::core {

const char kSetSignature[kSignatureSize] = "KVS-Library rev. 2";

namespace {

constexpr size_t kCheckedSignatureBytes = 5;  // "KVS-L"

// Every pair record carries room for a scalar or a range after its fields,
// so the commonest values need no buffer of their own. Gets copy such values
// out and never hand out a pointer to them.
constexpr size_t kInlineBytes = sizeof(CTirange);

void* inlineValue(KvsPair* pair) { return reinterpret_cast<unsigned char*>(pair) + sizeof(KvsPair); }

KvsPair* allocatePair() { return static_cast<KvsPair*>(core::allocateZeroed(1, sizeof(KvsPair) + kInlineBytes)); }

// Releases what the pair holds; a value in the pair's own room needs nothing.
void releasePairValue(KvsPair& pair) {
    if (pair.value != inlineValue(&pair)) releaseValue(pair.type, pair.count, pair.value);
    pair.value = nullptr;
}

// A set gets its key index when it reaches this many pairs: below it a walk
// of the list is as quick as hashing.
constexpr int32_t kIndexFrom = 16;

}  // namespace

// Open addressing with linear probing over pair pointers; the key is read
// from the pair. At most three quarters full.
struct KeyIndex {
    uint32_t shift;  // 32 - log2(capacity)
    uint32_t mask;   // capacity - 1
    uint32_t used;
    KvsPair** slots;
};

namespace {

uint32_t homeSlot(const KeyIndex& index, CTsymbol key) { return (key * 0x9E3779B1u) >> index.shift; }

void freeIndex(KeyIndex* index) {
    if (index == nullptr) return;
    core::release(index->slots);
    core::release(index);
}

void indexAdd(KeyIndex& index, KvsPair* pair) {
    uint32_t slot = homeSlot(index, pair->key);
    while (index.slots[slot] != nullptr) slot = (slot + 1) & index.mask;
    index.slots[slot] = pair;
    ++index.used;
}

// An index of every pair of the list with room to grow, or nullptr.
KeyIndex* buildIndex(const KvsSet& set, uint32_t bits) {
    auto* index = static_cast<KeyIndex*>(core::allocateZeroed(1, sizeof(KeyIndex)));
    if (index == nullptr) return nullptr;
    index->shift = 32 - bits;
    index->mask = (1u << bits) - 1;
    index->slots = static_cast<KvsPair**>(core::allocateZeroed(size_t{1} << bits, sizeof(KvsPair*)));
    if (index->slots == nullptr) {
        core::release(index);
        return nullptr;
    }
    for (KvsPair* pair = set.first; pair != nullptr; pair = pair->next) indexAdd(*index, pair);
    return index;
}

// Called after a pair was appended. Without memory for the index the set
// simply goes on searching its list.
void indexAppended(KvsSet& set, KvsPair* pair) {
    if (set.index != nullptr && (set.index->used + 1) * 4 <= (set.index->mask + 1) * 3) {
        indexAdd(*set.index, pair);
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

KvsPair* indexFind(const KeyIndex& index, CTsymbol key) {
    for (uint32_t slot = homeSlot(index, key);; slot = (slot + 1) & index.mask) {
        KvsPair* pair = index.slots[slot];
        if (pair == nullptr || pair->key == key) return pair;
    }
}

// Removal without tombstones: later members of the probe run move back
// into the gap when their home slot allows it.
void indexRemove(KeyIndex& index, const KvsPair* pair) {
    uint32_t gap = homeSlot(index, pair->key);
    while (index.slots[gap] != pair) gap = (gap + 1) & index.mask;
    index.slots[gap] = nullptr;
    --index.used;
    for (uint32_t slot = (gap + 1) & index.mask; index.slots[slot] != nullptr; slot = (slot + 1) & index.mask) {
        const uint32_t home = homeSlot(index, index.slots[slot]->key);
        // The entry may fill the gap unless its home lies cyclically in (gap, slot].
        const bool staysPut = gap < slot ? (home > gap && home <= slot) : (home > gap || home <= slot);
        if (staysPut) continue;
        index.slots[gap] = index.slots[slot];
        index.slots[slot] = nullptr;
        gap = slot;
    }
}

// Releases every pair; the caller holds the set's lock.
void releasePairs(KvsSet& set) {
    while (set.first != nullptr) {
        KvsPair* pair = set.first;
        releasePairValue(*pair);
        set.first = delete_node(pair);
    }
    freeIndex(set.index);
    set.index = nullptr;
    set.cursor = nullptr;
    set.last = nullptr;
    set.pairCount = 0;
}

// Registered and signed: what ValidateKVS asks of a set already held.
bool isValidSet(const KvsSet& set) { return isRegistered(set) && hasValidSignature(set); }

}  // namespace

bool hasValidSignature(const KvsSet& set) {
    return std::memcmp(set.signature, kSetSignature, kCheckedSignatureBytes) == 0;
}

bool isValidKey(CTsymbol key) { return key != CT_kvsFirstPair; }

KvsPair* findPair(const KvsSet& set, CTsymbol key) {
    if (set.index != nullptr) return indexFind(*set.index, key);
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
    if (value != nullptr) {
        CTerror ignored = CT_errorNone;
        if (type == VT_StringArray) {
            auto** texts = static_cast<CTchar**>(value);
            for (int32_t i = 0; i < count; ++i) {
                core::release(texts[i]);
                texts[i] = nullptr;
            }
        } else if (type == VT_Kvs) {
            auto* nested = static_cast<CTkvs_ct*>(value);
            CTkvs_Destroy(*nested, &ignored);
            *nested = 0;
        } else if (type == VT_KvsArray) {
            auto* nested = static_cast<CTkvs_ct*>(value);
            for (int32_t i = 0; i < count; ++i) {
                CTkvs_Destroy(nested[i], &ignored);
                nested[i] = 0;
            }
        }
    }
    core::release(value);
}

namespace {

// The pair that will hold the key's new value, found or appended, with the
// cursor on it and its old value released; nullptr without memory.
KvsPair* pairForValue(KvsSet& set, CTsymbol key, KeySearch search) {
    KvsPair* existing = search == KeySearch::Find ? findPair(set, key) : nullptr;
    if (existing != nullptr) {
        releasePairValue(*existing);
        set.cursor = existing;
        return existing;
    }
    KvsPair* pair = allocatePair();
    if (pair == nullptr) return nullptr;
    pair->key = key;
    pair->prev = set.last;
    if (set.last != nullptr) set.last->next = pair;
    set.last = pair;
    if (set.first == nullptr) set.first = pair;
    ++set.pairCount;
    indexAppended(set, pair);
    set.cursor = pair;
    return pair;
}

}  // namespace

void insertPair(KvsSet& set, CTsymbol key, int32_t count, int32_t type, void* value, CTerror* error,
                KeySearch search) {
    SetLockGuard hold(set);
    KvsPair* pair = pairForValue(set, key, search);
    if (pair == nullptr) {
        releaseValue(type, count, value);
        *error = CT_errorNoMemory;
        return;
    }
    pair->count = count;
    pair->type = type;
    pair->value = value;
    *error = CT_errorNone;
}

void insertSmallValue(KvsSet& set, CTsymbol key, int32_t count, int32_t type, const void* bytes, size_t size,
                      CTerror* error, KeySearch search) {
    SetLockGuard hold(set);
    KvsPair* pair = pairForValue(set, key, search);
    if (pair == nullptr) {
        *error = CT_errorNoMemory;
        return;
    }
    std::memcpy(inlineValue(pair), bytes, size);
    pair->count = count;
    pair->type = type;
    pair->value = inlineValue(pair);
    *error = CT_errorNone;
}

}  // namespace pairset::core

using namespace pairset::core;

extern "C" {

PAIRSET_API CTerror ValidateKVS(CTkvs_ct kvs) {
    const SetRef set(kvs);
    return set && hasValidSignature(*set) ? CT_errorNone : CT_errorBadKVS;
}

PAIRSET_API KvsPair* delete_node(KvsPair* pair) {
    if (pair == nullptr) return nullptr;
    KvsPair* before = pair->prev;
    KvsPair* after = pair->next;
    if (before != nullptr) before->next = after;
    if (after != nullptr) after->prev = before;
    release(pair);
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
        if (set->index != nullptr) indexRemove(*set->index, pair);
        releasePairValue(*pair);
        delete_node(pair);
        --set->pairCount;
    }
    *error = CT_errorNone;
    return CT_statusOK;
}

}
