// SPDX-License-Identifier: MIT
// The call-setup round trip: the content of a default make-call option set
// with its seven string options filled in, and the same work done by pairset
// and by its peers (peers.h): build the content, write an image of it, read
// the image into a new object, read every value back, destroy both.
//
// Every round trip returns a checksum of the values it read back; all of them
// must equal contentChecksum(), so that no contender skips part of the work.
#ifndef PAIRSET_BENCH_CALL_SETUP_H
#define PAIRSET_BENCH_CALL_SETUP_H

#include <cstdint>
#include <string>
#include <vector>

#include "pairset.h"

namespace bench {

struct Entry {
    enum class Kind { Text, Symbols, Bool, Int, Nested };
    CTsymbol key;
    std::string hexKey;               // the key as 8 hex digits, for the peers that key by text
    Kind kind;
    std::string text;                 // Text: ASCII, so that its bytes and its 16-bit units agree
    std::u16string wideText;          // the same text for pairset
    std::vector<CTsymbol> symbols;    // Symbols
    CTint number;                     // Bool, Int
    std::vector<Entry> nested;        // Nested
};

// The main set's entries in list order: RTC, connect mask, disconnect mask,
// CPA, offered and accepted media (the default option set), then the seven
// string options.
const std::vector<Entry>& callSetupContent();

// The checksum sees every key and value, whatever the contender's types:
// texts unit by unit, arrays with their count, bools as 0 or 1. Within one
// set the pairs' order does not count, since FlexBuffers keeps a map's keys
// sorted: a set's sum is the sum of its pairs' hashes, and a nested set's sum
// is one word of its pair's hash.
class PairHash {
public:
    void add(uint64_t word) { value_ = (value_ ^ word) * 1099511628211ull; }
    uint64_t value() const { return value_; }

private:
    uint64_t value_ = 1469598103934665603ull;
};

class SetSum {
public:
    void add(const PairHash& pair) { value_ += pair.value() * 0x9E3779B97F4A7C15ull; }
    uint64_t value() const { return value_ ^ (value_ >> 29); }

private:
    uint64_t value_ = 0;
};

// Values in the content, nested ones included (the pairs of all its sets).
int callSetupValueCount();

uint64_t contentChecksum();

// The content as a pairset set, built as a caller of the C interface builds
// it: each nested set filled on its own and put into the main set (a deep
// copy), then destroyed.
CTkvs_ct buildPairsetSet();
// Walks a set and every set nested in it, reading each value with its get.
uint64_t pairsetChecksum(CTkvs_ct kvs);

uint64_t pairsetMemoryRoundTrip();
// fileName: a file that the round trip may overwrite.
uint64_t pairsetFileRoundTrip(const std::u16string& fileName);

// Sets that one call of roundTrip creates: handles are handed out in
// increasing order, one per set created, so the gap between two fresh
// handles counts the sets created in between.
long long setsCreatedBy(uint64_t (*roundTrip)());

// Image size in bytes, for the record.
std::size_t pairsetMemoryImageBytes();

// The key of an entry as the text keys of the peers spell it, read back.
CTsymbol symbolOfHexKey(const char* hexKey);

}  // namespace bench

#endif
