// The display of a set to the diagnostic log, for the library's own layers:
// RYNkvs_Display is displaySet with the default options; the object layer
// uses the mask to keep a secret out of the log.
#ifndef PAIRSET_DIAGNOSTICS_DISPLAY_H
#define PAIRSET_DIAGNOSTICS_DISPLAY_H

#include "pairset.h"

namespace pairset::diagnostics {

struct DisplayOptions {
    // With maskKey set, a VT_String value under maskedKey, at any depth, is
    // shown as eight asterisks whatever it holds.
    bool maskKey = false;
    CTsymbol maskedKey = 0;
};

// Appends a dump of the set to the log (standard output without the log's
// directory). Never throws: problems are written into the dump, and a dump
// cut short by lack of memory keeps what was written.
void displaySet(CTkvs_ct kvs, const DisplayOptions& options);

}  // namespace pairset::diagnostics

#endif
