// The file image: the set image of image_layout.h on a standard I/O stream,
// and the exported operations that bind it to a file name.
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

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

class StreamSource final : public ImageSource {
public:
    StreamSource(std::FILE* stream, uint64_t left) : stream_(stream), left_(left) {}
    bool take(CTbyte* out, size_t count) override {
        if (count == 0) return true;  // an empty array's buffer may be null
        if (count > left_) return false;
        if (std::fread(out, 1, count, stream_) != count) {
            left_ = 0;
            return false;
        }
        left_ -= count;
        return true;
    }
    uint64_t remaining() const override { return left_; }
    const CTbyte* view(size_t) override { return nullptr; }

private:
    std::FILE* stream_;
    uint64_t left_;
};

// The bytes from the stream's position to its end, position unchanged;
// false when the stream cannot seek.
bool bytesLeft(std::FILE* stream, uint64_t& left) {
    const long start = std::ftell(stream);
    if (start < 0 || std::fseek(stream, 0, SEEK_END) != 0) return false;
    const long end = std::ftell(stream);
    if (std::fseek(stream, start, SEEK_SET) != 0 || end < start) return false;
    left = static_cast<uint64_t>(end - start);
    return true;
}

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

}  // namespace

CTstatus kvs_WriteToStream(std::FILE* stream, CTkvs_ct kvs, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    StreamSink sink(stream);
    const CTstatus status = writeSetImage(sink, kFileForm, kvs, error);
    // A full disk often shows only when the buffered bytes leave.
    if (std::fflush(stream) != 0 && status == CT_statusOK) {
        *error = kFileForm.writeFailed;
        return CT_statusFail;
    }
    return status;
}

CTstatus kvs_ReadFromStream(std::FILE* stream, CTkvs_ct kvs, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    uint64_t left = 0;
    if (!bytesLeft(stream, left)) {
        *error = CT_errorOpenFailed;
        return CT_statusFail;
    }
    StreamSource source(stream, left);
    return readSetImage(source, kFileForm, kvs, error);
}

extern "C" {

PAIRSET_API CTstatus CTkvs_WriteFile(CTkvs_ct kvs, const CTchar* fileName, CTint, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    pairset::core::NarrowText narrow;
    if (!checkSetAndName(kvs, fileName, narrow, error)) return CT_statusFail;
    // A write that fails part-way leaves the earlier file as it was.
    pairset::platform::FileReplacement file;
    std::FILE* stream = file.open(narrow.c_str(), "wb");
    if (stream == nullptr) {
        *error = file.ranOutOfMemory() ? CT_errorNoMemory : CT_errorOpenFailed;
        return CT_statusFail;
    }
    const CTstatus status = kvs_WriteToStream(stream, kvs, error);
    if (status != CT_statusOK) return status;
    if (!file.commit()) {
        *error = kFileForm.writeFailed;
        return CT_statusFail;
    }
    return CT_statusOK;
}

PAIRSET_API CTstatus CTkvs_ReadFile(CTkvs_ct kvs, const CTchar* fileName, CTint, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    pairset::core::NarrowText narrow;
    if (!checkSetAndName(kvs, fileName, narrow, error)) return CT_statusFail;
    std::FILE* stream = std::fopen(narrow.c_str(), "rb");
    if (stream == nullptr) {
        *error = CT_errorOpenFailed;
        return CT_statusFail;
    }
    const CTstatus status = kvs_ReadFromStream(stream, kvs, error);
    std::fclose(stream);
    return status;
}

}
