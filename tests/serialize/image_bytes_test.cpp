// SPDX-License-Identifier: MIT
// The exact bytes the writers produce.
#include <gtest/gtest.h>

#include "image_test_support.h"

namespace {

// The image a PutInt of 7 under key 0x1234 produces, 37 bytes in all: 13 header bytes, a 4-byte
// pair count of 1, the 12-byte record head (code 15, key, count 1), then a size of 4 and the
// value.
Bytes fileExample() {
    return ImageBuilder().header().u32(1).record(15, 0x1234, 1).u32(4).u32(7).bytes();
}

TEST(ImageBytes, EmptySetFileImageIsHeaderAndZeroCount) {
    OwnedSet kvs;
    // Written out byte by byte rather than with ImageBuilder, so the builder's own header cannot
    // hide a change in the writer; 17 bytes, the last four being the zero pair count.
    const Bytes expected{0x4B, 0x56, 0x53, 0x45, 0x54, 0x20, 0x48, 0x45, 0x41, 0x44, 0x45, 0x52, 0x00,
                         0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(kFileImage.write(kvs), expected);
}

TEST(ImageBytes, EmptySetMemoryBlockIs29Bytes) {
    OwnedSet kvs;
    // 29 bytes = a 4-byte leading word, a 4-byte length that counts the whole block, the 17-byte
    // empty image, and a 4-byte trailing word.
    const Bytes expected = ImageBuilder().u32(0xC0DEA1DA).u32(29).header().u32(0).u32(0xA138DAD0).bytes();
    const Bytes block = memoryBlock(kvs);
    ASSERT_EQ(block.size(), 29u);
    EXPECT_EQ(block, expected);
    // Both envelope words must come out least significant byte first on every platform.
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 4), (Bytes{0xDA, 0xA1, 0xDE, 0xC0}));
    EXPECT_EQ(Bytes(block.end() - 4, block.end()), (Bytes{0xD0, 0xDA, 0x38, 0xA1}));
}

TEST(ImageBytes, OnePairFileImageIs37Bytes) {
    OwnedSet kvs;
    CTerror error = CT_errorNone;
    ASSERT_EQ(CTkvs_PutInt(kvs, 0x1234, 7, &error), CT_statusOK);
    const Bytes image = kFileImage.write(kvs);
    ASSERT_EQ(image.size(), 37u);
    EXPECT_EQ(image, fileExample());
}

TEST(ImageBytes, OnePairMemoryBlockWrapsTheFileImage) {
    OwnedSet kvs;
    CTerror error = CT_errorNone;
    ASSERT_EQ(CTkvs_PutInt(kvs, 0x1234, 7, &error), CT_statusOK);
    CTbyte* block = nullptr;
    CTuint length = 0;
    ASSERT_EQ(RYNkvs_WriteToMemory(&block, kvs, &length, &error), CT_statusOK);
    EXPECT_EQ(error, CT_errorNone);
    // 49 = the 37-byte file image plus the 12 envelope bytes (two words before, one after).
    ASSERT_EQ(length, 49u);
    const Bytes expected = ImageBuilder().u32(0xC0DEA1DA).u32(49).raw(fileExample()).u32(0xA138DAD0).bytes();
    EXPECT_EQ(Bytes(block, block + length), expected);
    EXPECT_EQ(RYNkvs_FreeBuffer(block), CT_statusOK);
}

TEST(ImageBytes, StringRecordInBothForms) {
    OwnedSet kvs;
    CTerror error = CT_errorNone;
    const Text ab = text(u"ab");
    ASSERT_EQ(CTkvs_PutString(kvs, 0x1234, ab.c_str(), &error), CT_statusOK);
    // Three 4-byte slots: 'a', 'b' and the terminator, which the count of 3 includes.
    const Bytes file = ImageBuilder().header().u32(1).record(62, 0x1234, 1)
                           .u32(3).u32(0x61).u32(0x62).u32(0).bytes();
    EXPECT_EQ(kFileImage.write(kvs), file);
    // The memory form differs only by one extra byte of 4 before the unit count.
    const Bytes memory = ImageBuilder().header().u32(1).record(62, 0x1234, 1)
                             .u8(4).u32(3).u32(0x61).u32(0x62).u32(0).bytes();
    EXPECT_EQ(kMemoryImage.write(kvs), memory);
}

TEST(ImageBytes, CharIsASlotInFilesAndTwoBytesInMemory) {
    OwnedSet kvs;
    CTerror error = CT_errorNone;
    ASSERT_EQ(CTkvs_PutChar(kvs, 0x1234, static_cast<CTchar>(0xD83D), &error), CT_statusOK);
    // A char takes a full 4-byte slot in a file image, but in memory a size of 2 followed by its
    // 16 bits.
    EXPECT_EQ(kFileImage.write(kvs), ImageBuilder().header().u32(1).record(26, 0x1234, 1).u32(4).u32(0xD83D).bytes());
    EXPECT_EQ(kMemoryImage.write(kvs), ImageBuilder().header().u32(1).record(26, 0x1234, 1).u32(2).u16(0xD83D).bytes());
}

TEST(ImageBytes, NullTextsHaveCountZeroAndNoSlots) {
    OwnedSet kvs;
    CTerror error = CT_errorNone;
    // A null text is stored with a count of zero and no slots, both alone and as the only element
    // of a text array.
    ASSERT_EQ(CTkvs_PutString(kvs, 9, nullptr, &error), CT_statusOK);
    const CTchar* texts[] = {nullptr};
    ASSERT_EQ(CTkvs_PutStringArray(kvs, 10, texts, 1, &error), CT_statusOK);
    EXPECT_EQ(kFileImage.write(kvs),
              ImageBuilder().header().u32(2).record(62, 9, 1).u32(0).record(114, 10, 1).u32(0).bytes());
    EXPECT_EQ(kMemoryImage.write(kvs),
              ImageBuilder().header().u32(2).record(62, 9, 1).u8(4).u32(0).record(114, 10, 1).u8(4).u32(0).bytes());
}

// Records whose layout is the same in both forms.
struct RecordCase {
    // Used as the test's name suffix through the naming lambda below.
    const char* name;
    // Fills the empty set with one pair under key 9.
    void (*put)(CTkvs_ct kvs);
    // The expected bytes after the header and the pair count of 1.
    Bytes record;
};

void putRange(CTkvs_ct kvs) {
    // The put's status is not checked; a put that fails shows up as an image that does not match.
    CTerror e;
    CTkvs_PutIrange(kvs, 9, -2, 3, &e);
}
void putByteArray(CTkvs_ct kvs) {
    CTerror e;
    const CTbyte bytes[] = {0xAB, 0x01};
    CTkvs_PutByteArray(kvs, 9, bytes, 2, &e);
}
void putEmptyIntArray(CTkvs_ct kvs) {
    CTerror e;
    CTkvs_PutIntArray(kvs, 9, nullptr, 0, &e);
}
void putRangeArray(CTkvs_ct kvs) {
    CTerror e;
    const CTirange ranges[] = {{1, -1}};
    CTkvs_PutIrangeArray(kvs, 9, ranges, 1, &e);
}
void putSetArray(CTkvs_ct kvs) {
    CTerror e;
    OwnedSet element;
    // A zero handle stands for a null element; the second element is an empty set.
    const CTkvs_ct sets[] = {0, element};
    CTkvs_PutKVSArray(kvs, 9, sets, 2, &e);
}
void putNestedSet(CTkvs_ct kvs) {
    CTerror e;
    OwnedSet inner;
    CTkvs_PutInt(inner, 5, 6, &e);
    CTkvs_PutKVS(kvs, 9, inner, &e);
}
void putError(CTkvs_ct kvs) {
    CTerror e;
    CTkvs_PutError(kvs, 9, CT_errorBadKVS, &e);
}

// Each case is checked against both forms, since these records must be identical in both.
class RecordBytes : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordBytes, FileAndMemoryHoldTheSameRecord) {
    OwnedSet kvs;
    GetParam().put(kvs);
    const Bytes expected = ImageBuilder().header().u32(1).raw(GetParam().record).bytes();
    EXPECT_EQ(kFileImage.write(kvs), expected);
    EXPECT_EQ(kMemoryImage.write(kvs), expected);
}

// The image of an empty set, as it appears after the marker of a set element in the set array
// case.
const Bytes kEmptyImage = ImageBuilder().header().u32(0).bytes();

INSTANTIATE_TEST_SUITE_P(
    Layouts, RecordBytes,
    ::testing::Values(
        RecordCase{"RangeCountsTwo", putRange, ImageBuilder().record(60, 9, 2).u32(8).u32(0xFFFFFFFE).u32(3).bytes()},
        RecordCase{"ByteArrayHasASizeFieldPerByte", putByteArray,
                   ImageBuilder().record(102, 9, 2).u32(1).u8(0xAB).u32(1).u8(0x01).bytes()},
        RecordCase{"EmptyArrayIsTwelveBytes", putEmptyIntArray, ImageBuilder().record(106, 9, 0).bytes()},
        RecordCase{"RangeArrayElementsAreEightBytes", putRangeArray,
                   ImageBuilder().record(107, 9, 1).u32(8).u32(1).u32(0xFFFFFFFF).bytes()},
        RecordCase{"SetArrayMarksNullWithFourAndSetsWithZero", putSetArray,
                   ImageBuilder().record(108, 9, 2).u32(4).u32(0).raw(kEmptyImage).bytes()},
        RecordCase{"NestedSetHasSizeZeroThenItsImage", putNestedSet,
                   ImageBuilder().record(61, 9, 1).u32(0).header().u32(1).record(15, 5, 1).u32(4).u32(6).bytes()},
        RecordCase{"ErrorIsWrittenAsTheSymbolItIsStoredAs", putError,
                   ImageBuilder().record(21, 9, 1).u32(4).u32(CT_errorBadKVS).bytes()}),
    [](const ::testing::TestParamInfo<RecordCase>& instance) { return std::string(instance.param.name); });

}  // namespace
