/* SPDX-License-Identifier: MIT */
// Key paths through nested sets and arrays of sets, for get, set and remove:
// steps separated by "/", each a key (0x-hex, decimal or a lexicon name),
// a set array's step followed by the element's index: kRtcKey[1]/0x00001234.
#ifndef PAIRSET_TOOLS_KVS_KEY_PATH_H
#define PAIRSET_TOOLS_KVS_KEY_PATH_H

#include <string>
#include <vector>

#include "pairset.h"

namespace kvs {

struct KeyStep {
    CTsymbol key = 0;
    CTint element = -1;  // -1: no index
};

// Throws Failure (exit 2) for a path that is not well formed.
std::vector<KeyStep> parseKeyPath(const std::string& text);

// The set that holds the path's last key: every step but the last must name
// a nested set, or an element of a set array. Throws Failure (exit 1) when
// a step is missing.
CTkvs_ct resolveParent(CTkvs_ct top, const std::vector<KeyStep>& path, const std::string& text);

// The type code of key in the set; false when the set has no such key.
bool typeOfKey(CTkvs_ct kvs, CTsymbol key, KvsType& code);

}  // namespace kvs

#endif
