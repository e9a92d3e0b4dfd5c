// SPDX-License-Identifier: MIT
// Keys and codes as text: the lexicon's names, or the hexadecimal form, and
// back. Where a message or the JSON form names a key, it is named so.
#ifndef PAIRSET_SUPPORT_SYMBOL_TEXT_H
#define PAIRSET_SUPPORT_SYMBOL_TEXT_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lexicon.h"

namespace names {

// "0x0000ABCD": the form keys and codes without a name are shown in.
inline std::string hex32(uint32_t value) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// The lexicon's name of a symbol, code or type code; empty when it has none
// (it then answers with the hexadecimal form).
inline std::string symbolName(uint32_t value) {
    LexiconChar buffer[128];
    LexiconChar* name = buffer;
    int32_t size = 127;
    uint32_t error = 0;
    if (CTsym_SymbolToName(0, value, &name, &size, &error) != LEXICON_STATUS_OK) return {};
    std::string result;
    for (const LexiconChar* unit = name; *unit != 0; ++unit) result.push_back(static_cast<char>(*unit));
    if (result.compare(0, 2, "0x") == 0) return {};
    return result;
}

// The lexicon's name of a key; empty when it has none, and for the names of
// statuses, type codes and error codes, which the lexicon's one table gives
// to small numbers that are no keys (key 11 is not "VT_Bool").
inline std::string keyName(uint32_t key) {
    std::string name = symbolName(key);
    for (const char* other : {"CT_status", "CT_error", "VT_"}) {
        if (name.compare(0, std::char_traits<char>::length(other), other) == 0) return {};
    }
    return name;
}

// The name of a code as an error line shows it: its name, else hex.
inline std::string codeName(uint32_t value) {
    const std::string name = symbolName(value);
    return name.empty() ? hex32(value) : name;
}

// A key written as 0x-hex, as decimal, or as a lexicon name; false if it is none.
inline bool parseSymbol(const std::string& text, uint32_t& value) {
    if (text.empty()) return false;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex || (text[0] >= '0' && text[0] <= '9')) {
        char* end = nullptr;
        const unsigned long long number = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
        if (*end != '\0' || number > UINT32_MAX || (hex && text.size() > 10)) return false;
        value = static_cast<uint32_t>(number);
        return true;
    }
    uint32_t error = 0;
    return CTsym_NameToSymbol(text.c_str(), &value, &error) == LEXICON_STATUS_OK;
}

}  // namespace names

#endif
