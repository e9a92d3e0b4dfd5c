// SPDX-License-Identifier: MIT
// pairset_ext.h: thin entry points over the library's own table of types,
// image reader and writer, file replacement and display.
#include "pairset_ext.h"

#include <cstring>
#include <new>
#include <vector>

#include "core/allocation.h"
#include "core/typed_values.h"
#include "core/value_types.h"
#include "diagnostics/display.h"
#include "objects/option_set_display.h"
#include "platform.h"
#include "serialize/image_layout.h"
#include "serialize/stream_image.h"
#include "utf16_utf8.h"

namespace {

using pairset::core::ValueKind;
using pairset::core::ValueType;
namespace serialize = pairset::serialize;

// The cast of type->kind in PAIRSET_GetTypeInfo relies on these kinds having the same numbers; if
// the table's kinds are renumbered or reordered, the build stops here instead of handing callers
// the wrong kind.
static_assert(static_cast<int>(ValueKind::Scalar) == PAIRSET_KindScalar &&
                  static_cast<int>(ValueKind::Range) == PAIRSET_KindRange &&
                  static_cast<int>(ValueKind::NestedSet) == PAIRSET_KindNestedSet &&
                  static_cast<int>(ValueKind::String) == PAIRSET_KindString &&
                  static_cast<int>(ValueKind::Array) == PAIRSET_KindArray &&
                  static_cast<int>(ValueKind::SetArray) == PAIRSET_KindSetArray &&
                  static_cast<int>(ValueKind::StringArray) == PAIRSET_KindStringArray,
              "the public kinds follow the table's");

// Maps the public form constant to its image layout; any other value gives nullptr, which every
// caller answers with CT_errorBadArgument before touching the bytes.
const serialize::ImageForm* imageForm(CTint form) {
    switch (form) {
        case PAIRSET_FORM_FILE: return &serialize::kFileForm;
        case PAIRSET_FORM_MEMORY: return &serialize::kMemoryForm;
        default: return nullptr;
    }
}

// Reads from the caller's bytes with position_ never passing length_, so length_ - position_
// cannot underflow and each bound check avoids the overflow that position_ + count could cause.
// For example, length 10, position 8 and count 4 fail because 4 > 2, and nothing is consumed.
class ByteSource final : public serialize::ImageSource {
public:
    ByteSource(const CTbyte* base, size_t length) : base_(base), length_(length) {}
    bool take(CTbyte* out, size_t count) override {
        if (count > length_ - position_) return false;
        // A zero count skips memcpy, because base_ may be null when the length is 0 and memcpy
        // must not be given a null pointer even for zero bytes.
        if (count != 0) std::memcpy(out, base_ + position_, count);
        position_ += count;
        return true;
    }
    // The count is 64-bit, so a size read from the image is compared whole rather than cut down to
    // size_t first.
    bool holds(uint64_t count) override { return count <= length_ - position_; }
    // Hands out a pointer into the caller's own bytes and advances past them; the pointer lives as
    // long as those bytes do.
    const CTbyte* view(size_t count) override {
        if (count > length_ - position_) return nullptr;
        const CTbyte* bytes = base_ + position_;
        position_ += count;
        return bytes;
    }
    // PAIRSET_ReadImage reports this as the bytes used, on failure as well as on success.
    size_t position() const { return position_; }

private:
    const CTbyte* base_;
    size_t length_;
    size_t position_ = 0;
};

// UTF-8 byte sinks for utf16ToUtf8: one that only counts, one that writes
// where it was told there is room.
class ByteCounter {
public:
    using value_type = char;
    void push_back(char) { ++size_; }
    size_t size() const { return size_; }

private:
    size_t size_ = 0;
};

// Has no bound of its own: PAIRSET_GetStringUtf8 first measures with ByteCounter and checks the
// room before it uses this.
class ByteWriter {
public:
    using value_type = char;
    explicit ByteWriter(char* out) : out_(out) {}
    void push_back(char byte) { *out_++ = byte; }

private:
    char* out_;
};

// Callers check that error is non-null before they use this.
CTstatus fail(CTerror* error, CTerror code) {
    *error = code;
    return CT_statusFail;
}

}  // namespace

extern "C" {

PAIRSET_API const char* PAIRSET_Version(void) { return PAIRSET_VERSION_STRING; }

PAIRSET_API CTstatus PAIRSET_PutStringUtf16(CTkvs_ct kvs, CTsymbol key, const CTchar* text, CTerror* error) {
    return pairset::core::putValue(kvs, key, VT_String, text, 1, error, pairset::core::TextWidth::Wide);
}

// A null error fails with no detail, since there is nowhere to put one. A null text goes to the
// UTF-16 entry point, so both treat it alike.
PAIRSET_API CTstatus PAIRSET_PutStringUtf8(CTkvs_ct kvs, CTsymbol key, const char* text, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    if (text == nullptr) return PAIRSET_PutStringUtf16(kvs, key, nullptr, error);
    try {
        pairset::core::Utf16Text units;
        // strlen stops the input at the first NUL. Invalid UTF-8 stores nothing and gives
        // CT_errorInvalidValue.
        if (!utf::utf8ToUtf16(text, std::strlen(text), units)) return fail(error, CT_errorInvalidValue);
        return pairset::core::putValue(kvs, key, VT_String, units.c_str(), 1, error, pairset::core::TextWidth::Wide);
    } catch (const std::bad_alloc&) {
        return fail(error, CT_errorNoStringMemory);
    }
}

// Works in two passes over the stored text: one to count the UTF-8 bytes and one to write them.
// *length is cleared first so it holds 0 after any failure.
PAIRSET_API CTstatus PAIRSET_GetStringUtf8(CTkvs_ct kvs, CTsymbol key, char* buffer, size_t size, size_t* length,
                                           CTerror* error) {
    if (length != nullptr) *length = 0;
    if (error == nullptr) return CT_statusFail;
    // A null buffer with size 0 is the measure-only call.
    if (buffer == nullptr && size != 0) return fail(error, CT_errorBadArgument);
    CTstring text = nullptr;
    const CTstatus status = CTkvs_GetString(kvs, key, &text, error);
    if (status != CT_statusOK) return status;
    // Measured first, so that a buffer too small is never written.
    ByteCounter bytes;
    // A stored null text counts as 0 bytes and comes out as an empty string.
    if (text != nullptr && !utf::utf16ToUtf8(text, bytes)) return fail(error, CT_errorInvalidValue);
    if (length != nullptr) *length = bytes.size();
    if (buffer == nullptr) return CT_statusOK;
    // The size must leave one byte for the terminator. For example, "héllo" is 6 bytes: a size of
    // 6 fails and a size of 7 succeeds.
    if (size <= bytes.size()) return fail(error, CT_errorBadArgument);
    ByteWriter out(buffer);
    // The result is not checked because the same text already converted in the counting pass.
    if (text != nullptr) utf::utf16ToUtf8(text, out);
    buffer[bytes.size()] = '\0';
    return CT_statusOK;
}

PAIRSET_API CTbool PAIRSET_GetTypeInfo(CTint code, PAIRSET_TypeInfo* info) {
    const ValueType* type = pairset::core::findValueType(code);
    // The code is looked up first, so an unknown code fails the same way whether info is null or
    // not.
    if (type == nullptr || info == nullptr) return CT_boolFalse;
    info->code = code;
    info->name = type->codeName;
    info->elementWidth = type->elementWidth;
    info->kind = static_cast<PAIRSET_ValueKind>(type->kind);
    return CT_boolTrue;
}

PAIRSET_API CTstatus PAIRSET_GetValue(CTkvs_ct kvs, CTsymbol key, CTint code, void* value, CTint* count,
                                      CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    const ValueType* type = pairset::core::findValueType(code);
    // Array kinds report their element count through count, so it is required for them.
    if (type == nullptr || value == nullptr || (pairset::core::isArrayKind(type->kind) && count == nullptr)) {
        return fail(error, CT_errorBadArgument);
    }
    return pairset::core::getValue(kvs, key, type->code, value, count, error);
}

PAIRSET_API CTstatus PAIRSET_PutValue(CTkvs_ct kvs, CTsymbol key, CTint code, const void* value, CTint count,
                                      CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    const ValueType* type = pairset::core::findValueType(code);
    if (type == nullptr) return fail(error, CT_errorBadArgument);
    // Only a text and an empty array may be given as no value at all.
    const bool mayBeNull =
        type->kind == ValueKind::String || type->putRefusesEmpty || (pairset::core::isArrayKind(type->kind) && count == 0);
    if (value == nullptr && !mayBeNull) return fail(error, CT_errorBadArgument);
    return pairset::core::putValue(kvs, key, type->code, value, count, error, pairset::core::TextWidth::Wide);
}

PAIRSET_API CTstatus PAIRSET_ReadImage(CTkvs_ct kvs, CTint form, const CTbyte* bytes, size_t length, CTint maxDepth,
                                       size_t* used, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    if (used != nullptr) *used = 0;
    const serialize::ImageForm* layout = imageForm(form);
    // A maxDepth of 0 means any depth, and a negative depth is refused. Null bytes are accepted
    // only with a length of 0.
    if (layout == nullptr || maxDepth < 0 || (bytes == nullptr && length != 0)) {
        return fail(error, CT_errorBadArgument);
    }
    ByteSource source(bytes, length);
    const CTstatus status =
        serialize::readSetImage(source, *layout, kvs, error, maxDepth == 0 ? serialize::kAnyNestingDepth : maxDepth);
    // On failure this is where reading stopped.
    if (used != nullptr) *used = source.position();
    return status;
}

// Clears *bytes and *length first, so a failed call never leaves a stale block behind. On success
// the caller receives buffer.block and its used length.
PAIRSET_API CTstatus PAIRSET_WriteImage(CTkvs_ct kvs, CTint form, CTbyte** bytes, size_t* length, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    const serialize::ImageForm* layout = imageForm(form);
    if (layout == nullptr || bytes == nullptr || length == nullptr) return fail(error, CT_errorBadArgument);
    *bytes = nullptr;
    *length = 0;
    GrowableBuffer buffer{nullptr, 0, 0};
    BufferSink sink(buffer);
    const CTstatus status = serialize::writeSetImage(sink, *layout, kvs, error);
    if (status != CT_statusOK) {
        // The partly written block is released here, so no bytes escape on failure.
        pairset::core::release(buffer.block);
        // The buffer refusing bytes is the only way this sink fails.
        if (*error == layout->writeFailed) *error = CT_errorNoMemory;
        return status;
    }
    *bytes = buffer.block;
    *length = buffer.used;
    return CT_statusOK;
}

// Reports the record of the last read on the calling thread. A null form in that record stands for
// a JSON read.
PAIRSET_API CTbool PAIRSET_GetLastReadFailure(PAIRSET_ReadFailure* detail) {
    const serialize::LastRead& last = serialize::lastReadOnThisThread();
    if (detail == nullptr || !last.failed) return CT_boolFalse;
    detail->error = last.error;
    detail->form = last.form == nullptr                 ? PAIRSET_FORM_JSON
                   : last.form == &serialize::kFileForm ? PAIRSET_FORM_FILE
                                                        : PAIRSET_FORM_MEMORY;
    detail->reason = last.failure.reason;
    detail->offset = last.failure.offset;
    // A path of zero steps is given as null rather than as a pointer to unused steps.
    detail->path = last.failure.pathLength == 0 ? nullptr : last.failure.path;
    detail->pathLength = last.failure.pathLength;
    detail->depth = last.failure.depth;
    return CT_boolTrue;
}

PAIRSET_API CTstatus PAIRSET_WriteFileBytes(const char* path, const void* bytes, size_t length, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    if (path == nullptr || (bytes == nullptr && length != 0)) return fail(error, CT_errorBadArgument);
    pairset::platform::FileReplacement file;
    std::FILE* stream = file.open(path, "wb");
    // The replacement says whether memory ran out, and that case is reported separately from a
    // failure to open.
    if (stream == nullptr) return fail(error, file.ranOutOfMemory() ? CT_errorNoMemory : CT_errorOpenFailed);
    if (!file.commit(bytes, length)) return fail(error, file.ranOutOfMemory() ? CT_errorNoMemory : CT_errorOpenFailed);
    *error = CT_errorNone;
    return CT_statusOK;
}

PAIRSET_API CTstatus PAIRSET_WriteImageFile(CTkvs_ct kvs, const char* path, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    if (path == nullptr) return fail(error, CT_errorBadArgument);
    *error = ValidateKVS(kvs);
    if (*error != CT_errorNone) return CT_statusFail;
    // The library's own file writer: replaced whole, or written in place
    // from an image complete in memory.
    bool opened = false;
    return kvs_WriteToFile(path, kvs, error, opened);
}

PAIRSET_API CTbool PAIRSET_IsSecretKey(CTsymbol key) {
    const pairset::diagnostics::DisplayOptions options = pairset::objects::optionSetDisplayOptions();
    // True only when masking is switched on and the key is the one masked.
    return options.maskKey && key == options.maskedKey ? CT_boolTrue : CT_boolFalse;
}

PAIRSET_API void PAIRSET_DisplayMasked(CTkvs_ct kvs) {
    // Uses the same display options that PAIRSET_IsSecretKey reads.
    pairset::diagnostics::displaySet(kvs, pairset::objects::optionSetDisplayOptions());
}

}  // extern "C"
