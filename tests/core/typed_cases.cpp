// SPDX-License-Identifier: MIT
#include "typed_cases.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "core_test_support.h"

namespace coretest {
namespace {

using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

// The pointer types here match the put and get functions listed in buildCases, so one template
// serves every function of the same shape.
template <typename T>
using ScalarPut = CTstatus (*)(CTkvs_ct, CTsymbol, T, CTerror*);
template <typename T>
using ScalarGet = CTstatus (*)(CTkvs_ct, CTsymbol, T*, CTerror*);
template <typename T>
using ArrayPut = CTstatus (*)(CTkvs_ct, CTsymbol, const T*, CTint, CTerror*);
template <typename T>
using ArrayGet = CTstatus (*)(CTkvs_ct, CTsymbol, T**, CTint*, CTerror*);
using RangePut = CTstatus (*)(CTkvs_ct, CTsymbol, CTint, CTint, CTerror*);
using RangeGet = CTstatus (*)(CTkvs_ct, CTsymbol, CTirange*, CTerror*);

// A read counts as answered only when the status is OK and the error is still CT_errorNone, so a
// get that reports OK but also sets an error fails. The failure message prints the error in hex.
AssertionResult answered(CTstatus status, CTerror error) {
    if (status == CT_statusOK && error == CT_errorNone) return AssertionSuccess();
    return AssertionFailure() << "get answered status " << status << ", error 0x" << std::hex << error;
}

// The third field of the row is 1 for a scalar, 2 for a range and the element count for an array.
// put, get and readsBack are filled in right after the row is made.
template <typename T>
TypedCase scalar(const char* name, CTint type, ScalarPut<T> put, ScalarGet<T> get, T value) {
    TypedCase row{name, type, 1, nullptr, nullptr, nullptr};
    // put captures value by copy, so the row keeps working after buildCases returns.
    row.put = [=](CTkvs_ct kvs, CTsymbol key, CTerror* error) { return put(kvs, key, value, error); };
    // get throws the value away. Only its status and error reach the caller, for tests that care
    // just about how the call answers.
    row.get = [=](CTkvs_ct kvs, CTsymbol key, CTerror* error) {
        T out{};
        return get(kvs, key, &out, error);
    };
    row.readsBack = [=](CTkvs_ct kvs, CTsymbol key) -> AssertionResult {
        T out{};
        CTerror error = 0;
        const CTstatus status = get(kvs, key, &out, &error);
        // answered is called a second time to hand back the failure message it builds.
        if (!answered(status, error)) return answered(status, error);
        if (out != value) {
            // Both sides are cast to long long so that chars and unsigned handles print as
            // numbers. For example, the CTchar 0xD83D prints as 55357.
            return AssertionFailure() << "read " << static_cast<long long>(out) << ", put "
                                      << static_cast<long long>(value);
        }
        return AssertionSuccess();
    };
    return row;
}

// Lower and upper go to put as two separate CTint arguments but come back from get as one
// CTirange. The read-back checks both fields, so swapped bounds fail.
TypedCase range(const char* name, RangePut put, RangeGet get, CTint lower, CTint upper) {
    TypedCase row{name, VT_Irange, 2, nullptr, nullptr, nullptr};
    row.put = [=](CTkvs_ct kvs, CTsymbol key, CTerror* error) { return put(kvs, key, lower, upper, error); };
    row.get = [=](CTkvs_ct kvs, CTsymbol key, CTerror* error) {
        CTirange out{};
        return get(kvs, key, &out, error);
    };
    row.readsBack = [=](CTkvs_ct kvs, CTsymbol key) -> AssertionResult {
        CTirange out{0, 0};
        CTerror error = 0;
        const CTstatus status = get(kvs, key, &out, &error);
        if (!answered(status, error)) return answered(status, error);
        if (out.lower != lower || out.upper != upper) {
            return AssertionFailure() << "read [" << out.lower << ", " << out.upper << "], put [" << lower << ", "
                                      << upper << "]";
        }
        return AssertionSuccess();
    };
    return row;
}

// An empty values list puts a null pointer with count 0: a put must not
// read the array then.
template <typename T>
TypedCase array(const std::string& name, CTint type, ArrayPut<T> put, ArrayGet<T> get, std::vector<T> values) {
    // For an empty list the count is 0.
    const auto count = static_cast<CTint>(values.size());
    // The "_empty" suffix keeps the names of the empty and filled rows for the same put apart,
    // since buildCases makes both from one name.
    TypedCase row{values.empty() ? name + "_empty" : name, type, count, nullptr, nullptr, nullptr};
    row.put = [=](CTkvs_ct kvs, CTsymbol key, CTerror* error) {
        return put(kvs, key, values.empty() ? nullptr : values.data(), count, error);
    };
    row.get = [=](CTkvs_ct kvs, CTsymbol key, CTerror* error) {
        T* out = nullptr;
        // outCount starts at -1, which never equals a count of 0 or more. A get that leaves the
        // count untouched therefore fails the read-back.
        CTint outCount = -1;
        return get(kvs, key, &out, &outCount, error);
    };
    row.readsBack = [=](CTkvs_ct kvs, CTsymbol key) -> AssertionResult {
        T* out = nullptr;
        CTint outCount = -1;
        CTerror error = 0;
        const CTstatus status = get(kvs, key, &out, &outCount, &error);
        if (!answered(status, error)) return answered(status, error);
        if (outCount != count) return AssertionFailure() << "count " << outCount << ", put " << count;
        // For a count of 0 the get may hand back a null pointer. The element checks run only when
        // count is above 0, which also keeps memcmp away from the empty vector's data.
        if (count > 0 && out == nullptr) return AssertionFailure() << "null elements";
        // The elements are compared byte for byte over values.size() elements, so each element
        // must come back with the exact bits that were put.
        if (count > 0 && std::memcmp(out, values.data(), values.size() * sizeof(T)) != 0) {
            return AssertionFailure() << "elements differ";
        }
        return AssertionSuccess();
    };
    return row;
}

TypedCase text(const char* name, const char16_t* value) {
    TypedCase row{name, VT_String, 1, nullptr, nullptr, nullptr};
    // A null value makes put pass a null pointer; the read-back then requires get to hand back a
    // null text as well.
    const bool isNull = value == nullptr;
    // The text sits behind a shared_ptr, so every copy of the row's lambdas uses the one buffer
    // whose c_str put hands over. The first unit is below 0x80 for each row, including 0 for u"",
    // so these puts store wide text.
    const auto stored = std::make_shared<const CtText>(isNull ? CtText() : ct(value));
    row.put = [=](CTkvs_ct kvs, CTsymbol key, CTerror* error) {
        return CTkvs_PutString(kvs, key, isNull ? nullptr : stored->c_str(), error);
    };
    // The get needs no captures, because the text is always looked up by key.
    row.get = [](CTkvs_ct kvs, CTsymbol key, CTerror* error) {
        CTstring out = nullptr;
        return CTkvs_GetString(kvs, key, &out, error);
    };
    row.readsBack = [=](CTkvs_ct kvs, CTsymbol key) -> AssertionResult {
        CTstring out = nullptr;
        CTerror error = 0;
        const CTstatus status = CTkvs_GetString(kvs, key, &out, &error);
        if (!answered(status, error)) return answered(status, error);
        if ((out == nullptr) != isNull) return AssertionFailure() << "null text differs";
        if (textAt(out) != *stored) return AssertionFailure() << "units differ";
        return AssertionSuccess();
    };
    return row;
}

TypedCase textArray(const std::string& name, const std::vector<const char16_t*>& elements) {
    // texts owns the units and pointers holds what the put receives: a pointer into texts, or null
    // for a null element.
    struct Texts {
        std::vector<CtText> texts;
        std::vector<const CTchar*> pointers;
    };
    auto texts = std::make_shared<Texts>();
    // The reserve keeps texts from reallocating during the loop. Without it, moving the strings
    // could invalidate the c_str pointers already pushed into pointers.
    texts->texts.reserve(elements.size());
    for (const char16_t* element : elements) {
        // A null element still gets an empty CtText, so that index i means the same element in
        // both vectors.
        texts->texts.push_back(element == nullptr ? CtText() : ct(element));
        texts->pointers.push_back(element == nullptr ? nullptr : texts->texts.back().c_str());
    }
    const auto count = static_cast<CTint>(elements.size());
    TypedCase row{elements.empty() ? name + "_empty" : name, VT_StringArray, count, nullptr, nullptr, nullptr};
    row.put = [=](CTkvs_ct kvs, CTsymbol key, CTerror* error) {
        // An empty row passes a null array with count 0, like the other empty puts.
        return CTkvs_PutStringArray(kvs, key, count == 0 ? nullptr : texts->pointers.data(), count, error);
    };
    row.get = [](CTkvs_ct kvs, CTsymbol key, CTerror* error) {
        CTstring* out = nullptr;
        CTint outCount = -1;
        return CTkvs_GetStringArray(kvs, key, &out, &outCount, error);
    };
    row.readsBack = [=](CTkvs_ct kvs, CTsymbol key) -> AssertionResult {
        CTstring* out = nullptr;
        CTint outCount = -1;
        CTerror error = 0;
        const CTstatus status = CTkvs_GetStringArray(kvs, key, &out, &outCount, &error);
        if (!answered(status, error)) return answered(status, error);
        if (outCount != count) return AssertionFailure() << "count " << outCount << ", put " << count;
        // The loop runs over pointers, whose size equals count, after the count check has passed.
        // An empty row never indexes out, even if out is null.
        for (size_t i = 0; i < texts->pointers.size(); ++i) {
            if ((out[i] == nullptr) != (texts->pointers[i] == nullptr)) {
                return AssertionFailure() << "null element " << i << " differs";
            }
            // A stored element that is the very pointer the caller passed would mean the set kept
            // the caller's memory. The set must hold its own copy.
            if (out[i] != nullptr && out[i] == texts->pointers[i]) {
                return AssertionFailure() << "element " << i << " is the caller's text, not a copy";
            }
            if (textAt(out[i]) != texts->texts[i]) return AssertionFailure() << "element " << i << " differs";
        }
        return AssertionSuccess();
    };
    return row;
}

// The sets a nested put copies: {kNestedInt: 42 + seed, kNestedText: "nested"}.
constexpr CTsymbol kNestedInt = 0x00B00001;
constexpr CTsymbol kNestedText = 0x00B00002;

// Errors are ignored here, because holdsSource later finds any part that is missing. The caller
// owns the new set and ends it with dropSource.
CTkvs_ct makeSource(CTint seed) {
    CTkvs_ct source = 0;
    CTerror error = 0;
    CTkvs_Create(&source, &error);
    CTkvs_PutInt(source, kNestedInt, 42 + seed, &error);
    CTkvs_PutString(source, kNestedText, ct(u"nested").c_str(), &error);
    return source;
}

void dropSource(CTkvs_ct source) {
    CTerror error = 0;
    CTkvs_Destroy(source, &error);
}

// The nested set under handle holds the content makeSource(seed) gave it.
AssertionResult holdsSource(CTkvs_ct nested, CTint seed) {
    // The handle is validated first, so a dead nested set fails with a clear message before any
    // get runs on it.
    if (ValidateKVS(nested) != CT_errorNone) return AssertionFailure() << "nested handle " << nested << " dead";
    CTint value = 0;
    CTstring textValue = nullptr;
    CTerror error = 0;
    if (CTkvs_GetInt(nested, kNestedInt, &value, &error) != CT_statusOK || value != 42 + seed) {
        return AssertionFailure() << "nested int " << value << ", expected " << 42 + seed;
    }
    if (CTkvs_GetString(nested, kNestedText, &textValue, &error) != CT_statusOK ||
        textAt(textValue) != ct(u"nested")) {
        return AssertionFailure() << "nested text differs";
    }
    // Exactly two pairs are allowed, so a nested set carrying extra pairs fails even when both
    // expected values are right.
    if (RYNkvs_GetNumPairs(nested) != 2) return AssertionFailure() << "nested set has extra pairs";
    return AssertionSuccess();
}

// The source is destroyed as soon as the put returns. A passing read-back therefore shows the
// outer set holds its own copy and not the caller's handle.
TypedCase nestedSet() {
    TypedCase row{"PutKVS_GetKVS", VT_Kvs, 1, nullptr, nullptr, nullptr};
    row.put = [](CTkvs_ct kvs, CTsymbol key, CTerror* error) {
        const CTkvs_ct source = makeSource(0);
        const CTstatus status = CTkvs_PutKVS(kvs, key, source, error);
        dropSource(source);
        return status;
    };
    row.get = [](CTkvs_ct kvs, CTsymbol key, CTerror* error) {
        CTkvs_ct out = 0;
        return CTkvs_GetKVS(kvs, key, &out, error);
    };
    row.readsBack = [](CTkvs_ct kvs, CTsymbol key) -> AssertionResult {
        CTkvs_ct out = 0;
        CTerror error = 0;
        const CTstatus status = CTkvs_GetKVS(kvs, key, &out, &error);
        if (!answered(status, error)) return answered(status, error);
        return holdsSource(out, 0);
    };
    return row;
}

// [source 1, 0, source 2]; the empty form puts a null array with count 0.
TypedCase nestedSetArray(bool empty) {
    // A count of 0 goes with the null array of the empty form, and 3 with the three-element array.
    const CTint count = empty ? 0 : 3;
    TypedCase row{empty ? "PutKVSArray_GetKVSArray_empty" : "PutKVSArray_GetKVSArray", VT_KvsArray, count,
                  nullptr, nullptr, nullptr};
    row.put = [=](CTkvs_ct kvs, CTsymbol key, CTerror* error) {
        if (empty) return CTkvs_PutKVSArray(kvs, key, nullptr, 0, error);
        // The middle element is the handle 0. It is not destroyed afterwards, and the read-back
        // expects 0 back in that place.
        const CTkvs_ct sources[3] = {makeSource(1), 0, makeSource(2)};
        const CTstatus status = CTkvs_PutKVSArray(kvs, key, sources, 3, error);
        // Only the two real sources are dropped, right after the put, whether it succeeded or not,
        // so no test set is left alive.
        dropSource(sources[0]);
        dropSource(sources[2]);
        return status;
    };
    row.get = [](CTkvs_ct kvs, CTsymbol key, CTerror* error) {
        CTkvs_ct* out = nullptr;
        CTint outCount = -1;
        return CTkvs_GetKVSArray(kvs, key, &out, &outCount, error);
    };
    row.readsBack = [=](CTkvs_ct kvs, CTsymbol key) -> AssertionResult {
        CTkvs_ct* out = nullptr;
        CTint outCount = -1;
        CTerror error = 0;
        const CTstatus status = CTkvs_GetKVSArray(kvs, key, &out, &outCount, &error);
        if (!answered(status, error)) return answered(status, error);
        if (outCount != count) return AssertionFailure() << "count " << outCount << ", put " << count;
        if (empty) return AssertionSuccess();
        // The 0 handle put in the middle must read back as 0, not as a new set.
        if (out[1] != 0) return AssertionFailure() << "element 1 is " << out[1] << ", put 0";
        const AssertionResult first = holdsSource(out[0], 1);
        // The sources are checked in order and the first failure is returned. Source 1 must hold
        // 43 and source 2 must hold 44.
        return first ? holdsSource(out[2], 2) : first;
    };
    return row;
}

std::vector<TypedCase> buildCases() {
    // Each scalar value is chosen away from 0 and 1: a bool of 7, a uint with only its top bit
    // set, a time of all ones, a range from INT32_MIN to INT32_MAX. A put that normalises or
    // truncates its value then reads back wrong.
    std::vector<TypedCase> rows{
        scalar<CTbool>("PutBool_GetBool", VT_Bool, CTkvs_PutBool, CTkvs_GetBool, 7),
        scalar<CTconf_ct>("PutConference_GetConference", VT_Conference, CTkvs_PutConference, CTkvs_GetConference,
                          0x80000001u),
        scalar<CTgrp_ct>("PutGroup_GetGroup", VT_Group, CTkvs_PutGroup, CTkvs_GetGroup, 0x00000100u),
        scalar<CTint>("PutInt_GetInt", VT_Int, CTkvs_PutInt, CTkvs_GetInt, -256),
        scalar<CTmode>("PutMode_GetMode", VT_Mode, CTkvs_PutMode, CTkvs_GetMode, CT_modeSync),
        scalar<CTses_ct>("PutSession_GetSession", VT_Session, CTkvs_PutSession, CTkvs_GetSession, 0xDEADBEEFu),
        scalar<CTsrv_ct>("PutService_GetService", VT_Service, CTkvs_PutService, CTkvs_GetService, 0x00010000u),
        scalar<CTstatus>("PutStatus_GetStatus", VT_Status, CTkvs_PutStatus, CTkvs_GetStatus, CT_statusFail),
        scalar<CTsymbol>("PutSymbol_GetSymbol", VT_Symbol, CTkvs_PutSymbol, CTkvs_GetSymbol, 0x0D84106Du),
        scalar<CTerror>("PutError_GetError", VT_Symbol, CTkvs_PutError, CTkvs_GetError, CT_errorKeyAbsent),
        // An error is kept as a symbol: each reads what the other put.
        scalar<CTsymbol>("PutError_GetSymbol", VT_Symbol, CTkvs_PutError, CTkvs_GetSymbol, CT_errorBadKVS),
        scalar<CTerror>("PutSymbol_GetError", VT_Symbol, CTkvs_PutSymbol, CTkvs_GetError, 0x12340050u),
        scalar<CTtime>("PutTime_GetTime", VT_Time, CTkvs_PutTime, CTkvs_GetTime, 0xFFFFFFFFu),
        scalar<CTuint>("PutUint_GetUint", VT_Uint, CTkvs_PutUint, CTkvs_GetUint, 0x80000000u),
        scalar<CTstream_ct>("PutStream_GetStream", VT_Stream, CTkvs_PutStream, CTkvs_GetStream, 0x00FF00FFu),
        scalar<CTchar>("PutChar_GetChar", VT_Char, CTkvs_PutChar, CTkvs_GetChar, static_cast<CTchar>(0xD83D)),
        scalar<CTconn_ct>("PutConnection_GetConnection", VT_Connection, CTkvs_PutConnection, CTkvs_GetConnection,
                          0x7FFFFFFFu),
        range("PutIrange_GetIRange", CTkvs_PutIrange, CTkvs_GetIRange, -5, 0x100),
        range("PutIRange_GetIrange", CTkvs_PutIRange, CTkvs_GetIrange, INT32_MIN, INT32_MAX),
        nestedSet(),
        text("PutString_GetString_wide", u"wide text"),
        text("PutString_GetString_null", nullptr),
        text("PutString_GetString_emptyWide", u""),
        textArray("PutStringArray_GetStringArray", {u"alpha", nullptr, u"", u"\u00E9t\u00E9 \U0001F600"}),
        textArray("PutStringArray_GetStringArray", {}),
        nestedSetArray(false),
        nestedSetArray(true),
        // The three puts that refuse an empty array have no empty row.
        array<CTirange>("PutIrangeArray_GetIRangeArray", VT_IrangeArray, CTkvs_PutIrangeArray,
                        CTkvs_GetIRangeArray, {{-1, 1}, {0, 0}, {INT32_MIN, INT32_MAX}}),
        array<CTirange>("PutIRangeArray_GetIrangeArray", VT_IrangeArray, CTkvs_PutIRangeArray,
                        CTkvs_GetIrangeArray, {{0x100, 0x200}}),
        array<CTmode>("PutModeArray_GetModeArray", VT_ModeArray, CTkvs_PutModeArray, CTkvs_GetModeArray,
                      {CT_modeAsync, CT_modeSync, 0x100u}),
        array<CTsrv_ct>("PutServiceArray_GetSrvArray", VT_SrvArray, CTkvs_PutServiceArray, CTkvs_GetSrvArray,
                        {0u, 0xFFFFFFFFu, 0x00010000u}),
    };
    // Every other array put, with elements and empty.
    for (const bool empty : {false, true}) {
        // values passes the list through, or an empty vector on the empty pass. Passing its
        // vector<uint32_t> to array<T> compiles only where T is uint32_t, so the other element
        // types build their vectors inline.
        auto values = [empty](std::vector<uint32_t> elements) { return empty ? std::vector<uint32_t>{} : elements; };
        rows.push_back(array<CTbool>("PutBoolArray_GetBoolArray", VT_BoolArray, CTkvs_PutBoolArray,
                                     CTkvs_GetBoolArray, empty ? std::vector<CTbool>{} : std::vector<CTbool>{0, 1, 7}));
        // The bytes begin and end with 0x00, so every element must be kept by count and none may
        // be taken as a terminator.
        rows.push_back(array<CTbyte>("PutByteArray_GetByteArray", VT_ByteArray, CTkvs_PutByteArray,
                                     CTkvs_GetByteArray,
                                     empty ? std::vector<CTbyte>{} : std::vector<CTbyte>{0x00, 0xFF, 0x80, 0x01, 0x00}));
        rows.push_back(array<CTconf_ct>("PutCONFArray_GetCONFArray", VT_ConfArray, CTkvs_PutCONFArray,
                                        CTkvs_GetCONFArray, values({1u, 0u, 0xFFFFFFFFu})));
        // The two spellings of the group put and get are paired crosswise here and in the next
        // row, so each name of put and of get is exercised against the other.
        rows.push_back(array<CTgrp_ct>("PutGRPArray_GetGroupArray", VT_GrpArray, CTkvs_PutGRPArray,
                                       CTkvs_GetGroupArray, values({0x100u, 0x200u})));
        rows.push_back(array<CTgrp_ct>("PutGroupArray_GetGRPArray", VT_GrpArray, CTkvs_PutGroupArray,
                                       CTkvs_GetGRPArray, values({0x80000000u})));
        rows.push_back(array<CTint>("PutIntArray_GetIntArray", VT_IntArray, CTkvs_PutIntArray, CTkvs_GetIntArray,
                                    empty ? std::vector<CTint>{} : std::vector<CTint>{-1, 0, 256, INT32_MIN}));
        // The session array puts and gets are crossed the same way as the group ones.
        rows.push_back(array<CTses_ct>("PutSESArray_GetSessionArray", VT_SesArray, CTkvs_PutSESArray,
                                       CTkvs_GetSessionArray, values({7u, 0u, 9u})));
        rows.push_back(array<CTses_ct>("PutSessionArray_GetSESArray", VT_SesArray, CTkvs_PutSessionArray,
                                       CTkvs_GetSESArray, values({0xDEADBEEFu})));
        rows.push_back(array<CTstatus>("PutStatusArray_GetStatusArray", VT_StatusArray, CTkvs_PutStatusArray,
                                       CTkvs_GetStatusArray, values({CT_statusOK, CT_statusWarning, CT_statusFail})));
        rows.push_back(array<CTsymbol>("PutSymbolArray_GetSymbolArray", VT_SymbolArray, CTkvs_PutSymbolArray,
                                       CTkvs_GetSymbolArray, values({CT_kvsFirstPair, StampSecondsKey})));
        rows.push_back(array<CTerror>("PutErrorArray_GetErrorArray", VT_ErrorArray, CTkvs_PutErrorArray,
                                      CTkvs_GetErrorArray, values({CT_errorNone, CT_errorBadKVS})));
        rows.push_back(array<CTconn_ct>("PutCONNArray_GetCONNArray", VT_ConnArray, CTkvs_PutCONNArray,
                                        CTkvs_GetCONNArray, values({3u, 0x00FF0000u})));
        rows.push_back(array<CTuint>("PutUintArray_GetUintArray", VT_UintArray, CTkvs_PutUintArray,
                                     CTkvs_GetUintArray, values({0u, 0x80000000u, 1u})));
        rows.push_back(array<CTtime>("PutTimeArray_GetTimeArray", VT_TimeArray, CTkvs_PutTimeArray,
                                     CTkvs_GetTimeArray, values({0x5F5E1000u, 0u})));
    }
    return rows;
}

}  // namespace

// The rows are built once, on the first call, as a function-local static. Every caller after that
// gets the same vector, and the captures in its lambdas live until the program ends.
const std::vector<TypedCase>& typedCases() {
    static const std::vector<TypedCase> rows = buildCases();
    return rows;
}

}  // namespace coretest
