// SPDX-License-Identifier: MIT
// The JSON form of a set, which keeps every type: a set is an array of pair
// objects in list order,
//   {"key": 4660, "name": "kCpaKey", "type": "VT_Int", "value": 7}
// ("name" only where the lexicon knows the key). Values by type:
//   4-byte scalars and char     a number (VT_Int and VT_Bool signed, the rest unsigned; char its 16-bit unit)
//   VT_Irange                   {"lower": -1, "upper": 5}
//   VT_String                   null, a string, or {"units": [...]} when the
//                               16-bit text holds an unpaired surrogate
//   VT_ByteArray                a string of two hex digits per byte
//   other arrays                an array of their elements' values
//   VT_Kvs                      a set; VT_KvsArray an array of sets and nulls
// nlohmann-json parses it, header only: nothing of it is exported.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/allocation.h"
#include "core/typed_values.h"
#include "core/value_types.h"
#include "lexicon.h"
#include "serialize/image_layout.h"
#include "utf16_utf8.h"

namespace pairset::extensions {
namespace {

using nlohmann::json;
using Text = std::basic_string<CTchar>;
using ValueType = core::ValueType;
using core::ValueKind;

// Declared ahead because writing recurses: appendValueJson calls appendSet for a nested set, and
// appendSet comes back to appendValueJson through appendPair for each pair, at any depth.
void appendValueJson(std::string& out, CTkvs_ct kvs, CTsymbol key, KvsType code, int indent);
// Declared ahead because reading a value given whole recurses: putValueOf calls putJsonSet for a
// VT_Kvs value or a set array's element, and putJsonSet calls back into putValueOf through
// putJsonValue.
void putJsonSet(CTkvs_ct kvs, const json& pairs, const std::string& where, int depth);
// Declared ahead because checkMemberName and pairHead use it to quote input before its definition
// further down.
std::string excerpt(const std::string& text);

// Sets are walked by recursion (reading a value given whole, writing), so
// the form is read and written only this deep.
constexpr int kMaxNesting = PAIRSET_JSON_MAX_NESTING;

// Why the form is refused: "where: what", and the error the call reports.
class Refusal {
public:
    // A refusal defaults to CT_errorBadImage, the error for malformed input; other errors come
    // from the library, such as CT_errorNoMemory or an error a put reports.
    explicit Refusal(std::string message, CTerror error = CT_errorBadImage)
        : message_(std::move(message)), error_(error) {}
    const std::string& message() const { return message_; }
    CTerror error() const { return error_; }

private:
    // The full "where: what" text; readJson keeps it as the thread's failure reason, and the C
    // entry points that write JSON report only error_.
    std::string message_;
    CTerror error_;
};

// Stores code in *error and returns CT_statusFail, so an entry point can report and return in one
// statement; error must not be null.
CTstatus fail(CTerror* error, CTerror code) {
    *error = code;
    return CT_statusFail;
}

// Every refusal is thrown, not returned, so a check deep in the recursion or in a SAX callback
// unwinds straight to the entry point's catch.
[[noreturn]] void refuse(const std::string& where, const std::string& what, CTerror error = CT_errorBadImage) {
    throw Refusal(where + ": " + what, error);
}

// "0x0000ABCD": the form keys and codes without a name are shown in.
std::string hex32(uint32_t value) {
    // Eleven bytes fit "0x", eight digits and the NUL. For example, 4660 gives "0x00001234".
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// The lexicon's name of a symbol or code; empty when it has none (it then
// answers with the hexadecimal form).
std::string symbolName(uint32_t value) {
    // The name is asked for in the lexicon's own unit type, at most 127 units plus the terminator.
    // Any failing status gives an empty result, as does an answer beginning "0x", the lexicon's
    // hexadecimal form for a value it has no name for. Each unit is narrowed to a char one by one.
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

// A key's name; none for the names the lexicon's one table gives to
// statuses, type codes and error codes, small numbers that are no keys.
std::string keyName(CTsymbol key) {
    // The three prefixes are compared against the start of the name. A key whose lexicon name
    // begins "CT_status", "CT_error" or "VT_" is written without a "name" member, and pairHead
    // then accepts no name for it but the empty one.
    std::string name = symbolName(key);
    for (const char* other : {"CT_status", "CT_error", "VT_"}) {
        if (name.compare(0, std::char_traits<char>::length(other), other) == 0) return {};
    }
    return name;
}

// Used in refusal messages for library error codes, so a code is always shown, by name or as hex.
std::string codeName(uint32_t value) {
    const std::string name = symbolName(value);
    return name.empty() ? hex32(value) : name;
}

// Types are named from core's table of value types, not from the lexicon; an unknown code is shown
// as hex.
std::string typeName(KvsType code) {
    const ValueType* type = core::findValueType(code);
    return type == nullptr ? hex32(static_cast<uint32_t>(code)) : type->codeName;
}

// A key written as 0x-hex, as decimal, or as a lexicon name.
bool parseSymbol(const std::string& text, uint32_t& value) {
    // An empty text is never a key.
    if (text.empty()) return false;
    // "0x" needs at least one digit after it to count as hex; "0x" alone falls into the decimal
    // branch, where strtoull stops at the 'x' and the text is refused.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex || (text[0] >= '0' && text[0] <= '9')) {
        char* end = nullptr;
        const unsigned long long number = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
        // The whole text must be consumed and must fit in 32 bits. The size cap also refuses hex
        // with more than eight digits even when the value fits: "0x1234" gives 4660, but
        // "0x000000001" is refused. "12a" is refused because parsing stops at the 'a'.
        if (*end != '\0' || number > UINT32_MAX || (hex && text.size() > 10)) return false;
        value = static_cast<uint32_t>(number);
        return true;
    }
    uint32_t error = 0;
    // A text not starting with a digit goes to the lexicon, so "kCpaKey"-style names resolve
    // there; no name means no key.
    return CTsym_NameToSymbol(text.c_str(), &value, &error) == LEXICON_STATUS_OK;
}

// A type by its VT_* name or its number.
bool parseTypeCode(const std::string& text, KvsType& code) {
    uint32_t value = 0;
    // A type code must also fit in an int32 because core looks types up by a signed code; numbers
    // above INT32_MAX are refused before the lookup.
    if (!parseSymbol(text, value) || value > INT32_MAX) return false;
    if (core::findValueType(static_cast<int32_t>(value)) == nullptr) return false;
    code = static_cast<KvsType>(value);
    return true;
}

// out is cleared first so that on success it holds only this text, whatever the caller passed in.
bool toUtf8(const CTchar* text, std::string& out) {
    out.clear();
    return utf::utf16ToUtf8(text, out);
}

// The converter is given the UTF-8 bytes with their length, so the text needs no terminator.
bool fromUtf8(const std::string& text, Text& out) {
    out.clear();
    return utf::utf8ToUtf16(text.data(), text.size(), out);
}

// A set made while reading; destroyed with the object unless handed on.
class OwnedSet {
public:
    // A failed create throws a Refusal carrying the library's error. No OwnedSet exists without a
    // handle, so the destructor needs no check.
    OwnedSet() {
        CTerror error = CT_errorNone;
        if (CTkvs_Create(&handle_, &error) != CT_statusOK) {
            throw Refusal("cannot create a set: " + codeName(error), error);
        }
    }
    // The error from destroying is dropped: a destructor has nowhere to report it.
    ~OwnedSet() {
        CTerror error = CT_errorNone;
        CTkvs_Destroy(handle_, &error);
    }
    // Copying is deleted so that each handle has exactly one owner and is destroyed once.
    OwnedSet(const OwnedSet&) = delete;
    OwnedSet& operator=(const OwnedSet&) = delete;
    CTkvs_ct handle() const { return handle_; }

private:
    CTkvs_ct handle_ = 0;
};

// Calls visit(key, code) for every pair of the set in list order.
template <typename Visit>
void forEachPair(CTkvs_ct kvs, Visit visit) {
    // The walk starts from CT_kvsFirstPair. Any status but CT_statusOK ends the loop, whether the
    // set has no more pairs or the call failed, so a failure part-way just ends the listing.
    CTsymbol walk = CT_kvsFirstPair;
    CTsymbol key = 0;
    CTint code = 0;
    CTint count = 0;
    CTerror error = CT_errorNone;
    while (CTkvs_GetNext(kvs, &walk, &key, &code, &count, &error) == CT_statusOK) {
        walk = 0;  // any key but CT_kvsFirstPair goes on from the set's cursor
        visit(key, static_cast<KvsType>(code));
    }
}

// One stored value as the set holds it (valid while the pair is unchanged).
class ValueView {
public:
    // False when the set holds no such pair.
    bool fetch(CTkvs_ct kvs, CTsymbol key, KvsType code) {
        // An unknown type code fails the fetch before the set is touched.
        type_ = core::findValueType(code);
        if (type_ == nullptr) return false;
        CTerror error = CT_errorNone;
        // Scalars keep a count of 1; for arrays getValue overwrites it with the element count.
        count_ = 1;
        if (core::isArrayKind(type_->kind)) {
            void* elements = nullptr;
            // For an array the set hands back a pointer to its elements, which stays valid only
            // while the pair is unchanged.
            if (core::getValue(kvs, key, type_->code, &elements, &count_, &error) != CT_statusOK) return false;
            elements_ = elements;
            return true;
        }
        // A single value is copied into single_, a union wide enough for every scalar kind.
        // elements_ then points into this object, so word, get and element read from this view
        // itself.
        if (core::getValue(kvs, key, type_->code, &single_, nullptr, &error) != CT_statusOK) return false;
        elements_ = &single_;
        return true;
    }

    ValueKind kind() const { return type_->kind; }
    CTint count() const { return count_; }
    // The i-th element of 1, 2 or 4 bytes, in the machine's order.
    uint32_t word(CTint i) const {
        const CTbyte* bytes = element(i);
        switch (type_->elementWidth) {
            case 1: return *bytes;
            case 2: {
                uint16_t unit;
                std::memcpy(&unit, bytes, sizeof unit);
                return unit;
            }
            default: {
                uint32_t word;
                std::memcpy(&word, bytes, sizeof word);
                return word;
            }
        }
    }
    template <typename T>
    T get(CTint i) const {
        T value;
        std::memcpy(&value, element(i), sizeof value);
        return value;
    }
    CTirange range(CTint i) const { return get<CTirange>(i); }
    const CTchar* text(CTint i) const { return get<const CTchar*>(i); }
    CTkvs_ct set(CTint i) const { return get<CTkvs_ct>(i); }
    // VT_Int and VT_Bool values, and their arrays, are signed.
    bool isSigned() const {
        const KvsType code = type_->code;
        return code == VT_Int || code == VT_Bool || code == VT_IntArray || code == VT_BoolArray;
    }

private:
    // Element i lies at i times the type's element width; for a single value i is always 0.
    const CTbyte* element(CTint i) const {
        return static_cast<const CTbyte*>(elements_) + static_cast<size_t>(i) * type_->elementWidth;
    }

    const ValueType* type_ = nullptr;
    CTint count_ = 1;
    const void* elements_ = nullptr;
    union {
        uint32_t word;
        CTchar unit;
        CTirange range;
        CTchar* text;
        CTkvs_ct set;
    } single_{};
};

// Formats in a 24-byte buffer from the right; 20 bytes are the most a 64-bit value needs, sign
// included. The magnitude is taken as unsigned, 0 minus the cast, so INT64_MIN does not overflow:
// -9223372036854775808 gives 9223372036854775808 before the '-' is prepended.
void appendNumber(std::string& out, int64_t value) {
    char text[24];
    char* end = text + sizeof text;
    char* at = end;
    const bool negative = value < 0;
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        *--at = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) *--at = '-';
    out.append(at, static_cast<size_t>(end - at));
}

void appendQuoted(std::string& out, const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (byte < 0x20) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

// A null text pointer is written as JSON null, which textOf reads back as null.
void appendText(std::string& out, const CTchar* text) {
    if (text == nullptr) {
        out += "null";
        return;
    }
    std::string utf8;
    if (toUtf8(text, utf8)) {
        appendQuoted(out, utf8);
        return;
    }
    // An unpaired surrogate has no UTF-8 form: the units themselves.
    out += "{\"units\": [";
    for (const CTchar* unit = text; *unit != 0; ++unit) {
        if (unit != text) out += ", ";
        appendNumber(out, *unit);
    }
    out += "]}";
}

// Both bounds are written signed, as the whole int32 range can occur; rangeOf reads them back over
// the same range.
void appendRange(std::string& out, const CTirange& range) {
    out += "{\"lower\": ";
    appendNumber(out, range.lower);
    out += ", \"upper\": ";
    appendNumber(out, range.upper);
    out += '}';
}

void appendSet(std::string& out, CTkvs_ct kvs, int indent);

// A signed type goes through int32 before widening. So the word 0xFFFFFFFF of a VT_Int is written
// as -1, but of an unsigned type as 4294967295. wordOf accepts each form back only for its own
// type.
void appendWord(std::string& out, const ValueView& view, CTint i) {
    const uint32_t word = view.word(i);
    appendNumber(out, view.isSigned() ? static_cast<int64_t>(static_cast<int32_t>(word)) : word);
}

void appendPair(std::string& out, CTkvs_ct kvs, CTsymbol key, KvsType code, int indent) {
    // Members are written in a fixed order: key, then name (only when keyName has one), type and
    // value. The key is always the decimal number, whether or not it has a name.
    out += "{\"key\": ";
    appendNumber(out, key);
    const std::string name = keyName(key);
    if (!name.empty()) {
        out += ", \"name\": ";
        appendQuoted(out, name);
    }
    out += ", \"type\": ";
    appendQuoted(out, typeName(code));
    out += ", \"value\": ";
    appendValueJson(out, kvs, key, code, indent);
    out += '}';
}

// Layout: an empty set is "[]". Otherwise each pair starts on its own line, indented two spaces
// more than the set, and the closing bracket gets a line at the set's own indent. For example, one
// pair at the top gives "[\n  {...}\n]". A nested set in a pair's value is laid out at the pair's
// indent.
void appendSet(std::string& out, CTkvs_ct kvs, int indent) {
    out += '[';
    bool any = false;
    forEachPair(kvs, [&](CTsymbol key, KvsType code) {
        out += any ? ",\n" : "\n";
        out.append(static_cast<size_t>(indent + 2), ' ');
        appendPair(out, kvs, key, code, indent + 2);
        any = true;
    });
    if (any) {
        out += '\n';
        out.append(static_cast<size_t>(indent), ' ');
    }
    out += ']';
}


void appendValueJson(std::string& out, CTkvs_ct kvs, CTsymbol key, KvsType code, int indent) {
    // The view is fetched by the code the caller gives. A failed fetch, meaning no such pair or an
    // unknown code, throws CT_errorBadKVS.
    ValueView view;
    if (!view.fetch(kvs, key, code)) throw Refusal("cannot get the value of " + hex32(key), CT_errorBadKVS);
    switch (view.kind()) {
        case ValueKind::Scalar: appendWord(out, view, 0); return;
        case ValueKind::Range: appendRange(out, view.range(0)); return;
        case ValueKind::String: appendText(out, view.text(0)); return;
        case ValueKind::NestedSet: appendSet(out, view.set(0), indent); return;
        case ValueKind::Array:
            // Bytes are written as lowercase hex, two digits each, high nibble first. For example,
            // 0xA7 gives "a7" and an empty array gives "". Reading accepts either case.
            if (code == VT_ByteArray) {
                static const char kHex[] = "0123456789abcdef";
                out += '"';
                for (CTint i = 0; i < view.count(); ++i) {
                    out += kHex[view.word(i) >> 4];
                    out += kHex[view.word(i) & 15];
                }
                out += '"';
                return;
            }
            out += '[';
            for (CTint i = 0; i < view.count(); ++i) {
                if (i != 0) out += ", ";
                // The only kind-Array type whose elements are not 1-, 2- or 4-byte words is
                // VT_IrangeArray; it goes through range.
                if (code == VT_IrangeArray) {
                    appendRange(out, view.range(i));
                } else {
                    appendWord(out, view, i);
                }
            }
            out += ']';
            return;
        case ValueKind::StringArray:
            out += '[';
            for (CTint i = 0; i < view.count(); ++i) {
                if (i != 0) out += ", ";
                appendText(out, view.text(i));
            }
            out += ']';
            return;
        case ValueKind::SetArray:
            out += '[';
            for (CTint i = 0; i < view.count(); ++i) {
                if (i != 0) out += ", ";
                // A zero handle in a set array is written as null; SetReader and putValueOf store
                // null back as a zero handle.
                if (view.set(i) == 0) {
                    out += "null";
                } else {
                    appendSet(out, view.set(i), indent);
                }
            }
            out += ']';
            return;
    }
}

// The trailing newline ends the document after the top-level set's closing bracket.
std::string setToJson(CTkvs_ct kvs) {
    std::string out;
    appendSet(out, kvs, 0);
    out += '\n';
    return out;
}


// Returns the value as int64 within [least, most]. An unsigned JSON number above INT64_MAX is
// refused before the cast. A float, bool, string or any non-number is refused as "must be an
// integer", so 7.0 and true are both refused for a VT_Int. what names the field in the message.
int64_t integerOf(const json& value, int64_t least, int64_t most, const std::string& where, const char* what) {
    int64_t number = 0;
    if (value.is_number_unsigned()) {
        const auto raw = value.get<uint64_t>();
        if (raw > static_cast<uint64_t>(INT64_MAX)) refuse(where, std::string(what) + " out of range");
        number = static_cast<int64_t>(raw);
    } else if (value.is_number_integer()) {
        number = value.get<int64_t>();
    } else {
        refuse(where, std::string(what) + " must be an integer");
    }
    if (number < least || number > most) {
        refuse(where, std::string(what) + " " + std::to_string(number) + " out of range " + std::to_string(least) +
                          " to " + std::to_string(most));
    }
    return number;
}

// Holds the 16-bit texts a put reads until it has copied them.
struct TextStore {
    // texts is resized once before any pointer is taken, so the c_str pointers in pointers stay
    // valid until the put has used them.
    std::vector<Text> texts;
    std::vector<const CTchar*> pointers;
};

// Null, a string or {"units": [...]}; false for null.
bool textOf(const json& value, Text& text, const std::string& where) {
    // A false result tells the caller to store a null text pointer. On true, text holds the units.
    if (value.is_null()) return false;
    if (value.is_string()) {
        // A JSON string is converted from UTF-8 to 16-bit units; invalid UTF-8 is refused.
        if (!fromUtf8(value.get_ref<const std::string&>(), text)) refuse(where, "text is not UTF-8");
    } else if (value.is_object() && value.size() == 1 && value.contains("units") && value["units"].is_array()) {
        text.clear();
        for (const json& unit : value["units"]) text.push_back(static_cast<CTchar>(integerOf(unit, 1, 0xFFFF, where, "text unit")));
    } else {
        refuse(where, "a text is null, a string or {\"units\": [...]}");
    }
    for (const CTchar unit : text) {
        if (unit == 0) refuse(where, "a text cannot hold a zero unit: it ends the stored text");
    }
    return true;
}

CTirange rangeOf(const json& value, const std::string& where) {
    // The object must have exactly the two members; an extra member or a missing bound is refused.
    if (!value.is_object() || value.size() != 2 || !value.contains("lower") || !value.contains("upper")) {
        refuse(where, "a range is {\"lower\": L, \"upper\": U}");
    }
    return CTirange{static_cast<CTint>(integerOf(value["lower"], INT32_MIN, INT32_MAX, where, "lower bound")),
                    static_cast<CTint>(integerOf(value["upper"], INT32_MIN, INT32_MAX, where, "upper bound"))};
}

// Picks the accepted range by type. For signed types the range is INT32_MIN to INT32_MAX, so -1
// becomes the word 0xFFFFFFFF. For VT_Char it is 0 to 0xFFFF. For everything else it is 0 to
// UINT32_MAX. The array codes share the rule of their element type.
uint32_t wordOf(const json& value, KvsType code, const std::string& where) {
    if (code == VT_Int || code == VT_Bool || code == VT_IntArray || code == VT_BoolArray) {
        return static_cast<uint32_t>(integerOf(value, INT32_MIN, INT32_MAX, where, "value"));
    }
    if (code == VT_Char) return static_cast<uint32_t>(integerOf(value, 0, 0xFFFF, where, "char unit"));
    return static_cast<uint32_t>(integerOf(value, 0, UINT32_MAX, where, "value"));
}

// Returns the value of one hex digit in either case, or -1 for any other character.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Any failing put is turned into a Refusal carrying the library's error and the type's name, so
// the caller sees why the library refused.
void put(CTkvs_ct kvs, CTsymbol key, KvsType code, const void* value, CTint count, const std::string& where) {
    CTerror error = CT_errorNone;
    if (PAIRSET_PutValue(kvs, key, code, value, count, &error) != CT_statusOK) {
        refuse(where, "the library refuses this " + typeName(code) + " value: " + codeName(error), error);
    }
}

// A count is passed to the library as CTint, so an array longer than INT32_MAX elements is refused
// before its elements are converted.
const json& arrayOf(const json& value, const std::string& where) {
    if (!value.is_array()) refuse(where, "the value must be a JSON array");
    if (value.size() > static_cast<size_t>(INT32_MAX)) refuse(where, "too many elements");
    return value;
}

// Builds "outer/inner" key paths for messages. A named key appears by name, any other as hex. For
// example, an empty where and an unnamed key 4660 give "0x00001234".
std::string pathStep(const std::string& where, CTsymbol key) {
    const std::string name = keyName(key);
    return (where.empty() ? "" : where + "/") + (name.empty() ? hex32(key) : name);
}



// A refusal of a secret's value names where, never what was given.
Refusal secretRefused(const std::string& where, KvsType code, const Refusal& cause) {
    // Keeps the place and the cause's error code, but drops the cause's text, which may quote the
    // value.
    return Refusal(where + ": the " + typeName(code) + " value given is refused (a secret's value is not shown)",
                   cause.error());
}

void putValueOf(CTkvs_ct kvs, CTsymbol key, KvsType code, const json& value, const std::string& where, int depth) {
    // The type is checked with the library itself, separately from parseTypeCode's check against
    // core's table.
    PAIRSET_TypeInfo type;
    if (!PAIRSET_GetTypeInfo(code, &type)) refuse(where, "no such type");
    // VT_Error is refused here whichever path reached this point, streamed or whole.
    if (code == VT_Error) refuse(where, "a VT_Error value is stored as VT_Symbol: give it as VT_Symbol");
    switch (static_cast<ValueKind>(type.kind)) {
        case ValueKind::Scalar: {
            const uint32_t word = wordOf(value, code, where);
            // A VT_Char is put from a 16-bit CTchar, not the 32-bit word, because the put reads
            // one element of that width.
            if (code == VT_Char) {
                const auto unit = static_cast<CTchar>(word);
                return put(kvs, key, code, &unit, 1, where);
            }
            return put(kvs, key, code, &word, 1, where);
        }
        case ValueKind::Range: {
            const CTirange range = rangeOf(value, where);
            return put(kvs, key, code, &range, 1, where);
        }
        case ValueKind::String: {
            Text text;
            // A null JSON value puts a null text pointer; text outlives the put because the put
            // happens inside this scope.
            return put(kvs, key, code, textOf(value, text, where) ? text.c_str() : nullptr, 1, where);
        }
        case ValueKind::NestedSet: {
            // The nested set is filled completely, at one level deeper, before it is put. The
            // OwnedSet then destroys its handle when this case returns, whether the put succeeded
            // or threw.
            OwnedSet nested;
            putJsonSet(nested.handle(), value, where, depth + 1);
            const CTkvs_ct handle = nested.handle();
            return put(kvs, key, code, &handle, 1, where);
        }
        case ValueKind::Array: {
            if (code == VT_ByteArray) {
                if (!value.is_string()) refuse(where, "a byte array is a string of hex digits");
                const auto& digits = value.get_ref<const std::string&>();
                // An odd count of digits is refused before conversion, so each byte always has two
                // digits. For example, "0aFF" gives the bytes 0x0A and 0xFF.
                if (digits.size() % 2 != 0) refuse(where, "a byte array needs two hex digits per byte");
                std::vector<CTbyte> bytes(digits.size() / 2);
                for (size_t i = 0; i < bytes.size(); ++i) {
                    const int high = hexDigit(digits[2 * i]);
                    const int low = hexDigit(digits[2 * i + 1]);
                    if (high < 0 || low < 0) refuse(where, "a byte array holds hex digits only");
                    bytes[i] = static_cast<CTbyte>(high << 4 | low);
                }
                return put(kvs, key, code, bytes.data(), static_cast<CTint>(bytes.size()), where);
            }
            const json& elements = arrayOf(value, where);
            if (code == VT_IrangeArray) {
                std::vector<CTirange> ranges;
                ranges.reserve(elements.size());
                for (const json& element : elements) ranges.push_back(rangeOf(element, where));
                return put(kvs, key, code, ranges.data(), static_cast<CTint>(ranges.size()), where);
            }
            std::vector<uint32_t> words;
            words.reserve(elements.size());
            // Every other array is carried as 32-bit words, each checked against the element
            // type's range by wordOf.
            for (const json& element : elements) words.push_back(wordOf(element, code, where));
            return put(kvs, key, code, words.data(), static_cast<CTint>(words.size()), where);
        }
        case ValueKind::StringArray: {
            const json& elements = arrayOf(value, where);
            TextStore store;
            // See TextStore: each pointer refers into a text that the store keeps alive until the
            // put.
            store.texts.resize(elements.size());
            for (size_t i = 0; i < elements.size(); ++i) {
                store.pointers.push_back(textOf(elements[i], store.texts[i], where) ? store.texts[i].c_str() : nullptr);
            }
            return put(kvs, key, code, store.pointers.data(), static_cast<CTint>(store.pointers.size()), where);
        }
        case ValueKind::SetArray: {
            const json& elements = arrayOf(value, where);
            // Each element set is owned by a unique_ptr, so every one created is destroyed when
            // this case returns or throws. A null element stays a zero handle with no owner.
            std::vector<std::unique_ptr<OwnedSet>> sets;
            std::vector<CTkvs_ct> handles;
            for (size_t i = 0; i < elements.size(); ++i) {
                if (elements[i].is_null()) {
                    handles.push_back(0);
                    continue;
                }
                sets.push_back(std::make_unique<OwnedSet>());
                // The element's index is added to where, so a refusal inside it reads, for
                // example, "keyname[2]/...".
                putJsonSet(sets.back()->handle(), elements[i], where + "[" + std::to_string(i) + "]", depth + 1);
                handles.push_back(sets.back()->handle());
            }
            return put(kvs, key, code, handles.data(), static_cast<CTint>(handles.size()), where);
        }
    }
}


void putJsonValue(CTkvs_ct kvs, CTsymbol key, KvsType code, const json& value, const std::string& where, int depth) {
    // Every Refusal thrown while converting or putting the value passes here. For a secret key it
    // is replaced by secretRefused's message, which never quotes the value; otherwise it is
    // rethrown unchanged.
    try {
        putValueOf(kvs, key, code, value, where, depth);
    } catch (const Refusal& e) {
        if (PAIRSET_IsSecretKey(key)) throw secretRefused(where, code, e);
        throw;
    }
}


// The top-level set has an empty key path, so messages about it get a label instead.
std::string setLabel(const std::string& where) { return where.empty() ? "the top-level set" : where; }

// Depth counts sets: the top-level set is 0 and each nested set or set-array element is one more.
// Depths 0 through kMaxNesting are accepted; one level more is refused.
void checkNesting(const std::string& where, int depth) {
    if (depth > kMaxNesting) {
        refuse(setLabel(where),
               "sets nested more than " + std::to_string(kMaxNesting) + " deep are beyond this tool");
    }
}

// Any member outside key, name, type and value is refused, and its name is quoted cut short by
// excerpt.
void checkMemberName(const std::string& name, const std::string& atPair) {
    if (name != "key" && name != "name" && name != "type" && name != "value") {
        refuse(atPair, "unknown member \"" + excerpt(name) + "\"");
    }
}

// What a pair's members say before its value is put: the key, the type code, and the key path used
// in refusals from then on.
struct PairHead {
    CTsymbol key = 0;
    KvsType code = VT_Int;
    std::string at;  // the pair's key path
};

// The key, name (may be null) and type of a pair, checked; the key must be
// new to its set.
PairHead pairHead(const json& keyJson, const json* name, const json& type, const std::string& where,
                  const std::string& atPair, std::unordered_set<CTsymbol>& seen) {
    // A string key may be hex, decimal or a lexicon name; a number key must fit in 32 bits.
    PairHead head;
    if (keyJson.is_string()) {
        const auto& text = keyJson.get_ref<const std::string&>();
        if (!parseSymbol(text, head.key)) refuse(atPair, "no such key: " + excerpt(text));
    } else {
        head.key = static_cast<CTsymbol>(integerOf(keyJson, 0, UINT32_MAX, atPair, "key"));
    }
    // From here on refusals name the pair by its key path instead of its index.
    head.at = pathStep(where, head.key);
    // A name given must be the string keyName returns for the key; it is checked, never used to
    // find the key.
    if (name != nullptr && (!name->is_string() || name->get_ref<const std::string&>() != keyName(head.key))) {
        refuse(head.at, "the name given is not the lexicon's name of key " + hex32(head.key));
    }
    if (!type.is_string() || !parseTypeCode(type.get_ref<const std::string&>(), head.code)) {
        refuse(head.at, "the type must be a type name such as \"VT_Int\"");
    }
    // seen belongs to the enclosing set, so one key may appear in different sets but only once in
    // each.
    if (!seen.insert(head.key).second) refuse(head.at, "the key appears twice in one set");
    return head;
}


void putJsonSet(CTkvs_ct kvs, const json& pairs, const std::string& where, int depth) {
    // Order: the shape is checked first, then the depth, then each pair. Pairs are put in array
    // order, so any pairs put before a refusal stay in kvs.
    const std::string here = setLabel(where);
    if (!pairs.is_array()) refuse(here, "a set is a JSON array of pair objects");
    checkNesting(where, depth);
    std::unordered_set<CTsymbol> seen;
    for (size_t i = 0; i < pairs.size(); ++i) {
        const json& pair = pairs[i];
        const std::string atPair = here + ", pair " + std::to_string(i);
        if (!pair.is_object()) refuse(atPair, "a pair is an object with key, type and value");
        // Unknown members are refused before the required ones are checked, so a misspelt "vlaue"
        // is reported by its name.
        for (const auto& member : pair.items()) checkMemberName(member.key(), atPair);
        if (!pair.contains("key") || !pair.contains("type") || !pair.contains("value")) {
            refuse(atPair, "a pair needs key, type and value");
        }
        const PairHead head = pairHead(pair["key"], pair.contains("name") ? &pair["name"] : nullptr, pair["type"],
                                       where, atPair, seen);
        putJsonValue(kvs, head.key, head.code, pair["value"], head.at, depth);
    }
}


// Bytes that are no printable ASCII as \xNN; at most `shown` bytes.
std::string escaped(const std::string& text, size_t shown) {
    // Stops after shown bytes and appends "..." when the text was longer. For example, "\x01ab"
    // with shown 32 gives the escaped text \x01ab unchanged in length save the escape.
    std::string out;
    for (size_t i = 0; i < text.size() && i < shown; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            out += static_cast<char>(byte);
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            out += escape;
        }
    }
    if (text.size() > shown) out += "...";
    return out;
}


// Quotes from the input in refusals are cut to 32 bytes and escaped, so a long or binary member
// name cannot fill the message.
std::string excerpt(const std::string& text) { return escaped(text, 32); }


// nlohmann's message, its quotes of the input cut short and escaped.
std::string parseErrorText(const std::string& what, const std::string& lastToken) {
    // The exception's bracketed prefix is dropped and the "; last read" quote is cut off. If a
    // quote of more than 40 characters remains, it is replaced by an excerpt of the last token;
    // otherwise the whole message is escaped and cut at 300 bytes. The last-read part is then put
    // back with the token cut to 32 bytes.
    std::string message = what;
    // "[json.exception.parse_error.101] parse error at line 1, ..." -> from "parse error"
    const size_t start = message.find("] ");
    if (start != std::string::npos) message.erase(0, start + 2);
    const size_t lastRead = message.find("; last read: '");
    if (lastRead != std::string::npos) message.resize(lastRead);
    // Any other quote of the input (a number too large, say) is the token.
    const size_t quote = message.find(" '");
    if (quote != std::string::npos && message.size() - quote > 40) {
        message.resize(quote);
        message += " '" + excerpt(lastToken) + "'";
    } else {
        message = escaped(message, 300);
    }
    if (lastRead != std::string::npos) message += "; last read: '" + excerpt(lastToken) + "'";
    return message;
}

// Builds one JSON value from parse events, refusing an object that names a
// member twice (nlohmann keeps the last one silently).
class ValueBuilder {
public:
    explicit ValueBuilder(std::string where) : where_(std::move(where)) {}
    // Done once a value has been started and every array or object opened has been closed. A
    // scalar root is done at once.
    bool done() const { return started_ && open_.empty(); }
    json& value() { return root_; }

    void scalar(json value) { place(std::move(value)); }
    void startObject() { open_.push_back(place(json::object())); }
    void startArray() { open_.push_back(place(json::array())); }
    void end() { open_.pop_back(); }
    // A repeated member name in the same object is refused, before the second value can replace
    // the first.
    void key(const std::string& name) {
        if (open_.back()->contains(name)) refuse(where_, "the member \"" + excerpt(name) + "\" appears twice");
        member_ = name;
    }

private:
    // The first value becomes the root. Later values go into the innermost open array or object,
    // under the member named by the last key. The returned pointer is what startObject and
    // startArray push, and it stays valid because only the innermost container is written to.
    json* place(json value) {
        if (!started_) {
            started_ = true;
            root_ = std::move(value);
            return &root_;
        }
        json& into = *open_.back();
        if (into.is_array()) {
            into.push_back(std::move(value));
            return &into.back();
        }
        json& slot = into[member_];
        slot = std::move(value);
        return &slot;
    }

    std::string where_;
    json root_;
    std::vector<json*> open_;
    std::string member_;
    bool started_ = false;
};

// The SAX handler of putJsonText: pairs are put into their sets as they
// are read, arrays gathered as the values their puts take, sets filled in
// place, so the memory taken is that of the sets themselves, not of a tree
// of the whole input. Small values (scalars, ranges, texts, a member read
// before the pair's type) are built as JSON values and put as putJsonValue
// puts them.
class SetReader final : public nlohmann::json_sax<json> {
public:
    // The set given is the top-level set; nothing is put into it until the first '[' is read.
    explicit SetReader(CTkvs_ct top) : top_(top) {}
    // Element sets created for a set array whose put was never reached are destroyed here when a
    // refusal unwinds the parse.
    ~SetReader() override {
        for (Frame& frame : frames_) destroyElementSets(frame);
    }
    SetReader(const SetReader&) = delete;
    SetReader& operator=(const SetReader&) = delete;

    // The parse can succeed without the top-level array having been closed into finished_, for
    // example when the document is a single scalar that failed no check. This turns that case into
    // a refusal.
    void finish() const {
        if (!finished_) refuse(setLabel(""), "a set is a JSON array of pair objects");
    }

    bool null() override { return value(json(nullptr)); }
    bool boolean(bool v) override { return value(json(v)); }
    bool number_integer(number_integer_t v) override { return value(json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return value(json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return value(json(v)); }
    bool string(string_t& v) override { return value(json(std::move(v))); }
    // Binary events are treated as null.
    bool binary(binary_t&) override { return value(json(nullptr)); }

    bool start_object(std::size_t) override {
        if (capturing()) {
            frames_.back().builder->startObject();
            return true;
        }
        if (frames_.empty()) refuse(setLabel(""), "a set is a JSON array of pair objects");
        Frame& top = frames_.back();
        switch (top.kind) {
            // An object directly in a set begins a pair. Its label uses the set's running index,
            // so the third object in the top-level set is "the top-level set, pair 2".
            case FrameKind::Set: {
                Frame pair;
                pair.kind = FrameKind::Pair;
                pair.where = top.where;
                pair.depth = top.depth;
                pair.atPair = setLabel(top.where) + ", pair " + std::to_string(top.index++);
                pair.kvs = top.kvs;
                frames_.push_back(std::move(pair));
                return true;
            }
            case FrameKind::SetElements:
                // An element of a set array must be an array (a set) or null, never an object.
                // refuse does not return, so this never falls into the default.
                refuse(setLabel(top.at + "[" + std::to_string(top.count) + "]"), "a set is a JSON array of pair objects");
            // An object as a pair's value, or inside a streamed array, is captured whole and
            // delivered when it closes.
            default: beginCapture();
        }
        frames_.back().builder->startObject();
        return true;
    }

    bool key(string_t& name) override {
        if (capturing()) {
            frames_.back().builder->key(name);
            return true;
        }
        Frame& pair = frames_.back();
        checkMemberName(name, pair.atPair);
        // "value" is also checked against valueRead, because a value streamed or already put is
        // never stored in members.
        if (pair.members.count(name) != 0 || (name == "value" && pair.valueRead)) {
            refuse(pair.atPair, "the member \"" + name + "\" appears twice");
        }
        pair.member = name;
        return true;
    }

    bool end_object() override {
        if (capturing()) {
            frames_.back().builder->end();
            return captured();
        }
        // The pair stays on the stack while it is put, for the key path of a
        // refusal; its value is read, so no longer the place of a secret.
        Frame& pair = frames_.back();
        // Clearing member takes this pair out of secretPlace's view, as its value has been read.
        pair.member.clear();
        const auto member = [&](const char* name) { return pair.members.find(name); };
        // All three required members must have been read by the time the object closes; a value
        // given before key or type is held in members until now.
        if (member("key") == pair.members.end() || member("type") == pair.members.end() || !pair.valueRead) {
            refuse(pair.atPair, "a pair needs key, type and value");
        }
        // Without a head, the value arrived before key or type and was kept whole in members; the
        // head is read now against the set below and the value is put.
        if (!pair.headRead) {
            readHead(pair, frames_[frames_.size() - 2]);
            putJsonValue(pair.kvs, pair.head.key, pair.head.code, pair.members["value"], pair.head.at, pair.depth);
        } else if (pair.members.count("value") != 0) {
            putJsonValue(pair.kvs, pair.head.key, pair.head.code, pair.members["value"], pair.head.at, pair.depth);
        }
        // A name that arrived after the head was read is checked here, once the key is known.
        if (pair.members.count("name") != 0 && !pair.nameChecked) checkName(pair);
        frames_.pop_back();
        return true;
    }

    bool start_array(std::size_t) override {
        if (capturing()) {
            frames_.back().builder->startArray();
            return true;
        }
        if (frames_.empty()) {
            // A second top-level array after the set has closed is refused; the first '[' pushes
            // the top-level set at depth 0.
            if (finished_) refuse(setLabel(""), "a set is a JSON array of pair objects");
            pushSet(top_, "", 0);
            return true;
        }
        Frame& top = frames_.back();
        // Each '[' in a set array makes a new empty set. Its handle is recorded before the Set
        // frame is pushed, so the destructor frees it even if reading it fails.
        if (top.kind == FrameKind::SetElements) {
            const CTint index = top.count;
            CTkvs_ct element = 0;
            CTerror error = CT_errorNone;
            if (CTkvs_Create(&element, &error) != CT_statusOK) throw Refusal("cannot create a set: " + codeName(error), error);
            top.handles.push_back(element);
            ++top.count;
            const std::string at = top.at + "[" + std::to_string(index) + "]";
            pushSet(element, at, top.depth + 1);
            return true;
        }
        if (top.kind == FrameKind::Pair && top.member == "value" && beginStreamedValue(top)) return true;
        // An array can be a pair's value only; directly in a set it is refused as not a pair.
        if (top.kind == FrameKind::Set) refuse(top.atPairNext(), "a pair is an object with key, type and value");
        beginCapture();
        frames_.back().builder->startArray();
        return true;
    }

    bool end_array() override {
        if (capturing()) {
            frames_.back().builder->end();
            return captured();
        }
        // The frame is moved out before popping, so its gathered words, ranges or texts live until
        // the put below.
        Frame done = std::move(frames_.back());
        frames_.pop_back();
        switch (done.kind) {
            case FrameKind::Set:
                // Only the close of the top-level set ends the document; a nested set needs
                // nothing more, as its pairs were put into it as they were read.
                if (frames_.empty()) finished_ = true;
                return true;
            case FrameKind::Words:
                put(done.kvs, done.head.key, done.head.code, done.words.data(), static_cast<CTint>(done.count), done.at);
                return true;
            case FrameKind::Ranges:
                put(done.kvs, done.head.key, done.head.code, done.ranges.data(), static_cast<CTint>(done.count),
                    done.at);
                return true;
            case FrameKind::Texts: {
                std::vector<const CTchar*> pointers;
                pointers.reserve(done.starts.size());
                for (const size_t start : done.starts) {
                    // The text pointers are made only now, because units may have been reallocated
                    // while it grew.
                    pointers.push_back(start == kNoText ? nullptr : done.units.data() + start);
                }
                put(done.kvs, done.head.key, done.head.code, pointers.data(), static_cast<CTint>(pointers.size()),
                    done.at);
                return true;
            }
            case FrameKind::SetElements: {
                // The element sets are destroyed after the put whether it succeeded or threw, so
                // none outlives this frame.
                const auto cleanup = [&] { destroyElementSets(done); };
                try {
                    put(done.kvs, done.head.key, done.head.code, done.handles.data(), done.count, done.at);
                } catch (...) {
                    cleanup();
                    throw;
                }
                cleanup();
                return true;
            }
            default: return true;
        }
    }

    // Every parse error is turned into a refusal at once, so the parse stops at the first bad
    // byte.
    bool parse_error(std::size_t, const std::string& lastToken, const nlohmann::detail::exception& e) override {
        throw Refusal("not JSON: " + parseErrorText(e.what(), lastToken));
    }

    // The key path of what is being read: the pairs whose values enclose
    // it, outermost first, with the element of a set array being read.
    template <typename Step>
    void keyPath(Step step) const {
        // Only pairs whose head has been read contribute a step. If the next frame is a set array
        // and a frame above it is an element set being read, the step names that element. Its
        // index is count - 1 because count was raised when the element began.
        for (size_t i = 0; i < frames_.size(); ++i) {
            const Frame& frame = frames_[i];
            if (frame.kind != FrameKind::Pair || !frame.headRead) continue;
            CTint element = -1;
            if (i + 2 < frames_.size() && frames_[i + 1].kind == FrameKind::SetElements) {
                element = frames_[i + 1].count - 1;
            }
            step(PAIRSET_PathStep{frame.head.key, element});
        }
    }

    // Where the parse is inside the value of a pair whose key is a secret's
    // (or not known yet), at any depth: that pair's place; else empty.
    std::string secretPlace() const {
        // The scan goes outermost first and returns the first match, so a secret anywhere above
        // hides everything read inside it. A pair whose key is not known yet counts as secret
        // unless keyMayBeSecret clears it.
        for (const Frame& frame : frames_) {
            if (frame.kind == FrameKind::Pair && frame.member == "value") {
                if (frame.headRead ? PAIRSET_IsSecretKey(frame.head.key) != CT_boolFalse : keyMayBeSecret(frame)) {
                    return frame.headRead ? frame.head.at : frame.atPair;
                }
            }
            const bool array = frame.kind == FrameKind::Words || frame.kind == FrameKind::Ranges ||
                               frame.kind == FrameKind::Texts || frame.kind == FrameKind::SetElements;
            // A streamed array of a secret key is hidden under its key path.
            if (array && PAIRSET_IsSecretKey(frame.head.key)) return frame.at;
        }
        return {};
    }

private:
    // Set is an array of pairs, Pair an object being read, Capture a value built whole. Words,
    // Ranges, Texts and SetElements are a pair's array value gathered element by element.
    enum class FrameKind { Set, Pair, Capture, Words, Ranges, Texts, SetElements };
    // Marks a null text in Texts.starts; no real start offset can equal SIZE_MAX.
    static constexpr size_t kNoText = SIZE_MAX;

    // One level of what is being read; the fields its kind uses.
    struct Frame {
        FrameKind kind = FrameKind::Set;
        CTkvs_ct kvs = 0;
        std::string where;  // Set, Pair: the key path of the set
        int depth = 0;
        size_t index = 0;   // Set: pairs begun
        std::unordered_set<CTsymbol> seen;  // Set: its keys
        std::string atPair;                  // Pair: "the top-level set, pair 3"
        std::string member;                  // Pair: the member being read
        std::unordered_map<std::string, json> members;  // Pair: key, name, type (and a value read whole)
        bool valueRead = false;
        bool headRead = false;
        bool nameChecked = false;
        PairHead head;                       // Pair and the arrays: whose value
        std::string at;                      // arrays: the pair's key path
        CTint count = 0;                     // arrays: elements read
        std::vector<uint32_t> words;
        std::vector<CTirange> ranges;
        // For example, the texts "ab", null and "c" give units "ab", 0, "c", 0 and starts 0,
        // kNoText, 3.
        Text units;                          // Texts: every text, each ended by a zero unit
        std::vector<size_t> starts;          // Texts: where each begins, kNoText for none
        std::vector<CTkvs_ct> handles;       // SetElements: the sets read, 0 for none
        std::unique_ptr<ValueBuilder> builder;  // Capture

        std::string atPairNext() const { return setLabel(where) + ", pair " + std::to_string(index); }
    };

    // Zero handles, the nulls, are skipped. The list is cleared so a later call finds nothing to
    // destroy twice.
    static void destroyElementSets(Frame& frame) {
        CTerror error = CT_errorNone;
        for (const CTkvs_ct handle : frame.handles) {
            if (handle != 0) CTkvs_Destroy(handle, &error);
        }
        frame.handles.clear();
    }

    bool capturing() const { return !frames_.empty() && frames_.back().kind == FrameKind::Capture; }

    // The depth is checked before the frame is pushed, so a set one level too deep is refused at
    // its '['.
    void pushSet(CTkvs_ct kvs, const std::string& where, int depth) {
        checkNesting(where, depth);
        Frame set;
        set.kind = FrameKind::Set;
        set.kvs = kvs;
        set.where = where;
        set.depth = depth;
        frames_.push_back(std::move(set));
    }

    void beginCapture() {
        Frame capture;
        capture.kind = FrameKind::Capture;
        const Frame& below = frames_.back();
        // The builder's place is the pair's label or the streamed array's key path, whichever
        // frame the captured value belongs to.
        capture.builder = std::make_unique<ValueBuilder>(below.kind == FrameKind::Pair ? below.atPair : below.at);
        frames_.push_back(std::move(capture));
    }

    // A value event where the frame on top takes values.
    bool value(json v) {
        if (capturing()) {
            frames_.back().builder->scalar(std::move(v));
            return captured();
        }
        if (frames_.empty()) refuse(setLabel(""), "a set is a JSON array of pair objects");
        Frame& top = frames_.back();
        switch (top.kind) {
            // A scalar directly in a set is refused; refuse never returns, so the case does not
            // fall through.
            case FrameKind::Set: refuse(top.atPairNext(), "a pair is an object with key, type and value");
            case FrameKind::SetElements:
                // A set array takes only nulls as scalars; each null is a zero handle and still
                // counts as an element for the index of later ones.
                if (!v.is_null()) {
                    refuse(setLabel(top.at + "[" + std::to_string(top.count) + "]"),
                           "a set is a JSON array of pair objects");
                }
                top.handles.push_back(0);
                ++top.count;
                return true;
            default: return element(top, std::move(v));
        }
    }

    // A whole value delivered to the frame below the capture that built it.
    bool captured() {
        // Until the builder's outermost value closes, each event only adds to it.
        if (!frames_.back().builder->done()) return true;
        json v = std::move(frames_.back().builder->value());
        frames_.pop_back();
        return element(frames_.back(), std::move(v));
    }

    // A pair with no key yet, a string key that does not parse, or a key that is not an integer is
    // treated as possibly secret. So a refusal in its value hides the value until the key is known
    // otherwise.
    static bool keyMayBeSecret(const Frame& pair) {
        const auto key = pair.members.find("key");
        if (key == pair.members.end()) return true;
        CTsymbol symbol = 0;
        if (key->second.is_string()) return !parseSymbol(key->second.get_ref<const std::string&>(), symbol) ||
                                            PAIRSET_IsSecretKey(symbol);
        return !key->second.is_number_integer() || PAIRSET_IsSecretKey(key->second.get<CTsymbol>());
    }

    bool element(Frame& top, json v) {
        switch (top.kind) {
            case FrameKind::Pair:
                if (top.member == "value") {
                    top.valueRead = true;
                    // Once the head is known the value is put at once and never stored; otherwise
                    // it waits in members for end_object.
                    if (top.headRead) {
                        putJsonValue(top.kvs, top.head.key, top.head.code, v, top.head.at, top.depth);
                        return true;
                    }
                }
                // Key, name, type, and a value read before the head, are kept as JSON until the
                // pair can be checked.
                top.members[top.member] = std::move(v);
                return true;
            case FrameKind::Words:
                countElement(top);
                // The count is raised before the conversion, so a refusal names the array's key
                // path and a failed element still counts.
                top.words.push_back(wordOf(v, top.head.code, top.at));
                return true;
            case FrameKind::Ranges:
                countElement(top);
                top.ranges.push_back(rangeOf(v, top.at));
                return true;
            case FrameKind::Texts: {
                countElement(top);
                Text text;
                // textOf refuses a bad text; a null records kNoText, and a real text is appended
                // with its own zero unit after it.
                if (!textOf(v, text, top.at)) {
                    top.starts.push_back(kNoText);
                    return true;
                }
                top.starts.push_back(top.units.size());
                top.units.append(text);
                top.units.push_back(0);
                return true;
            }
            default: return true;
        }
    }

    // A count above INT32_MAX could not be passed to the put as CTint, so the element past that
    // limit is refused.
    static void countElement(Frame& frame) {
        if (frame.count == INT32_MAX) refuse(frame.at, "too many elements");
        ++frame.count;
    }

    // The pair's set lies right below it, or on top once the pair is done.
    static void readHead(Frame& pair, Frame& set) {
        const auto name = pair.members.find("name");
        // pairHead checks a name given alongside the key, so nameChecked is set here. A name
        // arriving later is checked by checkName at end_object.
        pair.head = pairHead(pair.members["key"], name == pair.members.end() ? nullptr : &name->second,
                             pair.members["type"], pair.where, pair.atPair, set.seen);
        pair.headRead = true;
        pair.nameChecked = true;
    }

    void checkName(Frame& pair) {
        const json& name = pair.members["name"];
        // Same rule as pairHead: the name must be exactly the lexicon's name for the key.
        if (!name.is_string() || name.get_ref<const std::string&>() != keyName(pair.head.key)) {
            refuse(pair.head.at, "the name given is not the lexicon's name of key " + hex32(pair.head.key));
        }
        pair.nameChecked = true;
    }

    // The value of the pair on top begins with '[': read into the pair's
    // own nested set, or gathered as an array, once key and type are known.
    bool beginStreamedValue(Frame& pair) {
        // Streaming needs both key and type before the value; otherwise false makes the caller
        // capture the array whole, to be put at end_object.
        if (pair.members.count("key") == 0 || pair.members.count("type") == 0) return false;
        // From this point the value is known to be read, so a second "value" member is refused by
        // key().
        readHead(pair, frames_[frames_.size() - 2]);
        pair.valueRead = true;
        // A name not yet read may still come after the value; clearing nameChecked makes
        // end_object check it then.
        if (pair.members.count("name") == 0) pair.nameChecked = false;
        PAIRSET_TypeInfo type{};
        PAIRSET_GetTypeInfo(pair.head.code, &type);
        // Returning false captures the array, and putJsonValue then refuses VT_Error with its own
        // message.
        if (pair.head.code == VT_Error) return false;  // putJsonValue refuses it
        Frame array;
        array.kvs = pair.kvs;
        array.head = pair.head;
        array.at = pair.head.at;
        array.depth = pair.depth;
        switch (static_cast<ValueKind>(type.kind)) {
            case ValueKind::NestedSet: {
                // An empty set as the pair's value, filled where it lies.
                OwnedSet empty;
                const CTkvs_ct handle = empty.handle();
                put(pair.kvs, pair.head.key, VT_Kvs, &handle, 1, pair.head.at);
                CTkvs_ct nested = 0;
                CTerror error = CT_errorNone;
                if (CTkvs_GetKVS(pair.kvs, pair.head.key, &nested, &error) != CT_statusOK) {
                    refuse(pair.head.at, "the nested set cannot be got: " + codeName(error));
                }
                pushSet(nested, pair.head.at, pair.depth + 1);
                return true;
            }
            case ValueKind::Array:
                // A byte array's form is a string, so an array given for it is captured and then
                // refused by putValueOf.
                if (pair.head.code == VT_ByteArray) return false;
                array.kind = pair.head.code == VT_IrangeArray ? FrameKind::Ranges : FrameKind::Words;
                break;
            case ValueKind::StringArray: array.kind = FrameKind::Texts; break;
            case ValueKind::SetArray: array.kind = FrameKind::SetElements; break;
            // Scalars, ranges and texts given as an array are captured and refused by putValueOf
            // with its message for their kind.
            default: return false;
        }
        frames_.push_back(std::move(array));
        return true;
    }

    CTkvs_ct top_;
    std::vector<Frame> frames_;
    bool finished_ = false;
};


// One JSON value, an object naming a member twice refused.
json parseJsonValue(const char* text, size_t length) {
    // Used for one pair's value on its own. ValueBuilder refuses a repeated member name, and a
    // parse error becomes a Refusal with the excerpted token.
    ValueBuilder builder("the value");
    struct Events final : nlohmann::json_sax<json> {
        explicit Events(ValueBuilder& b) : builder(b) {}
        bool null() override { return scalar(json(nullptr)); }
        bool boolean(bool v) override { return scalar(json(v)); }
        bool number_integer(number_integer_t v) override { return scalar(json(v)); }
        bool number_unsigned(number_unsigned_t v) override { return scalar(json(v)); }
        bool number_float(number_float_t v, const string_t&) override { return scalar(json(v)); }
        bool string(string_t& v) override { return scalar(json(std::move(v))); }
        bool binary(binary_t&) override { return scalar(json(nullptr)); }
        bool start_object(std::size_t) override {
            builder.startObject();
            return true;
        }
        bool key(string_t& name) override {
            builder.key(name);
            return true;
        }
        bool end_object() override {
            builder.end();
            return true;
        }
        bool start_array(std::size_t) override {
            builder.startArray();
            return true;
        }
        bool end_array() override {
            builder.end();
            return true;
        }
        bool parse_error(std::size_t, const std::string& lastToken, const nlohmann::detail::exception& e) override {
            throw Refusal("not JSON: " + parseErrorText(e.what(), lastToken));
        }
        bool scalar(json v) {
            builder.scalar(std::move(v));
            return true;
        }
        ValueBuilder& builder;
    } events(builder);
    // sax_parse reads the range whole, so trailing text after the value is reported through
    // parse_error.
    json::sax_parse(text, text + length, &events);
    // A successful parse has given the builder a whole value, which is moved out.
    return std::move(builder.value());
}

// The text given to the parser, from memory or from a caller's reader in
// chunks, with the bytes handed out so far counted.
class Source {
public:
    // A text in memory is one chunk with no reader, so exhausted reports the end once at_ reaches
    // end_.
    Source(const char* text, size_t length) : at_(text), end_(text + length) {}
    // A reader source starts with no bytes, so the first exhausted call asks the reader for up to
    // 64 KiB.
    Source(PAIRSET_JsonReader reader, void* context) : reader_(reader), context_(context), chunk_(kChunkBytes) {}
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    // Refills from the reader only when the current chunk is used up. A return of 0 or of more
    // bytes than the chunk holds ends the input for good, as reader_ is cleared. peek is valid
    // only after this returned false.
    bool exhausted() {
        if (at_ != end_) return false;
        if (reader_ == nullptr) return true;
        const size_t got = reader_(context_, chunk_.data(), chunk_.size());
        if (got == 0 || got > chunk_.size()) {
            reader_ = nullptr;  // its end, or an answer no reader may give
            return true;
        }
        at_ = chunk_.data();
        end_ = at_ + got;
        return false;
    }
    char peek() const { return *at_; }
    // taken_ counts every byte handed to the parser across all chunks; readJson reports it as the
    // failure offset.
    void skip() {
        ++at_;
        ++taken_;
    }
    // Bytes handed to the parser so far.
    uint64_t taken() const { return taken_; }

    // What the parser reads: an input iterator over the source.
    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = char;
        using difference_type = std::ptrdiff_t;
        using pointer = const char*;
        using reference = const char&;

        explicit Iterator(Source* source) : source_(source) {}
        char operator*() const { return source_->peek(); }
        Iterator& operator++() {
            source_->skip();
            return *this;
        }
        // Two iterators are equal when both are at the end. The parser's begin != end check
        // therefore calls exhausted, which refills the chunk before each peek.
        bool operator==(const Iterator& other) const { return atEnd() == other.atEnd(); }
        bool operator!=(const Iterator& other) const { return !(*this == other); }

    private:
        // A null source is the end iterator.
        bool atEnd() const { return source_ == nullptr || source_->exhausted(); }
        Source* source_;
    };

private:
    static constexpr size_t kChunkBytes = 65536;

    const char* at_ = nullptr;
    const char* end_ = nullptr;
    PAIRSET_JsonReader reader_ = nullptr;
    void* context_ = nullptr;
    std::vector<char> chunk_;
    uint64_t taken_ = 0;
};

// The text of the last failed JSON read on this thread, which the failure
// detail points at. Fixed, so that the thread's record has no destructor
// (see the image readers' record); a longer text loses the middle of its
// key path.
constexpr size_t kMessageBytes = 2048;
constexpr size_t kMessageHead = 256;
// thread_local keeps each thread's last failure text apart; the array has no destructor to run at
// thread exit.
char* messageOfThisThread() {
    thread_local char message[kMessageBytes];
    return message;
}

// A text shorter than kMessageBytes is copied with its NUL. A longer one keeps its first 256
// bytes, then "...", then its last 1788 bytes (2048 - 1 - 256 - 3), ending with a NUL at byte
// 2047. The key path in the middle of the message is lost that way.
void keepMessage(const std::string& text) {
    char* kept = messageOfThisThread();
    if (text.size() < kMessageBytes) {
        std::memcpy(kept, text.c_str(), text.size() + 1);
        return;
    }
    static const char kCut[] = "...";
    const size_t tail = kMessageBytes - 1 - kMessageHead - (sizeof kCut - 1);
    std::memcpy(kept, text.data(), kMessageHead);
    std::memcpy(kept + kMessageHead, kCut, sizeof kCut - 1);
    std::memcpy(kept + kMessageHead + sizeof kCut - 1, text.data() + text.size() - tail, tail);
    kept[kMessageBytes - 1] = '\0';
}

// Fills the thread's failure record, and the error, from a refusal.
CTstatus failRead(serialize::LastRead& last, const Refusal& refusal, uint64_t offset, const SetReader* reader,
                  CTerror* error) {
    // The reason points at the thread's own buffer, so it stays valid until the next failed read
    // on this thread replaces it.
    keepMessage(refusal.message());
    last.failed = true;
    last.error = refusal.error();
    last.failure.reason = messageOfThisThread();
    last.failure.offset = offset;
    if (reader != nullptr) {
        // The path is kept up to kKeptPathSteps steps, while depth counts every step, so a deeper
        // path shows as depth greater than the steps kept.
        reader->keyPath([&](const PAIRSET_PathStep& step) {
            if (last.failure.pathLength < serialize::kKeptPathSteps) last.failure.path[last.failure.pathLength++] = step;
            ++last.failure.depth;
        });
    }
    *error = refusal.error();
    return CT_statusFail;
}

Refusal outOfMemory() { return Refusal("out of memory", CT_errorNoMemory); }

// Reads the form from source into the set.
CTstatus readJson(CTkvs_ct kvs, Source& source, CTerror* error) {
    // The thread's failure record is started before parsing, so a successful read leaves it as
    // startRead set it.
    serialize::LastRead& last = serialize::startRead(nullptr);
    SetReader reader(kvs);
    try {
        try {
            // Pairs are put into kvs as they are read; after a refusal, the pairs put before it
            // remain in the set.
            json::sax_parse(Source::Iterator(&source), Source::Iterator(nullptr), &reader);
            reader.finish();
        } catch (const Refusal& e) {
            // The reader still stands where it stopped.
            const std::string secret = reader.secretPlace();
            if (!secret.empty()) {
                // Inside a secret's value the message is replaced by the secret's place alone,
                // with the original error code kept.
                throw Refusal(secret + ": the value given is refused (a secret's value is not shown)", e.error());
            }
            throw;
        }
    } catch (const Refusal& e) {
        // The offset is the count of bytes the parser had taken when it stopped; the key path is
        // read from the reader's frames.
        return failRead(last, e, source.taken(), &reader, error);
    } catch (const std::bad_alloc&) {
        // A bad_alloc anywhere in parsing or putting is reported as CT_errorNoMemory with the same
        // offset and key path.
        return failRead(last, outOfMemory(), source.taken(), &reader, error);
    }
    *error = CT_errorNone;
    return CT_statusOK;
}

// The text in a new buffer of the library's heap, with a NUL after it.
CTstatus handOut(const std::string& text, char** out, size_t* length, CTerror* error) {
    // One byte more than the text holds the NUL, so the caller can use the buffer as a C string;
    // length excludes the NUL.
    auto* buffer = static_cast<char*>(core::allocate(text.size() + 1));
    if (buffer == nullptr) return fail(error, CT_errorNoMemory);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    *out = buffer;
    *length = text.size();
    *error = CT_errorNone;
    return CT_statusOK;
}

}  // namespace
}  // namespace pairset::extensions

namespace json_form = pairset::extensions;

extern "C" {

PAIRSET_API CTstatus PAIRSET_WriteJson(CTkvs_ct kvs, char** json, size_t* length, CTerror* error) {
    // With nowhere to report an error, the call only returns CT_statusFail.
    if (error == nullptr) return CT_statusFail;
    if (json == nullptr || length == nullptr) return json_form::fail(error, CT_errorBadArgument);
    *json = nullptr;
    *length = 0;
    *error = ValidateKVS(kvs);
    if (*error != CT_errorNone) return CT_statusFail;
    try {
        // The whole document is built in memory before one buffer is allocated for it.
        return json_form::handOut(json_form::setToJson(kvs), json, length, error);
    } catch (const json_form::Refusal& e) {
        return json_form::fail(error, e.error());
    } catch (const std::bad_alloc&) {
        return json_form::fail(error, CT_errorNoMemory);
    }
}

PAIRSET_API CTstatus PAIRSET_WriteValueJson(CTkvs_ct kvs, CTsymbol key, char** json, size_t* length, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    if (json == nullptr || length == nullptr) return json_form::fail(error, CT_errorBadArgument);
    *json = nullptr;
    *length = 0;
    CTint code = 0;
    // The pair's stored type is got first; a failure here, such as no such key, is returned with
    // the error CTkvs_GetType set.
    const CTstatus found = CTkvs_GetType(kvs, key, &code, error);
    if (found != CT_statusOK) return found;
    try {
        std::string out;
        // The value is written alone, without the key, name or type members, starting at indent 0.
        json_form::appendValueJson(out, kvs, key, static_cast<KvsType>(code), 0);
        return json_form::handOut(out, json, length, error);
    } catch (const json_form::Refusal& e) {
        return json_form::fail(error, e.error());
    } catch (const std::bad_alloc&) {
        return json_form::fail(error, CT_errorNoMemory);
    }
}

PAIRSET_API CTstatus PAIRSET_ReadJson(CTkvs_ct kvs, const char* json, size_t length, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    // A null json is accepted only with length 0; the empty text then reaches the parser, which
    // refuses it as not JSON.
    if (json == nullptr && length != 0) return json_form::fail(error, CT_errorBadArgument);
    *error = ValidateKVS(kvs);
    if (*error != CT_errorNone) return CT_statusFail;
    json_form::Source source(json, length);
    return json_form::readJson(kvs, source, error);
}

PAIRSET_API CTstatus PAIRSET_ReadJsonStream(CTkvs_ct kvs, PAIRSET_JsonReader reader, void* context, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    // A null reader is refused, but its context is passed to it as given, null or not.
    if (reader == nullptr) return json_form::fail(error, CT_errorBadArgument);
    *error = ValidateKVS(kvs);
    if (*error != CT_errorNone) return CT_statusFail;
    try {
        // Constructing the source allocates its 64 KiB chunk, the one allocation readJson does not
        // catch itself.
        json_form::Source source(reader, context);
        return json_form::readJson(kvs, source, error);
    } catch (const std::bad_alloc&) {
        return json_form::fail(error, CT_errorNoMemory);
    }
}

PAIRSET_API CTstatus PAIRSET_PutValueJson(CTkvs_ct kvs, CTsymbol key, CTint code, const char* json, size_t length,
                                          const char* place, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    const pairset::core::ValueType* type = pairset::core::findValueType(code);
    // The code must name a known type before the set is checked, and null json is accepted only
    // with length 0.
    if (type == nullptr || (json == nullptr && length != 0)) return json_form::fail(error, CT_errorBadArgument);
    *error = ValidateKVS(kvs);
    if (*error != CT_errorNone) return CT_statusFail;
    pairset::serialize::LastRead& last = pairset::serialize::startRead(nullptr);
    try {
        // place, when given, replaces the key path in every message; otherwise the key's name or
        // hex is used.
        const std::string where = place != nullptr ? place : json_form::pathStep("", key);
        nlohmann::json value;
        try {
            // The value is parsed whole, refusing a repeated member name, before anything is put.
            value = json_form::parseJsonValue(json, length);
        } catch (const json_form::Refusal& e) {
            // A secret's value is never quoted, not even as JSON it is not.
            if (PAIRSET_IsSecretKey(key)) {
                // For a secret key even a parse error is replaced, since the error's text quotes
                // the input.
                throw json_form::Refusal(where + ": the " + json_form::typeName(type->code) +
                                         " value given is refused (a secret's value is not shown)", e.error());
            }
            throw json_form::Refusal("the value: " + e.message(), e.error());
        }
        // The value is put at depth 0, so a nested set given here may go kMaxNesting levels below
        // this pair.
        json_form::putJsonValue(kvs, key, type->code, value, where, 0);
    } catch (const json_form::Refusal& e) {
        // With no reader and no stream, the failure record gets offset 0 and no key path.
        return json_form::failRead(last, e, 0, nullptr, error);
    } catch (const std::bad_alloc&) {
        return json_form::failRead(last, json_form::outOfMemory(), 0, nullptr, error);
    }
    *error = CT_errorNone;
    return CT_statusOK;
}

}  // extern "C"
