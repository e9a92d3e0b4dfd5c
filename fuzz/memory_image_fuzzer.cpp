// SPDX-License-Identifier: MIT
// The memory reader on any bytes: no crash, no leak, no set left alive, and
// whatever it accepts survives a second trip through the memory image.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pairset.h"
#include "round_trip_property.h"

namespace {

// Owns a buffer the library wrote and frees it with RYNkvs_FreeBuffer when the block leaves scope.
struct Block {
    CTbyte* bytes = nullptr;
    CTuint length = 0;
    ~Block() { RYNkvs_FreeBuffer(bytes); }
};

// Any set the reader accepted must be writable; bytes and length are filled in place.
void write(CTkvs_ct kvs, Block& block) {
    CTerror error = CT_errorNone;
    require(RYNkvs_WriteToMemory(&block.bytes, kvs, &block.length, &error) == CT_statusOK,
            "a set read from an image cannot be written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CTint liveBefore = RYNkvs_GetNumKVS();
    {
        FuzzSet first;
        CTerror error = CT_errorNone;
        const auto length = static_cast<CTuint>(size);
        // An accepted input is written, read back into a second set, compared, and written again;
        // the two written blocks must then match byte for byte.
        if (RYNkvs_ReadFromMemory(first, data, length, &error) == CT_statusOK) {
            Block once;
            write(first, once);
            FuzzSet second;
            require(RYNkvs_ReadFromMemory(second, once.bytes + 8, once.length - 8, &error) == CT_statusOK,
                    "the image written is refused");
            requireSameContent(first, second);
            Block twice;
            write(second, twice);
            require(once.length == twice.length && std::memcmp(once.bytes, twice.bytes, once.length) == 0,
                    "the second image differs from the first");
        } else {
            // A refusal must still name its error.
            require(error != CT_errorNone, "a failed read reports no error");
        }
    }
    // Every FuzzSet and Block above is gone by here, so any extra live set was left by the
    // library.
    require(RYNkvs_GetNumKVS() == liveBefore, "a set outlived the read");
    return 0;
}
