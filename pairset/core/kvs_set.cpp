#include "kvs_set.h"

#include <cstdlib>
#include <cstring>

#include "registry.h"

namespace pairset::core {

const char kSetSignature[kSignatureSize] = "KVS-Library rev. 2";

namespace {
constexpr size_t kCheckedSignatureBytes = 5;  // "KVS-L"
}

bool hasValidSignature(const KvsSet& set) {
    return std::memcmp(set.signature, kSetSignature, kCheckedSignatureBytes) == 0;
}

bool isValidKey(CTsymbol key) { return key != CT_kvsFirstPair; }

KvsPair* findPair(KvsPair* from, CTsymbol key) {
    for (KvsPair* pair = from; pair != nullptr; pair = pair->next) {
        if (pair->key == key) return pair;
    }
    return nullptr;
}

KvsPair* findPairOfType(const KvsSet& set, CTsymbol key, int32_t type) {
    for (KvsPair* pair = set.first; pair != nullptr; pair = pair->next) {
        if (pair->key == key && pair->type == type) return pair;
    }
    return nullptr;
}

void appendPair(KvsPair* from, KvsPair* pair) {
    if (from == nullptr) return;
    KvsPair* tail = from;
    while (tail->next != nullptr) tail = tail->next;
    tail->next = pair;
    pair->prev = tail;
}

void releaseValue(int32_t type, int32_t count, void* value) {
    if (value != nullptr) {
        CTerror ignored = CT_errorNone;
        if (type == VT_StringArray) {
            auto** texts = static_cast<CTchar**>(value);
            for (int32_t i = 0; i < count; ++i) {
                std::free(texts[i]);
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
    std::free(value);
}

void insertPair(CTkvs_ct handle, CTsymbol key, int32_t count, int32_t type, void* value, CTerror* error) {
    KvsSet* set = lookupSet(handle);
    if (set == nullptr) {
        // Destroyed since the caller validated it: the value has no home.
        releaseValue(type, count, value);
        *error = CT_errorBadKVS;
        return;
    }
    SetLockGuard hold(*set);
    if (KvsPair* existing = findPair(set->first, key)) {
        releaseValue(existing->type, existing->count, existing->value);
        existing->count = count;
        existing->type = type;
        existing->value = value;
        set->cursor = existing;
        *error = CT_errorNone;
        return;
    }
    auto* pair = static_cast<KvsPair*>(std::calloc(1, sizeof(KvsPair)));
    if (pair == nullptr) {
        releaseValue(type, count, value);
        *error = CT_errorNoMemory;
        return;
    }
    pair->key = key;
    pair->count = count;
    pair->type = type;
    pair->value = value;
    appendPair(set->last, pair);
    set->last = pair;
    if (set->first == nullptr) set->first = pair;
    ++set->pairCount;
    set->cursor = pair;
    *error = CT_errorNone;
}

}  // namespace pairset::core

using namespace pairset::core;

extern "C" {

PAIRSET_API CTerror ValidateKVS(CTkvs_ct kvs) {
    const KvsSet* set = lookupSet(kvs);
    return set != nullptr && hasValidSignature(*set) ? CT_errorNone : CT_errorBadKVS;
}

PAIRSET_API KvsPair* delete_node(KvsPair* pair) {
    if (pair == nullptr) return nullptr;
    KvsPair* before = pair->prev;
    KvsPair* after = pair->next;
    if (before != nullptr) before->next = after;
    if (after != nullptr) after->prev = before;
    std::free(pair);
    return after;
}

PAIRSET_API CTstatus CTkvs_Create(CTkvs_ct* kvs, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    if (kvs == nullptr) {
        *error = CT_errorBadArgument;
        return CT_statusFail;
    }
    auto* set = static_cast<KvsSet*>(std::calloc(1, sizeof(KvsSet)));
    if (set == nullptr) {
        *error = CT_errorNoMemory;
        return CT_statusWarning;
    }
    std::memcpy(set->signature, kSetSignature, kSignatureSize);
    *error = CT_errorNone;
    // The lock is usable before the handle is published, so a lookup racing
    // the creation never meets an uninitialised lock.
    pairset::platform::initSetLock(set->lock);
    *kvs = registerSet(set);
    if (*kvs == 0) {
        pairset::platform::destroySetLock(set->lock);
        std::free(set);
        *error = CT_errorNoMemory;
        return CT_statusWarning;
    }
    return CT_statusOK;
}

PAIRSET_API CTstatus CTkvs_Clear(CTkvs_ct kvs, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    KvsSet* set = lookupSet(kvs);
    if (set == nullptr) {
        *error = CT_errorNoMemory;
        return CT_statusFail;
    }
    SetLockGuard hold(*set);
    *error = ValidateKVS(kvs);
    if (*error != CT_errorNone) return CT_statusFail;
    while (set->first != nullptr) {
        KvsPair* pair = set->first;
        releaseValue(pair->type, pair->count, pair->value);
        pair->value = nullptr;
        set->first = delete_node(pair);
    }
    set->cursor = nullptr;
    set->last = nullptr;
    set->pairCount = 0;
    *error = CT_errorNone;
    return CT_statusOK;
}

PAIRSET_API CTstatus CTkvs_Destroy(CTkvs_ct kvs, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    KvsSet* set = lookupSet(kvs);
    if (set == nullptr) {
        *error = CT_errorBadKVS;
        return CT_statusFail;
    }
    *error = ValidateKVS(kvs);
    if (*error != CT_errorNone) return CT_statusFail;
    const CTstatus result = CTkvs_Clear(kvs, error);
    if (result == CT_statusOK) {
        *error = CT_errorNone;
        std::memset(set->signature, 0, kSignatureSize);
    }
    if (unregisterSet(kvs) == 0) {
        pairset::platform::destroySetLock(set->lock);
        std::free(set);
    }
    return result;
}

PAIRSET_API CTstatus CTkvs_Remove(CTkvs_ct kvs, const CTsymbol* keys, CTint count, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    KvsSet* set = lookupSet(kvs);
    if (set == nullptr) {
        *error = CT_errorNoMemory;
        return CT_statusFail;
    }
    SetLockGuard hold(*set);
    *error = ValidateKVS(kvs);
    if (*error != CT_errorNone) return CT_statusFail;
    for (CTint i = 0; i < count; ++i) {
        KvsPair* pair = findPair(set->first, keys[i]);
        if (pair == nullptr) continue;
        if (pair->next == nullptr) set->last = pair->prev;
        if (pair->prev == nullptr) set->first = pair->next;
        set->cursor = pair->next;
        releaseValue(pair->type, pair->count, pair->value);
        pair->value = nullptr;
        delete_node(pair);
        --set->pairCount;
    }
    *error = CT_errorNone;
    return CT_statusOK;
}

}
