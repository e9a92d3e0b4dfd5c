// SPDX-License-Identifier: MIT
// The walk protocol: one cursor per set, moved by walks, puts, GetType and
// removes, left alone by gets, Match and the source side of Copy.
#include <gtest/gtest.h>

#include <vector>

#include "caller_nodes.h"
#include "core_test_support.h"

namespace coretest {
namespace {

constexpr CTsymbol kContinue = 0x00C0FFEE;  // any key but CT_kvsFirstPair

// Each test builds its sets with makeSet() from SetTest and drives the cursor through step().
class Walk : public SetTest {
protected:
    // The order is kA, kB, kC, with types Int, Uint and String and a count of 1 each, which the
    // walk tests below rely on.
    CTkvs_ct abc() {
        const CTkvs_ct kvs = makeSet();
        CTerror error = 0;
        EXPECT_EQ(CTkvs_PutInt(kvs, kA, 1, &error), CT_statusOK);
        EXPECT_EQ(CTkvs_PutUint(kvs, kB, 2, &error), CT_statusOK);
        EXPECT_EQ(CTkvs_PutString(kvs, kC, ct(u"three").c_str(), &error), CT_statusOK);
        return kvs;
    }
    // One GetNext step from key; the key it delivered, or 0 at the end.
    CTsymbol step(CTkvs_ct kvs, CTsymbol key) {
        CTsymbol pairKey = 0;
        CTint type = 0;
        CTint count = 0;
        CTerror error = 0;
        // The key is passed by address and GetNext may write it. step() works on its own copy, so
        // the caller's key never changes.
        const CTstatus status = CTkvs_GetNext(kvs, &key, &pairKey, &type, &count, &error);
        if (status == CT_statusOK) {
            EXPECT_EQ(error, CT_errorNone);
            return pairKey;
        }
        // Any answer other than OK must be the end of the walk, a warning with
        // CT_errorNoMorePairs. A test that reaches the end therefore expects 0.
        EXPECT_EQ(status, CT_statusWarning);
        EXPECT_EQ(error, CT_errorNoMorePairs);
        return 0;
    }
};

TEST_F(Walk, DeliversPairsInOrderThenReportsTheEnd) {
    const CTkvs_ct kvs = abc();
    CTsymbol key = CT_kvsFirstPair;
    CTsymbol pairKey = 0;
    CTint type = 0;
    CTint count = 0;
    CTerror error = 0;
    // The first step from the restart key writes the found key both into key and into pairKey.
    ASSERT_EQ(CTkvs_GetNext(kvs, &key, &pairKey, &type, &count, &error), CT_statusOK);
    EXPECT_EQ(key, kA);
    EXPECT_EQ(pairKey, kA);
    EXPECT_EQ(type, VT_Int);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(step(kvs, key), kB);
    EXPECT_EQ(step(kvs, kB), kC);
    // After kC there is no pair, so step() gets the end and returns 0.
    EXPECT_EQ(step(kvs, kC), 0u);
    // Past the end it stays at the end, whatever key is passed...
    EXPECT_EQ(step(kvs, kContinue), 0u);
    EXPECT_EQ(step(kvs, kA), 0u);
    // ...until a walk restarts.
    EXPECT_EQ(step(kvs, CT_kvsFirstPair), kA);
    EXPECT_EQ(step(kvs, CT_kvsFirstPair), kA);
}

TEST_F(Walk, EmptySetEndsAtOnce) {
    const CTkvs_ct kvs = makeSet();
    EXPECT_EQ(step(kvs, CT_kvsFirstPair), 0u);
    EXPECT_EQ(step(kvs, kContinue), 0u);
    CTsymbol key = CT_kvsFirstPair;
    CTint type = 0;
    CTerror error = 0;
    // GetNextKey reports the end of an empty set the same way GetNext does.
    EXPECT_EQ(CTkvs_GetNextKey(kvs, &key, &type, &error), CT_statusWarning);
    EXPECT_EQ(error, CT_errorNoMorePairs);
}

TEST_F(Walk, KeyPassedInOnlyMattersWhenItIsTheRestartKey) {
    const CTkvs_ct kvs = abc();
    EXPECT_EQ(step(kvs, CT_kvsFirstPair), kA);
    // Continuing ignores which key is passed: the cursor decides.
    EXPECT_EQ(step(kvs, kC), kB);
}

TEST_F(Walk, NewKeyPutDuringAWalkMovesTheCursorToTheEnd) {
    const CTkvs_ct kvs = abc();
    EXPECT_EQ(step(kvs, CT_kvsFirstPair), kA);
    EXPECT_EQ(step(kvs, kA), kB);
    CTerror error = 0;
    // kD is a new key, so it goes after kC and the cursor moves onto it. The next step after it
    // therefore finds nothing, even though kB was passed in.
    ASSERT_EQ(CTkvs_PutInt(kvs, kD, 4, &error), CT_statusOK);
    EXPECT_EQ(step(kvs, kB), 0u);
}

TEST_F(Walk, ReplacingTheCurrentValueContinuesWithTheNextPair) {
    const CTkvs_ct kvs = abc();
    EXPECT_EQ(step(kvs, CT_kvsFirstPair), kA);
    EXPECT_EQ(step(kvs, kA), kB);
    CTerror error = 0;
    // Replacing the value under the cursor's own key, even with another type, keeps the cursor on
    // kB.
    ASSERT_EQ(CTkvs_PutString(kvs, kB, ct(u"two").c_str(), &error), CT_statusOK);
    EXPECT_EQ(step(kvs, kB), kC);
}

TEST_F(Walk, ReplacingAnotherPairMovesTheCursorToIt) {
    const CTkvs_ct kvs = abc();
    EXPECT_EQ(step(kvs, CT_kvsFirstPair), kA);
    CTerror error = 0;
    // Putting to kC moves the cursor there, so the next step reaches the end. Putting to kA then
    // moves it back, and the walk goes on with kB.
    ASSERT_EQ(CTkvs_PutInt(kvs, kC, 30, &error), CT_statusOK);
    EXPECT_EQ(step(kvs, kContinue), 0u);
    ASSERT_EQ(CTkvs_PutInt(kvs, kA, 10, &error), CT_statusOK);
    EXPECT_EQ(step(kvs, kContinue), kB);
}

TEST_F(Walk, GetTypeMovesTheCursorToThePairItFinds) {
    const CTkvs_ct kvs = abc();
    CTint type = 0;
    CTerror error = 0;
    ASSERT_EQ(CTkvs_GetType(kvs, kB, &type, &error), CT_statusOK);
    EXPECT_EQ(type, VT_Uint);
    EXPECT_EQ(step(kvs, kContinue), kC);
    // A key it does not find leaves the cursor where it was.
    ASSERT_EQ(CTkvs_GetType(kvs, kA, &type, &error), CT_statusOK);
    EXPECT_EQ(CTkvs_GetType(kvs, kZ, &type, &error), CT_statusWarning);
    EXPECT_EQ(error, CT_errorKeyAbsent);
    EXPECT_EQ(step(kvs, kContinue), kB);
}

TEST_F(Walk, GetsMatchAndCopyLeaveTheCursorAlone) {
    const CTkvs_ct kvs = abc();
    const CTkvs_ct other = makeSet();
    EXPECT_EQ(step(kvs, CT_kvsFirstPair), kA);
    CTint value = 0;
    CTstring text = nullptr;
    CTbool same = 0;
    CTerror error = 0;
    ASSERT_EQ(CTkvs_GetString(kvs, kC, &text, &error), CT_statusOK);
    // Gets, Match, and Copy with kvs as the source all leave the cursor on kA, so the next step
    // still delivers kB.
    ASSERT_EQ(CTkvs_GetInt(kvs, kA, &value, &error), CT_statusOK);
    ASSERT_EQ(CTkvs_Match(kvs, other, &same, &error), CT_statusOK);
    ASSERT_EQ(CTkvs_Copy(other, kvs, &error), CT_statusOK);
    EXPECT_EQ(step(kvs, kContinue), kB);
}

TEST_F(Walk, RemoveLeavesTheCursorAfterTheLastRemovedPair) {
    const CTkvs_ct kvs = abc();
    CTerror error = 0;
    ASSERT_EQ(CTkvs_PutInt(kvs, kD, 4, &error), CT_statusOK);
    EXPECT_EQ(step(kvs, CT_kvsFirstPair), kA);
    const CTsymbol middle[1] = {kB};
    ASSERT_EQ(CTkvs_Remove(kvs, middle, 1, &error), CT_statusOK);
    // The cursor now stands on C, so the walk goes on after it.
    EXPECT_EQ(step(kvs, kContinue), kD);
    // Removing the last pair leaves no cursor: the walk is over.
    const CTsymbol last[1] = {kD};
    ASSERT_EQ(CTkvs_Remove(kvs, last, 1, &error), CT_statusOK);
    EXPECT_EQ(step(kvs, kContinue), 0u);
    // The two removes left kA and kC in their first order.
    EXPECT_EQ(keysOf(kvs), (std::vector<CTsymbol>{kA, kC}));
}

TEST_F(Walk, ClearEndsAWalk) {
    const CTkvs_ct kvs = abc();
    EXPECT_EQ(step(kvs, CT_kvsFirstPair), kA);
    CTerror error = 0;
    // After Clear the set has no pairs, so a continuing step ends at once.
    ASSERT_EQ(CTkvs_Clear(kvs, &error), CT_statusOK);
    EXPECT_EQ(step(kvs, kContinue), 0u);
}

TEST_F(Walk, NextKeyWalksWithTheSameCursor) {
    const CTkvs_ct kvs = abc();
    CTsymbol key = CT_kvsFirstPair;
    CTint type = 0;
    CTerror error = 0;
    std::vector<CTsymbol> keys;
    std::vector<CTint> types;
    // GetNextKey writes each found key back into key and its type into type. The loop stops at the
    // first answer other than OK.
    while (CTkvs_GetNextKey(kvs, &key, &type, &error) == CT_statusOK) {
        keys.push_back(key);
        types.push_back(type);
    }
    EXPECT_EQ(error, CT_errorNoMorePairs);
    EXPECT_EQ(keys, (std::vector<CTsymbol>{kA, kB, kC}));
    EXPECT_EQ(types, (std::vector<CTint>{VT_Int, VT_Uint, VT_String}));
    // A restart through GetNextKey moves the same cursor that GetNext uses, so GetNext continues
    // with kB.
    key = CT_kvsFirstPair;
    ASSERT_EQ(CTkvs_GetNextKey(kvs, &key, &type, &error), CT_statusOK);
    EXPECT_EQ(step(kvs, kContinue), kB);
}

TEST_F(Walk, NextKeyContinuesNowhereOnceAWalkHasEnded) {
    const CTkvs_ct kvs = abc();
    EXPECT_EQ(step(kvs, CT_kvsFirstPair), kA);
    EXPECT_EQ(step(kvs, kContinue), kB);
    EXPECT_EQ(step(kvs, kContinue), kC);
    EXPECT_EQ(step(kvs, kContinue), 0u);
    CTsymbol key = kContinue;
    CTint type = 0;
    CTerror error = 0;
    // Once a walk has ended, a continuing GetNextKey reports the end and leaves key as it was
    // passed.
    EXPECT_EQ(CTkvs_GetNextKey(kvs, &key, &type, &error), CT_statusWarning);
    EXPECT_EQ(error, CT_errorNoMorePairs);
    EXPECT_EQ(key, kContinue);
    // The same once the last pair is removed from under the cursor.
    const CTsymbol last[1] = {kC};
    // Removing the pair under the cursor, kC, also leaves no cursor, so the walk stays ended.
    ASSERT_EQ(CTkvs_Remove(kvs, last, 1, &error), CT_statusOK);
    EXPECT_EQ(CTkvs_GetNextKey(kvs, &key, &type, &error), CT_statusWarning);
    EXPECT_EQ(error, CT_errorNoMorePairs);
}

TEST_F(Walk, NextKeyNeedsItsKeyAndTypePointers) {
    const CTkvs_ct kvs = abc();
    CTsymbol key = CT_kvsFirstPair;
    CTint type = 0;
    CTerror error = 0;
    // A null key or type pointer fails with CT_errorNoMemory, and so does not write a pair.
    EXPECT_EQ(CTkvs_GetNextKey(kvs, nullptr, &type, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorNoMemory);
    EXPECT_EQ(CTkvs_GetNextKey(kvs, &key, nullptr, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorNoMemory);
    // With no error pointer the call fails at once and leaves key untouched.
    EXPECT_EQ(CTkvs_GetNextKey(kvs, &key, &type, nullptr), CT_statusFail);
    EXPECT_EQ(key, CT_kvsFirstPair);
}

TEST_F(Walk, AWalkReadsEveryValueWithoutLosingItsPlace) {
    const CTkvs_ct kvs = abc();
    std::vector<CTsymbol> seen;
    CTsymbol key = CT_kvsFirstPair;
    CTsymbol pairKey = 0;
    CTint type = 0;
    CTint count = 0;
    CTerror error = 0;
    // Gets inside the loop leave the cursor alone, so each of the three pairs is delivered exactly
    // once.
    while (CTkvs_GetNext(kvs, &key, &pairKey, &type, &count, &error) == CT_statusOK) {
        seen.push_back(pairKey);
        CTerror readError = 0;
        if (type == VT_Int) {
            CTint value = 0;
            EXPECT_EQ(CTkvs_GetInt(kvs, pairKey, &value, &readError), CT_statusOK);
        } else if (type == VT_Uint) {
            CTuint value = 0;
            EXPECT_EQ(CTkvs_GetUint(kvs, pairKey, &value, &readError), CT_statusOK);
        } else {
            CTstring value = nullptr;
            EXPECT_EQ(CTkvs_GetString(kvs, pairKey, &value, &readError), CT_statusOK);
        }
    }
    EXPECT_EQ(seen, (std::vector<CTsymbol>{kA, kB, kC}));
}

TEST_F(Walk, PairCountFollowsPutsAndRemoves) {
    const CTkvs_ct kvs = abc();
    EXPECT_EQ(RYNkvs_GetNumPairs(kvs), 3);
    CTerror error = 0;
    // A put to an existing key replaces its pair, so the count stays at 3.
    ASSERT_EQ(CTkvs_PutInt(kvs, kA, 9, &error), CT_statusOK);
    EXPECT_EQ(RYNkvs_GetNumPairs(kvs), 3);
    const CTsymbol keys[1] = {kC};
    ASSERT_EQ(CTkvs_Remove(kvs, keys, 1, &error), CT_statusOK);
    EXPECT_EQ(RYNkvs_GetNumPairs(kvs), 2);
}

TEST(NoOpEntries, AnswerOkAndDoNothing) {
    // Both entries answer OK. dump_line is called only to show that it returns.
    EXPECT_EQ(CTkvs_NameString(), CT_statusOK);
    EXPECT_EQ(CTkvs_ObjectVendor(), CT_statusOK);
    dump_line();
}

// Each node is unlinked from both neighbours, whatever its place; its value
// stays the caller's. A node left allocated shows under the leak checker.
TEST(DeleteNode, UnlinksACallersNodeWhereverItStands) {
    // A null node gives back null.
    EXPECT_EQ(delete_node(nullptr), nullptr);
    int value = 7;
    using callertest::CallerNode;
    using callertest::deleteNode;
    // The list is expected to hold four nodes, each sharing the address of value. The third node,
    // c, carries key 3.
    CallerNode* a = callertest::makeCallerList(4, &value);
    ASSERT_NE(a, nullptr);
    CallerNode* b = a->next;
    CallerNode* c = b->next;
    CallerNode* d = c->next;
    // Each delete returns the node after the removed one, or null when the removed node was last.
    EXPECT_EQ(deleteNode(b), c);  // inside
    EXPECT_EQ(a->next, c);
    EXPECT_EQ(c->prev, a);
    EXPECT_EQ(deleteNode(d), nullptr);  // last
    EXPECT_EQ(c->next, nullptr);
    EXPECT_EQ(deleteNode(a), c);  // first
    EXPECT_EQ(c->prev, nullptr);
    // The survivor keeps its key and value pointer after both of its neighbours go.
    EXPECT_EQ(c->key, 3u);
    EXPECT_EQ(c->value, &value);
    // A lone node has no neighbours to relink, so deleting it returns null.
    EXPECT_EQ(deleteNode(c), nullptr);  // alone
    EXPECT_EQ(value, 7);
}

}  // namespace
}  // namespace coretest
