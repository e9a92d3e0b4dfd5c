// SPDX-License-Identifier: MIT
// Walking an image in the caller's bytes (pairset_ext.h): one check of the
// whole image, with the readers' record descriptions and failure detail,
// then every value read where it lies.
#include <algorithm>
#include <cstring>
#include <new>

#include "core/allocation.h"
#include "core/kvs_set.h"
#include "core/value_types.h"
#include "pairset_ext.h"
#include "serialize/image_layout.h"

namespace {

namespace serialize = pairset::serialize;
using serialize::BodyLayout;
using serialize::ImageForm;
using serialize::loadLittle32;
using serialize::UnitShape;

// A record head is three little-endian 32-bit words: type code, key and count.
constexpr size_t kRecordHeadBytes = 12;
// A set image opens with the header text followed by a 32-bit pair count.
constexpr size_t kSetHeadBytes = serialize::kHeaderSize + 4;

const ImageForm* imageForm(CTint form) {
    switch (form) {
        case PAIRSET_FORM_FILE: return &serialize::kFileForm;
        case PAIRSET_FORM_MEMORY: return &serialize::kMemoryForm;
        default: return nullptr;
    }
}

// The error of the put a reader makes for a record, CT_errorNone when the
// put takes the value. Only these refusals depend on the image's bytes.
CTerror putRefusal(int32_t code, CTsymbol key, int32_t count) {
    // A VT_Error record is checked as VT_Symbol. The empty check comes before the key check, so an
    // empty array with a bad key reports CT_errorBadArgument.
    const pairset::core::ValueType* type = pairset::core::findValueType(code == VT_Error ? VT_Symbol : code);
    if (type->putRefusesEmpty && count == 0) return CT_errorBadArgument;
    if (!pairset::core::isValidKey(key)) return CT_errorBadKey;
    return CT_errorNone;
}

// The bytes of a text unit's head: the memory image's mark, the unit count.
size_t textHeadBytes(const ImageForm& form) { return (form.textMark ? 1 : 0) + 4; }

// A set being checked, and the set record under way in it.
struct ScanLevel {
    // Records of this set not yet read.
    int32_t pairsLeft = 0;
    // Set while the units of a set record are taken, one per turn of the loop in scanLevels.
    bool inSetRecord = false;
    BodyLayout layout{};
    // Key, layout and unit count are kept so that endSetRecord can make the put check after the
    // last unit.
    CTsymbol key = 0;
    int32_t units = 0;
    // Index of the next unit of the set record.
    int32_t next = 0;
    // Where the set record's head began, restored as recordStart_ so that failure offsets name the
    // record.
    size_t start = 0;
};

// Room in place for the levels of images nested up to 32 deep: the vectors
// grow through 1, 2, 4 ... 32 elements inside it.
template <typename T>
class DeepRoom final : public pairset::core::InPlaceRoom {
public:
    DeepRoom() : InPlaceRoom(bytes_, sizeof bytes_) {}

private:
    // 63 elements is 1+2+4+8+16+32, the sum of every capacity that growth passes through on the
    // way to 32.
    alignas(T) unsigned char bytes_[63 * sizeof(T)];
};

// One set image checked as the reader reads it, from the same record
// descriptions, with nothing put anywhere: the same failures in the same
// order, with the same errors and detail. Nested images are followed on a
// work stack, never by recursion. Without a failure record it only finds
// where a sound image ends.
class ImageScan {
public:
    // position_ starts at start, and every failure offset is counted from start rather than from
    // the beginning of bytes.
    ImageScan(const CTbyte* bytes, size_t length, size_t start, const ImageForm& form, int maxDepth,
              serialize::ReadFailure* failure)
        : bytes_(bytes), length_(length), start_(start), position_(start), form_(form),
          layouts_(serialize::layoutTable(form)), maxDepth_(maxDepth), failure_(failure) {}

    // Allocation for the level stack or the path can throw; a nested set that finds no room ends
    // the scan with CT_errorNoMemory.
    CTstatus scanSet() {
        try {
            return scanLevels();
        } catch (const std::bad_alloc&) {
            note("no memory for a nested set", taken());
            error_ = CT_errorNoMemory;
            return CT_statusFail;
        }
    }
    size_t position() const { return position_; }
    CTerror error() const { return error_; }

private:
    using Levels = pairset::core::InPlaceVector<ScanLevel>;

    // Each turn of the loop does one of three things: it takes one unit of a set record, drops a
    // finished set, or reads one record. For example, one VT_Kvs pair holding an empty set is
    // handled as follows. beginSet pushes a level with 1 pair. record opens the set record.
    // nestedSet reads the lead and pushes a level with 0 pairs, and the next turn drops it. next
    // equals units, so endSetRecord runs. The outer level then has 0 pairs left and is dropped,
    // the stack is empty, and the result is OK.
    CTstatus scanLevels() {
        DeepRoom<ScanLevel> room;
        Levels stack{pairset::core::InPlaceAllocator<ScanLevel>(room)};
        CTstatus status = beginSet(stack);
        while (status == CT_statusOK && !stack.empty()) {
            ScanLevel& level = stack.back();
            const int depth = static_cast<int>(stack.size()) - 1;
            if (level.inSetRecord) {
                status = level.next < level.units ? nestedSet(stack) : endSetRecord(level, depth);
                continue;
            }
            if (level.pairsLeft <= 0) {
                stack.pop_back();
                continue;
            }
            --level.pairsLeft;
            pathLength_ = depth;
            status = record(level, depth);
        }
        if (status == CT_statusOK) {
            error_ = CT_errorNone;
            return status;
        }
        // The set records around the failure end with it, as the reader's do.
        const size_t enclosing = nestedHeaderFailed_ || stack.empty() ? stack.size() : stack.size() - 1;
        for (size_t i = enclosing; i-- > 0;) status = setFailure(stack[i].layout, status, error_);
        return status;
    }

    // pathLength_ is the depth of the set about to start. nestedHeaderFailed_ stays set only if
    // this header fails. A short header at the top gives the form's badHeader error; inside a
    // nested set it gives CT_errorBadImage.
    CTstatus beginSet(Levels& stack) {
        pathLength_ = static_cast<int>(stack.size());
        nestedHeaderFailed_ = !stack.empty();
        if (left() < serialize::kHeaderSize) {
            if (!stack.empty()) return badImage("the image ends inside the header text");
            note("the image ends inside the header text", taken());
            error_ = form_.badHeader;
            return CT_statusFail;
        }
        const CTbyte* header = bytes_ + position_;
        position_ += serialize::kHeaderSize;
        if (std::memcmp(header, serialize::kHeaderText, serialize::kHeaderSize) != 0) {
            // The offset points back to the start of the header text.
            note("the header text is not \"KVSET HEADER\"", taken() - serialize::kHeaderSize);
            error_ = form_.badHeader;
            return CT_statusFail;
        }
        uint32_t pairCount = 0;
        if (!take32(pairCount)) return badImage("the image ends before the pair count");
        ScanLevel level;
        // A count above INT32_MAX turns negative here, and the loop then drops the level at once
        // because pairsLeft <= 0.
        level.pairsLeft = static_cast<int32_t>(pairCount);
        stack.push_back(level);
        // The path grows to one step per level, and only when failures are recorded.
        if (checking() && path_.size() < stack.size()) path_.resize(stack.size());
        nestedHeaderFailed_ = false;
        return CT_statusOK;
    }

    CTstatus record(ScanLevel& level, int depth) {
        // Saved so that failures inside the body point at the record's head.
        recordStart_ = position_;
        if (left() < kRecordHeadBytes) return badImage("the image ends inside a record's type, key and count");
        const CTbyte* head = bytes_ + position_;
        position_ += kRecordHeadBytes;
        const auto code = static_cast<int32_t>(loadLittle32(head));
        const CTsymbol key = loadLittle32(head + 4);
        const auto count = static_cast<int32_t>(loadLittle32(head + 8));
        if (checking()) path_[static_cast<size_t>(depth)] = PAIRSET_PathStep{key, -1};
        pathLength_ = depth + 1;
        const BodyLayout* known = serialize::findBodyLayout(code, layouts_);
        // A type code with no body layout consumes only its 12-byte head, and the next record is
        // read straight after it.
        if (known == nullptr) return CT_statusOK;
        const BodyLayout& layout = *known;
        int32_t units = 1;
        if (layout.repeated) {
            // least is computed before the sign check, but the negative case is reported first.
            // Both offsets point at the count field, 8 bytes into the head. For example, a count
            // of 3 with a minimum of 8 bytes per unit needs 24 bytes left.
            const uint64_t least = static_cast<uint64_t>(count) * serialize::minimumUnitBytes(layout, form_);
            if (count < 0) return badImage("the element count is negative", recordStart_ + 8 - start_);
            if (least > left()) {
                return badImage("the element count needs more bytes than the image has left", recordStart_ + 8 - start_);
            }
            units = count;
        }
        switch (layout.shape) {
            case UnitShape::Fixed: {
                // Each unit takes 4 bytes plus imageWidth. For example, 3 units with imageWidth 4
                // take 24 bytes.
                const size_t bytes = static_cast<size_t>(units) * (4 + layout.imageWidth);
                if (bytes > left()) return badImage("the image ends inside the value");
                position_ += bytes;
                return afterPut(code, key, count);
            }
            // Each unit is an optional 1-byte mark, a 32-bit character count, then 4 bytes per
            // character. The offset taken() - 4 points at the count.
            case UnitShape::Text: {
                for (int32_t i = 0; i < units; ++i) {
                    if (form_.textMark) {
                        if (left() < 1) return badImage("the image ends before a text");
                        ++position_;
                    }
                    uint32_t rawLength = 0;
                    if (!take32(rawLength)) return badImage("the image ends before a text's character count");
                    const auto length = static_cast<int32_t>(rawLength);
                    if (length < 0) return badImage("the character count is negative", taken() - 4);
                    if (static_cast<uint64_t>(length) * 4 > left()) {
                        return badImage("the character count needs more bytes than the image has left", taken() - 4);
                    }
                    position_ += static_cast<size_t>(length) * 4;
                }
                return afterPut(code, key, count);
            }
            // The body is not read here: the record waits on the level, and nestedSet takes its
            // units one turn at a time.
            case UnitShape::Set:
                level.inSetRecord = true;
                level.layout = layout;
                level.key = key;
                level.units = units;
                level.next = 0;
                level.start = recordStart_;
                return CT_statusOK;
        }
        return CT_statusOK;
    }

    // The element index goes into the path only for set arrays. For nullable layouts, a lead other
    // than kSetFollows means no set, and the unit is just those 4 bytes.
    CTstatus nestedSet(Levels& stack) {
        ScanLevel& level = stack.back();
        const int depth = static_cast<int>(stack.size()) - 1;
        const int32_t i = level.next++;
        if (checking() && level.layout.repeated) path_[static_cast<size_t>(depth)].element = i;
        pathLength_ = depth + 1;
        uint32_t lead = 0;
        if (!take32(lead)) return badImage("the image ends before a nested set");
        if (level.layout.nullable && lead != serialize::kSetFollows) return CT_statusOK;
        // depth is the level that holds the record, so the nested set would sit at depth + 1. With
        // maxDepth_ 1, a set inside the top set is followed, but one inside that is refused.
        if (depth >= maxDepth_) return badImage("nested sets lie deeper than the reader follows", taken());
        return beginSet(stack);
    }

    CTstatus endSetRecord(ScanLevel& level, int depth) {
        recordStart_ = level.start;
        pathLength_ = depth + 1;
        level.inSetRecord = false;
        const int32_t code = level.layout.repeated ? VT_KvsArray : VT_Kvs;
        // In forms where setArrayFailsNoMemory is set, a set array that the put would refuse is
        // reported as CT_errorNoMemory rather than as the refusal itself.
        if (checking() && level.layout.repeated && form_.setArrayFailsNoMemory &&
            putRefusal(code, level.key, level.units) != CT_errorNone) {
            note("the library refused the value", recordStart_ - start_);
            return setFailure(level.layout, CT_statusFail, CT_errorNoMemory);
        }
        return afterPut(code, level.key, level.units);
    }

    // In such forms, any failure inside or about a set array becomes CT_errorNoMemory with a
    // failing status, even a warning.
    CTstatus setFailure(const BodyLayout& layout, CTstatus status, CTerror error) {
        if (layout.repeated && form_.setArrayFailsNoMemory) {
            error_ = CT_errorNoMemory;
            return CT_statusFail;
        }
        error_ = error;
        return status;
    }

    // A file image leaves a refused pair out and reads on; an image that
    // was checked before holds no refused pair that stops a read.
    CTstatus afterPut(int32_t code, CTsymbol key, int32_t count) {
        // A bad key gives CT_statusWarning, but the loop in scanLevels stops on any status other
        // than OK, so the scan ends there too.
        if (!form_.failedPutStops || !checking()) return CT_statusOK;
        const CTerror refusal = putRefusal(code, key, count);
        if (refusal == CT_errorNone) return CT_statusOK;
        note("the library refused the value", recordStart_ - start_);
        error_ = refusal;
        return refusal == CT_errorBadKey ? CT_statusWarning : CT_statusFail;
    }

    bool checking() const { return failure_ != nullptr; }
    size_t left() const { return length_ - position_; }
    uint64_t taken() const { return position_ - start_; }

    // Consumes the 4 bytes only when all of them are there.
    bool take32(uint32_t& value) {
        if (left() < 4) return false;
        value = loadLittle32(bytes_ + position_);
        position_ += 4;
        return true;
    }

    void note(const char* reason, uint64_t offset) {
        // Only the first failure is kept, because a later note finds reason already set.
        if (failure_ == nullptr || failure_->reason != nullptr) return;
        failure_->reason = reason;
        failure_->offset = offset;
        failure_->depth = static_cast<size_t>(pathLength_);
        // depth holds the full depth, while the copied path is cut to kKeptPathSteps.
        failure_->pathLength = std::min(failure_->depth, serialize::kKeptPathSteps);
        std::copy(path_.begin(), path_.begin() + static_cast<std::ptrdiff_t>(failure_->pathLength), failure_->path);
    }

    CTstatus badImage(const char* reason) { return badImage(reason, taken()); }
    CTstatus badImage(const char* reason, uint64_t offset) {
        note(reason, offset);
        error_ = CT_errorBadImage;
        return CT_statusFail;
    }

    const CTbyte* bytes_;
    size_t length_;
    size_t start_;
    size_t position_;
    const ImageForm& form_;
    const serialize::LayoutTable& layouts_;
    int maxDepth_;
    serialize::ReadFailure* failure_;
    CTerror error_ = CT_errorNone;
    size_t recordStart_ = 0;
    DeepRoom<PAIRSET_PathStep> pathRoom_;
    // Members are built in the order they are declared, so pathRoom_ exists before path_ takes its
    // allocator.
    pairset::core::InPlaceVector<PAIRSET_PathStep> path_{pairset::core::InPlaceAllocator<PAIRSET_PathStep>(pathRoom_)};
    int pathLength_ = 0;
    bool nestedHeaderFailed_ = false;
};

// Where the sound set image that begins at position ends; false only when
// there is no memory for its levels.
bool passOverSet(const PAIRSET_ImageWalker& walker, size_t position, size_t& end) {
    // The image was checked whole: no field lies past its bytes, whose
    // length therefore need not be known again.
    ImageScan scan(walker.bytes_, SIZE_MAX, position, *imageForm(walker.form_), serialize::kAnyNestingDepth, nullptr);
    // The scan has no failure record, so it only moves position_ past the image.
    if (scan.scanSet() != CT_statusOK) return false;
    end = scan.position();
    return true;
}

// Where units set units that begin at position end.
bool passOverSetUnits(const PAIRSET_ImageWalker& walker, const BodyLayout& layout, CTint units, size_t& position) {
    for (CTint i = 0; i < units; ++i) {
        // Leads are read without a bound check because the whole image was checked by
        // PAIRSET_WalkImage.
        const uint32_t lead = loadLittle32(walker.bytes_ + position);
        position += 4;
        if (layout.nullable && lead != serialize::kSetFollows) continue;
        if (!passOverSet(walker, position, position)) return false;
    }
    return true;
}

struct RecordHead {
    int32_t code;
    CTsymbol key;
    int32_t count;
    bool known;
    BodyLayout layout;
    CTint units;
};

// An unknown code leaves the default layout. units takes the count only for repeated layouts, and
// is 1 otherwise.
RecordHead recordHead(const PAIRSET_ImageWalker& walker, size_t position) {
    const CTbyte* head = walker.bytes_ + position;
    RecordHead record{static_cast<int32_t>(loadLittle32(head)), loadLittle32(head + 4),
                      static_cast<int32_t>(loadLittle32(head + 8)), false, BodyLayout{}, 0};
    const BodyLayout* layout = serialize::findBodyLayout(record.code, serialize::layoutTable(*imageForm(walker.form_)));
    record.known = layout != nullptr;
    if (record.known) record.layout = *layout;
    record.units = record.layout.repeated ? record.count : 1;
    return record;
}

// The walk of the pairs of the set image that begins at position.
PAIRSET_ImageWalker setWalker(const PAIRSET_ImageWalker& from, size_t position) {
    // position is where the header text begins. The pair count follows it, and the first record
    // follows the count.
    const auto pairs = static_cast<CTint>(loadLittle32(from.bytes_ + position + serialize::kHeaderSize));
    return PAIRSET_ImageWalker{from.bytes_, position + kSetHeadBytes, pairs, from.form_, VT_Kvs, 0};
}

PAIRSET_ImageWalker noPairs(const CTbyte* bytes, CTint form) {
    // left_ 0 makes every next call answer CT_errorNoMorePairs.
    return PAIRSET_ImageWalker{bytes, 0, 0, form, VT_Kvs, 0};
}

PAIRSET_ImageWalker elementsWalker(const PAIRSET_ImageWalker& from, size_t position, CTint units, CTint code) {
    // code_ decides which next function nextOf accepts this walker for.
    return PAIRSET_ImageWalker{from.bytes_, position, units, from.form_, code, 0};
}

CTstatus fail(CTerror* error, CTerror code) {
    *error = code;
    return CT_statusFail;
}

// A nested image that the last call handed out is passed over only when
// the walk goes on, so that a caller who walks down into nested sets and
// never back reads each image once.
bool passOverHandedOut(PAIRSET_ImageWalker& walker) {
    // While handedOut_ is set, position_ still sits at the record or element whose nested image
    // was handed out, and left_ still counts it. This passes over it and counts it off.
    if (walker.handedOut_ == 0) return true;
    size_t position = walker.position_;
    // A pair walker stands at a record head and passes every unit of the record. An element walker
    // stands at a single set unit.
    if (walker.code_ == VT_Kvs) {
        const RecordHead record = recordHead(walker, position);
        position += kRecordHeadBytes;
        if (!passOverSetUnits(walker, record.layout, record.units, position)) return false;
    } else {
        BodyLayout layout{};
        serialize::findBodyLayout(walker.code_, *imageForm(walker.form_), layout);
        if (!passOverSetUnits(walker, layout, 1, position)) return false;
    }
    walker.position_ = position;
    walker.handedOut_ = 0;
    --walker.left_;
    return true;
}

// The next element of a walker of the given kind, or why there is none.
bool nextOf(PAIRSET_ImageWalker* walker, const void* out, CTint code, CTerror* error, CTstatus& status) {
    // A walker of another kind is refused. For example, a text-array walker given to
    // PAIRSET_WalkNextSet fails with CT_errorBadArgument.
    if (walker == nullptr || out == nullptr || walker->code_ != code || imageForm(walker->form_) == nullptr) {
        status = fail(error, CT_errorBadArgument);
        return false;
    }
    if (!passOverHandedOut(*walker)) {
        status = fail(error, CT_errorNoMemory);
        return false;
    }
    if (walker->left_ <= 0) {
        status = fail(error, CT_errorNoMorePairs);
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

// Checks the whole image once, then hands out a walk of its top set.
PAIRSET_API CTstatus PAIRSET_WalkImage(CTint form, const CTbyte* bytes, size_t length, CTint maxDepth,
                                       PAIRSET_ImageWalker* walker, size_t* used, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    if (used != nullptr) *used = 0;
    const ImageForm* layout = imageForm(form);
    // The walker is set to an empty walk before any check, so that after a failure it answers
    // CT_errorNoMorePairs. It stores a valid form even when the given one is not.
    if (walker != nullptr) *walker = noPairs(bytes, layout != nullptr ? form : PAIRSET_FORM_MEMORY);
    if (walker == nullptr || layout == nullptr || maxDepth < 0 || (bytes == nullptr && length != 0)) {
        return fail(error, CT_errorBadArgument);
    }
    serialize::ReadFailure failure;
    ImageScan scan(bytes, length, 0, *layout, maxDepth == 0 ? serialize::kAnyNestingDepth : maxDepth, &failure);
    const CTstatus status = scan.scanSet();
    *error = scan.error();
    // Recorded so that PAIRSET_GetLastReadFailure can report this check like a read.
    serialize::noteReadOutcome(*layout, status != CT_statusOK, *error, failure);
    if (used != nullptr) *used = scan.position();
    // A warning from the scan fails here as well.
    if (status != CT_statusOK) return CT_statusFail;
    *walker = setWalker(*walker, 0);
    return CT_statusOK;
}

// Works on local copies of the position and count and stores them into the walker only when it
// returns. Records with unknown codes, and refused records in forms whose put does not stop the
// read, are skipped.
PAIRSET_API CTstatus PAIRSET_WalkNext(PAIRSET_ImageWalker* walker, PAIRSET_ImagePair* pair, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    CTstatus status = CT_statusFail;
    if (!nextOf(walker, pair, VT_Kvs, error, status)) return status;
    const ImageForm& form = *imageForm(walker->form_);
    const serialize::LayoutTable& layouts = serialize::layoutTable(form);
    const CTbyte* bytes = walker->bytes_;
    size_t position = walker->position_;
    for (CTint left = walker->left_; left > 0; --left) {
        const size_t start = position;
        const CTbyte* head = bytes + start;
        const auto code = static_cast<int32_t>(loadLittle32(head));
        const CTsymbol key = loadLittle32(head + 4);
        const auto count = static_cast<int32_t>(loadLittle32(head + 8));
        position += kRecordHeadBytes;
        const BodyLayout* layout = serialize::findBodyLayout(code, layouts);
        if (layout == nullptr) continue;
        const CTint units = layout->repeated ? count : 1;
        // A file image's reader leaves out what the put refuses; the check
        // of a memory image has refused the whole image for it.
        const bool shown = form.failedPutStops || putRefusal(code, key, count) == CT_errorNone;
        // Filled in place: only what the type code names is written.
        pair->key = key;
        pair->code = code;
        pair->count = count;
        pair->form = walker->form_;
        switch (layout->shape) {
            case UnitShape::Fixed: {
                const CTbyte* image = bytes + position;
                position += static_cast<size_t>(units) * (4 + layout->imageWidth);
                if (layout->repeated) {
                    // The raw units are kept for PAIRSET_ImageElements to decode.
                    pair->units = image;
                } else if (layout->storedWidth == 4) {
                    // A 4-byte value is read straight from after the unit's first 4 bytes.
                    pair->scalar = loadLittle32(image + 4);
                } else if (layout->storedWidth == sizeof(CTirange)) {
                    serialize::decodeFixedUnits(*layout, image, 1, reinterpret_cast<CTbyte*>(&pair->range));
                } else {
                    CTbyte unit[4];
                    serialize::decodeFixedUnits(*layout, image, 1, unit);
                    // Narrower values are decoded into a 4-byte unit and read back at their stored
                    // width.
                    pair->scalar = serialize::readNativeWord(unit, layout->storedWidth);
                }
                break;
            }
            case UnitShape::Text: {
                // A single text points at its slots, and a text array gets an element walker. The
                // loop still moves position past every unit.
                pair->nested = layout->repeated ? elementsWalker(*walker, position, units, code)
                                                : noPairs(bytes, walker->form_);
                for (CTint i = 0; i < units; ++i) {
                    const size_t slots = position + textHeadBytes(form);
                    const auto length = static_cast<CTint>(loadLittle32(bytes + slots - 4));
                    if (!layout->repeated) pair->text = PAIRSET_ImageText{bytes + slots, length};
                    position = slots + static_cast<size_t>(length) * 4;
                }
                break;
            }
            case UnitShape::Set: {
                if (shown) {
                    // Passed over on the next call, if there is one.
                    pair->nested = layout->repeated ? elementsWalker(*walker, position, units, code)
                                                    : setWalker(*walker, position + 4);
                    // The walker is left at the record with left_ unchanged. The next call passes
                    // over this record through passOverHandedOut.
                    walker->position_ = start;
                    walker->left_ = left;
                    walker->handedOut_ = 1;
                    *error = CT_errorNone;
                    return CT_statusOK;
                }
                // A refused set record is passed over now, so its nested images are never handed
                // out.
                if (!passOverSetUnits(*walker, *layout, units, position)) {
                    walker->position_ = start;
                    walker->left_ = left;
                    return fail(error, CT_errorNoMemory);
                }
                break;
            }
        }
        if (!shown) continue;
        walker->position_ = position;
        walker->left_ = left - 1;
        *error = CT_errorNone;
        return CT_statusOK;
    }
    // Every remaining record was skipped, so the walker is left at the end with nothing left.
    walker->position_ = position;
    walker->left_ = 0;
    return fail(error, CT_errorNoMorePairs);
}

PAIRSET_API CTstatus PAIRSET_WalkNextText(PAIRSET_ImageWalker* elements, PAIRSET_ImageText* text, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    CTstatus status = CT_statusFail;
    if (!nextOf(elements, text, VT_StringArray, error, status)) return status;
    const size_t slots = elements->position_ + textHeadBytes(*imageForm(elements->form_));
    const auto length = static_cast<CTint>(loadLittle32(elements->bytes_ + slots - 4));
    *text = PAIRSET_ImageText{elements->bytes_ + slots, length};
    // Each character slot takes 4 bytes.
    elements->position_ = slots + static_cast<size_t>(length) * 4;
    --elements->left_;
    *error = CT_errorNone;
    return CT_statusOK;
}

PAIRSET_API CTstatus PAIRSET_WalkNextSet(PAIRSET_ImageWalker* elements, PAIRSET_ImageWalker* set, CTbool* isSet,
                                         CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    CTstatus status = CT_statusFail;
    if (!nextOf(elements, set, VT_KvsArray, error, status)) return status;
    const size_t position = elements->position_;
    const bool present = loadLittle32(elements->bytes_ + position) == serialize::kSetFollows;
    // A present set is passed over on the next call. An absent one is only its 4-byte lead, so it
    // is consumed at once.
    if (present) {
        *set = setWalker(*elements, position + 4);
        elements->handedOut_ = 1;
    } else {
        *set = noPairs(elements->bytes_, elements->form_);
        elements->position_ = position + 4;
        --elements->left_;
    }
    if (isSet != nullptr) *isSet = present ? CT_boolTrue : CT_boolFalse;
    *error = CT_errorNone;
    return CT_statusOK;
}

PAIRSET_API CTbool PAIRSET_ImageElements(const PAIRSET_ImagePair* pair, CTint first, CTint count, void* elements) {
    if (pair == nullptr || elements == nullptr || pair->units == nullptr) return CT_boolFalse;
    const ImageForm* form = imageForm(pair->form);
    BodyLayout layout{};
    if (form == nullptr || !serialize::findBodyLayout(pair->code, *form, layout) || layout.shape != UnitShape::Fixed ||
        !layout.repeated || first < 0 || count < 0 || first > pair->count || count > pair->count - first) {
        return CT_boolFalse;
    }
    const size_t unitBytes = 4 + layout.imageWidth;
    serialize::decodeFixedUnits(layout, pair->units + static_cast<size_t>(first) * unitBytes, static_cast<size_t>(count),
                                static_cast<CTbyte*>(elements));
    return CT_boolTrue;
}

// Returns the text's length up to its first zero unit, whatever the capacity. It copies at most
// capacity - 1 units and always terminates. For example, "abc" with capacity 2 writes 'a' and a
// terminator, and returns 3. A null out only measures.
PAIRSET_API size_t PAIRSET_ImageTextCopy(const PAIRSET_ImageText* text, CTchar* out, size_t capacity) {
    if (out == nullptr) capacity = 0;
    size_t length = 0;
    const size_t units = text == nullptr || text->slots == nullptr || text->units < 0 ? 0 : static_cast<size_t>(text->units);
    for (; length < units; ++length) {
        // Each slot is a little-endian 32-bit word, narrowed to CTchar.
        const auto unit = static_cast<CTchar>(loadLittle32(text->slots + 4 * length));
        if (unit == 0) break;
        if (length + 1 < capacity) out[length] = unit;
    }
    if (capacity != 0 && out != nullptr) out[std::min(length, capacity - 1)] = 0;
    return length;
}

}  // extern "C"
