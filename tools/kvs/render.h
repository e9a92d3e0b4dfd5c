// Keys and values as one line of text, for show and diff.
#ifndef PAIRSET_TOOLS_KVS_RENDER_H
#define PAIRSET_TOOLS_KVS_RENDER_H

#include <string>

#include "diagnostics/display.h"
#include "kvs_common.h"

namespace kvs {

// "0x0606106D kCpaKey", or the hex form alone where the lexicon has no name.
std::string keyLabel(CTsymbol key);

// What show and diff mask: the make-call option set's secret, as its own
// display does; nothing when the user asks for the values in the clear.
pairset::diagnostics::DisplayOptions displayOptions(bool reveal);

// The value of the pair under key as a display for people shows it:
// scalars, ranges, texts and arrays; a nested set as "{N pairs}"; the mask
// text, unquoted, where the options mask the value.
std::string renderValue(const ValueView& view, CTsymbol key, const pairset::diagnostics::DisplayOptions& options);

}  // namespace kvs

#endif
