// SPDX-License-Identifier: MIT
// libbson: a set is a document keyed by the entries' 8 hex digits; texts are
// UTF-8 strings, symbol arrays BSON arrays of int32 (the bits of each
// uint32), bools and ints their BSON types, nested sets embedded documents.
// The reader takes the bytes as untrusted: bson_validate first.
#include <bson/bson.h>

#include "call_setup.h"
#include "harness.h"
#include "peers.h"

namespace bench {
namespace {

// BSON arrays are documents keyed "0", "1", ...
void appendInt32Array(bson_t* parent, const char* key, const int32_t* values, std::size_t count) {
    // The array is a child document opened on the parent. The parent must not be appended to until
    // the matching end call.
    bson_t array;
    bson_append_array_begin(parent, key, -1, &array);
    for (std::size_t i = 0; i < count; ++i) {
        char digits[16];
        const char* index = nullptr;
        // bson_uint32_to_string points index either at a prepared string or at digits, and returns
        // the length. Passing that length spares bson_append_int32 a strlen.
        const std::size_t length = bson_uint32_to_string(static_cast<uint32_t>(i), &index, digits, sizeof digits);
        bson_append_int32(&array, index, static_cast<int>(length), values[i]);
    }
    bson_append_array_end(parent, &array);
}

// Builds one document element per entry in entry order, recursing into nested entries with the
// same function.
void appendEntries(bson_t* document, const std::vector<Entry>& entries) {
    for (const Entry& entry : entries) {
        const char* key = entry.hexKey.c_str();
        switch (entry.kind) {
            case Entry::Kind::Text:
                bson_append_utf8(document, key, -1, entry.text.data(), static_cast<int>(entry.text.size()));
                break;
            case Entry::Kind::Symbols:
                // Symbols are stored as int32 values carrying the same 32 bits. The reader casts
                // them back to uint32, so no value changes.
                appendInt32Array(document, key, reinterpret_cast<const int32_t*>(entry.symbols.data()),
                                 entry.symbols.size());
                break;
            case Entry::Kind::Bool:
                // Any nonzero number is stored as true.
                bson_append_bool(document, key, -1, entry.number != 0);
                break;
            case Entry::Kind::Int:
                bson_append_int32(document, key, -1, entry.number);
                break;
            // The nested document stays open while its entries are appended. It is closed before
            // the next sibling is added.
            case Entry::Kind::Nested: {
                bson_t nested;
                bson_append_document_begin(document, key, -1, &nested);
                appendEntries(&nested, entry.nested);
                bson_append_document_end(document, &nested);
                break;
            }
        }
    }
}

// Each element becomes a PairHash of its key's symbol followed by its value's units, and all pairs
// are folded into one SetSum. The memory bench compares this result with contentChecksum.
uint64_t sumOfDocument(bson_iter_t* iter) {
    SetSum set;
    while (bson_iter_next(iter)) {
        PairHash pair;
        pair.add(symbolOfHexKey(bson_iter_key(iter)));
        switch (bson_iter_type(iter)) {
            case BSON_TYPE_UTF8: {
                uint32_t length = 0;
                const char* text = bson_iter_utf8(iter, &length);
                for (uint32_t unit = 0; unit < length; ++unit) pair.add(static_cast<unsigned char>(text[unit]));
                break;
            }
            case BSON_TYPE_ARRAY: {
                bson_iter_t elements;
                require(bson_iter_recurse(iter, &elements), "bson array");
                // A copy of the iterator counts the elements first, so the count is hashed before
                // the elements. The FlexBuffers reader follows the same order.
                bson_iter_t counting = elements;
                uint64_t count = 0;
                while (bson_iter_next(&counting)) ++count;
                pair.add(count);
                while (bson_iter_next(&elements)) pair.add(static_cast<uint32_t>(bson_iter_int32(&elements)));
                break;
            }
            case BSON_TYPE_BOOL:
                pair.add(bson_iter_bool(iter) ? 1 : 0);
                break;
            case BSON_TYPE_INT32:
                pair.add(static_cast<uint32_t>(bson_iter_int32(iter)));
                break;
            case BSON_TYPE_DOCUMENT: {
                bson_iter_t nested;
                require(bson_iter_recurse(iter, &nested), "bson document");
                // A nested document contributes its own set sum as one value of the pair.
                pair.add(sumOfDocument(&nested));
                break;
            }
            default:
                // Any type the writer never produces fails the walk through require.
                require(false, "bson walk: a type the content does not hold");
        }
        set.add(pair);
    }
    return set.value();
}

// The image's bytes, owned by the caller (bson_free).
uint8_t* contentImage(uint32_t* length) {
    bson_t document;
    bson_init(&document);
    appendEntries(&document, callSetupContent());
    // With steal set to true, the call hands back the document's buffer and length. The caller
    // releases it with bson_free.
    return bson_destroy_with_steal(&document, true, length);
}

// A document over untrusted bytes, checked whole before anything is read.
void openValidated(bson_t* document, const uint8_t* bytes, std::size_t length) {
    // The document is laid over the caller's bytes without a copy. It fails if length disagrees
    // with the document's length header.
    require(bson_init_static(document, bytes, length), "bson length");
    std::size_t offset = 0;
    // Even with no extra flags, validation walks the whole structure. A failure is reported
    // through require, and offset is never read.
    require(bson_validate(document, BSON_VALIDATE_NONE, &offset), "bson_validate");
}

}  // namespace

uint64_t bsonRoundTrip() {
    uint32_t length = 0;
    uint8_t* image = contentImage(&length);
    bson_t document;
    openValidated(&document, image, length);
    bson_iter_t iter;
    require(bson_iter_init(&iter, &document), "bson iter");
    const uint64_t sum = sumOfDocument(&iter);
    // The image is freed only after the walk, because document and iter read straight from its
    // bytes.
    bson_free(image);
    return sum;
}

std::vector<uint8_t> bsonImage() {
    uint32_t length = 0;
    uint8_t* bytes = contentImage(&length);
    // The bytes are copied into a vector so the caller owns an ordinary container, and the libbson
    // buffer is freed at once.
    std::vector<uint8_t> image(bytes, bytes + length);
    bson_free(bytes);
    return image;
}

uint64_t bsonReceive(const std::vector<uint8_t>& image) {
    bson_t document;
    openValidated(&document, image.data(), image.size());
    bson_iter_t iter;
    require(bson_iter_init(&iter, &document), "bson iter");
    return sumOfDocument(&iter);
}

std::size_t bsonImageBytes() {
    uint32_t length = 0;
    // The document is built and discarded only to learn its length.
    bson_free(contentImage(&length));
    return length;
}

std::vector<uint8_t> bsonArraysImage(const IntArrays& arrays) {
    bson_t document;
    bson_init(&document);
    for (std::size_t i = 0; i < arrays.size(); ++i) {
        char key[9];
        // Array i is keyed by i + 1 as 8 uppercase hex digits, so the first is "00000001". The
        // buffer of 9 leaves room for the terminator.
        std::snprintf(key, sizeof key, "%08X", static_cast<unsigned>(i + 1));
        appendInt32Array(&document, key, arrays[i].data(), arrays[i].size());
    }
    // The document's bytes are copied out before bson_destroy releases them.
    std::vector<uint8_t> image(bson_get_data(&document), bson_get_data(&document) + document.len);
    bson_destroy(&document);
    return image;
}

uint64_t bsonArraysRead(const std::vector<uint8_t>& image) {
    bson_t document;
    openValidated(&document, image.data(), image.size());
    bson_iter_t iter;
    require(bson_iter_init(&iter, &document), "bson iter");
    uint64_t sum = 0;
    // Only the array elements are summed, each int32 read back as uint32. Keys are skipped.
    while (bson_iter_next(&iter)) {
        bson_iter_t elements;
        require(bson_iter_recurse(&iter, &elements), "bson array");
        while (bson_iter_next(&elements)) sum += static_cast<uint32_t>(bson_iter_int32(&elements));
    }
    return sum;
}

void* bsonIntPairs(int count) {
    bson_t* document = bson_new();
    for (int key = 1; key <= count; ++key) {
        char text[9];
        std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(key));
        // Each key is 8 hex digits, so the length is passed as 8. Key 26 is stored under
        // "0000001A".
        bson_append_int32(document, text, 8, key);
    }
    return document;
}

// Releases a document made by bsonIntPairs, which allocated it with bson_new.
void bsonRelease(void* document) { bson_destroy(static_cast<bson_t*>(document)); }

}  // namespace bench
