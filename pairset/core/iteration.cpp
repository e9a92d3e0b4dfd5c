// Walking, matching and copying whole sets. The walk uses the set's one
// cursor, shared by every caller: two walks of one set at once interfere.
#include "kvs_set.h"
#include "registry.h"
#include "set_compare.h"
#include "typed_values.h"
#include "value_types.h"

using namespace pairset::core;

namespace {

// The pair a walk step delivers: the first pair on a restart, otherwise the
// one after the cursor; nullptr at the end.
KvsPair* nextOfWalk(const KvsSet& set, CTsymbol key) {
    if (key == CT_kvsFirstPair) return set.first;
    return set.cursor == nullptr ? nullptr : set.cursor->next;
}

// The set under handle if it exists and is valid; otherwise the error of a
// walk step is written (CT_errorNoMemory for no set, CT_errorBadKVS for a
// bad signature) and nullptr returned.
KvsSet* setForWalk(CTkvs_ct kvs, CTerror* error) {
    KvsSet* set = lookupSet(kvs);
    if (set == nullptr) {
        *error = CT_errorNoMemory;
        return nullptr;
    }
    *error = ValidateKVS(kvs);
    return *error == CT_errorNone ? set : nullptr;
}

}  // namespace

extern "C" {

PAIRSET_API CTstatus CTkvs_GetNext(CTkvs_ct kvs, CTsymbol* key, CTsymbol* pairKey, CTint* type, CTint* count,
                                   CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    KvsSet* set = setForWalk(kvs, error);
    if (set == nullptr) return CT_statusFail;
    if (*key != CT_kvsFirstPair && set->cursor == nullptr) {
        *error = CT_errorNoMorePairs;
        return CT_statusWarning;
    }
    KvsPair* pair = nextOfWalk(*set, *key);
    set->cursor = pair;
    if (pair == nullptr) {
        *error = CT_errorNoMorePairs;
        return CT_statusWarning;
    }
    *key = pair->key;
    *pairKey = pair->key;
    *type = pair->type;
    *count = pair->count;
    *error = CT_errorNone;
    return CT_statusOK;
}

PAIRSET_API CTstatus CTkvs_GetNextKey(CTkvs_ct kvs, CTsymbol* key, CTint* type, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    KvsSet* set = setForWalk(kvs, error);
    if (set == nullptr) return CT_statusFail;
    if (key == nullptr || type == nullptr) {
        *error = CT_errorNoMemory;
        return CT_statusFail;
    }
    KvsPair* pair = nextOfWalk(*set, *key);
    if (pair == nullptr) {
        *error = CT_errorNoMorePairs;
        return CT_statusWarning;
    }
    set->cursor = pair;
    *key = pair->key;
    *type = pair->type;
    *error = CT_errorNone;
    return CT_statusOK;
}

PAIRSET_API CTstatus CTkvs_GetType(CTkvs_ct kvs, CTsymbol key, CTint* type, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    KvsSet* set = lookupSet(kvs);
    if (set == nullptr) {
        *error = CT_errorNoMemory;
        return CT_statusFail;
    }
    KvsPair* pair = findPair(set->first, key);
    if (pair == nullptr) {
        *error = CT_errorKeyAbsent;
        return CT_statusWarning;
    }
    set->cursor = pair;
    *type = pair->type;
    *error = CT_errorNone;
    return CT_statusOK;
}

PAIRSET_API CTstatus CTkvs_Match(CTkvs_ct kvsA, CTkvs_ct kvsB, CTbool* result, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    const KvsSet* a = lookupSet(kvsA);
    const KvsSet* b = lookupSet(kvsB);
    if (a == nullptr || b == nullptr) {
        *error = CT_errorNoMemory;
        return CT_statusFail;
    }
    *error = CT_errorNone;
    *result = CT_boolFalse;
    if (a->pairCount != b->pairCount) return CT_statusOK;
    // By position: the same pairs in another order do not match.
    for (const KvsPair *p = a->first, *q = b->first; p != nullptr && q != nullptr; p = p->next, q = q->next) {
        if (p->key != q->key || p->count != q->count || p->type != q->type) return CT_statusOK;
        CTerror nestedError = CT_errorNone;
        if (comparePairValues(*p, *q, CompareMode::Match, &nestedError) != 0) return CT_statusOK;
    }
    *result = CT_boolTrue;
    return CT_statusOK;
}

PAIRSET_API CTstatus CTkvs_Copy(CTkvs_ct destination, CTkvs_ct source, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    *error = ValidateKVS(destination);
    if (*error != CT_errorNone) return CT_statusFail;
    *error = ValidateKVS(source);
    if (*error != CT_errorNone) return CT_statusFail;
    const KvsSet* target = lookupSet(destination);
    const KvsSet* from = lookupSet(source);
    if (target == nullptr || from == nullptr || from->pairCount < 0) {
        *error = CT_errorBadKVS;
        return CT_statusFail;
    }
    // A merge: each pair goes through the put of its type, replacing an
    // equal key in place or appending. A put that fails leaves that pair out.
    for (const KvsPair* pair = from->first; pair != nullptr; pair = pair->next) {
        if (findValueType(pair->type) == nullptr) {
            *error = CT_errorBadKVS;
            return CT_statusWarning;
        }
        // Stored text is already wide: it is copied unit for unit.
        putValue(destination, pair->key, static_cast<KvsType>(pair->type), pair->value, pair->count, error,
                 TextWidth::Wide);
        // A source nested in the destination dies when a put replaces the
        // pair that holds it, and its pairs with it: nothing left to read.
        if (lookupSet(source) != from) {
            *error = CT_errorBadKVS;
            return CT_statusFail;
        }
    }
    return CT_statusOK;
}

PAIRSET_API CTint RYNkvs_GetNumPairs(CTkvs_ct kvs) {
    const KvsSet* set = lookupSet(kvs);
    return set == nullptr ? 0 : set->pairCount;
}

PAIRSET_API CTstatus CTkvs_NameString(void) { return CT_statusOK; }

PAIRSET_API CTstatus CTkvs_ObjectVendor(void) { return CT_statusOK; }

PAIRSET_API void dump_line(void) {}

}
