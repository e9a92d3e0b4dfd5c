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
    // With maskKey set, a VT_String value under maskedKey, at any depth, is
    // shown as kMaskedText whatever it holds, an absent text too.
    bool maskKey = false;
    CTsymbol maskedKey = 0;

    bool masks(CTsymbol key, KvsType typeCode) const {
        return maskKey && key == maskedKey && typeCode == VT_String;
    }
};

// Appends a dump of the set to the log (standard output without the log's
// directory). Never throws: problems are written into the dump, and a dump
// cut short by lack of memory keeps what was written.
void displaySet(CTkvs_ct kvs, const DisplayOptions& options);

}  // namespace pairset::diagnostics

#endif
