/* SPDX-License-Identifier: MIT */
// Key paths through nested sets and arrays of sets, for get, set and remove:
// steps separated by "/", each a key (0x-hex, decimal or a lexicon name),
// a set array's step followed by the element's index: kRtcKey[1]/0x00001234.
#ifndef PAIRSET_TOOLS_KVS_KEY_PATH_H
#define PAIRSET_TOOLS_KVS_KEY_PATH_H

#include <string>
#include <vector>

#include "kvs_common.h"

namespace kvs {

struct KeyStep {
    CTsymbol key = 0;
    CTint element = -1;  // -1: no index
};

// Throws Failure (exit 2) for a path that is not well formed.
std::vector<KeyStep> parseKeyPath(const std::string& text);

// The set that holds the path's last key: every step but the last must name
// a nested set, or an element of a set array. Throws Failure (exit 1) when
// a step is missing or is no set (or set array) as the path has it.
CTkvs_ct resolveParent(CTkvs_ct top, const std::vector<KeyStep>& path, const std::string& text);

// What a step met, for a message: "0x0606106D kCpaKey is a VT_Kvs, a set".
std::string stepMet(CTsymbol key, KvsType code);

// A path that does not fit the image (exit 1): "key path TEXT: " with what
// the step met and why.
Failure pathMismatch(const std::string& text, CTsymbol key, KvsType code, const std::string& why);

// The type code of key in the set; false when the set has no such key.
bool typeOfKey(CTkvs_ct kvs, CTsymbol key, KvsType& code);

}  // namespace kvs

#endif
