/* SPDX-License-Identifier: MIT */
// The set object and its pair list. A set is a lock, a signature and a
// doubly linked list of pairs in the order in which their keys were first
// put. Every put stores through insertPair or insertValue; the lock is taken
// only by those, expectBytes, CTkvs_Clear, CTkvs_Remove and the release of a
// destroyed set: it guards the list and the set's blocks. Readers take no
// lock: callers serialise reading a set against changing it.
#ifndef PAIRSET_CORE_KVS_SET_H
#define PAIRSET_CORE_KVS_SET_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pairset.h"
#include "platform.h"
#include "set_arena.h"

// The first six fields are a caller's node as delete_node sees it: key,
// type, count, value, prev, next, in this order and at these offsets on
// every width. Records are drawn zero-filled from their set's blocks.
struct KvsPair {
    CTsymbol key;
    int32_t type;   // KvsType
    int32_t count;  // 1 for scalars, strings, nested sets; 2 for a range; elements for arrays
#if UINTPTR_MAX > 0xFFFFFFFFu
    // The library's own: a scalar of up to four bytes itself (value then
    // points here); else the byte size of the value's chunk in the set's
    // blocks, 0 for a value on the C heap. With 8-byte pointers it takes the
    // place of padding; with 4-byte ones it follows next.
    uint32_t word;
#endif
    void* value;  // owned by the pair; null for a null string
    KvsPair* prev;
    KvsPair* next;
#if UINTPTR_MAX <= 0xFFFFFFFFu
    uint32_t word;
#endif
};

// A caller's nodes, on any width, have these offsets.
static_assert(offsetof(KvsPair, value) == (3 * sizeof(int32_t) + alignof(void*) - 1) / alignof(void*) * alignof(void*),
              "a pair's value follows its count");
static_assert(offsetof(KvsPair, prev) == offsetof(KvsPair, value) + sizeof(void*), "prev follows value");
static_assert(offsetof(KvsPair, next) == offsetof(KvsPair, prev) + sizeof(void*), "next follows prev");

namespace pairset::core {

constexpr size_t kSignatureSize = 19;
extern const char kSetSignature[kSignatureSize];  // "KVS-Library rev. 2"

// A hash of keys to pairs, kept beside the list once a set has sixteen
// pairs; the list alone still fixes the order.
struct KeyIndex;

struct KvsSet {
    platform::SetLock lock;
    char signature[kSignatureSize];
    int32_t pairCount;
    KvsPair* first;
    KvsPair* cursor;  // the one iteration position of the set
    KvsPair* last;
    // Below: the library's own bookkeeping, after the fields others read.
    KeyIndex* index;             // null while the set is small
    SetArena arena;              // the pair records and small values
    std::atomic<uint64_t> life;  // the registry's: handle, registered, holds
    // One word in two roles, so that a record keeps to two cache lines.
    union {
        // In use: one bit per key of every pair appended since the set was
        // last empty, picked by a hash of the key: a key whose bit is clear
        // is not held, so a put of a new key into a small set skips the
        // walk of its list.
        uint64_t keyBits;
        // Once its pairs are gone: the registry's, while the record waits
        // for disposal or reuse (prepareSetRecord clears the bits again).
        KvsSet* nextFree;
    };
};

// Holds a set's lock for one scope, released on every path out.
class SetLockGuard {
public:
    explicit SetLockGuard(KvsSet& set) : set_(set) { platform::acquireSetLock(set_.lock); }
    ~SetLockGuard() { platform::releaseSetLock(set_.lock); }
    SetLockGuard(const SetLockGuard&) = delete;
    SetLockGuard& operator=(const SetLockGuard&) = delete;

private:
    KvsSet& set_;
};

// True when the first five signature bytes are intact; only they take part.
// Every call on a set asks: in line, two loads and two compares.
inline bool hasValidSignature(const KvsSet& set) {
    uint32_t head = 0;
    uint32_t want = 0;
    std::memcpy(&head, set.signature, sizeof head);
    std::memcpy(&want, kSetSignature, sizeof want);
    return head == want && set.signature[4] == kSetSignature[4];
}

// A record taken for a new set: empty, signed, its lock ready.
void prepareSetRecord(KvsSet& set);
// The end of a set that nobody reaches any more: its pairs and the values
// they own (nested sets too) are released and its signature wiped.
void disposeSet(KvsSet& set);

// Whether insertPair has to look for the key first.
enum class KeySearch {
    Find,    // replace the value of an existing pair with the key, else append
    Absent,  // the caller knows the set lacks the key: append at once
};

// Stores value (a C-heap buffer) under key: replaces the value of the pair
// with that key in place (whatever its type) or appends a new pair.
// Ownership of value passes to the set on every path: on failure it is
// released here. Writes CT_errorNone or CT_errorNoMemory.
void insertPair(KvsSet& set, CTsymbol key, int32_t count, int32_t type, void* value, CTerror* error,
                KeySearch search = KeySearch::Find);

// Writes a new value of the size asked for into its storage.
using ValueWriter = void (*)(void* into, size_t bytes, const void* source);

// Stores a value of size bytes under key as insertPair does, written by
// write from source into storage that the set chooses: a scalar of up to
// four bytes inside the pair record, a value up to SetArena::kLargestChunk
// in the set's blocks, a larger one on the C heap. A nested set's handle
// (or set array) passes to the set only on success. Nothing changes
// without memory. Writes CT_errorNone or CT_errorNoMemory.
void insertValue(KvsSet& set, CTsymbol key, int32_t count, int32_t type, size_t size, ValueWriter write,
                 const void* source, CTerror* error, KeySearch search = KeySearch::Find);
// insertValue on a set whose lock the caller holds (SetLockGuard), for a
// run of values stored under one lock.
void insertValueHeld(KvsSet& set, CTsymbol key, int32_t count, int32_t type, size_t size, ValueWriter write,
                     const void* source, CTerror* error, KeySearch search = KeySearch::Find);
// Sizes a set's first block for bytes of pair records and small values to
// come; nothing once the set has taken space.
void expectBytes(KvsSet& set, size_t bytes);
// What the set's pair records and small values take now.
size_t bytesInUse(const KvsSet& set);

// A ValueWriter that copies the bytes at source.
void copyBytes(void* into, size_t bytes, const void* source);

// Frees a value buffer from the C heap and everything it owns (texts,
// nested sets).
void releaseValue(int32_t type, int32_t count, void* value);

// The pair with the key, or nullptr.
KvsPair* findPair(const KvsSet& set, CTsymbol key);
// The pair with the key and the type code, or nullptr.
KvsPair* findPairOfType(const KvsSet& set, CTsymbol key, int32_t type);

// One stored pair as the image writers see it: value is the pair's buffer
// (for VT_String the text itself, for arrays the elements).
struct StoredPair {
    CTsymbol key;
    int32_t type;
    int32_t count;
    const void* value;
};

// The pairs of a held set in list order. It leaves the set's cursor where a
// walk with CTkvs_GetNext over the same pairs would: none after a complete
// walk, else on the pair delivered last.
class PairWalk {
public:
    explicit PairWalk(KvsSet& set) : set_(set), next_(set.first) {}
    bool next(StoredPair& out) {
        if (next_ == nullptr) return false;
        current_ = next_;
        next_ = next_->next;
        out = StoredPair{current_->key, current_->type, current_->count, current_->value};
        return true;
    }
    // Only a changed cursor is written: writers of one set running at once
    // then store nothing.
    void finish() {
        KvsPair* const at = next_ == nullptr ? nullptr : current_;
        if (set_.cursor != at) set_.cursor = at;
    }

private:
    KvsSet& set_;
    KvsPair* next_;
    KvsPair* current_ = nullptr;
};

// The puts refuse CT_kvsFirstPair: a pair under it would restart every walk.
// Since no pair holds it, everything else treats it as a key not held.
inline bool isValidKey(CTsymbol key) { return key != CT_kvsFirstPair; }

}  // namespace pairset::core

#endif
