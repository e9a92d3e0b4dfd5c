// SPDX-License-Identifier: MIT
// Sets written and read back, in both forms.
#include <algorithm>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "image_test_support.h"
#include "rich_set.h"

namespace {

// Each TEST_P runs once for each ImageForm listed at the instantiation: once with the file image
// and once with the memory image.
class RoundTrip : public ::testing::TestWithParam<const ImageForm*> {
protected:
    const ImageForm& form() const { return *GetParam(); }
};

TEST(RichSet, HoldsEveryTypeCodeAPutCanStore) {
    OwnedSet kvs;
    fillRichSet(kvs);
    std::set<CTint> codes;
    // A std::set drops both order and duplicates. The zero-count arrays repeat the codes of their
    // filled arrays and add none.
    for (const PairInfo& pair : pairsOf(kvs)) codes.insert(pair.type);
    // 34 codes: 14 numeric scalars and 15 numeric arrays, plus char, string, string array, nested
    // set and set array.
    const std::set<CTint> expected{11,  12,  14,  15,  16,  18,  19,  20,  21,  22,  24,  25,
                                   26,  28,  60,  61,  62,  101, 102, 103, 105, 106, 107, 108,
                                   109, 111, 112, 113, 114, 115, 117, 118, 119, 120};
    EXPECT_EQ(codes, expected);
}

TEST_P(RoundTrip, RichSetComesBackPairForPair) {
    OwnedSet original;
    fillRichSet(original);
    OwnedSet copy;
    CTerror error = CT_errorNone;
    // The form writes the original, then reads that image back into an empty set through its own
    // reader.
    ASSERT_EQ(form().read(copy, form().write(original), &error), CT_statusOK);
    EXPECT_EQ(error, CT_errorNone);
    // Comparing the PairInfo vectors checks key order as well as each key and type.
    EXPECT_EQ(pairsOf(copy), pairsOf(original));
    EXPECT_TRUE(sameContent(copy, original));

    // Texts unit for unit, surrogate pairs included; null stays null.
    CTstring value = nullptr;
    // 0x2002 is the third text key, the mixed string with a surrogate pair.
    ASSERT_EQ(CTkvs_GetString(copy, 0x2002, &value, &error), CT_statusOK);
    EXPECT_EQ(Text(value), text(u"a\u00e9\u4e2d\U0001F600z"));
    // 0x2003 holds the null string. Getting it back as null, not as an empty string, shows the two
    // are kept apart.
    ASSERT_EQ(CTkvs_GetString(copy, 0x2003, &value, &error), CT_statusOK);
    EXPECT_EQ(value, nullptr);
    CTstring* texts = nullptr;
    CTint count = 0;
    // 0x2005 is the four-element array whose index 1 was null.
    ASSERT_EQ(CTkvs_GetStringArray(copy, 0x2005, &texts, &count, &error), CT_statusOK);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(texts[1], nullptr);
    EXPECT_EQ(Text(texts[2]), text(u"\U0001F600\u00e9"));
    CTchar half = 0;
    // 0x2001 holds a lone high surrogate unit. It must come back unchanged, not be dropped or
    // replaced.
    ASSERT_EQ(CTkvs_GetChar(copy, 0x2001, &half, &error), CT_statusOK);
    EXPECT_EQ(half, static_cast<CTchar>(0xD83D));

    // Nested sets are new sets; null elements stay null.
    CTkvs_ct nestedOriginal = 0;
    CTkvs_ct nestedCopy = 0;
    ASSERT_EQ(CTkvs_GetKVS(original, 0x3000, &nestedOriginal, &error), CT_statusOK);
    ASSERT_EQ(CTkvs_GetKVS(copy, 0x3000, &nestedCopy, &error), CT_statusOK);
    // A different handle shows that reading built a new nested set instead of sharing the
    // original's.
    EXPECT_NE(nestedCopy, nestedOriginal);
    CTkvs_ct* sets = nullptr;
    ASSERT_EQ(CTkvs_GetKVSArray(copy, 0x3001, &sets, &count, &error), CT_statusOK);
    ASSERT_EQ(count, 3);
    // sets[0] is middle's copy and must match the original's set at 0x3000.
    EXPECT_NE(sets[0], 0u);
    EXPECT_EQ(sets[1], 0u);
    EXPECT_TRUE(sameContent(sets[0], nestedOriginal));
}

// The reader gathers the texts of a record in blocks that grow as texts
// come: short and long ones in one array, each back whole and in place.
TEST_P(RoundTrip, TextsOfEveryLengthComeBackWhole) {
    // Each text is a run of capital letters whose start depends on its length: length 3 starts at
    // 'D'. Texts of different lengths therefore differ from their first unit on.
    std::vector<Text> units;
    for (const size_t length : {1u, 40u, 100u, 3u, 700u, 64u}) {
        Text one;
        for (size_t i = 0; i < length; ++i) one.push_back(static_cast<CTchar>(0x41 + (i + length) % 26));
        units.push_back(one);
    }
    std::vector<const CTchar*> texts;
    for (const Text& one : units) texts.push_back(one.c_str());
    // Inserting null at index 2 gives seven elements with these lengths: 1, 40, null, 100, 3, 700,
    // 64.
    texts.insert(texts.begin() + 2, nullptr);
    OwnedSet original;
    CTerror error = CT_errorNone;
    ASSERT_EQ(CTkvs_PutStringArray(original, 1, texts.data(), static_cast<CTint>(texts.size()), &error), CT_statusOK);
    // The 700-unit text is also stored alone at key 2, outside any array.
    ASSERT_EQ(CTkvs_PutString(original, 2, units[4].c_str(), &error), CT_statusOK);

    OwnedSet copy;
    ASSERT_EQ(form().read(copy, form().write(original), &error), CT_statusOK);
    CTstring* read = nullptr;
    CTint count = 0;
    ASSERT_EQ(CTkvs_GetStringArray(copy, 1, &read, &count, &error), CT_statusOK);
    // 7, counting the null element.
    ASSERT_EQ(count, static_cast<CTint>(texts.size()));
    for (CTint i = 0; i < count; ++i) {
        if (texts[i] == nullptr) {
            EXPECT_EQ(read[i], nullptr) << i;
        } else {
            ASSERT_NE(read[i], nullptr) << i;
            EXPECT_EQ(Text(read[i]), Text(texts[i])) << i;
        }
    }
    CTstring single = nullptr;
    ASSERT_EQ(CTkvs_GetString(copy, 2, &single, &error), CT_statusOK);
    EXPECT_EQ(Text(single), units[4]);
}

TEST_P(RoundTrip, ReadingMergesIntoTheSetInPlace) {
    OwnedSet image;
    CTerror error = CT_errorNone;
    ASSERT_EQ(CTkvs_PutInt(image, 1, 10, &error), CT_statusOK);
    ASSERT_EQ(CTkvs_PutInt(image, 2, 20, &error), CT_statusOK);
    ASSERT_EQ(CTkvs_PutInt(image, 3, 30, &error), CT_statusOK);

    OwnedSet target;
    ASSERT_EQ(CTkvs_PutUint(target, 9, 90, &error), CT_statusOK);
    const Text old = text(u"old");
    ASSERT_EQ(CTkvs_PutString(target, 2, old.c_str(), &error), CT_statusOK);
    ASSERT_EQ(form().read(target, form().write(image), &error), CT_statusOK);

    // Key 2 keeps its place and takes the image's type; new keys follow.
    const std::vector<PairInfo> expected{{9, VT_Uint, 1}, {2, VT_Int, 1}, {1, VT_Int, 1}, {3, VT_Int, 1}};
    EXPECT_EQ(pairsOf(target), expected);
    CTint value = 0;
    ASSERT_EQ(CTkvs_GetInt(target, 2, &value, &error), CT_statusOK);
    EXPECT_EQ(value, 20);
}

// Reading an image with no pairs succeeds and neither removes nor changes any pair of the rich
// set.
TEST_P(RoundTrip, EmptyImageLeavesTheSetAsItWas) {
    OwnedSet empty;
    OwnedSet target;
    fillRichSet(target);
    const std::vector<PairInfo> before = pairsOf(target);
    CTerror error = CT_errorNone;
    ASSERT_EQ(form().read(target, form().write(empty), &error), CT_statusOK);
    EXPECT_EQ(error, CT_errorNone);
    EXPECT_EQ(pairsOf(target), before);
}

// Each instance is named after its form's name field.
INSTANTIATE_TEST_SUITE_P(Forms, RoundTrip, ::testing::Values(&kFileImage, &kMemoryImage),
                         [](const ::testing::TestParamInfo<const ImageForm*>& instance) {
                             return std::string(instance.param->name);
                         });

TEST(ImageForms, CoincideForSetsWithoutCharactersOrTexts) {
    OwnedSet plain;
    fillPlainSet(plain);
    const Bytes file = kFileImage.write(plain);
    // Without char or text pairs, the memory writer and the file writer produce identical bytes.
    EXPECT_EQ(kMemoryImage.write(plain), file);

    // Each reader therefore reads the other's image.
    OwnedSet viaFileReader;
    OwnedSet viaMemoryReader;
    CTerror error = CT_errorNone;
    // Each reader is fed the other form's image.
    ASSERT_EQ(kFileImage.read(viaFileReader, kMemoryImage.write(plain), &error), CT_statusOK);
    ASSERT_EQ(kMemoryImage.read(viaMemoryReader, file, &error), CT_statusOK);
    EXPECT_TRUE(sameContent(viaFileReader, plain));
    EXPECT_TRUE(sameContent(viaMemoryReader, plain));
}

TEST(ImageForms, DifferWhereCharactersAndTextsOccur) {
    OwnedSet rich;
    fillRichSet(rich);
    // Only the char and text pairs separate the rich set from the plain one, so they alone account
    // for the difference.
    EXPECT_NE(kMemoryImage.write(rich), kFileImage.write(rich));
}

// 3000 array ints plus 1498 int pairs at keys 2 to 1499 push the image beyond three times 10240
// bytes.
TEST(MemoryBlock, GrowsPastItsFirstBlockWithoutChangingTheImage) {
    OwnedSet kvs;
    CTerror error = CT_errorNone;
    std::vector<CTint> numbers(3000);
    for (size_t i = 0; i < numbers.size(); ++i) numbers[i] = static_cast<CTint>(i * 7919);
    ASSERT_EQ(CTkvs_PutIntArray(kvs, 1, numbers.data(), static_cast<CTint>(numbers.size()), &error), CT_statusOK);
    for (CTsymbol key = 2; key < 1500; ++key) ASSERT_EQ(CTkvs_PutInt(kvs, key, -static_cast<CTint>(key), &error), CT_statusOK);

    CTbyte* block = nullptr;
    CTuint length = 0;
    ASSERT_EQ(RYNkvs_WriteToMemory(&block, kvs, &length, &error), CT_statusOK);
    const Bytes bytes(block, block + length);
    RYNkvs_FreeBuffer(block);
    ASSERT_GT(length, 3u * 10240u);
    // Bytes 4 to 7 of the memory image hold its total length, in the encoding ImageBuilder().u32
    // produces.
    const Bytes lengthField = ImageBuilder().u32(length).bytes();
    EXPECT_TRUE(std::equal(lengthField.begin(), lengthField.end(), bytes.begin() + 4));
    // The file writer knows no blocks: what it writes is what one block
    // large enough from the start would hold.
    EXPECT_EQ(withoutEnvelope(bytes), kFileImage.write(kvs));
    EXPECT_EQ(Bytes(bytes.end() - 4, bytes.end()), (Bytes{0xD0, 0xDA, 0x38, 0xA1}));

    OwnedSet copy;
    // The memory form's reader takes the image with the envelope stripped, as the file form's
    // bytes compared above are.
    ASSERT_EQ(kMemoryImage.read(copy, withoutEnvelope(bytes), &error), CT_statusOK);
    EXPECT_TRUE(sameContent(copy, kvs));
}

}  // namespace
