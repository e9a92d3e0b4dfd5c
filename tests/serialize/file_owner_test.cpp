// SPDX-License-Identifier: MIT
// Writing a set over a file as a user without privileges: every write that
// a plain open of the file allows still succeeds, and the file keeps its
// owner, group, permissions and attributes. A file is replaced by a new one
// only where the new one can keep all of them; a write that a plain open
// would not allow fails and leaves the file and its directory alone.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "image_test_support.h"
#include "pairset_ext.h"

namespace {

namespace fs = std::filesystem;

// The user the writes run as (nobody on Debian), and root.
constexpr uid_t kWriter = 65534;
constexpr gid_t kWriterGroup = 65534;
constexpr uid_t kRoot = 0;

// A directory the writer can reach, removed with the test.
class ScratchDirectory {
public:
    ScratchDirectory() {
        std::string pattern = (fs::temp_directory_path() / "pairset_owner_XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
        ::chmod(path_.c_str(), 0755);
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Whether every directory above path lets other users through.
bool reachableByOthers(const fs::path& path) {
    for (fs::path above = path.parent_path(); !above.empty(); above = above.parent_path()) {
        struct stat status {};
        if (::stat(above.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0) return false;
        if (above == above.root_path()) break;
    }
    return true;
}

// Tests run as root in a folder (scratch/dir) that the unprivileged writer
// can reach; skipped where there is no such folder.
class WriterScratch : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to set up the owners";
        ASSERT_FALSE(scratch_.path().empty()) << "no temporary directory";
        if (!reachableByOthers(scratch_.path())) GTEST_SKIP() << "the temporary directory is closed to other users";
        folder_ = scratch_.path() / "dir";
        fs::create_directory(folder_);
    }
    const fs::path& folder() const { return folder_; }

private:
    ScratchDirectory scratch_;
    fs::path folder_;
};

// The writer's write of a set holding 1 -> 7, in a child process that has
// given up root; true when the write succeeded.
bool writeAsUnprivilegedUser(const FileWriter& writer, const std::string& file) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kWriterGroup) != 0 || ::setuid(kWriter) != 0) ::_exit(2);
        CTkvs_ct kvs = 0;
        CTerror error = CT_errorNone;
        CTkvs_Create(&kvs, &error);
        CTkvs_PutInt(kvs, 1, 7, &error);
        ::_exit(writer.write(kvs, file) ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct OwnerCase {
    const char* name;
    uid_t directoryOwner;
    mode_t directoryMode;
    uid_t fileOwner;
    gid_t fileGroup;
    mode_t fileMode;
    bool replaced;  // a new file takes the name; else the file is written in place
};

const OwnerCase kOwnerCases[] = {
    {"OwnFileInOwnDirectory", kWriter, 0755, kWriter, kWriterGroup, 0640, true},
    {"OwnFileInDirectoryClosedToNewNames", kRoot, 0555, kWriter, kWriterGroup, 0644, false},
    {"OthersFileInOpenDirectory", kRoot, 0777, kRoot, 0, 0666, false},
    {"OthersFileInStickyDirectory", kRoot, 01777, kRoot, 0, 0666, false},
    {"OwnFileInOthersStickyDirectory", kRoot, 01777, kWriter, kWriterGroup, 0600, true},
    {"OwnFileOfAGroupTheWriterIsNotIn", kWriter, 0755, kWriter, 0, 0664, false},
};

void PrintTo(const OwnerCase& given, std::ostream* out) { *out << given.name; }

using OwnerParameters = std::tuple<OwnerCase, FileWriter>;

class FileOwners : public WriterScratch, public ::testing::WithParamInterface<OwnerParameters> {};

TEST_P(FileOwners, WriteKeepsTheFileItsOwnerAndItsPermissions) {
    const OwnerCase& given = std::get<0>(GetParam());
    const FileWriter& writer = std::get<1>(GetParam());
    const fs::path& directory = folder();
    const fs::path file = directory / "set.kvs";
    writeWholeFile(file.string(), Bytes(300, 0xEE));
    // Root in a user namespace (as under the user-mode emulator) has only
    // itself mapped: the writer does not exist there and cannot be become.
    if (::chown(file.c_str(), kWriter, kWriterGroup) != 0) {
        GTEST_SKIP() << "cannot give a file to the writer's user here: " << std::strerror(errno);
    }
    ASSERT_EQ(::chown(file.c_str(), given.fileOwner, given.fileGroup), 0);
    ASSERT_EQ(::chmod(file.c_str(), given.fileMode), 0);
    ASSERT_EQ(::chown(directory.c_str(), given.directoryOwner, given.directoryOwner == kRoot ? 0 : kWriterGroup), 0);
    ASSERT_EQ(::chmod(directory.c_str(), given.directoryMode), 0);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    ASSERT_TRUE(writeAsUnprivilegedUser(writer, file.string()));

    OwnedSet kvs;
    CTerror error = CT_errorNone;
    ASSERT_EQ(CTkvs_PutInt(kvs, 1, 7, &error), CT_statusOK);
    EXPECT_EQ(readWholeFile(file.string()), kFileImage.write(kvs));
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino != before.st_ino, given.replaced);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"set.kvs"});
}

INSTANTIATE_TEST_SUITE_P(Cases, FileOwners,
                         ::testing::Combine(::testing::ValuesIn(kOwnerCases), ::testing::ValuesIn(kFileWriters)),
                         [](const ::testing::TestParamInfo<OwnerParameters>& instance) {
                             return std::string(std::get<0>(instance.param).name) + "_" +
                                    std::get<1>(instance.param).name;
                         });

// Writes a plain open of the file would not allow fail as unprivileged
// writes, with CT_errorOpenFailed, even where a rename over the file would
// go through: the file keeps its content, inode and mode, and nothing is
// left beside it.
struct RefusalCase {
    const char* name;
    uid_t directoryOwner;
    mode_t directoryMode;
    bool fileExists;
    uid_t fileOwner;
    mode_t fileMode;
};

const RefusalCase kRefusalCases[] = {
    {"ReadOnlyOwnFileInOwnDirectory", kWriter, 0755, true, kWriter, 0444},
    {"OthersReadOnlyFileInOpenDirectory", kRoot, 0777, true, kRoot, 0644},
    {"NewFileInDirectoryClosedToNewNames", kRoot, 0555, false, kRoot, 0},
    {"FileInDirectoryTheWriterCannotSearch", kRoot, 0700, true, kRoot, 0666},
};

void PrintTo(const RefusalCase& given, std::ostream* out) { *out << given.name; }

// The write's error, as the exit code of a child that gave up root: 0 for
// a write that succeeded, 1 for CT_errorOpenFailed, 3 for any other error.
int outcomeOfUnprivilegedWrite(bool asBytes, const std::string& file) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kWriterGroup) != 0 || ::setuid(kWriter) != 0) ::_exit(2);
        CTerror error = CT_errorNone;
        CTstatus status = CT_statusFail;
        if (asBytes) {
            status = PAIRSET_WriteFileBytes(file.c_str(), "new", 3, &error);
        } else {
            CTkvs_ct kvs = 0;
            CTkvs_Create(&kvs, &error);
            CTkvs_PutInt(kvs, 1, 7, &error);
            status = CTkvs_WriteFile(kvs, toStoredName(file).c_str(), 0, &error);
        }
        ::_exit(status == CT_statusOK ? 0 : error == CT_errorOpenFailed ? 1 : 3);
    }
    int status = 0;
    if (child <= 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

class FileRefusals : public WriterScratch, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(FileRefusals, WriteFailsAndLeavesTheFileAndTheDirectoryAsTheyWere) {
    const RefusalCase& given = GetParam();
    const fs::path& directory = folder();
    const fs::path file = directory / "set.kvs";
    if (::chown(directory.c_str(), kWriter, kWriterGroup) != 0) {
        GTEST_SKIP() << "cannot give a file to the writer's user here: " << std::strerror(errno);
    }
    const Bytes old(300, 0xEE);
    if (given.fileExists) {
        writeWholeFile(file.string(), old);
        ASSERT_EQ(::chown(file.c_str(), given.fileOwner, given.fileOwner == kRoot ? 0 : kWriterGroup), 0);
        ASSERT_EQ(::chmod(file.c_str(), given.fileMode), 0);
    }
    ASSERT_EQ(::chown(directory.c_str(), given.directoryOwner, given.directoryOwner == kRoot ? 0 : kWriterGroup), 0);
    ASSERT_EQ(::chmod(directory.c_str(), given.directoryMode), 0);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before) == 0, given.fileExists);

    for (const bool asBytes : {false, true}) {
        SCOPED_TRACE(asBytes ? "bytes" : "set");
        EXPECT_EQ(outcomeOfUnprivilegedWrite(asBytes, file.string()), 1);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, given.fileExists ? std::vector<std::string>{"set.kvs"} : std::vector<std::string>{});
        if (!given.fileExists) continue;
        EXPECT_EQ(readWholeFile(file.string()), old);
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FileRefusals, ::testing::ValuesIn(kRefusalCases),
                         [](const ::testing::TestParamInfo<RefusalCase>& instance) { return instance.param.name; });

// A file with a second name is written in place; one its writer may write
// but not read has no old content to keep aside: it is written whole
// without a copy, under both names, and keeps its mode.
class UnreadableFile : public WriterScratch {};

TEST_F(UnreadableFile, LinkedFileIsWrittenInPlaceWithoutACopy) {
    const fs::path& directory = folder();
    const fs::path file = directory / "set.kvs";
    const fs::path other = directory / "other.kvs";
    writeWholeFile(file.string(), Bytes(300, 0xEE));
    if (::chown(file.c_str(), kWriter, kWriterGroup) != 0) {
        GTEST_SKIP() << "cannot give a file to the writer's user here: " << std::strerror(errno);
    }
    ASSERT_EQ(::chmod(file.c_str(), 0200), 0);
    std::error_code failed;
    fs::create_hard_link(file, other, failed);
    if (failed) GTEST_SKIP() << "no hard links here";
    ASSERT_EQ(::chown(directory.c_str(), kWriter, kWriterGroup), 0);

    OwnedSet kvs;
    CTerror error = CT_errorNone;
    ASSERT_EQ(CTkvs_PutInt(kvs, 1, 7, &error), CT_statusOK);
    const Bytes image = kFileImage.write(kvs);
    for (const bool asBytes : {false, true}) {
        SCOPED_TRACE(asBytes ? "bytes" : "set");
        writeWholeFile(file.string(), Bytes(300, 0xEE));
        EXPECT_EQ(outcomeOfUnprivilegedWrite(asBytes, file.string()), 0);
        const Bytes written = asBytes ? Bytes{'n', 'e', 'w'} : image;
        EXPECT_EQ(readWholeFile(file.string()), written);
        EXPECT_EQ(readWholeFile(other.string()), written);
        struct stat status {};
        ASSERT_EQ(::stat(file.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0200u);
        EXPECT_EQ(status.st_nlink, 2u);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"other.kvs", "set.kvs"}));
    }
}

// An access list or any other extended attribute stays on the file: the new
// file that replaces it takes them over, so that a file with a security
// label or an access list is still replaced whole, never half-written.
TEST(FileAttributes, WriteKeepsExtendedAttributes) {
    const ScratchDirectory scratch;
    const std::string file = (scratch.path() / "set.kvs").string();
    writeWholeFile(file, {1, 2, 3});
    const char value[] = "kept";
    if (::setxattr(file.c_str(), "user.pairset", value, sizeof value, 0) != 0) {
        GTEST_SKIP() << "no user attributes on this file system";
    }
    for (const FileWriter& writer : kFileWriters) {
        OwnedSet kvs;
        CTerror error = CT_errorNone;
        ASSERT_EQ(CTkvs_PutInt(kvs, 1, 7, &error), CT_statusOK);
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        ASSERT_TRUE(writer.write(kvs, file)) << writer.name;
        EXPECT_EQ(readWholeFile(file), kFileImage.write(kvs)) << writer.name;
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_NE(after.st_ino, before.st_ino) << writer.name << ": replaced by a complete new file";
        char read[sizeof value] = {};
        EXPECT_EQ(::getxattr(file.c_str(), "user.pairset", read, sizeof read), static_cast<ssize_t>(sizeof value))
            << writer.name;
    }
}

}  // namespace
