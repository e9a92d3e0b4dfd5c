// SPDX-License-Identifier: MIT
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "core/typed_values.h"
#include "pairset.hpp"
#include "platform.h"
#include "serialize/image_layout.h"
#include "serialize/stream_image.h"
#include "set_handles.h"

using pairset::objects::handleOf;
using pairset::objects::toHandle;

namespace {

// The platform handles behind void* are 32-bit values in a set.
uint32_t toOpaque(unsigned int key, const void* pointer) {
    // The pointer's bits are narrowed to 32 and compared with the full width, so a pointer that
    // does not fit is refused before it reaches the set: 0x100000004 narrows to 4, the two differ,
    // and the put throws as a SET failure for this key.
    const auto bits = reinterpret_cast<uintptr_t>(pointer);
    const auto value = static_cast<uint32_t>(bits);
    if (value != bits) throw KVSetException(KVSetException::SET, key, CT_errorInvalidValue);
    return value;
}

// Zero-extends the stored 32-bit value back to a pointer, so any pointer accepted by toOpaque
// comes back unchanged.
void* fromOpaque(uint32_t value) { return reinterpret_cast<void*>(static_cast<uintptr_t>(value)); }

template <typename Operation, typename... Values>
void put(CTkvs_ct kvs, unsigned int key, Operation operation, Values... values) {
    CTerror error = CT_errorNone;
    if (operation(kvs, key, values..., &error) != CT_statusOK) throw KVSetException(KVSetException::SET, key, error);
}

template <typename Value, typename Operation>
Value get(CTkvs_ct kvs, unsigned int key, Operation operation) {
    Value value{};
    CTerror error = CT_errorNone;
    if (operation(kvs, key, &value, &error) != CT_statusOK) throw KVSetException(KVSetException::GET, key, error);
    return value;
}

// Holds the pointer and count exactly as CTkvs_GetKVSArray fills them in.
struct SetArray {
    CTkvs_ct* elements = nullptr;
    CTint count = 0;
};

SetArray getSetArray(CTkvs_ct kvs, unsigned int key) {
    SetArray array;
    CTerror error = CT_errorNone;
    if (CTkvs_GetKVSArray(kvs, key, &array.elements, &array.count, &error) != CT_statusOK) {
        throw KVSetException(KVSetException::GET, key, error);
    }
    return array;
}

// Sets created for one call and destroyed when it ends, however it ends.
class TemporarySets {
public:
    TemporarySets() = default;
    TemporarySets(const TemporarySets&) = delete;
    TemporarySets& operator=(const TemporarySets&) = delete;
    // Every handle recorded by add is destroyed here, with errors ignored, so a throw part-way
    // through createArray still releases the sets already made.
    ~TemporarySets() {
        CTerror error = CT_errorNone;
        for (CTkvs_ct kvs : handles_) CTkvs_Destroy(kvs, &error);
    }

    // A handle is recorded only after a successful create, so a failed create leaves nothing to
    // destroy. Once reserve has run, push_back stays within the reserved room and does not
    // allocate.
    bool add() {
        CTkvs_ct kvs = 0;
        CTerror error = CT_errorNone;
        if (CTkvs_Create(&kvs, &error) != CT_statusOK) return false;
        handles_.push_back(kvs);
        return true;
    }
    void reserve(size_t count) { handles_.reserve(count); }
    const CTkvs_ct* data() const { return handles_.data(); }

private:
    pairset::core::Vector<CTkvs_ct> handles_;
};

}  // namespace

// Holds no set and owns nothing, so the destructor does nothing.
KVSet::KVSet() : owned(false), handle(0) {}

// Wraps an existing handle; isOwned alone decides whether the destructor destroys it.
KVSet::KVSet(unsigned long kvs, bool isOwned) : owned(isOwned), handle(toHandle(kvs)) {}

// Makes a new set and copies the other's pairs into it. Being noexcept, a failure to create or
// copy leaves handle at 0 instead of throwing, and callers detect that by the zero handle, as
// getKVSArray does. owned is true even then, but the destructor skips a zero handle.
KVSet::KVSet(const KVSet& other) noexcept : owned(true), handle(0) {
    CTkvs_ct copy = 0;
    CTerror error = CT_errorNone;
    if (CTkvs_Create(&copy, &error) != CT_statusOK) return;
    if (CTkvs_Copy(copy, other.handle, &error) != CT_statusOK) {
        CTkvs_Destroy(copy, &error);
        return;
    }
    handle = copy;
}

// Only an owned, non-zero handle is destroyed; a destroy error is ignored.
KVSet::~KVSet() {
    if (owned && handle != 0) {
        CTerror error = CT_errorNone;
        CTkvs_Destroy(handle, &error);
    }
}

// Takes over the other's handle and ownership flag as they are; no new set is made.
KVSet& KVSet::operator=(const KVSet& other) {
    owned = other.owned;
    handle = other.handle;
    return *this;
}

// Converting a non-const object hands the set over: owned is cleared so this destructor leaves it
// alone. The const conversion below keeps ownership.
KVSet::operator unsigned long() {
    owned = false;
    return handle;
}

KVSet::operator unsigned long() const { return handle; }

unsigned long KVSet::create() {
    // A set already held is refused with error code 0; after a successful create this object owns
    // the new set.
    if (handle != 0) throw KVSetException(KVSetException::CREATE, 0, 0);
    CTkvs_ct created = 0;
    CTerror error = CT_errorNone;
    if (CTkvs_Create(&created, &error) != CT_statusOK) throw KVSetException(KVSetException::CREATE, 0, error);
    handle = created;
    owned = true;
    return handle;
}

void KVSet::destroy() {
    // Throws with code 0 when no set is held. handle and owned are cleared only after the destroy
    // succeeds, so a failed destroy leaves the object as it was.
    if (handle == 0) throw KVSetException(KVSetException::DESTROY, 0, 0);
    CTerror error = CT_errorNone;
    if (CTkvs_Destroy(handle, &error) != CT_statusOK) throw KVSetException(KVSetException::DESTROY, 0, error);
    handle = 0;
    owned = false;
}

// Keeps the handle usable but stops the destructor from destroying it.
void KVSet::abandon() { owned = false; }

void KVSet::display() { RYNkvs_Display(handle); }

// An object that holds no set counts as empty.
bool KVSet::isEmpty() const { return handle == 0 || RYNkvs_GetNumPairs(handle) == 0; }

void KVSet::read(const char* fileName) {
    // read replaces the whole set: destroy throws if no set is held, so a set must exist
    // beforehand, and a fresh empty set is then created to read into.
    destroy();
    create();
    if (fileName == nullptr) throw KVSetException(KVSetException::READ, 0, 0);
    CTerror error = CT_errorNone;
    bool opened = false;
    // opened tells whether the file could be opened; the error code is reported only in that case.
    if (kvs_ReadFromFile(fileName, handle, &error, opened) != CT_statusOK) {
        // A file that cannot be opened carries no error code.
        throw KVSetException(KVSetException::READ, 0, opened ? error : 0);
    }
}

void KVSet::write(const char* fileName) {
    if (fileName == nullptr) throw KVSetException(KVSetException::WRITE, 0, 0);
    CTerror error = CT_errorNone;
    bool opened = false;
    if (kvs_WriteToFile(fileName, handle, &error, opened) == CT_statusOK) return;
    // A name that cannot be opened carries no error code, unless memory ran out.
    if (!opened && error != CT_errorNoMemory) error = 0;
    throw KVSetException(KVSetException::WRITE, 0, error);
}

std::vector<CTbyte> KVSet::writeToMemory() const {
    CTbyte* block = nullptr;
    CTuint length = 0;
    CTerror error = CT_errorNone;
    // On success the C writer hands back a buffer of length bytes that this method must release.
    if (RYNkvs_WriteToMemory(&block, handle, &length, &error) != CT_statusOK) {
        throw KVSetException(KVSetException::WRITE, 0, error);
    }
    // Frees the buffer on every exit, including the throw from the vector's construction below.
    struct Release {
        CTbyte* block;
        ~Release() { RYNkvs_FreeBuffer(block); }
    } release{block};
    try {
        return std::vector<CTbyte>(block, block + length);
    } catch (const std::bad_alloc&) {
        throw KVSetException(KVSetException::WRITE, 0, CT_errorNoMemory);
    }
}

void KVSet::readFromMemory(const CTbyte* block, size_t length) {
    using namespace pairset::serialize;
    // The C reader takes the image inside the envelope; the block's own
    // length bounds it, so that bytes after the block are never read.
    if (block == nullptr || length < kEnvelopeHead || loadLittle32(block) != kStartMark ||
        loadLittle32(block + 4) < kEnvelopeHead || loadLittle32(block + 4) > length) {
        throw KVSetException(KVSetException::READ, 0, CT_errorBadImage);
    }
    // The subtraction cannot wrap because the stored length was checked to be at least
    // kEnvelopeHead. For a stored total length T, the image is T minus kEnvelopeHead bytes
    // starting right after the head.
    const CTuint imageLength = loadLittle32(block + 4) - static_cast<CTuint>(kEnvelopeHead);
    CTerror error = CT_errorNone;
    // Reads into the set already held; no set is created here.
    if (RYNkvs_ReadFromMemory(handle, block + kEnvelopeHead, imageLength, &error) != CT_statusOK) {
        throw KVSetException(KVSetException::READ, 0, error);
    }
}

// An empty vector gives length 0, which is below kEnvelopeHead, so it is rejected as a bad image.
void KVSet::readFromMemory(const std::vector<CTbyte>& block) { readFromMemory(block.data(), block.size()); }

void KVSet::createArray(unsigned int key, int count) {
    // Any other count is tried: a lack of memory part-way stores nothing and
    // leaves no set behind.
    if (count < 0) throw KVSetException(KVSetException::SET, key, CT_errorBadArgument);
    // The array stores copies; the sets made here die when the call ends.
    TemporarySets elements;
    try {
        elements.reserve(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        throw KVSetException(KVSetException::SET, key, CT_errorNoMemory);
    }
    // Each element is a fresh empty set; the first failed create throws, and the sets made so far
    // are destroyed with elements.
    for (int i = 0; i < count; ++i) {
        if (!elements.add()) throw KVSetException(KVSetException::SET, key, CT_errorNoMemory);
    }
    // count is already known to be non-negative and fits CTint because it came in as an int.
    put(handle, key, CTkvs_PutKVSArray, elements.data(), static_cast<CTint>(count));
}

unsigned long KVSet::getArrayKVSetElement(unsigned int key, int index) const {
    const SetArray array = getSetArray(handle, key);
    // An index outside the stored array returns 0 instead of throwing; a missing key still throws
    // from the get.
    if (index < 0 || index >= array.count) return 0;
    return array.elements[index];
}

std::vector<KVSet> KVSet::getKVSArray(unsigned int key) const {
    const SetArray array = getSetArray(handle, key);
    std::vector<KVSet> copies;
    try {
        // Reserving the full count means the push_back calls below do not reallocate, so copies
        // already made are not moved.
        copies.reserve(static_cast<size_t>(array.count));
    } catch (const std::bad_alloc&) {
        throw KVSetException(KVSetException::GET, key, CT_errorNoMemory);
    }
    for (CTint i = 0; i < array.count; ++i) {
        // The unowned wrapper leaves the stored element alone when it goes out of scope; only the
        // copies own sets.
        const KVSet element(array.elements[i], false);
        copies.push_back(element);  // the copy constructor's deep copy
        // The element was validated by the get, so a copy holding no set
        // is one that could not be made: not a null element to hand back.
        if (array.elements[i] != 0 && handleOf(copies.back()) == 0) {
            throw KVSetException(KVSetException::GET, key, CT_errorNoMemory);
        }
    }
    return copies;
}

void KVSet::putInt(unsigned int key, int value) { put(handle, key, CTkvs_PutInt, static_cast<CTint>(value)); }

int KVSet::getInt(unsigned int key) const { return get<CTint>(handle, key, CTkvs_GetInt); }

void KVSet::putIRange(unsigned int key, struct_Irange range) {
    // The range travels to the C call as its separate lower and upper bounds.
    put(handle, key, CTkvs_PutIRange, range.lower, range.upper);
}

struct_Irange KVSet::getIRange(unsigned int key) const { return get<CTirange>(handle, key, CTkvs_GetIRange); }

void KVSet::putKVS(unsigned int key, unsigned long kvs) { put(handle, key, CTkvs_PutKVS, toHandle(kvs)); }

unsigned long KVSet::getKVS(unsigned int key) const { return get<CTkvs_ct>(handle, key, CTkvs_GetKVS); }

void KVSet::putMode(unsigned int key, e_OperationModes mode) {
    put(handle, key, CTkvs_PutMode, static_cast<CTmode>(mode));
}

e_OperationModes KVSet::getMode(unsigned int key) const {
    // The stored mode value is cast straight to the enumeration, with no range check here.
    return static_cast<e_OperationModes>(get<CTmode>(handle, key, CTkvs_GetMode));
}

// Everything this class stores as text is 16-bit already: it is stored
// unchanged. The exported put would guess the width from the first unit and
// take text starting at U+0080 or above for narrow text.
void KVSet::putString(unsigned int key, const CTchar* text) {
    CTerror error = CT_errorNone;
    // Passing TextWidth::Wide makes the value be read as 16-bit units whatever its first unit
    // holds; the count of 1 stores a single string.
    if (pairset::core::putValue(handle, key, VT_String, text, 1, &error, pairset::core::TextWidth::Wide) !=
        CT_statusOK) {
        throw KVSetException(KVSetException::SET, key, error);
    }
}

void KVSet::putString(unsigned int key, const char* text) {
    if (text == nullptr) {
        // A null narrow text goes to the wide overload unchanged, so the C put decides what a null
        // string means.
        putString(key, static_cast<const CTchar*>(nullptr));
        return;
    }
    pairset::core::Utf16Text converted;
    bool convertible = false;
    try {
        convertible = pairset::platform::multibyteToUtf16(text, converted);
    } catch (const std::bad_alloc&) {
        // Running out of memory while converting is reported as CT_errorNoStringMemory, not the
        // CT_errorNoMemory used elsewhere.
        throw KVSetException(KVSetException::SET, key, CT_errorNoStringMemory);
    }
    // A half-converted text would be stored without a word.
    if (!convertible) throw KVSetException(KVSetException::SET, key, CT_errorInvalidValue);
    putString(key, reinterpret_cast<const CTchar*>(converted.c_str()));
}

void KVSet::putString(unsigned int key, const std::wstring& text) {
    pairset::core::Utf16Text units;
    try {
        // The wide text is converted to UTF-16 units before the store; an allocation failure is
        // reported as CT_errorNoMemory.
        units = pairset::platform::wideToUtf16(text.c_str());
    } catch (const std::bad_alloc&) {
        throw KVSetException(KVSetException::SET, key, CT_errorNoMemory);
    }
    putString(key, reinterpret_cast<const CTchar*>(units.c_str()));
}

void KVSet::getString(unsigned int key, CTchar** text) const {
    CTerror error = CT_errorNone;
    // The C getter writes its string pointer straight into the caller's text; a failure throws GET
    // with the key.
    if (CTkvs_GetString(handle, key, text, &error) != CT_statusOK) {
        throw KVSetException(KVSetException::GET, key, error);
    }
}

std::wstring KVSet::getString(unsigned int key) const {
    // The stored 16-bit text is converted to the platform's wide form before it is returned.
    const CTstring stored = get<CTstring>(handle, key, CTkvs_GetString);
    try {
        const pairset::core::WideText wide = pairset::platform::utf16ToWide(stored);
        return std::wstring(wide.data(), wide.size());
    } catch (const std::bad_alloc&) {
        throw KVSetException(KVSetException::GET, key, CT_errorNoMemory);
    }
}

void KVSet::putSymbol(unsigned int key, unsigned int symbol) {
    put(handle, key, CTkvs_PutSymbol, static_cast<CTsymbol>(symbol));
}

unsigned int KVSet::getSymbol(unsigned int key) const { return get<CTsymbol>(handle, key, CTkvs_GetSymbol); }

void KVSet::putService(unsigned int key, void* service) {
    // Service, session and group pointers pass through toOpaque, so one that does not fit 32 bits
    // is refused before the C put is called.
    put(handle, key, CTkvs_PutService, static_cast<CTsrv_ct>(toOpaque(key, service)));
}

void* KVSet::getService(unsigned int key) const { return fromOpaque(get<CTsrv_ct>(handle, key, CTkvs_GetService)); }

void KVSet::putSession(unsigned int key, void* session) {
    put(handle, key, CTkvs_PutSession, static_cast<CTses_ct>(toOpaque(key, session)));
}

void* KVSet::getSession(unsigned int key) const { return fromOpaque(get<CTses_ct>(handle, key, CTkvs_GetSession)); }

void KVSet::putStatus(unsigned int key, unsigned int status) {
    put(handle, key, CTkvs_PutStatus, static_cast<CTstatus>(status));
}

unsigned int KVSet::getStatus(unsigned int key) const { return get<CTstatus>(handle, key, CTkvs_GetStatus); }

void KVSet::putStream(unsigned int key, unsigned int stream) {
    put(handle, key, CTkvs_PutStream, static_cast<CTstream_ct>(stream));
}

unsigned int KVSet::getStream(unsigned int key) const { return get<CTstream_ct>(handle, key, CTkvs_GetStream); }

void KVSet::putGroup(unsigned int key, void* group) {
    put(handle, key, CTkvs_PutGroup, static_cast<CTgrp_ct>(toOpaque(key, group)));
}

void* KVSet::getGroup(unsigned int key) const { return fromOpaque(get<CTgrp_ct>(handle, key, CTkvs_GetGroup)); }

void KVSet::putSymbolArray(unsigned int key, const unsigned int* symbols, unsigned int count) {
    // A count beyond CTint turns negative, which the put refuses.
    put(handle, key, CTkvs_PutSymbolArray, static_cast<const CTsymbol*>(symbols), static_cast<CTint>(count));
}

// The int overload passes the value through as it is, while the bool overload maps to the
// library's own true and false constants.
void KVSet::putBool(unsigned int key, int value) { put(handle, key, CTkvs_PutBool, static_cast<CTbool>(value)); }

void KVSet::putBool(unsigned int key, bool value) {
    put(handle, key, CTkvs_PutBool, static_cast<CTbool>(value ? CT_boolTrue : CT_boolFalse));
}

// Only CT_boolTrue reads as true; any other stored value, even a non-zero one, reads as false.
bool KVSet::getBool(unsigned int key) const { return get<CTbool>(handle, key, CTkvs_GetBool) == CT_boolTrue; }

void KVSet::getBool(unsigned int key, int* value) const {
    CTerror error = CT_errorNone;
    // The stored value is written straight into the caller's int; a failure throws GET with the
    // key.
    if (CTkvs_GetBool(handle, key, value, &error) != CT_statusOK) throw KVSetException(KVSetException::GET, key, error);
}
