// SPDX-License-Identifier: MIT
// The deep comparison: 0 equal, 1 different, -1 error with CT_errorBadKVS.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "diagnostics_test_support.h"

namespace {

using namespace diagnostics_test;

constexpr CTint kEqual = 0;
constexpr CTint kDifferent = 1;
constexpr CTint kFailed = -1;

class Compare : public ::testing::Test {
protected:
    // Compares in both argument orders, which must agree.
    CTint compareBothWays(CTkvs_ct first, CTkvs_ct second) {
        const CTint forward = RYNkvs_Compare(first, second, &error_);
        // The forward error is saved before the second call overwrites error_. That way both the
        // result and the error code must match across the two orders, and a comparison that fails
        // one way but not the other is caught here.
        const CTerror forwardError = error_;
        const CTint backward = RYNkvs_Compare(second, first, &error_);
        EXPECT_EQ(forward, backward);
        EXPECT_EQ(forwardError, error_);
        return forward;
    }

    // gtest builds a fresh fixture for each test, so this starts at 0 every time. One variable
    // collects the errors of both the puts and the comparisons.
    CTerror error_ = 0;
};

TEST_F(Compare, SamePutsInTheSameOrderAreEqual) {
    OwnedSet a;
    OwnedSet b;
    // Both sets get the same puts in the same order, so the only thing compared is content built
    // the same way.
    for (const OwnedSet* kvs : {&a, &b}) {
        expectOk(CTkvs_PutInt(kvs->get(), 1, 10, &error_));
        expectOk(CTkvs_PutString(kvs->get(), 2, ct("text").c_str(), &error_));
    }
    EXPECT_EQ(compareBothWays(a.get(), b.get()), kEqual);
    EXPECT_EQ(error_, CT_errorNone);
}

TEST_F(Compare, OrderOfThePairsMatters) {
    OwnedSet a;
    OwnedSet b;
    expectOk(CTkvs_PutInt(a.get(), 1, 10, &error_));
    expectOk(CTkvs_PutInt(a.get(), 2, 20, &error_));
    expectOk(CTkvs_PutInt(b.get(), 2, 20, &error_));
    expectOk(CTkvs_PutInt(b.get(), 1, 10, &error_));
    // The two sets hold the same key/value pairs, but in reverse order: a holds 1 then 2, b holds
    // 2 then 1. The comparison is order-sensitive, so they are different rather than equal.
    EXPECT_EQ(compareBothWays(a.get(), b.get()), kDifferent);
    EXPECT_EQ(error_, CT_errorNone);
}

TEST_F(Compare, ExtraPairOnEitherSideDiffers) {
    OwnedSet ab;
    OwnedSet abc;
    OwnedSet empty;
    OwnedSet otherEmpty;
    for (const OwnedSet* kvs : {&ab, &abc}) {
        expectOk(CTkvs_PutInt(kvs->get(), 1, 1, &error_));
        expectOk(CTkvs_PutInt(kvs->get(), 2, 2, &error_));
    }
    expectOk(CTkvs_PutInt(abc.get(), 3, 3, &error_));
    EXPECT_EQ(compareBothWays(ab.get(), abc.get()), kDifferent);
    // Two empty sets are equal. An empty set against ab differs, so a pair missing on one side
    // counts in either argument order.
    EXPECT_EQ(compareBothWays(empty.get(), otherEmpty.get()), kEqual);
    EXPECT_EQ(compareBothWays(empty.get(), ab.get()), kDifferent);
}

// Two sets of one pair each under the same key, put differently.
struct PairCase {
    const char* name;
    // Puts one pair into the set through the handle. The error pointer passed in is the fixture's
    // error_.
    std::function<void(CTkvs_ct, CTerror*)> first;
    std::function<void(CTkvs_ct, CTerror*)> second;
    CTint expected;
};

// Lets gtest print a case by its name instead of dumping the bytes of its std::function members.
void PrintTo(const PairCase& param, std::ostream* out) { *out << param.name; }

// Inherits compareBothWays and error_ from Compare, so every parameterised case is also checked in
// both argument orders.
class ComparePair : public Compare, public ::testing::WithParamInterface<PairCase> {};

TEST_P(ComparePair, ComparesByTheTypesRule) {
    OwnedSet a;
    OwnedSet b;
    GetParam().first(a.get(), &error_);
    GetParam().second(b.get(), &error_);
    EXPECT_EQ(compareBothWays(a.get(), b.get()), GetParam().expected);
}

std::function<void(CTkvs_ct, CTerror*)> putString(const char* text) {
    return [text](CTkvs_ct kvs, CTerror* error) {
        // A null text stays a null pointer, so the put stores an absent string; any other text is
        // widened to 16-bit units. The temporary from ct lives until the end of the full
        // expression, which covers the put.
        expectOk(CTkvs_PutString(kvs, 1, text == nullptr ? nullptr : ct(text).c_str(), error));
    };
}

std::function<void(CTkvs_ct, CTerror*)> putStrings(std::vector<const char*> texts) {
    return [texts](CTkvs_ct kvs, CTerror* error) {
        // owned keeps the widened strings alive for the put. A null entry gets an empty
        // placeholder so that owned stays index-aligned with texts.
        std::vector<CtString> owned;
        std::vector<const CTchar*> pointers;
        for (const char* text : texts) owned.push_back(text == nullptr ? CtString() : ct(text));
        // Pointers are taken only after owned is complete, because push_back can reallocate and
        // move earlier strings, which would leave earlier c_str pointers dangling.
        for (size_t i = 0; i < texts.size(); ++i) pointers.push_back(texts[i] == nullptr ? nullptr : owned[i].c_str());
        expectOk(CTkvs_PutStringArray(kvs, 1, pointers.data(), static_cast<CTint>(pointers.size()), error));
    };
}

std::function<void(CTkvs_ct, CTerror*)> putInts(std::vector<CTint> values) {
    return [values](CTkvs_ct kvs, CTerror* error) {
        // With no values, data() may be null and the count is 0. EmptyArraysAreEqual expects two
        // such arrays to compare equal.
        expectOk(CTkvs_PutIntArray(kvs, 1, values.data(), static_cast<CTint>(values.size()), error));
    };
}

std::function<void(CTkvs_ct, CTerror*)> putNestedInt(CTint value) {
    return [value](CTkvs_ct kvs, CTerror* error) {
        // inner is destroyed when the lambda returns, so the later comparison sees only what the
        // outer set holds under key 1, and still tells 1 from 2.
        OwnedSet inner;
        expectOk(CTkvs_PutInt(inner.get(), 7, value, error));
        expectOk(CTkvs_PutKVS(kvs, 1, inner.get(), error));
    };
}

// The last argument names each instance after its case, for example
// Values/ComparePair.EqualStrings. BoolsCompareBitForBit shows that 1 and 2, both nonzero, still
// differ. IntAgainstUintOfTheSameValue shows that the stored type takes part in the comparison.
INSTANTIATE_TEST_SUITE_P(
    Values, ComparePair,
    ::testing::Values(
        PairCase{"IntAgainstUintOfTheSameValue", [](CTkvs_ct k, CTerror* e) { expectOk(CTkvs_PutInt(k, 1, 5, e)); },
                 [](CTkvs_ct k, CTerror* e) { expectOk(CTkvs_PutUint(k, 1, 5, e)); }, kDifferent},
        PairCase{"SameValueUnderAnotherKey", [](CTkvs_ct k, CTerror* e) { expectOk(CTkvs_PutInt(k, 1, 5, e)); },
                 [](CTkvs_ct k, CTerror* e) { expectOk(CTkvs_PutInt(k, 2, 5, e)); }, kDifferent},
        PairCase{"BoolsCompareBitForBit", [](CTkvs_ct k, CTerror* e) { expectOk(CTkvs_PutBool(k, 1, 1, e)); },
                 [](CTkvs_ct k, CTerror* e) { expectOk(CTkvs_PutBool(k, 1, 2, e)); }, kDifferent},
        PairCase{"CharsDiffer", [](CTkvs_ct k, CTerror* e) { expectOk(CTkvs_PutChar(k, 1, 'a', e)); },
                 [](CTkvs_ct k, CTerror* e) { expectOk(CTkvs_PutChar(k, 1, 'b', e)); }, kDifferent},
        PairCase{"RangesDifferInTheUpperBound",
                 [](CTkvs_ct k, CTerror* e) { expectOk(CTkvs_PutIrange(k, 1, 1, 2, e)); },
                 [](CTkvs_ct k, CTerror* e) { expectOk(CTkvs_PutIrange(k, 1, 1, 3, e)); }, kDifferent},
        PairCase{"EqualStrings", putString("same"), putString("same"), kEqual},
        PairCase{"StringPrefixDiffers", putString("same"), putString("samey"), kDifferent},
        PairCase{"AbsentStringsAreEqual", putString(nullptr), putString(nullptr), kEqual},
        PairCase{"AbsentStringDiffersFromEmpty", putString(nullptr), putString(""), kDifferent},
        PairCase{"AbsentStringDiffersFromText", putString(nullptr), putString("x"), kDifferent},
        PairCase{"StringArraysWithAbsentElementsAlike", putStrings({"a", nullptr}), putStrings({"a", nullptr}),
                 kEqual},
        PairCase{"StringArrayAbsentAgainstText", putStrings({"a", nullptr}), putStrings({"a", "b"}), kDifferent},
        PairCase{"ArraysOfDifferentCounts", putInts({1, 2}), putInts({1, 2, 3}), kDifferent},
        PairCase{"ArraysDifferInTheLastElement", putInts({1, 2}), putInts({1, 3}), kDifferent},
        PairCase{"EmptyArraysAreEqual", putInts({}), putInts({}), kEqual},
        PairCase{"NestedSetsEqualByContent", putNestedInt(1), putNestedInt(1), kEqual},
        PairCase{"NestedSetsDifferByContent", putNestedInt(1), putNestedInt(2), kDifferent}),
    [](const ::testing::TestParamInfo<PairCase>& param) { return std::string(param.param.name); });

TEST_F(Compare, SetArraysBothHoldingNoSetAtAPositionDiffer) {
    OwnedSet inner;
    OwnedSet a;
    OwnedSet b;
    // The second slot holds handle 0, which names no set.
    const CTkvs_ct sets[] = {inner.get(), 0};
    expectOk(CTkvs_PutKVSArray(a.get(), 1, sets, 2, &error_));
    expectOk(CTkvs_PutKVSArray(b.get(), 1, sets, 2, &error_));
    // compareBothWays is not used here. The result is 1 (different) together with CT_errorBadKVS
    // rather than -1, and this test pins that pairing.
    EXPECT_EQ(RYNkvs_Compare(a.get(), b.get(), &error_), kDifferent);
    EXPECT_EQ(error_, CT_errorBadKVS);
    // Even against itself.
    EXPECT_EQ(RYNkvs_Compare(a.get(), a.get(), &error_), kDifferent);
    EXPECT_EQ(error_, CT_errorBadKVS);
}

TEST_F(Compare, SetArraysOfEqualSetsAreEqual) {
    OwnedSet inner;
    OwnedSet a;
    OwnedSet b;
    expectOk(CTkvs_PutInt(inner.get(), 1, 1, &error_));
    // The same inner handle fills both slots of both arrays, so equality comes from the elements'
    // content.
    const CTkvs_ct sets[] = {inner.get(), inner.get()};
    expectOk(CTkvs_PutKVSArray(a.get(), 1, sets, 2, &error_));
    expectOk(CTkvs_PutKVSArray(b.get(), 1, sets, 2, &error_));
    EXPECT_EQ(compareBothWays(a.get(), b.get()), kEqual);
    EXPECT_EQ(error_, CT_errorNone);
}

TEST_F(Compare, InnerHandleThatNamesNoSetIsAnError) {
    OwnedSet a;
    OwnedSet b;
    // dead was created and then destroyed. insertRaw stores that handle under key 1 in both sets
    // without going through CTkvs_PutKVS.
    const CTkvs_ct dead = deadHandle();
    insertRaw(a.get(), 1, 1, VT_Kvs, &dead, sizeof dead);
    insertRaw(b.get(), 1, 1, VT_Kvs, &dead, sizeof dead);
    // Equal stored bytes are not enough: an inner handle that names no set makes the comparison
    // return -1 with CT_errorBadKVS.
    EXPECT_EQ(RYNkvs_Compare(a.get(), b.get(), &error_), kFailed);
    EXPECT_EQ(error_, CT_errorBadKVS);
}

TEST_F(Compare, TypeCodeWithoutARuleIsAnError) {
    OwnedSet a;
    OwnedSet b;
    const CTint value = 0;
    // 13 is a type code with no comparison rule; the display shows it as UNKNOWN. Both sides hold
    // the same zero bytes, yet the result is -1.
    insertRaw(a.get(), 1, 1, 13, &value, sizeof value);
    insertRaw(b.get(), 1, 1, 13, &value, sizeof value);
    EXPECT_EQ(RYNkvs_Compare(a.get(), b.get(), &error_), kFailed);
    EXPECT_EQ(error_, CT_errorBadKVS);
}

TEST_F(Compare, TypeDifferenceIsFoundBeforeAMissingRule) {
    OwnedSet a;
    OwnedSet b;
    const CTint value = 0;
    insertRaw(a.get(), 1, 1, 13, &value, sizeof value);
    // a holds type 13 and b holds an int under the same key. The result is 1 with no error, so the
    // type difference is found before any rule lookup.
    expectOk(CTkvs_PutInt(b.get(), 1, 0, &error_));
    EXPECT_EQ(compareBothWays(a.get(), b.get()), kDifferent);
    EXPECT_EQ(error_, CT_errorNone);
}

TEST_F(Compare, ErrorCodePairsCompareByValue) {
    OwnedSet a;
    OwnedSet b;
    const CTerror first = CT_errorNone;
    const CTerror second = CT_errorBadKVS;
    // No put stores an error pair, so both sets get theirs through insertRaw.
    insertRaw(a.get(), 1, 1, VT_Error, &first, sizeof first);
    insertRaw(b.get(), 1, 1, VT_Error, &second, sizeof second);
    EXPECT_EQ(compareBothWays(a.get(), b.get()), kDifferent);
    // A set compared with itself is equal, so error pairs have a working rule, unlike code 13.
    EXPECT_EQ(RYNkvs_Compare(a.get(), a.get(), &error_), kEqual);
}

TEST_F(Compare, SetsThatCannotBeComparedAreErrors) {
    OwnedSet valid;
    const CTkvs_ct dead = deadHandle();
    // A destroyed handle in either argument position gives -1 with CT_errorBadKVS.
    EXPECT_EQ(RYNkvs_Compare(valid.get(), dead, &error_), kFailed);
    EXPECT_EQ(error_, CT_errorBadKVS);
    // error_ is reset between calls so each expectation sees only the error from its own call.
    error_ = 0;
    EXPECT_EQ(RYNkvs_Compare(dead, valid.get(), &error_), kFailed);
    EXPECT_EQ(error_, CT_errorBadKVS);
    error_ = 0;
    // corruptedSet is registered but fails the signature check. It can never be destroyed, so it
    // is not wrapped in an OwnedSet.
    EXPECT_EQ(RYNkvs_Compare(valid.get(), corruptedSet(), &error_), kFailed);
    EXPECT_EQ(error_, CT_errorBadKVS);
}

TEST_F(Compare, AbsentErrorPointerIsAnErrorEvenForValidSets) {
    OwnedSet a;
    OwnedSet b;
    // With no place to report an error, the call returns -1 even for two valid empty sets.
    EXPECT_EQ(RYNkvs_Compare(a.get(), b.get(), nullptr), kFailed);
}

}  // namespace
