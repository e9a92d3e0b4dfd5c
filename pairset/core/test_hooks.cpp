#include "test_hooks.h"

#include "kvs_set.h"
#include "registry.h"

extern "C" {

PAIRSET_API void pairset_internal_SetHandleCounter(CTuint value) { pairset::core::setHandleCounter(value); }

PAIRSET_API void pairset_internal_InsertPair(CTkvs_ct kvs, CTsymbol key, CTint count, CTint type, void* buffer,
                                             CTerror* error) {
    pairset::core::insertPair(kvs, key, count, type, buffer, error);
}

PAIRSET_API void pairset_internal_CorruptSignature(CTkvs_ct kvs) {
    if (pairset::core::KvsSet* set = pairset::core::lookupSet(kvs)) set->signature[0] = 'X';
}

}
