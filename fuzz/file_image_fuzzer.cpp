// SPDX-License-Identifier: MIT
// The file reader on any bytes, through an in-memory stream: no crash, no
// leak, no set left alive, and whatever it accepts survives a second trip
// through the file image.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pairset.h"
#include "round_trip_property.h"
#include "serialize/stream_image.h"

namespace {

struct Image {
    char* bytes = nullptr;
    size_t length = 0;
    ~Image() { std::free(bytes); }
};

void write(CTkvs_ct kvs, Image& image) {
    std::FILE* stream = open_memstream(&image.bytes, &image.length);
    require(stream != nullptr, "no memory stream");
    CTerror error = CT_errorNone;
    const CTstatus status = kvs_WriteToStream(stream, kvs, &error);
    std::fclose(stream);
    require(status == CT_statusOK, "a set read from an image cannot be written");
}

CTstatus read(CTkvs_ct kvs, const void* bytes, size_t length, CTerror* error) {
    std::FILE* stream = fmemopen(const_cast<void*>(bytes), length, "rb");
    require(stream != nullptr, "no memory stream");
    const CTstatus status = kvs_ReadFromStream(stream, kvs, error);
    std::fclose(stream);
    return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A memory stream cannot be empty; the image tests cover the empty file.
    if (size == 0) return 0;
    const CTint liveBefore = RYNkvs_GetNumKVS();
    {
        FuzzSet first;
        CTerror error = CT_errorNone;
        if (read(first, data, size, &error) == CT_statusOK) {
            Image once;
            write(first, once);
            FuzzSet second;
            require(read(second, once.bytes, once.length, &error) == CT_statusOK, "the image written is refused");
            requireSameContent(first, second);
            Image twice;
            write(second, twice);
            require(once.length == twice.length && std::memcmp(once.bytes, twice.bytes, once.length) == 0,
                    "the second image differs from the first");
        } else {
            require(error != CT_errorNone, "a failed read reports no error");
        }
    }
    require(RYNkvs_GetNumKVS() == liveBefore, "a set outlived the read");
    return 0;
}
