// SPDX-License-Identifier: MIT
// The memory image: the set image of image_layout.h in a heap block, wrapped
// in an envelope of a start mark, the block length and an end mark.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/allocation.h"
#include "core/kvs_set.h"
#include "core/registry.h"
#include "image_layout.h"
#include "stream_image.h"

using namespace pairset::serialize;

namespace {

// Adapts a BoundedRange to the ImageSource the reader pulls from. It holds a reference to the
// range, so every take and view moves the caller's position, which kvs_ReadFromBuffer then reads
// back.
class RangeSource final : public ImageSource {
public:
    explicit RangeSource(BoundedRange& range) : range_(range) {}
    bool take(CTbyte* out, size_t count) override { return kvs_BufferTake(range_, out, count); }
    // The test uses the bytes left, length minus position, rather than position plus count, so a
    // huge count cannot wrap. Position never passes length, because it is checked on entry and on
    // every advance.
    bool holds(uint64_t count) override { return count <= range_.length - range_.position; }
    // Hands out a pointer into the range instead of copying, and moves past those bytes. For
    // example, with length 10 and position 8, view(3) gives null and leaves position at 8.
    const CTbyte* view(size_t count) override {
        if (count > range_.length - range_.position) return nullptr;
        const CTbyte* bytes = range_.base + range_.position;
        range_.position += count;
        return bytes;
    }

private:
    BoundedRange& range_;
};

}  // namespace

bool kvs_BufferAppend(GrowableBuffer& buffer, const void* bytes, size_t count) {
    // The room test subtracts used from capacity rather than adding count to used, so an oversized
    // count cannot overflow. For example, with capacity 100, used 90 and count 20: step is
    // max(kBufferStep, 50), and the new capacity is 100 + 20 + step.
    if (count > buffer.capacity - buffer.used) {
        // Grows by at least half again, so a long run of appends copies the
        // block a bounded number of times.
        const size_t step = std::max(kBufferStep, buffer.capacity / 2);
        // Both tests keep capacity + count + step within SIZE_MAX before the sum on the next line
        // is formed. On failure the old block and its sizes stay as they were.
        if (buffer.capacity > SIZE_MAX - step || count > SIZE_MAX - step - buffer.capacity) return false;
        const size_t grown = buffer.capacity + count + step;
        void* block = pairset::core::reallocate(buffer.block, grown);
        if (block == nullptr) return false;
        buffer.block = static_cast<CTbyte*>(block);
        buffer.capacity = grown;
    }
    // With null bytes, used still moves past the new room. BufferSink::space then returns the
    // start of that room for the writer to fill.
    if (bytes != nullptr && count != 0) std::memcpy(buffer.block + buffer.used, bytes, count);
    buffer.used += count;
    return true;
}

// On failure nothing is copied and the position stays put, so the reader can report where it
// stopped.
bool kvs_BufferTake(BoundedRange& range, void* out, size_t count) {
    if (count > range.length - range.position) return false;
    if (count != 0) std::memcpy(out, range.base + range.position, count);
    range.position += count;
    return true;
}

CTstatus kvs_ReadFromBuffer(CTkvs_ct kvs, const CTbyte* base, size_t& position, size_t length, CTerror* error) {
    // A position past length would make length minus position wrap in RangeSource, so it is
    // refused before the range is built.
    if (position > length) {
        *error = CT_errorBadImage;
        return CT_statusFail;
    }
    BoundedRange range{base, length, position};
    RangeSource source(range);
    const CTstatus status = readSetImage(source, kMemoryForm, kvs, error);
    // The position is written back even when the read fails, so the caller sees how far the image
    // was taken.
    position = range.position;
    return status;
}

extern "C" {

// The checks run in this order: a null error pointer fails without storing anything, then the set
// is checked, then the out-pointers. So a dead set with a null buffer reports CT_errorBadKVS.
PAIRSET_API CTstatus RYNkvs_WriteToMemory(CTbyte** buffer, CTkvs_ct kvs, CTuint* length, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    const pairset::core::SetRef set(kvs);
    if (!set || !pairset::core::hasValidSignature(*set)) {
        *error = CT_errorBadKVS;
        return CT_statusFail;
    }
    if (buffer == nullptr || length == nullptr) {
        *error = CT_errorBadArgument;
        return CT_statusFail;
    }
    // Sized from the set, so the image is written without a reallocation.
    uint64_t setBytes = 0;
    const bool measured = setImageBytes(*set, kMemoryForm, setBytes);
    // The total is the envelope head, plus the measured set image, plus the four-byte end mark.
    const uint64_t wanted = kEnvelopeHead + setBytes + sizeof(uint32_t);
    // The length goes back through a CTuint. A block above UINT32_MAX, or a measure that ran out
    // of memory, is reported as CT_errorNoMemory.
    if (!measured || wanted > UINT32_MAX) {
        *error = CT_errorNoMemory;
        return CT_statusFail;
    }
    const auto capacity = static_cast<size_t>(wanted);
    // The buffer starts empty with exactly the measured capacity, so the appends below fit without
    // kvs_BufferAppend growing it.
    GrowableBuffer image{static_cast<CTbyte*>(pairset::core::allocate(capacity)), 0, capacity};
    if (image.block == nullptr) {
        *error = CT_errorNoMemory;
        return CT_statusFail;
    }
    // The envelope's head is filled in at the end, from the bytes written.
    const CTbyte head[kEnvelopeHead] = {};
    CTbyte end[4];
    storeLittle32(end, kEndMark);
    BufferSink sink(image);
    // The chain stops at the first failure. Any failure, including one where writeSetImage stored
    // its own error, ends as CT_errorNoMemory. The last test refuses a used size that does not fit
    // in 32 bits.
    const bool built = kvs_BufferAppend(image, head, sizeof head) &&
                       writeSetImage(sink, kMemoryForm, *set, error) == CT_statusOK &&
                       kvs_BufferAppend(image, end, sizeof end) && (static_cast<uint64_t>(image.used) >> 32) == 0;
    if (!built) {
        // The block is released and *buffer and *length are left untouched.
        pairset::core::release(image.block);
        *error = CT_errorNoMemory;
        return CT_statusFail;
    }
    // The zero placeholder is overwritten now. The length field counts the whole block: head, set
    // image and end mark.
    storeLittle32(image.block, kStartMark);
    storeLittle32(image.block + 4, static_cast<uint32_t>(image.used));
    *buffer = image.block;
    *length = static_cast<CTuint>(image.used);
    *error = CT_errorNone;
    return CT_statusOK;
}

// Validates the set, then reads one set image starting at the first byte of image. Afterwards the
// position is not compared with length, so bytes after the image are not examined here.
PAIRSET_API CTstatus RYNkvs_ReadFromMemory(CTkvs_ct kvs, const CTbyte* image, CTuint length, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    *error = ValidateKVS(kvs);
    if (*error != CT_errorNone) return CT_statusFail;
    // A null image is accepted only with length 0, so the reader never dereferences it.
    if (image == nullptr && length != 0) {
        *error = CT_errorBadArgument;
        return CT_statusFail;
    }
    size_t position = 0;
    // Any status other than OK, such as a warning, is folded into CT_statusFail.
    return kvs_ReadFromBuffer(kvs, image, position, length, error) == CT_statusOK ? CT_statusOK : CT_statusFail;
}

// Always answers OK; the block is handed to the same release the writer's failure path uses.
PAIRSET_API CTstatus RYNkvs_FreeBuffer(CTbyte* buffer) {
    pairset::core::release(buffer);
    return CT_statusOK;
}

}
