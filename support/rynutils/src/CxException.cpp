// SPDX-License-Identifier: MIT
#include "CxException.h"

#include <cstdint>
#include <cstring>
#include <cwchar>

namespace {

// Only ASCII digits count, so a digit from any other script never starts a placeholder.
bool isDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

} // namespace

CxException::CxException()
    : code_(0)
{
}

CxException::CxException(int code)
    : code_(code)
{
}

CxException::CxException(const CxException& other) = default;

CxException& CxException::operator=(const CxException& other) = default;

CxException::~CxException() = default;

// Gives the same result as operator=; clone() of a derived class uses it to fill a
// default-constructed object.
CxException& CxException::deepCopy(const CxException& other)
{
    code_ = other.code_;
    arguments_ = other.arguments_;
    return *this;
}

CxException& CxException::with(const std::wstring& argument)
{
    arguments_.push_back(argument);
    return *this;
}

CxException& CxException::with(const char* argument)
{
    std::wstring wide;
    if (argument != nullptr) {
        const char* next = argument;
        std::size_t remaining = std::strlen(argument);
        // The shift state is carried across mbrtowc calls so that stateful encodings decode
        // correctly. It is reset after each bad byte so that the byte does not affect the decoding
        // of the next one.
        std::mbstate_t state{};
        while (remaining > 0) {
            wchar_t decoded = 0;
            const std::size_t used = std::mbrtowc(&decoded, next, remaining, &state);
            // -1 means an invalid sequence and -2 a sequence cut off by the end of the text.
            // Either way the one byte becomes U+0000 to U+00FF and decoding moves one byte on.
            if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
                // Undecodable or cut-off sequence: keep the byte as its own character.
                wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*next)));
                state = std::mbstate_t{};
                ++next;
                --remaining;
            } else {
                wide.push_back(decoded);
                next += used;
                remaining -= used;
            }
        }
    }
    return with(wide);
}

std::wstring CxException::asString(std::wstring messageTemplate, bool showUnusedArguments) const
{
    std::vector<bool> used(arguments_.size(), false);
    std::wstring message;
    std::size_t pos = 0;
    while (pos < messageTemplate.size()) {
        const wchar_t c = messageTemplate[pos];
        // A "$" that is last, or that is followed by a non-digit, is copied as plain text.
        if (c != L'$' || pos + 1 >= messageTemplate.size() || !isDigit(messageTemplate[pos + 1])) {
            message.push_back(c);
            ++pos;
            continue;
        }
        std::size_t end = pos + 1;
        std::size_t number = 0;
        // Stopping at arguments+1 prevents overflow on long digit runs. With two arguments, "$999"
        // stays at 9, names no argument and is copied verbatim; "$01" reads as 1 and names the
        // first argument.
        const std::size_t noSuchArgument = arguments_.size() + 1;
        while (end < messageTemplate.size() && isDigit(messageTemplate[end])) {
            // Saturate: any number above the argument count names no argument.
            if (number < noSuchArgument)
                number = number * 10 + static_cast<std::size_t>(messageTemplate[end] - L'0');
            ++end;
        }
        // An argument may be named several times. Any use marks it, so it is left out of the
        // appended list.
        if (number >= 1 && number <= arguments_.size()) {
            message += arguments_[number - 1];
            used[number - 1] = true;
        } else {
            // "$0" and numbers above the argument count are copied as written.
            message.append(messageTemplate, pos, end - pos);
        }
        pos = end;
    }
    if (showUnusedArguments) {
        bool first = true;
        for (std::size_t i = 0; i < arguments_.size(); ++i) {
            if (used[i])
                continue;
            // With the template "Bad $2" and the arguments A and B, the result is "Bad B: A".
            message += first ? L": " : L"; ";
            message += arguments_[i];
            first = false;
        }
    }
    return message;
}

std::wstring CxException::asString() const
{
    // The virtual call uses the template of the most derived class, and the arguments no
    // placeholder named are always appended.
    return asString(convertCodeToString(code_), true);
}

std::wstring CxException::convertCodeToString(int code) const
{
    static const wchar_t digits[] = L"0123456789ABCDEF";
    const auto value = static_cast<std::uint32_t>(code);
    // Code -1 gives "Exception code 0xFFFFFFFF".
    std::wstring text = L"Exception code 0x";
    for (int shift = 28; shift >= 0; shift -= 4)
        text.push_back(digits[(value >> shift) & 0xFu]);
    return text;
}

CxException* CxException::clone() const
{
    // Copies only as this base class; a derived class overrides this to keep its own type.
    return new CxException(*this);
}
