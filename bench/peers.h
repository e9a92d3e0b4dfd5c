// SPDX-License-Identifier: MIT
// pairset's peers on the same work: msgpack-c, GLib's GVariant, libbson and
// FlexBuffers. Each round trip does what pairset's does: build the call-setup
// content, write the image bytes, take the bytes as untrusted input (validated
// where the library offers a check: bson_validate, flexbuffers::VerifyBuffer;
// msgpack-c's unpacker and GVariant's normal-form reads check as they go),
// read every value back, free everything. libbson and FlexBuffers key by
// text, so their keys are the entries' 8 hex digits, parsed back on reading.
//
// The large-array and memory sections use the int-array and int-pair
// builders below.
#ifndef PAIRSET_BENCH_PEERS_H
#define PAIRSET_BENCH_PEERS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

uint64_t msgpackRoundTrip();
uint64_t gvariantRoundTrip();
uint64_t bsonRoundTrip();
uint64_t flexbuffersRoundTrip();

// The receive half alone: the content's image, made once, and a reader
// that takes it as untrusted bytes and sums every value as the round trip
// does.
std::vector<uint8_t> msgpackImage();
uint64_t msgpackReceive(const std::vector<uint8_t>& image);
std::vector<uint8_t> bsonImage();
uint64_t bsonReceive(const std::vector<uint8_t>& image);
std::vector<uint8_t> flexbuffersImage();
uint64_t flexbuffersReceive(const std::vector<uint8_t>& image);

std::size_t msgpackImageBytes();
std::size_t gvariantImageBytes();
std::size_t bsonImageBytes();
std::size_t flexbuffersImageBytes();

// Arrays of ints under keys 1..n (hex text keys for libbson and FlexBuffers):
// the image's bytes, and a validating read that sums every element.
using IntArrays = std::vector<std::vector<int32_t>>;
std::vector<uint8_t> bsonArraysImage(const IntArrays& arrays);
uint64_t bsonArraysRead(const std::vector<uint8_t>& image);
std::vector<uint8_t> flexbuffersArraysImage(const IntArrays& arrays);
uint64_t flexbuffersArraysRead(const std::vector<uint8_t>& image);

// count int pairs under keys 1..count, held as each peer holds a document
// that is being built and then kept: an opaque object and its release.
void* bsonIntPairs(int count);
void bsonRelease(void* document);
void* flexbuffersIntPairs(int count);
void flexbuffersRelease(void* buffer);

}  // namespace bench

#endif
