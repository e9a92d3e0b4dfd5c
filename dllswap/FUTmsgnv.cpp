// SPDX-License-Identifier: MIT
#include "FUTmsgnv.h"

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <utility>

#include "os.h"

namespace dllswap {

namespace {

// The wait runs in slices of this length: one second of the timeout is ten slices.
constexpr std::uint32_t killmdSliceMs = 100;
constexpr std::uint32_t afterBoxPauseMs = 100;
constexpr wchar_t notSign = L'\u00AC';

wchar_t upperAsciiLetter(wchar_t c)
{
    // Only a to z are raised; every other character, including non-ASCII letters, passes through
    // unchanged.
    return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

bool isPathSeparator(wchar_t c)
{
    return c == L'/' || c == static_cast<wchar_t>(std::filesystem::path::preferred_separator);
}

// Every "<br>", in any letter case, becomes a line feed.
std::wstring breaksToLineFeeds(const std::wstring& text)
{
    static const std::wstring tag = L"<br>";
    std::wstring result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // A match needs as many characters left as the tag has, so a trailing "<b" is copied as it
        // stands.
        bool isBreak = text.size() - i >= tag.size();
        for (std::size_t k = 0; isBreak && k < tag.size(); ++k) {
            isBreak = upperAsciiLetter(text[i + k]) == upperAsciiLetter(tag[k]);
        }
        if (isBreak) {
            result += L'\n';
            i += tag.size();
        } else {
            result += text[i];
            ++i;
        }
    }
    return result;
}

}  // namespace

std::size_t findchar(wchar_t character, const std::wstring& text)
{
    const std::size_t at = text.find(character);
    // Adding one lets 0 mean absent: for "ab¬" and the not sign the result is 3.
    return at == std::wstring::npos ? 0 : at + 1;
}

std::wstring striptags(std::wstring text)
{
    for (;;) {
        const std::size_t open = text.find(L'<');
        const std::size_t close = text.find(L'>');
        // A ">" before the first "<" ends the loop at once: "a>b<c>" comes back unchanged.
        if (open == std::wstring::npos || close == std::wstring::npos || close < open) {
            return text;
        }
        // Both brackets go with the tag: "a<b>c" has open 1 and close 3, so three characters are
        // erased, giving "ac".
        text.erase(open, close - open + 1);
    }
}

std::wstring boxCaption(const std::wstring& executablePath, const std::wstring& title)
{
    // With no separator, base() is the start, so the whole path is the name.
    const auto lastSeparator = std::find_if(executablePath.rbegin(), executablePath.rend(), isPathSeparator);
    std::wstring name(lastSeparator.base(), executablePath.end());
    // A leading dot starts a hidden name, not an extension.
    const std::size_t dot = name.rfind(L'.');
    // "app.exe" becomes "app", while ".profile" (dot at 0) stays whole.
    if (dot != std::wstring::npos && dot > 0) {
        name.erase(dot);
    }
    if (name.empty()) {
        return title;
    }
    std::transform(name.begin(), name.end(), name.begin(), upperAsciiLetter);
    return name + L": " + title;
}

std::wstring boxText(std::wstring text)
{
    // Breaks are converted first; otherwise striptags would drop "<br>" as an ordinary tag.
    text = breaksToLineFeeds(text);
    if (const std::size_t cut = findchar(notSign, text); cut != 0) {
        // findchar is 1-based, so the erase starts at the sign itself.
        text.erase(cut - 1);
    }
    return striptags(std::move(text));
}

int showtimedmsg(const std::wstring& text, const std::wstring& title, std::uint32_t style, int seconds)
{
    const std::wstring caption = boxCaption(os::executablePath(), title);
    if (seconds != 0) {
        // The closing thread finds the box by this same caption, so both must use the identical
        // string.
        new Tsimplethread(false, seconds, caption);
    }
    const int result = os::showMessageBox(boxText(text), caption, style);
    os::sleepMilliseconds(afterBoxPauseMs);
    return result;
}

Tsimplethread::Tsimplethread(bool Createsuspended, int _data, std::wstring _caption)
    : secs(_data), capt(std::move(_caption))
{
    if (Createsuspended) {
        throw std::invalid_argument("Tsimplethread starts at once and cannot be created suspended");
    }
    // Started last: from here on the thread owns the object.
    std::thread([this] { Execute(); }).detach();
}

void Tsimplethread::Execute()
{
    killmd(secs, capt);
    delete this;
}

void Tsimplethread::killmd(int mdata, const std::wstring& caption)
{
    // The product is taken in 64 bits so it cannot overflow int: 5 gives 50 slices of 100 ms, -3
    // gives 30, and 0 still waits one slice.
    const std::int64_t slices = std::max<std::int64_t>(1, std::abs(static_cast<std::int64_t>(mdata) * 10));
    for (std::int64_t slept = 0; slept < slices; ++slept) {
        os::sleepMilliseconds(killmdSliceMs);
    }
    // The user may have closed the box already; then there is nothing to do.
    os::closeMessageBox(caption, mdata > 0 ? boxResultOk : boxResultCancel);
}

}  // namespace dllswap
