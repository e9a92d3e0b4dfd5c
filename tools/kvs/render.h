// One value as one line of text, for show, get and diff.
#ifndef PAIRSET_TOOLS_KVS_RENDER_H
#define PAIRSET_TOOLS_KVS_RENDER_H

#include <string>

#include "kvs_common.h"

namespace kvs {

// "0x0606106D kCpaKey", or the hex form alone where the lexicon has no name.
std::string keyLabel(CTsymbol key);

// Scalars, ranges, texts and arrays; a nested set as "{N pairs}".
std::string renderValue(const ValueView& view);

}  // namespace kvs

#endif
