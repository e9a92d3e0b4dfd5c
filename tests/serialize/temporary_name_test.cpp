// SPDX-License-Identifier: MIT
// The temporary file a replacement writes beside the file: its name stays
// within one name's 255 bytes for any name that fits, and a writer killed
// part-way leaves it under a name that says what it is; one that fails and
// lives on takes it away.
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "image_test_support.h"
#include "pairset_ext.h"

namespace {

namespace fs = std::filesystem;

// Whether name is "." + base cut to 200 bytes + ".pairset-" + six letters
// or digits.
bool isTemporaryFor(const std::string& name, const std::string& base) {
    const std::string head = "." + base.substr(0, 200) + ".pairset-";
    if (name.size() != head.size() + 6 || name.compare(0, head.size(), head) != 0) return false;
    for (size_t i = head.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// Writes a set over file in a child that the system kills for passing its
// file size limit once the image's bytes leave for the disk.
bool killedWhileWriting(const std::string& file) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{16, 16};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
        CTkvs_ct kvs = 0;
        CTerror error = CT_errorNone;
        CTkvs_Create(&kvs, &error);
        CTkvs_PutInt(kvs, 1, 7, &error);
        kFileWriters[0].write(kvs, file);
        ::_exit(0);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
}

class TemporaryNames : public ::testing::TestWithParam<size_t> {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "pairset_names_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(directory_, ignored);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(directory_)) found.push_back(entry.path().filename().string());
        return found;
    }
    fs::path directory_;
};

// Names up to the 255 bytes one name may have, around the cut at 200.
TEST_P(TemporaryNames, AnyNameThatFitsIsWrittenAndALeftoverSaysWhatItIs) {
    const std::string base = std::string(GetParam() - 4, 'n') + ".kvs";
    const std::string file = (directory_ / base).string();
    writeWholeFile(file, {1, 2, 3});

    ASSERT_TRUE(killedWhileWriting(file));
    EXPECT_EQ(readWholeFile(file), (Bytes{1, 2, 3}));
    std::vector<std::string> left = names();
    ASSERT_EQ(left.size(), 2u);
    const std::string leftover = left[0] == base ? left[1] : left[0];
    EXPECT_TRUE(isTemporaryFor(leftover, base)) << leftover;

    // The next writer replaces the file and leaves the other writer's
    // temporary alone: nothing tells whether that writer is still at work.
    for (const FileWriter& writer : kFileWriters) {
        OwnedSet kvs;
        CTerror error = CT_errorNone;
        ASSERT_EQ(CTkvs_PutInt(kvs, 2, 8, &error), CT_statusOK);
        ASSERT_TRUE(writer.write(kvs, file)) << writer.name;
        EXPECT_EQ(readWholeFile(file), kFileImage.write(kvs)) << writer.name;
        left = names();
        EXPECT_EQ(left.size(), 2u) << writer.name;
        EXPECT_TRUE(fs::exists(directory_ / leftover)) << writer.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, TemporaryNames, ::testing::Values(7u, 200u, 201u, 244u, 255u),
                         [](const ::testing::TestParamInfo<size_t>& length) {
                             return "Bytes" + std::to_string(length.param);
                         });

// The writers that replace a file through a temporary beside it; each
// gives CT_errorOpenFailed, or false for the object layer, on failure.
struct ReplacingWriter {
    const char* name;
    CTerror (*write)(CTkvs_ct kvs, const std::string& file);
};

const ReplacingWriter kReplacingWriters[] = {
    {"WriteFile",
     [](CTkvs_ct kvs, const std::string& file) {
         CTerror error = CT_errorNone;
         CTkvs_WriteFile(kvs, toStoredName(file).c_str(), 0, &error);
         return error;
     }},
    {"Object",
     [](CTkvs_ct kvs, const std::string& file) {
         return kFileWriters[1].write(kvs, file) ? CT_errorNone : CT_errorOpenFailed;
     }},
    {"WriteImageFile",
     [](CTkvs_ct kvs, const std::string& file) {
         CTerror error = CT_errorNone;
         PAIRSET_WriteImageFile(kvs, file.c_str(), &error);
         return error;
     }},
    {"WriteFileBytes",
     [](CTkvs_ct kvs, const std::string& file) {
         CTbyte* image = nullptr;
         size_t length = 0;
         CTerror error = CT_errorNone;
         if (PAIRSET_WriteImage(kvs, PAIRSET_FORM_FILE, &image, &length, &error) != CT_statusOK) return error;
         PAIRSET_WriteFileBytes(file.c_str(), image, length, &error);
         RYNkvs_FreeBuffer(image);
         return error;
     }},
};

// A writer that passes its file size limit and lives on (the signal
// ignored, the write refused) reports the failure, leaves an existing file
// as it was, makes no new one, and takes its temporary away.
TEST(FileSizeLimit, WriterThatLivesOnFailsAndLeavesNothingBehind) {
    std::string pattern = (fs::temp_directory_path() / "pairset_limit_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path directory = pattern;
    const std::string existing = (directory / "existing.kvs").string();
    const std::string fresh = (directory / "fresh.kvs").string();
    const Bytes old(100, 0xEE);
    writeWholeFile(existing, old);
    for (const ReplacingWriter& writer : kReplacingWriters) {
        for (const std::string& file : {existing, fresh}) {
            const pid_t child = ::fork();
            if (child == 0) {
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{1000, 1000};
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
                CTkvs_ct kvs = 0;
                CTerror error = CT_errorNone;
                CTkvs_Create(&kvs, &error);
                const Bytes big(5000, 0x5A);
                CTkvs_PutByteArray(kvs, 1, big.data(), static_cast<CTint>(big.size()), &error);
                const CTerror failed = writer.write(kvs, file);
                ::_exit(failed == CT_errorNone ? 0 : failed == CT_errorOpenFailed ? 1 : 3);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status)) << writer.name << " " << file;
            EXPECT_EQ(WEXITSTATUS(status), 1) << writer.name << " " << file;
            std::vector<std::string> left;
            for (const auto& entry : fs::directory_iterator(directory)) {
                left.push_back(entry.path().filename().string());
            }
            EXPECT_EQ(left, std::vector<std::string>{"existing.kvs"}) << writer.name << " " << file;
            EXPECT_EQ(readWholeFile(existing), old) << writer.name;
        }
    }
    std::error_code ignored;
    fs::remove_all(directory, ignored);
}

}  // namespace
