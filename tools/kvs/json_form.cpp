/*
 * Converts a key-value set to its JSON text and builds one back from parsed JSON. Output is
 * assembled by hand: setToJson starts appendSet, which walks the pairs with forEachPair, and
 * appendValueJson formats each value by its kind, recursing into nested sets two spaces deeper
 * each level. Input runs the other way: putJsonSet checks each pair object, resolves its key and
 * type and refuses a repeated key, then putJsonValue turns the value into the buffer its kind
 * needs and hands it to PAIRSET_PutValue. Nested sets are first filled in OwnedSet objects of
 * their own, one depth deeper. Every refusal is a Failure that names a path built step by step
 * with pathStep.
 */
#include "json_form.h"

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "kvs_common.h"

namespace kvs {
namespace {

using nlohmann::json;

// Writes digits backwards from the end of a 24-byte buffer, which fits 19 digits and a sign. The
// magnitude is found in unsigned arithmetic, so INT64_MIN is handled; -5 gives magnitude 5, the
// digit '5', then '-'.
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

void appendText(std::string& out, const CTchar* text) {
    // A null text is written as the JSON null, which textOf reads back as a null text.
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
    // Each 16-bit unit is written as a number, up to the zero unit that ends the text; textOf
    // reads this object back.
    for (const CTchar* unit = text; *unit != 0; ++unit) {
        if (unit != text) out += ", ";
        appendNumber(out, *unit);
    }
    out += "]}";
}

void appendRange(std::string& out, const CTirange& range) {
    out += "{\"lower\": ";
    appendNumber(out, range.lower);
    out += ", \"upper\": ";
    appendNumber(out, range.upper);
    out += '}';
}

void appendSet(std::string& out, CTkvs_ct kvs, int indent);

// Signed types give the word's int32 value, so 0xFFFFFFFF is written as -1 for VT_Int and as
// 4294967295 for unsigned types.
void appendWord(std::string& out, const ValueView& view, CTint i) {
    const uint32_t word = view.word(i);
    appendNumber(out, view.isSigned() ? static_cast<int64_t>(static_cast<int32_t>(word)) : word);
}

void appendPair(std::string& out, CTkvs_ct kvs, CTsymbol key, KvsType code, int indent) {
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

// Each pair goes on its own line, indented two spaces more than indent, and the closing bracket
// returns to indent; an empty set is written as "[]".
void appendSet(std::string& out, CTkvs_ct kvs, int indent) {
    out += '[';
    bool any = false;
    forEachPair(kvs, [&](CTsymbol key, KvsType code, CTint) {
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

}  // namespace

void appendValueJson(std::string& out, CTkvs_ct kvs, CTsymbol key, KvsType code, int indent) {
    ValueView view;
    // A Failure here stops the output partway, with whatever text has already been appended left
    // in out.
    if (!view.fetch(kvs, key, code)) throw Failure("cannot get the value of " + hex32(key));
    switch (view.kind()) {
        case ValueKind::Scalar: appendWord(out, view, 0); return;
        case ValueKind::Range: appendRange(out, view.range(0)); return;
        case ValueKind::String: appendText(out, view.text(0)); return;
        case ValueKind::NestedSet: appendSet(out, view.set(0), indent); return;
        case ValueKind::Array:
            // Each byte is written as two lowercase hex digits with no separator, which is the
            // form putJsonValue reads back.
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
                // A null handle in a set array is written as JSON null, and putJsonValue turns
                // null back into handle 0.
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

// A newline follows the top-level closing bracket only.
std::string setToJson(CTkvs_ct kvs) {
    std::string out;
    appendSet(out, kvs, 0);
    out += '\n';
    return out;
}

namespace {

[[noreturn]] void refuse(const std::string& where, const std::string& what) {
    throw Failure(where + ": " + what);
}

// Unsigned values are checked first and refused above INT64_MAX before any cast; after that, every
// integer must lie in the range least to most inclusive. Anything that is not an integer is
// refused, including 7.0.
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
    // texts is sized once, before any pointer is taken, so the vector never reallocates and the
    // c_str pointers held in pointers stay valid until the put.
    std::vector<Text> texts;
    std::vector<const CTchar*> pointers;
};

// Null, a string or {"units": [...]}; false for null.
bool textOf(const json& value, Text& text, const std::string& where) {
    if (value.is_null()) return false;
    if (value.is_string()) {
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
    // A range object must hold exactly lower and upper, each an int32.
    if (!value.is_object() || value.size() != 2 || !value.contains("lower") || !value.contains("upper")) {
        refuse(where, "a range is {\"lower\": L, \"upper\": U}");
    }
    return CTirange{static_cast<CTint>(integerOf(value["lower"], INT32_MIN, INT32_MAX, where, "lower bound")),
                    static_cast<CTint>(integerOf(value["upper"], INT32_MIN, INT32_MAX, where, "upper bound"))};
}

uint32_t wordOf(const json& value, KvsType code, const std::string& where) {
    // VT_Int, VT_Bool and their arrays take int32 values, stored as the two's-complement word (-1
    // gives 0xFFFFFFFF); VT_Char takes 0 to 0xFFFF; every other type takes 0 to UINT32_MAX.
    if (code == VT_Int || code == VT_Bool || code == VT_IntArray || code == VT_BoolArray) {
        return static_cast<uint32_t>(integerOf(value, INT32_MIN, INT32_MAX, where, "value"));
    }
    if (code == VT_Char) return static_cast<uint32_t>(integerOf(value, 0, 0xFFFF, where, "char unit"));
    return static_cast<uint32_t>(integerOf(value, 0, UINT32_MAX, where, "value"));
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void put(CTkvs_ct kvs, CTsymbol key, KvsType code, const void* value, CTint count, const std::string& where) {
    CTerror error = CT_errorNone;
    // The library's error code is named in the message, with the type name, at the pair's path.
    if (PAIRSET_PutValue(kvs, key, code, value, count, &error) != CT_statusOK) {
        refuse(where, "the library refuses this " + typeName(code) + " value: " + codeName(error));
    }
}

const json& arrayOf(const json& value, const std::string& where) {
    if (!value.is_array()) refuse(where, "the value must be a JSON array");
    // The limit keeps the element counts that are later cast to CTint within range.
    if (value.size() > static_cast<size_t>(INT32_MAX)) refuse(where, "too many elements");
    return value;
}

std::string pathStep(const std::string& where, CTsymbol key) {
    const std::string name = keyName(key);
    // At the top level the path starts with the key itself; below that, each key is added after a
    // '/'.
    return (where.empty() ? "" : where + "/") + (name.empty() ? hex32(key) : name);
}

}  // namespace

void putJsonValue(CTkvs_ct kvs, CTsymbol key, KvsType code, const json& value, const std::string& where, int depth) {
    PAIRSET_TypeInfo type;
    // The type's kind decides how the JSON value is read, so an unknown type code is refused
    // before anything else.
    if (!PAIRSET_GetTypeInfo(code, &type)) refuse(where, "no such type");
    if (code == VT_Error) refuse(where, "a VT_Error value is stored as VT_Symbol: give it as VT_Symbol");
    switch (static_cast<ValueKind>(type.kind)) {
        case ValueKind::Scalar: {
            const uint32_t word = wordOf(value, code, where);
            if (code == VT_Char) {
                const auto unit = static_cast<CTchar>(word);
                // A char is passed as a 16-bit unit, not as a 32-bit word.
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
            // textOf returning false (JSON null) passes a null pointer, which stores a null text.
            return put(kvs, key, code, textOf(value, text, where) ? text.c_str() : nullptr, 1, where);
        }
        case ValueKind::NestedSet: {
            OwnedSet nested;
            // The nested set is filled one level deeper, so the depth limit applies to the whole
            // nesting, and the set stays alive until put has returned.
            putJsonSet(nested.handle(), value, where, depth + 1);
            const CTkvs_ct handle = nested.handle();
            return put(kvs, key, code, &handle, 1, where);
        }
        case ValueKind::Array: {
            if (code == VT_ByteArray) {
                if (!value.is_string()) refuse(where, "a byte array is a string of hex digits");
                const auto& digits = value.get_ref<const std::string&>();
                // "0aFF" gives the bytes 0x0a and 0xff; an odd digit count or any character that
                // is not a hex digit is refused, and either case of hex digits is accepted.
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
            for (const json& element : elements) words.push_back(wordOf(element, code, where));
            return put(kvs, key, code, words.data(), static_cast<CTint>(words.size()), where);
        }
        case ValueKind::StringArray: {
            const json& elements = arrayOf(value, where);
            TextStore store;
            store.texts.resize(elements.size());
            for (size_t i = 0; i < elements.size(); ++i) {
                store.pointers.push_back(textOf(elements[i], store.texts[i], where) ? store.texts[i].c_str() : nullptr);
            }
            return put(kvs, key, code, store.pointers.data(), static_cast<CTint>(store.pointers.size()), where);
        }
        case ValueKind::SetArray: {
            const json& elements = arrayOf(value, where);
            // Each set is held by a unique_ptr, so that every nested set stays alive until the
            // single put of all handles; a null element takes handle 0 and no set.
            std::vector<std::unique_ptr<OwnedSet>> sets;
            std::vector<CTkvs_ct> handles;
            for (size_t i = 0; i < elements.size(); ++i) {
                if (elements[i].is_null()) {
                    handles.push_back(0);
                    continue;
                }
                sets.push_back(std::make_unique<OwnedSet>());
                putJsonSet(sets.back()->handle(), elements[i], where + "[" + std::to_string(i) + "]", depth + 1);
                handles.push_back(sets.back()->handle());
            }
            return put(kvs, key, code, handles.data(), static_cast<CTint>(handles.size()), where);
        }
    }
}

void putJsonSet(CTkvs_ct kvs, const json& pairs, const std::string& where, int depth) {
    // An empty where means the top level, both in messages and, through pathStep, in the key paths
    // below it.
    const std::string here = where.empty() ? "the top-level set" : where;
    if (!pairs.is_array()) refuse(here, "a set is a JSON array of pair objects");
    if (depth > kMaxToolNesting) {
        refuse(here, "sets nested more than " + std::to_string(kMaxToolNesting) + " deep are beyond this tool");
    }
    std::unordered_set<CTsymbol> seen;
    for (size_t i = 0; i < pairs.size(); ++i) {
        const json& pair = pairs[i];
        const std::string atPair = here + ", pair " + std::to_string(i);
        if (!pair.is_object()) refuse(atPair, "a pair is an object with key, type and value");
        // Any member other than key, name, type and value is refused, so a misspelt member is not
        // silently dropped.
        for (const auto& member : pair.items()) {
            const std::string& name = member.key();
            if (name != "key" && name != "name" && name != "type" && name != "value") {
                refuse(atPair, "unknown member \"" + name + "\"");
            }
        }
        if (!pair.contains("key") || !pair.contains("type") || !pair.contains("value")) {
            refuse(atPair, "a pair needs key, type and value");
        }
        CTsymbol key = 0;
        const json& keyJson = pair["key"];
        if (keyJson.is_string()) {
            // A string key is resolved by parseSymbol; a number must lie between 0 and UINT32_MAX.
            if (!parseSymbol(keyJson.get<std::string>(), key)) refuse(atPair, "no such key: " + keyJson.get<std::string>());
        } else {
            key = static_cast<CTsymbol>(integerOf(keyJson, 0, UINT32_MAX, atPair, "key"));
        }
        const std::string at = pathStep(where, key);
        if (pair.contains("name")) {
            // name is checked only for agreement with the lexicon's name of the key; it never
            // chooses the key.
            if (!pair["name"].is_string() || pair["name"].get<std::string>() != keyName(key)) {
                refuse(at, "the name given is not the lexicon's name of key " + hex32(key));
            }
        }
        KvsType code = VT_Int;
        if (!pair["type"].is_string() || !parseTypeCode(pair["type"].get<std::string>(), code)) {
            refuse(at, "the type must be a type name such as \"VT_Int\"");
        }
        // A repeated key is refused before its value is read. On any refusal, the pairs put
        // earlier stay in kvs.
        if (!seen.insert(key).second) refuse(at, "the key appears twice in one set");
        putJsonValue(kvs, key, code, pair["value"], at, depth);
    }
}

}  // namespace kvs
