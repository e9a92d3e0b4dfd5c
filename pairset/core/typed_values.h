// The generic engine behind every typed put and get. The exported CTkvs_Put*
// and CTkvs_Get* entry points are one-line calls into it with their type
// code; the copy, the image readers and the object layer call it by code.
#ifndef PAIRSET_CORE_TYPED_VALUES_H
#define PAIRSET_CORE_TYPED_VALUES_H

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

// out points at: a variable of the scalar's width; a CTirange; a CTstring
// (VT_String); a CTkvs_ct (VT_Kvs); an element pointer (arrays), with the
// element count written to *count.
CTstatus getValue(CTkvs_ct kvs, CTsymbol key, KvsType code, void* out, CTint* count, CTerror* error);

}  // namespace pairset::core

#endif
