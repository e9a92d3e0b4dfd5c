// Writing a set image (layout in image_layout.h). The set is seen only
// through the walk and the typed gets.
#include <cstdint>
#include <cstring>

#include "core/typed_values.h"
#include "image_layout.h"

namespace pairset::serialize {
namespace {

// Any key but CT_kvsFirstPair continues a walk from the set's cursor. A fixed
// one is passed rather than the key just delivered, so that a pair stored
// under CT_kvsFirstPair could never restart the walk.
constexpr CTsymbol kContinueWalk = 0;

// Units encoded into one local block before they go to the sink.
constexpr size_t kChunkBytes = 1024;

size_t textLength(const CTchar* text) {
    size_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

class SetWriter {
public:
    SetWriter(ImageSink& sink, const ImageForm& form, CTerror* error) : sink_(sink), form_(form), error_(error) {}

    CTstatus writeSet(CTkvs_ct kvs, int depth) {
        *error_ = ValidateKVS(kvs);
        if (*error_ != CT_errorNone) return CT_statusFail;
        CTbyte head[kHeaderSize + 4];
        std::memcpy(head, kHeaderText, kHeaderSize);
        storeLittle32(head + kHeaderSize, static_cast<uint32_t>(RYNkvs_GetNumPairs(kvs)));
        if (!sink_.append(head, sizeof head)) return sinkFailed();

        CTsymbol walkKey = CT_kvsFirstPair;
        for (;;) {
            CTsymbol key = 0;
            CTint code = 0;
            CTint count = 0;
            const CTstatus step = CTkvs_GetNext(kvs, &walkKey, &key, &code, &count, error_);
            if (step != CT_statusOK) {
                if (*error_ == CT_errorNoMorePairs) break;
                return step;
            }
            walkKey = kContinueWalk;
            const CTstatus status = writeRecord(kvs, key, code, count, depth);
            if (status != CT_statusOK) return status;
        }
        *error_ = CT_errorNone;
        return CT_statusOK;
    }

private:
    CTstatus writeRecord(CTkvs_ct kvs, CTsymbol key, CTint code, CTint count, int depth) {
        CTbyte head[12];
        storeLittle32(head, static_cast<uint32_t>(code));
        storeLittle32(head + 4, key);
        BodyLayout layout{};
        if (!findBodyLayout(code, form_, layout)) {
            storeLittle32(head + 8, static_cast<uint32_t>(count));
            return sink_.append(head, sizeof head) ? CT_statusOK : sinkFailed();
        }
        // The value as its get hands it out: one unit in `single`, or a
        // pointer to the array's own elements with their count.
        union {
            CTirange range;
            CTchar* text;
            CTkvs_ct set;
            void* elements;
        } single{};
        const auto typeCode = static_cast<KvsType>(code);
        const CTbyte* units = nullptr;
        CTint unitCount = 1;
        if (layout.repeated) {
            if (core::getValue(kvs, key, typeCode, &single.elements, &unitCount, error_) != CT_statusOK) {
                return CT_statusFail;
            }
            units = static_cast<const CTbyte*>(single.elements);
            count = unitCount;
        } else {
            if (core::getValue(kvs, key, typeCode, &single, nullptr, error_) != CT_statusOK) return CT_statusFail;
            units = reinterpret_cast<const CTbyte*>(&single);
        }
        storeLittle32(head + 8, static_cast<uint32_t>(count));
        if (!sink_.append(head, sizeof head)) return sinkFailed();

        switch (layout.shape) {
            case UnitShape::Fixed: return writeFixedUnits(layout, units, unitCount);
            case UnitShape::Text:
                for (CTint i = 0; i < unitCount; ++i) {
                    const CTchar* text;
                    std::memcpy(&text, units + static_cast<size_t>(i) * layout.storedWidth, sizeof text);
                    const CTstatus status = writeText(text);
                    if (status != CT_statusOK) return status;
                }
                return CT_statusOK;
            case UnitShape::Set:
                for (CTint i = 0; i < unitCount; ++i) {
                    CTkvs_ct nested;
                    std::memcpy(&nested, units + static_cast<size_t>(i) * layout.storedWidth, sizeof nested);
                    const CTstatus status = writeNested(nested, depth);
                    if (status != CT_statusOK) return status;
                }
                return CT_statusOK;
        }
        return CT_statusOK;
    }

    CTstatus writeFixedUnits(const BodyLayout& layout, const CTbyte* units, CTint count) {
        CTbyte chunk[kChunkBytes];
        const size_t unitBytes = 4 + layout.imageWidth;
        size_t used = 0;
        for (CTint i = 0; i < count; ++i) {
            if (used + unitBytes > sizeof chunk) {
                if (!sink_.append(chunk, used)) return sinkFailed();
                used = 0;
            }
            encodeFixedUnit(layout, units + static_cast<size_t>(i) * layout.storedWidth, chunk + used);
            used += unitBytes;
        }
        return sink_.append(chunk, used) ? CT_statusOK : sinkFailed();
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
        return nested == 0 ? CT_statusOK : writeSet(nested, depth + 1);
    }

    CTstatus sinkFailed() {
        *error_ = form_.writeFailed;
        return CT_statusFail;
    }

    ImageSink& sink_;
    const ImageForm& form_;
    CTerror* error_;
};

}  // namespace

CTstatus writeSetImage(ImageSink& sink, const ImageForm& form, CTkvs_ct kvs, CTerror* error) {
    SetWriter writer(sink, form, error);
    return writer.writeSet(kvs, 0);
}

}  // namespace pairset::serialize
