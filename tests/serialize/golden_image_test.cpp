// SPDX-License-Identifier: MIT
// The images of the rich set, byte for byte as committed: what this build
// writes must equal what every other platform's build wrote.
#include <gtest/gtest.h>

#include "image_test_support.h"
#include "rich_set.h"

namespace {

std::string dataFile(const char* name) { return std::string(PAIRSET_SERIALIZE_TEST_DATA) + "/" + name; }

// On a mismatch the bytes written are left beside the test for a look.
void expectGolden(const Bytes& written, const char* name) {
    const Bytes golden = readWholeFile(dataFile(name));
    ASSERT_FALSE(golden.empty()) << "missing " << dataFile(name) << " (tests run in their build folder)";
    EXPECT_EQ(written, golden) << name;
    if (written != golden) writeWholeFile(std::string(name) + ".actual", written);
}

TEST(GoldenImages, FileImageOfTheRichSet) {
    OwnedSet rich;
    fillRichSet(rich);
    expectGolden(kFileImage.write(rich), "rich_set.kvs");
}

TEST(GoldenImages, MemoryBlockOfTheRichSet) {
    OwnedSet rich;
    fillRichSet(rich);
    expectGolden(memoryBlock(rich), "rich_set.mem");
}

TEST(GoldenImages, ReadBackAsTheRichSet) {
    OwnedSet rich;
    fillRichSet(rich);
    OwnedSet fromFile;
    OwnedSet fromMemory;
    CTerror error = CT_errorNone;
    const Text name = toStoredName(dataFile("rich_set.kvs"));
    ASSERT_EQ(CTkvs_ReadFile(fromFile, name.c_str(), 0, &error), CT_statusOK);
    EXPECT_TRUE(sameContent(fromFile, rich));
    ASSERT_EQ(kMemoryImage.read(fromMemory, withoutEnvelope(readWholeFile(dataFile("rich_set.mem"))), &error),
              CT_statusOK);
    EXPECT_TRUE(sameContent(fromMemory, rich));
}

}  // namespace
