// SPDX-License-Identifier: MIT
// Life of a set and its pair list: create, validate, insert or replace,
// remove, clear, destroy, and what every operation answers for a handle
// that names no set or a set whose signature is damaged.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core_test_support.h"

// Declared with C linkage so the C++ tests bind to the function's unmangled name; the test below
// only asks that it return CT_statusOK.
extern "C" CTstatus pairset_c_header_check(void);

namespace coretest {
namespace {

using SetLife = SetTest;

TEST_F(SetLife, PublicHeaderCompilesAsC) { EXPECT_EQ(pairset_c_header_check(), CT_statusOK); }

// The live-set count is read before makeSet, so the check after it proves that exactly one set was
// registered, for example 3 live sets becoming 4.
TEST_F(SetLife, CreateGivesAValidEmptySet) {
    const CTint live = RYNkvs_GetNumKVS();
    const CTkvs_ct kvs = makeSet();
    EXPECT_EQ(ValidateKVS(kvs), CT_errorNone);
    EXPECT_EQ(RYNkvs_GetNumPairs(kvs), 0);
    EXPECT_EQ(RYNkvs_GetNumKVS(), live + 1);
    EXPECT_TRUE(walk(kvs).empty());
}

// Both arguments are required: a null handle pointer fails with CT_errorBadArgument, and in either
// failing case no set is registered and the live count stays where it was.
TEST_F(SetLife, CreateWithoutHandlePointerCreatesNothing) {
    const CTint live = RYNkvs_GetNumKVS();
    CTerror error = 0;
    EXPECT_EQ(CTkvs_Create(nullptr, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadArgument);
    EXPECT_EQ(RYNkvs_GetNumKVS(), live);
    // The handle is preset to a recognisable pattern so that the test can see that a call refused
    // for a null error pointer writes nothing into it.
    CTkvs_ct kvs = 0x5A5A5A5A;
    EXPECT_EQ(CTkvs_Create(&kvs, nullptr), CT_statusFail);
    EXPECT_EQ(kvs, 0x5A5A5A5Au);
    EXPECT_EQ(RYNkvs_GetNumKVS(), live);
}

// ValidateKVS gives the same answer, CT_errorBadKVS, for a zero handle, the reserved handle, a
// handle whose set was destroyed, and a registered set whose signature is damaged.
TEST_F(SetLife, ValidateRejectsHandlesThatNameNoSet) {
    EXPECT_EQ(ValidateKVS(0), CT_errorBadKVS);
    EXPECT_EQ(ValidateKVS(CT_kvsReservedHandle), CT_errorBadKVS);
    EXPECT_EQ(ValidateKVS(destroyedHandle()), CT_errorBadKVS);
    EXPECT_EQ(ValidateKVS(makeCorruptedSet()), CT_errorBadKVS);
}

// The first Destroy unregisters the handle, so the second finds no set and fails with
// CT_errorBadKVS, the same answer that handle 0 gets.
TEST_F(SetLife, DestroyTwiceFailsTheSecondTime) {
    const CTkvs_ct kvs = makeSet();
    CTerror error = 0;
    EXPECT_EQ(CTkvs_Destroy(kvs, &error), CT_statusOK);
    EXPECT_EQ(error, CT_errorNone);
    EXPECT_EQ(CTkvs_Destroy(kvs, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadKVS);
    EXPECT_EQ(CTkvs_Destroy(0, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadKVS);
}

TEST_F(SetLife, PutOfAnExistingKeyReplacesInPlaceWhateverTheType) {
    const CTkvs_ct kvs = makeSet();
    CTerror error = 0;
    ASSERT_EQ(CTkvs_PutInt(kvs, kA, 1, &error), CT_statusOK);
    ASSERT_EQ(CTkvs_PutInt(kvs, kB, 5, &error), CT_statusOK);
    ASSERT_EQ(CTkvs_PutInt(kvs, kC, 3, &error), CT_statusOK);
    ASSERT_EQ(CTkvs_PutString(kvs, kB, ct(u"five").c_str(), &error), CT_statusOK);
    // Turning kB from an int into a string keeps it in second place, between kA and kC, instead of
    // moving it to the end of the list.
    EXPECT_EQ(walk(kvs), (std::vector<PairInfo>{{kA, VT_Int, 1}, {kB, VT_String, 1}, {kC, VT_Int, 1}}));
    CTint value = 0;
    // A typed get whose type does not match the pair's is answered with a warning and
    // CT_errorKeyAbsent, the same code a key that is not held gets, rather than with a failure.
    EXPECT_EQ(CTkvs_GetInt(kvs, kB, &value, &error), CT_statusWarning);
    EXPECT_EQ(error, CT_errorKeyAbsent);
    ASSERT_EQ(CTkvs_PutInt(kvs, kA, 10, &error), CT_statusOK);
    // Replacing kA, the first pair, also leaves the order as it was.
    EXPECT_EQ(keysOf(kvs), (std::vector<CTsymbol>{kA, kB, kC}));
    EXPECT_EQ(intAt(kvs, kA), 10);
}

// Remove walks the given keys one by one, drops those that are held and passes over those that are
// not, so the whole call still counts as success.
TEST_F(SetLife, RemoveDropsNamedKeysAndSkipsMissingOnes) {
    const CTkvs_ct kvs = makeSet();
    CTerror error = 0;
    for (const CTsymbol key : {kA, kB, kC}) ASSERT_EQ(CTkvs_PutInt(kvs, key, 1, &error), CT_statusOK);
    const CTsymbol keys[2] = {kB, kZ};
    // kZ was never put, yet the call reports CT_errorNone, not a warning.
    EXPECT_EQ(CTkvs_Remove(kvs, keys, 2, &error), CT_statusOK);
    EXPECT_EQ(error, CT_errorNone);
    EXPECT_EQ(keysOf(kvs), (std::vector<CTsymbol>{kA, kC}));
    EXPECT_EQ(RYNkvs_GetNumPairs(kvs), 2);
    // Nothing to remove: still success, nothing read from the key array.
    EXPECT_EQ(CTkvs_Remove(kvs, nullptr, 0, &error), CT_statusOK);
    EXPECT_EQ(error, CT_errorNone);
    EXPECT_EQ(keysOf(kvs), (std::vector<CTsymbol>{kA, kC}));
    // Even with a valid handle and valid keys, a null error pointer makes Remove fail.
    EXPECT_EQ(CTkvs_Remove(kvs, keys, 2, nullptr), CT_statusFail);
}

TEST_F(SetLife, RemoveOfFirstAndLastPairsKeepsTheListWhole) {
    const CTkvs_ct kvs = makeSet();
    CTerror error = 0;
    for (const CTsymbol key : {kA, kB, kC, kD}) ASSERT_EQ(CTkvs_PutInt(kvs, key, 1, &error), CT_statusOK);
    // Removing the last pair and then the first in one call exercises both ends of the list.
    const CTsymbol ends[2] = {kD, kA};
    ASSERT_EQ(CTkvs_Remove(kvs, ends, 2, &error), CT_statusOK);
    EXPECT_EQ(keysOf(kvs), (std::vector<CTsymbol>{kB, kC}));
    // A new pair goes after the new last pair.
    ASSERT_EQ(CTkvs_PutInt(kvs, kE, 1, &error), CT_statusOK);
    EXPECT_EQ(keysOf(kvs), (std::vector<CTsymbol>{kB, kC, kE}));
    // Keys given in an order unlike the list order still empty it completely, and the put that
    // follows starts a fresh list holding one pair.
    const CTsymbol all[3] = {kB, kE, kC};
    ASSERT_EQ(CTkvs_Remove(kvs, all, 3, &error), CT_statusOK);
    EXPECT_TRUE(walk(kvs).empty());
    ASSERT_EQ(CTkvs_PutInt(kvs, kA, 1, &error), CT_statusOK);
    EXPECT_EQ(keysOf(kvs), (std::vector<CTsymbol>{kA}));
}

TEST_F(SetLife, RemovePassesOverTheReservedIterationKey) {
    // No set can hold that key: it is skipped like any key not held, and
    // the keys after it are removed too.
    const CTkvs_ct kvs = makeSet();
    CTerror error = 0;
    for (const CTsymbol key : {kA, kB, kC}) ASSERT_EQ(CTkvs_PutInt(kvs, key, 1, &error), CT_statusOK);
    const CTsymbol keys[3] = {kA, CT_kvsFirstPair, kB};
    EXPECT_EQ(CTkvs_Remove(kvs, keys, 3, &error), CT_statusOK);
    EXPECT_EQ(error, CT_errorNone);
    EXPECT_EQ(keysOf(kvs), (std::vector<CTsymbol>{kC}));
}

TEST_F(SetLife, ClearReleasesNestedSetsAndKeepsTheSetUsable) {
    const CTkvs_ct kvs = makeSet();
    const CTkvs_ct source = makeSet();
    CTerror error = 0;
    ASSERT_EQ(CTkvs_PutInt(source, kA, 1, &error), CT_statusOK);
    // live is read after source holds its pair, so the count below reflects only the copies kvs
    // takes: one for kA and one per element of kB, which gives live + 4.
    const CTint live = RYNkvs_GetNumKVS();
    ASSERT_EQ(CTkvs_PutKVS(kvs, kA, source, &error), CT_statusOK);
    const CTkvs_ct sources[3] = {source, source, source};
    ASSERT_EQ(CTkvs_PutKVSArray(kvs, kB, sources, 3, &error), CT_statusOK);
    ASSERT_EQ(CTkvs_PutString(kvs, kC, ct(u"text").c_str(), &error), CT_statusOK);
    EXPECT_EQ(RYNkvs_GetNumKVS(), live + 4);
    CTkvs_ct nested = 0;
    ASSERT_EQ(CTkvs_GetKVS(kvs, kA, &nested, &error), CT_statusOK);

    // Clear destroys all four copies, bringing the count back to live, and the handle read from kA
    // stops validating, while kvs itself stays registered and accepts new pairs.
    EXPECT_EQ(CTkvs_Clear(kvs, &error), CT_statusOK);
    EXPECT_EQ(error, CT_errorNone);
    EXPECT_EQ(RYNkvs_GetNumKVS(), live);
    EXPECT_EQ(ValidateKVS(nested), CT_errorBadKVS);
    EXPECT_EQ(ValidateKVS(kvs), CT_errorNone);
    EXPECT_EQ(RYNkvs_GetNumPairs(kvs), 0);
    EXPECT_TRUE(walk(kvs).empty());
    ASSERT_EQ(CTkvs_PutInt(kvs, kD, 4, &error), CT_statusOK);
    EXPECT_EQ(keysOf(kvs), (std::vector<CTsymbol>{kD}));
    EXPECT_EQ(ValidateKVS(source), CT_errorNone) << "the caller's source must survive";
}

TEST_F(SetLife, DestroyReleasesNestedSetsAtEveryDepth) {
    const CTkvs_ct inner = makeSet();
    const CTkvs_ct middle = makeSet();
    const CTkvs_ct outer = makeSet();
    CTerror error = 0;
    ASSERT_EQ(CTkvs_PutInt(inner, kA, 1, &error), CT_statusOK);
    ASSERT_EQ(CTkvs_PutKVS(middle, kA, inner, &error), CT_statusOK);
    // At this point live already counts inner, middle, the copy of inner that middle holds, and
    // outer.
    const CTint live = RYNkvs_GetNumKVS();
    // The outer copy of middle brings its own copy of inner: two more sets.
    ASSERT_EQ(CTkvs_PutKVS(outer, kA, middle, &error), CT_statusOK);
    // The zero element adds no set, so the array brings one more copy of middle and, with it,
    // another copy of inner: live + 4 in all.
    const CTkvs_ct array[2] = {middle, 0};
    ASSERT_EQ(CTkvs_PutKVSArray(outer, kB, array, 2, &error), CT_statusOK);
    EXPECT_EQ(RYNkvs_GetNumKVS(), live + 4);
    // Destroying outer releases outer itself and all four nested copies, so the count falls by
    // five, to live - 1.
    destroy(outer);
    EXPECT_EQ(RYNkvs_GetNumKVS(), live - 1);
}

TEST_F(SetLife, ReplacedOrRemovedPairTakesItsNestedSetAlong) {
    const CTkvs_ct kvs = makeSet();
    const CTkvs_ct source = makeSet();
    CTerror error = 0;
    // live is read before any put, so each step below shows whether kvs still holds a nested copy.
    const CTint live = RYNkvs_GetNumKVS();
    CTkvs_ct nested = 0;

    ASSERT_EQ(CTkvs_PutKVS(kvs, kA, source, &error), CT_statusOK);
    ASSERT_EQ(CTkvs_GetKVS(kvs, kA, &nested, &error), CT_statusOK);
    // Putting an int over kA destroys the nested copy, so the handle from the get stops validating
    // and the count returns to live.
    ASSERT_EQ(CTkvs_PutInt(kvs, kA, 1, &error), CT_statusOK);
    EXPECT_EQ(ValidateKVS(nested), CT_errorBadKVS);
    EXPECT_EQ(RYNkvs_GetNumKVS(), live);

    ASSERT_EQ(CTkvs_PutKVS(kvs, kA, source, &error), CT_statusOK);
    ASSERT_EQ(CTkvs_GetKVS(kvs, kA, &nested, &error), CT_statusOK);
    const CTsymbol keys[1] = {kA};
    ASSERT_EQ(CTkvs_Remove(kvs, keys, 1, &error), CT_statusOK);
    EXPECT_EQ(ValidateKVS(nested), CT_errorBadKVS);
    EXPECT_EQ(RYNkvs_GetNumKVS(), live);

    // A nested set replaced by another nested set dies too.
    ASSERT_EQ(CTkvs_PutKVS(kvs, kA, source, &error), CT_statusOK);
    ASSERT_EQ(CTkvs_GetKVS(kvs, kA, &nested, &error), CT_statusOK);
    // The second PutKVS destroys the first copy and makes a new one, leaving exactly one nested
    // set alive: live + 1.
    ASSERT_EQ(CTkvs_PutKVS(kvs, kA, source, &error), CT_statusOK);
    EXPECT_EQ(ValidateKVS(nested), CT_errorBadKVS);
    EXPECT_EQ(RYNkvs_GetNumKVS(), live + 1);
}

TEST_F(SetLife, DestroyingAHandedOutNestedHandleLeavesTheOuterSetSound) {
    const CTkvs_ct kvs = makeSet();
    const CTkvs_ct source = makeSet();
    CTerror error = 0;
    ASSERT_EQ(CTkvs_PutKVS(kvs, kA, source, &error), CT_statusOK);
    const CTkvs_ct sources[2] = {source, source};
    ASSERT_EQ(CTkvs_PutKVSArray(kvs, kB, sources, 2, &error), CT_statusOK);
    CTkvs_ct nested = 0;
    ASSERT_EQ(CTkvs_GetKVS(kvs, kA, &nested, &error), CT_statusOK);
    CTkvs_ct* elements = nullptr;
    CTint count = 0;
    ASSERT_EQ(CTkvs_GetKVSArray(kvs, kB, &elements, &count, &error), CT_statusOK);
    // Gets hand out the handles of the set's own nested copies, so destroying them here leaves kvs
    // holding dead handles that later calls must cope with.
    const CTkvs_ct secondElement = elements[1];
    destroy(nested);
    destroy(secondElement);

    nested = 0x77;
    // The preset 0x77 shows that a get whose nested set is gone writes 0 to its output as well as
    // failing with CT_errorBadKVS.
    EXPECT_EQ(CTkvs_GetKVS(kvs, kA, &nested, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadKVS);
    EXPECT_EQ(nested, 0u);
    elements = nullptr;
    count = 0;
    EXPECT_EQ(CTkvs_GetKVSArray(kvs, kB, &elements, &count, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadKVS);
    EXPECT_EQ(count, 2) << "pointer and count are written before the elements are checked";
    ASSERT_NE(elements, nullptr);
    // Only the second element was destroyed; the first still validates.
    EXPECT_EQ(ValidateKVS(elements[0]), CT_errorNone);
    // Clearing releases the surviving copy and shrugs off the dead ones.
    const CTint live = RYNkvs_GetNumKVS();
    EXPECT_EQ(CTkvs_Clear(kvs, &error), CT_statusOK);
    // Clear frees the one nested copy still alive, so the count drops by exactly one even though
    // kvs still holds two dead handles.
    EXPECT_EQ(RYNkvs_GetNumKVS(), live - 1);
}

// What each operation answers for a handle that names no set, and for a
// registered set whose signature is damaged.
struct BadHandleCase {
    const char* name;
    // Runs one operation against the handle under test, passing the error pointer through, and
    // returns that operation's status.
    std::function<CTstatus(CTkvs_ct, CTerror*)> call;
    CTerror missingError;  // the handle names no set
    // Every row expects CT_statusFail here except GetType, which expects CT_statusOK.
    CTstatus corruptedStatus;
    CTerror corruptedError;  // registered, signature damaged
};

// Gives GoogleTest a printable form of a row, its name, to use in failure messages.
void PrintTo(const BadHandleCase& row, std::ostream* out) { *out << row.name; }

// For a handle that names no set, Destroy, both copy directions, PutInt, GetInt and PutKVS as
// source expect CT_errorBadKVS, while Clear, Remove, GetNext, GetNextKey and GetType expect
// CT_errorNoMemory.
std::vector<BadHandleCase> badHandleCases() {
    return {
        {"Destroy", [](CTkvs_ct k, CTerror* e) { return CTkvs_Destroy(k, e); }, CT_errorBadKVS, CT_statusFail,
         CT_errorBadKVS},
        {"Clear", [](CTkvs_ct k, CTerror* e) { return CTkvs_Clear(k, e); }, CT_errorNoMemory, CT_statusFail,
         CT_errorBadKVS},
        {"Remove",
         [](CTkvs_ct k, CTerror* e) {
             const CTsymbol keys[1] = {kA};
             return CTkvs_Remove(k, keys, 1, e);
         },
         CT_errorNoMemory, CT_statusFail, CT_errorBadKVS},
        {"GetNext",
         [](CTkvs_ct k, CTerror* e) {
             // CT_kvsFirstPair as the cursor asks for the walk to begin at the first pair.
             CTsymbol key = CT_kvsFirstPair;
             CTsymbol pairKey = 0;
             CTint type = 0;
             CTint count = 0;
             return CTkvs_GetNext(k, &key, &pairKey, &type, &count, e);
         },
         CT_errorNoMemory, CT_statusFail, CT_errorBadKVS},
        {"GetNextKey",
         [](CTkvs_ct k, CTerror* e) {
             CTsymbol key = CT_kvsFirstPair;
             CTint type = 0;
             return CTkvs_GetNextKey(k, &key, &type, e);
         },
         CT_errorNoMemory, CT_statusFail, CT_errorBadKVS},
        // GetType does not look at the signature.
        {"GetType",
         [](CTkvs_ct k, CTerror* e) {
             CTint type = 0;
             return CTkvs_GetType(k, kA, &type, e);
         },
         CT_errorNoMemory, CT_statusOK, CT_errorNone},
        {"CopyInto",
         [](CTkvs_ct k, CTerror* e) {
             // The scratch set is destroyed before the lambda returns, so the handle under test is
             // the only bad party in the copy.
             CTkvs_ct other = 0;
             CTerror ignored = 0;
             CTkvs_Create(&other, &ignored);
             const CTstatus status = CTkvs_Copy(k, other, e);
             CTkvs_Destroy(other, &ignored);
             return status;
         },
         CT_errorBadKVS, CT_statusFail, CT_errorBadKVS},
        {"CopyFrom",
         [](CTkvs_ct k, CTerror* e) {
             CTkvs_ct other = 0;
             CTerror ignored = 0;
             CTkvs_Create(&other, &ignored);
             const CTstatus status = CTkvs_Copy(other, k, e);
             CTkvs_Destroy(other, &ignored);
             return status;
         },
         CT_errorBadKVS, CT_statusFail, CT_errorBadKVS},
        {"PutInt", [](CTkvs_ct k, CTerror* e) { return CTkvs_PutInt(k, kB, 1, e); }, CT_errorBadKVS, CT_statusFail,
         CT_errorBadKVS},
        {"GetInt",
         [](CTkvs_ct k, CTerror* e) {
             CTint value = 0;
             return CTkvs_GetInt(k, kA, &value, e);
         },
         CT_errorBadKVS, CT_statusFail, CT_errorBadKVS},
        {"PutKVSAsSource",
         [](CTkvs_ct k, CTerror* e) {
             CTkvs_ct other = 0;
             CTerror ignored = 0;
             CTkvs_Create(&other, &ignored);
             const CTstatus status = CTkvs_PutKVS(other, kA, k, e);
             CTkvs_Destroy(other, &ignored);
             return status;
         },
         CT_errorBadKVS, CT_statusFail, CT_errorBadKVS},
    };
}

// Combines SetTest's setup with one BadHandleCase row for each instantiated test.
class BadHandle : public SetTest, public ::testing::WithParamInterface<BadHandleCase> {};

TEST_P(BadHandle, AnswersWithTheOperationsOwnCode) {
    const BadHandleCase& row = GetParam();
    // Each of the three kinds of handle that name no set must fail with the row's own
    // missing-handle error; the handle is streamed so that a failure shows which kind it was.
    for (const CTkvs_ct missing : {CTkvs_ct{0}, CT_kvsReservedHandle, destroyedHandle()}) {
        CTerror error = 0;
        EXPECT_EQ(row.call(missing, &error), CT_statusFail) << missing;
        EXPECT_EQ(error, row.missingError) << missing;
    }
    const CTkvs_ct corrupted = makeCorruptedSet();
    CTerror error = 0;
    EXPECT_EQ(row.call(corrupted, &error), row.corruptedStatus);
    EXPECT_EQ(error, row.corruptedError);
    // Even on a sound set, a null error pointer must make every operation in the table fail.
    EXPECT_EQ(row.call(makeSet(), nullptr), CT_statusFail);
}

INSTANTIATE_TEST_SUITE_P(Operations, BadHandle, ::testing::ValuesIn(badHandleCases()),
                         rowName<BadHandleCase>);

// Match reports CT_errorNoMemory when either argument names no set.
TEST_F(SetLife, MatchOfAHandleThatNamesNoSetIsNoMemory) {
    const CTkvs_ct kvs = makeSet();
    const CTkvs_ct gone = destroyedHandle();
    CTbool result = 5;
    CTerror error = 0;
    EXPECT_EQ(CTkvs_Match(kvs, gone, &result, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorNoMemory);
    EXPECT_EQ(CTkvs_Match(gone, kvs, &result, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorNoMemory);
    // Neither failed match writes the result, which keeps its preset 5.
    EXPECT_EQ(result, 5);
    // With no error pointer, Match fails even when it compares a sound set with itself.
    EXPECT_EQ(CTkvs_Match(kvs, kvs, &result, nullptr), CT_statusFail);
    // The pair count asked of a destroyed handle is 0, not a failure code.
    EXPECT_EQ(RYNkvs_GetNumPairs(gone), 0);
}

}  // namespace
}  // namespace coretest
