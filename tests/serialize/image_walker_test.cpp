// SPDX-License-Identifier: MIT
// The image walker: every value type read in place as the reader reads it,
// failures reported as the reader reports them, and the walk functions'
// own arguments; the image read's depth limit and argument checks.
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image_test_support.h"
#include "pairset_ext.h"
#include "rich_set.h"
#include "walked_set.h"

namespace {

struct WalkForm {
    const char* name;
    CTint code;
};
const WalkForm kForms[] = {{"File", PAIRSET_FORM_FILE}, {"Memory", PAIRSET_FORM_MEMORY}};

Bytes imageOf(CTkvs_ct kvs, CTint form) {
    CTbyte* bytes = nullptr;
    size_t length = 0;
    CTerror error = CT_errorNone;
    EXPECT_EQ(PAIRSET_WriteImage(kvs, form, &bytes, &length, &error), CT_statusOK);
    Bytes image(bytes, bytes + length);
    RYNkvs_FreeBuffer(bytes);
    return image;
}

class Walker : public ::testing::TestWithParam<WalkForm> {
protected:
    CTint form() const { return GetParam().code; }
    bool isFile() const { return form() == PAIRSET_FORM_FILE; }

    CTstatus walk(const Bytes& image, PAIRSET_ImageWalker& walker, CTint maxDepth = 0) {
        return PAIRSET_WalkImage(form(), image.data(), image.size(), maxDepth, &walker, nullptr, &error_);
    }

    CTerror error_ = CT_errorNone;
};

// Every type the puts can store, at every depth, from bytes that lie at an
// odd address: the walk put back into a set gives the set that was written.
TEST_P(Walker, EveryValueTypeReadsBackFromUnalignedBytes) {
    OwnedSet rich;
    fillRichSet(rich);
    const Bytes image = imageOf(rich, form());
    Bytes shifted(image.size() + 1);
    std::memcpy(shifted.data() + 1, image.data(), image.size());
    PAIRSET_ImageWalker walker;
    size_t used = 0;
    ASSERT_EQ(PAIRSET_WalkImage(form(), shifted.data() + 1, image.size(), 0, &walker, &used, &error_), CT_statusOK);
    EXPECT_EQ(error_, CT_errorNone);
    EXPECT_EQ(used, image.size());
    OwnedSet walked;
    ASSERT_TRUE(putWalkedPairs(walker, walked));
    EXPECT_TRUE(sameContent(rich, walked));
    // The walker copied is a walk of its own from the same place.
    PAIRSET_ImagePair pair;
    EXPECT_EQ(PAIRSET_WalkNext(&walker, &pair, &error_), CT_statusOK);
}

// What the pair hands out in place: scalars by value (a char's 16 bits in
// either form), ranges, elements from any index, texts cut where a set
// would cut them.
TEST_P(Walker, ValuesInPlace) {
    OwnedSet kvs;
    CTerror error = CT_errorNone;
    const CTirange ranges[2] = {{1, 2}, {-3, 4}};
    const CTint ints[3] = {-1, 0x12345678, 3};
    const CTbyte bytes[3] = {0xFF, 0, 7};
    ASSERT_EQ(CTkvs_PutChar(kvs, 1, static_cast<CTchar>(0xBEEF), &error), CT_statusOK);
    ASSERT_EQ(CTkvs_PutIrange(kvs, 2, -7, 9, &error), CT_statusOK);
    ASSERT_EQ(CTkvs_PutIntArray(kvs, 3, const_cast<CTint*>(ints), 3, &error), CT_statusOK);
    ASSERT_EQ(CTkvs_PutByteArray(kvs, 4, const_cast<CTbyte*>(bytes), 3, &error), CT_statusOK);
    ASSERT_EQ(CTkvs_PutIrangeArray(kvs, 5, const_cast<CTirange*>(ranges), 2, &error), CT_statusOK);
    const Text hello = text(u"hello");
    ASSERT_EQ(PAIRSET_PutStringUtf16(kvs, 6, hello.c_str(), &error), CT_statusOK);
    ASSERT_EQ(PAIRSET_PutStringUtf16(kvs, 7, nullptr, &error), CT_statusOK);
    const Bytes image = imageOf(kvs, form());
    PAIRSET_ImageWalker walker;
    ASSERT_EQ(walk(image, walker), CT_statusOK);
    PAIRSET_ImagePair pair;

    ASSERT_EQ(PAIRSET_WalkNext(&walker, &pair, &error_), CT_statusOK);
    EXPECT_EQ(pair.code, VT_Char);
    EXPECT_EQ(pair.scalar, 0xBEEFu);
    ASSERT_EQ(PAIRSET_WalkNext(&walker, &pair, &error_), CT_statusOK);
    EXPECT_EQ(pair.count, 2);
    EXPECT_EQ(pair.range.lower, -7);
    EXPECT_EQ(pair.range.upper, 9);
    ASSERT_EQ(PAIRSET_WalkNext(&walker, &pair, &error_), CT_statusOK);
    CTint two[2] = {};
    EXPECT_EQ(PAIRSET_ImageElements(&pair, 1, 2, two), CT_boolTrue);
    EXPECT_EQ(two[0], 0x12345678);
    EXPECT_EQ(two[1], 3);
    EXPECT_EQ(PAIRSET_ImageElements(&pair, 2, 2, two), CT_boolFalse);  // past the end
    EXPECT_EQ(PAIRSET_ImageElements(&pair, -1, 1, two), CT_boolFalse);
    EXPECT_EQ(PAIRSET_ImageElements(&pair, 3, 0, two), CT_boolTrue);
    // Ranges that would overrun the output, or lie outside the pair: nothing
    // is copied.
    two[0] = two[1] = 0x55;
    EXPECT_EQ(PAIRSET_ImageElements(&pair, 4, 0, two), CT_boolFalse);
    EXPECT_EQ(PAIRSET_ImageElements(&pair, 0, -1, two), CT_boolFalse);
    EXPECT_EQ(PAIRSET_ImageElements(&pair, 1, INT32_MAX, two), CT_boolFalse);
    EXPECT_EQ(PAIRSET_ImageElements(&pair, INT32_MAX, 2, two), CT_boolFalse);
    EXPECT_EQ(PAIRSET_ImageElements(&pair, 0, 1, nullptr), CT_boolFalse);
    EXPECT_EQ(two[0], 0x55);
    EXPECT_EQ(two[1], 0x55);
    ASSERT_EQ(PAIRSET_WalkNext(&walker, &pair, &error_), CT_statusOK);
    CTbyte three[3] = {};
    EXPECT_EQ(PAIRSET_ImageElements(&pair, 0, 3, three), CT_boolTrue);
    EXPECT_EQ(std::memcmp(three, bytes, 3), 0);
    ASSERT_EQ(PAIRSET_WalkNext(&walker, &pair, &error_), CT_statusOK);
    CTirange second{};
    EXPECT_EQ(PAIRSET_ImageElements(&pair, 1, 1, &second), CT_boolTrue);
    EXPECT_EQ(second.lower, -3);
    EXPECT_EQ(second.upper, 4);

    ASSERT_EQ(PAIRSET_WalkNext(&walker, &pair, &error_), CT_statusOK);
    EXPECT_EQ(PAIRSET_ImageElements(&pair, 0, 1, two), CT_boolFalse);  // a text has no elements
    EXPECT_EQ(pair.text.units, 6);  // the terminator is in the image
    CTchar room[4];
    EXPECT_EQ(PAIRSET_ImageTextCopy(&pair.text, room, 4), 5u);  // cut short, still terminated
    EXPECT_EQ(Text(room), text(u"hel"));
    EXPECT_EQ(PAIRSET_ImageTextCopy(&pair.text, nullptr, 0), 5u);
    EXPECT_EQ(PAIRSET_ImageTextCopy(&pair.text, nullptr, 4), 5u);  // no room given, none written
    room[0] = room[1] = CTchar{'x'};
    EXPECT_EQ(PAIRSET_ImageTextCopy(&pair.text, room, 1), 5u);  // room for the terminator only
    EXPECT_EQ(room[0], 0);
    EXPECT_EQ(room[1], CTchar{'x'});
    room[0] = CTchar{'x'};
    EXPECT_EQ(PAIRSET_ImageTextCopy(nullptr, room, 4), 0u);
    EXPECT_EQ(room[0], 0);
    ASSERT_EQ(PAIRSET_WalkNext(&walker, &pair, &error_), CT_statusOK);
    EXPECT_EQ(pair.text.units, 0);  // no text at all
    EXPECT_EQ(PAIRSET_ImageTextCopy(&pair.text, room, 4), 0u);
    EXPECT_EQ(room[0], 0);

    EXPECT_EQ(PAIRSET_WalkNext(&walker, &pair, &error_), CT_statusFail);
    EXPECT_EQ(error_, CT_errorNoMorePairs);
    EXPECT_EQ(PAIRSET_WalkNext(&walker, &pair, &error_), CT_statusFail);  // and stays at the end
    EXPECT_EQ(error_, CT_errorNoMorePairs);
}

// A text slot's high half and the units after a zero unit are not part of
// the text the reader stores.
TEST_P(Walker, TextsAsTheReaderCutsThem) {
    ImageBuilder image;
    image.header().u32(1).record(VT_String, 1, 1);
    if (!isFile()) image.u8(4);
    image.u32(4).u32(0xFFFF0061).u32(0x62).u32(0).u32(0x63);
    PAIRSET_ImageWalker walker;
    ASSERT_EQ(walk(image.bytes(), walker), CT_statusOK);
    PAIRSET_ImagePair pair;
    ASSERT_EQ(PAIRSET_WalkNext(&walker, &pair, &error_), CT_statusOK);
    CTchar room[8];
    EXPECT_EQ(PAIRSET_ImageTextCopy(&pair.text, room, 8), 2u);
    EXPECT_EQ(Text(room), text(u"ab"));
}

// Records the reader passes over, and in a file image records whose put
// the reader refuses, are not walked; a key twice is walked twice.
TEST_P(Walker, WalksWhatTheReaderKeeps) {
    const Bytes image = ImageBuilder().header().u32(5)
                            .record(13, 9, 1)                                  // no type code: no body
                            .record(VT_Int, 1, 1).u32(4).u32(5)
                            .record(VT_Error, 2, 1).u32(4).u32(CT_errorBadKey)  // a symbol in a set
                            .record(VT_Int, 1, 1).u32(4).u32(6)
                            .record(VT_Int, 3, 1).u32(4).u32(7).bytes();
    PAIRSET_ImageWalker walker;
    ASSERT_EQ(walk(image, walker), CT_statusOK);
    std::vector<std::pair<CTsymbol, CTuint>> walked;
    PAIRSET_ImagePair pair;
    while (PAIRSET_WalkNext(&walker, &pair, &error_) == CT_statusOK) walked.emplace_back(pair.key, pair.scalar);
    EXPECT_EQ(walked, (std::vector<std::pair<CTsymbol, CTuint>>{{1, 5}, {2, CT_errorBadKey}, {1, 6}, {3, 7}}));

    if (!isFile()) return;
    const Bytes refused = ImageBuilder().header().u32(4)
                              .record(VT_ModeArray, 1, 0)
                              .record(VT_Int, CT_kvsFirstPair, 1).u32(4).u32(9)
                              .record(VT_Kvs, CT_kvsFirstPair, 1).u32(0).header().u32(0)
                              .record(VT_Int, 3, 1).u32(4).u32(7).bytes();
    ASSERT_EQ(walk(refused, walker), CT_statusOK);
    ASSERT_EQ(PAIRSET_WalkNext(&walker, &pair, &error_), CT_statusOK);
    EXPECT_EQ(pair.key, 3u);
    EXPECT_EQ(PAIRSET_WalkNext(&walker, &pair, &error_), CT_statusFail);
}

// Images the reader refuses, refused with its error and the same failure
// detail; the reader's own fuzz corpus holds many more.
TEST_P(Walker, RefusesWhatTheReaderRefusesWithTheSameDetail) {
    Bytes badNested = ImageBuilder().header().u32(0).bytes();
    badNested[3] = 'x';
    const Bytes images[] = {
        Bytes(5, 'K'),
        ImageBuilder().header().bytes(),
        ImageBuilder().header().u32(2).record(VT_Int, 1, 1).u32(4).bytes(),
        ImageBuilder().header().u32(1).record(VT_IntArray, 1, 0x80000000u).bytes(),
        ImageBuilder().header().u32(1).record(VT_IntArray, 1, 1000).u32(4).u32(1).bytes(),
        ImageBuilder().header().u32(1).record(VT_Kvs, 7, 1).u32(0).raw(badNested).bytes(),
        ImageBuilder().header().u32(1).record(VT_KvsArray, 7, 3).u32(4).u32(0).header().u32(1).record(VT_Int, 2, 1)
            .bytes(),
        ImageBuilder().header().u32(1).record(VT_KvsArray, CT_kvsFirstPair, 0).bytes(),
        ImageBuilder().header().u32(1).record(VT_SrvArray, 2, 0).bytes(),
        ImageBuilder().header().u32(1).record(VT_StringArray, 2, 2).u32(0xFFFFFFFF).bytes(),
    };
    for (size_t i = 0; i < std::size(images); ++i) {
        SCOPED_TRACE(::testing::Message() << "image " << i);
        OwnedSet kvs;
        CTerror readError = CT_errorNone;
        const bool read = PAIRSET_ReadImage(kvs, form(), images[i].data(), images[i].size(), 0, nullptr,
                                            &readError) == CT_statusOK;
        PAIRSET_ReadFailure readDetail{};
        const bool readFailed = PAIRSET_GetLastReadFailure(&readDetail) == CT_boolTrue;
        PAIRSET_ImageWalker walker;
        const bool walked = walk(images[i], walker) == CT_statusOK;
        PAIRSET_ReadFailure walkDetail{};
        const bool walkFailed = PAIRSET_GetLastReadFailure(&walkDetail) == CT_boolTrue;
        ASSERT_EQ(walked, read);
        EXPECT_EQ(error_, readError);
        ASSERT_EQ(walkFailed, readFailed);
        if (!walkFailed) continue;
        EXPECT_STREQ(walkDetail.reason, readDetail.reason);
        EXPECT_EQ(walkDetail.offset, readDetail.offset);
        EXPECT_EQ(walkDetail.form, form());
        ASSERT_EQ(walkDetail.pathLength, readDetail.pathLength);
        for (size_t step = 0; step < walkDetail.pathLength; ++step) {
            EXPECT_EQ(walkDetail.path[step].key, readDetail.path[step].key);
            EXPECT_EQ(walkDetail.path[step].element, readDetail.path[step].element);
        }
        // A failed check leaves nothing to walk.
        PAIRSET_ImagePair pair;
        EXPECT_EQ(PAIRSET_WalkNext(&walker, &pair, &error_), CT_statusFail);
        EXPECT_EQ(error_, CT_errorNoMorePairs);
    }
}

// An image whose single pair nests depth sets (or one-element set arrays),
// one in the next.
Bytes nestedImage(int depth, bool asSetArray) {
    ImageBuilder level;
    level.header().u32(1).record(asSetArray ? VT_KvsArray : VT_Kvs, 1, 1).u32(0);
    Bytes image;
    for (int i = 0; i < depth; ++i) image.insert(image.end(), level.bytes().begin(), level.bytes().end());
    const Bytes innermost = ImageBuilder().header().u32(1).record(VT_Int, 2, 1).u32(4).u32(42).bytes();
    image.insert(image.end(), innermost.begin(), innermost.end());
    return image;
}

// Deep nesting is checked without recursion, refused past maxDepth, and
// walked down to the bottom in time that grows with the image, not with
// its square.
TEST_P(Walker, DeepNesting) {
    for (const bool asSetArray : {false, true}) {
        SCOPED_TRACE(asSetArray ? "set arrays" : "nested sets");
        const int depth = 50000;
        const Bytes image = nestedImage(depth, asSetArray);
        PAIRSET_ImageWalker walker;
        EXPECT_EQ(walk(image, walker, depth - 1), CT_statusFail);
        EXPECT_EQ(error_, asSetArray && !isFile() ? CT_errorNoMemory : CT_errorBadImage);
        ASSERT_EQ(walk(image, walker, depth), CT_statusOK);
        PAIRSET_ImagePair pair;
        for (int level = 0; level < depth; ++level) {
            ASSERT_EQ(PAIRSET_WalkNext(&walker, &pair, &error_), CT_statusOK);
            if (asSetArray) {
                PAIRSET_ImageWalker elements = pair.nested;
                CTbool isSet = CT_boolFalse;
                ASSERT_EQ(PAIRSET_WalkNextSet(&elements, &walker, &isSet, &error_), CT_statusOK);
                ASSERT_EQ(isSet, CT_boolTrue);
            } else {
                walker = pair.nested;
            }
        }
        ASSERT_EQ(PAIRSET_WalkNext(&walker, &pair, &error_), CT_statusOK);
        EXPECT_EQ(pair.scalar, 42u);
    }
}

// The reader's own depth limit: an image nested one level deeper than
// maxDepth is refused with the walker's detail, one at the limit is read.
TEST_P(Walker, ReaderRefusesNestingPastMaxDepthAsTheWalkerDoes) {
    for (const bool asSetArray : {false, true}) {
        SCOPED_TRACE(asSetArray ? "set arrays" : "nested sets");
        const int depth = 3;
        const Bytes image = nestedImage(depth, asSetArray);
        // The memory image reports a set array that fails part-way as
        // having had no memory.
        const CTerror refusal = asSetArray && !isFile() ? CT_errorNoMemory : CT_errorBadImage;
        OwnedSet refused;
        ASSERT_EQ(CTkvs_PutInt(refused, 9, 9, &error_), CT_statusOK);
        size_t used = 0;
        CTerror readError = CT_errorNone;
        EXPECT_EQ(PAIRSET_ReadImage(refused, form(), image.data(), image.size(), depth - 1, &used, &readError),
                  CT_statusFail);
        EXPECT_EQ(readError, refusal);
        EXPECT_LT(used, image.size());
        PAIRSET_ReadFailure readDetail{};
        ASSERT_EQ(PAIRSET_GetLastReadFailure(&readDetail), CT_boolTrue);
        EXPECT_STREQ(readDetail.reason, "nested sets lie deeper than the reader follows");
        const std::vector<PAIRSET_PathStep> readPath(readDetail.path, readDetail.path + readDetail.pathLength);
        const uint64_t readOffset = readDetail.offset;
        EXPECT_EQ(readDetail.depth, size_t{depth});
        // What the set held before stays.
        CTint kept = 0;
        EXPECT_EQ(CTkvs_GetInt(refused, 9, &kept, &error_), CT_statusOK);
        EXPECT_EQ(kept, 9);

        PAIRSET_ImageWalker walker;
        EXPECT_EQ(walk(image, walker, depth - 1), CT_statusFail);
        EXPECT_EQ(error_, refusal);
        PAIRSET_ReadFailure walkDetail{};
        ASSERT_EQ(PAIRSET_GetLastReadFailure(&walkDetail), CT_boolTrue);
        EXPECT_STREQ(walkDetail.reason, "nested sets lie deeper than the reader follows");
        EXPECT_EQ(walkDetail.offset, readOffset);
        ASSERT_EQ(walkDetail.pathLength, readPath.size());
        for (size_t step = 0; step < readPath.size(); ++step) {
            EXPECT_EQ(walkDetail.path[step].key, readPath[step].key);
            EXPECT_EQ(walkDetail.path[step].element, readPath[step].element);
        }

        OwnedSet read;
        ASSERT_EQ(PAIRSET_ReadImage(read, form(), image.data(), image.size(), depth, &used, &readError), CT_statusOK);
        EXPECT_EQ(used, image.size());
        EXPECT_EQ(imageOf(read, form()), image);
    }
}

// Arguments the image read refuses before it reads a byte: the set and the
// last read's detail are left as they were.
TEST_P(Walker, ReaderRefusesArgumentsBeforeReading) {
    const Bytes image = ImageBuilder().header().u32(1).record(VT_Int, 2, 1).u32(4).u32(42).bytes();
    const Bytes bad = Bytes(5, 'K');
    OwnedSet kvs;
    ASSERT_EQ(CTkvs_PutInt(kvs, 9, 9, &error_), CT_statusOK);
    ASSERT_EQ(PAIRSET_ReadImage(kvs, form(), bad.data(), bad.size(), 0, nullptr, &error_), CT_statusFail);
    PAIRSET_ReadFailure before{};
    ASSERT_EQ(PAIRSET_GetLastReadFailure(&before), CT_boolTrue);
    const std::string reasonBefore = before.reason;
    const struct {
        const char* what;
        CTkvs_ct kvs;
        CTint form;
        const CTbyte* bytes;
        size_t length;
        CTint maxDepth;
        CTerror error;
    } cases[] = {
        {"no such form", kvs, 0, image.data(), image.size(), 0, CT_errorBadArgument},
        {"no such form", kvs, 3, image.data(), image.size(), 0, CT_errorBadArgument},
        {"a negative depth", kvs, form(), image.data(), image.size(), -1, CT_errorBadArgument},
        {"no bytes with a length", kvs, form(), nullptr, image.size(), 0, CT_errorBadArgument},
        {"no such set", 0x7FFFFFF0, form(), image.data(), image.size(), 0, CT_errorBadKVS},
    };
    for (const auto& c : cases) {
        size_t used = 99;
        CTerror error = CT_errorNone;
        EXPECT_EQ(PAIRSET_ReadImage(c.kvs, c.form, c.bytes, c.length, c.maxDepth, &used, &error), CT_statusFail)
            << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(used, 0u) << c.what;
    }
    EXPECT_EQ(PAIRSET_ReadImage(kvs, form(), image.data(), image.size(), 0, nullptr, nullptr), CT_statusFail);
    EXPECT_EQ(pairsOf(kvs), (std::vector<PairInfo>{{9, VT_Int, 1}}));
    PAIRSET_ReadFailure after{};
    ASSERT_EQ(PAIRSET_GetLastReadFailure(&after), CT_boolTrue);
    EXPECT_EQ(after.reason, reasonBefore);
    // No bytes at all is an image too short to hold its header.
    EXPECT_EQ(PAIRSET_ReadImage(kvs, form(), nullptr, 0, 0, nullptr, &error_), CT_statusFail);
    EXPECT_NE(error_, CT_errorBadArgument);
}

// Going on past a nested set and a set array passes over their images.
TEST_P(Walker, GoesOnPastNestedImages) {
    const Bytes inner = ImageBuilder().header().u32(1).record(VT_Int, 5, 1).u32(4).u32(1).bytes();
    const Bytes image = ImageBuilder().header().u32(3)
                            .record(VT_Kvs, 1, 1).u32(0).raw(inner)
                            .record(VT_KvsArray, 2, 3).u32(0).raw(inner).u32(4).u32(0).raw(inner)
                            .record(VT_Int, 3, 1).u32(4).u32(9).bytes();
    PAIRSET_ImageWalker walker;
    ASSERT_EQ(walk(image, walker), CT_statusOK);
    PAIRSET_ImagePair pair;
    ASSERT_EQ(PAIRSET_WalkNext(&walker, &pair, &error_), CT_statusOK);
    ASSERT_EQ(PAIRSET_WalkNext(&walker, &pair, &error_), CT_statusOK);
    EXPECT_EQ(pair.code, VT_KvsArray);
    PAIRSET_ImageWalker elements = pair.nested;
    std::vector<CTbool> present;
    PAIRSET_ImageWalker element;
    CTbool isSet = CT_boolFalse;
    while (PAIRSET_WalkNextSet(&elements, &element, &isSet, &error_) == CT_statusOK) {
        present.push_back(isSet);
        PAIRSET_ImagePair inside;
        const CTstatus status = PAIRSET_WalkNext(&element, &inside, &error_);
        EXPECT_EQ(status == CT_statusOK, isSet == CT_boolTrue);
    }
    EXPECT_EQ(present, (std::vector<CTbool>{CT_boolTrue, CT_boolFalse, CT_boolTrue}));
    ASSERT_EQ(PAIRSET_WalkNext(&walker, &pair, &error_), CT_statusOK);
    EXPECT_EQ(pair.key, 3u);
    EXPECT_EQ(pair.scalar, 9u);
}

TEST_P(Walker, CheckedArguments) {
    const Bytes image = ImageBuilder().header().u32(1).record(VT_StringArray, 1, 0).bytes();
    PAIRSET_ImageWalker walker;
    size_t used = 99;
    EXPECT_EQ(PAIRSET_WalkImage(form(), image.data(), image.size(), 0, &walker, &used, nullptr), CT_statusFail);
    EXPECT_EQ(PAIRSET_WalkImage(form(), image.data(), image.size(), 0, nullptr, &used, &error_), CT_statusFail);
    EXPECT_EQ(error_, CT_errorBadArgument);
    EXPECT_EQ(PAIRSET_WalkImage(3, image.data(), image.size(), 0, &walker, &used, &error_), CT_statusFail);
    EXPECT_EQ(PAIRSET_WalkImage(form(), image.data(), image.size(), -1, &walker, &used, &error_), CT_statusFail);
    EXPECT_EQ(PAIRSET_WalkImage(form(), nullptr, 4, 0, &walker, &used, &error_), CT_statusFail);
    EXPECT_EQ(error_, CT_errorBadArgument);
    EXPECT_EQ(used, 0u);
    PAIRSET_ImagePair none;
    EXPECT_EQ(PAIRSET_WalkNext(&walker, &none, &error_), CT_statusFail);
    EXPECT_EQ(error_, CT_errorNoMorePairs);  // a refused walk hands out nothing

    ASSERT_EQ(PAIRSET_WalkImage(form(), image.data(), image.size(), 0, &walker, &used, &error_), CT_statusOK);
    EXPECT_EQ(used, image.size());
    PAIRSET_ImagePair pair;
    PAIRSET_ImageText text;
    // A set's walk hands out no texts, an array's elements no pairs.
    EXPECT_EQ(PAIRSET_WalkNextText(&walker, &text, &error_), CT_statusFail);
    EXPECT_EQ(error_, CT_errorBadArgument);
    ASSERT_EQ(PAIRSET_WalkNext(&walker, &pair, &error_), CT_statusOK);
    EXPECT_EQ(PAIRSET_WalkNext(&pair.nested, &pair, &error_), CT_statusFail);
    EXPECT_EQ(error_, CT_errorBadArgument);
    EXPECT_EQ(PAIRSET_WalkNextText(&pair.nested, &text, &error_), CT_statusFail);
    EXPECT_EQ(error_, CT_errorNoMorePairs);
    EXPECT_EQ(PAIRSET_WalkNext(&walker, nullptr, &error_), CT_statusFail);
    EXPECT_EQ(error_, CT_errorBadArgument);
    EXPECT_EQ(PAIRSET_ImageElements(nullptr, 0, 0, &text), CT_boolFalse);
}

INSTANTIATE_TEST_SUITE_P(Forms, Walker, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<WalkForm>& instance) {
                             return std::string(instance.param.name);
                         });

}  // namespace
