// SPDX-License-Identifier: MIT
#include "kvs_common.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>
#include <algorithm>

#include "lexicon.h"
#include "utf16_utf8.h"

namespace kvs {

OwnedSet::OwnedSet() {
    CTerror error = CT_errorNone;
    if (CTkvs_Create(&handle_, &error) != CT_statusOK) throw Failure("cannot create a set: " + codeName(error));
}

OwnedSet::~OwnedSet() {
    CTerror error = CT_errorNone;
    CTkvs_Destroy(handle_, &error);
}

std::string hex32(uint32_t value) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

std::string symbolName(uint32_t value) {
    LexiconChar buffer[128];
    LexiconChar* name = buffer;
    int32_t size = 127;
    uint32_t error = 0;
    if (CTsym_SymbolToName(0, value, &name, &size, &error) != LEXICON_STATUS_OK) return {};
    std::string result;
    for (const LexiconChar* unit = name; *unit != 0; ++unit) result.push_back(static_cast<char>(*unit));
    // The lexicon answers a value it cannot name with its hexadecimal form.
    if (result.compare(0, 2, "0x") == 0) return {};
    return result;
}

std::string keyName(CTsymbol key) {
    std::string name = symbolName(key);
    for (const char* other : {"CT_status", "CT_error", "VT_"}) {
        if (name.compare(0, std::char_traits<char>::length(other), other) == 0) return {};
    }
    return name;
}

std::string codeName(uint32_t value) {
    const std::string name = symbolName(value);
    return name.empty() ? hex32(value) : name;
}

std::string pairCount(CTkvs_ct kvs) {
    const CTint count = RYNkvs_GetNumPairs(kvs);
    return std::to_string(count) + (count == 1 ? " pair" : " pairs");
}

std::string typeName(int32_t code) {
    PAIRSET_TypeInfo info;
    if (!PAIRSET_GetTypeInfo(code, &info)) return hex32(static_cast<uint32_t>(code));
    return codeName(static_cast<uint32_t>(code));
}

bool parseSymbol(const std::string& text, uint32_t& value) {
    if (text.empty()) return false;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex || (text[0] >= '0' && text[0] <= '9')) {
        char* end = nullptr;
        const unsigned long long number = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
        if (*end != '\0' || number > UINT32_MAX || text[0] == '-' || (hex && text.size() > 10)) return false;
        value = static_cast<uint32_t>(number);
        return true;
    }
    uint32_t error = 0;
    return CTsym_NameToSymbol(text.c_str(), &value, &error) == LEXICON_STATUS_OK;
}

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

bool toUtf8(const CTchar* text, std::string& out) {
    out.clear();
    return utf::utf16ToUtf8(text, out);
}

bool fromUtf8(const std::string& text, Text& out) {
    out.clear();
    return utf::utf8ToUtf16(text.data(), text.size(), out);
}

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

int nestingDepth(CTkvs_ct kvs) {
    // A stack of the sets still to look into, each walked whole when taken.
    std::vector<std::pair<CTkvs_ct, int>> pending{{kvs, 0}};
    int deepest = 0;
    while (!pending.empty()) {
        const auto [set, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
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
