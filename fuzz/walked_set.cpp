// SPDX-License-Identifier: MIT
#include "walked_set.h"

#include <vector>

namespace {

using Units = std::vector<CTchar>;

// The first call, with no buffer, gives the unit count that sizes the copy; one unit more keeps
// the buffer non-empty even for a text of no units.
Units copyText(const PAIRSET_ImageText& text) {
    Units units(PAIRSET_ImageTextCopy(&text, nullptr, 0) + 1);
    PAIRSET_ImageTextCopy(&text, units.data(), units.size());
    return units;
}

// A set of its own for each set the walk holds, destroyed with the value
// that was put from it (puts copy sets).
class Sets {
public:
    // Zero handles stand for null set elements and are skipped.
    ~Sets() {
        for (CTkvs_ct handle : handles) {
            CTerror ignored = CT_errorNone;
            if (handle != 0) CTkvs_Destroy(handle, &ignored);
        }
    }
    // A 0 handle is pushed first, so every element keeps its place in handles even when it is null
    // or its creation or filling fails; a nested walker is filled by recursing into
    // putWalkedPairs.
    bool add(const PAIRSET_ImageWalker* walker) {
        handles.push_back(0);
        if (walker == nullptr) return true;
        CTerror error = CT_errorNone;
        return CTkvs_Create(&handles.back(), &error) == CT_statusOK && putWalkedPairs(*walker, handles.back());
    }
    std::vector<CTkvs_ct> handles;
};

bool putPair(const PAIRSET_ImagePair& pair, CTkvs_ct kvs) {
    PAIRSET_TypeInfo info;
    if (PAIRSET_GetTypeInfo(pair.code, &info) != CT_boolTrue) return false;
    CTerror error = CT_errorNone;
    switch (info.kind) {
        case PAIRSET_KindScalar: {
            // When the code's element width is one CTchar, the scalar is narrowed into a single
            // unit and that unit's address is put; any other width puts the scalar field as it is.
            const CTchar unit = static_cast<CTchar>(pair.scalar);
            const void* value = info.elementWidth == sizeof unit ? static_cast<const void*>(&unit) : &pair.scalar;
            return PAIRSET_PutValue(kvs, pair.key, pair.code, value, 1, &error) == CT_statusOK;
        }
        case PAIRSET_KindRange: return PAIRSET_PutValue(kvs, pair.key, pair.code, &pair.range, 1, &error) == CT_statusOK;
        case PAIRSET_KindString: {
            const Units units = copyText(pair.text);
            // A text whose units field is 0 is put as a null pointer rather than as the empty
            // copy.
            const CTchar* text = pair.text.units == 0 ? nullptr : units.data();
            return PAIRSET_PutValue(kvs, pair.key, pair.code, text, 1, &error) == CT_statusOK;
        }
        case PAIRSET_KindArray: {
            // One spare byte keeps the buffer's data pointer valid when count is 0.
            std::vector<CTbyte> elements(static_cast<size_t>(pair.count) * info.elementWidth + 1);
            if (PAIRSET_ImageElements(&pair, 0, pair.count, elements.data()) != CT_boolTrue) return false;
            return PAIRSET_PutValue(kvs, pair.key, pair.code, elements.data(), pair.count, &error) == CT_statusOK;
        }
        case PAIRSET_KindStringArray: {
            std::vector<Units> texts;
            std::vector<const CTchar*> pointers;
            PAIRSET_ImageWalker elements = pair.nested;
            PAIRSET_ImageText text;
            while (PAIRSET_WalkNextText(&elements, &text, &error) == CT_statusOK) texts.push_back(copyText(text));
            if (error != CT_errorNoMorePairs || texts.size() != static_cast<size_t>(pair.count)) return false;
            // The second pass walks again only to learn which elements are null; texts is not
            // changed after this, so its buffers stay where they are.
            elements = pair.nested;
            for (const Units& units : texts) {
                PAIRSET_WalkNextText(&elements, &text, &error);
                pointers.push_back(text.units == 0 ? nullptr : units.data());
            }
            return PAIRSET_PutValue(kvs, pair.key, pair.code, pointers.data(), pair.count, &error) == CT_statusOK;
        }
        case PAIRSET_KindNestedSet: {
            Sets sets;
            return sets.add(&pair.nested) &&
                   PAIRSET_PutValue(kvs, pair.key, pair.code, sets.handles.data(), 1, &error) == CT_statusOK;
        }
        case PAIRSET_KindSetArray: {
            Sets sets;
            PAIRSET_ImageWalker elements = pair.nested;
            PAIRSET_ImageWalker element;
            CTbool isSet = CT_boolFalse;
            while (PAIRSET_WalkNextSet(&elements, &element, &isSet, &error) == CT_statusOK) {
                // A null element is kept as a 0 handle in its position.
                if (!sets.add(isSet == CT_boolTrue ? &element : nullptr)) return false;
            }
            if (error != CT_errorNoMorePairs || sets.handles.size() != static_cast<size_t>(pair.count)) return false;
            return PAIRSET_PutValue(kvs, pair.key, pair.code, sets.handles.data(), pair.count, &error) == CT_statusOK;
        }
    }
    return false;
}

}  // namespace

bool putWalkedPairs(PAIRSET_ImageWalker walker, CTkvs_ct kvs) {
    PAIRSET_ImagePair pair;
    CTerror error = CT_errorNone;
    while (PAIRSET_WalkNext(&walker, &pair, &error) == CT_statusOK) {
        if (!putPair(pair, kvs)) return false;
    }
    // The walker is a copy, so the caller's is not advanced; only the walk's normal end counts as
    // success.
    return error == CT_errorNoMorePairs;
}
