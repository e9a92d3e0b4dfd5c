/* SPDX-License-Identifier: MIT */
// Helpers shared by the image tests: owned sets, 16-bit text, byte-image
// builders, and the two image forms behind one interface.
#ifndef PAIRSET_TESTS_SERIALIZE_IMAGE_TEST_SUPPORT_H
#define PAIRSET_TESTS_SERIALIZE_IMAGE_TEST_SUPPORT_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "pairset.h"

using Bytes = std::vector<CTbyte>;
using Text = std::basic_string<CTchar>;

// A set created for the test and destroyed with it.
class OwnedSet {
public:
    OwnedSet();
    ~OwnedSet();
    OwnedSet(const OwnedSet&) = delete;
    OwnedSet& operator=(const OwnedSet&) = delete;
    operator CTkvs_ct() const { return handle_; }

private:
    CTkvs_ct handle_ = 0;
};

// UTF-16 literal to the stored text type (wchar_t on Windows).
Text text(const char16_t* units);

// Little-endian image bytes, field by field.
class ImageBuilder {
public:
    ImageBuilder& header();
    ImageBuilder& u8(uint8_t value);
    ImageBuilder& u16(uint16_t value);
    ImageBuilder& u32(uint32_t value);
    ImageBuilder& raw(const Bytes& bytes);
    // type code, key, count
    ImageBuilder& record(uint32_t code, uint32_t key, uint32_t count);
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

// A file name for this test alone (the test's name and a suffix), in the
// working directory; removed again by NameCleanup.
std::string scratchFileName(const std::string& suffix);
Text toStoredName(const std::string& narrow);
bool fileExists(const std::string& name);
Bytes readWholeFile(const std::string& name);
void writeWholeFile(const std::string& name, const Bytes& bytes);

// The complete block RYNkvs_WriteToMemory returns, copied and given back.
Bytes memoryBlock(CTkvs_ct kvs);
// A block without its envelope: the image the reader takes.
Bytes withoutEnvelope(const Bytes& block);

// One image form: how a test writes a set into it and reads bytes back.
struct ImageForm {
    const char* name;
    // The set image alone (a memory block without its envelope).
    Bytes (*write)(CTkvs_ct kvs);
    CTstatus (*read)(CTkvs_ct kvs, const Bytes& image, CTerror* error);
};
extern const ImageForm kFileImage;
extern const ImageForm kMemoryImage;

// The two ways a program writes a set to a named file: the C function and
// the object layer's KVSet::write. True when the write succeeded.
struct FileWriter {
    const char* name;
    bool (*write)(CTkvs_ct kvs, const std::string& file);
};
extern const FileWriter kFileWriters[2];
inline void PrintTo(const FileWriter& writer, std::ostream* out) { *out << writer.name; }

// Keys and type codes of a set in walk order.
struct PairInfo {
    CTsymbol key;
    CTint type;
    CTint count;
    bool operator==(const PairInfo& other) const {
        return key == other.key && type == other.type && count == other.count;
    }
};
std::vector<PairInfo> pairsOf(CTkvs_ct kvs);

// Same pairs, same order, same values; nested sets by content.
bool sameContent(CTkvs_ct first, CTkvs_ct second);

#endif
