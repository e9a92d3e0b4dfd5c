// SPDX-License-Identifier: MIT
// RYNkvs_Display: a readable dump of a set appended to the diagnostic log, a
// banner, the number of pairs, then every pair with its key's name, its type
// and its value. Nested sets and arrays of sets are expanded in place, three
// columns deeper per level. People grep these logs: every text below is the
// log's format and stays exactly as it is.
//
// Nested sets are displayed from a work stack on the heap, one small frame
// per set being shown, never by recursion; all of them write through one
// output, which holds no more than a few lines: a set thousands of levels
// deep, whose lines are as long as their indentation, is displayed in
// memory bounded by its depth plus one line. Each frame keeps its own depth
// rather than a shared variable: displays running at the same time in
// several threads each indent by their own depth.
#include "display.h"

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/allocation.h"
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

// The pairs of one set at one depth.
class PairWriter {
public:
    PairWriter(LogOutput& out, int depth, const DisplayOptions& options)
        : out_(out), depth_(depth), options_(options) {}

    // True when the pair holds nested sets, whose displays the caller runs
    // (innerBegins before each), then calls nestedEnd.
    bool write(const KvsPair& pair) {
        names_.startPair();
        out_.write(L"\n%*lcKey = %ls", depth_, kIndentFill, printable(names_.name(pair.key)).c_str());
        const ValueType* type = core::findValueType(pair.type);
        if (options_.masks(pair.key) && (type == nullptr || type->kind != ValueKind::String)) {
            writeMasked(pair, type);
            return false;
        }
        if (type != nullptr && type->kind == ValueKind::NestedSet) {
            CTkvs_ct inner = 0;
            std::memcpy(&inner, pair.value, sizeof inner);
            out_.write(L"\tType = CTkvs_ct \tValue = %08XH\n", inner);
            out_.write(L"%*lcKVSet     ****************************************", innerDepth(), kIndentFill);
            return true;
        }
        if (type != nullptr && type->kind == ValueKind::SetArray) {
            out_.write(L"\tType = CTkvs_ct[%d] \tValue = %0*llXH\n", pair.count, kAddressDigits,
                       addressOf(pair.value));
            out_.write(L"\n%*lcKVS Array      **************************************", depth_, kIndentFill);
            return true;
        }
        if (const TypeFormat* format = type == nullptr ? nullptr : findTypeFormat(type->code)) {
            writeValue(pair, *type, *format);
        } else {
            out_.write(L"\tType = UNKNOWN[%d] (%d) \tValue = %0*llXH", pair.count, pair.type, kAddressDigits,
                       addressOf(pair.value));
        }
        return false;
    }

    int innerDepth() const { return depth_ + kDepthStep; }

    // How many nested sets a pair for which write returned true holds.
    static int32_t nestedCount(const KvsPair& pair) { return pair.type == VT_Kvs ? 1 : pair.count; }

    // The handle of the ith nested set, after the line that leads its display.
    CTkvs_ct innerBegins(const KvsPair& pair, int32_t i) {
        CTkvs_ct inner = 0;
        std::memcpy(&inner, static_cast<const unsigned char*>(pair.value) + static_cast<size_t>(i) * sizeof inner,
                    sizeof inner);
        if (pair.type != VT_Kvs) out_.write(L"%*lckvset #%d ***************\n", innerDepth(), kIndentFill, i + 1);
        return inner;
    }

    void nestedEnd(const KvsPair& pair) {
        if (pair.type == VT_Kvs) {
            out_.write(L"%*lcend of KVS****************************************\n", innerDepth(), kIndentFill);
        } else {
            out_.write(L"%*lcEND of KVS Array**************************************", depth_, kIndentFill);
        }
    }

private:
    static unsigned long long addressOf(const void* storage) {
        return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(storage));
    }

    // A masked value other than a text (which keeps its own line): its type
    // and the mask, nothing of what it holds, nested sets unexpanded.
    void writeMasked(const KvsPair& pair, const ValueType* type) {
        const core::WideText mask = widen(kMaskedText, L"");
        if (type == nullptr) {
            out_.write(L"\tType = UNKNOWN[%d] (%d) \tValue = %ls", pair.count, pair.type, mask.c_str());
        } else if (core::isArrayKind(type->kind)) {
            out_.write(L"\tType = %ls[%d] \tValue = %ls", widen(type->elementName, L"").c_str(), pair.count,
                       mask.c_str());
        } else {
            out_.write(L"\tType = %ls \tValue = %ls", widen(type->elementName, L"").c_str(), mask.c_str());
        }
    }

    void writeValue(const KvsPair& pair, const ValueType& type, const TypeFormat& format) {
        const auto* storage = static_cast<const unsigned char*>(pair.value);
        if (!core::isArrayKind(type.kind)) {
            const core::WideText typeName = format.namesType ? widen(type.elementName, L"") : core::WideText();
            const bool masked = options_.masks(pair.key);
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

    LogOutput& out_;
    const int depth_;
    const DisplayOptions& options_;
    PairSymbolNames names_;
};

// One set being displayed and where its walk stands.
struct DisplayFrame {
    DisplayFrame(LogOutput& out, int level, const DisplayOptions& options) : depth(level), pairs(out, level, options) {}
    // Frames come from the library's one allocation path too.
    static void* operator new(size_t bytes) {
        void* block = core::allocate(bytes);
        if (block == nullptr) throw std::bad_alloc();
        return block;
    }
    static void operator delete(void* block) { core::release(block); }
    int depth;
    PairWriter pairs;
    core::SetRef set;
    const KvsPair* next = nullptr;     // the next pair to write
    const KvsPair* nested = nullptr;   // the pair whose nested sets are being displayed
    int32_t element = 0;               // the next of them
};

class Display {
public:
    explicit Display(const DisplayOptions& options) : options_(options) {}
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    void run(CTkvs_ct kvs) {
        begin(kvs, 0);
        while (!frames_.empty()) step(*frames_.back());
    }

private:
    void begin(CTkvs_ct kvs, int depth) {
        frames_.push_back(std::make_unique<DisplayFrame>(out_, depth, options_));
        DisplayFrame& frame = *frames_.back();
        // Held from here on: a destroy on another thread leaves the set
        // whole until its display is done.
        frame.set = core::lookupSet(kvs);
        if (!frame.set) {
            out_.write(kInvalidSetLine, kvs);
            end();
            return;
        }
        if (depth == 0) {
            out_.write(L"\n KVSET DISPLAY FUNCTION OUTPUT  0x%08x", kvs);
            out_.write(L"\n *****************************");
        }
        // A set that fails its signature check still got the banner above.
        if (!core::hasValidSignature(*frame.set)) {
            out_.write(kInvalidSetLine, kvs);
            end();
            return;
        }
        out_.write(L"\n%*lc No. of nodes = %d", depth, kIndentFill, frame.set->pairCount);
        frame.next = frame.set->first;
    }

    void step(DisplayFrame& frame) {
        if (frame.nested != nullptr) {
            if (frame.element < PairWriter::nestedCount(*frame.nested)) {
                const CTkvs_ct inner = frame.pairs.innerBegins(*frame.nested, frame.element++);
                // The inner display is a call of its own: the log is closed
                // here and opened for it.
                out_.reopen();
                begin(inner, frame.pairs.innerDepth());
                return;
            }
            frame.pairs.nestedEnd(*frame.nested);
            frame.nested = nullptr;
            return;
        }
        if (frame.next == nullptr) {
            out_.write(L"\n");
            end();
            return;
        }
        const KvsPair& pair = *frame.next;
        frame.next = pair.next;
        if (frame.pairs.write(pair)) {
            frame.nested = &pair;
            frame.element = 0;
        }
    }

    // The frame on top ends and closes the log; the one around it opens the
    // log again and writes on.
    void end() {
        frames_.pop_back();
        if (!frames_.empty()) out_.reopen();
    }

    const DisplayOptions& options_;
    LogOutput out_;  // made before the frames, closed after them
    core::Vector<std::unique_ptr<DisplayFrame>> frames_;
};

}  // namespace

void displaySet(CTkvs_ct kvs, const DisplayOptions& options) {
    try {
        Display(options).run(kvs);
    } catch (const std::bad_alloc&) {
        // The dump stops here; every stretch already formatted was written
        // as its stream closed.
    }
}

}  // namespace pairset::diagnostics

extern "C" {

PAIRSET_API void RYNkvs_Display(CTkvs_ct kvs) { pairset::diagnostics::displaySet(kvs, {}); }

}
