/* SPDX-License-Identifier: MIT */
// The byte layout of a set image, shared by the file image and the memory
// image, by their writers and by their readers.
//
// Every integer is 32 bits wide and little-endian, and is written and read
// byte by byte, so an image is the same whatever platform wrote it. Fields
// follow one another without gaps or alignment.
//
// Set image
//   13 bytes  "KVSET HEADER" and one zero byte
//    4        pair count, signed; below 1 the image ends here
//             one pair record per pair, in list order
//
// Pair record
//    4        type code (KvsType)
//    4        key
//    4        count: 1 for a scalar, a string or a nested set, 2 for a range,
//             the element count for an array
//             body, by type code (below). A number that is no type code has
//             no body: its record is these 12 bytes.
//
// Body: one unit, or `count` units for an array, each unit one of
//   fixed     4 size field holding the unit's width, then the unit: a 4-byte
//             value; a range as lower then upper bound; one byte of a byte
//             array; a char as a 4-byte slot with the character in its low
//             half (file) or as its 2 bytes (memory). The size field is
//             written for the eye only: readers skip it, the type code alone
//             fixes the width.
//   text      memory image only: 1 byte holding 4, skipped by the reader;
//             4 unit count, the terminating zero unit included, 0 for no
//             text; then one 4-byte slot per 16-bit unit, the unit in the
//             low half, the terminator written like the others.
//   set       4 lead: 0 when a complete set image of the nested set follows;
//             4 for an element of a set array that holds no set. A nested
//             set (code 61) always has an image; readers skip its lead.
//
//   fixed:  codes 11-28 (scalars), 60 (range), 101-107, 109-113, 115-120 (arrays)
//   text:   62 (string), 114 (string array)
//   set:    61 (nested set), 108 (set array)
//
// The memory block wraps the top-level image, never a nested one:
//    4 start mark 0xC0DEA1DA, 4 length of the whole block including both
//    marks, the image, 4 end mark 0xA138DAD0.
//
// An image carries no version, length or checksum: its end is found only by
// counting records, and nothing after the last record is read.
#ifndef PAIRSET_SERIALIZE_IMAGE_LAYOUT_H
#define PAIRSET_SERIALIZE_IMAGE_LAYOUT_H

#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pairset.h"
#include "pairset_ext.h"

namespace pairset::core {
struct KvsSet;
}

namespace pairset::serialize {

constexpr size_t kHeaderSize = 13;
extern const CTbyte kHeaderText[kHeaderSize];

// The readers follow nesting to any depth: they keep their levels on the
// heap, and each level takes at least 32 bytes of the image, so the memory
// for them is bounded by the image's size, as the writers' output is.
constexpr int kAnyNestingDepth = INT_MAX;

// The lead of a set unit.
constexpr uint32_t kSetFollows = 0;
constexpr uint32_t kNoSet = 4;

// The byte ahead of every text unit in the memory image.
constexpr CTbyte kTextMark = 4;
// The envelope of a memory block: start mark and length ahead of the
// image, the end mark after it.
constexpr uint32_t kStartMark = 0xC0DEA1DA;
constexpr uint32_t kEndMark = 0xA138DAD0;
constexpr size_t kEnvelopeHead = 8;

// What sets the file image and the memory image apart, and how each one's
// reader and writer report trouble.
struct ImageForm {
    uint32_t charWidth;         // bytes of a char value after its size field
    bool textMark;              // a kTextMark byte ahead of each text unit
    CTerror badHeader;          // the reader's error for a wrong header text
    CTerror textNoMemory;       // the reader's error when a text buffer cannot be allocated
    bool failedPutStops;        // a refused put ends the read (else the pair is left out)
    bool setArrayFailsNoMemory; // a set-array record failing part-way reads as CT_errorNoMemory
    CTerror writeFailed;        // the writer's error when its output refuses bytes
};

extern const ImageForm kFileForm;
extern const ImageForm kMemoryForm;

enum class UnitShape : uint8_t { Fixed, Text, Set };

// How the value of one type code lies in an image of one form.
struct BodyLayout {
    UnitShape shape;
    bool repeated;          // an array: `count` units; otherwise one
    bool nullable;          // a set unit may say "no set"
    uint32_t storedWidth;   // bytes of one unit in the value a get hands out
    uint32_t imageWidth;    // fixed: bytes of the unit after its size field
    uint32_t wordCount;     // fixed: 32-bit (or narrower) words per unit
};

// One stored element of 1, 2 or 4 bytes, in the machine's order, widened.
uint32_t readNativeWord(const CTbyte* stored, uint32_t width);

// False for a number that is no type code.
bool findBodyLayout(int32_t code, const ImageForm& form, BodyLayout& layout);

// The layouts of every type code in one form, for a caller that looks up
// record after record: what findBodyLayout reads, as a table.
constexpr size_t kLayoutCodes = VT_TimeArray + 1;
struct LayoutTable {
    bool known[kLayoutCodes];
    BodyLayout layouts[kLayoutCodes];
};
const LayoutTable& layoutTable(const ImageForm& form);

// The layout of code in the table, or nullptr for a number that is no type code.
inline const BodyLayout* findBodyLayout(int32_t code, const LayoutTable& table) {
    if (code < 0 || code >= static_cast<int32_t>(kLayoutCodes) || !table.known[code]) return nullptr;
    return &table.layouts[code];
}

// The fewest image bytes one unit can take: what an element count must
// leave room for before anything is allocated for it.
uint32_t minimumUnitBytes(const BodyLayout& layout, const ImageForm& form);

// count fixed units, each with its size field: 4 + imageWidth bytes apiece.
void encodeFixedUnits(const BodyLayout& layout, const CTbyte* stored, size_t count, CTbyte* image);
// The size fields are skipped; narrower stored words take the low bytes.
void decodeFixedUnits(const BodyLayout& layout, const CTbyte* image, size_t count, CTbyte* stored);

inline void storeLittle32(CTbyte* out, uint32_t value) {
    out[0] = static_cast<CTbyte>(value);
    out[1] = static_cast<CTbyte>(value >> 8);
    out[2] = static_cast<CTbyte>(value >> 16);
    out[3] = static_cast<CTbyte>(value >> 24);
}

inline uint32_t loadLittle32(const CTbyte* in) {
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
           static_cast<uint32_t>(in[3]) << 24;
}

// Where a writer puts bytes: a stream or a growable buffer.
class ImageSink {
public:
    virtual bool append(const CTbyte* bytes, size_t count) = 0;
    // Room for the next count bytes, to be filled in place, when the sink is
    // memory; nullptr when they must be appended.
    virtual CTbyte* space(size_t count) = 0;

protected:
    ~ImageSink() = default;
};

// Where a reader takes bytes from: a stream or a bounded memory range.
class ImageSource {
public:
    // Fails, consuming what it may, when fewer than count bytes are left.
    virtual bool take(CTbyte* out, size_t count) = 0;
    // True when at least count more bytes can be taken. A stream finds
    // out by reading them ahead, so it never needs to know its size.
    virtual bool holds(uint64_t count) = 0;
    // True when holds() failed for want of memory to read ahead into.
    virtual bool outOfMemory() const { return false; }
    // The next count bytes in place, consumed, when the source is memory;
    // nullptr (nothing consumed) when they must be taken.
    virtual const CTbyte* view(size_t count) = 0;

protected:
    ~ImageSource() = default;
};

// Appends the image of the set: header, pair count and one record per pair,
// walked with CTkvs_GetNext and fetched with the typed gets. Stops at the
// first failure: a get that fails (a nested set that no longer exists among
// them), the sink refusing bytes (form.writeFailed), or no memory for the
// work stack that nested sets are written from (CT_errorNoMemory). Any
// nesting depth is written.
CTstatus writeSetImage(ImageSink& sink, const ImageForm& form, CTkvs_ct kvs, CTerror* error);
// The same for a set the caller holds and has validated.
CTstatus writeSetImage(ImageSink& sink, const ImageForm& form, core::KvsSet& set, CTerror* error);

// The bytes writeSetImage will append for the set as it stands: what a
// buffer for the image is sized from. False when there was no memory to
// measure them.
bool setImageBytes(core::KvsSet& set, const ImageForm& form, uint64_t& bytes);

// One step of a key path: the key of a record, and for a set array the
// element being read (-1 otherwise).
using PathStep = PAIRSET_PathStep;

// Where and why a read stopped, beside the error code it reported: for a
// person looking at a broken image, never part of the exported interface.
// The outermost steps of a failure's key path that are kept. A fixed size
// keeps the per-thread record of the last read free of a destructor: a
// thread-local object with one registers it, on the thread's first read,
// with memory the C library may not have, and it ends the process when it
// has none.
constexpr size_t kKeptPathSteps = PAIRSET_READ_PATH_STEPS;

struct ReadFailure {
    const char* reason = nullptr;  // a short text; null when nothing failed
    uint64_t offset = 0;           // of the field or record, from the image's first byte
    PathStep path[kKeptPathSteps] = {};  // the records enclosing the failure, outermost first
    size_t pathLength = 0;         // steps kept in path
    size_t depth = 0;              // records enclosing the failure, kept in path or not
};

// Reads one image into the set, merging through the typed puts; pairs put
// before a failure stay. A nested image is read straight into the new set
// that its pair keeps: each nested set takes one handle, in the order in
// which the nested images begin, and no temporary set or copy is made (so
// the handles that such temporaries and copies took before are not taken). Every field is checked against the bytes left: an
// image that ends inside a record, a count that the bytes left cannot hold
// or a nesting deeper than maxDepth gives CT_errorBadImage. When a read
// fails, lastReadOnThisThread says where and why it stopped.
// A reader whose consumer walks sets by recursion may ask for a bound.
CTstatus readSetImage(ImageSource& source, const ImageForm& form, CTkvs_ct kvs, CTerror* error,
                      int maxDepth = kAnyNestingDepth);

// The outcome of the last readSetImage on the calling thread, kept for
// PAIRSET_GetLastReadFailure: every read replaces it.
struct LastRead {
    bool failed = false;
    CTerror error = CT_errorNone;
    const ImageForm* form = nullptr;
    ReadFailure failure;
};
const LastRead& lastReadOnThisThread();
// Starts the record of a new read on this thread, of an image in form, or
// of the JSON form (nullptr): nothing failed yet.
LastRead& startRead(const ImageForm* form);

// Records the outcome of a check of an image that reads it into no set (the
// image walker's) as the outcome of a read on this thread.
void noteReadOutcome(const ImageForm& form, bool failed, CTerror error, const ReadFailure& failure);

}  // namespace pairset::serialize

#endif
