#include "kvs_common.h"

#include <cstdio>
#include <cstdlib>

#include <cstring>

#include "core/typed_values.h"
#include "core/value_types.h"
#include "lexicon.h"
#include "serialize/image_layout.h"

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
    if (pairset::core::findValueType(code) == nullptr) return hex32(static_cast<uint32_t>(code));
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
    if (pairset::core::findValueType(static_cast<int32_t>(value)) == nullptr) return false;
    code = static_cast<KvsType>(value);
    return true;
}

namespace {

void appendUtf8(std::string& out, uint32_t point) {
    if (point < 0x80) {
        out.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (point >> 6)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
}

}  // namespace

bool toUtf8(const CTchar* text, std::string& out) {
    out.clear();
    for (const CTchar* unit = text; *unit != 0; ++unit) {
        const uint32_t first = *unit;
        if (first >= 0xD800 && first <= 0xDBFF && unit[1] >= 0xDC00 && unit[1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((first - 0xD800) << 10) + (static_cast<uint32_t>(unit[1]) - 0xDC00));
            ++unit;
        } else if (first >= 0xD800 && first <= 0xDFFF) {
            return false;
        } else {
            appendUtf8(out, first);
        }
    }
    return true;
}

bool fromUtf8(const std::string& text, Text& out) {
    out.clear();
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        uint32_t point = 0;
        size_t length = 0;
        if (lead < 0x80) {
            point = lead;
            length = 1;
        } else if ((lead & 0xE0) == 0xC0) {
            point = lead & 0x1Fu;
            length = 2;
        } else if ((lead & 0xF0) == 0xE0) {
            point = lead & 0x0Fu;
            length = 3;
        } else if ((lead & 0xF8) == 0xF0) {
            point = lead & 0x07u;
            length = 4;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            point = point << 6 | (next & 0x3Fu);
        }
        static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < kLeast[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        if (point >= 0x10000) {
            out.push_back(static_cast<CTchar>(0xD800 + ((point - 0x10000) >> 10)));
            out.push_back(static_cast<CTchar>(0xDC00 + ((point - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<CTchar>(point));
        }
        i += length;
    }
    return true;
}

bool ValueView::fetch(CTkvs_ct kvs, CTsymbol key, KvsType code) {
    type_ = pairset::core::findValueType(code);
    if (type_ == nullptr) return false;
    CTerror error = CT_errorNone;
    count_ = 1;
    if (pairset::core::isArrayKind(type_->kind)) {
        void* elements = nullptr;
        if (pairset::core::getValue(kvs, key, code, &elements, &count_, &error) != CT_statusOK) return false;
        elements_ = elements;
        return true;
    }
    if (pairset::core::getValue(kvs, key, code, &single_, nullptr, &error) != CT_statusOK) return false;
    elements_ = &single_;
    return true;
}

uint32_t ValueView::word(CTint i) const {
    const auto* bytes = static_cast<const CTbyte*>(elements_) + static_cast<size_t>(i) * type_->elementWidth;
    return pairset::serialize::readNativeWord(bytes, type_->elementWidth);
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
    const KvsType code = type_->code;
    return code == VT_Int || code == VT_Bool || code == VT_IntArray || code == VT_BoolArray;
}

}  // namespace kvs
