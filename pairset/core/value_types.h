/* SPDX-License-Identifier: MIT */
// The one description of the value types. Every per-type operation of the
// library (put, get, copy, both images, display, text, comparison) is a loop
// or a small generic function over this table; adding a type touches the
// table and, at most, its kind's special case.
#ifndef PAIRSET_CORE_VALUE_TYPES_H
#define PAIRSET_CORE_VALUE_TYPES_H

#include <cstdint>

#include "pairset.h"

namespace pairset::core {

// How a value is laid out in its buffer.
enum class ValueKind : uint8_t {
    Scalar,       // one element of elementWidth bytes
    Range,        // one CTirange (lower, upper); stored count 2
    NestedSet,    // one CTkvs_ct of a set that the pair owns
    String,       // the 16-bit text itself, zero-terminated; may be null
    Array,        // count elements of elementWidth bytes, contiguous
    SetArray,     // count CTkvs_ct handles, 0 meaning no set
    StringArray,  // count pointers to owned 16-bit texts, null allowed
};

// What a get does with a null output pointer (tested after validation).
enum class NullOutputRule : uint8_t {
    Unchecked,         // the caller must pass a usable variable
    NoMemoryFail,      // CT_errorNoMemory, CT_statusFail
    NoMemoryWarning,   // CT_errorNoMemory, CT_statusWarning
    BadArgumentFail,   // CT_errorBadArgument, CT_statusFail
};

struct ValueType {
    KvsType code;
    const char* codeName;     // "VT_Int"
    const char* elementName;  // the S.100 element type name shown in displays
    uint32_t elementWidth;    // bytes of one element in a value buffer
    ValueKind kind;
    NullOutputRule getNullRule;
    bool putRefusesEmpty;     // the put refuses a null array or a count of 0
};

// The entry for a stored type code, or nullptr for a number that is no type
// code (13, 17, 104, anything below 11 or above 120, ...).
const ValueType* findValueType(int32_t code);

// Every entry, in ascending code order.
const ValueType* valueTypesBegin();
const ValueType* valueTypesEnd();

bool isArrayKind(ValueKind kind);

}  // namespace pairset::core

#endif
