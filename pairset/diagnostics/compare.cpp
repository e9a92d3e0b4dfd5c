// SPDX-License-Identifier: MIT
// Deep comparison of two sets by content, pair by pair in list order.
// Unlike the CTstatus operations it answers 0 (equal), 1 (different) or -1
// (error, CT_errorBadKVS).
#include "core/set_compare.h"

extern "C" {

PAIRSET_API CTint RYNkvs_Compare(CTkvs_ct kvs1, CTkvs_ct kvs2, CTerror* error) {
    if (error == nullptr) return -1;
    return pairset::core::compareSets(kvs1, kvs2, pairset::core::CompareMode::Report, error);
}

}
