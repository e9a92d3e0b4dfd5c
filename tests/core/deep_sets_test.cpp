// SPDX-License-Identifier: MIT
// Sets nested far deeper than any machine stack could follow by recursion,
// built through the interface: every operation that walks the nesting runs
// on a thread with the 1 MB stack a 32-bit Windows thread gets by default.
// Also: a deep copy that runs out of memory stores nothing and says so.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "core_test_support.h"
#include "small_stack.h"
#include "test_hooks.h"

namespace coretest {
namespace {

constexpr int kDeep = 100000;
// One set per level, and the first element of every set array.
constexpr int kChainSets = kDeep + (kDeep - 1) / 10;

// Runs work on a 1 MB stack; a failed start fails the test.
void onSmallStack(const std::function<void()>& work) {
    ASSERT_TRUE(smallstack::runWithStack(smallstack::kOneMegabyte, work)) << "no thread with a 1 MB stack";
}

// The set nested under kA, or under element 1 of kC's set array.
CTkvs_ct nestedIn(CTkvs_ct kvs) {
    CTkvs_ct nested = 0;
    CTerror error = 0;
    if (CTkvs_GetKVS(kvs, kA, &nested, &error) == CT_statusOK) return nested;
    CTkvs_ct* elements = nullptr;
    CTint count = 0;
    if (CTkvs_GetKVSArray(kvs, kC, &elements, &count, &error) == CT_statusOK && count == 2) return elements[1];
    return 0;
}

// A chain depth levels deep: level i holds i under kB and the next level
// under kA, or every tenth level as element 1 of a set array [empty set,
// set] under kC. Built from the top down, each level the stored copy of an empty set,
// so that building takes linear time.
CTkvs_ct buildChain(int depth, CTkvs_ct& innermost) {
    CTerror error = 0;
    CTkvs_ct root = 0;
    CTkvs_ct empty = 0;
    EXPECT_EQ(CTkvs_Create(&root, &error), CT_statusOK);
    EXPECT_EQ(CTkvs_Create(&empty, &error), CT_statusOK);
    const CTkvs_ct elements[2] = {empty, empty};
    CTkvs_ct level = root;
    for (int i = 0;; ++i) {
        EXPECT_EQ(CTkvs_PutInt(level, kB, i, &error), CT_statusOK);
        if (i + 1 == depth) break;
        const CTstatus put = i % 10 == 9 ? CTkvs_PutKVSArray(level, kC, elements, 2, &error)
                                         : CTkvs_PutKVS(level, kA, empty, &error);
        EXPECT_EQ(put, CT_statusOK);
        level = nestedIn(level);
        if (level == 0) break;
    }
    CTkvs_Destroy(empty, &error);
    innermost = level;
    return root;
}

using DeepSets = SetTest;

TEST_F(DeepSets, DestroyReleasesEveryLevel) {
    CTkvs_ct innermost = 0;
    const CTkvs_ct root = buildChain(kDeep, innermost);
    ASSERT_EQ(RYNkvs_GetNumKVS(), liveAtStart() + kChainSets);
    CTstatus status = CT_statusFail;
    CTerror error = 0;
    onSmallStack([&] { status = CTkvs_Destroy(root, &error); });
    EXPECT_EQ(status, CT_statusOK);
    EXPECT_EQ(ValidateKVS(innermost), CT_errorBadKVS);
}

TEST_F(DeepSets, ClearReleasesEveryLevelBelow) {
    CTkvs_ct innermost = 0;
    const CTkvs_ct root = buildChain(kDeep, innermost);
    CTstatus status = CT_statusFail;
    CTerror error = 0;
    onSmallStack([&] { status = CTkvs_Clear(root, &error); });
    EXPECT_EQ(status, CT_statusOK);
    EXPECT_EQ(RYNkvs_GetNumPairs(root), 0);
    EXPECT_EQ(RYNkvs_GetNumKVS(), liveAtStart() + 1);
    destroy(root);
}

// Copies by CTkvs_Copy, CTkvs_PutKVS and CTkvs_PutKVSArray; each copy
// matches and compares equal to the original down to the last level, and a
// change at the bottom of the copy is seen by both.
TEST_F(DeepSets, CopiesMatchAndCompareToTheLastLevel) {
    CTkvs_ct innermost = 0;
    const CTkvs_ct root = buildChain(kDeep, innermost);
    const CTkvs_ct copy = makeSet();
    const CTkvs_ct holder = makeSet();
    struct Seen {
        CTstatus copy, putSet, putArray;
        CTbool matched, matchedAfterChange;
        CTint compared, comparedAfterChange;
    } seen{};
    CTerror error = 0;
    onSmallStack([&] {
        seen.copy = CTkvs_Copy(copy, root, &error);
        seen.putSet = CTkvs_PutKVS(holder, kA, root, &error);
        seen.putArray = CTkvs_PutKVSArray(holder, kC, &root, 1, &error);
        CTkvs_Match(copy, root, &seen.matched, &error);
        seen.compared = RYNkvs_Compare(copy, root, &error);
    });
    EXPECT_EQ(seen.copy, CT_statusOK);
    EXPECT_EQ(seen.putSet, CT_statusOK);
    EXPECT_EQ(seen.putArray, CT_statusOK);
    EXPECT_EQ(RYNkvs_GetNumKVS(), liveAtStart() + 4 * (kChainSets) + 1);
    EXPECT_EQ(seen.matched, CT_boolTrue);
    EXPECT_EQ(seen.compared, 0);

    CTkvs_ct bottom = copy;
    for (int i = 1; i < kDeep && bottom != 0; ++i) bottom = nestedIn(bottom);
    ASSERT_NE(bottom, 0u);
    ASSERT_EQ(intAt(bottom, kB), kDeep - 1);
    ASSERT_EQ(CTkvs_PutInt(bottom, kB, -1, &error), CT_statusOK);
    onSmallStack([&] {
        CTkvs_Match(copy, root, &seen.matchedAfterChange, &error);
        seen.comparedAfterChange = RYNkvs_Compare(copy, root, &error);
        CTkvs_Destroy(root, &error);
        CTkvs_Destroy(copy, &error);
        CTkvs_Destroy(holder, &error);
    });
    EXPECT_EQ(seen.matchedAfterChange, CT_boolFalse);
    EXPECT_EQ(seen.comparedAfterChange, 1);
}

// Both writers take any depth, and both readers read back any depth an
// image holds: each level costs the image at least 32 bytes, so the
// readers' memory is bounded by the image's size.
TEST_F(DeepSets, WrittenAndReadBackAtAnyDepth) {
    CTkvs_ct innermost = 0;
    const CTint liveBeforeChain = RYNkvs_GetNumKVS();
    const CTkvs_ct root = buildChain(kDeep, innermost);
    const CTint setsOfChain = RYNkvs_GetNumKVS() - liveBeforeChain;
    const CtText fileName = ct(u"deep_sets_test.kvs");
    const CTkvs_ct fromMemory = makeSet();
    const CTkvs_ct fromFile = makeSet();
    CTerror error = 0;
    struct Seen {
        CTstatus toMemory, toFile, fromMemory, fromFile;
        CTerror fromMemoryError, fromFileError;
        CTuint length;
        CTint liveAfterReads;
        CTbool memoryMatched, fileMatched;
    } seen{};
    onSmallStack([&] {
        CTbyte* image = nullptr;
        seen.toMemory = RYNkvs_WriteToMemory(&image, root, &seen.length, &error);
        seen.toFile = CTkvs_WriteFile(root, fileName.c_str(), 0, &error);
        if (seen.toMemory == CT_statusOK) {
            // The reader takes the image inside the writer's envelope: an
            // 8-byte head (start mark, length) and a 4-byte end mark.
            seen.fromMemory = RYNkvs_ReadFromMemory(fromMemory, image + 8, seen.length - 12, &seen.fromMemoryError);
            RYNkvs_FreeBuffer(image);
        }
        seen.fromFile = CTkvs_ReadFile(fromFile, fileName.c_str(), 0, &seen.fromFileError);
        seen.liveAfterReads = RYNkvs_GetNumKVS();
        CTkvs_Match(fromMemory, root, &seen.memoryMatched, &error);
        CTkvs_Match(fromFile, root, &seen.fileMatched, &error);
        CTkvs_Destroy(root, &error);
        CTkvs_Destroy(fromMemory, &error);
        CTkvs_Destroy(fromFile, &error);
    });
    std::remove("deep_sets_test.kvs");
    EXPECT_EQ(seen.toMemory, CT_statusOK);
    EXPECT_EQ(seen.toFile, CT_statusOK);
    // Per level at least: header and count, the int record, a set record.
    EXPECT_GT(seen.length, static_cast<CTuint>(kDeep) * (16 + 20 + 16));
    EXPECT_EQ(seen.fromMemory, CT_statusOK) << "error " << seen.fromMemoryError;
    EXPECT_EQ(seen.fromFile, CT_statusOK) << "error " << seen.fromFileError;
    // The chain, the two sets read into, and in each a set for every set
    // of the chain but its top.
    EXPECT_EQ(seen.liveAfterReads, liveBeforeChain + setsOfChain + 2 + 2 * (setsOfChain - 1));
    EXPECT_EQ(seen.memoryMatched, CT_boolTrue);
    EXPECT_EQ(seen.fileMatched, CT_boolTrue);
}

// A set holding a nested set whose copy cannot be made: one of its pairs
// is an int array too large for any buffer. (The raw pair owns only four
// bytes; nothing reads its elements before the size is refused.)
class DeepCopyOutOfMemory : public SetTest {
protected:
    void SetUp() override {
        SetTest::SetUp();
        source = makeSet();
        const CTkvs_ct empty = makeSet();
        CTerror error = 0;
        ASSERT_EQ(CTkvs_PutInt(source, kA, 1, &error), CT_statusOK);
        ASSERT_EQ(CTkvs_PutKVS(source, kB, empty, &error), CT_statusOK);
        destroy(empty);
        CTkvs_ct nested = 0;
        ASSERT_EQ(CTkvs_GetKVS(source, kB, &nested, &error), CT_statusOK);
        ASSERT_EQ(CTkvs_PutInt(nested, kA, 2, &error), CT_statusOK);
        pairset_internal_InsertPair(nested, kC, 0x40000000, VT_IntArray, std::calloc(1, sizeof(CTint)), &error);
        ASSERT_EQ(error, CT_errorNone);
        ASSERT_EQ(CTkvs_PutInt(nested, kD, 3, &error), CT_statusOK);
        liveBefore = RYNkvs_GetNumKVS();
    }

    CTkvs_ct source = 0;
    CTint liveBefore = 0;
};

// Before, the nested copy lacked the pair and the puts reported success.
TEST_F(DeepCopyOutOfMemory, PutsOfSetsFailAndStoreNothing) {
    const CTkvs_ct target = makeSet();
    CTerror error = 0;
    EXPECT_EQ(CTkvs_PutKVS(target, kA, source, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorNoMemory);
    error = 0;
    const CTkvs_ct sources[3] = {0, source, source};
    EXPECT_EQ(CTkvs_PutKVSArray(target, kB, sources, 3, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorNoMemory);
    EXPECT_EQ(RYNkvs_GetNumPairs(target), 0);
    EXPECT_EQ(RYNkvs_GetNumKVS(), liveBefore + 1) << "a partial copy outlived the failed put";
}

// CTkvs_Copy merges; the pairs before the failing one stay, the failure is
// reported rather than the answer of some later put.
TEST_F(DeepCopyOutOfMemory, CopyReportsTheFailure) {
    const CTkvs_ct target = makeSet();
    CTerror error = 0;
    ASSERT_EQ(CTkvs_PutInt(target, kE, 5, &error), CT_statusOK);
    EXPECT_NE(CTkvs_Copy(target, source, &error), CT_statusOK);
    EXPECT_EQ(error, CT_errorNoMemory);
    EXPECT_EQ(keysOf(target), (std::vector<CTsymbol>{kE, kA}));
    EXPECT_EQ(RYNkvs_GetNumKVS(), liveBefore + 1);
}

}  // namespace
}  // namespace coretest
