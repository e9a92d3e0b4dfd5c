// SPDX-License-Identifier: MIT
// msgpack-c (its C API): a set is a map from uint32 keys to str, array of
// uint32, bool, int32 or a nested map.
#include <msgpack.h>

#include "call_setup.h"
#include "harness.h"
#include "peers.h"

namespace bench {
namespace {

// Writes a map header with the entry count, then the key and value of each entry; a nested entry
// recurses, so its map appears inline as the value.
void packEntries(msgpack_packer& packer, const std::vector<Entry>& entries) {
    msgpack_pack_map(&packer, entries.size());
    for (const Entry& entry : entries) {
        msgpack_pack_uint32(&packer, entry.key);
        switch (entry.kind) {
            case Entry::Kind::Text:
                msgpack_pack_str_with_body(&packer, entry.text.data(), entry.text.size());
                break;
            case Entry::Kind::Symbols:
                // An array header carrying the element count, then each symbol as a uint32.
                msgpack_pack_array(&packer, entry.symbols.size());
                for (const CTsymbol symbol : entry.symbols) msgpack_pack_uint32(&packer, symbol);
                break;
            case Entry::Kind::Bool:
                if (entry.number != 0) {
                    msgpack_pack_true(&packer);
                } else {
                    msgpack_pack_false(&packer);
                }
                break;
            case Entry::Kind::Int:
                // msgpack-c picks the smallest encoding, so a non-negative value comes back as a
                // positive integer and a negative one as a negative integer, which is why sumOfMap
                // takes both.
                msgpack_pack_int32(&packer, entry.number);
                break;
            case Entry::Kind::Nested:
                packEntries(packer, entry.nested);
                break;
        }
    }
}

// Mirrors the GVariant walk: one PairHash per pair, seeded with the key and folded into a SetSum.
// Input that is not a map fails the require.
uint64_t sumOfMap(const msgpack_object& map) {
    require(map.type == MSGPACK_OBJECT_MAP, "msgpack walk: a map");
    SetSum set;
    for (uint32_t i = 0; i < map.via.map.size; ++i) {
        const msgpack_object_kv& kv = map.via.map.ptr[i];
        PairHash pair;
        // Keys were packed as uint32, so they unpack as positive integers and the u64 member holds
        // them.
        pair.add(kv.key.via.u64);
        const msgpack_object& value = kv.val;
        switch (value.type) {
            case MSGPACK_OBJECT_STR:
                // Bytes are hashed over the stored size, since msgpack strings carry no
                // terminator.
                for (uint32_t unit = 0; unit < value.via.str.size; ++unit) {
                    pair.add(static_cast<unsigned char>(value.via.str.ptr[unit]));
                }
                break;
            case MSGPACK_OBJECT_ARRAY:
                // The length goes in before the elements, as in the GVariant walk.
                pair.add(value.via.array.size);
                for (uint32_t element = 0; element < value.via.array.size; ++element) {
                    pair.add(value.via.array.ptr[element].via.u64);
                }
                break;
            case MSGPACK_OBJECT_BOOLEAN:
                pair.add(value.via.boolean ? 1 : 0);
                break;
            case MSGPACK_OBJECT_POSITIVE_INTEGER:
            case MSGPACK_OBJECT_NEGATIVE_INTEGER:
                // via is a union, so for a positive integer i64 aliases u64. The cast keeps the
                // low 32 bits, so -1 adds 4294967295, matching the GVariant walk.
                pair.add(static_cast<uint32_t>(value.via.i64));
                break;
            case MSGPACK_OBJECT_MAP:
                // A nested map adds its whole SetSum value as one number.
                pair.add(sumOfMap(value));
                break;
            default:
                require(false, "msgpack walk: a type the content does not hold");
        }
        set.add(pair);
    }
    return set.value();
}

// Initialises the caller's buffer and packs the content into it; the caller must
// msgpack_sbuffer_destroy it afterwards.
void packContent(msgpack_sbuffer& buffer) {
    msgpack_sbuffer_init(&buffer);
    msgpack_packer packer;
    msgpack_packer_init(&packer, &buffer, msgpack_sbuffer_write);
    packEntries(packer, callSetupContent());
}

}  // namespace

uint64_t msgpackRoundTrip() {
    msgpack_sbuffer buffer;
    packContent(buffer);
    msgpack_unpacked unpacked;
    msgpack_unpacked_init(&unpacked);
    size_t offset = 0;
    // Only a complete object counts as success; truncated input gives a different code and fails
    // the require.
    require(msgpack_unpack_next(&unpacked, buffer.data, buffer.size, &offset) == MSGPACK_UNPACK_SUCCESS,
            "msgpack unpack");
    // unpacked.data lives in unpacked's zone, so the sum must be taken before the destroy call.
    const uint64_t sum = sumOfMap(unpacked.data);
    msgpack_unpacked_destroy(&unpacked);
    msgpack_sbuffer_destroy(&buffer);
    return sum;
}

std::vector<uint8_t> msgpackImage() {
    msgpack_sbuffer buffer;
    packContent(buffer);
    // The bytes are copied out before the buffer is freed.
    std::vector<uint8_t> image(buffer.data, buffer.data + buffer.size);
    msgpack_sbuffer_destroy(&buffer);
    return image;
}

uint64_t msgpackReceive(const std::vector<uint8_t>& image) {
    msgpack_unpacked unpacked;
    msgpack_unpacked_init(&unpacked);
    size_t offset = 0;
    // Runs the same checks as the round trip, on bytes made once by the caller; the image is only
    // read.
    require(msgpack_unpack_next(&unpacked, reinterpret_cast<const char*>(image.data()), image.size(), &offset) ==
                MSGPACK_UNPACK_SUCCESS,
            "msgpack unpack");
    const uint64_t sum = sumOfMap(unpacked.data);
    msgpack_unpacked_destroy(&unpacked);
    return sum;
}

std::size_t msgpackImageBytes() {
    msgpack_sbuffer buffer;
    packContent(buffer);
    // Packs the whole content just to read its length.
    const std::size_t size = buffer.size;
    msgpack_sbuffer_destroy(&buffer);
    return size;
}

}  // namespace bench
