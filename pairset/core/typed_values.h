/* SPDX-License-Identifier: MIT */
// The generic engine behind every typed put and get. The exported CTkvs_Put*
// and CTkvs_Get* entry points are one-line calls into it with their type
// code; the copy, the image readers and the object layer call it by code.
// Each form by handle looks the set up once and goes on with the set itself.
#ifndef PAIRSET_CORE_TYPED_VALUES_H
#define PAIRSET_CORE_TYPED_VALUES_H

#include "kvs_set.h"
#include "pairset.h"

namespace pairset::core {

// How a put reads a text argument.
enum class TextWidth {
    ByFirstUnit,  // wide if the first 16-bit unit is below 0x80, else narrow
    Wide,         // already 16-bit text: stored unchanged
};

// value points at: one scalar of the code's width; a CTirange; the text
// (VT_String); the source handle (VT_Kvs); count elements (arrays; for
// VT_StringArray, count text pointers). Code VT_Error is stored as VT_Symbol.
CTstatus putValue(CTkvs_ct kvs, CTsymbol key, KvsType code, const void* value, CTint count, CTerror* error,
                  TextWidth width = TextWidth::ByFirstUnit);
// The same on a set the caller holds and has validated.
CTstatus putValue(KvsSet& set, CTsymbol key, KvsType code, const void* value, CTint count, CTerror* error,
                  TextWidth width = TextWidth::ByFirstUnit, KeySearch search = KeySearch::Find);

// Stores sets that the caller created and filled as the value of a pair, as
// they are: no copy. handles holds count entries, 0 meaning no set (one
// entry for VT_Kvs); the buffer stays the caller's. The sets belong to the
// pair once this answers CT_statusOK, and stay the caller's otherwise.
CTstatus putOwnedSets(KvsSet& set, CTsymbol key, KvsType code, const CTkvs_ct* handles, CTint count, CTerror* error);

// Stores a fixed-width array whose buffer the caller filled: buffer (from
// malloc, count elements) passes to the set on every path. Answers as
// putValue does with the same elements.
CTstatus putFilledValue(KvsSet& set, CTsymbol key, KvsType code, void* buffer, CTint count, CTerror* error);

// out points at: a variable of the scalar's width; a CTirange; a CTstring
// (VT_String); a CTkvs_ct (VT_Kvs); an element pointer (arrays), with the
// element count written to *count.
CTstatus getValue(CTkvs_ct kvs, CTsymbol key, KvsType code, void* out, CTint* count, CTerror* error);

// Every pair of source put into target in source's order, each through the
// put of its type (nested sets as new copies): CTkvs_Copy on held sets.
CTstatus copyPairs(KvsSet& target, const KvsSet& source, CTerror* error);

}  // namespace pairset::core

#endif
