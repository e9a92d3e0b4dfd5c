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

CTstatus noMemory(CTerror* error) {
    *error = CT_errorNoMemory;
    return CT_statusWarning;
}

CTstatus putFixed(KvsSet& set, CTsymbol key, const ValueType& type, const void* value, CTint count, CTerror* error,
                  KeySearch search) {
    size_t bytes = 0;
    if (!arrayBytes(count, type.elementWidth, bytes)) return noMemory(error);
    PendingValue pending(type.code, count);
    if (!pending.allocate(bytes)) return noMemory(error);
    if (bytes != 0) std::memcpy(pending.get(), value, bytes);
    return store(set, key, count, type.code, pending, error, search);
}

bool copyInto(PendingValue& pending, const CTchar* units, size_t length) {
    if (!pending.allocate((length + 1) * sizeof(CTchar))) return false;
    std::memcpy(pending.get(), units, length * sizeof(CTchar));
    return true;
}

CTstatus putString(KvsSet& set, CTsymbol key, const void* text, TextWidth width, CTerror* error, KeySearch search) {
    PendingValue pending(VT_String, 1);
    if (text != nullptr) {
        const TextForm form = width == TextWidth::Wide ? TextForm::Wide : guessTextForm(text);
        const auto* wide = static_cast<const CTchar*>(text);
        Utf16Text converted;
        switch (form) {
            case TextForm::Empty:
                if (!copyInto(pending, wide, 0)) return noMemory(error);
                break;
            case TextForm::Wide:
                if (!copyInto(pending, wide, textLength(wide))) return noMemory(error);
                break;
            case TextForm::Narrow: {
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
                if (!copyInto(pending, reinterpret_cast<const CTchar*>(converted.data()), converted.size())) {
                    return noMemory(error);
                }
                break;
            }
        }
    }
    return store(set, key, 1, VT_String, pending, error, search);
}

CTstatus putStringArray(KvsSet& set, CTsymbol key, const CTchar* const* texts, CTint count, CTerror* error,
                        KeySearch search) {
    size_t bytes = 0;
    if (!arrayBytes(count, sizeof(CTchar*), bytes)) return noMemory(error);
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
          handles(other.handles),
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
        if (handles != nullptr) releaseValue(type, count, handles);
    }

    KvsSet* target;
    CTsymbol key;
    int32_t type;
    const CTkvs_ct* sources;
    int32_t count;
    KeySearch search;
    CTkvs_ct* handles = nullptr;
    int32_t index = -1;             // the element being copied
    SetRef source;                  // sources[index], held while copied
    SetRef copy;                    // its new set
    const KvsPair* pair = nullptr;  // the next pair of source to copy
};

// The put of a set or a set array: new sets, registered under new handles
// in the order a depth-first walk of the sources meets them, receive full
// copies, and the pair is stored only once every copy is complete. Sets
// nested in the sources are copied through a work stack on the heap, not by
// recursion. Inside the copy a pair whose nested set is no valid set is
// left out, as CTkvs_Copy leaves it out; a lack of memory anywhere makes the
// whole put fail and store nothing.
CTstatus putSets(KvsSet& target, CTsymbol key, KvsType code, const CTkvs_ct* sources, CTint count, CTerror* error,
                 KeySearch search) {
    size_t bytes = 0;
    if (!arrayBytes(count, sizeof(CTkvs_ct), bytes)) return noMemory(error);
    Vector<SetPairCopy> stack;
    try {
        stack.emplace_back(target, key, code, sources, count, search);
    } catch (const std::bad_alloc&) {
        return noMemory(error);
    }
    stack.back().handles = static_cast<CTkvs_ct*>(allocateZeroed(1, bytes == 0 ? 1 : bytes));
    if (stack.back().handles == nullptr) return noMemory(error);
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
            const KvsPair& pair = *top.pair;
            const ValueType* type = findValueType(pair.type);
            if (type == nullptr) {
                failure = CT_errorBadKVS;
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
                auto* handles = static_cast<CTkvs_ct*>(allocateZeroed(1, nestedBytes == 0 ? 1 : nestedBytes));
                if (handles == nullptr) {
                    failure = CT_errorNoMemory;
                    continue;
                }
                try {
                    stack.emplace_back(*top.copy, pair.key, pair.type, static_cast<const CTkvs_ct*>(pair.value),
                                       pair.count, KeySearch::Absent);
                } catch (const std::bad_alloc&) {
                    release(handles);
                    failure = CT_errorNoMemory;
                    continue;
                }
                stack.back().handles = handles;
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
            top.source = std::move(from);
            top.pair = top.source->first;
            continue;
        }
        // Every copy is made: the pair is stored and owns them.
        CTerror storeError = CT_errorNone;
        insertPair(*top.target, top.key, top.count, top.type, top.handles, &storeError, top.search);
        top.handles = nullptr;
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

CTstatus putNestedSet(KvsSet& set, CTsymbol key, CTkvs_ct source, CTerror* error, KeySearch search) {
    if (!validSource(source, error)) return CT_statusFail;
    if (!isValidKey(key)) {
        *error = CT_errorBadKey;
        return CT_statusWarning;
    }
    return putSets(set, key, VT_Kvs, &source, 1, error, search);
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
            insertSmallValue(set, key, stored, type.code, value, type.elementWidth, error, search);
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

CTstatus putOwnedSets(KvsSet& set, CTsymbol key, KvsType code, CTkvs_ct* handles, CTint count, CTerror* error) {
    PendingValue pending(code, count);
    pending.adopt(handles);
    if (!isValidKey(key)) {
        *error = CT_errorBadKey;
        return CT_statusWarning;
    }
    return store(set, key, count, code, pending, error);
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
    return store(set, key, count, type.code, pending, error);
}

CTstatus getValue(CTkvs_ct kvs, CTsymbol key, KvsType code, void* out, CTint* count, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    const SetRef set = validSet(kvs, error);
    if (!set) return CT_statusFail;
    return getFromSet(*set, key, code, out, count, error);
}

CTstatus copyPairs(KvsSet& target, const KvsSet& source, CTerror* error) {
    // A merge: each pair goes through the put of its type, replacing an
    // equal key in place or appending. A put that fails leaves that pair out
    // (a nested set destroyed meanwhile, say); one that fails for lack of
    // memory ends the copy with its answer, the pairs copied before it kept.
    // The source is held: a destroy on another thread leaves it whole until
    // the copy is done.
    const UnregisterWatch ownDestroy(source);
    for (const KvsPair* pair = source.first; pair != nullptr; pair = pair->next) {
        if (findValueType(pair->type) == nullptr) {
            *error = CT_errorBadKVS;
            return CT_statusWarning;
        }
        // Stored text is already wide: it is copied unit for unit.
        // Every put searches for its key, even into a set that was empty
        // when the copy began: other threads may put into it meanwhile.
        const CTstatus status = putValue(target, pair->key, static_cast<KvsType>(pair->type), pair->value,
                                         pair->count, error, TextWidth::Wide);
        // A pair left out for lack of memory is data lost: the copy fails.
        if (*error == CT_errorNoMemory) return status;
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
