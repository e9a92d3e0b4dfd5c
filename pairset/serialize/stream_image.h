/* SPDX-License-Identifier: MIT */
// The image writers and readers below the exported file and memory
// operations. Internal to the library (never exported): the object layer's
// KVSet::read and KVSet::write call the stream pair with streams they open.
#ifndef PAIRSET_SERIALIZE_STREAM_IMAGE_H
#define PAIRSET_SERIALIZE_STREAM_IMAGE_H

#include <cstddef>
#include <cstdio>

#include "image_layout.h"
#include "pairset.h"

// Writes the file image of the set at the stream's position and leaves the
// position after its last byte; flushes but never closes the stream. A
// stream that refuses bytes gives CT_statusFail with CT_errorOpenFailed.
CTstatus kvs_WriteToStream(std::FILE* stream, CTkvs_ct kvs, CTerror* error);

// Writes the file image of the set to the file under name (multibyte),
// through a FileReplacement: a file that is replaced keeps its earlier
// content until the new one is complete, and one written in place is
// written only once its image is complete in memory. opened tells an open
// that failed (CT_errorOpenFailed, or CT_errorNoMemory) from a later
// failure: the image's own error, or CT_errorOpenFailed when the bytes do
// not reach the file.
CTstatus kvs_WriteToFile(const char* name, CTkvs_ct kvs, CTerror* error, bool& opened);

// Reads one file image from the stream's position into the set, merging.
// The stream need not be seekable (a pipe will do): counts are checked by
// reading ahead only bytes that the image's records take, so the position
// after a good image is right after its last record. Never closes the
// stream.
CTstatus kvs_ReadFromStream(std::FILE* stream, CTkvs_ct kvs, CTerror* error);

// Reads the file image in the file under name (multibyte) into the set,
// merging, under a shared lock on the file: a write in place by the library
// is never seen half-done. opened is false when the file cannot be opened
// (CT_errorOpenFailed).
CTstatus kvs_ReadFromFile(const char* name, CTkvs_ct kvs, CTerror* error, bool& opened);

// The writer's buffer: a heap block that grows by the size of the append
// plus kBufferStep or half its size, whichever is more. The write position
// is always block + used.
constexpr size_t kBufferStep = 10240;

struct GrowableBuffer {
    CTbyte* block;
    size_t used;
    size_t capacity;
};

// The reader's range: taking bytes past base + length fails.
struct BoundedRange {
    const CTbyte* base;
    size_t length;
    size_t position;
};

// False when the block cannot grow; the old block then stays in place. A
// null bytes only makes room: the caller fills it.
bool kvs_BufferAppend(GrowableBuffer& buffer, const void* bytes, size_t count);
// Collects an image in a GrowableBuffer, the writers filling its room in
// place; a buffer that cannot grow is out of memory.
class BufferSink final : public pairset::serialize::ImageSink {
public:
    explicit BufferSink(GrowableBuffer& buffer) : buffer_(buffer) {}
    bool append(const CTbyte* bytes, size_t count) override {
        outOfMemory_ = !kvs_BufferAppend(buffer_, bytes, count);
        return !outOfMemory_;
    }
    CTbyte* space(size_t count) override {
        const size_t start = buffer_.used;
        outOfMemory_ = !kvs_BufferAppend(buffer_, nullptr, count);
        return outOfMemory_ ? nullptr : buffer_.block + start;
    }
    bool outOfMemory() const { return outOfMemory_; }

private:
    GrowableBuffer& buffer_;
    bool outOfMemory_ = false;
};

// False, taking nothing, when fewer than count bytes are left.
bool kvs_BufferTake(BoundedRange& range, void* out, size_t count);

// Reads one memory image (no envelope) from base + position into the set and
// advances position past it; CT_statusOK, or another status after storing
// the error.
CTstatus kvs_ReadFromBuffer(CTkvs_ct kvs, const CTbyte* base, size_t& position, size_t length, CTerror* error);

#endif
