/* SPDX-License-Identifier: MIT */
// The display of a set to the diagnostic log, for the library's own layers:
// RYNkvs_Display is displaySet with the default options; the make-call option
// set's display, and kvs's, mask its secret (objects/option_set_display.h).
#ifndef PAIRSET_DIAGNOSTICS_DISPLAY_H
#define PAIRSET_DIAGNOSTICS_DISPLAY_H

#include "pairset.h"

namespace pairset::diagnostics {

// What a display shows instead of a masked value.
inline constexpr char kMaskedText[] = "********";

struct DisplayOptions {
    // With maskKey set, the value under maskedKey, at any depth and of any
    // type, is shown as kMaskedText whatever it holds: an absent text, the
    // elements of an array and the sets nested there too. A secret copied in
    // under another type stays a secret.
    bool maskKey = false;
    CTsymbol maskedKey = 0;

    bool masks(CTsymbol key) const { return maskKey && key == maskedKey; }
    // The same rule; the type does not take part.
    bool masks(CTsymbol key, KvsType) const { return masks(key); }
};

// Appends a dump of the set to the log (standard output without the log's
// directory). Never throws: problems are written into the dump, and a dump
// cut short by lack of memory keeps what was written.
void displaySet(CTkvs_ct kvs, const DisplayOptions& options);

}  // namespace pairset::diagnostics

#endif
