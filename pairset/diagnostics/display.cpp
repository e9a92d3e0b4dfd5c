// RYNkvs_Display: a readable dump of a set appended to the diagnostic log, a
// banner, the number of pairs, then every pair with its key's name, its type
// and its value. Nested sets and arrays of sets are expanded in place, three
// columns deeper per level. People grep these logs: every text below is the
// log's format and stays exactly as it is.
//
// The nesting depth travels down the recursion as an argument rather than
// living in a shared variable: displays running at the same time in several
// threads each indent by their own depth, and an inner display still sees
// its parent's.
#include "display.h"

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <new>
#include <string>

#include "core/kvs_set.h"
#include "core/registry.h"
#include "core/value_types.h"
#include "log_output.h"
#include "platform.h"
#include "symbol_names.h"

namespace pairset::diagnostics {
namespace {

using core::ValueKind;
using core::ValueType;

constexpr int kDepthStep = 3;
// Every indented line starts with a field of this character as wide as the
// depth: one column at the top level, the depth below it.
constexpr wint_t kIndentFill = L' ';

constexpr const wchar_t* kInvalidSetLine = L"\n[RYNkvs_Display] Invalid KV-Set - %08XH\n";
constexpr const wchar_t* kAbsentText = L"(null)";

// Addresses are shown with the natural width of the platform's pointers.
constexpr int kAddressDigits = static_cast<int>(2 * sizeof(void*));

constexpr const wchar_t* kStatusNames[] = {L"CT_statusOK",   L"CT_statusWarning", L"CT_statusStarted",
                                           L"CT_statusFail", L"CT_statusFatal",   L"CT_statusDestroy"};
constexpr const wchar_t* kModeNames[] = {L"CT_modeAsync", L"CT_modeSync"};

// How one stored element becomes the arguments of its format.
enum class ElementText : uint8_t {
    Signed,      // %d
    Unsigned,    // %u, %08X; bytes %02x
    Handle,      // %ld: the 32-bit signed number the shipped system shows
    Stream,      // %lu
    Character,   // %lc
    Truth,       // the bool's name (%ls), then the value (%d) where the line shows it
    Status,      // a write of its own: the status name or UNKNOWN (%d)
    Mode,        // the same with the mode names
    SymbolName,  // the symbol service's name of the value (%ls)
    Range,       // lower, upper (%d / %d)
    Text,        // a stored text (%ls)
};

// The display's texts per type code; layouts and element type names come
// from the type table. Nested sets and arrays of sets have their own code
// below.
struct TypeFormat {
    KvsType code;
    ElementText element;
    // Scalars: the type and value text, one write. Arrays: the header, with
    // the element count.
    const wchar_t* line;
    // Arrays: one element. Null where each element is a write of its own.
    const wchar_t* elementLine = nullptr;
    // The type and value text, or the header, takes the type table's
    // element name (%ls) first; array headers add "[]" to it.
    bool namesType = false;
    // Texts: the line showing an absent text, which has no quotes.
    const wchar_t* absentLine = nullptr;
};

using E = ElementText;

constexpr const wchar_t* kNamedScalar = L"\tType = %ls \tValue = %ls";
constexpr const wchar_t* kHandleScalar = L"\tType = %ls \tValue = %ld";
constexpr const wchar_t* kNamedArrayHeader = L"\tType = %ls[%d] \tValue = ";

constexpr TypeFormat kTypeFormats[] = {
    {VT_Bool, E::Truth, L"\tType = CTbool \tValue = %ls (%d)"},
    {VT_Int, E::Signed, L"\tType = CTint \tValue = %d"},
    {VT_Uint, E::Unsigned, L"\tType = CTuint \tValue = %u"},
    {VT_Char, E::Character, L"\tType = CTchar \tValue = %lc"},
    {VT_Time, E::Unsigned, L"\tType = CTtime \tValue = %08XH"},
    {VT_Stream, E::Stream, L"\tType = CTstream_ct \tValue = %lu"},
    {VT_Status, E::Status, L"\tType = CTstatus \tValue = "},
    {VT_Mode, E::Mode, L"\tType = CTmode \tValue = "},
    {VT_Symbol, E::SymbolName, kNamedScalar, nullptr, true},
    {VT_Error, E::SymbolName, kNamedScalar, nullptr, true},
    {VT_Conference, E::Handle, kHandleScalar, nullptr, true},
    {VT_Group, E::Handle, kHandleScalar, nullptr, true},
    {VT_Session, E::Handle, kHandleScalar, nullptr, true},
    {VT_Service, E::Handle, kHandleScalar, nullptr, true},
    {VT_Connection, E::Handle, kHandleScalar, nullptr, true},
    {VT_Irange, E::Range, L"\tType = CTirange  lower/upper = %d / %d"},
    {VT_String, E::Text, L"\tType = CTstring \tValue = '%ls'", nullptr, false, L"\tType = CTstring \tValue = %ls"},
    {VT_BoolArray, E::Truth, L"\tType = CTbool[%d] \tValue = ", L"%ls  "},
    {VT_ByteArray, E::Unsigned, L"\tType = Byte[%d] \tValue = ", L"%02xH "},
    {VT_IntArray, E::Signed, L"\tType = CTint[%d] \tValue = ", L"%d "},
    {VT_UintArray, E::Unsigned, L"\tType = CTuint[%d] \tValue = ", L"%u "},
    {VT_TimeArray, E::Unsigned, L"\tType = CTtime[%d] \tValue = ", L"%08XH  "},
    {VT_IrangeArray, E::Range, L"\tType = CTirange[%d] \tValue (lower / uppper) = ", L"%d / %d,   "},
    {VT_ModeArray, E::Mode, L"\tType = CTmode[%d] \tValue = "},
    {VT_StatusArray, E::Status, L"\tType = CTstatus[%d] \tValue = "},
    {VT_StringArray, E::Text, L"\tType = CTstring[%d] \tValue = ", L"'%ls',  ", false, L"%ls,  "},
    {VT_SymbolArray, E::SymbolName, kNamedArrayHeader, L"%ls   ", true},
    {VT_ErrorArray, E::SymbolName, kNamedArrayHeader, L"%ls   ", true},
    {VT_ConfArray, E::Handle, kNamedArrayHeader, L"%ld  ", true},
    {VT_GrpArray, E::Handle, kNamedArrayHeader, L"%ld  ", true},
    {VT_SesArray, E::Handle, kNamedArrayHeader, L"%ld  ", true},
    {VT_SrvArray, E::Handle, kNamedArrayHeader, L"%ld  ", true},
    {VT_ConnArray, E::Handle, kNamedArrayHeader, L"%ld  ", true},
};

const TypeFormat* findTypeFormat(int32_t code) {
    for (const TypeFormat& format : kTypeFormats) {
        if (format.code == code) return &format;
    }
    return nullptr;
}

// An element of 1, 2 or 4 bytes, as the type table gives its width.
uint32_t readUnsigned(const unsigned char* element, uint32_t width) {
    if (width == 1) return element[0];
    if (width == 2) {
        uint16_t value = 0;
        std::memcpy(&value, element, sizeof value);
        return value;
    }
    uint32_t value = 0;
    std::memcpy(&value, element, sizeof value);
    return value;
}

int32_t readSigned(const unsigned char* element, uint32_t width) {
    return static_cast<int32_t>(readUnsigned(element, width));
}

core::WideText widen(const char* ascii, const wchar_t* suffix) {
    core::WideText out;
    for (; *ascii != '\0'; ++ascii) out.push_back(static_cast<wchar_t>(*ascii));
    return out + suffix;
}

// Stored 16-bit text as the C library's wide text; an absent text shows as
// (null).
core::WideText printable(const CTchar* text) { return text == nullptr ? kAbsentText : platform::utf16ToWide(text); }

void displayLevel(CTkvs_ct kvs, int depth, const DisplayOptions& options);

// The pairs of one set at one depth.
class PairWriter {
public:
    PairWriter(LogOutput& out, int depth, const DisplayOptions& options)
        : out_(out), depth_(depth), options_(options) {}

    void write(const KvsPair& pair) {
        names_.startPair();
        out_.write(L"\n%*lcKey = %ls", depth_, kIndentFill, printable(names_.name(pair.key)).c_str());
        const ValueType* type = core::findValueType(pair.type);
        if (type != nullptr && type->kind == ValueKind::NestedSet) {
            writeNestedSet(pair);
        } else if (type != nullptr && type->kind == ValueKind::SetArray) {
            writeSetArray(pair);
        } else if (const TypeFormat* format = type == nullptr ? nullptr : findTypeFormat(type->code)) {
            writeValue(pair, *type, *format);
        } else {
            out_.write(L"\tType = UNKNOWN[%d] (%d) \tValue = %0*llXH", pair.count, pair.type, kAddressDigits,
                       addressOf(pair.value));
        }
    }

private:
    static unsigned long long addressOf(const void* storage) {
        return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(storage));
    }

    void writeValue(const KvsPair& pair, const ValueType& type, const TypeFormat& format) {
        const auto* storage = static_cast<const unsigned char*>(pair.value);
        if (!core::isArrayKind(type.kind)) {
            const core::WideText typeName = format.namesType ? widen(type.elementName, L"") : core::WideText();
            const bool masked = options_.masks(pair.key, type.code);
            // A string's value is the text itself; an element of the other
            // kinds is read where the value points.
            const auto* element = type.kind == ValueKind::String ? reinterpret_cast<const unsigned char*>(&pair.value)
                                                                 : storage;
            writeElement(format, format.line, element, type.elementWidth,
                         format.namesType ? typeName.c_str() : nullptr, masked);
            return;
        }
        if (format.namesType) {
            out_.write(format.line, widen(type.elementName, L"[]").c_str(), pair.count);
        } else {
            out_.write(format.line, pair.count);
        }
        for (int32_t i = 0; i < pair.count; ++i) {
            writeElement(format, format.elementLine, storage + static_cast<size_t>(i) * type.elementWidth,
                         type.elementWidth, nullptr, false);
        }
    }

    // line takes typeName first when it is given.
    template <typename... Args>
    void writeLine(const wchar_t* line, const wchar_t* typeName, Args... args) {
        if (typeName != nullptr) {
            out_.write(line, typeName, args...);
        } else {
            out_.write(line, args...);
        }
    }

    void writeElement(const TypeFormat& format, const wchar_t* line, const unsigned char* element, uint32_t width,
                      const wchar_t* typeName, bool masked) {
        switch (format.element) {
            case E::Signed:
                writeLine(line, typeName, static_cast<int>(readSigned(element, width)));
                break;
            case E::Unsigned:
                writeLine(line, typeName, static_cast<unsigned int>(readUnsigned(element, width)));
                break;
            case E::Handle:
                writeLine(line, typeName, static_cast<long>(readSigned(element, width)));
                break;
            case E::Stream:
                writeLine(line, typeName, static_cast<unsigned long>(readUnsigned(element, width)));
                break;
            case E::Character:
                writeLine(line, typeName, static_cast<wint_t>(readUnsigned(element, width)));
                break;
            case E::Truth: {
                // Arrays show the name only; the value after it goes unused.
                const int32_t value = readSigned(element, width);
                writeLine(line, typeName, value != 0 ? L"CT_boolTrue" : L"CT_boolFalse", static_cast<int>(value));
                break;
            }
            case E::Status:
            case E::Mode: {
                if (line != nullptr) writeLine(line, typeName);
                writeNamed(readUnsigned(element, width), format.element == E::Status);
                break;
            }
            case E::SymbolName:
                writeLine(line, typeName, printable(names_.name(readUnsigned(element, width))).c_str());
                break;
            case E::Range:
                writeLine(line, typeName, static_cast<int>(readSigned(element, 4)),
                          static_cast<int>(readSigned(element + 4, 4)));
                break;
            case E::Text: {
                const CTchar* text = nullptr;
                std::memcpy(&text, element, sizeof text);
                if (masked) {
                    writeLine(line, typeName, widen(kMaskedText, L"").c_str());
                } else if (text == nullptr) {
                    writeLine(format.absentLine, typeName, kAbsentText);
                } else {
                    writeLine(line, typeName, platform::utf16ToWide(text).c_str());
                }
                break;
            }
        }
    }

    void writeNamed(uint32_t value, bool isStatus) {
        const wchar_t* const* names = isStatus ? kStatusNames : kModeNames;
        const auto known = static_cast<uint32_t>(isStatus ? std::size(kStatusNames) : std::size(kModeNames));
        if (value < known) {
            out_.write(L"%ls", names[value]);
        } else {
            out_.write(L"UNKNOWN (%d)", static_cast<int>(static_cast<int32_t>(value)));
        }
    }

    // The inner display opens the log itself, so ours is closed around it.
    void displayInner(CTkvs_ct inner, int innerDepth) {
        out_.close();
        displayLevel(inner, innerDepth, options_);
        out_.reopen();
    }

    void writeNestedSet(const KvsPair& pair) {
        CTkvs_ct inner = 0;
        std::memcpy(&inner, pair.value, sizeof inner);
        const int innerDepth = depth_ + kDepthStep;
        out_.write(L"\tType = CTkvs_ct \tValue = %08XH\n", inner);
        out_.write(L"%*lcKVSet     ****************************************", innerDepth, kIndentFill);
        displayInner(inner, innerDepth);
        out_.write(L"%*lcend of KVS****************************************\n", innerDepth, kIndentFill);
    }

    void writeSetArray(const KvsPair& pair) {
        const auto* storage = static_cast<const unsigned char*>(pair.value);
        const int innerDepth = depth_ + kDepthStep;
        out_.write(L"\tType = CTkvs_ct[%d] \tValue = %0*llXH\n", pair.count, kAddressDigits, addressOf(storage));
        out_.write(L"\n%*lcKVS Array      **************************************", depth_, kIndentFill);
        for (int32_t i = 0; i < pair.count; ++i) {
            CTkvs_ct inner = 0;
            std::memcpy(&inner, storage + static_cast<size_t>(i) * sizeof inner, sizeof inner);
            out_.write(L"%*lckvset #%d ***************\n", innerDepth, kIndentFill, i + 1);
            displayInner(inner, innerDepth);
        }
        out_.write(L"%*lcEND of KVS Array**************************************", depth_, kIndentFill);
    }

    LogOutput& out_;
    const int depth_;
    const DisplayOptions& options_;
    PairSymbolNames names_;
};

// One full display of a set at a depth: its own stretch of the log, closed
// around every inner display and on the way out.
void displayLevel(CTkvs_ct kvs, int depth, const DisplayOptions& options) {
    LogOutput out;
    if (!core::lookupSet(kvs)) {
        out.write(kInvalidSetLine, kvs);
        return;
    }
    if (depth == 0) {
        out.write(L"\n KVSET DISPLAY FUNCTION OUTPUT  0x%08x", kvs);
        out.write(L"\n *****************************");
    }
    // Looked up again: a set that fails its signature check still got the
    // banner above.
    const core::SetRef set = core::lookupSet(kvs);
    if (!set || !core::hasValidSignature(*set)) {
        out.write(kInvalidSetLine, kvs);
        return;
    }
    out.write(L"\n%*lc No. of nodes = %d", depth, kIndentFill, set->pairCount);
    PairWriter pairs(out, depth, options);
    for (const KvsPair* pair = set->first; pair != nullptr; pair = pair->next) pairs.write(*pair);
    out.write(L"\n");
}

}  // namespace

void displaySet(CTkvs_ct kvs, const DisplayOptions& options) {
    try {
        displayLevel(kvs, 0, options);
    } catch (const std::bad_alloc&) {
        // The dump stops here; every stretch already formatted was written
        // as its stream closed.
    }
}

}  // namespace pairset::diagnostics

extern "C" {

PAIRSET_API void RYNkvs_Display(CTkvs_ct kvs) { pairset::diagnostics::displaySet(kvs, {}); }

}
