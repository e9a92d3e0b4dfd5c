/* SPDX-License-Identifier: MIT */
// The one table of symbol names, shared by CTsym_SymbolToName and
// CxS100Exception.
#ifndef LEXICON_SYMBOLNAMES_H
#define LEXICON_SYMBOLNAMES_H

#include <cstdint>

namespace lexicon {

// The name of one value: its table name, or its hexadecimal form
// "0x0000ABCD". Plain ASCII, zero-terminated; no allocation.
class SymbolName {
public:
    explicit SymbolName(std::uint32_t value) noexcept;
    SymbolName(const SymbolName&) = delete;
    SymbolName& operator=(const SymbolName&) = delete;

    // Points into this object for the hexadecimal form: valid while it lives.
    const char* text() const noexcept { return text_; }

private:
    char hexForm_[11];
    const char* text_;
};

// The value whose table name is exactly name; false for any other text
// (hexadecimal forms included).
bool findSymbolByName(const char* name, std::uint32_t& value) noexcept;

} // namespace lexicon

#endif
