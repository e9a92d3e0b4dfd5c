// SPDX-License-Identifier: MIT
// 16-bit text (UTF-16 code units, which may hold unpaired surrogates) and
// UTF-8. Each caller decides what an unpaired surrogate or a malformed byte
// becomes: these steps only say where they are.
#ifndef PAIRSET_SUPPORT_UTF16_UTF8_H
#define PAIRSET_SUPPORT_UTF16_UTF8_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace utf {

constexpr uint32_t kReplacement = 0xFFFD;

inline bool isHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
inline bool isLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
inline bool isSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// The UTF-8 bytes of one code point; a surrogate or a number above
// U+10FFFF is the caller's to refuse first.
template <typename Bytes>
void appendUtf8(Bytes& out, uint32_t point) {
    using Byte = typename Bytes::value_type;
    if (point < 0x80) {
        out.push_back(static_cast<Byte>(point));
    } else if (point < 0x800) {
        out.push_back(static_cast<Byte>(0xC0 | (point >> 6)));
        out.push_back(static_cast<Byte>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
        out.push_back(static_cast<Byte>(0xE0 | (point >> 12)));
        out.push_back(static_cast<Byte>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<Byte>(0x80 | (point & 0x3F)));
    } else {
        out.push_back(static_cast<Byte>(0xF0 | (point >> 18)));
        out.push_back(static_cast<Byte>(0x80 | ((point >> 12) & 0x3F)));
        out.push_back(static_cast<Byte>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<Byte>(0x80 | (point & 0x3F)));
    }
}

// The code point that the UTF-8 bytes at text (size bytes left) begin
// with, and its length in bytes; 0 for a malformed, overlong, truncated or
// surrogate sequence.
inline size_t decodeUtf8(const char* text, size_t size, uint32_t& point) {
    const auto lead = static_cast<unsigned char>(text[0]);
    size_t length = 0;
    if (lead < 0x80) {
        point = lead;
        return 1;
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
        return 0;
    }
    if (length > size) return 0;
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[k]);
        if ((next & 0xC0) != 0x80) return 0;
        point = point << 6 | (next & 0x3Fu);
    }
    static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < kLeast[length] || point > 0x10FFFF || isSurrogate(point)) return 0;
    return length;
}

// Appends the 16-bit units of one code point: a surrogate pair above U+FFFF.
template <typename Units>
void appendUtf16(Units& out, uint32_t point) {
    using Unit = typename Units::value_type;
    if (point >= 0x10000) {
        out.push_back(static_cast<Unit>(0xD800 + ((point - 0x10000) >> 10)));
        out.push_back(static_cast<Unit>(0xDC00 + ((point - 0x10000) & 0x3FF)));
    } else {
        out.push_back(static_cast<Unit>(point));
    }
}

// UTF-8 to 16-bit units; false on malformed UTF-8 (out then partial).
template <typename Units>
bool utf8ToUtf16(const char* text, size_t size, Units& out) {
    size_t i = 0;
    while (i < size) {
        uint32_t point = 0;
        const size_t length = decodeUtf8(text + i, size - i, point);
        if (length == 0) return false;
        appendUtf16(out, point);
        i += length;
    }
    return true;
}

// The code point that the zero-terminated 16-bit text begins with, and how
// many units it takes: 2 for a surrogate pair, else 1; 0 for an unpaired
// surrogate (point is then the surrogate itself).
template <typename Unit>
size_t decodeUtf16(const Unit* text, uint32_t& point) {
    const auto first = static_cast<uint32_t>(text[0]);
    point = first;
    if (isHighSurrogate(first) && isLowSurrogate(static_cast<uint32_t>(text[1]))) {
        point = 0x10000 + ((first - 0xD800) << 10) + (static_cast<uint32_t>(text[1]) - 0xDC00);
        return 2;
    }
    return isSurrogate(first) ? 0 : 1;
}

// Zero-terminated 16-bit text to UTF-8 appended to out (anything with
// push_back of bytes); false at an unpaired surrogate (out then partial),
// which UTF-8 cannot carry.
template <typename Unit, typename Bytes>
bool utf16ToUtf8(const Unit* text, Bytes& out) {
    for (const Unit* unit = text; *unit != 0;) {
        uint32_t point = 0;
        const size_t length = decodeUtf16(unit, point);
        if (length == 0) return false;
        appendUtf8(out, point);
        unit += length;
    }
    return true;
}

}  // namespace utf

#endif
