// Writing a set image (layout in image_layout.h). The writer walks the pairs
// of the set it holds, in list order, and takes each value as the typed get
// would hand it out; nested sets are held while their images are written.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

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

class SetWriter {
public:
    SetWriter(ImageSink& sink, const ImageForm& form, CTerror* error) : sink_(sink), form_(form), error_(error) {}

    CTstatus writeSet(KvsSet& set, int depth) {
        CTbyte head[kHeaderSize + 4];
        std::memcpy(head, kHeaderText, kHeaderSize);
        storeLittle32(head + kHeaderSize, static_cast<uint32_t>(set.pairCount));
        if (!sink_.append(head, sizeof head)) return sinkFailed();
        PairWalk walk(set);
        StoredPair pair{};
        CTstatus status = CT_statusOK;
        while (status == CT_statusOK && walk.next(pair)) status = writeRecord(pair, depth);
        walk.finish();
        if (status == CT_statusOK) *error_ = CT_errorNone;
        return status;
    }

private:
    CTstatus writeRecord(const StoredPair& pair, int depth) {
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
        if (!sink_.append(head, sizeof head)) return sinkFailed();

        const auto* stored = static_cast<const CTbyte*>(pair.value);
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
                for (CTint i = 0; i < units; ++i) {
                    const CTstatus status = writeNested(static_cast<const CTkvs_ct*>(pair.value)[i], depth);
                    if (status != CT_statusOK) return status;
                }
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
    CTstatus writeNested(CTkvs_ct nested, int depth) {
        CTbyte lead[4];
        storeLittle32(lead, nested == 0 ? kNoSet : kSetFollows);
        if (nested != 0 && depth >= kMaxNestingDepth) {
            *error_ = CT_errorBadImage;
            return CT_statusFail;
        }
        if (!sink_.append(lead, sizeof lead)) return sinkFailed();
        if (nested == 0) return CT_statusOK;
        const SetRef set = validNested(nested);
        if (!set) {
            *error_ = CT_errorBadKVS;
            return CT_statusFail;
        }
        return writeSet(*set, depth + 1);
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

uint64_t imageBytes(KvsSet& set, const ImageForm& form, int depth) {
    uint64_t total = kHeaderSize + 4;
    PairWalk walk(set);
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
                for (CTint i = 0; i < units; ++i) total += textBytes(form, static_cast<const CTchar* const*>(pair.value)[i]);
                break;
            case UnitShape::Set:
                for (CTint i = 0; i < units; ++i) {
                    total += 4;
                    const SetRef nested = validNested(static_cast<const CTkvs_ct*>(pair.value)[i]);
                    if (nested && depth < kMaxNestingDepth) total += imageBytes(*nested, form, depth + 1);
                }
                break;
        }
    }
    return total;
}

}  // namespace

CTstatus writeSetImage(ImageSink& sink, const ImageForm& form, KvsSet& set, CTerror* error) {
    SetWriter writer(sink, form, error);
    return writer.writeSet(set, 0);
}

CTstatus writeSetImage(ImageSink& sink, const ImageForm& form, CTkvs_ct kvs, CTerror* error) {
    const SetRef set = validNested(kvs);
    if (!set) {
        *error = CT_errorBadKVS;
        return CT_statusFail;
    }
    return writeSetImage(sink, form, *set, error);
}

uint64_t setImageBytes(KvsSet& set, const ImageForm& form) { return imageBytes(set, form, 0); }

}  // namespace pairset::serialize
