// SPDX-License-Identifier: MIT
// Every typed put and get: round trip, type code and count, the shared
// failure paths, and the members with checks of their own.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core_test_support.h"
#include "typed_cases.h"

namespace coretest {
namespace {

// Each row of typedCases() runs through every TEST_P below on a fresh set from makeSet(), so a put
// or get that breaks shows up under the row's own name.
class TypedRoundTrip : public SetTest, public ::testing::WithParamInterface<TypedCase> {};

// The put must answer OK with CT_errorNone, and the row's own get must read back the stored value.
// The set must then hold exactly one pair, and GetType must report the same type code the walk
// shows.
TEST_P(TypedRoundTrip, StoresTheValueWithItsTypeAndCount) {
    const TypedCase& row = GetParam();
    const CTkvs_ct kvs = makeSet();
    CTerror error = 0;
    ASSERT_EQ(row.put(kvs, kA, &error), CT_statusOK);
    EXPECT_EQ(error, CT_errorNone);
    EXPECT_TRUE(row.readsBack(kvs, kA));
    // walk() lists every pair as key, type and count, so this fails if the put added a second pair
    // or stored another count, for example a string array of two elements where the row says 2.
    EXPECT_EQ(walk(kvs), (std::vector<PairInfo>{{kA, row.type, row.count}}));
    CTint type = 0;
    EXPECT_EQ(CTkvs_GetType(kvs, kA, &type, &error), CT_statusOK);
    EXPECT_EQ(type, row.type);
    // A second put of the same key replaces: still one pair.
    ASSERT_EQ(row.put(kvs, kA, &error), CT_statusOK);
    EXPECT_EQ(RYNkvs_GetNumPairs(kvs), 1);
    EXPECT_TRUE(row.readsBack(kvs, kA));
}

// The replaced pair must keep its place between kA and kC instead of moving to the end. Its
// neighbours must keep their own type and count.
TEST_P(TypedRoundTrip, ReplacesAnotherTypeInPlace) {
    const TypedCase& row = GetParam();
    const CTkvs_ct kvs = makeSet();
    CTerror error = 0;
    ASSERT_EQ(CTkvs_PutInt(kvs, kA, 1, &error), CT_statusOK);
    ASSERT_EQ(CTkvs_PutUint(kvs, kB, 2, &error), CT_statusOK);
    ASSERT_EQ(CTkvs_PutInt(kvs, kC, 3, &error), CT_statusOK);
    ASSERT_EQ(row.put(kvs, kB, &error), CT_statusOK);
    // The middle entry takes the row's type and count; the first and last must still read VT_Int
    // with count 1.
    EXPECT_EQ(walk(kvs), (std::vector<PairInfo>{{kA, VT_Int, 1}, {kB, row.type, row.count}, {kC, VT_Int, 1}}));
    EXPECT_TRUE(row.readsBack(kvs, kB));
}

// Copy must carry the row's value: the walks of source and copy must agree, and Match must hold
// both ways round.
TEST_P(TypedRoundTrip, CopyCarriesTheValueAndMatches) {
    const TypedCase& row = GetParam();
    const CTkvs_ct source = makeSet();
    const CTkvs_ct copy = makeSet();
    CTerror error = 0;
    ASSERT_EQ(row.put(source, kA, &error), CT_statusOK);
    ASSERT_EQ(CTkvs_Copy(copy, source, &error), CT_statusOK);
    EXPECT_EQ(error, CT_errorNone);
    EXPECT_TRUE(row.readsBack(copy, kA));
    EXPECT_EQ(walk(copy), walk(source));
    // Match is checked in both directions, so a value that compares equal only one way round still
    // fails.
    EXPECT_TRUE(matches(source, copy));
    EXPECT_TRUE(matches(copy, source));
}

// The put of a set copies its pairs into a new set, between neighbours of
// another type, with the type, count and value each pair's own put gives.
TEST_P(TypedRoundTrip, PutOfTheSetHoldingItCarriesTheValue) {
    // Each of the three pairs in inner has a different put, so the row's type is checked between
    // neighbours that keep their own type and count.
    const TypedCase& row = GetParam();
    const CTkvs_ct inner = makeSet();
    const CTkvs_ct outer = makeSet();
    CTerror error = 0;
    ASSERT_EQ(CTkvs_PutInt(inner, kA, 1, &error), CT_statusOK);
    ASSERT_EQ(row.put(inner, kB, &error), CT_statusOK);
    ASSERT_EQ(CTkvs_PutUint(inner, kC, 3, &error), CT_statusOK);
    ASSERT_EQ(CTkvs_PutKVS(outer, kA, inner, &error), CT_statusOK);
    CTkvs_ct copy = 0;
    // GetKVS hands out a set handle holding the nested pairs. Its walk and values are checked
    // against the set that was put.
    ASSERT_EQ(CTkvs_GetKVS(outer, kA, &copy, &error), CT_statusOK);
    EXPECT_EQ(walk(copy), (std::vector<PairInfo>{{kA, VT_Int, 1}, {kB, row.type, row.count}, {kC, VT_Uint, 1}}));
    EXPECT_TRUE(row.readsBack(copy, kB));
    // The set read back must match the set that was put.
    EXPECT_TRUE(matches(copy, inner));
}

// A pair of another type under the key must answer exactly like a key the set does not hold: a
// warning with CT_errorKeyAbsent, not a type error.
TEST_P(TypedRoundTrip, AGetOfAnotherTypeFindsNothing) {
    const TypedCase& row = GetParam();
    const CTkvs_ct kvs = makeSet();
    CTerror error = 0;
    // Whatever the row's type, one of these two is another type.
    if (row.type == VT_Int) {
        ASSERT_EQ(CTkvs_PutUint(kvs, kA, 5, &error), CT_statusOK);
    } else {
        ASSERT_EQ(CTkvs_PutInt(kvs, kA, 5, &error), CT_statusOK);
    }
    // The mismatched key kA and the absent key kZ must give the same status and code.
    EXPECT_EQ(row.get(kvs, kA, &error), CT_statusWarning);
    EXPECT_EQ(error, CT_errorKeyAbsent);
    EXPECT_EQ(row.get(kvs, kZ, &error), CT_statusWarning);
    EXPECT_EQ(error, CT_errorKeyAbsent);
}

// Only the put refuses the iteration key; no pair can hold it, so a get
// finds nothing under it, as under any key the set does not hold.
TEST_P(TypedRoundTrip, OnlyThePutRefusesTheIterationKey) {
    // The row's value is put under kA first, so the refused put has one pair it could wrongly
    // touch.
    const TypedCase& row = GetParam();
    const CTkvs_ct kvs = makeSet();
    CTerror error = 0;
    ASSERT_EQ(row.put(kvs, kA, &error), CT_statusOK);
    // The count of live sets is taken before the refused put. A set put that copied its source
    // before refusing the key would leave one more live set behind.
    const CTint live = RYNkvs_GetNumKVS();
    EXPECT_EQ(row.put(kvs, CT_kvsFirstPair, &error), CT_statusWarning);
    EXPECT_EQ(error, CT_errorBadKey);
    EXPECT_EQ(RYNkvs_GetNumPairs(kvs), 1);
    EXPECT_EQ(RYNkvs_GetNumKVS(), live) << "a refused put left a nested copy behind";

    // The get gets no error of its own for the reserved key: it is just a key no pair holds, so it
    // answers CT_errorKeyAbsent.
    EXPECT_EQ(row.get(kvs, CT_kvsFirstPair, &error), CT_statusWarning);
    EXPECT_EQ(error, CT_errorKeyAbsent);
    CTint type = 0;
    EXPECT_EQ(CTkvs_GetType(kvs, CT_kvsFirstPair, &type, &error), CT_statusWarning);
    EXPECT_EQ(error, CT_errorKeyAbsent);
}

// There are three failure paths. A null error pointer is refused before anything is stored. A dead
// handle and the zero handle both give CT_statusFail with CT_errorBadKVS.
TEST_P(TypedRoundTrip, FailsWithoutErrorPointerOrSet) {
    const TypedCase& row = GetParam();
    const CTkvs_ct kvs = makeSet();
    ASSERT_EQ(row.put(kvs, kA, nullptr), CT_statusFail);
    EXPECT_EQ(RYNkvs_GetNumPairs(kvs), 0);
    CTerror error = 0;
    // A real pair is stored first, so the get with a null error pointer fails because of the
    // pointer and not because the key is absent.
    ASSERT_EQ(row.put(kvs, kA, &error), CT_statusOK);
    EXPECT_EQ(row.get(kvs, kA, nullptr), CT_statusFail);

    const CTkvs_ct gone = destroyedHandle();
    const CTint live = RYNkvs_GetNumKVS();
    EXPECT_EQ(row.put(gone, kA, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadKVS);
    EXPECT_EQ(row.get(gone, kA, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadKVS);
    EXPECT_EQ(row.put(0, kA, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadKVS);
    // A refused put on a bad handle must create no nested set copy.
    EXPECT_EQ(RYNkvs_GetNumKVS(), live);
}

// rowName<TypedCase> names each instance after the row, so a failure reads as, for example,
// PutInt_GetInt.
INSTANTIATE_TEST_SUITE_P(EveryPutAndGet, TypedRoundTrip, ::testing::ValuesIn(typedCases()),
                         rowName<TypedCase>);

// Members that test their pointer or count arguments themselves. Each call
// is made three ways to show where the check sits: on a valid set (the
// member's own answer), under the reserved iteration key (the pointer check
// comes before the key check, so the answer is the same) and on a dead
// handle (validation comes first).
struct PointerCheck {
    // The row name, which rowName also uses as the test name.
    const char* name;
    // The member under test, with its own null pointer or zero count already bound in.
    std::function<CTstatus(CTkvs_ct, CTsymbol, CTerror*)> call;
    // The code the call must report on a valid set, for every key tried, including the reserved
    // iteration key.
    CTerror error;
    // The status expected with that code. The single-value range gets expect a warning here, while
    // GetMode and GetService expect a fail.
    CTstatus status;
};

void PrintTo(const PointerCheck& row, std::ostream* out) { *out << row.name; }

// These arrays give the countZero rows a non-null element pointer, so only the zero count can
// cause the refusal. filledSet() also uses them as two-element values.
const CTirange kRanges[2] = {{1, 2}, {3, 4}};
const CTmode kModes[2] = {CT_modeSync, CT_modeAsync};
const CTsrv_ct kServices[2] = {5, 6};

std::vector<PointerCheck> pointerChecks() {
    // A null CTint pointer. The nullCount lambdas capture it by value and pass it as the count
    // pointer.
    CTint* noCount = nullptr;
    return {
        {"GetMode_nullValue", [](CTkvs_ct k, CTsymbol key, CTerror* e) { return CTkvs_GetMode(k, key, nullptr, e); },
         CT_errorNoMemory, CT_statusFail},
        {"GetService_nullValue",
         [](CTkvs_ct k, CTsymbol key, CTerror* e) { return CTkvs_GetService(k, key, nullptr, e); }, CT_errorNoMemory,
         CT_statusFail},
        {"GetIrange_nullValue",
         [](CTkvs_ct k, CTsymbol key, CTerror* e) { return CTkvs_GetIrange(k, key, nullptr, e); }, CT_errorNoMemory,
         CT_statusWarning},
        {"GetIRange_nullValue",
         [](CTkvs_ct k, CTsymbol key, CTerror* e) { return CTkvs_GetIRange(k, key, nullptr, e); }, CT_errorNoMemory,
         CT_statusWarning},
        {"GetModeArray_nullElements",
         [](CTkvs_ct k, CTsymbol key, CTerror* e) {
             CTint count = 0;
             return CTkvs_GetModeArray(k, key, nullptr, &count, e);
         },
         CT_errorBadArgument, CT_statusFail},
        {"GetModeArray_nullCount",
         [noCount](CTkvs_ct k, CTsymbol key, CTerror* e) {
             CTmode* values = nullptr;
             return CTkvs_GetModeArray(k, key, &values, noCount, e);
         },
         CT_errorBadArgument, CT_statusFail},
        {"GetSrvArray_nullElements",
         [](CTkvs_ct k, CTsymbol key, CTerror* e) {
             CTint count = 0;
             return CTkvs_GetSrvArray(k, key, nullptr, &count, e);
         },
         CT_errorBadArgument, CT_statusFail},
        {"GetSrvArray_nullCount",
         [noCount](CTkvs_ct k, CTsymbol key, CTerror* e) {
             CTsrv_ct* values = nullptr;
             return CTkvs_GetSrvArray(k, key, &values, noCount, e);
         },
         CT_errorBadArgument, CT_statusFail},
        {"GetIrangeArray_nullElements",
         [](CTkvs_ct k, CTsymbol key, CTerror* e) {
             CTint count = 0;
             return CTkvs_GetIrangeArray(k, key, nullptr, &count, e);
         },
         CT_errorBadArgument, CT_statusFail},
        {"GetIrangeArray_nullCount",
         [noCount](CTkvs_ct k, CTsymbol key, CTerror* e) {
             CTirange* values = nullptr;
             return CTkvs_GetIrangeArray(k, key, &values, noCount, e);
         },
         CT_errorBadArgument, CT_statusFail},
        {"GetIRangeArray_nullElements",
         [](CTkvs_ct k, CTsymbol key, CTerror* e) {
             CTint count = 0;
             return CTkvs_GetIRangeArray(k, key, nullptr, &count, e);
         },
         CT_errorBadArgument, CT_statusFail},
        {"GetIRangeArray_nullCount",
         [noCount](CTkvs_ct k, CTsymbol key, CTerror* e) {
             CTirange* values = nullptr;
             return CTkvs_GetIRangeArray(k, key, &values, noCount, e);
         },
         CT_errorBadArgument, CT_statusFail},
        {"PutModeArray_nullElements",
         [](CTkvs_ct k, CTsymbol key, CTerror* e) { return CTkvs_PutModeArray(k, key, nullptr, 2, e); },
         CT_errorBadArgument, CT_statusFail},
        {"PutModeArray_countZero",
         [](CTkvs_ct k, CTsymbol key, CTerror* e) { return CTkvs_PutModeArray(k, key, kModes, 0, e); },
         CT_errorBadArgument, CT_statusFail},
        {"PutServiceArray_nullElements",
         [](CTkvs_ct k, CTsymbol key, CTerror* e) { return CTkvs_PutServiceArray(k, key, nullptr, 2, e); },
         CT_errorBadArgument, CT_statusFail},
        {"PutServiceArray_countZero",
         [](CTkvs_ct k, CTsymbol key, CTerror* e) { return CTkvs_PutServiceArray(k, key, kServices, 0, e); },
         CT_errorBadArgument, CT_statusFail},
        {"PutIrangeArray_nullElements",
         [](CTkvs_ct k, CTsymbol key, CTerror* e) { return CTkvs_PutIrangeArray(k, key, nullptr, 2, e); },
         CT_errorBadArgument, CT_statusFail},
        {"PutIrangeArray_countZero",
         [](CTkvs_ct k, CTsymbol key, CTerror* e) { return CTkvs_PutIrangeArray(k, key, kRanges, 0, e); },
         CT_errorBadArgument, CT_statusFail},
        {"PutIRangeArray_nullElements",
         [](CTkvs_ct k, CTsymbol key, CTerror* e) { return CTkvs_PutIRangeArray(k, key, nullptr, 2, e); },
         CT_errorBadArgument, CT_statusFail},
        {"PutIRangeArray_countZero",
         [](CTkvs_ct k, CTsymbol key, CTerror* e) { return CTkvs_PutIRangeArray(k, key, kRanges, 0, e); },
         CT_errorBadArgument, CT_statusFail},
    };
}

class MemberPointerCheck : public SetTest, public ::testing::WithParamInterface<PointerCheck> {
protected:
    // A set holding one pair of every type these members read.
    CTkvs_ct filledSet() {
        const CTkvs_ct kvs = makeSet();
        CTerror error = 0;
        EXPECT_EQ(CTkvs_PutMode(kvs, kA, CT_modeSync, &error), CT_statusOK);
        EXPECT_EQ(CTkvs_PutService(kvs, kB, 9, &error), CT_statusOK);
        EXPECT_EQ(CTkvs_PutIrange(kvs, kC, 1, 2, &error), CT_statusOK);
        EXPECT_EQ(CTkvs_PutModeArray(kvs, kD, kModes, 2, &error), CT_statusOK);
        EXPECT_EQ(CTkvs_PutServiceArray(kvs, kE, kServices, 2, &error), CT_statusOK);
        EXPECT_EQ(CTkvs_PutIrangeArray(kvs, kZ, kRanges, 2, &error), CT_statusOK);
        return kvs;
    }
};

// One row checks three things. Its answer must not depend on the key or on which pair sits under
// it. A null error pointer must still fail first. A dead handle must be reported as CT_errorBadKVS
// before the row's own check.
TEST_P(MemberPointerCheck, AnswersWithItsOwnCodeAfterValidation) {
    const PointerCheck& row = GetParam();
    const CTkvs_ct kvs = filledSet();
    const std::vector<PairInfo> before = walk(kvs);
    // The list covers every filled key, one further key and the reserved iteration key, so the
    // pointer or count check must come before both the lookup and the key check.
    for (const CTsymbol key : {kA, kB, kC, kD, kE, kZ, CTsymbol{0x00A1FFFF}, CT_kvsFirstPair}) {
        CTerror error = 0;
        EXPECT_EQ(row.call(kvs, key, &error), row.status) << std::hex << key;
        EXPECT_EQ(error, row.error) << std::hex << key;
    }
    EXPECT_EQ(walk(kvs), before) << "a refused call changed the set";
    // With no error pointer the row's own code cannot be reported, so CT_statusFail is the only
    // answer.
    EXPECT_EQ(row.call(kvs, kA, nullptr), CT_statusFail);

    CTerror error = 0;
    // Validation of the set comes before the row's pointer check, so the code is CT_errorBadKVS
    // rather than row.error.
    EXPECT_EQ(row.call(destroyedHandle(), kA, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadKVS);
}

INSTANTIATE_TEST_SUITE_P(Members, MemberPointerCheck, ::testing::ValuesIn(pointerChecks()),
                         rowName<PointerCheck>);

using TypedValues = SetTest;

TEST_F(TypedValues, ChecksComeInAFixedOrder) {
    // Error pointer, then the set, then required pointers, then the key,
    // then the search; a nested put checks its source before the key.
    const CTkvs_ct kvs = makeSet();
    // destroyedHandle() is called before live is read, so whatever it leaves behind is not counted
    // against the calls.
    const CTkvs_ct gone = destroyedHandle();
    const CTint live = RYNkvs_GetNumKVS();
    CTerror error = 0;
    // With every argument bad at once and no error pointer, the only possible answer is a bare
    // fail.
    EXPECT_EQ(CTkvs_PutInt(gone, CT_kvsFirstPair, 1, nullptr), CT_statusFail);
    EXPECT_EQ(CTkvs_PutInt(gone, CT_kvsFirstPair, 1, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadKVS);
    // The null value pointer alone would give CT_errorNoMemory, as in the GetMode_nullValue row.
    // CT_errorBadKVS shows that the set is checked before required pointers.
    EXPECT_EQ(CTkvs_GetMode(gone, CT_kvsFirstPair, nullptr, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadKVS);
    // Both the null elements and the reserved key are wrong here, and CT_errorBadArgument shows
    // that the pointer comes first.
    EXPECT_EQ(CTkvs_PutModeArray(kvs, CT_kvsFirstPair, nullptr, 0, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadArgument);
    CTint value = 0;
    // A plain get treats the reserved key as absent rather than bad, so the search answers and the
    // key check never fires.
    EXPECT_EQ(CTkvs_GetInt(kvs, CT_kvsFirstPair, &value, &error), CT_statusWarning);
    EXPECT_EQ(error, CT_errorKeyAbsent);
    // The source set is validated before the reserved key is checked, so a dead source gives
    // CT_errorBadKVS.
    EXPECT_EQ(CTkvs_PutKVS(kvs, CT_kvsFirstPair, gone, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadKVS);
    // With a live source, which here is the set itself, the key check is what refuses the put.
    EXPECT_EQ(CTkvs_PutKVS(kvs, CT_kvsFirstPair, kvs, &error), CT_statusWarning);
    EXPECT_EQ(error, CT_errorBadKey);
    // The elements of a set array are looked at only after the key.
    const CTkvs_ct sources[1] = {gone};
    EXPECT_EQ(CTkvs_PutKVSArray(kvs, CT_kvsFirstPair, sources, 1, &error), CT_statusWarning);
    EXPECT_EQ(error, CT_errorBadKey);
    // None of the refused calls may leave a pair behind or a nested set alive.
    EXPECT_EQ(RYNkvs_GetNumPairs(kvs), 0);
    EXPECT_EQ(RYNkvs_GetNumKVS(), live);
}

// After the put, the caller's array is changed. The stored value must still read {1, 2, 3}, and it
// must live at an address other than the caller's.
TEST_F(TypedValues, ArrayPutCopiesTheCallersElements) {
    const CTkvs_ct kvs = makeSet();
    CTint values[3] = {1, 2, 3};
    CTerror error = 0;
    ASSERT_EQ(CTkvs_PutIntArray(kvs, kA, values, 3, &error), CT_statusOK);
    values[1] = 99;
    CTint* stored = nullptr;
    CTint count = 0;
    ASSERT_EQ(CTkvs_GetIntArray(kvs, kA, &stored, &count, &error), CT_statusOK);
    EXPECT_NE(stored, values);
    EXPECT_EQ(stored[1], 2);
}

TEST_F(TypedValues, PuttingBackWhatAGetHandedOutKeepsTheValue) {
    // The pointers a get hands out point into the very value the put
    // replaces: the put must copy before the old value goes.
    const CTkvs_ct kvs = makeSet();
    const CTkvs_ct source = makeSet();
    CTerror error = 0;
    ASSERT_EQ(CTkvs_PutInt(source, kA, 1, &error), CT_statusOK);
    const CtText text = ct(u"text");
    // The trailing null entries are part of the values put; the puts are expected to accept them.
    const CTchar* texts[2] = {text.c_str(), nullptr};
    const CTint ints[3] = {1, 2, 3};
    const CTkvs_ct sets[2] = {source, 0};
    ASSERT_EQ(CTkvs_PutString(kvs, kA, text.c_str(), &error), CT_statusOK);
    ASSERT_EQ(CTkvs_PutStringArray(kvs, kB, texts, 2, &error), CT_statusOK);
    ASSERT_EQ(CTkvs_PutIntArray(kvs, kC, ints, 3, &error), CT_statusOK);
    ASSERT_EQ(CTkvs_PutKVS(kvs, kD, source, &error), CT_statusOK);
    ASSERT_EQ(CTkvs_PutKVSArray(kvs, kE, sets, 2, &error), CT_statusOK);
    const CTkvs_ct before = makeSet();
    ASSERT_EQ(CTkvs_Copy(before, kvs, &error), CT_statusOK);
    const CTint live = RYNkvs_GetNumKVS();

    CTstring storedText = nullptr;
    ASSERT_EQ(CTkvs_GetString(kvs, kA, &storedText, &error), CT_statusOK);
    // The text pointer from GetString points into the value this put replaces.
    EXPECT_EQ(CTkvs_PutString(kvs, kA, storedText, &error), CT_statusOK);
    CTstring* storedTexts = nullptr;
    CTint count = 0;
    ASSERT_EQ(CTkvs_GetStringArray(kvs, kB, &storedTexts, &count, &error), CT_statusOK);
    EXPECT_EQ(CTkvs_PutStringArray(kvs, kB, storedTexts, count, &error), CT_statusOK);
    CTint* storedInts = nullptr;
    ASSERT_EQ(CTkvs_GetIntArray(kvs, kC, &storedInts, &count, &error), CT_statusOK);
    EXPECT_EQ(CTkvs_PutIntArray(kvs, kC, storedInts, count, &error), CT_statusOK);
    CTkvs_ct storedSet = 0;
    ASSERT_EQ(CTkvs_GetKVS(kvs, kD, &storedSet, &error), CT_statusOK);
    EXPECT_EQ(CTkvs_PutKVS(kvs, kD, storedSet, &error), CT_statusOK);
    CTkvs_ct* storedSets = nullptr;
    ASSERT_EQ(CTkvs_GetKVSArray(kvs, kE, &storedSets, &count, &error), CT_statusOK);
    // The last re-put is the nested-set array, whose handed-out handles belong to the value being
    // replaced.
    EXPECT_EQ(CTkvs_PutKVSArray(kvs, kE, storedSets, count, &error), CT_statusOK);

    EXPECT_TRUE(matches(kvs, before));
    EXPECT_EQ(RYNkvs_GetNumKVS(), live);
}

TEST_F(TypedValues, ArrayWhoseByteSizeExceeds32BitsIsNoMemory) {
    const CTkvs_ct kvs = makeSet();
    const CTirange one{1, 2};
    CTerror error = 0;
    // 0x20000000 ranges of 8 bytes are 4 GiB: the size cannot be formed.
    EXPECT_EQ(CTkvs_PutIrangeArray(kvs, kA, &one, 0x20000000, &error), CT_statusWarning);
    EXPECT_EQ(error, CT_errorNoMemory);
    // The refused size must store nothing.
    EXPECT_EQ(RYNkvs_GetNumPairs(kvs), 0);
}

// PutError stores a single error with the symbol type code VT_Symbol. The error array keeps its
// own type, so GetSymbolArray treats it like a missing key.
TEST_F(TypedValues, ErrorAndSymbolShareOneType) {
    const CTkvs_ct kvs = makeSet();
    CTerror error = 0;
    ASSERT_EQ(CTkvs_PutError(kvs, kA, CT_errorBadKVS, &error), CT_statusOK);
    CTint type = 0;
    ASSERT_EQ(CTkvs_GetType(kvs, kA, &type, &error), CT_statusOK);
    EXPECT_EQ(type, VT_Symbol);
    // The error array stays a type of its own.
    const CTerror errors[1] = {CT_errorNone};
    ASSERT_EQ(CTkvs_PutErrorArray(kvs, kB, errors, 1, &error), CT_statusOK);
    CTsymbol* symbols = nullptr;
    CTint count = 0;
    // The type mismatch answers the same way as an absent key: a warning with CT_errorKeyAbsent.
    EXPECT_EQ(CTkvs_GetSymbolArray(kvs, kB, &symbols, &count, &error), CT_statusWarning);
    EXPECT_EQ(error, CT_errorKeyAbsent);
}

}  // namespace
}  // namespace coretest
