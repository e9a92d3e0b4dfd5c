// SPDX-License-Identifier: MIT
// CTkvs_Match compares pair by pair in list order, every value in full by
// its type (texts by units, nested sets by content). CTkvs_Copy merges a
// source into a destination through the typed puts, nested sets as new
// deep copies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "core_test_support.h"
#include "test_hooks.h"

namespace coretest {
namespace {

// Keys for pairs inside nested sets, beside kA to kE from the shared support; a few tests also use
// them as keys of the outer set.
constexpr CTsymbol kX = 0x00D00001;
constexpr CTsymbol kY = 0x00D00002;

using Filler = std::function<void(CTkvs_ct)>;

// Puts a new deep copy of a set that filler fills under key.
void putNested(CTkvs_ct kvs, CTsymbol key, const Filler& filler) {
    // The source is a scratch set: it is filled, put (the Copy tests show a put stores a copy of
    // the content) and destroyed, so only the copy under key is left. If Create fails, the ASSERT
    // returns from this function and kvs is left untouched.
    CTkvs_ct source = 0;
    CTerror error = 0;
    ASSERT_EQ(CTkvs_Create(&source, &error), CT_statusOK);
    filler(source);
    EXPECT_EQ(CTkvs_PutKVS(kvs, key, source, &error), CT_statusOK);
    CTkvs_Destroy(source, &error);
}

// Puts an array of deep copies; an empty filler stands for element 0.
void putNestedArray(CTkvs_ct kvs, CTsymbol key, const std::vector<Filler>& fillers) {
    // A null filler leaves source at 0, so that element of the array is a zero handle rather than
    // a set; several Match and Copy cases compare such a zero element against a live set.
    std::vector<CTkvs_ct> sources;
    CTerror error = 0;
    for (const Filler& filler : fillers) {
        CTkvs_ct source = 0;
        if (filler) {
            ASSERT_EQ(CTkvs_Create(&source, &error), CT_statusOK);
            filler(source);
        }
        sources.push_back(source);
    }
    EXPECT_EQ(CTkvs_PutKVSArray(kvs, key, sources.data(), static_cast<CTint>(sources.size()), &error),
              CT_statusOK);
    // Only the scratch sets created above are destroyed; zero elements were never sets.
    for (const CTkvs_ct source : sources) {
        if (source != 0) CTkvs_Destroy(source, &error);
    }
}

// The pairs are captured by value so the filler can run after the caller's list is gone. Puts run
// in list order, and that order becomes the set's key order, which Match compares.
Filler ints(std::vector<std::pair<CTsymbol, CTint>> pairs) {
    return [pairs](CTkvs_ct kvs) {
        CTerror error = 0;
        for (const auto& [key, value] : pairs) EXPECT_EQ(CTkvs_PutInt(kvs, key, value, &error), CT_statusOK);
    };
}

// A null value is kept as isNull rather than as an empty CtText, because NullTextAndEmptyText
// expects a null text and an empty text to be different values. The text itself is copied into the
// lambda, so the caller's object need not outlive the filler.
Filler text(CTsymbol key, const CtText* value) {
    const bool isNull = value == nullptr;
    const CtText copy = isNull ? CtText() : *value;
    return [=](CTkvs_ct kvs) {
        CTerror error = 0;
        EXPECT_EQ(CTkvs_PutString(kvs, key, isNull ? nullptr : copy.c_str(), &error), CT_statusOK);
    };
}

// storage is reserved to its final size before the loop, so push_back never reallocates; without
// that, earlier c_str pointers kept in pointers could dangle. A null element goes in as nullptr,
// not as an empty text.
Filler texts(CTsymbol key, std::vector<const char16_t*> elements) {
    return [=](CTkvs_ct kvs) {
        std::vector<CtText> storage;
        storage.reserve(elements.size());
        std::vector<const CTchar*> pointers;
        for (const char16_t* element : elements) {
            storage.push_back(element == nullptr ? CtText() : ct(element));
            pointers.push_back(element == nullptr ? nullptr : storage.back().c_str());
        }
        CTerror error = 0;
        EXPECT_EQ(CTkvs_PutStringArray(kvs, key, pointers.data(), static_cast<CTint>(pointers.size()), &error),
                  CT_statusOK);
    };
}

// One helper serves every single-value put whose value parameter is T. T is named at each call, so
// a literal such as 5 or an error constant converts to the put's exact type.
template <typename T>
Filler scalar(CTstatus (*put)(CTkvs_ct, CTsymbol, T, CTerror*), CTsymbol key, T value) {
    return [=](CTkvs_ct kvs) {
        CTerror error = 0;
        EXPECT_EQ(put(kvs, key, value, &error), CT_statusOK);
    };
}

// An empty vector goes in as nullptr with a count of 0; EmptyArraysOfOneType and
// EmptyArraysOfTwoTypes then show that the element type still counts when there are no elements.
template <typename T>
Filler elements(CTstatus (*put)(CTkvs_ct, CTsymbol, const T*, CTint, CTerror*), CTsymbol key,
                std::vector<T> values) {
    return [=](CTkvs_ct kvs) {
        CTerror error = 0;
        EXPECT_EQ(put(kvs, key, values.empty() ? nullptr : values.data(), static_cast<CTint>(values.size()), &error),
                  CT_statusOK);
    };
}

Filler range(CTsymbol key, CTint lower, CTint upper) {
    return [=](CTkvs_ct kvs) {
        CTerror error = 0;
        EXPECT_EQ(CTkvs_PutIrange(kvs, key, lower, upper, &error), CT_statusOK);
    };
}

// Fillers compose. For example, nested(kA, nested(kX, text(kY, ...))) builds a scratch set at each
// level and puts a copy of it into its parent, giving a text two levels down.
Filler nested(CTsymbol key, Filler content) {
    return [=](CTkvs_ct kvs) { putNested(kvs, key, content); };
}

Filler nestedArray(CTsymbol key, std::vector<Filler> contents) {
    return [=](CTkvs_ct kvs) { putNestedArray(kvs, key, contents); };
}

// kTextLowHigh1 and kTextLowHigh2 share their first unit and differ only in the high byte of the
// second. A byte comparison that stopped at the first zero byte would wrongly call them equal.
const CtText kTextAB = ct(u"text");
const CtText kTextLowHigh1 = units({'A', 0x0100});
const CtText kTextLowHigh2 = units({'A', 0x0200});
const CtText kEmptyText;

// first and second fill two fresh sets; same is the expected answer of Match in both argument
// orders.
struct MatchCase {
    const char* name;
    Filler first;
    Filler second;
    bool same;
};

// Lets GoogleTest print a failing row by its name instead of the bytes of its fillers.
void PrintTo(const MatchCase& row, std::ostream* out) { *out << row.name; }

// The rows pin down the rule. Key order and element order count, and so does the type even for
// equal bits, except that an error and a symbol of one value match. A null text differs from an
// empty one, and nested sets and set arrays are compared by content.
std::vector<MatchCase> matchCases() {
    const Filler nothing = [](CTkvs_ct) {};
    return {
        {"TwoEmptySets", nothing, nothing, true},
        {"SamePairsSameOrder", ints({{kA, 1}, {kB, 2}}), ints({{kA, 1}, {kB, 2}}), true},
        {"SamePairsOtherOrder", ints({{kA, 1}, {kB, 2}}), ints({{kB, 2}, {kA, 1}}), false},
        {"OtherKey", ints({{kA, 1}}), ints({{kB, 1}}), false},
        {"MorePairs", ints({{kA, 1}}), ints({{kA, 1}, {kB, 2}}), false},
        // 256 and 512 differ only after a zero byte.
        {"IntsDifferAfterAZeroByte", ints({{kA, 256}}), ints({{kA, 512}}), false},
        {"SameBitsOtherType", ints({{kA, 5}}), scalar<CTuint>(CTkvs_PutUint, kA, 5), false},
        {"ErrorAndSymbolOfOneValue", scalar<CTerror>(CTkvs_PutError, kA, CT_errorBadKVS),
         scalar<CTsymbol>(CTkvs_PutSymbol, kA, CT_errorBadKVS), true},
        {"CharsDifferInTheHighByte", scalar<CTchar>(CTkvs_PutChar, kA, 0x0141),
         scalar<CTchar>(CTkvs_PutChar, kA, 0x0241), false},
        {"RangesDifferInTheUpperBound", range(kA, 0, 1), range(kA, 0, 2), false},
        {"RangesEqual", range(kA, -3, 3), range(kA, -3, 3), true},
        {"TextsEqualByUnits", text(kA, &kTextAB), text(kA, &kTextAB), true},
        {"TextsDifferAfterAZeroByte", text(kA, &kTextLowHigh1), text(kA, &kTextLowHigh2), false},
        {"NullTextAndEmptyText", text(kA, nullptr), text(kA, &kEmptyText), false},
        {"TwoNullTexts", text(kA, nullptr), text(kA, nullptr), true},
        {"ByteArraysDifferAfterAZero", elements<CTbyte>(CTkvs_PutByteArray, kA, {1, 0, 2}),
         elements<CTbyte>(CTkvs_PutByteArray, kA, {1, 0, 3}), false},
        {"IntArraysDifferAfterAZeroByte", elements<CTint>(CTkvs_PutIntArray, kA, {1, 256}),
         elements<CTint>(CTkvs_PutIntArray, kA, {1, 512}), false},
        {"IntArraysEqual", elements<CTint>(CTkvs_PutIntArray, kA, {1, 256}),
         elements<CTint>(CTkvs_PutIntArray, kA, {1, 256}), true},
        {"ArrayCountsDiffer", elements<CTint>(CTkvs_PutIntArray, kA, {1, 2}),
         elements<CTint>(CTkvs_PutIntArray, kA, {1, 2, 3}), false},
        {"EmptyArraysOfOneType", elements<CTint>(CTkvs_PutIntArray, kA, {}),
         elements<CTint>(CTkvs_PutIntArray, kA, {}), true},
        {"EmptyArraysOfTwoTypes", elements<CTint>(CTkvs_PutIntArray, kA, {}),
         elements<CTuint>(CTkvs_PutUintArray, kA, {}), false},
        {"IrangeArraysDiffer", elements<CTirange>(CTkvs_PutIrangeArray, kA, {{0, 1}, {0, 256}}),
         elements<CTirange>(CTkvs_PutIrangeArray, kA, {{0, 1}, {0, 512}}), false},
        {"StringArraysEqualElementByElement", texts(kA, {u"a", nullptr, u""}), texts(kA, {u"a", nullptr, u""}),
         true},
        {"StringArraysNullAndEmptyElement", texts(kA, {u"a", nullptr}), texts(kA, {u"a", u""}), false},
        {"StringArraysLaterElementDiffers", texts(kA, {u"a", u"b"}), texts(kA, {u"a", u"c"}), false},
        {"StringArraysDifferAfterAZeroByte", texts(kA, {u"A\u0100"}), texts(kA, {u"A\u0200"}), false},
        {"NestedSetsWithEqualContent", nested(kA, ints({{kX, 1}, {kY, 2}})), nested(kA, ints({{kX, 1}, {kY, 2}})),
         true},
        {"NestedSetsDifferDeepDown", nested(kA, ints({{kX, 256}})), nested(kA, ints({{kX, 512}})), false},
        {"NestedSetsInOtherOrder", nested(kA, ints({{kX, 1}, {kY, 2}})), nested(kA, ints({{kY, 2}, {kX, 1}})),
         false},
        {"NestedTwoLevelsDown", nested(kA, nested(kX, text(kY, &kTextAB))), nested(kA, nested(kX, text(kY, &kTextAB))),
         true},
        {"SetArraysWithEqualContent", nestedArray(kA, {ints({{kX, 1}}), nullptr}),
         nestedArray(kA, {ints({{kX, 1}}), nullptr}), true},
        {"SetArraysZeroAgainstASet", nestedArray(kA, {ints({{kX, 1}}), nullptr}),
         nestedArray(kA, {ints({{kX, 1}}), ints({{kX, 1}})}), false},
        {"SetArraysDifferInContent", nestedArray(kA, {ints({{kX, 1}}), ints({{kX, 2}})}),
         nestedArray(kA, {ints({{kX, 2}}), ints({{kX, 1}})}), false},
        {"EmptySetArrays", nestedArray(kA, {}), nestedArray(kA, {}), true},
    };
}

// SetTest supplies makeSet, matches and the other helpers; each test instance receives one
// MatchCase row as its parameter.
class MatchRule : public SetTest, public ::testing::WithParamInterface<MatchCase> {};

// Both argument orders are checked, so a comparison that is not symmetric fails, and each set is
// also checked against itself.
TEST_P(MatchRule, ComparesEveryValueInFull) {
    const MatchCase& row = GetParam();
    const CTkvs_ct first = makeSet();
    const CTkvs_ct second = makeSet();
    row.first(first);
    row.second(second);
    EXPECT_EQ(matches(first, second), row.same);
    EXPECT_EQ(matches(second, first), row.same);
    EXPECT_TRUE(matches(first, first));
    EXPECT_TRUE(matches(second, second));
}

INSTANTIATE_TEST_SUITE_P(Values, MatchRule, ::testing::ValuesIn(matchCases()),
                         rowName<MatchCase>);

using Match = SetTest;

// The handle from CTkvs_GetKVS is the nested set that first holds, not a copy. After destroying
// it, first still has a pair under kA, but that pair no longer matches second's live nested set.
// It still matches itself.
TEST_F(Match, NestedSetDestroyedThroughItsHandleDiffersFromALiveOne) {
    const CTkvs_ct first = makeSet();
    const CTkvs_ct second = makeSet();
    nested(kA, ints({{kX, 1}}))(first);
    nested(kA, ints({{kX, 1}}))(second);
    CTkvs_ct handedOut = 0;
    CTerror error = 0;
    ASSERT_EQ(CTkvs_GetKVS(first, kA, &handedOut, &error), CT_statusOK);
    destroy(handedOut);
    EXPECT_FALSE(matches(first, second));
    EXPECT_FALSE(matches(second, first));
    EXPECT_TRUE(matches(first, first));
}

// With no error pointer, Match fails and leaves result unwritten; 5 is a value that neither answer
// of Match would write.
TEST_F(Match, ErrorPointerIsRequired) {
    const CTkvs_ct kvs = makeSet();
    CTbool result = 5;
    EXPECT_EQ(CTkvs_Match(kvs, kvs, &result, nullptr), CT_statusFail);
    EXPECT_EQ(result, 5);
}

class Copy : public SetTest {
protected:
    // Returns the handle of the nested set held under key, or 0 with a logged failure if the get
    // does not succeed.
    CTkvs_ct nestedHandle(CTkvs_ct kvs, CTsymbol key) {
        CTkvs_ct handle = 0;
        CTerror error = 0;
        EXPECT_EQ(CTkvs_GetKVS(kvs, key, &handle, &error), CT_statusOK);
        return handle;
    }
    // Bypasses the typed puts through the internal insert hook, so a pair can carry any type code,
    // including codes that no put produces. The malloc'd buffer holding value is handed to the
    // insert and is not freed here.
    void storeRaw(CTkvs_ct kvs, CTsymbol key, CTint type, CTuint value) {
        void* buffer = std::malloc(sizeof value);
        ASSERT_NE(buffer, nullptr);
        std::memcpy(buffer, &value, sizeof value);
        CTerror error = 0;
        pairset_internal_InsertPair(kvs, key, 1, type, buffer, &error);
        ASSERT_EQ(error, CT_errorNone);
    }
};

// Traced: the destination holds X, B; the source holds A, B (text), C (uint). B is replaced where
// it stood and changes to a text, while A and C are appended in source order. The result is X, B,
// A, C, and the source is left as it was.
TEST_F(Copy, MergesReplacingInPlaceAndAppendingNewKeys) {
    const CTkvs_ct destination = makeSet();
    const CTkvs_ct source = makeSet();
    ints({{kX, 1}, {kB, 0}})(destination);
    ints({{kA, 1}})(source);
    text(kB, &kTextAB)(source);
    scalar<CTuint>(CTkvs_PutUint, kC, 3)(source);
    CTerror error = 0;
    ASSERT_EQ(CTkvs_Copy(destination, source, &error), CT_statusOK);
    EXPECT_EQ(error, CT_errorNone);
    EXPECT_EQ(walk(destination),
              (std::vector<PairInfo>{{kX, VT_Int, 1}, {kB, VT_String, 1}, {kA, VT_Int, 1}, {kC, VT_Uint, 1}}));
    EXPECT_EQ(walk(source), (std::vector<PairInfo>{{kA, VT_Int, 1}, {kB, VT_String, 1}, {kC, VT_Uint, 1}}));
}

// The copy adds two live sets: one for the set under kA, and one for the single non-zero element
// of the array under kB. The zero element adds none.
TEST_F(Copy, NestedSetsAreCopiedDeeplyUnderNewHandles) {
    const CTkvs_ct source = makeSet();
    nested(kA, ints({{kX, 1}}))(source);
    nestedArray(kB, {ints({{kX, 2}}), nullptr})(source);
    const CTkvs_ct copy = makeSet();
    const CTint live = RYNkvs_GetNumKVS();
    CTerror error = 0;
    ASSERT_EQ(CTkvs_Copy(copy, source, &error), CT_statusOK);
    EXPECT_EQ(RYNkvs_GetNumKVS(), live + 2);
    EXPECT_NE(nestedHandle(copy, kA), nestedHandle(source, kA));
    // A put into the copy's nested set leaves the source's alone.
    ASSERT_EQ(CTkvs_PutInt(nestedHandle(copy, kA), kX, 99, &error), CT_statusOK);
    EXPECT_EQ(intAt(nestedHandle(source, kA), kX), 1);
    EXPECT_FALSE(matches(copy, source));
}

// Each non-zero element gets its own copy, even when the same set appears twice. A zero element
// stays zero.
TEST_F(Copy, PutOfASetCopiesItsContentNotItsHandle) {
    const CTkvs_ct outer = makeSet();
    const CTkvs_ct inner = makeSet();
    ints({{kX, 1}})(inner);
    CTerror error = 0;
    ASSERT_EQ(CTkvs_PutKVS(outer, kA, inner, &error), CT_statusOK);
    const CTkvs_ct sources[3] = {inner, 0, inner};
    ASSERT_EQ(CTkvs_PutKVSArray(outer, kB, sources, 3, &error), CT_statusOK);
    const CTkvs_ct held = nestedHandle(outer, kA);
    EXPECT_NE(held, inner);
    // Later changes on either side stay on that side.
    ASSERT_EQ(CTkvs_PutInt(inner, kX, 2, &error), CT_statusOK);
    ASSERT_EQ(CTkvs_PutInt(inner, kY, 3, &error), CT_statusOK);
    EXPECT_EQ(intAt(held, kX), 1);
    EXPECT_EQ(RYNkvs_GetNumPairs(held), 1);
    ASSERT_EQ(CTkvs_PutInt(held, kX, 7, &error), CT_statusOK);
    EXPECT_EQ(intAt(inner, kX), 2);
    CTkvs_ct* elements = nullptr;
    CTint count = 0;
    ASSERT_EQ(CTkvs_GetKVSArray(outer, kB, &elements, &count, &error), CT_statusOK);
    ASSERT_EQ(count, 3);
    EXPECT_NE(elements[0], elements[2]);
    EXPECT_NE(elements[0], inner);
    EXPECT_EQ(elements[1], 0u);
    EXPECT_EQ(intAt(elements[0], kX), 1);
    EXPECT_EQ(intAt(elements[2], kX), 1);
    // The caller's set can go; the copies stay.
    destroy(inner);
    EXPECT_EQ(intAt(held, kX), 7);
}

// destroyedHandle gives a handle with no set behind it without changing the live count, as checked
// right after. The array put then fails as a whole. The copy already made of element 0 is
// destroyed, the int under kA survives, and no pair appears under the new key kB.
TEST_F(Copy, SetArrayWithADeadElementStoresNothing) {
    const CTkvs_ct kvs = makeSet();
    const CTkvs_ct source = makeSet();
    ints({{kX, 1}})(source);
    CTerror error = 0;
    ASSERT_EQ(CTkvs_PutInt(kvs, kA, 5, &error), CT_statusOK);
    const CTint live = RYNkvs_GetNumKVS();
    const CTkvs_ct sources[3] = {source, destroyedHandle(), source};
    EXPECT_EQ(RYNkvs_GetNumKVS(), live);
    EXPECT_EQ(CTkvs_PutKVSArray(kvs, kA, sources, 3, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadKVS);
    EXPECT_EQ(RYNkvs_GetNumKVS(), live) << "the copy made of the first element must die";
    EXPECT_EQ(intAt(kvs, kA), 5);
    EXPECT_EQ(CTkvs_PutKVSArray(kvs, kB, sources, 3, &error), CT_statusFail);
    EXPECT_EQ(walk(kvs), (std::vector<PairInfo>{{kA, VT_Int, 1}}));
    EXPECT_EQ(RYNkvs_GetNumKVS(), live);
}

// A dead handle and the zero handle both fail with CT_errorBadKVS and add neither a pair nor a
// live set.
TEST_F(Copy, PutOfADeadSetStoresNothing) {
    const CTkvs_ct kvs = makeSet();
    const CTint live = RYNkvs_GetNumKVS();
    CTerror error = 0;
    EXPECT_EQ(CTkvs_PutKVS(kvs, kA, destroyedHandle(), &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadKVS);
    EXPECT_EQ(CTkvs_PutKVS(kvs, kA, 0, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadKVS);
    EXPECT_EQ(RYNkvs_GetNumPairs(kvs), 0);
    EXPECT_EQ(RYNkvs_GetNumKVS(), live);
}

// The copy is taken before the new pair is added, so the set under kB holds only kA. Likewise,
// each element under kC holds kA and kB but not kC.
TEST_F(Copy, SetPutIntoItselfCopiesTheSetAsItWas) {
    const CTkvs_ct kvs = makeSet();
    ints({{kA, 1}})(kvs);
    CTerror error = 0;
    ASSERT_EQ(CTkvs_PutKVS(kvs, kB, kvs, &error), CT_statusOK);
    const CTkvs_ct held = nestedHandle(kvs, kB);
    EXPECT_EQ(walk(held), (std::vector<PairInfo>{{kA, VT_Int, 1}}));
    const CTkvs_ct self[2] = {kvs, kvs};
    ASSERT_EQ(CTkvs_PutKVSArray(kvs, kC, self, 2, &error), CT_statusOK);
    CTkvs_ct* elements = nullptr;
    CTint count = 0;
    ASSERT_EQ(CTkvs_GetKVSArray(kvs, kC, &elements, &count, &error), CT_statusOK);
    EXPECT_EQ(keysOf(elements[0]), (std::vector<CTsymbol>{kA, kB}));
}

// Copying a set onto itself puts every pair back in place. Walk order and types stay, the content
// still matches the snapshot taken with Copy, and the live count is unchanged. Each nested set is
// still replaced: the old handle is dead, and a new one holds the same content.
TEST_F(Copy, IntoItselfKeepsKeysOrderAndTypesAndRenewsNestedSets) {
    const CTkvs_ct kvs = makeSet();
    ints({{kA, 1}})(kvs);
    nested(kB, ints({{kX, 2}}))(kvs);
    text(kC, &kTextAB)(kvs);
    nestedArray(kD, {ints({{kX, 3}}), nullptr})(kvs);
    texts(kE, {u"x", nullptr})(kvs);
    const CTkvs_ct snapshot = makeSet();
    CTerror error = 0;
    ASSERT_EQ(CTkvs_Copy(snapshot, kvs, &error), CT_statusOK);
    const std::vector<PairInfo> before = walk(kvs);
    const CTkvs_ct oldNested = nestedHandle(kvs, kB);
    const CTint live = RYNkvs_GetNumKVS();

    ASSERT_EQ(CTkvs_Copy(kvs, kvs, &error), CT_statusOK);
    EXPECT_EQ(walk(kvs), before);
    EXPECT_TRUE(matches(kvs, snapshot));
    EXPECT_EQ(RYNkvs_GetNumKVS(), live);
    EXPECT_EQ(ValidateKVS(oldNested), CT_errorBadKVS);
    EXPECT_NE(nestedHandle(kvs, kB), oldNested);
    EXPECT_EQ(intAt(nestedHandle(kvs, kB), kX), 2);
}

// Both the nested set under kB and the second element of kC's array are destroyed through their
// handles. The copy leaves out both pairs whole, including the array whose first element still
// lives, and still reports OK.
TEST_F(Copy, SkipsANestedSetDestroyedThroughItsHandle) {
    const CTkvs_ct source = makeSet();
    ints({{kA, 1}})(source);
    nested(kB, ints({{kX, 2}}))(source);
    nestedArray(kC, {ints({{kX, 3}}), ints({{kX, 4}})})(source);
    ints({{kD, 4}})(source);
    destroy(nestedHandle(source, kB));
    CTkvs_ct* elements = nullptr;
    CTint count = 0;
    CTerror error = 0;
    ASSERT_EQ(CTkvs_GetKVSArray(source, kC, &elements, &count, &error), CT_statusOK);
    destroy(elements[1]);

    const CTkvs_ct copy = makeSet();
    const CTint live = RYNkvs_GetNumKVS();
    EXPECT_EQ(CTkvs_Copy(copy, source, &error), CT_statusOK);
    EXPECT_EQ(error, CT_errorNone) << "the answer of the last put";
    EXPECT_EQ(keysOf(copy), (std::vector<CTsymbol>{kA, kD}));
    EXPECT_EQ(RYNkvs_GetNumKVS(), live) << "a skipped array left copies behind";
}

TEST_F(Copy, StopsWhenAPutDestroysTheSource) {
    // The source lives inside the destination, and its second pair
    // replaces the very pair that holds it: the source dies during the
    // copy. The pairs copied so far stay; the rest died with the source.
    const CTkvs_ct kvs = makeSet();
    ints({{kA, 1}})(kvs);
    nested(kB, ints({{kX, 2}, {kB, 5}, {kC, 7}}))(kvs);
    const CTkvs_ct inner = nestedHandle(kvs, kB);
    const CTint live = RYNkvs_GetNumKVS();
    CTerror error = 0;
    EXPECT_EQ(CTkvs_Copy(kvs, inner, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadKVS);
    // Traced: the inner set's pairs are X=2, B=5, C=7. X is appended, then B=5 replaces the pair
    // holding inner, so inner dies and C is never copied. The walk is A, B (now an int), X, and
    // there is one live set fewer.
    EXPECT_EQ(walk(kvs), (std::vector<PairInfo>{{kA, VT_Int, 1}, {kB, VT_Int, 1}, {kX, VT_Int, 1}}));
    EXPECT_EQ(intAt(kvs, kB), 5);
    EXPECT_EQ(ValidateKVS(inner), CT_errorBadKVS);
    EXPECT_EQ(RYNkvs_GetNumKVS(), live - 1);
}

// Here deep holds X=1, A=3, D=4 in that order. X is appended to kvs, then A=3 replaces the whole
// array under kA, which also destroys deep, so D is never reached.
TEST_F(Copy, StopsWhenAPutDestroysASetArrayAboveTheSource) {
    const CTkvs_ct kvs = makeSet();
    nestedArray(kA, {nested(kB, ints({{kX, 1}})), nullptr})(kvs);
    CTkvs_ct* elements = nullptr;
    CTint count = 0;
    CTerror error = 0;
    ASSERT_EQ(CTkvs_GetKVSArray(kvs, kA, &elements, &count, &error), CT_statusOK);
    // Two levels down: the source is the set nested in the first element.
    const CTkvs_ct deep = nestedHandle(elements[0], kB);
    ASSERT_EQ(CTkvs_PutInt(deep, kA, 3, &error), CT_statusOK);
    ASSERT_EQ(CTkvs_PutInt(deep, kD, 4, &error), CT_statusOK);
    EXPECT_EQ(CTkvs_Copy(kvs, deep, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadKVS);
    EXPECT_EQ(walk(kvs), (std::vector<PairInfo>{{kA, VT_Int, 1}, {kX, VT_Int, 1}}));
    EXPECT_EQ(intAt(kvs, kA), 3);
}

// For each code, the copy stops at the raw pair under kB with a warning. kA is already copied, and
// kC after it is not.
TEST_F(Copy, StopsAtACodeThatIsNoType) {
    for (const CTint code : {0, 13, 17, 29, 104, 110, 116, 121, -1}) {
        const CTkvs_ct source = makeSet();
        ints({{kA, 1}})(source);
        storeRaw(source, kB, code, 7);
        ints({{kC, 3}})(source);
        const CTkvs_ct copy = makeSet();
        CTerror error = 0;
        EXPECT_EQ(CTkvs_Copy(copy, source, &error), CT_statusWarning) << code;
        EXPECT_EQ(error, CT_errorBadKVS) << code;
        EXPECT_EQ(keysOf(copy), (std::vector<CTsymbol>{kA})) << code;
    }
}

// A set holding a pair that no put stores cannot be copied: a put of it
// fails as a copy that fails, for lack of memory, and stores nothing; one
// level further down only the nested set holding it is left out.
TEST_F(Copy, NestedCopyMeetingACodeThatIsNoType) {
    const CTkvs_ct unstorable = makeSet();
    ints({{kA, 1}})(unstorable);
    // 13 is one of the codes that StopsAtACodeThatIsNoType shows the copy treats as no type.
    storeRaw(unstorable, kB, 13, 7);
    // around holds a set like unstorable under kB, between two ints.
    const CTkvs_ct around = makeSet();
    ints({{kA, 1}})(around);
    nested(kB, ints({{kA, 1}}))(around);
    storeRaw(nestedHandle(around, kB), kB, 13, 7);
    ints({{kC, 3}})(around);
    CTerror error = 0;

    const CTkvs_ct holder = makeSet();
    ints({{kD, 4}})(holder);
    const CTint live = RYNkvs_GetNumKVS();
    // The single-set put and the set-array put are run through the same expectations.
    const struct {
        const char* name;
        std::function<CTstatus(CTerror*)> put;
    } failing[] = {
        {"set", [&](CTerror* e) { return CTkvs_PutKVS(holder, kA, unstorable, e); }},
        {"set array", [&](CTerror* e) { return CTkvs_PutKVSArray(holder, kA, &unstorable, 1, e); }},
    };
    // Each put fails with CT_errorNoMemory. holder keeps only kD, and the live count is unchanged,
    // so any partial copy was destroyed.
    for (const auto& c : failing) {
        EXPECT_EQ(c.put(&error), CT_statusFail) << c.name;
        EXPECT_EQ(error, CT_errorNoMemory) << c.name;
        EXPECT_EQ(keysOf(holder), (std::vector<CTsymbol>{kD})) << c.name;
        EXPECT_EQ(RYNkvs_GetNumKVS(), live) << c.name;
    }

    // Two levels down: the copy goes on without the nested set.
    const CTkvs_ct copy = makeSet();
    // In around, the bad pair sits one level down. Copying kB fails, so that pair is left out,
    // while kA and kC arrive and the status is OK. A put of around behaves the same way.
    EXPECT_EQ(CTkvs_Copy(copy, around, &error), CT_statusOK);
    EXPECT_EQ(keysOf(copy), (std::vector<CTsymbol>{kA, kC}));
    ASSERT_EQ(CTkvs_PutKVS(holder, kA, around, &error), CT_statusOK);
    EXPECT_EQ(keysOf(nestedHandle(holder, kA)), (std::vector<CTsymbol>{kA, kC}));
}

// The raw pair is typed VT_Error. The copy stores it as VT_Symbol, and GetError still reads back
// the same code, in line with the ErrorAndSymbolOfOneValue row.
TEST_F(Copy, AnErrorCodePairArrivesAsASymbol) {
    const CTkvs_ct source = makeSet();
    storeRaw(source, kA, VT_Error, CT_errorBadKVS);
    const CTkvs_ct copy = makeSet();
    CTerror error = 0;
    ASSERT_EQ(CTkvs_Copy(copy, source, &error), CT_statusOK);
    EXPECT_EQ(walk(copy), (std::vector<PairInfo>{{kA, VT_Symbol, 1}}));
    CTerror value = 0;
    ASSERT_EQ(CTkvs_GetError(copy, kA, &value, &error), CT_statusOK);
    EXPECT_EQ(value, CT_errorBadKVS);
}

// Without an error pointer, Copy fails and puts nothing into the destination.
TEST_F(Copy, NeedsAnErrorPointer) {
    const CTkvs_ct source = makeSet();
    ints({{kA, 1}})(source);
    const CTkvs_ct copy = makeSet();
    EXPECT_EQ(CTkvs_Copy(copy, source, nullptr), CT_statusFail);
    EXPECT_EQ(RYNkvs_GetNumPairs(copy), 0);
}

}  // namespace
}  // namespace coretest
