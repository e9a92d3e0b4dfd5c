// SPDX-License-Identifier: MIT
// Reading a set image (layout in image_layout.h) into a set through the
// typed puts, on the set held for the whole read. Every count is checked against the bytes left before anything
// is allocated for it, so no image can make the reader allocate more than
// its own size could fill.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "core/allocation.h"
#include "core/registry.h"
#include "core/typed_values.h"
#include "image_layout.h"

namespace pairset::serialize {
namespace {

// A block reused record after record; it only grows. The values of a
// small set fit the first bytes, kept in place: no heap block at all.
class Scratch {
public:
    Scratch() = default;
    ~Scratch() {
        if (data_ != inPlace_) core::release(data_);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    // Keeps the contents; false when the block cannot grow.
    bool reserve(size_t bytes) {
        if (bytes <= capacity_) return true;
        const size_t wanted = bytes < 2 * capacity_ ? 2 * capacity_ : bytes;
        void* grown = nullptr;
        if (data_ == inPlace_) {
            grown = core::allocate(wanted);
            if (grown != nullptr) std::memcpy(grown, inPlace_, capacity_);
        } else {
            grown = core::reallocate(data_, wanted);
        }
        if (grown == nullptr) return false;
        data_ = static_cast<CTbyte*>(grown);
        capacity_ = wanted;
        return true;
    }
    CTbyte* bytes() const { return data_; }
    template <typename T>
    T* as() const {
        return reinterpret_cast<T*>(data_);
    }

private:
    static constexpr size_t kInPlaceBytes = 256;
    alignas(std::max_align_t) CTbyte inPlace_[kInPlaceBytes];
    CTbyte* data_ = inPlace_;
    size_t capacity_ = kInPlaceBytes;
};

// The sets a set record is read into, destroyed on every path unless their
// pair takes them over. One handle (a nested set) needs no heap block.
class NewSets {
public:
    NewSets() = default;
    explicit NewSets(CTint count)
        : handles_(count <= 1 ? &single_
                              : static_cast<CTkvs_ct*>(core::allocateZeroed(static_cast<size_t>(count), sizeof(CTkvs_ct)))),
          count_(count) {}
    ~NewSets() { destroyAll(); }
    NewSets(NewSets&& other) noexcept
        : handles_(other.handles_ == &other.single_ ? &single_ : other.handles_), single_(other.single_), count_(other.count_) {
        other.handles_ = nullptr;
    }
    NewSets& operator=(NewSets&& other) noexcept {
        if (this != &other) {
            destroyAll();
            single_ = other.single_;
            handles_ = other.handles_ == &other.single_ ? &single_ : other.handles_;
            count_ = other.count_;
            other.handles_ = nullptr;
        }
        return *this;
    }
    NewSets(const NewSets&) = delete;
    NewSets& operator=(const NewSets&) = delete;

    CTkvs_ct* handles() const { return handles_; }
    CTint count() const { return count_; }
    // The sets now belong to a pair: only the buffer goes.
    void handOver() {
        releaseBuffer();
        handles_ = nullptr;
    }
    // The sets die now.
    void destroy() { destroyAll(); }

private:
    void releaseBuffer() {
        if (handles_ != &single_) core::release(handles_);
    }
    void destroyAll() {
        if (handles_ == nullptr) return;
        for (CTint i = 0; i < count_; ++i) {
            CTerror ignored = CT_errorNone;
            if (handles_[i] != 0) CTkvs_Destroy(handles_[i], &ignored);
        }
        releaseBuffer();
        handles_ = nullptr;
    }

    CTkvs_ct* handles_ = nullptr;
    CTkvs_ct single_ = 0;
    CTint count_ = 0;
};

constexpr size_t kNoText = SIZE_MAX;
// A pair record's type, key and count.
constexpr size_t kRecordHeadBytes = 12;
// What a pair's value takes in its set beside the record, as a guess.
constexpr size_t kExpectedValueBytes = 16;
constexpr size_t kExpectedPairsAtMost = 64;

// A set being read, with the set record whose nested images are read into
// new sets one after another.
struct ReadLevel {
    ReadLevel(core::KvsSet& into, core::SetRef holder, int32_t pairs)
        : held(std::move(holder)), set(&into), pairsLeft(pairs) {}
    core::SetRef held;  // empty for the outermost set, which the caller holds
    core::KvsSet* set;
    int32_t pairsLeft;
    // The set record under way, while inSetRecord.
    bool inSetRecord = false;
    NewSets sets;
    CTsymbol key = 0;
    KvsType code = VT_Kvs;
    BodyLayout layout{};
    CTint units = 0;
    CTint next = 0;
    uint64_t start = 0;
};

// Nested images are read from a work stack on the heap, never by recursion:
// its memory grows only with levels that the image's own bytes describe.
class SetReader {
public:
    SetReader(ImageSource& source, const ImageForm& form, CTerror* error, ReadFailure* failure, int maxDepth)
        : source_(source), form_(form), error_(error), failure_(failure), maxDepth_(maxDepth) {}

    CTstatus readSet(core::KvsSet& kvs) {
        core::InPlaceRoomFor<ReadLevel> room;
        core::InPlaceVector<ReadLevel> stack{core::InPlaceAllocator<ReadLevel>(room)};
        CTstatus status = beginSet(stack, kvs, core::SetRef());
        while (status == CT_statusOK && !stack.empty()) {
            ReadLevel& level = stack.back();
            const int depth = static_cast<int>(stack.size()) - 1;
            if (level.inSetRecord) {
                status = level.next < level.units ? readNestedSet(stack) : endSetRecord(level, depth);
                continue;
            }
            if (level.pairsLeft <= 0) {
                stack.pop_back();
                *error_ = CT_errorNone;
                continue;
            }
            --level.pairsLeft;
            pathLength_ = depth;
            status = readRecord(level, depth);
        }
        if (status == CT_statusOK) return status;
        // Each set record around the failure ends with it, as its own would:
        // every level below the one that failed, and the one on top too
        // when the header of the nested image it began failed.
        const size_t enclosing = nestedHeaderFailed_ || stack.empty() ? stack.size() : stack.size() - 1;
        for (size_t i = enclosing; i-- > 0;) {
            status = setFailure(stack[i].layout, status, *error_);
        }
        return status;
    }

private:
    // Reads a set's header and pair count and makes it the level read next.
    CTstatus beginSet(core::InPlaceVector<ReadLevel>& stack, core::KvsSet& kvs, core::SetRef held) {
        pathLength_ = static_cast<int>(stack.size());
        nestedHeaderFailed_ = !stack.empty();
        CTbyte headerBytes[kHeaderSize];
        const CTbyte* header = next(headerBytes, sizeof headerBytes);
        if (header == nullptr) {
            // An input shorter than a header has none: the header rule.
            if (!stack.empty()) return badImage("the image ends inside the header text");
            note("the image ends inside the header text", taken_);
            *error_ = form_.badHeader;
            return CT_statusFail;
        }
        if (std::memcmp(header, kHeaderText, kHeaderSize) != 0) {
            note("the header text is not \"KVSET HEADER\"", taken_ - kHeaderSize);
            *error_ = form_.badHeader;
            return CT_statusFail;
        }
        uint32_t pairCount = 0;
        if (!take32(pairCount)) return badImage("the image ends before the pair count");
        // Room at once for the pairs of a small set and some of their values;
        // the count is the image's word, so a big one earns no more.
        const size_t expectedPairs = pairCount < kExpectedPairsAtMost ? pairCount : kExpectedPairsAtMost;
        core::expectBytes(kvs, expectedPairs * (sizeof(KvsPair) + kExpectedValueBytes));
        try {
            stack.emplace_back(kvs, std::move(held), static_cast<int32_t>(pairCount));
            if (path_.size() < stack.size()) path_.resize(stack.size());
        } catch (const std::bad_alloc&) {
            note("no memory for a nested set", taken_);
            *error_ = CT_errorNoMemory;
            return CT_statusFail;
        }
        nestedHeaderFailed_ = false;
        return CT_statusOK;
    }

    CTstatus readRecord(ReadLevel& level, int depth) {
        core::KvsSet& kvs = *level.set;
        recordStart_ = taken_;
        CTbyte headBytes[kRecordHeadBytes];
        const CTbyte* head = next(headBytes, sizeof headBytes);
        if (head == nullptr) return badImage("the image ends inside a record's type, key and count");
        const auto code = static_cast<int32_t>(loadLittle32(head));
        const CTsymbol key = loadLittle32(head + 4);
        const auto count = static_cast<int32_t>(loadLittle32(head + 8));
        path_[static_cast<size_t>(depth)] = PathStep{key, -1};
        pathLength_ = depth + 1;
        BodyLayout layout{};
        if (!findBodyLayout(code, form_, layout)) return CT_statusOK;  // no body: the next record follows
        CTint units = 1;
        if (layout.repeated) {
            const uint64_t least = static_cast<uint64_t>(count) * minimumUnitBytes(layout, form_);
            if (count < 0) return badImage("the element count is negative", recordStart_ + 8);
            if (!source_.holds(least)) {
                if (source_.outOfMemory()) return valuesNoMemory();
                return badImage("the element count needs more bytes than the image has left", recordStart_ + 8);
            }
            units = count;
        }
        const auto typeCode = static_cast<KvsType>(code);
        switch (layout.shape) {
            case UnitShape::Fixed: return readFixed(kvs, key, typeCode, layout, units);
            case UnitShape::Text: return readTexts(kvs, key, typeCode, layout, units);
            case UnitShape::Set: return beginSetRecord(level, key, typeCode, layout, units);
        }
        return CT_statusOK;
    }

    // The units are decoded straight into the buffer that the pair keeps.
    CTstatus readFixed(core::KvsSet& kvs, CTsymbol key, KvsType code, const BodyLayout& layout, CTint units) {
        const size_t imageBytes = static_cast<size_t>(units) * (4 + layout.imageWidth);
        const size_t storedBytes = static_cast<size_t>(units) * layout.storedWidth;
        const CTbyte* image = source_.view(imageBytes);
        if (image != nullptr) {
            taken_ += imageBytes;
        } else {
            if (!image_.reserve(imageBytes)) return valuesNoMemory();
            if (!take(image_.bytes(), imageBytes)) return badImage("the image ends inside the value");
            image = image_.bytes();
        }
        if (!layout.repeated) {
            // One scalar or range: its put keeps it inside the pair.
            CTbyte unit[sizeof(CTirange)];
            decodeFixedUnits(layout, image, 1, unit);
            return afterPut(core::putValue(kvs, key, code, unit, 1, error_));
        }
        if (storedBytes <= core::SetArena::kLargestChunk) {
            // Small enough for the set's own blocks: no buffer of its own.
            alignas(CTirange) CTbyte small[core::SetArena::kLargestChunk];
            decodeFixedUnits(layout, image, static_cast<size_t>(units), small);
            return afterPut(core::putValue(kvs, key, code, small, units, error_));
        }
        auto* stored = static_cast<CTbyte*>(core::allocate(storedBytes == 0 ? 1 : storedBytes));
        if (stored == nullptr) return valuesNoMemory();
        decodeFixedUnits(layout, image, static_cast<size_t>(units), stored);
        return afterPut(core::putFilledValue(kvs, key, code, stored, units, error_));
    }

    // The texts of a record lie one after another in texts_, each ending in
    // a zero unit of its own (whatever its last slot held); starts_ holds
    // where each begins, or kNoText for a count of 0.
    CTstatus readTexts(core::KvsSet& kvs, CTsymbol key, KvsType code, const BodyLayout& layout, CTint units) {
        if (!starts_.reserve(static_cast<size_t>(units) * sizeof(size_t))) return textNoMemory();
        size_t used = 0;
        for (CTint i = 0; i < units; ++i) {
            if (form_.textMark) {
                CTbyte mark;
                if (!take(&mark, 1)) return badImage("the image ends before a text");
            }
            uint32_t rawLength = 0;
            if (!take32(rawLength)) return badImage("the image ends before a text's character count");
            const auto length = static_cast<int32_t>(rawLength);
            if (length < 0) return badImage("the character count is negative", taken_ - 4);
            if (!source_.holds(static_cast<uint64_t>(length) * 4)) {
                if (source_.outOfMemory()) return textNoMemory();
                return badImage("the character count needs more bytes than the image has left", taken_ - 4);
            }
            starts_.as<size_t>()[i] = length == 0 ? kNoText : used;
            if (length == 0) continue;
            const auto slots = static_cast<size_t>(length);
            if (!texts_.reserve((used + slots + 1) * sizeof(CTchar))) return textNoMemory();
            const CTbyte* slotBytes = next(nullptr, slots * 4);
            if (slotBytes == nullptr) {
                if (!image_.reserve(slots * 4)) return textNoMemory();
                if (!take(image_.bytes(), slots * 4)) return badImage("the image ends inside a text");
                slotBytes = image_.bytes();
            }
            CTchar* text = texts_.as<CTchar>() + used;
            for (size_t j = 0; j < slots; ++j) text[j] = static_cast<CTchar>(loadLittle32(slotBytes + 4 * j));
            text[slots] = 0;
            used += slots + 1;
        }
        // The slot bytes are spent: the same block now holds the pointers.
        if (!image_.reserve(static_cast<size_t>(units) * sizeof(CTchar*))) return textNoMemory();
        const CTchar** texts = image_.as<const CTchar*>();
        for (CTint i = 0; i < units; ++i) {
            const size_t start = starts_.as<size_t>()[i];
            texts[i] = start == kNoText ? nullptr : texts_.as<CTchar>() + start;
        }
        // Stored text is 16-bit already: no guess at its width from its first unit.
        if (!layout.repeated) return afterPut(core::putValue(kvs, key, code, texts[0], 1, error_, core::TextWidth::Wide));
        return afterPut(core::putValue(kvs, key, code, texts, units, error_));
    }

    CTstatus beginSetRecord(ReadLevel& level, CTsymbol key, KvsType code, const BodyLayout& layout, CTint units) {
        NewSets sets(units);
        if (sets.handles() == nullptr) {
            note("no memory for a set array", recordStart_);
            return setFailure(layout, CT_statusFail, CT_errorNoMemory);
        }
        level.sets = std::move(sets);
        level.inSetRecord = true;
        level.key = key;
        level.code = code;
        level.layout = layout;
        level.units = units;
        level.next = 0;
        level.start = recordStart_;
        return CT_statusOK;
    }

    // The next unit of the set record on top: a set of none, or a nested
    // image read into a new set, which becomes the level read next.
    CTstatus readNestedSet(core::InPlaceVector<ReadLevel>& stack) {
        ReadLevel& level = stack.back();
        const int depth = static_cast<int>(stack.size()) - 1;
        const CTint i = level.next++;
        if (level.layout.repeated) path_[static_cast<size_t>(depth)].element = i;
        pathLength_ = depth + 1;
        uint32_t lead = 0;
        if (!take32(lead)) return badImage("the image ends before a nested set");
        if (level.layout.nullable && lead != kSetFollows) return CT_statusOK;
        if (depth >= maxDepth_) return badImage("nested sets lie deeper than the reader follows", taken_);
        CTkvs_ct* handles = level.sets.handles();
        CTstatus status = CTkvs_Create(&handles[i], error_);
        if (status != CT_statusOK) {
            handles[i] = 0;
            note("a nested set cannot be created", taken_);
            return setFailure(level.layout, status, *error_);
        }
        core::SetRef nested(handles[i]);
        // Only another thread destroying a handle it was never given
        // takes the new set away.
        if (!nested) return setFailure(level.layout, CT_statusFail, CT_errorBadKVS);
        core::KvsSet& into = *nested;
        return beginSet(stack, into, std::move(nested));
    }

    // Every nested set of the record on top is read: the pair takes them.
    CTstatus endSetRecord(ReadLevel& level, int depth) {
        recordStart_ = level.start;  // the nested reads moved it to their own records
        pathLength_ = depth + 1;
        level.inSetRecord = false;
        const CTstatus put =
            core::putOwnedSets(*level.set, level.key, level.code, level.sets.handles(), level.units, error_);
        if (put == CT_statusOK) {
            level.sets.handOver();
        } else {
            level.sets.destroy();
        }
        if (put != CT_statusOK && level.layout.repeated && form_.setArrayFailsNoMemory) {
            note("the library refused the value", recordStart_);
            return setFailure(level.layout, put, *error_);
        }
        return afterPut(put);
    }

    // A set record that fails ends the read with the failing step's status
    // and error, but the memory image reports a set array failing part-way
    // as CT_errorNoMemory.
    CTstatus setFailure(const BodyLayout& layout, CTstatus status, CTerror error) {
        if (layout.repeated && form_.setArrayFailsNoMemory) {
            *error_ = CT_errorNoMemory;
            return CT_statusFail;
        }
        *error_ = error;
        return status;
    }

    // The file image leaves a pair whose put refuses its value out and reads
    // on; a put without memory ends every read, or the pair would be lost
    // from a read reported as complete.
    CTstatus afterPut(CTstatus put) {
        if (put == CT_statusOK) return CT_statusOK;
        if (!form_.failedPutStops && *error_ != CT_errorNoMemory) return CT_statusOK;
        note("the library refused the value", recordStart_);
        return put;
    }

    bool take(CTbyte* out, size_t count) {
        if (!source_.take(out, count)) return false;
        taken_ += count;
        return true;
    }

    // The next count bytes: in place when the source is memory, else taken
    // into out (when out is null, nothing is taken).
    const CTbyte* next(CTbyte* out, size_t count) {
        if (const CTbyte* bytes = source_.view(count)) {
            taken_ += count;
            return bytes;
        }
        return out != nullptr && take(out, count) ? out : nullptr;
    }

    bool take32(uint32_t& value) {
        CTbyte bytes[4];
        const CTbyte* at = next(bytes, sizeof bytes);
        if (at == nullptr) return false;
        value = loadLittle32(at);
        return true;
    }

    // The innermost failure is noted first; the enclosing records keep it.
    void note(const char* reason, uint64_t offset) {
        if (failure_ == nullptr || failure_->reason != nullptr) return;
        failure_->reason = reason;
        failure_->offset = offset;
        failure_->depth = static_cast<size_t>(pathLength_);
        failure_->pathLength = std::min(failure_->depth, kKeptPathSteps);
        std::copy(path_.begin(), path_.begin() + static_cast<std::ptrdiff_t>(failure_->pathLength), failure_->path);
    }

    // A failed take leaves taken_ at the field that did not fit.
    CTstatus badImage(const char* reason) { return badImage(reason, taken_); }

    CTstatus badImage(const char* reason, uint64_t offset) {
        note(reason, offset);
        *error_ = CT_errorBadImage;
        return CT_statusFail;
    }

    CTstatus valuesNoMemory() {
        note("no memory for the values", recordStart_);
        *error_ = CT_errorNoMemory;
        return CT_statusFail;
    }

    CTstatus textNoMemory() {
        note("no memory for a text", recordStart_);
        *error_ = form_.textNoMemory;
        return CT_statusFail;
    }

    ImageSource& source_;
    const ImageForm& form_;
    CTerror* error_;
    ReadFailure* failure_;
    int maxDepth_;
    uint64_t taken_ = 0;        // bytes read from the image so far
    uint64_t recordStart_ = 0;  // where the current record began
    // One step per level read so far.
    core::InPlaceRoomFor<PathStep> pathRoom_;
    core::InPlaceVector<PathStep> path_{core::InPlaceAllocator<PathStep>(pathRoom_)};
    int pathLength_ = 0;
    bool nestedHeaderFailed_ = false;  // the last failure was a nested image's header
    Scratch image_;   // the image bytes of the current record's units
    Scratch texts_;
    Scratch starts_;
};

}  // namespace

namespace {

LastRead& thisThreadsLastRead() {
    thread_local LastRead last;
    return last;
}

}  // namespace

CTstatus readSetImage(ImageSource& source, const ImageForm& form, CTkvs_ct kvs, CTerror* error, int maxDepth) {
    const core::SetRef set(kvs);
    if (!set || !core::hasValidSignature(*set)) {
        *error = CT_errorBadKVS;
        return CT_statusFail;
    }
    *error = CT_errorNone;
    LastRead& last = startRead(&form);
    SetReader reader(source, form, error, &last.failure, maxDepth);
    const CTstatus status = reader.readSet(*set);
    last.failed = status != CT_statusOK;
    last.error = *error;
    return status;
}

const LastRead& lastReadOnThisThread() { return thisThreadsLastRead(); }

LastRead& startRead(const ImageForm* form) {
    LastRead& last = thisThreadsLastRead();
    last.failed = false;
    last.error = CT_errorNone;
    last.form = form;
    last.failure.reason = nullptr;
    last.failure.offset = 0;
    last.failure.pathLength = 0;
    last.failure.depth = 0;
    return last;
}

}  // namespace pairset::serialize
