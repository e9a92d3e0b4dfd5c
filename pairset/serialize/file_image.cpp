// SPDX-License-Identifier: MIT
// The file image: the set image of image_layout.h on a standard I/O stream,
// and the exported operations that bind it to a file name.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/allocation.h"
#include "core/kvs_set.h"
#include "core/registry.h"
#include "image_layout.h"
#include "platform.h"
#include "stream_image.h"

using namespace pairset::serialize;

namespace {

class StreamSink final : public ImageSink {
public:
    explicit StreamSink(std::FILE* stream) : stream_(stream) {}
    bool append(const CTbyte* bytes, size_t count) override {
        return std::fwrite(bytes, 1, count, stream_) == count;
    }
    CTbyte* space(size_t) override { return nullptr; }

private:
    std::FILE* stream_;
};

// Reads the stream front to back and never seeks, so a pipe serves as well
// as a file. Whether the bytes that a count in the image needs exist is
// found out by reading them ahead, in chunks as they arrive: no count makes
// the reader hold more than the stream really has.
class StreamSource final : public ImageSource {
public:
    explicit StreamSource(std::FILE* stream) : stream_(stream) {}
    ~StreamSource() { pairset::core::release(ahead_); }
    StreamSource(const StreamSource&) = delete;
    StreamSource& operator=(const StreamSource&) = delete;

    bool take(CTbyte* out, size_t count) override {
        if (count == 0) return true;  // an empty array's buffer may be null
        const size_t buffered = std::min(count, aheadEnd_ - aheadStart_);
        if (buffered != 0) std::memcpy(out, ahead_ + aheadStart_, buffered);
        aheadStart_ += buffered;
        const size_t rest = count - buffered;
        return rest == 0 || (!atEnd_ && std::fread(out + buffered, 1, rest, stream_) == rest);
    }

    bool holds(uint64_t count) override {
        while (aheadEnd_ - aheadStart_ < count) {
            if (atEnd_) return false;
            const uint64_t missing = count - (aheadEnd_ - aheadStart_);
            const size_t chunk = missing < kChunkBytes ? static_cast<size_t>(missing) : kChunkBytes;
            if (!makeRoom(chunk)) return false;
            const size_t got = std::fread(ahead_ + aheadEnd_, 1, chunk, stream_);
            aheadEnd_ += got;
            if (got < chunk) atEnd_ = true;
        }
        return true;
    }

    bool outOfMemory() const override { return outOfMemory_; }

    const CTbyte* view(size_t) override { return nullptr; }

private:
    static constexpr size_t kChunkBytes = 65536;

    // Room for bytes more after the bytes read ahead and not yet taken.
    bool makeRoom(size_t bytes) {
        if (aheadStart_ != 0) {
            std::memmove(ahead_, ahead_ + aheadStart_, aheadEnd_ - aheadStart_);
            aheadEnd_ -= aheadStart_;
            aheadStart_ = 0;
        }
        if (aheadEnd_ + bytes <= capacity_) return true;
        const size_t wanted = std::max(aheadEnd_ + bytes, 2 * capacity_);
        void* grown = pairset::core::reallocate(ahead_, wanted);
        if (grown == nullptr) {
            outOfMemory_ = true;
            return false;
        }
        ahead_ = static_cast<CTbyte*>(grown);
        capacity_ = wanted;
        return true;
    }

    std::FILE* stream_;
    CTbyte* ahead_ = nullptr;  // bytes read ahead: [aheadStart_, aheadEnd_) not yet taken
    size_t aheadStart_ = 0;
    size_t aheadEnd_ = 0;
    size_t capacity_ = 0;
    bool atEnd_ = false;  // the stream gave all it had
    bool outOfMemory_ = false;
};

// The name in the locale's multibyte form, complete or not at all: a name
// cut short by the conversion would open another file.
bool multibyteName(const CTchar* name, pairset::core::NarrowText& narrow, CTerror* error) {
    if (name == nullptr) {
        *error = CT_errorBadArgument;
        return false;
    }
    try {
        if (pairset::platform::utf16ToMultibyte(name, narrow)) return true;
        *error = CT_errorOpenFailed;
    } catch (const std::bad_alloc&) {
        *error = CT_errorNoMemory;
    }
    return false;
}

// Checks the set before the file is touched: a bad handle creates or
// truncates no file.
bool checkSetAndName(CTkvs_ct kvs, const CTchar* name, pairset::core::NarrowText& narrow, CTerror* error) {
    *error = ValidateKVS(kvs);
    return *error == CT_errorNone && multibyteName(name, narrow, error);
}

// The set under the handle, held for the whole write; empty, with the
// error written, when the handle names no valid set.
pairset::core::SetRef setToWrite(CTkvs_ct kvs, CTerror* error) {
    pairset::core::SetRef set(kvs);
    if (set && pairset::core::hasValidSignature(*set)) return set;
    *error = CT_errorBadKVS;
    return pairset::core::SetRef();
}

CTstatus writeToStream(std::FILE* stream, pairset::core::KvsSet& set, CTerror* error) {
    StreamSink sink(stream);
    const CTstatus status = writeSetImage(sink, kFileForm, set, error);
    // A full disk often shows only when the buffered bytes leave.
    if (std::fflush(stream) != 0 && status == CT_statusOK) {
        *error = kFileForm.writeFailed;
        return CT_statusFail;
    }
    return status;
}

// Writes the set's image into a file that the library's file writer
// opened: streamed into the new file that replaces the old one, or, where
// the file must be written in place, made whole in memory first and handed
// over in one piece, so that a failure part-way leaves the file untouched.
CTstatus writeOpenedFile(pairset::platform::FileReplacement& file, std::FILE* stream, pairset::core::KvsSet& set,
                         CTerror* error) {
    if (file.writesInPlace()) {
        GrowableBuffer image{nullptr, 0, 0};
        BufferSink sink(image);
        CTstatus status = writeSetImage(sink, kFileForm, set, error);
        if (sink.outOfMemory()) *error = CT_errorNoMemory;
        if (status == CT_statusOK && !file.commit(image.block, image.used)) {
            *error = file.ranOutOfMemory() ? CT_errorNoMemory : kFileForm.writeFailed;
            status = CT_statusFail;
        }
        pairset::core::release(image.block);
        return status;
    }
    const CTstatus status = writeToStream(stream, set, error);
    if (status != CT_statusOK) return status;
    if (!file.commit()) {
        *error = kFileForm.writeFailed;
        return CT_statusFail;
    }
    return CT_statusOK;
}

}  // namespace

CTstatus kvs_WriteToStream(std::FILE* stream, CTkvs_ct kvs, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    const pairset::core::SetRef set = setToWrite(kvs, error);
    return set ? writeToStream(stream, *set, error) : CT_statusFail;
}

CTstatus kvs_WriteToFile(const char* name, CTkvs_ct kvs, CTerror* error, bool& opened) {
    pairset::platform::FileReplacement file;
    std::FILE* stream = file.open(name, "wb");
    opened = stream != nullptr;
    if (!opened) {
        *error = file.ranOutOfMemory() ? CT_errorNoMemory : CT_errorOpenFailed;
        return CT_statusFail;
    }
    // Held until the image is written: a destroy on another thread
    // meanwhile leaves the set whole.
    const pairset::core::SetRef set = setToWrite(kvs, error);
    return set ? writeOpenedFile(file, stream, *set, error) : CT_statusFail;
}

CTstatus kvs_ReadFromStream(std::FILE* stream, CTkvs_ct kvs, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    StreamSource source(stream);
    return readSetImage(source, kFileForm, kvs, error);
}

CTstatus kvs_ReadFromFile(const char* name, CTkvs_ct kvs, CTerror* error, bool& opened) {
    std::FILE* stream = pairset::platform::openToRead(name);
    opened = stream != nullptr;
    if (!opened) {
        *error = CT_errorOpenFailed;
        return CT_statusFail;
    }
    const CTstatus status = kvs_ReadFromStream(stream, kvs, error);
    pairset::platform::closeRead(stream);
    return status;
}

extern "C" {

PAIRSET_API CTstatus CTkvs_WriteFile(CTkvs_ct kvs, const CTchar* fileName, CTint, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    // Checked before the file is touched, and held until the image is
    // written: a destroy on another thread meanwhile leaves the set whole.
    const pairset::core::SetRef set = setToWrite(kvs, error);
    pairset::core::NarrowText narrow;
    if (!set || !multibyteName(fileName, narrow, error)) return CT_statusFail;
    pairset::platform::FileReplacement file;
    std::FILE* stream = file.open(narrow.c_str(), "wb");
    if (stream == nullptr) {
        *error = file.ranOutOfMemory() ? CT_errorNoMemory : CT_errorOpenFailed;
        return CT_statusFail;
    }
    return writeOpenedFile(file, stream, *set, error);
}

PAIRSET_API CTstatus CTkvs_ReadFile(CTkvs_ct kvs, const CTchar* fileName, CTint, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    pairset::core::NarrowText narrow;
    if (!checkSetAndName(kvs, fileName, narrow, error)) return CT_statusFail;
    bool opened = false;
    return kvs_ReadFromFile(narrow.c_str(), kvs, error, opened);
}

}
