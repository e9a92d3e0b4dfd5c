// The call-setup round trip: the content of a default make-call option set
// with its seven string options filled in, and the same work done by pairset
// and by its two peers, msgpack-c and GLib's GVariant: build the content,
// write an image of it, read the image into a new object, read every value
// back, destroy both.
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
uint64_t msgpackRoundTrip();
uint64_t gvariantRoundTrip();

// Image sizes in bytes, for the record.
std::size_t pairsetMemoryImageBytes();
std::size_t msgpackImageBytes();
std::size_t gvariantImageBytes();

}  // namespace bench

#endif
