// SPDX-License-Identifier: MIT
#include "kvs_common.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>
#include <algorithm>

#include "symbol_text.h"
#include "utf16_utf8.h"

namespace kvs {

OwnedSet::OwnedSet() {
    CTerror error = CT_errorNone;
    // Failure here carries exit 2, with the library's error code by name.
    if (CTkvs_Create(&handle_, &error) != CT_statusOK) throw Failure("cannot create a set: " + codeName(error));
}

OwnedSet::~OwnedSet() {
    CTerror error = CT_errorNone;
    // The error from destroying the set is dropped, since a destructor must not throw.
    CTkvs_Destroy(handle_, &error);
}

std::string hex32(uint32_t value) { return names::hex32(value); }

std::string symbolName(uint32_t value) { return names::symbolName(value); }

std::string keyName(CTsymbol key) { return names::keyName(key); }

std::string codeName(uint32_t value) { return names::codeName(value); }

// For example, 1 gives "1 pair" and 0 gives "0 pairs".
std::string pairCount(CTkvs_ct kvs) {
    const CTint count = RYNkvs_GetNumPairs(kvs);
    return std::to_string(count) + (count == 1 ? " pair" : " pairs");
}

// A number the library does not know as a type is shown in hex. A known one goes through codeName,
// which itself falls back to hex when the lexicon has no name.
std::string typeName(int32_t code) {
    PAIRSET_TypeInfo info;
    if (!PAIRSET_GetTypeInfo(code, &info)) return hex32(static_cast<uint32_t>(code));
    return codeName(static_cast<uint32_t>(code));
}

bool parseSymbol(const std::string& text, uint32_t& value) { return names::parseSymbol(text, value); }

// Values above INT32_MAX are refused before the cast, since a type code is held as CTint. Any
// number the library does not describe as a type is refused too.
bool parseTypeCode(const std::string& text, KvsType& code) {
    uint32_t value = 0;
    if (!parseSymbol(text, value) || value > INT32_MAX) return false;
    PAIRSET_TypeInfo info;
    if (!PAIRSET_GetTypeInfo(static_cast<CTint>(value), &info)) return false;
    code = static_cast<KvsType>(value);
    return true;
}

bool isArrayKind(ValueKind kind) {
    return kind == ValueKind::Array || kind == ValueKind::SetArray || kind == ValueKind::StringArray;
}

// Clearing out first keeps the result from appending to earlier content.
bool toUtf8(const CTchar* text, std::string& out) {
    out.clear();
    return utf::utf16ToUtf8(text, out);
}

bool fromUtf8(const std::string& text, Text& out) {
    out.clear();
    return utf::utf8ToUtf16(text.data(), text.size(), out);
}

// The type info is looked up first because its kind decides the read. For an array, the library
// hands back a pointer to the elements and their count. Any other value is copied into single_ and
// elements_ points there, so set(0), word(0) and the rest read both cases alike. count_ is reset
// so a reused view reports 1 for a scalar.
bool ValueView::fetch(CTkvs_ct kvs, CTsymbol key, KvsType code) {
    if (!PAIRSET_GetTypeInfo(code, &type_)) return false;
    CTerror error = CT_errorNone;
    count_ = 1;
    if (isArrayKind(kind())) {
        void* elements = nullptr;
        if (PAIRSET_GetValue(kvs, key, code, &elements, &count_, &error) != CT_statusOK) return false;
        elements_ = elements;
        return true;
    }
    if (PAIRSET_GetValue(kvs, key, code, &single_, nullptr, &error) != CT_statusOK) return false;
    elements_ = &single_;
    return true;
}

// The offset is i times elementWidth, for example width 2 and i 3 give byte 6. Widths 1 and 2 are
// zero-extended, and any other width is read as 4 bytes. memcpy avoids unaligned loads.
uint32_t ValueView::word(CTint i) const {
    // Elements of 1, 2 or 4 bytes, stored in the machine's order.
    const auto* bytes = static_cast<const CTbyte*>(elements_) + static_cast<size_t>(i) * type_.elementWidth;
    switch (type_.elementWidth) {
        case 1: return *bytes;
        case 2: {
            uint16_t unit;
            std::memcpy(&unit, bytes, sizeof unit);
            return unit;
        }
        default: {
            uint32_t word;
            std::memcpy(&word, bytes, sizeof word);
            return word;
        }
    }
}

// The stride here is the size of CTirange itself, not type_.elementWidth. The same holds for
// text() and set().
CTirange ValueView::range(CTint i) const {
    CTirange value;
    std::memcpy(&value, static_cast<const CTbyte*>(elements_) + static_cast<size_t>(i) * sizeof value, sizeof value);
    return value;
}

const CTchar* ValueView::text(CTint i) const {
    CTchar* value;
    std::memcpy(&value, static_cast<const CTbyte*>(elements_) + static_cast<size_t>(i) * sizeof value, sizeof value);
    return value;
}

CTkvs_ct ValueView::set(CTint i) const {
    CTkvs_ct value;
    std::memcpy(&value, static_cast<const CTbyte*>(elements_) + static_cast<size_t>(i) * sizeof value, sizeof value);
    return value;
}

bool ValueView::isSigned() const {
    const KvsType code = this->code();
    return code == VT_Int || code == VT_Bool || code == VT_IntArray || code == VT_BoolArray;
}

// The walk keeps an explicit stack instead of recursing, so deep images cannot exhaust the call
// stack, and only one pair walk of any set runs at a time. For example, a top set holding a set
// array of two sets, one with a nested set, gives depths 0, 1, 1 and 2, so the result is 2.
int nestingDepth(CTkvs_ct kvs) {
    // A stack of the sets still to look into, each walked whole when taken.
    std::vector<std::pair<CTkvs_ct, int>> pending{{kvs, 0}};
    int deepest = 0;
    while (!pending.empty()) {
        const auto [set, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        // The structured bindings are copied into init-captures because a C++17 lambda cannot
        // capture them directly. Null elements are skipped below.
        forEachPair(set, [&, holder = set, below = depth + 1](CTsymbol key, KvsType code, CTint) {
            ValueView view;
            if (!view.fetch(holder, key, code)) return;
            if (view.kind() != ValueKind::NestedSet && view.kind() != ValueKind::SetArray) return;
            for (CTint i = 0; i < view.count(); ++i) {
                if (view.set(i) != 0) pending.emplace_back(view.set(i), below);
            }
        });
    }
    return deepest;
}

}  // namespace kvs
