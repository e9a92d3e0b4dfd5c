/* SPDX-License-Identifier: MIT */
// Keys and values as one line of text, for show and diff.
#ifndef PAIRSET_TOOLS_KVS_RENDER_H
#define PAIRSET_TOOLS_KVS_RENDER_H

#include <string>

#include "kvs_common.h"

namespace kvs {

// "0x0606106D kCpaKey", or the hex form alone where the lexicon has no name.
std::string keyLabel(CTsymbol key);

// What show and diff mask: the value under a secret's key (the make-call
// option set's password), at any depth and whatever its type, as the
// library's own display does; nothing when the user asks for the values in
// the clear.
struct Masking {
    bool reveal = false;
    bool masks(CTsymbol key) const { return !reveal && PAIRSET_IsSecretKey(key); }
};

// ANSI colour for show and diff, when wanted.
struct Palette {
    bool on = false;
    std::string paint(const std::string& text, const char* code) const {
        return on ? std::string("\033[") + code + "m" + text + "\033[0m" : text;
    }
};

// --color's answer: always, never, or auto: standard output is a terminal
// and NO_COLOR is unset or empty.
bool colorWanted(const std::string& when);

// JSON text as jq colours it (member names, strings, null, brackets);
// the text itself when the palette is off.
std::string paintJson(const std::string& json, const Palette& palette);

// The value of the pair under key as a display for people shows it:
// scalars, ranges, texts and arrays; a nested set as "{N pairs}"; the mask
// text, unquoted, where the value is masked.
std::string renderValue(const ValueView& view, CTsymbol key, const Masking& masking);

}  // namespace kvs

#endif
