/* SPDX-License-Identifier: MIT */
// A message box that closes itself after a given time, and the small text
// helpers it uses.
#ifndef DLLSWAP_FUTMSGNV_H
#define DLLSWAP_FUTMSGNV_H

#include <cstdint>
#include <string>

namespace dllswap {

// Results of the buttons that close a box.
constexpr int boxResultOk = 1;
constexpr int boxResultCancel = 2;

// Shows text in a box titled "<EXENAME>: title" and returns the result of
// the button that closed it. seconds == 0 leaves the box open until the user
// closes it; otherwise it is closed after |seconds|, as OK when positive and
// as Cancel when negative. "<br>" (any case) becomes a line break, text from
// the first U+00AC on is dropped, and tags are removed.
int showtimedmsg(const std::wstring& text, const std::wstring& title, std::uint32_t style, int seconds);

// A thread that waits and then closes the box with the given caption. It
// starts on construction and deletes its own object when its body ends, so
// it only lives on the heap: `new Tsimplethread(false, secs, caption);`.
class Tsimplethread {
public:
    // Createsuspended must be false: the object owns itself from the
    // moment its thread runs, so nobody could start or free it later.
    Tsimplethread(bool Createsuspended, int _data, std::wstring _caption);

    Tsimplethread(const Tsimplethread&) = delete;
    Tsimplethread& operator=(const Tsimplethread&) = delete;

private:
    ~Tsimplethread() = default;

    void Execute();
    static void killmd(int mdata, const std::wstring& caption);

    int secs;
    std::wstring capt;
};

// The text with every stretch from a "<" to the next ">" removed. Stops at a
// "<" that has no ">" after it, or at a ">" before the first "<", and keeps
// the rest as it stands.
std::wstring striptags(std::wstring text);

// 1-based position of the first character in text, 0 when absent or empty.
std::size_t findchar(wchar_t character, const std::wstring& text);

// The caption of a box: the executable's name without its extension, a to z
// in upper case, then ": " and the title; the title alone without a path.
std::wstring boxCaption(const std::wstring& executablePath, const std::wstring& title);

// The text as the box shows it: line breaks for "<br>", cut at U+00AC,
// tags removed.
std::wstring boxText(std::wstring text);

}  // namespace dllswap

#endif
