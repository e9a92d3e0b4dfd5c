// SPDX-License-Identifier: MIT
#include "value_types.h"

#include <array>
#include <cstddef>

namespace pairset::core {
namespace {

using K = ValueKind;
using N = NullOutputRule;

// Width of one VT_StringArray element, a pointer to text, so it follows the platform's pointer
// size instead of being a fixed byte count like the other entries.
constexpr uint32_t kPointerWidth = sizeof(CTchar*);

// One entry per type code. Lookup goes through the index built from each entry's code, so lookups
// work in any row order, but walks over valueTypesBegin and valueTypesEnd see the rows in the
// order written here.
constexpr std::array<ValueType, 35> kValueTypes{{
    {VT_Bool, "VT_Bool", "CTbool", 4, K::Scalar, N::Unchecked, false},
    {VT_Conference, "VT_Conference", "CTconf_ct", 4, K::Scalar, N::Unchecked, false},
    {VT_Group, "VT_Group", "CTgrp_ct", 4, K::Scalar, N::Unchecked, false},
    {VT_Int, "VT_Int", "CTint", 4, K::Scalar, N::Unchecked, false},
    {VT_Mode, "VT_Mode", "CTmode", 4, K::Scalar, N::NoMemoryFail, false},
    {VT_Session, "VT_Session", "CTses_ct", 4, K::Scalar, N::Unchecked, false},
    {VT_Service, "VT_Service", "CTsrv_ct", 4, K::Scalar, N::NoMemoryFail, false},
    {VT_Status, "VT_Status", "CTstatus", 4, K::Scalar, N::Unchecked, false},
    {VT_Symbol, "VT_Symbol", "CTsymbol", 4, K::Scalar, N::Unchecked, false},
    {VT_Time, "VT_Time", "CTtime", 4, K::Scalar, N::Unchecked, false},
    {VT_Uint, "VT_Uint", "CTuint", 4, K::Scalar, N::Unchecked, false},
    {VT_Stream, "VT_Stream", "CTstream_ct", 4, K::Scalar, N::Unchecked, false},
    {VT_Char, "VT_Char", "CTchar", 2, K::Scalar, N::Unchecked, false},
    {VT_Error, "VT_Error", "CTerror", 4, K::Scalar, N::Unchecked, false},
    {VT_Connection, "VT_Connection", "CTconn_ct", 4, K::Scalar, N::Unchecked, false},
    {VT_Irange, "VT_Irange", "CTirange", 8, K::Range, N::NoMemoryWarning, false},
    {VT_Kvs, "VT_Kvs", "CTkvs_ct", 4, K::NestedSet, N::Unchecked, false},
    {VT_String, "VT_String", "CTstring", 2, K::String, N::Unchecked, false},
    {VT_BoolArray, "VT_BoolArray", "CTbool", 4, K::Array, N::Unchecked, false},
    {VT_ByteArray, "VT_ByteArray", "Byte", 1, K::Array, N::Unchecked, false},
    {VT_ConfArray, "VT_ConfArray", "CTconf_ct", 4, K::Array, N::Unchecked, false},
    {VT_GrpArray, "VT_GrpArray", "CTgrp_ct", 4, K::Array, N::Unchecked, false},
    {VT_IntArray, "VT_IntArray", "CTint", 4, K::Array, N::Unchecked, false},
    {VT_IrangeArray, "VT_IrangeArray", "CTirange", 8, K::Array, N::BadArgumentFail, true},
    {VT_KvsArray, "VT_KvsArray", "CTkvs_ct", 4, K::SetArray, N::Unchecked, false},
    {VT_ModeArray, "VT_ModeArray", "CTmode", 4, K::Array, N::BadArgumentFail, true},
    {VT_SesArray, "VT_SesArray", "CTses_ct", 4, K::Array, N::Unchecked, false},
    {VT_SrvArray, "VT_SrvArray", "CTsrv_ct", 4, K::Array, N::BadArgumentFail, true},
    {VT_StatusArray, "VT_StatusArray", "CTstatus", 4, K::Array, N::Unchecked, false},
    {VT_StringArray, "VT_StringArray", "CTstring", kPointerWidth, K::StringArray, N::Unchecked, false},
    {VT_SymbolArray, "VT_SymbolArray", "CTsymbol", 4, K::Array, N::Unchecked, false},
    {VT_ErrorArray, "VT_ErrorArray", "CTerror", 4, K::Array, N::Unchecked, false},
    {VT_ConnArray, "VT_ConnArray", "CTconn_ct", 4, K::Array, N::Unchecked, false},
    {VT_UintArray, "VT_UintArray", "CTuint", 4, K::Array, N::Unchecked, false},
    {VT_TimeArray, "VT_TimeArray", "CTtime", 4, K::Array, N::Unchecked, false},
}};

// Sizes the index. A type added with a code above this needs it raised, or the index would have no
// slot for that code.
constexpr int32_t kHighestCode = VT_TimeArray;

// Code -> position in kValueTypes, -1 for numbers that are no type code.
constexpr std::array<int8_t, kHighestCode + 1> buildIndex() {
    // int8_t positions are enough because the table holds 35 entries, far below 127.
    std::array<int8_t, kHighestCode + 1> index{};
    // Every slot starts at -1, so numbers that fall between codes read as no type.
    for (auto& slot : index) slot = -1;
    // Each entry writes its position at its own code. A code listed twice would keep only its last
    // position.
    for (size_t i = 0; i < kValueTypes.size(); ++i) index[kValueTypes[i].code] = static_cast<int8_t>(i);
    return index;
}

// Built at compile time, so a lookup costs one range check and one array read.
constexpr auto kIndexByCode = buildIndex();

}  // namespace

const ValueType* findValueType(int32_t code) {
    // Rejects negative and too-large numbers before indexing, so kIndexByCode is never read out of
    // range.
    if (code < 0 || code > kHighestCode) return nullptr;
    const int8_t position = kIndexByCode[static_cast<size_t>(code)];
    // An in-range number whose slot kept -1 also gives nullptr.
    return position < 0 ? nullptr : &kValueTypes[static_cast<size_t>(position)];
}

// With valueTypesEnd this forms the half-open range [begin, end) over all 35 entries.
const ValueType* valueTypesBegin() { return kValueTypes.data(); }

const ValueType* valueTypesEnd() { return kValueTypes.data() + kValueTypes.size(); }

bool isArrayKind(ValueKind kind) {
    // These three kinds carry an element count. Scalar, Range, NestedSet and String hold a single
    // value each.
    return kind == ValueKind::Array || kind == ValueKind::SetArray || kind == ValueKind::StringArray;
}

}  // namespace pairset::core
