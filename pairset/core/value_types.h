/* SPDX-License-Identifier: MIT */
// The one description of the value types. Every per-type operation of the
// library (put, get, copy, both images, display, text, comparison) is a loop
// or a small generic function over this table; adding a type touches the
// table and, at most, its kind's special case.
#ifndef PAIRSET_CORE_VALUE_TYPES_H
#define PAIRSET_CORE_VALUE_TYPES_H

#include <array>
#include <cstddef>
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

// Defined here, whole, so that the lookups below compile down to an index
// on the paths that every put, get and image record takes.
namespace value_table {

inline constexpr std::array<ValueType, 35> kValueTypes{{
    {VT_Bool, "VT_Bool", "CTbool", 4, ValueKind::Scalar, NullOutputRule::Unchecked, false},
    {VT_Conference, "VT_Conference", "CTconf_ct", 4, ValueKind::Scalar, NullOutputRule::Unchecked, false},
    {VT_Group, "VT_Group", "CTgrp_ct", 4, ValueKind::Scalar, NullOutputRule::Unchecked, false},
    {VT_Int, "VT_Int", "CTint", 4, ValueKind::Scalar, NullOutputRule::Unchecked, false},
    {VT_Mode, "VT_Mode", "CTmode", 4, ValueKind::Scalar, NullOutputRule::NoMemoryFail, false},
    {VT_Session, "VT_Session", "CTses_ct", 4, ValueKind::Scalar, NullOutputRule::Unchecked, false},
    {VT_Service, "VT_Service", "CTsrv_ct", 4, ValueKind::Scalar, NullOutputRule::NoMemoryFail, false},
    {VT_Status, "VT_Status", "CTstatus", 4, ValueKind::Scalar, NullOutputRule::Unchecked, false},
    {VT_Symbol, "VT_Symbol", "CTsymbol", 4, ValueKind::Scalar, NullOutputRule::Unchecked, false},
    {VT_Time, "VT_Time", "CTtime", 4, ValueKind::Scalar, NullOutputRule::Unchecked, false},
    {VT_Uint, "VT_Uint", "CTuint", 4, ValueKind::Scalar, NullOutputRule::Unchecked, false},
    {VT_Stream, "VT_Stream", "CTstream_ct", 4, ValueKind::Scalar, NullOutputRule::Unchecked, false},
    {VT_Char, "VT_Char", "CTchar", 2, ValueKind::Scalar, NullOutputRule::Unchecked, false},
    {VT_Error, "VT_Error", "CTerror", 4, ValueKind::Scalar, NullOutputRule::Unchecked, false},
    {VT_Connection, "VT_Connection", "CTconn_ct", 4, ValueKind::Scalar, NullOutputRule::Unchecked, false},
    {VT_Irange, "VT_Irange", "CTirange", 8, ValueKind::Range, NullOutputRule::NoMemoryWarning, false},
    {VT_Kvs, "VT_Kvs", "CTkvs_ct", 4, ValueKind::NestedSet, NullOutputRule::Unchecked, false},
    {VT_String, "VT_String", "CTstring", 2, ValueKind::String, NullOutputRule::Unchecked, false},
    {VT_BoolArray, "VT_BoolArray", "CTbool", 4, ValueKind::Array, NullOutputRule::Unchecked, false},
    {VT_ByteArray, "VT_ByteArray", "Byte", 1, ValueKind::Array, NullOutputRule::Unchecked, false},
    {VT_ConfArray, "VT_ConfArray", "CTconf_ct", 4, ValueKind::Array, NullOutputRule::Unchecked, false},
    {VT_GrpArray, "VT_GrpArray", "CTgrp_ct", 4, ValueKind::Array, NullOutputRule::Unchecked, false},
    {VT_IntArray, "VT_IntArray", "CTint", 4, ValueKind::Array, NullOutputRule::Unchecked, false},
    {VT_IrangeArray, "VT_IrangeArray", "CTirange", 8, ValueKind::Array, NullOutputRule::BadArgumentFail, true},
    {VT_KvsArray, "VT_KvsArray", "CTkvs_ct", 4, ValueKind::SetArray, NullOutputRule::Unchecked, false},
    {VT_ModeArray, "VT_ModeArray", "CTmode", 4, ValueKind::Array, NullOutputRule::BadArgumentFail, true},
    {VT_SesArray, "VT_SesArray", "CTses_ct", 4, ValueKind::Array, NullOutputRule::Unchecked, false},
    {VT_SrvArray, "VT_SrvArray", "CTsrv_ct", 4, ValueKind::Array, NullOutputRule::BadArgumentFail, true},
    {VT_StatusArray, "VT_StatusArray", "CTstatus", 4, ValueKind::Array, NullOutputRule::Unchecked, false},
    {VT_StringArray, "VT_StringArray", "CTstring", uint32_t{sizeof(CTchar*)}, ValueKind::StringArray, NullOutputRule::Unchecked, false},
    {VT_SymbolArray, "VT_SymbolArray", "CTsymbol", 4, ValueKind::Array, NullOutputRule::Unchecked, false},
    {VT_ErrorArray, "VT_ErrorArray", "CTerror", 4, ValueKind::Array, NullOutputRule::Unchecked, false},
    {VT_ConnArray, "VT_ConnArray", "CTconn_ct", 4, ValueKind::Array, NullOutputRule::Unchecked, false},
    {VT_UintArray, "VT_UintArray", "CTuint", 4, ValueKind::Array, NullOutputRule::Unchecked, false},
    {VT_TimeArray, "VT_TimeArray", "CTtime", 4, ValueKind::Array, NullOutputRule::Unchecked, false},
}};

constexpr int32_t kHighestCode = VT_TimeArray;

// Code -> position in kValueTypes, -1 for numbers that are no type code.
constexpr std::array<int8_t, kHighestCode + 1> buildIndex() {
    std::array<int8_t, kHighestCode + 1> index{};
    for (auto& slot : index) slot = -1;
    for (size_t i = 0; i < kValueTypes.size(); ++i) index[kValueTypes[i].code] = static_cast<int8_t>(i);
    return index;
}

inline constexpr auto kIndexByCode = buildIndex();

}  // namespace value_table

// The entry for a stored type code, or nullptr for a number that is no type
// code (13, 17, 104, anything below 11 or above 120, ...).
constexpr const ValueType* findValueType(int32_t code) {
    if (code < 0 || code > value_table::kHighestCode) return nullptr;
    const int8_t position = value_table::kIndexByCode[static_cast<size_t>(code)];
    return position < 0 ? nullptr : &value_table::kValueTypes[static_cast<size_t>(position)];
}

// Every entry, in ascending code order.
constexpr const ValueType* valueTypesBegin() { return value_table::kValueTypes.data(); }
constexpr const ValueType* valueTypesEnd() { return value_table::kValueTypes.data() + value_table::kValueTypes.size(); }

constexpr bool isArrayKind(ValueKind kind) {
    return kind == ValueKind::Array || kind == ValueKind::SetArray || kind == ValueKind::StringArray;
}

}  // namespace pairset::core

#endif
