// SPDX-License-Identifier: MIT
// RYNKvs_AsText: the pairs of a set as "prefix name = value ;\n" lines
// appended to the caller's 16-bit buffer, the in-memory counterpart of the
// log display. Only the simple scalars are rendered; every other type is
// named as unsupported and nested sets are not expanded.
//
// Every piece is appended bounded by the room left, measured anew each time:
// the buffer stays terminated and within its capacity, and once it is full
// the rest is dropped silently while the walk still goes to the last pair.
#include <cstdio>
#include <cstring>

#include "core/kvs_set.h"
#include "core/registry.h"
#include "symbol_names.h"

namespace pairset::diagnostics {
namespace {

constexpr const char* kAbsentText = "(null)";
constexpr const char* kNoPrefixText = "Invalid prefix";

class BoundedText {
public:
    BoundedText(CTchar* text, CTint capacity) : text_(text), capacity_(capacity) {}

    // As much of piece as there is room for. Narrow pieces are ASCII. The
    // held text is measured within the capacity only: a buffer with no
    // terminator there has no room and gains nothing.
    template <typename Char>
    void append(const Char* piece) {
        if (capacity_ < 1) return;
        const auto limit = static_cast<size_t>(capacity_) - 1;
        size_t length = 0;
        while (length < limit && text_[length] != 0) ++length;
        if (length == limit) return;
        size_t room = limit - length;
        CTchar* end = text_ + length;
        for (; room > 0 && *piece != 0; --room) *end++ = static_cast<CTchar>(*piece++);
        *end = 0;
    }

    // A name or a stored text; absent ones show as (null).
    void appendText(const CTchar* text) {
        if (text == nullptr) {
            append(kAbsentText);
        } else {
            append(text);
        }
    }

private:
    CTchar* text_;
    CTint capacity_;
};

uint32_t scalarOf(const KvsPair& pair) {
    uint32_t value = 0;
    std::memcpy(&value, pair.value, sizeof value);
    return value;
}

void appendValue(BoundedText& out, const KvsPair& pair, PairSymbolNames& names) {
    char digits[16];
    switch (pair.type) {
        case VT_Bool:
            out.append(scalarOf(pair) != 0 ? "CT_boolTrue" : "CT_boolFalse");
            break;
        case VT_Int:
            std::snprintf(digits, sizeof digits, "%d", static_cast<int>(static_cast<int32_t>(scalarOf(pair))));
            out.append(digits);
            break;
        case VT_Uint:
            std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned int>(scalarOf(pair)));
            out.append(digits);
            break;
        case VT_Symbol:
            out.appendText(names.name(scalarOf(pair)));
            break;
        case VT_String:
            out.appendText(static_cast<const CTchar*>(pair.value));
            break;
        default:
            out.append("Unsupported Type ");
            out.appendText(names.name(static_cast<CTsymbol>(pair.type)));
            break;
    }
}

}  // namespace
}  // namespace pairset::diagnostics

extern "C" {

PAIRSET_API void RYNKvs_AsText(CTkvs_ct kvs, CTchar* text, CTint capacity, const CTchar* prefix) {
    using namespace pairset;
    // Without a buffer there is nowhere to answer at all.
    if (text == nullptr) return;
    diagnostics::BoundedText out(text, capacity);
    if (prefix == nullptr) {
        out.append(diagnostics::kNoPrefixText);
        return;
    }
    const core::SetRef set = core::lookupSet(kvs);
    if (!set || !core::hasValidSignature(*set)) {
        out.append("Invalid KV-Set");
        return;
    }
    diagnostics::PairSymbolNames names;
    for (const KvsPair* pair = set->first; pair != nullptr; pair = pair->next) {
        names.startPair();
        out.append(prefix);
        out.appendText(names.name(pair->key));
        out.append(" = ");
        diagnostics::appendValue(out, *pair, names);
        out.append(" ;\n");
    }
}

}
