// SPDX-License-Identifier: MIT
#include "call_setup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "harness.h"
#include "pairset.hpp"

namespace bench {
namespace {

using Options = rynMakeCallOptionaArgs;

// Formats the key as exactly 8 uppercase hex digits with leading zeros, so 0x00070070u becomes
// "00070070". The 9-byte buffer holds those 8 digits plus the terminator. The cast to unsigned
// matches the %X conversion. symbolOfHexKey reads such a text back into the key.
std::string hexOf(CTsymbol key) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(key));
    return text;
}

// Widens each byte to one char16_t, so text and wideText have the same length. sumOfEntries hashes
// the bytes of text, while sumOfPairsetSet hashes the units pairset gives back. The two checksums
// agree only while each byte equals its unit, which is why the content is kept ASCII.
Entry textEntry(CTsymbol key, const char* text) {
    Entry entry{key, hexOf(key), Entry::Kind::Text, text, {}, {}, 0, {}};
    for (const char* unit = text; *unit != '\0'; ++unit) entry.wideText.push_back(static_cast<char16_t>(*unit));
    return entry;
}

// Fields are given in Entry's declaration order: key, hexKey, kind, text, wideText, symbols,
// number, nested. Each helper fills only the field its kind uses and leaves the others empty or
// zero.
Entry symbolsEntry(CTsymbol key, std::vector<CTsymbol> symbols) {
    return Entry{key, hexOf(key), Entry::Kind::Symbols, {}, {}, std::move(symbols), 0, {}};
}

// Serves both Bool and Int. For Bool the number is stored as given; only whether it is zero counts
// in the checksum.
Entry numberEntry(CTsymbol key, Entry::Kind kind, CTint number) {
    return Entry{key, hexOf(key), kind, {}, {}, {}, number, {}};
}

Entry nestedEntry(CTsymbol key, std::vector<Entry> nested) {
    return Entry{key, hexOf(key), Entry::Kind::Nested, {}, {}, {}, 0, std::move(nested)};
}

// Four nested sets come first: RTC from two fixed pairs, the two masks and the CPA from the option
// tables. A mask row is included only where its connect or disconnect valid flag is non-zero, so
// the two masks can hold different keys and counts. Every CPA row is taken.
std::vector<Entry> makeContent() {
    std::vector<Entry> rtc = {symbolsEntry(0x1B80706Du, {0x00100020u}), symbolsEntry(0x00070070u, {0x00160020u})};
    std::vector<Entry> connectMask;
    std::vector<Entry> disconnectMask;
    for (const Options::MaskTableEntry& row : Options::MaskTable) {
        if (row.connectValid != 0) connectMask.push_back(numberEntry(row.symbol, Entry::Kind::Bool, row.connectDefault));
        if (row.disconnectValid != 0) {
            disconnectMask.push_back(numberEntry(row.symbol, Entry::Kind::Bool, row.disconnectDefault));
        }
    }
    std::vector<Entry> cpa;
    for (const Options::CpaTableEntry& row : Options::CpaTable) {
        cpa.push_back(numberEntry(row.symbol, Entry::Kind::Int, row.defaultValue));
    }
    // This list order is the one the header describes. It does not affect the checksum, because a
    // set's sum adds its pairs' hashes.
    return {
        nestedEntry(Options::kRtcKey, std::move(rtc)),
        nestedEntry(Options::kConnectMaskKey, std::move(connectMask)),
        nestedEntry(Options::kDisconnectMaskKey, std::move(disconnectMask)),
        nestedEntry(Options::kCpaKey, std::move(cpa)),
        symbolsEntry(Options::kOfferMediaKey, {0x18C0706Du, 0x1880706Du}),
        symbolsEntry(Options::kAcceptMediaKey, {0x1B00706Du, 0x18C0706Du, 0x1880706Du}),
        textEntry(Options::kLineDeviceKey, "SIP/trunk-07/line-0017"),
        textEntry(Options::kOutboundProxyKey, "sip:proxy.pbx.example.net:5060;transport=udp"),
        textEntry(Options::kCallingNumberKey, "+442079460958"),
        textEntry(Options::kAuthUserNameKey, "agent0017"),
        textEntry(Options::kAuthPasswordKey, "c4ll-S3tup-Pa55"),
        textEntry(Options::kFaxMediaFeatureTagKey, "+sip.fax=\"t38\""),
        textEntry(Options::kPassertIdKey, "<sip:+442079460958@pbx.example.net>"),
    };
}

// Each entry gives one PairHash that starts with its key and then takes the words of its value.
// SetSum adds those hashes, so reordering pairs within a set leaves the result unchanged. A nested
// set first collapses, by recursion, to a single word of its parent pair's hash.
uint64_t sumOfEntries(const std::vector<Entry>& entries) {
    SetSum set;
    for (const Entry& entry : entries) {
        PairHash pair;
        pair.add(entry.key);
        switch (entry.kind) {
            case Entry::Kind::Text:
                // Bytes are added as unsigned char, so a byte's word never depends on whether char
                // is signed.
                for (const char unit : entry.text) pair.add(static_cast<unsigned char>(unit));
                break;
            case Entry::Kind::Symbols:
                // The array's length goes in before its symbols, matching sumOfPairsetSet, which
                // adds the length it reads back.
                pair.add(entry.symbols.size());
                for (const CTsymbol symbol : entry.symbols) pair.add(symbol);
                break;
            case Entry::Kind::Bool:
                // Any non-zero number hashes as 1, the same word sumOfPairsetSet adds for a true
                // CTbool.
                pair.add(entry.number != 0 ? 1 : 0);
                break;
            case Entry::Kind::Int:
                // Both sides add an int as its 32-bit pattern. For example, -1 becomes 0xFFFFFFFF
                // here and in sumOfPairsetSet alike.
                pair.add(static_cast<uint32_t>(entry.number));
                break;
            case Entry::Kind::Nested:
                pair.add(sumOfEntries(entry.nested));
                break;
        }
        set.add(pair);
    }
    return set.value();
}

// Counts each entry once plus, recursively, every entry nested in it. For example, a nested entry
// with 2 children counts 3.
int countValues(const std::vector<Entry>& entries) {
    int count = 0;
    for (const Entry& entry : entries) count += 1 + countValues(entry.nested);
    return count;
}

// ---- pairset --------------------------------------------------------------

void check(CTstatus status, const char* what) { require(status == CT_statusOK, what); }

// Puts each entry with the put of its kind, and check stops the program on the first status other
// than CT_statusOK. A nested entry gets its own empty set, filled by recursion before it is put
// into the parent. It is destroyed only after the put, which the header describes as a deep copy.
void fillPairsetSet(CTkvs_ct kvs, const std::vector<Entry>& entries) {
    CTerror error = CT_errorNone;
    for (const Entry& entry : entries) {
        switch (entry.kind) {
            case Entry::Kind::Text:
                check(CTkvs_PutString(kvs, entry.key, entry.wideText.c_str(), &error), "pairset put string");
                break;
            case Entry::Kind::Symbols:
                // The array's length is narrowed to CTint for the put.
                check(CTkvs_PutSymbolArray(kvs, entry.key, entry.symbols.data(),
                                           static_cast<CTint>(entry.symbols.size()), &error),
                      "pairset put symbol array");
                break;
            case Entry::Kind::Bool:
                check(CTkvs_PutBool(kvs, entry.key, entry.number, &error), "pairset put bool");
                break;
            case Entry::Kind::Int:
                check(CTkvs_PutInt(kvs, entry.key, entry.number, &error), "pairset put int");
                break;
            case Entry::Kind::Nested: {
                CTkvs_ct nested = 0;
                check(CTkvs_Create(&nested, &error), "pairset create");
                fillPairsetSet(nested, entry.nested);
                check(CTkvs_PutKVS(kvs, entry.key, nested, &error), "pairset put set");
                check(CTkvs_Destroy(nested, &error), "pairset destroy");
                break;
            }
        }
    }
}

// Walks the set pair by pair and hashes each pair with the same words sumOfEntries uses for that
// kind, so a complete read back gives contentChecksum(). The walk ends when GetNext fails. Any
// error other than CT_errorNoMorePairs stops the program. An empty set returns the empty SetSum's
// value.
uint64_t sumOfPairsetSet(CTkvs_ct kvs) {
    SetSum set;
    CTerror error = CT_errorNone;
    CTsymbol walk = CT_kvsFirstPair;
    for (;;) {
        CTsymbol key = 0;
        CTint type = 0;
        CTint count = 0;
        if (CTkvs_GetNext(kvs, &walk, &key, &type, &count, &error) != CT_statusOK) {
            require(error == CT_errorNoMorePairs, "pairset walk");
            return set.value();
        }
        // From the second call on, walk is 0 rather than CT_kvsFirstPair. The loop relies on
        // GetNext to move on from the pair it last gave.
        walk = 0;
        PairHash pair;
        pair.add(key);
        switch (type) {
            case VT_String: {
                CTstring text = nullptr;
                check(CTkvs_GetString(kvs, key, &text, &error), "pairset get string");
                // Adds each 16-bit unit up to the terminator. For ASCII these equal the bytes
                // sumOfEntries adds.
                for (const CTchar* unit = text; *unit != 0; ++unit) pair.add(*unit);
                break;
            }
            case VT_SymbolArray: {
                CTsymbol* symbols = nullptr;
                CTint length = 0;
                check(CTkvs_GetSymbolArray(kvs, key, &symbols, &length, &error), "pairset get symbol array");
                pair.add(static_cast<uint64_t>(length));
                for (CTint i = 0; i < length; ++i) pair.add(symbols[i]);
                break;
            }
            case VT_Bool: {
                CTbool value = 0;
                check(CTkvs_GetBool(kvs, key, &value, &error), "pairset get bool");
                pair.add(value != 0 ? 1 : 0);
                break;
            }
            case VT_Int: {
                CTint value = 0;
                check(CTkvs_GetInt(kvs, key, &value, &error), "pairset get int");
                pair.add(static_cast<uint32_t>(value));
                break;
            }
            case VT_Kvs: {
                CTkvs_ct nested = 0;
                check(CTkvs_GetKVS(kvs, key, &nested, &error), "pairset get set");
                // The nested set collapses to one word by recursion, as in sumOfEntries.
                pair.add(sumOfPairsetSet(nested));
                break;
            }
            // A type outside the five kinds fillPairsetSet puts stops the program, so no value is
            // skipped silently.
            default:
                require(false, "pairset walk: a type the content does not hold");
        }
        set.add(pair);
    }
}

}  // namespace

// The static is built on the first call only. Every later call, and each round trip, reuses the
// same vector instead of rebuilding the content.
const std::vector<Entry>& callSetupContent() {
    static const std::vector<Entry> content = makeContent();
    return content;
}

int callSetupValueCount() { return countValues(callSetupContent()); }

uint64_t contentChecksum() { return sumOfEntries(callSetupContent()); }

// The returned set belongs to the caller; each round trip below destroys it when done.
CTkvs_ct buildPairsetSet() {
    CTerror error = CT_errorNone;
    CTkvs_ct kvs = 0;
    check(CTkvs_Create(&kvs, &error), "pairset create");
    fillPairsetSet(kvs, callSetupContent());
    return kvs;
}

uint64_t pairsetChecksum(CTkvs_ct kvs) { return sumOfPairsetSet(kvs); }

// Reverses hexOf: "00070070" gives 0x70070. strtoul stops at the first character that is not a hex
// digit.
CTsymbol symbolOfHexKey(const char* hexKey) { return static_cast<CTsymbol>(std::strtoul(hexKey, nullptr, 16)); }

// The checksum is taken from the copy read back from the image, not from the source. It therefore
// equals contentChecksum() only if every value survived the write and the read. The block is freed
// before the walk, so the copy must not depend on it.
uint64_t pairsetMemoryRoundTrip() {
    CTerror error = CT_errorNone;
    const CTkvs_ct source = buildPairsetSet();
    CTbyte* block = nullptr;
    CTuint length = 0;
    check(RYNkvs_WriteToMemory(&block, source, &length, &error), "pairset write memory image");
    CTkvs_ct copy = 0;
    check(CTkvs_Create(&copy, &error), "pairset create");
    // The read is given the block past its first 8 bytes, with the length shortened to match.
    // ImageWork::read in image_bench.cpp passes the image the same way.
    check(RYNkvs_ReadFromMemory(copy, block + 8, length - 8, &error), "pairset read memory image");
    RYNkvs_FreeBuffer(block);
    const uint64_t sum = pairsetChecksum(copy);
    check(CTkvs_Destroy(copy, &error), "pairset destroy");
    check(CTkvs_Destroy(source, &error), "pairset destroy");
    return sum;
}

// Has the same shape as the memory round trip, with a file in place of the block. The same name is
// used for the write and the read.
uint64_t pairsetFileRoundTrip(const std::u16string& fileName) {
    CTerror error = CT_errorNone;
    const CTkvs_ct source = buildPairsetSet();
    check(CTkvs_WriteFile(source, fileName.c_str(), 0, &error), "pairset write file");
    CTkvs_ct copy = 0;
    check(CTkvs_Create(&copy, &error), "pairset create");
    check(CTkvs_ReadFile(copy, fileName.c_str(), 0, &error), "pairset read file");
    const uint64_t sum = pairsetChecksum(copy);
    check(CTkvs_Destroy(copy, &error), "pairset destroy");
    check(CTkvs_Destroy(source, &error), "pairset destroy");
    return sum;
}

// Handles are handed out in increasing order, so after minus before, minus 1, counts the sets
// created in between. For example, before 10 and after 15 give 4. If the reserved handle lies
// strictly between them, the gap includes a handle no set received, so one more is taken off.
// roundTrip's checksum is not used here.
long long setsCreatedBy(uint64_t (*roundTrip)()) {
    CTerror error = CT_errorNone;
    CTkvs_ct before = 0;
    CTkvs_ct after = 0;
    check(CTkvs_Create(&before, &error), "pairset create");
    roundTrip();
    check(CTkvs_Create(&after, &error), "pairset create");
    CTkvs_Destroy(before, &error);
    CTkvs_Destroy(after, &error);
    long long created = static_cast<long long>(after) - static_cast<long long>(before) - 1;
    if (before < CT_kvsReservedHandle && after > CT_kvsReservedHandle) --created;  // the handle never handed out
    return created;
}

// Returns the length of the whole block written, including the 8 leading bytes the round trips
// skip on reading.
std::size_t pairsetMemoryImageBytes() {
    CTerror error = CT_errorNone;
    const CTkvs_ct source = buildPairsetSet();
    CTbyte* block = nullptr;
    CTuint length = 0;
    check(RYNkvs_WriteToMemory(&block, source, &length, &error), "pairset write memory image");
    RYNkvs_FreeBuffer(block);
    check(CTkvs_Destroy(source, &error), "pairset destroy");
    return length;
}

}  // namespace bench
