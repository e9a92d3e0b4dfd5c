// SPDX-License-Identifier: MIT
// What the readers make of images they did not write: wrong headers, odd
// counts, unknown codes, cut-off data, deep nesting, refused puts.
#include <cstddef>

#include <gtest/gtest.h>

#include "image_test_support.h"
#include "rich_set.h"
#include "small_stack.h"

namespace {

class Reader : public ::testing::TestWithParam<const ImageForm*> {
protected:
    const ImageForm& form() const { return *GetParam(); }
    // Pointer identity with kFileImage picks the form; tests use it wherever the file and memory
    // readers report different errors for the same bytes.
    bool isFile() const { return GetParam() == &kFileImage; }

    // Every read stores its error in error_, so a test checks error_ right after the read it
    // concerns; a later read overwrites it.
    CTstatus read(CTkvs_ct kvs, const Bytes& image) { return form().read(kvs, image, &error_); }

    CTerror error_ = CT_errorNone;
};

Bytes oneIntImage(CTsymbol key, CTint value) {
    // The value goes in as its 32-bit pattern, so a negative CTint keeps its bits.
    return ImageBuilder().header().u32(1).record(15, key, 1).u32(4).u32(static_cast<uint32_t>(value)).bytes();
}

// A text record: the memory form's mark byte, the count, the slots.
ImageBuilder& textRecord(ImageBuilder& image, bool memory, const std::vector<uint32_t>& slots) {
    // Only the memory form puts the mark byte before the count, so one list of slots builds the
    // record for either form.
    if (memory) image.u8(4);
    image.u32(static_cast<uint32_t>(slots.size()));
    for (uint32_t slot : slots) image.u32(slot);
    return image;
}

TEST_P(Reader, RefusesAHeaderWrongInAnyOfItsThirteenBytes) {
    // Flipping bit 0x20 always changes the byte, so each pass has exactly one wrong byte among the
    // first thirteen.
    const Bytes good = oneIntImage(1, 5);
    for (size_t i = 0; i < 13; ++i) {
        Bytes image = good;
        image[i] = static_cast<CTbyte>(image[i] ^ 0x20);
        OwnedSet kvs;
        CTerror error = CT_errorNone;
        // Pair 7 is put before the read; finding it alone afterwards shows that a refused header
        // adds nothing and removes nothing.
        ASSERT_EQ(CTkvs_PutInt(kvs, 7, 7, &error), CT_statusOK);
        EXPECT_EQ(read(kvs, image), CT_statusFail) << "byte " << i;
        EXPECT_EQ(error_, isFile() ? CT_errorBadFileHeader : CT_errorBadImage) << "byte " << i;
        EXPECT_EQ(pairsOf(kvs), (std::vector<PairInfo>{{7, VT_Int, 1}})) << "byte " << i;
    }
}

TEST_P(Reader, PairCountBelowOneIsAnEmptyImageWhateverFollows) {
    // As signed 32-bit counts these are 0, -1 and -2147483648, all below one, so the record that
    // follows is never read.
    for (uint32_t count : {0u, 0xFFFFFFFFu, 0x80000000u}) {
        OwnedSet kvs;
        const Bytes image = ImageBuilder().header().u32(count).record(15, 1, 1).u32(4).u32(9).bytes();
        EXPECT_EQ(read(kvs, image), CT_statusOK) << count;
        EXPECT_EQ(error_, CT_errorNone);
        EXPECT_EQ(RYNkvs_GetNumPairs(kvs), 0) << count;
    }
}

TEST_P(Reader, CodesOutsideTheTableTakeTwelveBytes) {
    OwnedSet kvs;
    // None of the first three records adds a pair, and pair 4 is found only if each of them took
    // exactly twelve bytes; one more or one less byte would misalign the int record.
    const Bytes image = ImageBuilder().header().u32(4)
                            .record(13, 1, 0xFFFFFFFF)
                            .record(104, 2, 5)
                            .record(0xFFFFFFFF, 3, 1)
                            .record(15, 4, 1).u32(4).u32(44)
                            .bytes();
    ASSERT_EQ(read(kvs, image), CT_statusOK);
    EXPECT_EQ(pairsOf(kvs), (std::vector<PairInfo>{{4, VT_Int, 1}}));
}

TEST_P(Reader, ErrorCodeRecordIsStoredAsASymbol) {
    OwnedSet kvs;
    // Record code 27 holding CT_errorNoMemory must read back through CTkvs_GetSymbol with the same
    // value.
    ASSERT_EQ(read(kvs, ImageBuilder().header().u32(1).record(27, 5, 1).u32(4).u32(CT_errorNoMemory).bytes()),
              CT_statusOK);
    CTerror value = 0;
    CTerror error = CT_errorNone;
    ASSERT_EQ(CTkvs_GetSymbol(kvs, 5, &value, &error), CT_statusOK);
    EXPECT_EQ(value, CT_errorNoMemory);
}

TEST_P(Reader, StopsAfterTheLastRecord) {
    OwnedSet kvs;
    Bytes image = oneIntImage(1, 5);
    // The header's pair count of 1 ends the read after the first record, so these five trailing
    // bytes never make a second pair or an error.
    image.insert(image.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0x00});
    EXPECT_EQ(read(kvs, image), CT_statusOK);
    EXPECT_EQ(RYNkvs_GetNumPairs(kvs), 1);
}

TEST_P(Reader, TextsAreStoredUnitForUnitAndAlwaysEndInZero) {
    // Text records carry the mark byte only in the memory form, so the flag follows the form under
    // test.
    const bool memory = !isFile();
    ImageBuilder image;
    image.header().u32(3);
    // A first unit above U+007F would pass for narrow text if guessed.
    textRecord(image.record(62, 1, 1), memory, {0xE9, 0x74, 0xE9, 0});
    // No zero in the last slot; a high half that is not zero.
    textRecord(image.record(62, 2, 1), memory, {0x61, 0xFFFF0062});
    // A text array of two elements: a surrogate pair, then an element with a count of 0.
    textRecord(textRecord(image.record(114, 3, 2), memory, {0xD83D, 0xDE00}), memory, {});
    OwnedSet kvs;
    ASSERT_EQ(read(kvs, image.bytes()), CT_statusOK) << error_;
    CTerror error = CT_errorNone;
    CTstring value = nullptr;
    ASSERT_EQ(CTkvs_GetString(kvs, 1, &value, &error), CT_statusOK);
    // The zero slot ends the text; the expected value holds the three units as stored, with no
    // guessing of narrow text.
    EXPECT_EQ(Text(value), text(u"\u00e9t\u00e9"));
    ASSERT_EQ(CTkvs_GetString(kvs, 2, &value, &error), CT_statusOK);
    // Only the low 16 bits of 0xFFFF0062 are kept, giving 'b', and a zero is added although the
    // record has none.
    EXPECT_EQ(Text(value), text(u"ab"));
    CTstring* texts = nullptr;
    CTint count = 0;
    ASSERT_EQ(CTkvs_GetStringArray(kvs, 3, &texts, &count, &error), CT_statusOK);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(Text(texts[0]), text(u"\U0001F600"));
    // An element with a count of 0 comes back as a null pointer, not as an empty text.
    EXPECT_EQ(texts[1], nullptr);
}

// Counts that the data left cannot hold, after one good record.
struct CountCase {
    const char* name;
    // Takes whether the form is memory, because text records need the mark byte there.
    Bytes (*record)(bool memory);
};

// 0x7FFFFFFF ints announced, but only two words follow.
Bytes hugeArray(bool) { return ImageBuilder().record(106, 2, 0x7FFFFFFF).u32(4).u32(1).bytes(); }
// 0xFFFFFFFF is -1 as a signed count.
Bytes negativeArray(bool) { return ImageBuilder().record(106, 2, 0xFFFFFFFF).u32(4).u32(1).bytes(); }
// Counts whose bytes (8 a CTint unit, 12 a CTirange unit; 4 and 8 stored)
// come to a multiple of 2^32: 0 where the product wraps in a 32-bit size_t.
Bytes wrappingIntArray(bool) { return ImageBuilder().record(106, 2, 0x20000000).u32(4).u32(1).bytes(); }
// 0x40000000 units of 12 bytes is 0x300000000 bytes, whose low 32 bits are 0; the 8 stored bytes
// per unit come to 0x200000000, which wraps the same way.
Bytes wrappingRangeArray(bool) { return ImageBuilder().record(107, 2, 0x40000000).u32(8).u32(1).u32(2).bytes(); }
// A count of 2^30 set-array elements with one word after them.
Bytes hugeSetArray(bool) { return ImageBuilder().record(108, 2, 0x40000000).u32(4).bytes(); }
// 2^30 texts announced, with a single zero word after them.
Bytes hugeTextArray(bool) { return ImageBuilder().record(114, 2, 0x40000000).u32(0).bytes(); }
// 0x7FFFFFFF text units announced, with one slot sent.
Bytes hugeText(bool memory) {
    ImageBuilder image;
    image.record(62, 2, 1);
    if (memory) image.u8(4);
    return image.u32(0x7FFFFFFF).u32(0x41).bytes();
}
// A text count of -1, followed by a single slot.
Bytes negativeText(bool memory) {
    ImageBuilder image;
    image.record(62, 2, 1);
    if (memory) image.u8(4);
    return image.u32(0xFFFFFFFF).u32(0x41).bytes();
}
// 0x80000000 is the lowest signed count; no bytes follow it.
Bytes negativeTextInArray(bool memory) {
    ImageBuilder image;
    image.record(114, 2, 1);
    if (memory) image.u8(4);
    return image.u32(0x80000000).bytes();
}

class ReaderCounts : public ::testing::TestWithParam<std::tuple<const ImageForm*, CountCase>> {};

// Two pairs are announced: a good int at key 1 with value 5, then the bad record; the read must
// fail on the count instead of allocating for it.
TEST_P(ReaderCounts, CountTheDataCannotHoldIsABadImage) {
    const ImageForm& form = *std::get<0>(GetParam());
    // The memory flag is passed to the record builder so text cases get their mark byte.
    const bool memory = &form == &kMemoryImage;
    const Bytes image =
        ImageBuilder().header().u32(2).record(15, 1, 1).u32(4).u32(5).raw(std::get<1>(GetParam()).record(memory)).bytes();
    OwnedSet kvs;
    CTerror error = CT_errorNone;
    EXPECT_EQ(form.read(kvs, image, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadImage);
    EXPECT_EQ(pairsOf(kvs), (std::vector<PairInfo>{{1, VT_Int, 1}}));  // nothing rolled back
}

INSTANTIATE_TEST_SUITE_P(
    Counts, ReaderCounts,
    ::testing::Combine(::testing::Values(&kFileImage, &kMemoryImage),
                       ::testing::Values(CountCase{"HugeArray", hugeArray}, CountCase{"NegativeArray", negativeArray},
                                         CountCase{"WrappingIntArray", wrappingIntArray},
                                         CountCase{"WrappingRangeArray", wrappingRangeArray},
                                         CountCase{"HugeSetArray", hugeSetArray},
                                         CountCase{"HugeTextArray", hugeTextArray}, CountCase{"HugeText", hugeText},
                                         CountCase{"NegativeText", negativeText},
                                         CountCase{"NegativeTextInArray", negativeTextInArray})),
    [](const ::testing::TestParamInfo<std::tuple<const ImageForm*, CountCase>>& instance) {
        // The form name and case name are joined with no separator, for example file form plus
        // "HugeArray".
        return std::string(std::get<0>(instance.param)->name) + std::get<1>(instance.param).name;
    });

TEST_P(Reader, EveryCutOfARichImageFailsCleanly) {
    OwnedSet rich;
    fillRichSet(rich);
    const Bytes image = form().write(rich);
    // Taken before any read so that every pass can show that no set outlived a failed read.
    const CTint liveBefore = RYNkvs_GetNumKVS();
    CTint pairsBefore = 0;
    // Every prefix from empty up to one byte short of the full image is read.
    for (size_t length = 0; length < image.size(); ++length) {
        CTint pairs = 0;
        {
            // The set lives only in this scope; its pair count is copied out first so the live-set
            // check below runs after it is destroyed.
            OwnedSet kvs;
            const CTstatus status = read(kvs, Bytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length)));
            ASSERT_EQ(status, CT_statusFail) << "length " << length;
            // A set array cut inside an element reads, in memory, as
            // no memory; a file shorter than a header has a bad header;
            // everything else reads as an image cut short.
            const bool expected = isFile() && length < 13 ? error_ == CT_errorBadFileHeader
                                                          : error_ == CT_errorBadImage ||
                                                                (!isFile() && error_ == CT_errorNoMemory);
            EXPECT_TRUE(expected) << "length " << length << " error " << std::hex << error_;
            pairs = RYNkvs_GetNumPairs(kvs);
        }
        EXPECT_GE(pairs, pairsBefore) << "length " << length;  // what was read stays
        pairsBefore = pairs;
        ASSERT_EQ(RYNkvs_GetNumKVS(), liveBefore) << "length " << length;  // no temporary set left alive
    }
    // The longest cut lacks only the last byte, so every pair but the last was read and kept.
    EXPECT_EQ(pairsBefore, RYNkvs_GetNumPairs(rich) - 1);
}

// An image whose single pair nests `depth` sets, one in the next: each
// level is the same header, pair and lead before the level inside it.
Bytes nestedImage(int depth, bool asSetArray) {
    ImageBuilder level;
    // Record 61 holds one set, record 108 a one-element set array; the word 0 is followed directly
    // by the next level's header.
    level.header().u32(1).record(asSetArray ? 108 : 61, 1, 1).u32(0);
    Bytes image;
    for (int i = 0; i < depth; ++i) image.insert(image.end(), level.bytes().begin(), level.bytes().end());
    // The innermost level is a header with no pairs, ending the chain.
    const Bytes innermost = ImageBuilder().header().u32(0).bytes();
    image.insert(image.end(), innermost.begin(), innermost.end());
    return image;
}

// The readers follow nesting to any depth the image holds, on the 1 MB
// stack of a 32-bit Windows thread: one level past the 10,000 they once
// stopped at, and 100,000 levels, as written by the library. Each image is
// written back as it was read.
TEST_P(Reader, FollowsAnyDepthOnASmallStack) {
    // Each depth is tried with plain nested sets and with set arrays.
    for (const int depth : {10001, 100000}) {
        for (bool asSetArray : {false, true}) {
            SCOPED_TRACE(::testing::Message() << depth << (asSetArray ? " levels of set arrays" : " levels"));
            const CTint liveBefore = RYNkvs_GetNumKVS();
            const Bytes image = nestedImage(depth, asSetArray);
            {
                OwnedSet deepSet;
                CTstatus status = CT_statusFail;
                Bytes writtenBack;
                // The read and the write-back both run on the 1 MB stack; the test stops if
                // runWithStack returns false.
                ASSERT_TRUE(smallstack::runWithStack(smallstack::kOneMegabyte, [&] {
                    status = read(deepSet, image);
                    writtenBack = form().write(deepSet);
                }));
                EXPECT_EQ(status, CT_statusOK) << "error " << error_;
                // Byte-for-byte equality: the write-back must rebuild every level exactly.
                EXPECT_TRUE(writtenBack == image);
                // The outer set plus one nested set per level: depth 10001 leaves 10002 live sets.
                EXPECT_EQ(RYNkvs_GetNumKVS(), liveBefore + 1 + depth);
            }
            // Destroying the outer set must destroy every nested level with it.
            EXPECT_EQ(RYNkvs_GetNumKVS(), liveBefore);
        }
    }
}

TEST_P(Reader, NestedImageWithAWrongHeaderStopsTheWholeRead) {
    Bytes badNested = ImageBuilder().header().u32(0).bytes();
    // Only the first header byte is changed, turning an empty nested image into one with a wrong
    // header.
    badNested[0] = 'k';
    const Bytes nested = ImageBuilder().header().u32(2).record(15, 1, 1).u32(4).u32(5)
                             .record(61, 2, 1).u32(0).raw(badNested).bytes();
    const Bytes inArray = ImageBuilder().header().u32(2).record(15, 1, 1).u32(4).u32(5)
                              .record(108, 2, 2).u32(4).u32(0).raw(badNested).bytes();
    const CTerror headerError = isFile() ? CT_errorBadFileHeader : CT_errorBadImage;
    // In memory a set array failing part-way reports no memory.
    const CTerror arrayError = isFile() ? CT_errorBadFileHeader : CT_errorNoMemory;
    // Both a nested set and an element inside a set array must stop the read, keep pair 1, and
    // leave no partly built set alive.
    for (const auto& [image, expected] : {std::pair{nested, headerError}, std::pair{inArray, arrayError}}) {
        const CTint liveBefore = RYNkvs_GetNumKVS();
        {
            OwnedSet kvs;
            EXPECT_EQ(read(kvs, image), CT_statusFail);
            EXPECT_EQ(error_, expected);
            EXPECT_EQ(pairsOf(kvs), (std::vector<PairInfo>{{1, VT_Int, 1}}));
        }
        EXPECT_EQ(RYNkvs_GetNumKVS(), liveBefore);
    }
}

TEST_P(Reader, SetArrayMarkerPastTheEndIsABadImage) {
    OwnedSet kvs;
    // The record announces one element, but the image ends right after it.
    EXPECT_EQ(read(kvs, ImageBuilder().header().u32(1).record(108, 2, 1).bytes()), CT_statusFail);
    EXPECT_EQ(error_, CT_errorBadImage);
}

// A put that refuses a record: the file reader leaves the pair out and reads
// on; the memory reader stops with the put's error.
TEST_P(Reader, RefusedPutLeavesThePairOutOrStopsTheRead) {
    // Code 109 with a count of 0 is refused by the put with a bad argument, and CT_kvsFirstPair as
    // a key is refused with a bad key; pair 3 shows whether reading went on.
    const Bytes emptyModeArray = ImageBuilder().header().u32(3).record(15, 1, 1).u32(4).u32(5)
                                     .record(109, 2, 0).record(15, 3, 1).u32(4).u32(6).bytes();
    const Bytes reservedKey = ImageBuilder().header().u32(3).record(15, 1, 1).u32(4).u32(5)
                                  .record(15, CT_kvsFirstPair, 1).u32(4).u32(9).record(15, 3, 1).u32(4).u32(6).bytes();
    for (const auto& [image, putError] :
         {std::pair{emptyModeArray, CT_errorBadArgument}, std::pair{reservedKey, CT_errorBadKey}}) {
        OwnedSet kvs;
        // The file reader skips the refused pair and still reads pair 3, while the memory reader
        // stops with the put's own error.
        if (isFile()) {
            EXPECT_EQ(read(kvs, image), CT_statusOK);
            EXPECT_EQ(error_, CT_errorNone);
            EXPECT_EQ(pairsOf(kvs), (std::vector<PairInfo>{{1, VT_Int, 1}, {3, VT_Int, 1}}));
        } else {
            EXPECT_EQ(read(kvs, image), CT_statusFail);
            EXPECT_EQ(error_, putError);
            EXPECT_EQ(pairsOf(kvs), (std::vector<PairInfo>{{1, VT_Int, 1}}));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, Reader, ::testing::Values(&kFileImage, &kMemoryImage),
                         [](const ::testing::TestParamInfo<const ImageForm*>& instance) {
                             return std::string(instance.param->name);
                         });

TEST(MemoryReader, RefusesAWholeBlockWithItsEnvelope) {
    OwnedSet source;
    CTerror error = CT_errorNone;
    ASSERT_EQ(CTkvs_PutInt(source, 1, 2, &error), CT_statusOK);
    // A block from memoryBlock, read from its start, does not begin with an image header.
    const Bytes block = memoryBlock(source);
    OwnedSet kvs;
    EXPECT_EQ(RYNkvs_ReadFromMemory(kvs, block.data(), static_cast<CTuint>(block.size()), &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadImage);
    // The failed read of the whole block leaves the set empty.
    EXPECT_EQ(RYNkvs_GetNumPairs(kvs), 0);
    // Its address + 8 and length - 8: the end mark lies in the range, unread.
    EXPECT_EQ(RYNkvs_ReadFromMemory(kvs, block.data() + 8, static_cast<CTuint>(block.size() - 8), &error), CT_statusOK);
    EXPECT_TRUE(sameContent(kvs, source));
}

TEST(MemoryReader, CheckedArguments) {
    OwnedSet kvs;
    CTerror error = CT_errorNone;
    const Bytes image = oneIntImage(1, 1);
    // With no error pointer the call still fails; there is nowhere to report why.
    EXPECT_EQ(RYNkvs_ReadFromMemory(kvs, image.data(), static_cast<CTuint>(image.size()), nullptr), CT_statusFail);
    // 0x7FFFFFFF is not a live set handle, so the read reports a bad set.
    EXPECT_EQ(RYNkvs_ReadFromMemory(0x7FFFFFFF, image.data(), static_cast<CTuint>(image.size()), &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadKVS);
    // A null address with a nonzero length is a bad argument, but with a length of 0 it is judged
    // as an image too short and reported as bad image.
    EXPECT_EQ(RYNkvs_ReadFromMemory(kvs, nullptr, 100, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadArgument);
    EXPECT_EQ(RYNkvs_ReadFromMemory(kvs, nullptr, 0, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadImage);
    // None of the refused calls added a pair to the set.
    EXPECT_EQ(RYNkvs_GetNumPairs(kvs), 0);
}

}  // namespace
