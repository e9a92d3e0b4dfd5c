// SPDX-License-Identifier: MIT
#include "image_layout.h"

#include <cstring>

#include "core/value_types.h"

namespace pairset::serialize {

// Thirteen bytes with the terminating zero, so a header check compares exactly kHeaderSize bytes,
// the zero included.
const CTbyte kHeaderText[kHeaderSize] = {'K', 'V', 'S', 'E', 'T', ' ', 'H', 'E', 'A', 'D', 'E', 'R', 0};

namespace {

// The image width of a char value: a 4-byte slot in the file, its 2 bytes in memory.
constexpr uint32_t kWideCharWidth = 4;
constexpr uint32_t kNarrowCharWidth = 2;

}  // namespace

// Fields in ImageForm's order: the file reader leaves out a pair whose put is refused instead of
// stopping, and a failed text allocation reads as CT_errorNoMemory.
const ImageForm kFileForm{
    kWideCharWidth,
    false,
    CT_errorBadFileHeader,
    CT_errorNoMemory,
    false,
    false,
    CT_errorOpenFailed,     // the stream took less than it was given
};

// The memory form puts a mark byte ahead of each text unit, reports header and text-allocation
// trouble alike as CT_errorBadImage, and stops at the first refused put.
const ImageForm kMemoryForm{
    kNarrowCharWidth,
    true,
    CT_errorBadImage,
    CT_errorBadImage,
    true,
    true,
    CT_errorNoMemory,       // the buffer could not grow
};

// memcpy reads the element whatever its alignment; any width other than 1 or 2 is read as 4 bytes,
// so callers split wider units into words first.
uint32_t readNativeWord(const CTbyte* stored, uint32_t width) {
    switch (width) {
        case 1: return *stored;
        case 2: {
            uint16_t word;
            std::memcpy(&word, stored, sizeof word);
            return word;
        }
        default: {
            uint32_t word;
            std::memcpy(&word, stored, sizeof word);
            return word;
        }
    }
}

namespace {

using core::ValueKind;

// Example: an 8-byte unit gives 2 words of 4 bytes; a 2-byte char gives imageWidth 4 in the file
// form and 2 in the memory form, with 1 word either way.
constexpr BodyLayout fixedLayout(uint32_t width, bool repeated, uint32_t charWidth) {
    // A 16-bit character is the only value whose image width differs by form.
    const uint32_t imageWidth = width == 2 ? charWidth : width;
    const uint32_t words = width > 4 ? width / 4 : 1;
    return BodyLayout{UnitShape::Fixed, repeated, false, width, imageWidth, words};
}

// The value is cut to width bytes, so a 4-byte image slot decoded into a 2-byte char keeps only
// its low half.
void writeNativeWord(CTbyte* stored, uint32_t width, uint32_t value) {
    switch (width) {
        case 1: *stored = static_cast<CTbyte>(value); break;
        case 2: {
            const auto word = static_cast<uint16_t>(value);
            std::memcpy(stored, &word, sizeof word);
            break;
        }
        default: std::memcpy(stored, &value, sizeof value); break;
    }
}

}  // namespace

namespace {

// The layout of every type code for one width of a char value: the only
// thing about a form that the layout depends on.
constexpr LayoutTable buildLayouts(uint32_t charWidth) {
    // Zero-initialised, so every code with no value type stays unknown and findBodyLayout refuses
    // it.
    LayoutTable table{};
    for (const core::ValueType* type = core::valueTypesBegin(); type != core::valueTypesEnd(); ++type) {
        const auto code = static_cast<size_t>(type->code);
        table.known[code] = true;
        BodyLayout& layout = table.layouts[code];
        switch (type->kind) {
            case ValueKind::Scalar: layout = fixedLayout(type->elementWidth, false, charWidth); break;
            case ValueKind::Range: layout = fixedLayout(sizeof(CTirange), false, charWidth); break;
            case ValueKind::Array: layout = fixedLayout(type->elementWidth, true, charWidth); break;
            // Text layouts leave imageWidth and wordCount at 0: each text unit is sized by its own
            // unit count.
            case ValueKind::String: layout = BodyLayout{UnitShape::Text, false, false, sizeof(CTchar*), 0, 0}; break;
            case ValueKind::StringArray:
                layout = BodyLayout{UnitShape::Text, true, false, sizeof(CTchar*), 0, 0};
                break;
            case ValueKind::NestedSet: layout = BodyLayout{UnitShape::Set, false, false, sizeof(CTkvs_ct), 0, 0}; break;
            // Only a set array is nullable: its element may say "no set", while a nested set
            // always carries an image.
            case ValueKind::SetArray: layout = BodyLayout{UnitShape::Set, true, true, sizeof(CTkvs_ct), 0, 0}; break;
        }
    }
    return table;
}

// Looked up once per record by every writer and reader: built by the compiler.
constexpr LayoutTable kWideCharLayouts = buildLayouts(kWideCharWidth);
constexpr LayoutTable kNarrowCharLayouts = buildLayouts(kNarrowCharWidth);

}  // namespace

// Any form whose charWidth is not 2 gets the wide-char table.
const LayoutTable& layoutTable(const ImageForm& form) {
    return form.charWidth == kNarrowCharWidth ? kNarrowCharLayouts : kWideCharLayouts;
}

bool findBodyLayout(int32_t code, const ImageForm& form, BodyLayout& layout) {
    const BodyLayout* found = findBodyLayout(code, layoutTable(form));
    if (found == nullptr) return false;
    layout = *found;
    return true;
}

// Example: a 4-byte value in either form needs 8 bytes; an empty text needs 4 in the file form and
// 5 in the memory form; a set unit needs just its lead.
uint32_t minimumUnitBytes(const BodyLayout& layout, const ImageForm& form) {
    switch (layout.shape) {
        case UnitShape::Fixed: return 4 + layout.imageWidth;
        case UnitShape::Text: return (form.textMark ? 1 : 0) + 4;
        case UnitShape::Set: return 4;
    }
    return 4;
}

// image must have room for count * (4 + imageWidth) bytes.
void encodeFixedUnits(const BodyLayout& layout, const CTbyte* stored, size_t count, CTbyte* image) {
    const size_t unitBytes = 4 + layout.imageWidth;
    if (layout.storedWidth == 4 && layout.imageWidth == 4) {
        // The common case, one 32-bit word per unit, in a loop of its own.
        for (size_t i = 0; i < count; ++i, stored += 4, image += unitBytes) {
            storeLittle32(image, 4);
            storeLittle32(image + 4, readNativeWord(stored, 4));
        }
        return;
    }
    // Each stored word is written as imageWord bytes; for a file char, 2 stored bytes become 4
    // image bytes, the top two zero.
    const uint32_t storedWord = layout.storedWidth / layout.wordCount;
    const uint32_t imageWord = layout.imageWidth / layout.wordCount;
    for (size_t i = 0; i < count; ++i) {
        CTbyte* out = image + i * unitBytes;
        storeLittle32(out, layout.imageWidth);
        out += 4;
        for (uint32_t w = 0; w < layout.wordCount; ++w, stored += storedWord) {
            const uint32_t value = readNativeWord(stored, storedWord);
            // Low byte first whatever the host's order, so the image matches on every platform.
            for (uint32_t b = 0; b < imageWord; ++b) *out++ = static_cast<CTbyte>(value >> (8 * b));
        }
    }
}

// The size field is never read, so a wrong one in an image changes nothing decoded.
void decodeFixedUnits(const BodyLayout& layout, const CTbyte* image, size_t count, CTbyte* stored) {
    const size_t unitBytes = 4 + layout.imageWidth;
    if (layout.storedWidth == 4 && layout.imageWidth == 4) {
        for (size_t i = 0; i < count; ++i, stored += 4, image += unitBytes) {
            writeNativeWord(stored, 4, loadLittle32(image + 4));
        }
        return;
    }
    const uint32_t storedWord = layout.storedWidth / layout.wordCount;
    const uint32_t imageWord = layout.imageWidth / layout.wordCount;
    for (size_t i = 0; i < count; ++i) {
        const CTbyte* in = image + i * unitBytes + 4;
        for (uint32_t w = 0; w < layout.wordCount; ++w, stored += storedWord) {
            uint32_t value = 0;
            // Little-endian bytes rebuild the word; writeNativeWord then keeps only storedWord
            // bytes of it.
            for (uint32_t b = 0; b < imageWord; ++b) value |= static_cast<uint32_t>(*in++) << (8 * b);
            writeNativeWord(stored, storedWord, value);
        }
    }
}

}  // namespace pairset::serialize
