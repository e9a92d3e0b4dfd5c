// SPDX-License-Identifier: MIT
#include "typed_values.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "allocation.h"
#include "kvs_set.h"
#include "platform.h"
#include "registry.h"
#include "value_types.h"

namespace pairset::core {
namespace {

// A value buffer on its way into a set; released unless handed over.
class PendingValue {
public:
    PendingValue(int32_t type, int32_t count) : type_(type), count_(count) {}
    ~PendingValue() {
        if (buffer_ != nullptr) releaseValue(type_, count_, buffer_);
    }
    PendingValue(const PendingValue&) = delete;
    PendingValue& operator=(const PendingValue&) = delete;

    // Never a null pointer for a successful request, even for 0 bytes.
    bool allocate(size_t bytes) {
        buffer_ = core::allocateZeroed(1, bytes == 0 ? 1 : bytes);
        return buffer_ != nullptr;
    }
    // Takes over a buffer that is already filled.
    void adopt(void* buffer) { buffer_ = buffer; }
    void* get() const { return buffer_; }
    void* release() {
        void* out = buffer_;
        buffer_ = nullptr;
        return out;
    }

private:
    int32_t type_;
    int32_t count_;
    void* buffer_ = nullptr;
};

// The byte size of count elements, or false when it does not fit in 32 bits.
bool arrayBytes(CTint count, uint32_t width, size_t& bytes) {
    if (count < 0) return false;
    const uint64_t total = static_cast<uint64_t>(count) * width;
    if (total > UINT32_MAX) return false;
    bytes = static_cast<size_t>(total);
    return true;
}

CTchar* copyText(const CTchar* text, size_t length) {
    auto* copy = static_cast<CTchar*>(core::allocateZeroed(length + 1, sizeof(CTchar)));
    if (copy != nullptr) std::memcpy(copy, text, length * sizeof(CTchar));
    return copy;
}

size_t textLength(const CTchar* text) {
    size_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

// How a put without a declared width reads its text: by the first 16-bit
// unit, read without assuming alignment. A zero first byte makes the text
// empty whichever way it is read, so the second byte is then never touched
// (a narrow "" has only one).
enum class TextForm { Empty, Wide, Narrow };

TextForm guessTextForm(const void* text) {
    const auto* bytes = static_cast<const unsigned char*>(text);
    if (bytes[0] == 0) return TextForm::Empty;
    CTchar first;
    std::memcpy(&first, bytes, sizeof first);
    return first < 0x80 ? TextForm::Wide : TextForm::Narrow;
}

// Hands a finished value to the set; the result rule of every put.
CTstatus store(KvsSet& set, CTsymbol key, int32_t count, int32_t type, PendingValue& pending, CTerror* error,
               KeySearch search = KeySearch::Find) {
    insertPair(set, key, count, type, pending.release(), error, search);
    return *error == CT_errorNoMemory ? CT_statusWarning : CT_statusOK;
}

// A filled buffer of bytes without texts of its own (fixed elements or
// handles): small ones are copied into the set's blocks and the buffer
// freed alone, since the nested sets it names now belong to the pair.
CTstatus storeFilled(KvsSet& set, CTsymbol key, int32_t count, int32_t type, PendingValue& pending, size_t bytes,
                     CTerror* error, KeySearch search = KeySearch::Find) {
    if (bytes > SetArena::kLargestChunk) return store(set, key, count, type, pending, error, search);
    insertValue(set, key, count, type, bytes, copyBytes, pending.get(), error, search);
    if (*error == CT_errorNoMemory) return CT_statusWarning;
    release(pending.release());
    return CT_statusOK;
}

CTstatus noMemory(CTerror* error) {
    *error = CT_errorNoMemory;
    return CT_statusWarning;
}

// The result rule of every put that stores through insertValue.
CTstatus stored(const CTerror* error) { return *error == CT_errorNoMemory ? CT_statusWarning : CT_statusOK; }

CTstatus putFixed(KvsSet& set, CTsymbol key, const ValueType& type, const void* value, CTint count, CTerror* error,
                  KeySearch search) {
    size_t bytes = 0;
    if (!arrayBytes(count, type.elementWidth, bytes)) return noMemory(error);
    insertValue(set, key, count, type.code, bytes, copyBytes, value, error, search);
    return stored(error);
}

// Stores length units and a terminating zero unit.
CTstatus storeText(KvsSet& set, CTsymbol key, const CTchar* units, size_t length, CTerror* error, KeySearch search) {
    static const CTchar kEmpty = 0;
    insertValue(set, key, 1, VT_String, (length + 1) * sizeof(CTchar), copyBytes, length == 0 ? &kEmpty : units,
                error, search);
    return stored(error);
}

CTstatus putString(KvsSet& set, CTsymbol key, const void* text, TextWidth width, CTerror* error, KeySearch search) {
    if (text == nullptr) {
        PendingValue none(VT_String, 1);
        return store(set, key, 1, VT_String, none, error, search);
    }
    const TextForm form = width == TextWidth::Wide ? TextForm::Wide : guessTextForm(text);
    const auto* wide = static_cast<const CTchar*>(text);
    switch (form) {
        case TextForm::Empty: return storeText(set, key, wide, 0, error, search);
        case TextForm::Wide: return storeText(set, key, wide, textLength(wide), error, search);
        case TextForm::Narrow: break;
    }
    Utf16Text converted;
    bool convertible = false;
    // An exception must not leave the C interface.
    try {
        convertible = platform::multibyteToUtf16(static_cast<const char*>(text), converted);
    } catch (const std::bad_alloc&) {
        return noMemory(error);
    }
    if (!convertible) {
        // Storing a half-converted text would lose data silently.
        *error = CT_errorInvalidValue;
        return CT_statusFail;
    }
    return storeText(set, key, reinterpret_cast<const CTchar*>(converted.data()), converted.size(), error, search);
}

// Texts small enough for the set's blocks are kept in one chunk: the
// pointers, then the texts they point at.
struct PackedTexts {
    const CTchar* const* texts;
    CTint count;
};

size_t packedBytes(const PackedTexts& packed) {
    size_t bytes = static_cast<size_t>(packed.count) * sizeof(CTchar*);
    for (CTint i = 0; i < packed.count && bytes <= SetArena::kLargestChunk; ++i) {
        if (packed.texts[i] != nullptr) bytes += (textLength(packed.texts[i]) + 1) * sizeof(CTchar);
    }
    return bytes;
}

void writePacked(void* into, size_t, const void* source) {
    const auto& packed = *static_cast<const PackedTexts*>(source);
    auto** pointers = static_cast<CTchar**>(into);
    auto* text = reinterpret_cast<CTchar*>(pointers + packed.count);
    for (CTint i = 0; i < packed.count; ++i) {
        pointers[i] = nullptr;
        if (packed.texts[i] == nullptr) continue;
        const size_t units = textLength(packed.texts[i]) + 1;
        std::memcpy(text, packed.texts[i], units * sizeof(CTchar));
        pointers[i] = text;
        text += units;
    }
}

CTstatus putStringArray(KvsSet& set, CTsymbol key, const CTchar* const* texts, CTint count, CTerror* error,
                        KeySearch search) {
    size_t bytes = 0;
    if (!arrayBytes(count, sizeof(CTchar*), bytes)) return noMemory(error);
    const PackedTexts packed{texts, count};
    const size_t packedSize = packedBytes(packed);
    if (packedSize <= SetArena::kLargestChunk) {
        insertValue(set, key, count, VT_StringArray, packedSize, writePacked, &packed, error, search);
        return stored(error);
    }
    PendingValue pending(VT_StringArray, count);
    if (!pending.allocate(bytes)) return noMemory(error);
    auto** copies = static_cast<CTchar**>(pending.get());
    for (CTint i = 0; i < count; ++i) {
        if (texts[i] == nullptr) continue;
        copies[i] = copyText(texts[i], textLength(texts[i]));
        if (copies[i] == nullptr) return noMemory(error);
    }
    return store(set, key, count, VT_StringArray, pending, error, search);
}

// The source of a nested copy, held while it is copied; empty and the error
// written when it is no valid set.
SetRef validSource(CTkvs_ct source, CTerror* error) {
    SetRef set(source);
    *error = set && hasValidSignature(*set) ? CT_errorNone : CT_errorBadKVS;
    return *error == CT_errorNone ? std::move(set) : SetRef();
}

// One set pair (VT_Kvs or VT_KvsArray) being deep-copied: the sets named
// by sources are copied one after another into new sets, whose handles
// wait in handles until the pair is stored in target.
struct SetPairCopy {
    SetPairCopy(KvsSet& into, CTsymbol pairKey, int32_t pairType, const CTkvs_ct* from, int32_t pairCount,
                KeySearch keySearch)
        : target(&into), key(pairKey), type(pairType), sources(from), count(pairCount), search(keySearch) {}
    SetPairCopy(SetPairCopy&& other) noexcept
        : target(other.target),
          key(other.key),
          type(other.type),
          sources(other.sources),
          count(other.count),
          search(other.search),
          single(other.single),
          handles(other.handles == &other.single ? &single : other.handles),
          index(other.index),
          source(std::move(other.source)),
          copy(std::move(other.copy)),
          pair(other.pair) {
        other.handles = nullptr;
    }
    SetPairCopy(const SetPairCopy&) = delete;
    SetPairCopy& operator=(const SetPairCopy&) = delete;
    SetPairCopy& operator=(SetPairCopy&&) = delete;
    // Copies not yet stored die with the pair: all or nothing.
    ~SetPairCopy() {
        if (handles == &single) {
            CTerror ignored = CT_errorNone;
            if (single != 0) CTkvs_Destroy(single, &ignored);
        } else if (handles != nullptr) {
            releaseValue(type, count, handles);
        }
    }
    // Room for the handles of the copies: the pair's own for one; false
    // without memory.
    bool takeHandles() {
        if (count <= 1) {
            handles = &single;
            return true;
        }
        handles = static_cast<CTkvs_ct*>(allocateZeroed(static_cast<size_t>(count), sizeof(CTkvs_ct)));
        return handles != nullptr;
    }
    // The copies now belong to the stored pair: only the buffer goes.
    void handOver() {
        if (handles != &single) release(handles);
        handles = nullptr;
    }

    KvsSet* target;
    CTsymbol key;
    int32_t type;
    const CTkvs_ct* sources;
    int32_t count;
    KeySearch search;
    CTkvs_ct single = 0;  // the handle of a nested set's copy
    CTkvs_ct* handles = nullptr;
    int32_t index = -1;             // the element being copied
    SetRef source;                  // sources[index], held while copied
    SetRef copy;                    // its new set
    const KvsPair* pair = nullptr;  // the next pair of source to copy
};

// How the put of a stored pair's type would store the pair's value, when it
// would copy its bytes as they are into the pair or the set's blocks: no
// conversion, no refusal, no heap block of its own.
struct PlainCopy {
    int32_t count;
    size_t size;
};

bool isPlainCopy(const KvsPair& pair, PlainCopy& plan) {
    const ValueType* type = findValueType(pair.type);
    // An error code is stored as a symbol: its put changes the type.
    if (type == nullptr || type->code == VT_Error || pair.value == nullptr || !isValidKey(pair.key)) return false;
    switch (type->kind) {
        case ValueKind::Scalar: plan = PlainCopy{1, type->elementWidth}; break;
        case ValueKind::Range: plan = PlainCopy{2, type->elementWidth}; break;
        case ValueKind::Array: {
            // A count whose bytes overflow is refused by its put.
            size_t bytes = 0;
            if (!arrayBytes(pair.count, type->elementWidth, bytes) || (type->putRefusesEmpty && pair.count == 0)) {
                return false;
            }
            plan = PlainCopy{pair.count, bytes};
            break;
        }
        case ValueKind::String:
            plan = PlainCopy{1, (textLength(static_cast<const CTchar*>(pair.value)) + 1) * sizeof(CTchar)};
            break;
        case ValueKind::NestedSet:
        case ValueKind::SetArray:
        case ValueKind::StringArray: return false;
    }
    return plan.size <= SetArena::kLargestChunk;
}

// Copies the pairs from pair on into a new set, as their puts would store
// them, up to the first one that needs its put: a run of plain values costs
// one hold of the set's lock. Returns the first pair not copied; a lack of
// memory stops the run on its pair, with CT_errorNoMemory written.
const KvsPair* copyPlainRun(KvsSet& copy, const KvsPair* pair, CTerror* error) {
    PlainCopy plan{};
    if (!isPlainCopy(*pair, plan)) return pair;
    SetLockGuard hold(copy);
    do {
        insertValueHeld(copy, pair->key, plan.count, pair->type, plan.size, copyBytes, pair->value, error,
                        KeySearch::Absent);
        if (*error == CT_errorNoMemory) return pair;
        pair = pair->next;
    } while (pair != nullptr && isPlainCopy(*pair, plan));
    return pair;
}

// The put of a set or a set array: new sets, registered under new handles
// in the order a depth-first walk of the sources meets them, receive full
// copies, and the pair is stored only once every copy is complete. Sets
// nested in the sources are copied through a work stack on the heap, not by
// recursion. Inside the copy a pair whose nested set is no valid set is
// left out, as CTkvs_Copy leaves it out; a lack of memory anywhere makes the
// whole put fail and store nothing. A copy of a source set that meets a pair
// no put stores fails as the copy of a set fails, for lack of memory
// (unstorable, when given, then says that this was the cause); deeper down
// such a pair only leaves out the nested set that holds it, as a failed
// nested put leaves its pair out of a copy.
CTstatus putSets(KvsSet& target, CTsymbol key, KvsType code, const CTkvs_ct* sources, CTint count, CTerror* error,
                 KeySearch search, bool* unstorable = nullptr) {
    size_t bytes = 0;
    if (!arrayBytes(count, sizeof(CTkvs_ct), bytes)) return noMemory(error);
    InPlaceRoomFor<SetPairCopy> room;
    InPlaceVector<SetPairCopy> stack{InPlaceAllocator<SetPairCopy>(room)};
    try {
        stack.emplace_back(target, key, code, sources, count, search);
    } catch (const std::bad_alloc&) {
        return noMemory(error);
    }
    if (!stack.back().takeHandles()) return noMemory(error);
    CTerror failure = CT_errorNone;  // of the pair on top of the stack
    for (;;) {
        SetPairCopy& top = stack.back();
        if (failure != CT_errorNone) {
            stack.pop_back();
            if (stack.empty()) {
                *error = failure;
                return CT_statusFail;
            }
            // Only a lack of memory fails the pairs around it as well.
            if (failure != CT_errorNoMemory) {
                failure = CT_errorNone;
                stack.back().pair = stack.back().pair->next;
            }
            continue;
        }
        if (top.pair != nullptr) {
            CTerror runError = CT_errorNone;
            const KvsPair* const runStart = top.pair;
            top.pair = copyPlainRun(*top.copy, top.pair, &runError);
            if (runError == CT_errorNoMemory) {
                failure = CT_errorNoMemory;
                continue;
            }
            if (top.pair != runStart) continue;
            const KvsPair& pair = *top.pair;
            const ValueType* type = findValueType(pair.type);
            if (type == nullptr) {
                failure = CT_errorBadKVS;
                if (stack.size() == 1) {
                    failure = CT_errorNoMemory;
                    if (unstorable != nullptr) *unstorable = true;
                }
                continue;
            }
            if (type->kind == ValueKind::NestedSet || type->kind == ValueKind::SetArray) {
                if (type->putRefusesEmpty && (pair.value == nullptr || pair.count == 0)) {
                    top.pair = pair.next;
                    continue;
                }
                size_t nestedBytes = 0;
                if (!arrayBytes(pair.count, sizeof(CTkvs_ct), nestedBytes)) {
                    failure = CT_errorNoMemory;
                    continue;
                }
                try {
                    stack.emplace_back(*top.copy, pair.key, pair.type, static_cast<const CTkvs_ct*>(pair.value),
                                       pair.count, KeySearch::Absent);
                } catch (const std::bad_alloc&) {
                    failure = CT_errorNoMemory;
                    continue;
                }
                if (!stack.back().takeHandles()) failure = CT_errorNoMemory;
                continue;
            }
            CTerror putError = CT_errorNone;
            // Stored text is already wide: it is copied unit for unit.
            putValue(*top.copy, pair.key, static_cast<KvsType>(pair.type), pair.value, pair.count, &putError,
                     TextWidth::Wide, KeySearch::Absent);
            if (putError == CT_errorNoMemory) {
                failure = CT_errorNoMemory;
                continue;
            }
            top.pair = pair.next;
            continue;
        }
        // The element under way is complete: on to the next one.
        top.source = SetRef();
        top.copy = SetRef();
        ++top.index;
        while (top.type == VT_KvsArray && top.index < top.count && top.sources[top.index] == 0) ++top.index;
        if (top.index < top.count) {
            SetRef from = validSource(top.sources[top.index], error);
            if (!from) {
                failure = CT_errorBadKVS;
                continue;
            }
            CTkvs_ct copy = 0;
            CTerror createError = CT_errorNone;
            if (CTkvs_Create(&copy, &createError) != CT_statusOK) {
                failure = CT_errorNoMemory;
                continue;
            }
            top.handles[top.index] = copy;
            top.copy = SetRef(copy);
            if (top.copy) expectBytes(*top.copy, bytesInUse(*from));
            top.source = std::move(from);
            top.pair = top.source->first;
            continue;
        }
        // Every copy is made: the pair is stored and owns them.
        CTerror storeError = CT_errorNone;
        const size_t handleBytes = static_cast<size_t>(top.count) * sizeof(CTkvs_ct);
        if (handleBytes <= SetArena::kLargestChunk) {
            insertValue(*top.target, top.key, top.count, top.type, handleBytes, copyBytes, top.handles, &storeError,
                        top.search);
            // Stored, the sets belong to the pair; else they die with the copy.
            if (storeError != CT_errorNoMemory) top.handOver();
        } else {
            insertPair(*top.target, top.key, top.count, top.type, top.handles, &storeError, top.search);
            top.handles = nullptr;
        }
        stack.pop_back();
        if (stack.empty()) {
            *error = storeError;
            return storeError == CT_errorNoMemory ? CT_statusWarning : CT_statusOK;
        }
        if (storeError == CT_errorNoMemory) {
            failure = CT_errorNoMemory;
        } else {
            stack.back().pair = stack.back().pair->next;
        }
    }
}

CTstatus putNestedSet(KvsSet& set, CTsymbol key, CTkvs_ct source, CTerror* error, KeySearch search,
                      bool* unstorable = nullptr) {
    if (!validSource(source, error)) return CT_statusFail;
    if (!isValidKey(key)) {
        *error = CT_errorBadKey;
        return CT_statusWarning;
    }
    return putSets(set, key, VT_Kvs, &source, 1, error, search, unstorable);
}

// The set under the handle if it is valid; otherwise empty, with the error
// of a bad handle written.
SetRef validSet(CTkvs_ct kvs, CTerror* error) {
    SetRef set(kvs);
    if (set && hasValidSignature(*set)) return set;
    *error = CT_errorBadKVS;
    return SetRef();
}

CTstatus getFromSet(const KvsSet& set, CTsymbol key, KvsType code, void* out, CTint* count, CTerror* error) {
    *error = CT_errorNone;
    const ValueType& type = *findValueType(code);
    const bool missingOutput = out == nullptr || (isArrayKind(type.kind) && count == nullptr);
    if (missingOutput) {
        switch (type.getNullRule) {
            case NullOutputRule::Unchecked: break;
            case NullOutputRule::NoMemoryFail: *error = CT_errorNoMemory; return CT_statusFail;
            case NullOutputRule::NoMemoryWarning: *error = CT_errorNoMemory; return CT_statusWarning;
            case NullOutputRule::BadArgumentFail: *error = CT_errorBadArgument; return CT_statusFail;
        }
    }
    // No pair holds CT_kvsFirstPair (the puts refuse it): the search
    // answers it like any key the set does not hold.
    const KvsPair* pair = findPairOfType(set, key, code);
    if (pair == nullptr) {
        *error = CT_errorKeyAbsent;
        return CT_statusWarning;
    }
    switch (type.kind) {
        case ValueKind::Scalar:
        case ValueKind::Range: std::memcpy(out, pair->value, type.elementWidth); break;
        case ValueKind::String: *static_cast<CTchar**>(out) = static_cast<CTchar*>(pair->value); break;
        case ValueKind::NestedSet: {
            const CTkvs_ct nested = *static_cast<const CTkvs_ct*>(pair->value);
            *error = ValidateKVS(nested);
            *static_cast<CTkvs_ct*>(out) = *error == CT_errorNone ? nested : 0;
            return *error == CT_errorNone ? CT_statusOK : CT_statusFail;
        }
        case ValueKind::Array:
        case ValueKind::StringArray:
        case ValueKind::SetArray:
            *static_cast<void**>(out) = pair->value;
            *count = pair->count;
            break;
    }
    if (type.kind == ValueKind::SetArray) {
        const auto* nested = static_cast<const CTkvs_ct*>(pair->value);
        for (int32_t i = 0; i < pair->count; ++i) {
            if (nested[i] == 0) continue;
            *error = ValidateKVS(nested[i]);
            if (*error != CT_errorNone) return CT_statusFail;
        }
    }
    *error = CT_errorNone;
    return CT_statusOK;
}

}  // namespace

CTstatus putValue(KvsSet& set, CTsymbol key, KvsType code, const void* value, CTint count, CTerror* error,
                  TextWidth width, KeySearch search) {
    // There is no error scalar in a set: an error value is kept as a symbol.
    const ValueType& type = *findValueType(code == VT_Error ? VT_Symbol : code);
    if (type.putRefusesEmpty && (value == nullptr || count == 0)) {
        *error = CT_errorBadArgument;
        return CT_statusFail;
    }
    if (type.kind == ValueKind::NestedSet) {
        return putNestedSet(set, key, *static_cast<const CTkvs_ct*>(value), error, search);
    }
    if (!isValidKey(key)) {
        *error = CT_errorBadKey;
        return CT_statusWarning;
    }
    switch (type.kind) {
        case ValueKind::Scalar:
        case ValueKind::Range: {
            const int32_t stored = type.kind == ValueKind::Range ? 2 : 1;
            insertValue(set, key, stored, type.code, type.elementWidth, copyBytes, value, error, search);
            return *error == CT_errorNoMemory ? CT_statusWarning : CT_statusOK;
        }
        case ValueKind::String: return putString(set, key, value, width, error, search);
        case ValueKind::Array: return putFixed(set, key, type, value, count, error, search);
        case ValueKind::SetArray:
            return putSets(set, key, VT_KvsArray, static_cast<const CTkvs_ct*>(value), count, error, search);
        case ValueKind::StringArray:
            return putStringArray(set, key, static_cast<const CTchar* const*>(value), count, error, search);
        case ValueKind::NestedSet: break;
    }
    return CT_statusFail;
}

CTstatus putValue(CTkvs_ct kvs, CTsymbol key, KvsType code, const void* value, CTint count, CTerror* error,
                  TextWidth width) {
    if (error == nullptr) return CT_statusFail;
    const SetRef set = validSet(kvs, error);
    if (!set) return CT_statusFail;
    return putValue(*set, key, code, value, count, error, width);
}

CTstatus putOwnedSets(KvsSet& set, CTsymbol key, KvsType code, const CTkvs_ct* handles, CTint count,
                      CTerror* error) {
    if (!isValidKey(key)) {
        *error = CT_errorBadKey;
        return CT_statusWarning;
    }
    insertValue(set, key, count, code, static_cast<size_t>(count) * sizeof(CTkvs_ct), copyBytes, handles, error);
    return stored(error);
}

CTstatus putFilledValue(KvsSet& set, CTsymbol key, KvsType code, void* buffer, CTint count, CTerror* error) {
    const ValueType& type = *findValueType(code == VT_Error ? VT_Symbol : code);
    PendingValue pending(type.code, count);
    pending.adopt(buffer);
    if (type.putRefusesEmpty && count == 0) {
        *error = CT_errorBadArgument;
        return CT_statusFail;
    }
    if (!isValidKey(key)) {
        *error = CT_errorBadKey;
        return CT_statusWarning;
    }
    return storeFilled(set, key, count, type.code, pending, static_cast<size_t>(count) * type.elementWidth, error);
}

CTstatus getValue(CTkvs_ct kvs, CTsymbol key, KvsType code, void* out, CTint* count, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    const SetRef set = validSet(kvs, error);
    if (!set) return CT_statusFail;
    return getFromSet(*set, key, code, out, count, error);
}

namespace {

// The put that a copy makes of one pair; unstorable as for putSets.
CTstatus putCopiedPair(KvsSet& target, const KvsPair& pair, CTerror* error, bool& unstorable) {
    const ValueType& type = *findValueType(pair.type);
    const bool hasSets = pair.value != nullptr && pair.count != 0;
    if (type.kind == ValueKind::NestedSet && hasSets) {
        return putNestedSet(target, pair.key, *static_cast<const CTkvs_ct*>(pair.value), error, KeySearch::Find,
                            &unstorable);
    }
    if (type.kind == ValueKind::SetArray && hasSets && isValidKey(pair.key)) {
        return putSets(target, pair.key, VT_KvsArray, static_cast<const CTkvs_ct*>(pair.value), pair.count, error,
                       KeySearch::Find, &unstorable);
    }
    // Stored text is already wide: it is copied unit for unit.
    return putValue(target, pair.key, static_cast<KvsType>(pair.type), pair.value, pair.count, error,
                    TextWidth::Wide);
}

}  // namespace

CTstatus copyPairs(KvsSet& target, const KvsSet& source, CTerror* error) {
    // A merge: each pair goes through the put of its type, replacing an
    // equal key in place or appending. A put that fails leaves that pair out
    // (a nested set destroyed meanwhile, say); one that fails for lack of
    // memory ends the copy with its answer, the pairs copied before it kept.
    expectBytes(target, bytesInUse(source));
    // The source is held: a destroy on another thread leaves it whole until
    // the copy is done.
    const UnregisterWatch ownDestroy(source);
    for (const KvsPair* pair = source.first; pair != nullptr; pair = pair->next) {
        if (findValueType(pair->type) == nullptr) {
            *error = CT_errorBadKVS;
            return CT_statusWarning;
        }
        // Every put searches for its key, even into a set that was empty
        // when the copy began: other threads may put into it meanwhile.
        bool unstorable = false;
        const CTstatus status = putCopiedPair(target, *pair, error, unstorable);
        // A pair left out for lack of memory is data lost: the copy fails.
        // A nested set holding a pair no put stores is only left out.
        if (*error == CT_errorNoMemory && !unstorable) return status;
        // A source nested in the target dies when a put replaces the pair
        // that holds it: the copy stops there.
        if (ownDestroy.seen()) {
            *error = CT_errorBadKVS;
            return CT_statusFail;
        }
    }
    return CT_statusOK;
}

}  // namespace pairset::core
