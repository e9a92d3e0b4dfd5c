/* SPDX-License-Identifier: MIT */
// What every command of the kvs tool shares: its failures and exit codes,
// an owned set, and the names of keys, codes and types.
#ifndef PAIRSET_TOOLS_KVS_COMMON_H
#define PAIRSET_TOOLS_KVS_COMMON_H

#include <cstdint>
#include <stdexcept>
#include <string>

#include "pairset_ext.h"

namespace kvs {

// How a value lies in memory, as the library describes its types.
enum class ValueKind {
    Scalar = PAIRSET_KindScalar,
    Range = PAIRSET_KindRange,
    NestedSet = PAIRSET_KindNestedSet,
    String = PAIRSET_KindString,
    Array = PAIRSET_KindArray,
    SetArray = PAIRSET_KindSetArray,
    StringArray = PAIRSET_KindStringArray,
};

// Arrays of any kind: a count of elements behind a pointer.
bool isArrayKind(ValueKind kind);

// Exit codes, as diff has them: 0 yes / same / found, 1 no / different /
// bad image (lint) / no such path, 2 trouble.
constexpr int kExitOk = 0;
constexpr int kExitNo = 1;
constexpr int kExitTrouble = 2;

// The library reads and writes the JSON form only this deep; images are
// read, shown, compared and edited at any depth.
constexpr int kMaxToolNesting = PAIRSET_JSON_MAX_NESTING;

// How many levels of sets lie below kvs: 0 for a set without nested sets.
int nestingDepth(CTkvs_ct kvs);

// One line for standard error, without the "kvs: " in front.
class Failure : public std::runtime_error {
public:
    explicit Failure(const std::string& message, int exitCode = kExitTrouble)
        : std::runtime_error(message), exitCode_(exitCode) {}
    int exitCode() const { return exitCode_; }

private:
    int exitCode_;
};

// A set the tool created; destroyed with the object.
class OwnedSet {
public:
    OwnedSet();
    ~OwnedSet();
    OwnedSet(const OwnedSet&) = delete;
    OwnedSet& operator=(const OwnedSet&) = delete;
    CTkvs_ct handle() const { return handle_; }

private:
    CTkvs_ct handle_ = 0;
};

// "0x0000ABCD": the form keys and codes without a name are shown in.
std::string hex32(uint32_t value);

// The lexicon's name of a symbol, code or type code; empty when it has none
// (it then answers with the hexadecimal form).
std::string symbolName(uint32_t value);

// The lexicon's name of a key; empty when it has none, and for the names of
// statuses, type codes and error codes, which the lexicon's one table gives
// to small numbers that are no keys (key 11 is not "VT_Bool").
std::string keyName(CTsymbol key);

// The name of a code as an error line shows it: its name, else hex.
std::string codeName(uint32_t value);

// "1 pair", "3 pairs".
std::string pairCount(CTkvs_ct kvs);

// The type code's VT_* name from the lexicon; hex for a number that is no type.
std::string typeName(int32_t code);

// A key written as 0x-hex, as decimal, or as a lexicon name; false if it is none.
bool parseSymbol(const std::string& text, uint32_t& value);

// A type given by its VT_* name or its number; false for anything that is no
// type code.
bool parseTypeCode(const std::string& text, KvsType& code);

// 16-bit text <-> UTF-8. toUtf8 fails (false) on an unpaired surrogate;
// fromUtf8 fails on malformed UTF-8.
bool toUtf8(const CTchar* text, std::string& out);
using Text = std::basic_string<CTchar>;
bool fromUtf8(const std::string& text, Text& out);

// The pairs of one set in list order, one at a time, for walks that keep
// their own stack rather than recurse. It moves the set's own cursor: one
// walk of a set at a time.
class PairWalk {
public:
    explicit PairWalk(CTkvs_ct kvs) : kvs_(kvs) {}
    CTkvs_ct set() const { return kvs_; }
    // The next pair; false after the last.
    bool next(CTsymbol& key, KvsType& code, CTint& count) {
        CTsymbol walk = started_ ? 0 : CT_kvsFirstPair;  // any key but CT_kvsFirstPair goes on from the cursor
        started_ = true;
        CTint type = 0;
        CTerror error = CT_errorNone;
        if (CTkvs_GetNext(kvs_, &walk, &key, &type, &count, &error) != CT_statusOK) return false;
        code = static_cast<KvsType>(type);
        return true;
    }

private:
    CTkvs_ct kvs_;
    bool started_ = false;
};

// Calls visit(key, code, count) for every pair of the set in list order.
template <typename Visit>
void forEachPair(CTkvs_ct kvs, Visit visit) {
    PairWalk walk(kvs);
    CTsymbol key = 0;
    KvsType code = VT_Int;
    CTint count = 0;
    while (walk.next(key, code, count)) visit(key, code, count);
}

// One stored value, fetched with the generic get: its elements as the set
// holds them (valid while the pair is unchanged).
class ValueView {
public:
    // False when the set holds no such pair.
    bool fetch(CTkvs_ct kvs, CTsymbol key, KvsType code);

    KvsType code() const { return static_cast<KvsType>(type_.code); }
    ValueKind kind() const { return static_cast<ValueKind>(type_.kind); }
    // Elements of an array; 1 for anything else.
    CTint count() const { return count_; }
    // The i-th 4-byte element (or the char, or a byte).
    uint32_t word(CTint i) const;
    CTirange range(CTint i) const;
    const CTchar* text(CTint i) const;
    CTkvs_ct set(CTint i) const;
    // VT_Int and VT_Bool values, and their arrays, are signed.
    bool isSigned() const;

private:
    PAIRSET_TypeInfo type_{};
    CTint count_ = 1;
    const void* elements_ = nullptr;
    union {
        uint32_t word;
        CTchar unit;
        CTirange range;
        CTchar* text;
        CTkvs_ct set;
    } single_{};
};

}  // namespace kvs

#endif
