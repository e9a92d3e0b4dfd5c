// SPDX-License-Identifier: MIT
// Writing a set image (layout in image_layout.h). The writer walks the pairs
// of the set it holds, in list order, and takes each value as the typed get
// would hand it out; nested sets are held while their images are written.
#include <algorithm>
#include <cstdint>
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

using core::KvsSet;
using core::PairWalk;
using core::SetRef;
using core::StoredPair;

// Units encoded into one local block before they go to the sink.
constexpr size_t kChunkBytes = 4096;

size_t textLength(const CTchar* text) {
    size_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

// The nested set under the handle, or empty when the handle names no valid
// set (the get of such a pair fails).
SetRef validNested(CTkvs_ct handle) {
    SetRef set(handle);
    return set && core::hasValidSignature(*set) ? std::move(set) : SetRef();
}

// A set whose image is being written, with the set pair whose nested sets
// are written one after another.
struct WriteLevel {
    WriteLevel(KvsSet& set, SetRef holder) : held(std::move(holder)), walk(set) {}
    SetRef held;  // empty for the outermost set, which the caller holds
    PairWalk walk;
    const CTkvs_ct* nested = nullptr;
    CTint units = 0;
    CTint next = 0;
};

// Nested sets are written from a work stack on the heap: neither the
// machine stack nor any limit of the image bounds the nesting depth.
class SetWriter {
public:
    SetWriter(ImageSink& sink, const ImageForm& form, CTerror* error) : sink_(sink), form_(form), error_(error) {}

    CTstatus writeSet(KvsSet& set) {
        core::InPlaceRoomFor<WriteLevel> room;
        core::InPlaceVector<WriteLevel> stack{core::InPlaceAllocator<WriteLevel>(room)};
        CTstatus status = beginSet(stack, set, SetRef());
        while (status == CT_statusOK && !stack.empty()) {
            WriteLevel& level = stack.back();
            if (level.next < level.units) {
                status = writeNested(stack, level.nested[level.next++]);
                continue;
            }
            StoredPair pair{};
            if (!level.walk.next(pair)) {
                level.walk.finish();
                stack.pop_back();
                *error_ = CT_errorNone;
                continue;
            }
            status = writeRecord(level, pair);
        }
        // Every set left part-way keeps its cursor where its walk stopped.
        for (auto level = stack.rbegin(); level != stack.rend(); ++level) level->walk.finish();
        return status;
    }

private:
    CTstatus beginSet(core::InPlaceVector<WriteLevel>& stack, KvsSet& set, SetRef held) {
        CTbyte head[kHeaderSize + 4];
        std::memcpy(head, kHeaderText, kHeaderSize);
        storeLittle32(head + kHeaderSize, static_cast<uint32_t>(set.pairCount));
        if (!sink_.append(head, sizeof head)) return sinkFailed();
        try {
            stack.emplace_back(set, std::move(held));
        } catch (const std::bad_alloc&) {
            *error_ = CT_errorNoMemory;
            return CT_statusFail;
        }
        return CT_statusOK;
    }

    // The nested sets of a set pair are left to the level's loop.
    CTstatus writeRecord(WriteLevel& level, const StoredPair& pair) {
        CTbyte head[12];
        storeLittle32(head, static_cast<uint32_t>(pair.type));
        storeLittle32(head + 4, pair.key);
        storeLittle32(head + 8, static_cast<uint32_t>(pair.count));
        BodyLayout layout{};
        if (!findBodyLayout(pair.type, form_, layout)) return sink_.append(head, sizeof head) ? CT_statusOK : sinkFailed();
        const CTint units = layout.repeated ? pair.count : 1;
        // The get of a pair with a nested set that no longer exists fails,
        // and the record is not begun.
        if (layout.shape == UnitShape::Set && !nestedSetsValid(pair, units)) return CT_statusFail;
        const auto* stored = static_cast<const CTbyte*>(pair.value);
        if (layout.shape == UnitShape::Fixed) {
            // Into memory the record is encoded in place, head and units at once.
            const size_t unitsBytes = static_cast<size_t>(units) * (4 + layout.imageWidth);
            if (CTbyte* image = sink_.space(sizeof head + unitsBytes)) {
                std::memcpy(image, head, sizeof head);
                encodeFixedUnits(layout, stored, static_cast<size_t>(units), image + sizeof head);
                return CT_statusOK;
            }
        }
        if (!sink_.append(head, sizeof head)) return sinkFailed();

        switch (layout.shape) {
            case UnitShape::Fixed: return writeFixedUnits(layout, stored, units);
            case UnitShape::Text:
                if (!layout.repeated) return writeText(static_cast<const CTchar*>(pair.value));
                for (CTint i = 0; i < units; ++i) {
                    const CTstatus status = writeText(static_cast<const CTchar* const*>(pair.value)[i]);
                    if (status != CT_statusOK) return status;
                }
                return CT_statusOK;
            case UnitShape::Set:
                level.nested = static_cast<const CTkvs_ct*>(pair.value);
                level.units = units;
                level.next = 0;
                return CT_statusOK;
        }
        return CT_statusOK;
    }

    bool nestedSetsValid(const StoredPair& pair, CTint units) {
        const auto* handles = static_cast<const CTkvs_ct*>(pair.value);
        for (CTint i = 0; i < units; ++i) {
            // Only a set array may hold 0; a nested set of 0 fails its check.
            if (handles[i] == 0 && pair.type != VT_Kvs) continue;
            if (!validNested(handles[i])) {
                *error_ = CT_errorBadKVS;
                return false;
            }
        }
        return true;
    }

    CTstatus writeFixedUnits(const BodyLayout& layout, const CTbyte* stored, CTint count) {
        const size_t unitBytes = 4 + layout.imageWidth;
        if (CTbyte* image = sink_.space(static_cast<size_t>(count) * unitBytes)) {
            encodeFixedUnits(layout, stored, static_cast<size_t>(count), image);
            return CT_statusOK;
        }
        CTbyte chunk[kChunkBytes];
        const size_t perChunk = sizeof chunk / unitBytes;
        for (size_t done = 0; done < static_cast<size_t>(count);) {
            const size_t batch = std::min(perChunk, static_cast<size_t>(count) - done);
            encodeFixedUnits(layout, stored + done * layout.storedWidth, batch, chunk);
            if (!sink_.append(chunk, batch * unitBytes)) return sinkFailed();
            done += batch;
        }
        return CT_statusOK;
    }

    CTstatus writeText(const CTchar* text) {
        CTbyte chunk[kChunkBytes];
        size_t used = 0;
        if (form_.textMark) chunk[used++] = kTextMark;
        const size_t units = text == nullptr ? 0 : textLength(text) + 1;  // with its terminator
        if (units > INT32_MAX) {
            *error_ = CT_errorBadImage;
            return CT_statusFail;
        }
        storeLittle32(chunk + used, static_cast<uint32_t>(units));
        used += 4;
        for (size_t i = 0; i < units; ++i) {
            if (used + 4 > sizeof chunk) {
                if (!sink_.append(chunk, used)) return sinkFailed();
                used = 0;
            }
            storeLittle32(chunk + used, text[i]);
            used += 4;
        }
        return sink_.append(chunk, used) ? CT_statusOK : sinkFailed();
    }

    // A nested handle of 0 comes only from a set array: its element is empty.
    CTstatus writeNested(core::InPlaceVector<WriteLevel>& stack, CTkvs_ct nested) {
        CTbyte lead[4];
        storeLittle32(lead, nested == 0 ? kNoSet : kSetFollows);
        if (!sink_.append(lead, sizeof lead)) return sinkFailed();
        if (nested == 0) return CT_statusOK;
        SetRef set = validNested(nested);
        if (!set) {
            *error_ = CT_errorBadKVS;
            return CT_statusFail;
        }
        KvsSet& held = *set;
        return beginSet(stack, held, std::move(set));
    }

    CTstatus sinkFailed() {
        *error_ = form_.writeFailed;
        return CT_statusFail;
    }

    ImageSink& sink_;
    const ImageForm& form_;
    CTerror* error_;
};

// The bytes of a text unit.
uint64_t textBytes(const ImageForm& form, const CTchar* text) {
    return (form.textMark ? 1 : 0) + 4 + (text == nullptr ? 0 : 4 * (uint64_t{textLength(text)} + 1));
}

// The image size of a set and everything nested in it (a nested handle
// that names no valid set counts its lead only); false without memory.
// Nested sets are measured from a list on the heap, held until the end.
bool imageBytes(KvsSet& set, const ImageForm& form, uint64_t& total) {
    core::InPlaceRoomFor<SetRef> room;
    core::InPlaceVector<SetRef> nestedSets{core::InPlaceAllocator<SetRef>(room)};
    size_t measured = 0;
    total = 0;
    try {
        for (KvsSet* next = &set; next != nullptr;
             next = measured < nestedSets.size() ? nestedSets[measured++].get() : nullptr) {
            total += kHeaderSize + 4;
            PairWalk walk(*next);
            StoredPair pair{};
            while (walk.next(pair)) {
                total += 12;
                BodyLayout layout{};
                if (!findBodyLayout(pair.type, form, layout)) continue;
                const CTint units = layout.repeated ? pair.count : 1;
                switch (layout.shape) {
                    case UnitShape::Fixed: total += static_cast<uint64_t>(units) * (4 + layout.imageWidth); break;
                    case UnitShape::Text:
                        if (!layout.repeated) {
                            total += textBytes(form, static_cast<const CTchar*>(pair.value));
                            break;
                        }
                        for (CTint i = 0; i < units; ++i) {
                            total += textBytes(form, static_cast<const CTchar* const*>(pair.value)[i]);
                        }
                        break;
                    case UnitShape::Set:
                        for (CTint i = 0; i < units; ++i) {
                            total += 4;
                            SetRef nested = validNested(static_cast<const CTkvs_ct*>(pair.value)[i]);
                            if (nested) nestedSets.push_back(std::move(nested));
                        }
                        break;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace

CTstatus writeSetImage(ImageSink& sink, const ImageForm& form, KvsSet& set, CTerror* error) {
    SetWriter writer(sink, form, error);
    return writer.writeSet(set);
}

CTstatus writeSetImage(ImageSink& sink, const ImageForm& form, CTkvs_ct kvs, CTerror* error) {
    const SetRef set = validNested(kvs);
    if (!set) {
        *error = CT_errorBadKVS;
        return CT_statusFail;
    }
    return writeSetImage(sink, form, *set, error);
}

bool setImageBytes(KvsSet& set, const ImageForm& form, uint64_t& bytes) { return imageBytes(set, form, bytes); }

}  // namespace pairset::serialize
