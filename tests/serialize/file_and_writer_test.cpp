// SPDX-License-Identifier: MIT
// The exported file operations around the stream writer and reader, and the
// writers' failures.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "image_test_support.h"
#include "pairset_ext.h"
#include "test_hooks.h"

namespace {

// Removes the test's files whatever the outcome.
class FileOperations : public ::testing::Test {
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

constexpr CTkvs_ct kNoSuchSet = 0x7FFFFFF0;

TEST_F(FileOperations, InvalidHandleCreatesOrTouchesNoFile) {
    const std::string fresh = name("fresh.kvs");
    const std::string existing = name("existing.kvs");
    writeWholeFile(existing, {1, 2, 3});
    CTerror error = CT_errorNone;
    EXPECT_EQ(CTkvs_WriteFile(kNoSuchSet, toStoredName(fresh).c_str(), 0, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadKVS);
    EXPECT_FALSE(fileExists(fresh));
    EXPECT_EQ(CTkvs_WriteFile(kNoSuchSet, toStoredName(existing).c_str(), 0, &error), CT_statusFail);
    EXPECT_EQ(readWholeFile(existing), (Bytes{1, 2, 3}));
    EXPECT_EQ(CTkvs_ReadFile(kNoSuchSet, toStoredName(existing).c_str(), 0, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadKVS);
}

TEST_F(FileOperations, NamesThatCannotBeOpened) {
    OwnedSet kvs;
    CTerror error = CT_errorNone;
    const Text inMissingFolder = toStoredName("no_such_folder_here/set.kvs");
    EXPECT_EQ(CTkvs_WriteFile(kvs, inMissingFolder.c_str(), 0, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorOpenFailed);
    EXPECT_EQ(CTkvs_ReadFile(kvs, toStoredName(name("missing.kvs")).c_str(), 0, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorOpenFailed);
    const Text empty;
    EXPECT_EQ(CTkvs_WriteFile(kvs, empty.c_str(), 0, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorOpenFailed);
    EXPECT_EQ(CTkvs_WriteFile(kvs, nullptr, 0, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadArgument);
}

TEST_F(FileOperations, NameTheConversionCannotTakeWhole) {
    OwnedSet kvs;
    CTerror error = CT_errorNone;
    const std::string prefix = name("cut");
    // A lone surrogate has no multibyte form in any locale.
    Text stored = toStoredName(prefix);
    stored.push_back(static_cast<CTchar>(0xD800));
    stored += toStoredName(".kvs");
    EXPECT_EQ(CTkvs_WriteFile(kvs, stored.c_str(), 0, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorOpenFailed);
    EXPECT_FALSE(fileExists(prefix));
    EXPECT_EQ(CTkvs_ReadFile(kvs, stored.c_str(), 0, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorOpenFailed);
}

TEST_F(FileOperations, WriteReplacesEarlierContentAndIgnoresTheThirdArgument) {
    OwnedSet kvs;
    CTerror error = CT_errorNone;
    ASSERT_EQ(CTkvs_PutInt(kvs, 0x1234, 7, &error), CT_statusOK);
    const std::string file = name("set.kvs");
    const Text stored = toStoredName(file);
    writeWholeFile(file, Bytes(100, 0xEE));
    const Bytes expected = kFileImage.write(kvs);
    for (CTint third : {0, -1, 0x7FFFFFFF}) {
        ASSERT_EQ(CTkvs_WriteFile(kvs, stored.c_str(), third, &error), CT_statusOK);
        EXPECT_EQ(error, CT_errorNone);
        EXPECT_EQ(readWholeFile(file), expected);
        OwnedSet copy;
        ASSERT_EQ(CTkvs_ReadFile(copy, stored.c_str(), third, &error), CT_statusOK);
        EXPECT_TRUE(sameContent(copy, kvs));
    }
}

// The names in the working directory that begin with name or with "." and
// name: the file and anything left beside it.
std::vector<std::string> namesBeginningWith(const std::string& name) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        const std::string candidate = entry.path().filename().string();
        if (candidate.compare(0, name.size(), name) == 0 || candidate.compare(0, name.size() + 1, "." + name) == 0) {
            found.push_back(candidate);
        }
    }
    return found;
}

// A 16-bit name the locale has no characters for opens no file under a
// name cut or mangled by the conversion.
TEST_F(FileOperations, NameTheLocaleCannotSpellIsRefused) {
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    const wchar_t accented[] = {0xE9, 0};
    const bool spellable = std::wcstombs(nullptr, accented, 0) != static_cast<size_t>(-1);
    if (!spellable) {
        OwnedSet kvs;
        CTerror error = CT_errorNone;
        const std::string prefix = name("caf");
        Text stored = toStoredName(prefix);
        stored.push_back(static_cast<CTchar>(0xE9));
        stored += toStoredName(".kvs");
        EXPECT_EQ(CTkvs_WriteFile(kvs, stored.c_str(), 0, &error), CT_statusFail);
        EXPECT_EQ(error, CT_errorOpenFailed);
        EXPECT_EQ(namesBeginningWith(prefix), std::vector<std::string>{});
        EXPECT_EQ(CTkvs_ReadFile(kvs, stored.c_str(), 0, &error), CT_statusFail);
        EXPECT_EQ(error, CT_errorOpenFailed);
    }
    std::setlocale(LC_ALL, saved.c_str());
    if (spellable) GTEST_SKIP() << "the C locale spells any character here";
}

// A write that fails part-way leaves the earlier file whole: the set's second
// pair holds a nested set destroyed behind its back, where the writer stops.
TEST_F(FileOperations, FailedWriteLeavesTheEarlierFileAndNoTemporary) {
    OwnedSet good;
    CTerror error = CT_errorNone;
    ASSERT_EQ(CTkvs_PutInt(good, 1, 7, &error), CT_statusOK);
    const std::string file = name("kept.kvs");
    ASSERT_EQ(CTkvs_WriteFile(good, toStoredName(file).c_str(), 0, &error), CT_statusOK);
    const Bytes before = readWholeFile(file);

    OwnedSet broken;
    OwnedSet inner;
    ASSERT_EQ(CTkvs_PutInt(broken, 1, 8, &error), CT_statusOK);
    ASSERT_EQ(CTkvs_PutKVS(broken, 2, inner, &error), CT_statusOK);
    CTkvs_ct held = 0;
    ASSERT_EQ(CTkvs_GetKVS(broken, 2, &held, &error), CT_statusOK);
    ASSERT_EQ(CTkvs_Destroy(held, &error), CT_statusOK);
    EXPECT_EQ(CTkvs_WriteFile(broken, toStoredName(file).c_str(), 0, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadKVS);
    EXPECT_EQ(readWholeFile(file), before);
    EXPECT_EQ(namesBeginningWith(file), std::vector<std::string>{file});

    const std::string fresh = name("fresh.kvs");
    EXPECT_EQ(CTkvs_WriteFile(broken, toStoredName(fresh).c_str(), 0, &error), CT_statusFail);
    EXPECT_TRUE(namesBeginningWith(fresh).empty());
}

// The file is replaced, not the name: permissions stay, and a link keeps
// naming the same file, which receives the new content.
TEST_F(FileOperations, ReplacementKeepsPermissionsAndLinks) {
    namespace fs = std::filesystem;
    OwnedSet kvs;
    CTerror error = CT_errorNone;
    ASSERT_EQ(CTkvs_PutInt(kvs, 1, 7, &error), CT_statusOK);
    const std::string file = name("kept_mode.kvs");
    writeWholeFile(file, {1, 2, 3});
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::perms before = fs::status(file).permissions();
    ASSERT_EQ(CTkvs_WriteFile(kvs, toStoredName(file).c_str(), 0, &error), CT_statusOK);
    EXPECT_EQ(fs::status(file).permissions(), before);
    EXPECT_EQ(readWholeFile(file), kFileImage.write(kvs));

    const std::string link = name("link.kvs");
    std::error_code failed;
    fs::create_symlink(file, link, failed);
    if (failed) GTEST_SKIP() << "no symbolic links here";
    ASSERT_EQ(CTkvs_PutInt(kvs, 2, 8, &error), CT_statusOK);
    ASSERT_EQ(CTkvs_WriteFile(kvs, toStoredName(link).c_str(), 0, &error), CT_statusOK);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readWholeFile(file), kFileImage.write(kvs));
    EXPECT_EQ(namesBeginningWith(file), std::vector<std::string>{file});
}

TEST_F(FileOperations, NullErrorPointerDoesNothing) {
    OwnedSet kvs;
    const std::string file = name("null.kvs");
    EXPECT_EQ(CTkvs_WriteFile(kvs, toStoredName(file).c_str(), 0, nullptr), CT_statusFail);
    EXPECT_FALSE(fileExists(file));
    EXPECT_EQ(CTkvs_ReadFile(kvs, toStoredName(file).c_str(), 0, nullptr), CT_statusFail);
    CTbyte* block = nullptr;
    CTuint length = 0;
    EXPECT_EQ(RYNkvs_WriteToMemory(&block, kvs, &length, nullptr), CT_statusFail);
    EXPECT_EQ(block, nullptr);
}

// Also shows that a device is written in place: a temporary file beside it
// would take the bytes and the write would succeed.
TEST_F(FileOperations, FullDiskFailsTheWrite) {
    // Where /dev/full is missing or accepts bytes, there is nothing to test.
    std::FILE* probe = std::fopen("/dev/full", "wb");
    if (probe == nullptr) GTEST_SKIP() << "no /dev/full";
    const bool refuses = std::fputc('x', probe) == EOF || std::fflush(probe) != 0;
    std::fclose(probe);
    if (!refuses) GTEST_SKIP() << "/dev/full accepts bytes here";
    OwnedSet kvs;
    CTerror error = CT_errorNone;
    ASSERT_EQ(CTkvs_PutInt(kvs, 1, 1, &error), CT_statusOK);
    EXPECT_EQ(CTkvs_WriteFile(kvs, toStoredName("/dev/full").c_str(), 0, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorOpenFailed);
}

// The three ways a set's image or bytes reach a named file, each failing
// with the same error where no file can be written, and touching nothing.
TEST_F(FileOperations, PlacesNoFileCanBeWrittenAtFailEveryWriterAlike) {
    namespace fs = std::filesystem;
    OwnedSet kvs;
    CTerror error = CT_errorNone;
    ASSERT_EQ(CTkvs_PutInt(kvs, 1, 7, &error), CT_statusOK);
    const Bytes image = kFileImage.write(kvs);
    const struct {
        const char* name;
        CTstatus (*write)(CTkvs_ct kvs, const Bytes& image, const std::string& path, CTerror* error);
    } writers[] = {
        {"CTkvs_WriteFile",
         [](CTkvs_ct set, const Bytes&, const std::string& path, CTerror* failed) {
             return CTkvs_WriteFile(set, toStoredName(path).c_str(), 0, failed);
         }},
        {"PAIRSET_WriteImageFile",
         [](CTkvs_ct set, const Bytes&, const std::string& path, CTerror* failed) {
             return PAIRSET_WriteImageFile(set, path.c_str(), failed);
         }},
        {"PAIRSET_WriteFileBytes",
         [](CTkvs_ct, const Bytes& bytes, const std::string& path, CTerror* failed) {
             return PAIRSET_WriteFileBytes(path.c_str(), bytes.data(), bytes.size(), failed);
         }},
    };

    // Removed here, not by the fixture: not every C library removes folders.
    const std::string folder = scratchFileName("folder");
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    ASSERT_TRUE(fs::create_directory(folder));
    const std::string plain = name("plain.kvs");
    writeWholeFile(plain, {1, 2, 3});
    std::vector<std::string> places = {
        folder,                                // a directory
        plain + "/set.kvs",                    // below a file
        name(std::string(300, 'n') + ".kvs"),  // a name longer than any file system takes
    };
    // A device that takes no bytes is written directly, and fails the write.
    if (std::FILE* probe = std::fopen("/dev/full", "wb")) {
        const bool refuses = std::fputc('x', probe) == EOF || std::fflush(probe) != 0;
        std::fclose(probe);
        if (refuses) places.push_back("/dev/full");
    }
    for (const auto& writer : writers) {
        for (const std::string& place : places) {
            error = CT_errorNone;
            EXPECT_EQ(writer.write(kvs, image, place, &error), CT_statusFail) << writer.name << " " << place;
            EXPECT_EQ(error, CT_errorOpenFailed) << writer.name << " " << place;
        }
        EXPECT_TRUE(fs::is_directory(folder)) << writer.name;
        EXPECT_TRUE(fs::is_empty(folder)) << writer.name;
        EXPECT_EQ(readWholeFile(plain), (Bytes{1, 2, 3})) << writer.name;
        EXPECT_EQ(namesBeginningWith(plain), std::vector<std::string>{plain}) << writer.name;
        EXPECT_FALSE(fileExists(places[2])) << writer.name;
    }
    fs::remove_all(folder, ignored);
}

// A set array in the pair at key 1 whose only element is destroyed behind
// the pair's back (or, for a nested set, the nested set itself).
class DestroyedNestedSet : public ::testing::TestWithParam<bool> {};

TEST_P(DestroyedNestedSet, FailsBothWritersInsteadOfWritingHalfAnImage) {
    const bool inArray = GetParam();
    OwnedSet kvs;
    OwnedSet inner;
    CTerror error = CT_errorNone;
    CTkvs_ct held = 0;
    if (inArray) {
        const CTkvs_ct sets[] = {inner};
        ASSERT_EQ(CTkvs_PutKVSArray(kvs, 1, sets, 1, &error), CT_statusOK);
        CTkvs_ct* elements = nullptr;
        CTint count = 0;
        ASSERT_EQ(CTkvs_GetKVSArray(kvs, 1, &elements, &count, &error), CT_statusOK);
        held = elements[0];
    } else {
        ASSERT_EQ(CTkvs_PutKVS(kvs, 1, inner, &error), CT_statusOK);
        ASSERT_EQ(CTkvs_GetKVS(kvs, 1, &held, &error), CT_statusOK);
    }
    ASSERT_EQ(CTkvs_Destroy(held, &error), CT_statusOK);

    const std::string file = scratchFileName("destroyed.kvs");
    EXPECT_EQ(CTkvs_WriteFile(kvs, toStoredName(file).c_str(), 0, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadKVS);
    std::remove(file.c_str());

    CTbyte* block = reinterpret_cast<CTbyte*>(&error);
    CTuint length = 1234;
    EXPECT_EQ(RYNkvs_WriteToMemory(&block, kvs, &length, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorNoMemory);
    EXPECT_EQ(block, reinterpret_cast<CTbyte*>(&error));  // neither result written
    EXPECT_EQ(length, 1234u);

    // The streamed file and the image as bytes (either form) tell the
    // missing set, and hand out nothing.
    EXPECT_EQ(PAIRSET_WriteImageFile(kvs, file.c_str(), &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadKVS);
    EXPECT_FALSE(fileExists(file));
    for (const CTint form : {PAIRSET_FORM_FILE, PAIRSET_FORM_MEMORY}) {
        CTbyte* bytes = reinterpret_cast<CTbyte*>(&error);
        size_t size = 1234;
        EXPECT_EQ(PAIRSET_WriteImage(kvs, form, &bytes, &size, &error), CT_statusFail) << form;
        EXPECT_EQ(error, CT_errorBadKVS) << form;
        EXPECT_EQ(bytes, nullptr) << form;
        EXPECT_EQ(size, 0u) << form;
    }
}

INSTANTIATE_TEST_SUITE_P(Values, DestroyedNestedSet, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& instance) {
                             return std::string(instance.param ? "InSetArray" : "NestedSet");
                         });

// The set holding a chain of `depth` sets, one in the next.
CTkvs_ct nestedChain(int depth) {
    CTerror error = CT_errorNone;
    CTkvs_ct inner = 0;
    CTkvs_Create(&inner, &error);
    for (int level = 0; level < depth; ++level) {
        CTkvs_ct outer = 0;
        CTkvs_Create(&outer, &error);
        CTkvs_PutKVS(outer, 1, inner, &error);
        CTkvs_Destroy(inner, &error);
        inner = outer;
    }
    return inner;
}

// The writers take any nesting, also deeper than the 64 levels they once
// refused, and both forms read it back.
TEST(Writers, AnyNestingIsWrittenAndReadBack) {
    CTerror error = CT_errorNone;
    const CTkvs_ct deep = nestedChain(200);
    for (const ImageForm* form : {&kFileImage, &kMemoryImage}) {
        OwnedSet copy;
        EXPECT_EQ(form->read(copy, form->write(deep), &error), CT_statusOK);
        EXPECT_TRUE(sameContent(copy, deep));
    }
    const std::string file = scratchFileName("deep.kvs");
    EXPECT_EQ(CTkvs_WriteFile(deep, toStoredName(file).c_str(), 0, &error), CT_statusOK);
    OwnedSet fromFile;
    EXPECT_EQ(CTkvs_ReadFile(fromFile, toStoredName(file).c_str(), 0, &error), CT_statusOK);
    EXPECT_TRUE(sameContent(fromFile, deep));
    std::remove(file.c_str());
    CTkvs_Destroy(deep, &error);
}

TEST(Writers, RawPairsNoPutStoresEndTheWalk) {
    CTerror error = CT_errorNone;
    // A number that is no type code: written as its 12 bytes, skipped on reading.
    OwnedSet unknown;
    pairset_internal_InsertPair(unknown, 5, 3, 13, std::malloc(4), &error);
    ASSERT_EQ(error, CT_errorNone);
    const Bytes expected = ImageBuilder().header().u32(1).record(13, 5, 3).bytes();
    EXPECT_EQ(kFileImage.write(unknown), expected);
    EXPECT_EQ(kMemoryImage.write(unknown), expected);

    // A pair under the key that restarts walks (no put stores one): the
    // writers never hand that key back to the walk, so they walk past it
    // instead of starting again; a reader leaves it out, as its put refuses
    // the key.
    OwnedSet reserved;
    ASSERT_EQ(CTkvs_PutInt(reserved, 1, 1, &error), CT_statusOK);
    auto* value = static_cast<CTint*>(std::malloc(sizeof(CTint)));
    *value = 2;
    pairset_internal_InsertPair(reserved, CT_kvsFirstPair, 1, VT_Int, value, &error);
    ASSERT_EQ(error, CT_errorNone);
    const Bytes both =
        ImageBuilder().header().u32(2).record(15, 1, 1).u32(4).u32(1).record(15, CT_kvsFirstPair, 1).u32(4).u32(2).bytes();
    EXPECT_EQ(kFileImage.write(reserved), both);
    EXPECT_EQ(kMemoryImage.write(reserved), both);
    OwnedSet back;
    EXPECT_EQ(kFileImage.read(back, both, &error), CT_statusOK);
    EXPECT_EQ(pairsOf(back), (std::vector<PairInfo>{{1, VT_Int, 1}}));
}

TEST(Writers, MemoryWriterChecksItsArguments) {
    OwnedSet kvs;
    CTerror error = CT_errorNone;
    CTbyte* block = nullptr;
    CTuint length = 0;
    EXPECT_EQ(RYNkvs_WriteToMemory(&block, kNoSuchSet, &length, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadKVS);
    EXPECT_EQ(RYNkvs_WriteToMemory(nullptr, kvs, &length, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadArgument);
    EXPECT_EQ(RYNkvs_WriteToMemory(&block, kvs, nullptr, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadArgument);
    EXPECT_EQ(RYNkvs_FreeBuffer(nullptr), CT_statusOK);

    // The image as bytes: every output is needed, and the form must be one.
    const struct {
        const char* what;
        CTkvs_ct kvs;
        CTint form;
        bool bytes;
        bool length;
        CTerror error;
    } cases[] = {
        {"no such set", kNoSuchSet, PAIRSET_FORM_FILE, true, true, CT_errorBadKVS},
        {"no such form", kvs, 0, true, true, CT_errorBadArgument},
        {"no such form", kvs, 3, true, true, CT_errorBadArgument},
        {"no bytes", kvs, PAIRSET_FORM_FILE, false, true, CT_errorBadArgument},
        {"no length", kvs, PAIRSET_FORM_MEMORY, true, false, CT_errorBadArgument},
    };
    for (const auto& c : cases) {
        CTbyte* bytes = nullptr;
        size_t size = 0;
        EXPECT_EQ(PAIRSET_WriteImage(c.kvs, c.form, c.bytes ? &bytes : nullptr, c.length ? &size : nullptr, &error),
                  CT_statusFail)
            << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(bytes, nullptr) << c.what;
    }
    CTbyte* bytes = nullptr;
    size_t size = 0;
    EXPECT_EQ(PAIRSET_WriteImage(kvs, PAIRSET_FORM_FILE, &bytes, &size, nullptr), CT_statusFail);
    EXPECT_EQ(bytes, nullptr);
}

TEST(Writers, LeaveTheWalkPastTheLastPair) {
    OwnedSet kvs;
    CTerror error = CT_errorNone;
    ASSERT_EQ(CTkvs_PutInt(kvs, 1, 1, &error), CT_statusOK);
    ASSERT_EQ(CTkvs_PutInt(kvs, 2, 2, &error), CT_statusOK);
    kMemoryImage.write(kvs);
    CTsymbol walk = 0;
    CTsymbol key = 0;
    CTint type = 0;
    CTint count = 0;
    EXPECT_EQ(CTkvs_GetNext(kvs, &walk, &key, &type, &count, &error), CT_statusWarning);
    EXPECT_EQ(error, CT_errorNoMorePairs);
}

}  // namespace
