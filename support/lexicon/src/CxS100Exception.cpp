// SPDX-License-Identifier: MIT
#include "CxS100Exception.h"

#include "SymbolNames.h"

#include <cstdint>

CxS100Exception::CxS100Exception() = default;

// The three text arguments are ignored and only the code is kept, so the message has no arguments
// until with() adds them.
CxS100Exception::CxS100Exception(int code, const std::wstring&, const std::wstring&, const std::wstring&)
    : CxException(code)
{
}

std::wstring CxS100Exception::convertCodeToString(int code) const
{
    // The code is taken as its unsigned 32-bit pattern, so code -1 is looked up as 0xFFFFFFFF and,
    // having no table name, reads "0xFFFFFFFF".
    const lexicon::SymbolName name(static_cast<std::uint32_t>(code));
    std::wstring text;
    // Each byte is widened as an unsigned char, which carries the ASCII names and hex forms
    // unchanged.
    for (const char* c = name.text(); *c != '\0'; ++c)
        text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*c)));
    return text;
}

CxException* CxS100Exception::clone() const
{
    auto* copy = new CxS100Exception();
    // deepCopy fills the default-constructed object with this code and these arguments; the caller
    // owns the returned object.
    copy->deepCopy(*this);
    return copy;
}
