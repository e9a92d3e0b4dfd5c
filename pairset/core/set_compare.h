/* SPDX-License-Identifier: MIT */
// One engine for comparing sets by content: the deep comparison
// of the diagnostics and the value test of CTkvs_Match both use it. Nested
// sets and arrays of sets are compared by what they hold, never by handle.
#ifndef PAIRSET_CORE_SET_COMPARE_H
#define PAIRSET_CORE_SET_COMPARE_H

#include "pairset.h"

struct KvsPair;

namespace pairset::core {

enum class CompareMode {
    // The deep comparison's rules: a nested handle that names no valid set
    // is an error (-1, CT_errorBadKVS) under VT_Kvs and a difference under
    // VT_KvsArray, even when both sides hold 0 there.
    Report,
    // A yes/no answer: two nested handles that both name no valid set are
    // equal, one such handle differs from a valid set.
    Match,
};

// 0 equal, 1 different, -1 error. Writes CT_errorNone once both sets pass
// their checks, CT_errorNoMemory when memory for the walk runs out (at any
// depth: the answer is then unknown) and CT_errorBadKVS on every other error.
int compareSets(CTkvs_ct first, CTkvs_ct second, CompareMode mode, CTerror* error);

// The two values of pairs of equal type code and count.
int comparePairValues(const KvsPair& first, const KvsPair& second, CompareMode mode, CTerror* error);

}  // namespace pairset::core

#endif
