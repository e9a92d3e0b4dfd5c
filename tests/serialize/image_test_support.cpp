// SPDX-License-Identifier: MIT
#include "image_test_support.h"

#include <cstdio>
#include <gtest/gtest.h>

#include "pairset.hpp"

// The create's error is not looked at; a failed create leaves the handle at 0.
OwnedSet::OwnedSet() {
    CTerror error = CT_errorNone;
    CTkvs_Create(&handle_, &error);
}

OwnedSet::~OwnedSet() {
    CTerror error = CT_errorNone;
    CTkvs_Destroy(handle_, &error);
}

// Copies UTF-16 code units one for one up to the first zero unit, without combining or checking
// surrogates.
Text text(const char16_t* units) {
    Text out;
    for (; *units != 0; ++units) out.push_back(static_cast<CTchar>(*units));
    return out;
}

// 12 characters plus a terminating zero byte: 13 bytes.
ImageBuilder& ImageBuilder::header() {
    for (char c : std::string("KVSET HEADER")) bytes_.push_back(static_cast<CTbyte>(c));
    bytes_.push_back(0);
    return *this;
}

ImageBuilder& ImageBuilder::u8(uint8_t value) {
    bytes_.push_back(value);
    return *this;
}

ImageBuilder& ImageBuilder::u16(uint16_t value) {
    bytes_.push_back(static_cast<CTbyte>(value));
    bytes_.push_back(static_cast<CTbyte>(value >> 8));
    return *this;
}

// Least significant byte first: 0x1234 becomes 34 12 00 00.
ImageBuilder& ImageBuilder::u32(uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<CTbyte>(value >> shift));
    return *this;
}

ImageBuilder& ImageBuilder::raw(const Bytes& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

// Every record head is 12 bytes: three little-endian words.
ImageBuilder& ImageBuilder::record(uint32_t code, uint32_t key, uint32_t count) {
    return u32(code).u32(key).u32(count);
}

// Must run inside a test, as it reads the current test's info. Parameterized names contain '/',
// which is replaced so the file stays in the working directory: e.g.
// serialize_Layouts_RecordBytes_FileAndMemoryHoldTheSameRecord_RangeCountsTwo_write.kvs.
std::string scratchFileName(const std::string& suffix) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("serialize_") + info->test_suite_name() + "_" + info->name() + "_" + suffix;
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    return name;
}

Text toStoredName(const std::string& narrow) {
    Text out;
    // Each byte is widened through unsigned char so bytes above 0x7F do not become negative units;
    // no multibyte decoding is done.
    for (char c : narrow) out.push_back(static_cast<CTchar>(static_cast<unsigned char>(c)));
    return out;
}

bool fileExists(const std::string& name) {
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

// A missing or unreadable file gives an empty result, the same as an empty file, which is why the
// golden test asserts on emptiness.
Bytes readWholeFile(const std::string& name) {
    Bytes bytes;
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) return bytes;
    CTbyte chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    return bytes;
}

void writeWholeFile(const std::string& name, const Bytes& bytes) {
    std::FILE* file = std::fopen(name.c_str(), "wb");
    // ASSERT in a void function returns from it at once, so nothing is written when the open
    // fails.
    ASSERT_NE(file, nullptr) << name;
    // fwrite is skipped for no bytes, where data() need not point anywhere.
    if (!bytes.empty()) {
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    }
    std::fclose(file);
}

// Copies the block so it can be given back at once; a failed write yields an empty result
// alongside the test failures.
Bytes memoryBlock(CTkvs_ct kvs) {
    CTbyte* block = nullptr;
    CTuint length = 0;
    CTerror error = CT_errorNone;
    EXPECT_EQ(RYNkvs_WriteToMemory(&block, kvs, &length, &error), CT_statusOK);
    EXPECT_EQ(error, CT_errorNone);
    Bytes bytes;
    if (block != nullptr) bytes.assign(block, block + length);
    RYNkvs_FreeBuffer(block);
    return bytes;
}

// Drops the two leading words and the trailing word; a block shorter than those 12 bytes gives an
// empty image. The 29-byte empty block leaves its 17-byte image.
Bytes withoutEnvelope(const Bytes& block) {
    if (block.size() < 12) return {};
    return Bytes(block.begin() + 8, block.end() - 4);
}

namespace {

// Goes through a real scratch file and reads it back, so the bytes are exactly those
// CTkvs_WriteFile put on disk; the file is removed afterwards.
Bytes writeFileImage(CTkvs_ct kvs) {
    const std::string name = scratchFileName("write.kvs");
    CTerror error = CT_errorNone;
    EXPECT_EQ(CTkvs_WriteFile(kvs, toStoredName(name).c_str(), 0, &error), CT_statusOK);
    EXPECT_EQ(error, CT_errorNone);
    Bytes bytes = readWholeFile(name);
    std::remove(name.c_str());
    return bytes;
}

CTstatus readFileImage(CTkvs_ct kvs, const Bytes& image, CTerror* error) {
    const std::string name = scratchFileName("read.kvs");
    writeWholeFile(name, image);
    const CTstatus status = CTkvs_ReadFile(kvs, toStoredName(name).c_str(), 0, error);
    std::remove(name.c_str());
    return status;
}

Bytes writeMemoryImage(CTkvs_ct kvs) { return withoutEnvelope(memoryBlock(kvs)); }

bool writeThroughFunction(CTkvs_ct kvs, const std::string& file) {
    CTerror error = CT_errorNone;
    return CTkvs_WriteFile(kvs, toStoredName(file).c_str(), 0, &error) == CT_statusOK;
}

bool writeThroughObject(CTkvs_ct kvs, const std::string& file) {
    KVSet set(kvs, false);
    try {
        set.write(file.c_str());
        return true;
    } catch (const KVSetException&) {
        return false;
    }
}

// The length is narrowed to CTuint, which suffices for the images these tests build.
CTstatus readMemoryImage(CTkvs_ct kvs, const Bytes& image, CTerror* error) {
    return RYNkvs_ReadFromMemory(kvs, image.data(), static_cast<CTuint>(image.size()), error);
}

}  // namespace

const FileWriter kFileWriters[2] = {{"Function", writeThroughFunction}, {"Object", writeThroughObject}};

const ImageForm kFileImage{"File", writeFileImage, readFileImage};
const ImageForm kMemoryImage{"Memory", writeMemoryImage, readMemoryImage};

// Walks from CT_kvsFirstPair until GetNext stops returning OK, so any failure along the way ends
// the list early as well as the normal end.
std::vector<PairInfo> pairsOf(CTkvs_ct kvs) {
    std::vector<PairInfo> pairs;
    CTsymbol walk = CT_kvsFirstPair;
    PairInfo pair{};
    CTerror error = CT_errorNone;
    while (CTkvs_GetNext(kvs, &walk, &pair.key, &pair.type, &pair.count, &error) == CT_statusOK) {
        pairs.push_back(pair);
    }
    return pairs;
}

// False also when the match call itself fails, not only when the sets differ.
bool sameContent(CTkvs_ct first, CTkvs_ct second) {
    CTbool same = CT_boolFalse;
    CTerror error = CT_errorNone;
    return CTkvs_Match(first, second, &same, &error) == CT_statusOK && same == CT_boolTrue;
}
