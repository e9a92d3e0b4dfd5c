// SPDX-License-Identifier: MIT
// The Python module pairset._pairset: sets behind their handles as Python
// objects, built on pairset.h and pairset_ext.h alone, as kvs is.
//
// Threads: the library lets only one caller at a time walk or change a set
// (a walk uses the set's one cursor), and the module releases the GIL
// around image and JSON work, so every Python object carries a mutex that it
// shares with the objects of the sets nested in it. A call takes the mutexes
// of every set it touches; one that releases the GIL takes them after
// releasing it and never waits for the GIL while holding them, which keeps
// the two kinds of lock from waiting on each other.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "pairset.h"
#include "pairset_ext.h"

namespace py = pybind11;

namespace {

// ---- Type codes by name ----------------------------------------------------

// Every type code the library describes, read from its own table once.
struct TypeNames {
    // codes turns a type name into its code. infos keeps each code's full description, whose kind
    // and elementWidth drive conversion both ways.
    std::map<std::string, CTint> codes;
    std::map<CTint, PAIRSET_TypeInfo> infos;
};

const TypeNames& typeNames() {
    // A function-local static is built once, on first use, and C++ makes that first build
    // thread-safe. Only codes 0 to 255 are probed, so any code outside that range is unknown to
    // codeOf and infoOf.
    static const TypeNames names = [] {
        TypeNames built;
        for (CTint code = 0; code < 256; ++code) {
            PAIRSET_TypeInfo info;
            if (PAIRSET_GetTypeInfo(code, &info) == CT_boolTrue) {
                // emplace keeps the first code when two codes share a name.
                built.codes.emplace(info.name, code);
                built.infos.emplace(code, info);
            }
        }
        return built;
    }();
    return names;
}

// ---- Errors ------------------------------------------------------------------

const char* errorName(CTerror code) {
    // The table is searched linearly. A code not in it shows up as "unknown error", both in the
    // message and as the exception's name argument.
    static const std::pair<CTerror, const char*> names[] = {
        {CT_errorNone, "CT_errorNone"},
        {CT_errorBadImage, "CT_errorBadImage"},
        {CT_errorBadFileHeader, "CT_errorBadFileHeader"},
        {CT_errorBadKey, "CT_errorBadKey"},
        {CT_errorBadKVS, "CT_errorBadKVS"},
        {CT_errorNoMorePairs, "CT_errorNoMorePairs"},
        {CT_errorOpenFailed, "CT_errorOpenFailed"},
        {CT_errorInvalidValue, "CT_errorInvalidValue"},
        {CT_errorKeyAbsent, "CT_errorKeyAbsent"},
        {CT_errorBadArgument, "CT_errorBadArgument"},
        {CT_errorNoMemory, "CT_errorNoMemory"},
        {CT_errorNoStringMemory, "CT_errorNoStringMemory"},
    };
    for (const auto& entry : names) {
        if (entry.first == code) return entry.second;
    }
    return "unknown error";
}

// The classes of pairset._types, fetched once (the module holds them for the
// life of the process).
py::object typesAttr(const char* name) {
    // The module object is made with new and never deleted, so no destructor touches it while the
    // interpreter shuts down.
    static py::module_* types = new py::module_(py::module_::import("pairset._types"));
    return types->attr(name);
}

// Where a failed read stopped, copied while still on the reading thread.
struct ReadDetail {
    bool known = false;
    uint64_t offset = 0;
    std::string reason;
    std::vector<PAIRSET_PathStep> path;
};

// Copies the library's failure record into owned strings and vectors. The detail therefore stays
// usable after the GIL is taken back, without depending on the reason and path pointers.
ReadDetail lastReadDetail() {
    ReadDetail detail;
    PAIRSET_ReadFailure failure;
    if (PAIRSET_GetLastReadFailure(&failure) == CT_boolTrue) {
        detail.known = true;
        detail.offset = failure.offset;
        // A null reason becomes empty, and raise then leaves it out of the message.
        detail.reason = failure.reason != nullptr ? failure.reason : "";
        if (failure.path != nullptr) detail.path.assign(failure.path, failure.path + failure.pathLength);
    }
    return detail;
}

// Each name is a class looked up in pairset._types. For example, CT_errorBadImage and
// CT_errorBadFileHeader both raise ReadError; any code not listed falls back to the base Error.
const char* familyOf(CTerror code) {
    switch (code) {
        case CT_errorBadKVS: return "BadSetError";
        case CT_errorKeyAbsent: return "KeyAbsentError";
        case CT_errorBadImage:
        case CT_errorBadFileHeader: return "ReadError";
        case CT_errorBadKey:
        case CT_errorBadArgument:
        case CT_errorInvalidValue: return "InvalidValueError";
        case CT_errorNoMemory:
        case CT_errorNoStringMemory: return "NoMemoryError";
        case CT_errorOpenFailed: return "FileError";
        default: return "Error";
    }
}

std::string hexCode(uint32_t value) {
    char text[16];
    // Produces eight upper-case hex digits. For example, 26 gives "0x0000001A": ten characters
    // plus the terminator fit the 16 bytes.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

// Builds "what: NAME (0x...)" and appends the offset and reason when the detail is known. It then
// calls the pairset._types class with message, status, code, name, offset and key path. The result
// is set as the pending Python error, and error_already_set hands it back through pybind11.
[[noreturn]] void raise(const char* family, const std::string& what, CTstatus status, CTerror code,
                        const ReadDetail* detail = nullptr) {
    std::string message = what + ": " + errorName(code) + " (" + hexCode(code) + ")";
    py::object offset = py::none();
    py::object keyPath = py::none();
    if (detail != nullptr && detail->known) {
        offset = py::int_(detail->offset);
        py::list steps;
        for (const PAIRSET_PathStep& step : detail->path) {
            // Each step becomes a tuple of key and element. A negative element, meaning the step
            // is not an array index, becomes None.
            steps.append(py::make_tuple(step.key, step.element < 0 ? py::object(py::none()) : py::int_(step.element)));
        }
        keyPath = py::tuple(steps);
        message += " at offset " + std::to_string(detail->offset);
        if (!detail->reason.empty()) message += ": " + detail->reason;
    }
    py::object error = typesAttr(family)(message, status, code, errorName(code), offset, keyPath);
    PyErr_SetObject(error.get_type().ptr(), error.ptr());
    throw py::error_already_set();
}

[[noreturn]] void raiseFor(const std::string& what, CTstatus status, CTerror code) {
    raise(familyOf(code), what, status, code);
}

// ---- Sets --------------------------------------------------------------------

using SetLock = std::shared_ptr<std::mutex>;

// A Python object naming one set: one the object owns (made by Set(), a
// read or a copy; destroyed with the object) or one a pair of another set
// owns (a view; it keeps that set's object alive and shares its mutex).
class Set {
public:
    // An owned set gets a fresh mutex that only it and its views share. If creation fails, raising
    // here means no destructor runs, so handle 0 is never destroyed.
    Set() : lock_(std::make_shared<std::mutex>()) {
        CTerror error = CT_errorNone;
        CTstatus status = CTkvs_Create(&handle_, &error);
        if (status != CT_statusOK) raiseFor("cannot create a set", status, error);
        owned_ = true;
    }

    // A view shares its owner's mutex and holds the owner's Python object. The owner cannot be
    // collected, and so cannot destroy the nested set, while the view exists.
    Set(CTkvs_ct handle, SetLock lock, py::object owner)
        : handle_(handle), owned_(false), lock_(std::move(lock)), owner_(std::move(owner)) {}

    Set(const Set&) = delete;
    Set& operator=(const Set&) = delete;

    ~Set() { destroy(); }

    // Destroys an owned set now; a view is left as it is (its set belongs
    // to a pair).
    void destroy() {
        // The lock keeps destruction from overlapping a call on this set, or on a nested view
        // sharing the mutex. The error from CTkvs_Destroy is ignored. Clearing owned_ makes a
        // second close, __exit__ or the destructor do nothing.
        if (owned_ && handle_ != 0) {
            std::lock_guard<std::mutex> guard(*lock_);
            CTerror error = CT_errorNone;
            CTkvs_Destroy(handle_, &error);
        }
        owned_ = false;
    }

    CTkvs_ct handle() const { return handle_; }
    bool owned() const { return owned_; }
    const SetLock& lock() const { return lock_; }
    // Asks the library each time, so a view turns dead once its pair is replaced or removed, with
    // no bookkeeping here.
    bool alive() const { return ValidateKVS(handle_) == CT_errorNone; }

    // Raises when the handle no longer names a set: some calls answer a dead
    // handle with a code of their own, or with nothing at all.
    void requireAlive() const {
        // Used after taking the lock, so the answer holds for the rest of the call.
        CTerror error = ValidateKVS(handle_);
        if (error != CT_errorNone) {
            raise("BadSetError", "the handle " + hexCode(handle_) + " names no set", CT_statusFail, error);
        }
    }

private:
    CTkvs_ct handle_ = 0;
    bool owned_ = false;
    SetLock lock_;
    py::object owner_;
};

// Holds the mutexes of several sets, each once, in address order, so two
// calls that touch the same sets never wait on each other.
class Locks {
public:
    // Sorting by address gives every caller one locking order. Removing duplicates matters because
    // std::mutex is not recursive: a set and a view of it share one mutex, which is locked only
    // once.
    explicit Locks(std::vector<std::mutex*> mutexes) : mutexes_(std::move(mutexes)) {
        std::sort(mutexes_.begin(), mutexes_.end());
        mutexes_.erase(std::unique(mutexes_.begin(), mutexes_.end()), mutexes_.end());
        for (std::mutex* mutex : mutexes_) mutex->lock();
    }
    ~Locks() {
        // Unlocks in reverse of the locking order.
        for (auto it = mutexes_.rbegin(); it != mutexes_.rend(); ++it) (*it)->unlock();
    }
    Locks(const Locks&) = delete;
    Locks& operator=(const Locks&) = delete;

private:
    std::vector<std::mutex*> mutexes_;
};

// Turns any status other than OK into the Python exception for the error's family.
void check(const std::string& what, CTstatus status, CTerror error) {
    if (status != CT_statusOK) raiseFor(what, status, error);
}

// ---- Values --------------------------------------------------------------------

// How one element of a type reads in Python; the layout comes from the
// library's table, these are the few types whose elements are not plain
// unsigned numbers.
enum class Flavour { Unsigned, Signed, Bool, Char, Byte, Range };

// Any code not listed reads as Unsigned; the element width from the type table then fixes its
// range.
Flavour flavourOf(CTint code) {
    switch (code) {
        case VT_Int:
        case VT_IntArray: return Flavour::Signed;
        case VT_Bool:
        case VT_BoolArray: return Flavour::Bool;
        case VT_Char: return Flavour::Char;
        case VT_ByteArray: return Flavour::Byte;
        case VT_IrangeArray: return Flavour::Range;
        default: return Flavour::Unsigned;
    }
}

const PAIRSET_TypeInfo& infoOf(CTint code) {
    const auto& infos = typeNames().infos;
    auto found = infos.find(code);
    // Raises ValueError for a code the library's table did not describe during the probe.
    if (found == infos.end()) throw py::value_error("no value type has the code " + std::to_string(code));
    return found->second;
}

// Accepts a type name or an int code. An int is checked through infoOf, which throws for an
// unknown code; a value that is neither raises pybind11's cast error.
CTint codeOf(const py::handle& type) {
    if (py::isinstance<py::str>(type)) {
        std::string name = type.cast<std::string>();
        const auto& codes = typeNames().codes;
        auto found = codes.find(name);
        if (found == codes.end()) throw py::value_error("no value type is named '" + name + "'");
        return found->second;
    }
    CTint code = type.cast<CTint>();
    infoOf(code);
    return code;
}

// An unknown code is shown as its decimal number rather than raising, so iteration still renders
// every pair.
py::str typeName(CTint code) {
    const auto& infos = typeNames().infos;
    auto found = infos.find(code);
    if (found == infos.end()) return py::str(std::to_string(code));
    return py::str(found->second.name);
}

// Texts are 16-bit units in the machine's order; a leading U+FEFF is a
// character, never taken for a byte order mark.
bool littleEndianMachine() {
    // On a little-endian machine the low byte of 1 sits at the lowest address.
    const uint16_t probe = 1;
    return *reinterpret_cast<const uint8_t*>(&probe) == 1;
}

// The length is counted in 16-bit units, so the decoder gets twice that many bytes. order is -1
// for little-endian and 1 for big-endian, which fixes the byte order without reading a mark.
py::object textFrom(const CTchar* text) {
    if (text == nullptr) return py::none();
    size_t length = 0;
    while (text[length] != 0) ++length;
    // Unpaired surrogates come back as the lone code points Python allows.
    int order = littleEndianMachine() ? -1 : 1;
    PyObject* decoded = PyUnicode_DecodeUTF16(reinterpret_cast<const char*>(text),
                                              static_cast<Py_ssize_t>(length * 2), "surrogatepass", &order);
    if (decoded == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(decoded);
}

// Zero-terminated 16-bit text; characters above U+FFFF become surrogate pairs.
std::vector<CTchar> textTo(const py::handle& value) {
    // None is handled by the callers (addText, and the VT_String branch of putValue), so only a
    // str gets this far.
    if (!py::isinstance<py::str>(value)) throw py::type_error("a text must be a str or None");
    PyObject* encoded =
        PyUnicode_AsEncodedString(value.ptr(), littleEndianMachine() ? "utf-16-le" : "utf-16-be", "surrogatepass");
    if (encoded == nullptr) throw py::error_already_set();
    py::bytes bytes = py::reinterpret_steal<py::bytes>(encoded);
    std::string raw = bytes;
    // One extra unit, zero-initialised, becomes the terminator. For example, "ab" encodes to 4
    // bytes, giving units {a, b, 0}.
    std::vector<CTchar> units(raw.size() / 2 + 1, 0);
    std::memcpy(units.data(), raw.data(), raw.size());
    // The search stops before the terminator. Any other zero unit would end the text early once it
    // is stored, so it is refused.
    if (std::find(units.begin(), units.end() - 1, CTchar(0)) != units.end() - 1) {
        throw py::value_error("a text may not hold the character U+0000");
    }
    return units;
}

// A width of 1 or 2 is zero-extended into raw; any other width copies 4 bytes. Range ignores raw
// and copies a whole CTirange from the element.
py::object elementFrom(Flavour flavour, const void* element, CTuint width) {
    uint32_t raw = 0;
    if (width == 1) raw = *static_cast<const uint8_t*>(element);
    else if (width == 2) raw = *static_cast<const uint16_t*>(element);
    else std::memcpy(&raw, element, 4);
    switch (flavour) {
        // Reinterprets the 32 bits as signed, so 0xFFFFFFFF reads as -1.
        case Flavour::Signed: return py::int_(static_cast<int32_t>(raw));
        case Flavour::Bool: return py::bool_(raw != 0);
        case Flavour::Char: {
            // PyUnicode_FromOrdinal fails for values above 0x10FFFF, and that failure surfaces as
            // the pending Python error.
            PyObject* text = PyUnicode_FromOrdinal(static_cast<int>(raw));
            if (text == nullptr) throw py::error_already_set();
            return py::reinterpret_steal<py::object>(text);
        }
        case Flavour::Range: {
            CTirange range;
            std::memcpy(&range, element, sizeof range);
            return typesAttr("Range")(range.lower, range.upper);
        }
        default: return py::int_(raw);
    }
}

// Converts a Python number into an element, checking its range.
void elementTo(Flavour flavour, const py::handle& value, void* element, CTuint width) {
    // A range is any two-item sequence. Each bound goes through a CTint cast, which raises when
    // the bound does not fit.
    if (flavour == Flavour::Range) {
        py::sequence pair = py::reinterpret_borrow<py::sequence>(value);
        if (!py::isinstance<py::sequence>(value) || py::len(pair) != 2) {
            throw py::type_error("a range is a Range or a pair (lower, upper)");
        }
        CTirange range{pair[0].cast<CTint>(), pair[1].cast<CTint>()};
        std::memcpy(element, &range, sizeof range);
        return;
    }
    long long number = 0;
    // A Char accepts a one-character str and stores its code point. Every other case needs an int,
    // and PyLong_Check also admits True and False.
    if (flavour == Flavour::Char && py::isinstance<py::str>(value)) {
        if (py::len(value) != 1) throw py::value_error("a char is one character");
        number = PyUnicode_ReadChar(value.ptr(), 0);
    } else {
        if (!PyLong_Check(value.ptr())) throw py::type_error("expected an int, got " + std::string(py::str(value.get_type())));
        number = value.cast<long long>();
    }
    // Signed and Bool take the int32 range; the rest take the unsigned range of their width. For
    // example, 70000 for a 2-byte element exceeds 65535 and raises ValueError. A Bool may store 5,
    // since its range is the int32 one.
    long long low = flavour == Flavour::Signed || flavour == Flavour::Bool ? INT32_MIN : 0;
    long long high = flavour == Flavour::Signed || flavour == Flavour::Bool ? INT32_MAX
                     : width == 1                                            ? UINT8_MAX
                     : width == 2                                            ? UINT16_MAX
                                                                             : UINT32_MAX;
    if (number < low || number > high) {
        throw py::value_error(std::to_string(number) + " is out of range (" + std::to_string(low) + " to " +
                              std::to_string(high) + ")");
    }
    // Stores exactly width bytes, matching what elementFrom reads back.
    if (width == 1) *static_cast<uint8_t*>(element) = static_cast<uint8_t>(number);
    else if (width == 2) *static_cast<uint16_t*>(element) = static_cast<uint16_t>(number);
    else {
        uint32_t raw = static_cast<uint32_t>(number);
        std::memcpy(element, &raw, 4);
    }
}

// Handle 0, an empty element of a set array, becomes None. Any other handle becomes a view that
// shares the owner's lock and holds its object.
py::object setView(CTkvs_ct handle, const Set& owner, const py::object& ownerObject) {
    if (handle == 0) return py::none();
    return py::cast(std::make_unique<Set>(handle, owner.lock(), ownerObject));
}

// The value under key as a Python object; the caller holds the set's lock.
py::object getValue(const Set& set, const py::object& setObject, CTsymbol key, CTint code) {
    // Dispatches on the type's kind. Scalars, ranges, nested sets and texts are read into a local
    // of their own shape; every other kind hands back a pointer to its elements plus a count.
    const PAIRSET_TypeInfo& info = infoOf(code);
    Flavour flavour = flavourOf(code);
    CTerror error = CT_errorNone;
    CTint count = 0;
    // get raises through check on failure, so the branches below only see successful results.
    auto get = [&](void* value) {
        check("cannot get the value under " + hexCode(key),
              PAIRSET_GetValue(set.handle(), key, code, value, &count, &error), error);
    };
    switch (info.kind) {
        case PAIRSET_KindScalar: {
            // raw starts at zero. elementFrom reads only elementWidth bytes from its start.
            uint32_t raw = 0;
            get(&raw);
            return elementFrom(flavour, &raw, info.elementWidth);
        }
        case PAIRSET_KindRange: {
            CTirange range{0, 0};
            get(&range);
            return typesAttr("Range")(range.lower, range.upper);
        }
        case PAIRSET_KindNestedSet: {
            CTkvs_ct nested = 0;
            get(&nested);
            return setView(nested, set, setObject);
        }
        case PAIRSET_KindString: {
            CTstring text = nullptr;
            get(&text);
            return textFrom(text);
        }
        default: break;
    }
    // The elements are read in place and turned into Python objects while the caller still holds
    // the set's lock.
    const void* elements = nullptr;
    get(&elements);
    const auto* bytes = static_cast<const uint8_t*>(elements);
    // Byte arrays are copied whole, using count as the number of bytes.
    if (flavour == Flavour::Byte) return py::bytes(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
    py::list list;
    for (CTint i = 0; i < count; ++i) {
        // Element i starts at i times the type's element width.
        const void* element = bytes + static_cast<size_t>(i) * info.elementWidth;
        if (info.kind == PAIRSET_KindSetArray) {
            list.append(setView(*static_cast<const CTkvs_ct*>(element), set, setObject));
        } else if (info.kind == PAIRSET_KindStringArray) {
            list.append(textFrom(*static_cast<const CTchar* const*>(element)));
        } else {
            list.append(elementFrom(flavour, element, info.elementWidth));
        }
    }
    return list;
}

// The isinstance test gives a clear TypeError instead of pybind11's generic cast failure.
Set& asSet(const py::handle& value) {
    if (!py::isinstance<Set>(value)) throw py::type_error("a set value must be a pairset.Set or None");
    return value.cast<Set&>();
}

// Puts value under key; takes the locks of the set and of the sets it copies.
void putValue(Set& set, CTsymbol key, const py::handle& value, CTint code) {
    // Converts the whole value into local buffers before any mutex is taken, so every Python-side
    // error is raised with no lock held. The buffers outlive the PAIRSET_PutValue call that reads
    // them.
    const PAIRSET_TypeInfo& info = infoOf(code);
    Flavour flavour = flavourOf(code);
    // Starts with the set's own mutex, and addSet adds each source set's mutex. Locks removes
    // duplicates, so putting a set into itself, or a view into its owner, locks once.
    std::vector<std::mutex*> mutexes{set.lock().get()};
    std::vector<uint8_t> buffer;          // scalars, ranges and plain arrays
    std::vector<CTkvs_ct> handles;        // sets
    std::vector<std::vector<CTchar>> texts;
    std::vector<const CTchar*> textPointers;
    std::vector<Set*> sources;
    const void* data = nullptr;
    CTint count = 1;

    auto addSet = [&](const py::handle& item) {
        if (item.is_none()) {
            // None in a set array is stored as handle 0, which writeNested writes as an empty
            // element.
            handles.push_back(0);
            return;
        }
        Set& source = asSet(item);
        sources.push_back(&source);
        mutexes.push_back(source.lock().get());
        handles.push_back(source.handle());
    };
    auto addText = [&](const py::handle& item) {
        if (item.is_none()) {
            // None becomes an empty vector. A real text always has at least its terminator, so
            // empty marks None without doubt.
            texts.emplace_back();
        } else {
            texts.push_back(textTo(item));
        }
    };
    bool isArray = info.kind == PAIRSET_KindArray || info.kind == PAIRSET_KindSetArray ||
                   info.kind == PAIRSET_KindStringArray;
    // bytes and bytearray are copied raw into the buffer. Any other sequence for a byte array goes
    // through elementTo one element at a time.
    if (isArray && flavour == Flavour::Byte && (py::isinstance<py::bytes>(value) || PyByteArray_Check(value.ptr()))) {
        std::string raw = py::isinstance<py::bytes>(value) ? std::string(py::reinterpret_borrow<py::bytes>(value))
                                                           : std::string(PyByteArray_AsString(value.ptr()),
                                                                         static_cast<size_t>(PyByteArray_Size(value.ptr())));
        buffer.assign(raw.begin(), raw.end());
        count = static_cast<CTint>(buffer.size());
        data = buffer.data();
    } else if (isArray) {
        // str is refused even though it is a sequence, so a text is never split into characters.
        if (!py::isinstance<py::sequence>(value) || py::isinstance<py::str>(value)) {
            throw py::type_error(std::string("a value of ") + info.name + " must be a sequence");
        }
        py::sequence items = py::reinterpret_borrow<py::sequence>(value);
        size_t size = py::len(items);
        if (size > static_cast<size_t>(INT32_MAX)) throw py::value_error("too many elements");
        count = static_cast<CTint>(size);
        if (info.kind == PAIRSET_KindSetArray) {
            for (const py::handle item : items) addSet(item);
            data = handles.data();
        } else if (info.kind == PAIRSET_KindStringArray) {
            for (const py::handle item : items) addText(item);
            // An empty vector becomes a null pointer, so None is stored as a null text.
            for (const auto& text : texts) textPointers.push_back(text.empty() ? nullptr : text.data());
            data = textPointers.data();
        } else {
            buffer.assign(size * info.elementWidth, 0);
            for (size_t i = 0; i < size; ++i) elementTo(flavour, items[i], buffer.data() + i * info.elementWidth, info.elementWidth);
            data = buffer.data();
        }
    } else if (info.kind == PAIRSET_KindNestedSet) {
        // A lone VT_Kvs value refuses None, unlike the elements of VT_KvsArray.
        if (value.is_none()) throw py::type_error("a value of VT_Kvs must be a pairset.Set");
        addSet(value);
        data = handles.data();
    } else if (info.kind == PAIRSET_KindString) {
        // With None, data stays null while count is 1, and the library receives a null text.
        if (!value.is_none()) {
            addText(value);
            // data points into texts.back(), which lives until the function returns.
            data = texts.back().data();
        }
    } else {
        // The 8 zero bytes receive either one scalar element or a range.
        buffer.assign(8, 0);
        // The kind Range forces the Range flavour, since flavourOf maps only the range array to
        // it.
        elementTo(info.kind == PAIRSET_KindRange ? Flavour::Range : flavour, value, buffer.data(), info.elementWidth);
        data = buffer.data();
    }

    // Liveness is checked only once every lock is held. A source or target destroyed by another
    // thread after conversion is therefore caught before the put.
    Locks locks(mutexes);
    set.requireAlive();
    for (Set* source : sources) source->requireAlive();
    CTerror error = CT_errorNone;
    CTstatus status = PAIRSET_PutValue(set.handle(), key, code, data, count, &error);
    if (status != CT_statusOK) raiseFor("cannot put " + std::string(info.name) + " under " + hexCode(key), status, error);
}

// ---- Images and JSON -------------------------------------------------------------

struct LibraryBuffer {
    // Deleter that returns blocks the library allocated through its own free call.
    void operator()(CTbyte* bytes) const { RYNkvs_FreeBuffer(bytes); }
};
using Buffer = std::unique_ptr<CTbyte, LibraryBuffer>;

// A new set for a reader: no other thread knows it yet.
std::unique_ptr<Set> readInto(const char* what, const std::function<CTstatus(CTkvs_ct, CTerror*)>& read) {
    // The new set is created with the GIL held, since its constructor may raise. The read then
    // runs with the GIL released and no mutex, because no other thread can reach this object. The
    // failure detail is captured before the GIL comes back.
    auto set = std::make_unique<Set>();
    CTerror error = CT_errorNone;
    CTstatus status = CT_statusOK;
    ReadDetail detail;
    {
        py::gil_scoped_release released;
        status = read(set->handle(), &error);
        if (status != CT_statusOK) detail = lastReadDetail();
    }
    // On failure the unique_ptr destroys the partly read set while raise unwinds.
    if (status != CT_statusOK) raise("ReadError", what, status, error, &detail);
    return set;
}

// Envelope constants used to check a memory image here, before the library sees it.
constexpr uint32_t kStartMark = 0xC0DEA1DAu;
constexpr size_t kEnvelopeHead = 8;   // start mark and length
constexpr size_t kEnvelopeTail = 4;   // end mark

// Assembles the value from bytes, so the result does not depend on the machine's byte order.
uint32_t littleEndian32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// Takes a one-dimensional buffer of single bytes. It checks the length covers head and end mark,
// that the start mark is present, and that the length field equals the total size; a 112-byte
// block must carry 112. The bytes after the 8-byte head go to the library, end mark included.
std::unique_ptr<Set> fromMemory(const py::buffer& image) {
    py::buffer_info view = image.request();
    if (view.ndim != 1 || view.itemsize != 1) throw py::type_error("a memory image is bytes");
    const auto* bytes = static_cast<const uint8_t*>(view.ptr);
    size_t length = static_cast<size_t>(view.size);
    // The block as the writer makes it: the reader takes what lies between
    // the envelope's head and its end mark.
    if (length < kEnvelopeHead + kEnvelopeTail || littleEndian32(bytes) != kStartMark ||
        littleEndian32(bytes + 4) != length) {
        ReadDetail detail;
        detail.known = true;
        // The reason separates a short block or missing mark from a length mismatch; the offset
        // stays 0.
        detail.reason = length < kEnvelopeHead + kEnvelopeTail || littleEndian32(bytes) != kStartMark
                            ? "no memory image's start mark"
                            : "the envelope's length is not the length of the bytes";
        raise("ReadError", "cannot read a memory image", CT_statusFail, CT_errorBadImage, &detail);
    }
    return readInto("cannot read a memory image", [&](CTkvs_ct handle, CTerror* error) {
        // The length field matched a 32-bit value, so length minus the head fits a CTuint without
        // truncation.
        return RYNkvs_ReadFromMemory(handle, bytes + kEnvelopeHead, static_cast<CTuint>(length - kEnvelopeHead), error);
    });
}

std::string fsPath(const py::object& path) {
    // os.fsencode accepts str, bytes and path-like objects and gives bytes in the file system's
    // encoding.
    py::object encoded = py::module_::import("os").attr("fsencode")(path);
    return std::string(py::reinterpret_borrow<py::bytes>(encoded));
}

// Builds FileError with no offset or key path, and adds the errno value and the path as bytes.
[[noreturn]] void raiseFileError(const std::string& what, const std::string& path, int number) {
    py::object error = typesAttr("FileError")(what + ": " + std::strerror(number), CT_statusFail, CT_errorOpenFailed,
                                              errorName(CT_errorOpenFailed), py::none(), py::none(), number,
                                              py::bytes(path));
    PyErr_SetObject(error.get_type().ptr(), error.ptr());
    throw py::error_already_set();
}

// The whole file is read into memory with the GIL released and closed before parsing, so the parse
// works on the content vector alone.
std::unique_ptr<Set> readFile(const py::object& pathObject) {
    std::string path = fsPath(pathObject);
    std::vector<CTbyte> content;
    int failure = 0;
    {
        py::gil_scoped_release released;
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) {
            failure = errno;
        } else {
            CTbyte chunk[65536];
            size_t got;
            while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) content.insert(content.end(), chunk, chunk + got);
            // ferror tells a read error from the end of the file. An errno of 0 becomes EIO, so
            // failure is never left at 0 after an error.
            if (std::ferror(file)) failure = errno != 0 ? errno : EIO;
            std::fclose(file);
        }
    }
    if (failure != 0) raiseFileError("cannot read " + path, path, failure);
    return readInto("cannot read the file image", [&](CTkvs_ct handle, CTerror* error) {
        return PAIRSET_ReadImage(handle, PAIRSET_FORM_FILE, content.data(), content.size(), 0, nullptr, error);
    });
}

// Runs a writer with the GIL released and the set's lock held.
template <typename Write>
void writeLocked(const Set& set, const char* what, Write write) {
    // Releases the GIL before taking the mutex, the order the module keeps. A dead set is found
    // under the lock, but raising needs the GIL, so requireAlive runs only after the block ends.
    CTerror error = CT_errorNone;
    CTstatus status = CT_statusOK;
    bool alive = true;
    {
        py::gil_scoped_release released;
        std::lock_guard<std::mutex> guard(*set.lock());
        alive = set.alive();
        if (alive) status = write(&error);
    }
    if (!alive) set.requireAlive();
    if (status != CT_statusOK) raiseFor(what, status, error);
}

py::bytes toMemory(const Set& set) {
    CTbyte* bytes = nullptr;
    CTuint length = 0;
    writeLocked(set, "cannot write the memory image",
                [&](CTerror* error) { return RYNkvs_WriteToMemory(&bytes, set.handle(), &length, error); });
    // The library's block is owned before the copy into py::bytes, so it is freed even when that
    // copy throws. On a failed write, raiseFor has already thrown and nothing was allocated.
    Buffer owned(bytes);
    return py::bytes(reinterpret_cast<const char*>(bytes), length);
}

void writeFile(const Set& set, const py::object& pathObject) {
    std::string path = fsPath(pathObject);
    // The temporary message string lives until the end of the full expression, which covers the
    // whole writeLocked call.
    writeLocked(set, ("cannot write " + path).c_str(),
                [&](CTerror* error) { return PAIRSET_WriteImageFile(set.handle(), path.c_str(), error); });
}

#ifdef PAIRSET_PY_HAVE_JSON
// The library gives the JSON text with an explicit length, which py::str uses instead of a
// terminator.
py::str toJson(const Set& set) {
    char* text = nullptr;
    size_t length = 0;
    writeLocked(set, "cannot write the JSON form",
                [&](CTerror* error) { return PAIRSET_WriteJson(set.handle(), &text, &length, error); });
    // The text block goes back through the same free call as an image buffer.
    Buffer owned(reinterpret_cast<CTbyte*>(text));
    return py::str(text, length);
}

std::unique_ptr<Set> fromJson(const py::str& json) {
    // The str is copied as UTF-8 into a std::string that outlives the read.
    std::string text = json;
    return readInto("cannot read the JSON form", [&](CTkvs_ct handle, CTerror* error) {
        return PAIRSET_ReadJson(handle, text.data(), text.size(), error);
    });
}
#else
// A library without the JSON form: the calls exist and say so.
py::str toJson(const Set&) {
    // raise never returns, so no value needs to be returned.
    raise("Error", "this pairset library has no JSON form", CT_statusFail, CT_errorBadArgument);
}
std::unique_ptr<Set> fromJson(const py::str&) {
    raise("Error", "this pairset library has no JSON form", CT_statusFail, CT_errorBadArgument);
}
#endif

// ---- The rest of a set's calls -----------------------------------------------------

struct Pair {
    CTsymbol key;
    CTint type;
};

// The pairs in list order, read under the set's lock (the walk moves the
// set's one cursor).
std::vector<Pair> pairsOf(const Set& set) {
    // The caller holds the set's lock. CTkvs_GetNext moves the cursor from CT_kvsFirstPair; a
    // warning with CT_errorNoMorePairs ends the walk, and any other non-OK status raises.
    std::vector<Pair> pairs;
    CTsymbol cursor = CT_kvsFirstPair;
    for (;;) {
        CTsymbol key = 0;
        CTint type = 0;
        CTint count = 0;
        CTerror error = CT_errorNone;
        CTstatus status = CTkvs_GetNext(set.handle(), &cursor, &key, &type, &count, &error);
        if (status == CT_statusWarning && error == CT_errorNoMorePairs) break;
        check("cannot walk the set", status, error);
        pairs.push_back({key, type});
    }
    return pairs;
}

// An absent key is recognised by its error code whatever the status, so it reports absence instead
// of raising.
py::object typeCodeOf(const Set& set, CTsymbol key, bool* present) {
    CTint type = 0;
    CTerror error = CT_errorNone;
    CTstatus status = CTkvs_GetType(set.handle(), key, &type, &error);
    if (error == CT_errorKeyAbsent) {
        *present = false;
        return py::none();
    }
    check("cannot get the type under " + hexCode(key), status, error);
    *present = true;
    return py::int_(type);
}

// The absent case raises KeyAbsentError with a warning status, matching the library's own answer
// for a missing key.
CTint typeAt(const Set& set, CTsymbol key) {
    bool present = false;
    py::object type = typeCodeOf(set, key, &present);
    if (!present) {
        raise("KeyAbsentError", "no pair has the key " + hexCode(key), CT_statusWarning, CT_errorKeyAbsent);
    }
    return type.cast<CTint>();
}

// The prefix is converted once; its unit count includes its terminator.
py::object asText(const Set& set, const std::string& prefix) {
    std::vector<CTchar> prefixUnits = textTo(py::str(prefix));
    // The renderer drops silently what does not fit: the buffer is made
    // large enough for every line. A line is the prefix, the key's name, the
    // value (a text as long as it is, anything else short) and punctuation.
    constexpr size_t kLineRoom = 256;
    // One unit for the terminator. For example, two integer pairs with an empty prefix (one unit)
    // need 1 + 2 × (1 + 256) = 515 units.
    size_t capacity = 1;
    for (const Pair& pair : pairsOf(set)) {
        capacity += prefixUnits.size() + kLineRoom;
        if (pair.type == VT_String) {
            CTstring text = nullptr;
            CTerror error = CT_errorNone;
            // No count is wanted, so null is passed for it.
            if (PAIRSET_GetValue(set.handle(), pair.key, VT_String, &text, nullptr, &error) == CT_statusOK &&
                text != nullptr) {
                for (const CTchar* unit = text; *unit != 0; ++unit) ++capacity;
            }
        }
    }
    // The renderer takes its capacity as a CTint, so larger sizes are refused before the cast.
    if (capacity > static_cast<size_t>(INT32_MAX)) throw py::value_error("the set's text is too long");
    std::vector<CTchar> text(capacity, 0);
    // The buffer is zero-filled, so the text stays terminated wherever the renderer stops writing.
    RYNKvs_AsText(set.handle(), text.data(), static_cast<CTint>(capacity), prefixUnits.data());
    return textFrom(text.data());
}

}  // namespace

// Registers Set, the module functions and TYPE_NAMES. TYPE_NAMES is built from the same table
// codeOf and typeName use.
PYBIND11_MODULE(_pairset, m) {
    m.doc() = "The native half of pairset: key-value sets behind 32-bit handles.";

    py::class_<Set>(m, "Set", R"doc(A key-value set of the pairset library.

Set() makes a new, empty set that this object owns: it is destroyed when the
object goes (garbage collection), when close() is called, or at the end of a
``with`` block. A nested set read out of a pair (``s[key]`` of a VT_Kvs pair)
is a Set that names the set the pair owns: it is not destroyed with the
object, and it stops naming a set when the pair is replaced or removed or
its owner is destroyed; every call then raises BadSetError.

Calls on one set are serialised by the module, so a set may be used from
several Python threads.)doc")
        .def(py::init<>(), "Makes a new, empty set.")
        .def_property_readonly("handle", &Set::handle, "The set's 32-bit handle.")
        .def_property_readonly("owned", &Set::owned,
                               "True when this object destroys its set, False for a set a pair owns "
                               "(and after close()).")
        .def_property_readonly(
            "alive", [](const Set& set) { return set.alive(); },
            "True while the handle names a live set.")
        .def("close", &Set::destroy,
             "Destroys the set now if this object owns it (later calls raise BadSetError); "
             "does nothing to a nested set, which belongs to its pair.")
        .def("__enter__", [](py::object self) { return self; })
        .def(
            "__exit__", [](Set& set, const py::args&) { set.destroy(); },
            "Destroys an owned set at the end of a with block (see close()).")
        .def(
            "__len__",
            [](const Set& set) {
                // Each call takes the set's mutex, then checks liveness, so the count cannot come
                // from a set destroyed in between.
                std::lock_guard<std::mutex> guard(*set.lock());
                set.requireAlive();
                return RYNkvs_GetNumPairs(set.handle());
            },
            "The number of pairs.")
        .def(
            "__contains__",
            [](const Set& set, const py::handle& key) {
                // A key that is not an int answers False rather than raising. An int outside
                // CTsymbol's range still raises in the cast.
                if (!PyLong_Check(key.ptr())) return false;
                std::lock_guard<std::mutex> guard(*set.lock());
                set.requireAlive();
                bool present = false;
                typeCodeOf(set, key.cast<CTsymbol>(), &present);
                return present;
            },
            "Whether a pair has this key.")
        .def(
            "put",
            [](Set& set, CTsymbol key, const py::object& value, const py::object& type) {
                // codeOf runs first, so an unknown type name raises before any conversion or
                // locking.
                putValue(set, key, value, codeOf(type));
            },
            py::arg("key"), py::arg("value"), py::arg("type"),
            R"doc(Stores value under key as the given type, replacing a pair with that key
in place (whatever its type) or appending a new pair.

type is the type's name as the JSON form writes it ("VT_Int", "VT_String",
"VT_IntArray", "VT_Kvs", "VT_KvsArray", ...) or its code. value is an int
for the numeric scalars (bool or int for VT_Bool), a one-character str or
an int for VT_Char, a Range or (lower, upper) for VT_Irange, a str or None
for VT_String, a Set for VT_Kvs (copied), bytes or a sequence of ints for
VT_ByteArray, and a sequence for the other arrays (of Set or None for
VT_KvsArray, of str or None for VT_StringArray, of ranges for
VT_IrangeArray). VT_Error is stored as VT_Symbol, as the library does.

Raises ValueError or TypeError for a value the type cannot hold, and
pairset.Error (InvalidValueError...) for what the library refuses.)doc")
        .def(
            "__getitem__",
            [](py::object self, CTsymbol key) {
                // self is kept as a Python object so nested views can hold it as their owner.
                Set& set = self.cast<Set&>();
                std::lock_guard<std::mutex> guard(*set.lock());
                set.requireAlive();
                return getValue(set, self, key, typeAt(set, key));
            },
            py::arg("key"),
            R"doc(The value under key as a Python object: int, bool (VT_Bool, VT_BoolArray
elements), a one-character str (VT_Char), str or None (VT_String), bytes
(VT_ByteArray), a list for the other arrays, a Range for ranges, a Set
naming the nested set for VT_Kvs, a list of Set or None for VT_KvsArray.
Raises KeyAbsentError (a KeyError) when no pair has the key.)doc")
        .def(
            "get",
            [](py::object self, CTsymbol key, const py::object& otherwise) {
                Set& set = self.cast<Set&>();
                std::lock_guard<std::mutex> guard(*set.lock());
                set.requireAlive();
                bool present = false;
                py::object type = typeCodeOf(set, key, &present);
                // default is returned as given, without conversion.
                return present ? getValue(set, self, key, type.cast<CTint>()) : otherwise;
            },
            py::arg("key"), py::arg("default") = py::none(),
            "The value under key, or default when no pair has the key.")
        .def(
            "type_of",
            [](const Set& set, CTsymbol key) {
                std::lock_guard<std::mutex> guard(*set.lock());
                set.requireAlive();
                return typeName(typeAt(set, key));
            },
            py::arg("key"), "The type name of the pair under key (\"VT_Int\"...); KeyAbsentError when there is none.")
        .def(
            "__delitem__",
            [](const Set& set, CTsymbol key) {
                std::lock_guard<std::mutex> guard(*set.lock());
                set.requireAlive();
                // Looking up the type first turns a missing key into KeyAbsentError before
                // CTkvs_Remove is called.
                typeAt(set, key);
                CTerror error = CT_errorNone;
                // CTkvs_Remove takes an array of keys; here it holds just this one.
                check("cannot remove " + hexCode(key), CTkvs_Remove(set.handle(), &key, 1, &error), error);
            },
            py::arg("key"), "Removes the pair under key (its nested sets die with it); KeyAbsentError when there is none.")
        .def(
            "keys",
            [](const Set& set) {
                std::lock_guard<std::mutex> guard(*set.lock());
                set.requireAlive();
                py::list keys;
                for (const Pair& pair : pairsOf(set)) keys.append(pair.key);
                return keys;
            },
            "The keys in pair order.")
        .def(
            "__iter__",
            [](py::object self) {
                // Every value is converted under the lock into a list, and the iterator walks that
                // snapshot. Later changes do not show, and no lock is held while Python iterates.
                Set& set = self.cast<Set&>();
                py::list items;
                {
                    std::lock_guard<std::mutex> guard(*set.lock());
                    set.requireAlive();
                    for (const Pair& pair : pairsOf(set)) {
                        items.append(py::make_tuple(pair.key, typeName(pair.type),
                                                    getValue(set, self, pair.key, pair.type)));
                    }
                }
                return py::iter(items);
            },
            "Iterates over (key, type name, value) in pair order, as the set was when the iteration began.")
        .def(
            "__eq__",
            [](const Set& set, const py::object& other) -> py::object {
                // NotImplemented lets Python try the other operand's comparison, then fall back to
                // identity.
                if (!py::isinstance<Set>(other)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
                const Set& that = other.cast<const Set&>();
                // Locks orders the two mutexes, so comparing a with b on one thread and b with a
                // on another cannot deadlock. A set compared with itself locks once.
                Locks locks({set.lock().get(), that.lock().get()});
                set.requireAlive();
                that.requireAlive();
                CTerror error = CT_errorNone;
                CTint result = RYNkvs_Compare(set.handle(), that.handle(), &error);
                // A negative result is a failure, 0 means equal, and anything above means unequal.
                if (result < 0) raiseFor("cannot compare the sets", CT_statusFail, error);
                return py::bool_(result == 0);
            },
            "The deep comparison: the same keys, types and values in the same order, nested sets by content.")
        .def("__hash__", [](const Set&) -> py::object { throw py::type_error("unhashable type: 'pairset.Set'"); })
        .def(
            "copy",
            [](const Set& set) {
                // The copy is made before locking. No other thread knows it yet, so its own mutex
                // is not taken.
                auto copy = std::make_unique<Set>();
                std::lock_guard<std::mutex> guard(*set.lock());
                set.requireAlive();
                CTerror error = CT_errorNone;
                check("cannot copy the set", CTkvs_Copy(copy->handle(), set.handle(), &error), error);
                return copy;
            },
            "A new set, owned by the returned object, with deep copies of every pair.")
        .def("to_memory", &toMemory, "The memory image, as RYNkvs_WriteToMemory makes it (envelope included).")
        .def_static("from_memory", &fromMemory, py::arg("image"),
                    "A new set read from a memory image as to_memory() returns it. "
                    "Raises ReadError with the offset and key path where the read stopped.")
        .def("write_file", &writeFile, py::arg("path"),
             "Writes the file image to path (str, bytes or path-like). The file is replaced whole or left as "
             "it was; a symbolic link keeps pointing at the file it names, and the file keeps its permissions.")
        .def_static("read_file", &readFile, py::arg("path"),
                    "A new set read from the file image at path. Raises FileError (an OSError) when the file "
                    "cannot be read, ReadError with the offset and key path when its image is bad.")
        .def("to_json", &toJson, "The set in the library's JSON form (the form kvs json writes).")
        .def_static("from_json", &fromJson, py::arg("text"),
                    "A new set from the library's JSON form. Raises ReadError, with the key path where known.")
        .def(
            "display",
            [](const Set& set, bool masked) {
                // Python's stdout is flushed before the library writes, and C's stdout after it.
                // Output from the two buffers then appears in call order.
                py::module_::import("sys").attr("stdout").attr("flush")();
                {
                    std::lock_guard<std::mutex> guard(*set.lock());
                    set.requireAlive();
                    if (masked) PAIRSET_DisplayMasked(set.handle());
                    else RYNkvs_Display(set.handle());
                }
                std::fflush(stdout);
            },
            py::arg("masked") = false,
            "Appends the library's dump of the set to Logs/kvs_log.txt below the working folder (standard "
            "output when there is no Logs folder). masked=True shows secrets as ********.")
        .def(
            "as_text",
            [](const Set& set, const std::string& prefix) {
                std::lock_guard<std::mutex> guard(*set.lock());
                set.requireAlive();
                return asText(set, prefix);
            },
            py::arg("prefix") = "",
            "The pairs as the library renders them: \"prefix name = value ;\" per line.")
        .def("__repr__", [](const Set& set) {
            // Takes no lock: it reads liveness and the pair count at the moment of the call.
            return "<pairset.Set " + hexCode(set.handle()) + (set.owned() ? "" : " (nested)") +
                   (set.alive() ? " pairs=" + std::to_string(RYNkvs_GetNumPairs(set.handle())) : " destroyed") + ">";
        });

    // Counts live sets across the whole process, not just those this module made.
    m.def("live_sets", &RYNkvs_GetNumKVS, "The number of live sets in the process, nested sets included.");
    m.def("library_version", &PAIRSET_Version, "The version of the pairset library that is running.");
    py::list names;
    // The names come out in code order, since infos is keyed by code.
    for (const auto& entry : typeNames().infos) names.append(entry.second.name);
    m.attr("TYPE_NAMES") = py::tuple(names);
}
