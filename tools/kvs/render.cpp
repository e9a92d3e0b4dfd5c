// SPDX-License-Identifier: MIT
#include "render.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "system.h"
#include "utf16_utf8.h"

namespace kvs {
namespace {

std::string quoted(const CTchar* text) {
    if (text == nullptr) return "null";
    std::string out = "\"";
    for (const CTchar* unit = text; *unit != 0;) {
        uint32_t point = 0;
        const size_t length = utf::decodeUtf16(unit, point);
        if (point == '"' || point == '\\') {
            out += '\\';
            out += static_cast<char>(point);
        } else if (point >= 0x20 && point < 0x7F) {
            out += static_cast<char>(point);
        } else if (length != 0 && point >= 0xA0) {
            utf::appendUtf8(out, point);
        } else {
            // Controls, and a surrogate that has no pair, by their unit.
            char escape[16];
            std::snprintf(escape, sizeof escape, "\\u%04X", point);
            out += escape;
        }
        // When decodeUtf16 reports length 0, one unit is still consumed, so the loop always moves
        // on.
        unit += length == 0 ? 1 : length;
    }
    return out + "\"";
}

std::string element(const ValueView& view, CTint i) {
    const KvsType code = view.code();
    switch (view.kind()) {
        case ValueKind::Range:
        case ValueKind::Array:
            // Only VT_Irange and VT_IrangeArray print as "lower..upper", for example {3, 7} as
            // "3..7". Other range or array codes fall through to the word switch.
            if (code == VT_Irange || code == VT_IrangeArray) {
                const CTirange range = view.range(i);
                return std::to_string(range.lower) + ".." + std::to_string(range.upper);
            }
            break;
        case ValueKind::String:
        case ValueKind::StringArray: return quoted(view.text(i));
        case ValueKind::NestedSet:
        case ValueKind::SetArray:
            // A set shows only its pair count, such as "{2 pairs}", never its contents.
            return view.set(i) == 0 ? "null" : "{" + pairCount(view.set(i)) + "}";
        case ValueKind::Scalar: break;
    }
    const uint32_t word = view.word(i);
    switch (code) {
        case VT_Int:
        case VT_IntArray: return std::to_string(static_cast<int32_t>(word));
        case VT_Bool:
        case VT_BoolArray:
            if (word == 0) return "CT_boolFalse";
            // Any nonzero word is true, and a value other than 1 also shows its signed number. For
            // example, 5 gives "CT_boolTrue (5)".
            return word == 1 ? "CT_boolTrue" : "CT_boolTrue (" + std::to_string(static_cast<int32_t>(word)) + ")";
        case VT_Mode:
        case VT_ModeArray:
            if (word == 0) return "CT_modeAsync";
            return word == 1 ? "CT_modeSync" : std::to_string(word);
        case VT_Status:
        // Statuses up to CT_statusDestroy are named, and larger values print in decimal.
        case VT_StatusArray: return word <= CT_statusDestroy ? codeName(word) : std::to_string(word);
        case VT_Symbol:
        case VT_Error:
        case VT_SymbolArray:
        case VT_ErrorArray:
        case VT_Time:
        // Times always print in hex, while symbols and errors get their lexicon name or else hex.
        case VT_TimeArray: return code == VT_Time || code == VT_TimeArray ? hex32(word) : codeName(word);
        case VT_Char: {
            char text[16];
            // For example, 0x41 gives "\"A\" (U+0041)".
            std::snprintf(text, sizeof text, " (U+%04X)", word);
            // A zero unit would end the text that quoted() takes.
            if (word == 0) return std::string("\"\\u0000\"") + text;
            const CTchar unit[] = {static_cast<CTchar>(word), 0};
            return quoted(unit) + text;
        }
        case VT_ByteArray: {
            char text[16];
            // Each byte prints as two lowercase hex digits, and renderElements joins them with
            // spaces, as in [0a ff].
            std::snprintf(text, sizeof text, "%02x", word);
            return text;
        }
        // Any other code prints as unsigned decimal.
        default: return std::to_string(word);
    }
}

// Non-arrays print as their single element. An empty array gives "[]".
std::string renderElements(const ValueView& view) {
    if (!isArrayKind(view.kind())) return element(view, 0);
    std::string out = "[";
    for (CTint i = 0; i < view.count(); ++i) {
        if (i != 0) out += view.code() == VT_ByteArray ? " " : ", ";
        out += element(view, i);
    }
    return out + "]";
}

}  // namespace

// For example, "0x0000ABCD" alone, or that form followed by a space and the key's lexicon name.
std::string keyLabel(CTsymbol key) {
    const std::string name = keyName(key);
    return name.empty() ? hex32(key) : hex32(key) + " " + name;
}

// Anything but "always" or "never" acts as auto. In that case colour is on only when NO_COLOR is
// unset or empty and stdout is a terminal.
bool colorWanted(const std::string& when) {
    if (when == "always") return true;
    if (when == "never") return false;
    const char* noColor = std::getenv("NO_COLOR");
    return (noColor == nullptr || *noColor == '\0') && isTerminal(stdout);
}

// The scan runs over finished JSON text without parsing it. A backslash skips two characters, so
// \" does not end a string. A string followed, after spaces or newlines, by ':' is painted as a
// member name. Because strings are consumed whole, "null" can only match outside them.
std::string paintJson(const std::string& json, const Palette& palette) {
    if (!palette.on) return json;
    // The colours jq gives: member names blue, strings green, null grey,
    // brackets bold; numbers as they are.
    std::string out;
    out.reserve(json.size() * 2);
    for (size_t i = 0; i < json.size();) {
        const char c = json[i];
        if (c == '"') {
            size_t end = i + 1;
            while (end < json.size() && json[end] != '"') end += json[end] == '\\' ? 2 : 1;
            // This clamp keeps an unterminated string at the end of the text within bounds.
            end = std::min(end + 1, json.size());
            size_t after = end;
            while (after < json.size() && (json[after] == ' ' || json[after] == '\n')) ++after;
            const bool member = after < json.size() && json[after] == ':';
            out += palette.paint(json.substr(i, end - i), member ? "34;1" : "32");
            i = end;
        } else if (c == '[' || c == ']' || c == '{' || c == '}') {
            out += palette.paint(std::string(1, c), "1;39");
            ++i;
        } else if (json.compare(i, 4, "null") == 0) {
            out += palette.paint("null", "1;30");
            i += 4;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Masking is decided by the key alone, and the masked text replaces the whole value, elements and
// all.
std::string renderValue(const ValueView& view, CTsymbol key, const Masking& masking) {
    return masking.masks(key) ? PAIRSET_MASKED_TEXT : renderElements(view);
}

}  // namespace kvs
