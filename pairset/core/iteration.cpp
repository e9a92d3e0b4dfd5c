// SPDX-License-Identifier: MIT
// Walking, matching and copying whole sets. The walk uses the set's one
// cursor, shared by every caller: two walks of one set at once interfere.
#include "kvs_set.h"
#include "registry.h"
#include "set_compare.h"
#include "typed_values.h"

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
// bad signature) and the result is empty.
SetRef setForWalk(CTkvs_ct kvs, CTerror* error) {
    SetRef set(kvs);
    if (!set) {
        *error = CT_errorNoMemory;
        return set;
    }
    if (!hasValidSignature(*set)) {
        *error = CT_errorBadKVS;
        return SetRef();
    }
    *error = CT_errorNone;
    return set;
}

}  // namespace

extern "C" {

PAIRSET_API CTstatus CTkvs_GetNext(CTkvs_ct kvs, CTsymbol* key, CTsymbol* pairKey, CTint* type, CTint* count,
                                   CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    const SetRef set = setForWalk(kvs, error);
    if (!set) return CT_statusFail;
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
    const SetRef set = setForWalk(kvs, error);
    if (!set) return CT_statusFail;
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
    const SetRef set(kvs);
    if (!set) {
        *error = CT_errorNoMemory;
        return CT_statusFail;
    }
    KvsPair* pair = findPair(*set, key);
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
    const SetRef a(kvsA);
    const SetRef b(kvsB);
    if (!a || !b) {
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
        const int outcome = comparePairValues(*p, *q, CompareMode::Match, &nestedError);
        // Without memory to walk nested sets the answer is unknown, not "different".
        if (outcome < 0 && nestedError == CT_errorNoMemory) {
            *error = CT_errorNoMemory;
            return CT_statusFail;
        }
        if (outcome != 0) return CT_statusOK;
    }
    *result = CT_boolTrue;
    return CT_statusOK;
}

PAIRSET_API CTstatus CTkvs_Copy(CTkvs_ct destination, CTkvs_ct source, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    const SetRef target(destination);
    if (!target || !hasValidSignature(*target)) {
        *error = CT_errorBadKVS;
        return CT_statusFail;
    }
    const SetRef from(source);
    if (!from || !hasValidSignature(*from) || from->pairCount < 0) {
        *error = CT_errorBadKVS;
        return CT_statusFail;
    }
    *error = CT_errorNone;
    return copyPairs(*target, *from, error);
}

PAIRSET_API CTint RYNkvs_GetNumPairs(CTkvs_ct kvs) {
    const SetRef set(kvs);
    return set ? set->pairCount : 0;
}
PAIRSET_API CTstatus CTkvs_NameString(void) { return CT_statusOK; }

PAIRSET_API CTstatus CTkvs_ObjectVendor(void) { return CT_statusOK; }

PAIRSET_API void dump_line(void) {}

}
