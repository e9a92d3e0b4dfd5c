// SPDX-License-Identifier: MIT
// Writing a set to a file that a new file cannot stand in for: the named
// file itself takes the content, and only once the image is complete.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "image_test_support.h"

namespace {

namespace fs = std::filesystem;

class FileKeeping : public ::testing::TestWithParam<FileWriter> {
protected:
    std::string name(const std::string& suffix) {
        names_.push_back(scratchFileName(suffix));
        return names_.back();
    }
    void TearDown() override {
        for (const std::string& file : names_) std::remove(file.c_str());
    }

private:
    std::vector<std::string> names_;
};

// Both names see the new content, shorter than the old. A write that fails
// part-way touches neither.
TEST_P(FileKeeping, HardLinkedFileIsWrittenUnderBothNames) {
    const std::string file = name("linked.kvs");
    const std::string other = name("other_name.kvs");
    writeWholeFile(file, Bytes(500, 0xEE));
    std::error_code failed;
    fs::create_hard_link(file, other, failed);
    if (failed) GTEST_SKIP() << "no hard links here";

    OwnedSet broken;
    OwnedSet inner;
    CTerror error = CT_errorNone;
    ASSERT_EQ(CTkvs_PutKVS(broken, 1, inner, &error), CT_statusOK);
    CTkvs_ct held = 0;
    ASSERT_EQ(CTkvs_GetKVS(broken, 1, &held, &error), CT_statusOK);
    ASSERT_EQ(CTkvs_Destroy(held, &error), CT_statusOK);
    EXPECT_FALSE(GetParam().write(broken, file));
    EXPECT_EQ(readWholeFile(other), Bytes(500, 0xEE));

    // Through either name, the other sees the write.
    for (const std::string* written : {&file, &other}) {
        OwnedSet kvs;
        ASSERT_EQ(CTkvs_PutInt(kvs, 1, written == &file ? 7 : 8, &error), CT_statusOK);
        ASSERT_TRUE(GetParam().write(kvs, *written));
        const Bytes expected = kFileImage.write(kvs);
        EXPECT_EQ(readWholeFile(file), expected);
        EXPECT_EQ(readWholeFile(other), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, FileKeeping, ::testing::ValuesIn(kFileWriters),
                         [](const ::testing::TestParamInfo<FileWriter>& writer) {
                             return std::string(writer.param.name);
                         });

}  // namespace
