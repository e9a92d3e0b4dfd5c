// SPDX-License-Identifier: MIT
// A file written in place (here: one with a second hard link) is never left
// reading as anything but its old or its new image: a full disk fails the
// write before the file changes, a writer killed at any moment leaves the
// old image, the new one, or a file every reader refuses beside a copy of
// the old content, and readers never see a write half-done.
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "image_test_support.h"
#include "pairset.hpp"
#include "pairset_ext.h"

namespace {

namespace fs = std::filesystem;

// A set of count string pairs whose values all carry tag: two such sets of
// one tag differ from any set of another, and a mix of two reads as neither.
void fillTagged(CTkvs_ct kvs, int count, char tag) {
    CTerror error = CT_errorNone;
    const std::string value(40, tag);
    for (int key = 1; key <= count; ++key) CTkvs_PutString(kvs, static_cast<CTsymbol>(key), value.c_str(), &error);
}

// A directory of its own; the file and a second name linked to it, so
// that every write goes in place.
class InPlaceFile {
public:
    explicit InPlaceFile(const fs::path& directory = fs::path()) {
        if (directory.empty()) {
            std::string pattern = (fs::temp_directory_path() / "pairset_inplace_XXXXXX").string();
            if (::mkdtemp(pattern.data()) != nullptr) directory_ = pattern;
            owned_ = true;
        } else {
            directory_ = directory;
        }
    }
    ~InPlaceFile() {
        std::error_code ignored;
        if (owned_) fs::remove_all(directory_, ignored);
    }
    InPlaceFile(const InPlaceFile&) = delete;
    InPlaceFile& operator=(const InPlaceFile&) = delete;

    // Writes image as the file's first content and links a second name to
    // it; false where the file system has no hard links.
    bool create(const Bytes& image) {
        writeWholeFile(file(), image);
        std::error_code failed;
        fs::create_hard_link(file(), directory_ / "other.kvs", failed);
        return !failed;
    }
    std::string file() const { return (directory_ / "set.kvs").string(); }
    // Every name in the directory but the file's two.
    std::vector<std::string> strayNames() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(directory_)) {
            const std::string name = entry.path().filename().string();
            if (name != "set.kvs" && name != "other.kvs") names.push_back(name);
        }
        return names;
    }
    void removeStrayNames() const {
        for (const std::string& name : strayNames()) fs::remove(directory_ / name);
    }
    const fs::path& directory() const { return directory_; }

private:
    fs::path directory_;
    bool owned_ = false;
};

bool isOldContentCopy(const std::string& name) {
    return name.rfind(".set.kvs.pairset-old-", 0) == 0 && name.size() == std::strlen(".set.kvs.pairset-old-") + 6;
}

enum class Reading { Old, New, Refused, Other };

// What the file reads as through CTkvs_ReadFile.
Reading readAs(const std::string& file, CTkvs_ct oldSet, CTkvs_ct newSet) {
    OwnedSet read;
    CTerror error = CT_errorNone;
    if (CTkvs_ReadFile(read, toStoredName(file).c_str(), 0, &error) != CT_statusOK) return Reading::Refused;
    if (sameContent(read, oldSet)) return Reading::Old;
    if (sameContent(read, newSet)) return Reading::New;
    return Reading::Other;
}

// The three writers of the library that reach the in-place path.
struct Writer {
    const char* name;
    bool (*write)(CTkvs_ct kvs, const std::string& file);
};

const Writer kWriters[] = {
    {"WriteFile", [](CTkvs_ct kvs, const std::string& file) { return kFileWriters[0].write(kvs, file); }},
    {"WriteImageFile",
     [](CTkvs_ct kvs, const std::string& file) {
         CTerror error = CT_errorNone;
         return PAIRSET_WriteImageFile(kvs, file.c_str(), &error) == CT_statusOK;
     }},
    {"WriteFileBytes",
     [](CTkvs_ct kvs, const std::string& file) {
         CTbyte* image = nullptr;
         size_t length = 0;
         CTerror error = CT_errorNone;
         if (PAIRSET_WriteImage(kvs, PAIRSET_FORM_FILE, &image, &length, &error) != CT_statusOK) return false;
         const bool written = PAIRSET_WriteFileBytes(file.c_str(), image, length, &error) == CT_statusOK;
         RYNkvs_FreeBuffer(image);
         return written;
     }},
};

class InPlaceWriters : public ::testing::TestWithParam<Writer> {};

// A write that the file size limit stops is refused before the file
// changes, whichever writer makes it, and leaves no copy behind.
TEST_P(InPlaceWriters, FileSizeLimitLeavesTheOldFileByteForByte) {
    InPlaceFile place;
    OwnedSet small;
    fillTagged(small, 200, 'a');
    const Bytes old = kFileImage.write(small);
    if (!place.create(old)) GTEST_SKIP() << "no hard links here";
    OwnedSet big;
    fillTagged(big, 2000, 'b');

    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{old.size() + 1000, old.size() + 1000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
        ::_exit(GetParam().write(big, place.file()) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the write must fail";
    EXPECT_EQ(readWholeFile(place.file()), old);
    EXPECT_EQ(place.strayNames(), std::vector<std::string>{});

    // Without the limit the same write succeeds, under both names.
    ASSERT_TRUE(GetParam().write(big, place.file()));
    EXPECT_EQ(readWholeFile((place.directory() / "other.kvs").string()), kFileImage.write(big));
    EXPECT_EQ(place.strayNames(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Writers, InPlaceWriters, ::testing::ValuesIn(kWriters),
                         [](const ::testing::TestParamInfo<Writer>& writer) { return std::string(writer.param.name); });

// Runs body in a child that has a small tmpfs of its own mounted on
// directory; the child's exit code, or -1 when no such disk can be had
// here (no privilege to mount).
int onSmallDisk(const fs::path& directory, const char* size, int (*body)(const fs::path&)) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0) ::_exit(77);
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(77);
        const std::string options = std::string("size=") + size;
        if (::mount("pairset-test", directory.c_str(), "tmpfs", 0, options.c_str()) != 0) ::_exit(77);
        ::_exit(body(directory));
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 100;
    return WEXITSTATUS(status) == 77 ? -1 : WEXITSTATUS(status);
}

// On a 1 MiB disk: an image of about 450 KB grows to about 720 KB (with
// the copy of the old content, more than the disk holds) and then shrinks to
// about 180 KB. Exit code 0 when all went as it must, else the failed step.
int growAndShrinkOnSmallDisk(const fs::path& directory) {
    InPlaceFile place(directory);
    OwnedSet old;
    fillTagged(old, 2500, 'a');
    const Bytes oldImage = kFileImage.write(old);
    if (!place.create(oldImage)) return 10;
    OwnedSet grown;
    fillTagged(grown, 4000, 'b');
    CTerror error = CT_errorNone;
    if (PAIRSET_WriteImageFile(grown, place.file().c_str(), &error) != CT_statusFail) return 11;
    if (error != CT_errorOpenFailed) return 12;
    if (readWholeFile(place.file()) != oldImage) return 13;
    if (!place.strayNames().empty()) return 14;
    OwnedSet shrunk;
    fillTagged(shrunk, 1000, 'c');
    if (PAIRSET_WriteImageFile(shrunk, place.file().c_str(), &error) != CT_statusOK) return 15;
    if (readWholeFile((directory / "other.kvs").string()) != kFileImage.write(shrunk)) return 16;
    if (!place.strayNames().empty()) return 17;
    return 0;
}

TEST(InPlaceWrite, FullDiskLeavesTheOldFileByteForByte) {
    const InPlaceFile scratch;
    const fs::path mountPoint = scratch.directory() / "disk";
    fs::create_directory(mountPoint);
    const int result = onSmallDisk(mountPoint, "1m", growAndShrinkOnSmallDisk);
    if (result == -1) GTEST_SKIP() << "cannot mount a small disk here (needs a mount namespace and tmpfs)";
    EXPECT_EQ(result, 0) << "failed step (see growAndShrinkOnSmallDisk)";
}

// A writer killed at random moments of a write of about 1.6 MB over 1.1 MB.
// The moments spread over the whole write, measured once beforehand.
TEST(InPlaceWrite, KilledWriterLeavesOldNewOrRefused) {
    InPlaceFile place;
    OwnedSet oldSet;
    fillTagged(oldSet, 6000, 'a');
    OwnedSet newSet;
    fillTagged(newSet, 9000, 'b');
    const Bytes oldImage = kFileImage.write(oldSet);
    if (!place.create(oldImage)) GTEST_SKIP() << "no hard links here";

    const auto writeInChild = [&]() {
        const pid_t child = ::fork();
        if (child == 0) {
            CTerror error = CT_errorNone;
            ::_exit(PAIRSET_WriteImageFile(newSet, place.file().c_str(), &error) == CT_statusOK ? 0 : 1);
        }
        return child;
    };
    // One whole write as the rounds make it, from the fork to the exit.
    const auto start = std::chrono::steady_clock::now();
    const pid_t measured = writeInChild();
    ASSERT_GT(measured, 0);
    int measuredStatus = 0;
    ASSERT_EQ(::waitpid(measured, &measuredStatus, 0), measured);
    ASSERT_TRUE(WIFEXITED(measuredStatus) && WEXITSTATUS(measuredStatus) == 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::chrono::microseconds::rep> moment(0, whole.count());

    int counts[4] = {};
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        writeWholeFile(place.file(), oldImage);
        const pid_t child = writeInChild();
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const Reading reading = readAs(place.file(), oldSet, newSet);
        ++counts[static_cast<int>(reading)];
        const std::vector<std::string> stray = place.strayNames();
        if (reading == Reading::Refused) {
            // The old content waits beside the refused file.
            ASSERT_EQ(stray.size(), 1u);
            EXPECT_TRUE(isOldContentCopy(stray[0])) << stray[0];
            EXPECT_EQ(readWholeFile((place.directory() / stray[0]).string()), oldImage);
        }
        place.removeStrayNames();
    }
    EXPECT_EQ(counts[static_cast<int>(Reading::Other)], 0);
    EXPECT_EQ(counts[0] + counts[1] + counts[2], kRounds);
    std::printf("killed writers: %d old, %d new, %d refused, %d other of %d\n", counts[0], counts[1], counts[2],
                counts[3], kRounds);
}

// Readers in threads of this process and in another process against a
// writer that puts two images in place by turns: every read succeeds and
// gives one image whole.
TEST(InPlaceWrite, ReadersNeverSeeAMix) {
    InPlaceFile place;
    OwnedSet first;
    fillTagged(first, 3000, 'a');
    OwnedSet second;
    fillTagged(second, 5000, 'b');
    if (!place.create(kFileImage.write(first))) GTEST_SKIP() << "no hard links here";
    const std::string file = place.file();

    const pid_t writer = ::fork();
    if (writer == 0) {
        for (int round = 0;; ++round) {
            CTerror error = CT_errorNone;
            PAIRSET_WriteImageFile(round % 2 == 0 ? second : first, file.c_str(), &error);
        }
    }
    ASSERT_GT(writer, 0);
    // A reading process: exit code 0 when every read gave one image whole.
    const pid_t reader = ::fork();
    if (reader == 0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        while (std::chrono::steady_clock::now() < end) {
            const Reading reading = readAs(file, first, second);
            if (reading != Reading::Old && reading != Reading::New) ::_exit(1);
        }
        ::_exit(0);
    }
    std::atomic<int> reads{0};
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t]() {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
            while (std::chrono::steady_clock::now() < end) {
                Reading reading = Reading::Other;
                if (t == 0) {
                    // The object layer's reader takes the same lock.
                    try {
                        KVSet read;
                        read.create();
                        read.read(file.c_str());
                        const auto handle = static_cast<CTkvs_ct>(static_cast<const KVSet&>(read));
                        reading = sameContent(handle, first)    ? Reading::Old
                                  : sameContent(handle, second) ? Reading::New
                                                                : Reading::Other;
                    } catch (const KVSetException&) {
                        reading = Reading::Refused;
                    }
                } else {
                    reading = readAs(file, first, second);
                }
                ++reads;
                if (reading != Reading::Old && reading != Reading::New) ++bad;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    int status = 0;
    ASSERT_EQ(::waitpid(reader, &status, 0), reader);
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reading process saw a mix or a refusal";
    EXPECT_EQ(bad.load(), 0) << "of " << reads.load() << " reads";
    EXPECT_GT(reads.load(), 0);
    std::printf("reads beside an in-place writer: %d, none mixed or refused\n", reads.load());
}

}  // namespace
