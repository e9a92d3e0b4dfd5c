// SPDX-License-Identifier: MIT
// FlexBuffers: a set is a map keyed by the entries' 8 hex digits (a map keeps
// its keys sorted); texts are strings, symbol arrays typed vectors of uint32,
// bools and ints their own types, nested sets nested maps. The reader takes
// the bytes as untrusted: flexbuffers::VerifyBuffer first.
#include <flatbuffers/flexbuffers.h>

#include <cstdio>

#include "call_setup.h"
#include "harness.h"
#include "peers.h"

namespace bench {
namespace {

// Writes each entry into the open map under its hex key, mirroring the BSON writer kind for kind.
void addEntries(flexbuffers::Builder& builder, const std::vector<Entry>& entries) {
    for (const Entry& entry : entries) {
        const char* key = entry.hexKey.c_str();
        switch (entry.kind) {
            case Entry::Kind::Text:
                builder.String(key, entry.text);
                break;
            case Entry::Kind::Symbols:
                // The symbols go in as a typed vector of uint32, which the reader detects with
                // IsTypedVector.
                builder.Vector(key, entry.symbols.data(), entry.symbols.size());
                break;
            case Entry::Kind::Bool:
                builder.Bool(key, entry.number != 0);
                break;
            case Entry::Kind::Int:
                builder.Int(key, entry.number);
                break;
            case Entry::Kind::Nested: {
                // StartMap returns the stack position that EndMap needs to close this map. EndMap
                // is where the keys get sorted.
                const std::size_t start = builder.StartMap(key);
                addEntries(builder, entry.nested);
                builder.EndMap(start);
                break;
            }
        }
    }
}

// Keys and values are read in parallel by index, in the map's sorted key order. Each pair is
// hashed as in the BSON reader and added to the set sum.
uint64_t sumOfMap(const flexbuffers::Map& map) {
    SetSum set;
    const flexbuffers::TypedVector keys = map.Keys();
    const flexbuffers::Vector values = map.Values();
    for (std::size_t i = 0; i < map.size(); ++i) {
        PairHash pair;
        pair.add(symbolOfHexKey(keys[i].AsKey()));
        const flexbuffers::Reference value = values[i];
        // Types are tried in the order string, map, typed vector, bool. Anything left must be an
        // int, or the walk fails.
        if (value.IsString()) {
            const flexbuffers::String text = value.AsString();
            for (std::size_t unit = 0; unit < text.length(); ++unit) {
                pair.add(static_cast<unsigned char>(text.c_str()[unit]));
            }
        } else if (value.IsMap()) {
            pair.add(sumOfMap(value.AsMap()));
        } else if (value.IsTypedVector()) {
            const flexbuffers::TypedVector symbols = value.AsTypedVector();
            // The element count is hashed before the elements, as the BSON reader does.
            pair.add(symbols.size());
            for (std::size_t element = 0; element < symbols.size(); ++element) pair.add(symbols[element].AsUInt32());
        } else if (value.IsBool()) {
            pair.add(value.AsBool() ? 1 : 0);
        } else {
            require(value.IsInt(), "FlexBuffers walk: a type the content does not hold");
            pair.add(static_cast<uint32_t>(value.AsInt32()));
        }
        set.add(pair);
    }
    return set.value();
}

// Root map without a key. Finish must run before GetBuffer or GetSize can be used.
void buildContent(flexbuffers::Builder& builder) {
    const std::size_t start = builder.StartMap();
    addEntries(builder, callSetupContent());
    builder.EndMap(start);
    builder.Finish();
}

flexbuffers::Reference verifiedRoot(const std::vector<uint8_t>& image) {
    // The buffer is verified whole before GetRoot reads anything from it.
    require(flexbuffers::VerifyBuffer(image.data(), image.size()), "flexbuffers::VerifyBuffer");
    return flexbuffers::GetRoot(image.data(), image.size());
}

// Returns 8 uppercase hex digits. For example, key 26 gives "0000001A".
std::string hexKey(std::size_t key) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(key));
    return text;
}

}  // namespace

uint64_t flexbuffersRoundTrip() {
    flexbuffers::Builder builder;
    buildContent(builder);
    // GetBuffer returns a reference into the builder, so the walk must finish while the builder is
    // still alive.
    return sumOfMap(verifiedRoot(builder.GetBuffer()).AsMap());
}

std::vector<uint8_t> flexbuffersImage() {
    flexbuffers::Builder builder;
    buildContent(builder);
    return builder.GetBuffer();
}

uint64_t flexbuffersReceive(const std::vector<uint8_t>& image) { return sumOfMap(verifiedRoot(image).AsMap()); }

std::size_t flexbuffersImageBytes() {
    flexbuffers::Builder builder;
    buildContent(builder);
    // Builds the content only to report the size of the finished buffer.
    return builder.GetSize();
}

std::vector<uint8_t> flexbuffersArraysImage(const IntArrays& arrays) {
    flexbuffers::Builder builder;
    const std::size_t start = builder.StartMap();
    for (std::size_t i = 0; i < arrays.size(); ++i) {
        // Array i is keyed by i + 1, matching the BSON arrays image.
        builder.Vector(hexKey(i + 1).c_str(), arrays[i].data(), arrays[i].size());
    }
    builder.EndMap(start);
    builder.Finish();
    return builder.GetBuffer();
}

uint64_t flexbuffersArraysRead(const std::vector<uint8_t>& image) {
    const flexbuffers::Map map = verifiedRoot(image).AsMap();
    const flexbuffers::Vector values = map.Values();
    uint64_t sum = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const flexbuffers::TypedVector array = values[i].AsTypedVector();
        for (std::size_t element = 0; element < array.size(); ++element) {
            // Each element is read as int32 and summed as uint32, matching bsonArraysRead.
            sum += static_cast<uint32_t>(array[element].AsInt32());
        }
    }
    return sum;
}

void* flexbuffersIntPairs(int count) {
    flexbuffers::Builder builder;
    const std::size_t start = builder.StartMap();
    for (int key = 1; key <= count; ++key) builder.Int(hexKey(static_cast<std::size_t>(key)).c_str(), key);
    builder.EndMap(start);
    builder.Finish();
    // The finished buffer is copied into a heap vector that flexbuffersRelease deletes.
    return new std::vector<uint8_t>(builder.GetBuffer());
}

void flexbuffersRelease(void* buffer) { delete static_cast<std::vector<uint8_t>*>(buffer); }

}  // namespace bench
