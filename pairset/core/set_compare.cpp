#include "set_compare.h"

#include <cstring>

#include "kvs_set.h"
#include "registry.h"
#include "value_types.h"

namespace pairset::core {
namespace {

constexpr int kEqual = 0;
constexpr int kDifferent = 1;
constexpr int kFailed = -1;

bool textsEqual(const CTchar* first, const CTchar* second) {
    if (first == nullptr || second == nullptr) return first == second;  // absent equals absent only
    for (; *first == *second; ++first, ++second) {
        if (*first == 0) return true;
    }
    return false;
}

bool namesValidSet(CTkvs_ct handle) {
    const SetRef set(handle);
    return set && hasValidSignature(*set);
}

int compareNested(CTkvs_ct first, CTkvs_ct second, CompareMode mode, CTerror* error) {
    if (mode == CompareMode::Match) {
        const bool firstValid = namesValidSet(first);
        const bool secondValid = namesValidSet(second);
        if (!firstValid || !secondValid) return firstValid == secondValid ? kEqual : kDifferent;
    }
    return compareSets(first, second, mode, error);
}

}  // namespace

int comparePairValues(const KvsPair& first, const KvsPair& second, CompareMode mode, CTerror* error) {
    const ValueType* type = findValueType(first.type);
    if (type == nullptr) {
        *error = CT_errorBadKVS;
        return kFailed;
    }
    const int32_t count = first.count;
    switch (type->kind) {
        case ValueKind::Scalar:
        case ValueKind::Range:
            return std::memcmp(first.value, second.value, type->elementWidth) == 0 ? kEqual : kDifferent;
        case ValueKind::Array:
            if (count <= 0) return kEqual;
            return std::memcmp(first.value, second.value, static_cast<size_t>(count) * type->elementWidth) == 0
                       ? kEqual
                       : kDifferent;
        case ValueKind::String:
            return textsEqual(static_cast<const CTchar*>(first.value), static_cast<const CTchar*>(second.value))
                       ? kEqual
                       : kDifferent;
        case ValueKind::StringArray: {
            const auto* const* firstTexts = static_cast<const CTchar* const*>(first.value);
            const auto* const* secondTexts = static_cast<const CTchar* const*>(second.value);
            for (int32_t i = 0; i < count; ++i) {
                if (!textsEqual(firstTexts[i], secondTexts[i])) return kDifferent;
            }
            return kEqual;
        }
        case ValueKind::NestedSet:
            return compareNested(*static_cast<const CTkvs_ct*>(first.value),
                                 *static_cast<const CTkvs_ct*>(second.value), mode, error);
        case ValueKind::SetArray: {
            const auto* firstSets = static_cast<const CTkvs_ct*>(first.value);
            const auto* secondSets = static_cast<const CTkvs_ct*>(second.value);
            for (int32_t i = 0; i < count; ++i) {
                // Any outcome but equal, an error included, is a difference here.
                if (compareNested(firstSets[i], secondSets[i], mode, error) != kEqual) return kDifferent;
            }
            return kEqual;
        }
    }
    return kFailed;
}

int compareSets(CTkvs_ct first, CTkvs_ct second, CompareMode mode, CTerror* error) {
    const SetRef sets[2] = {SetRef(first), SetRef(second)};
    for (const SetRef& set : sets) {
        if (!set || !hasValidSignature(*set)) {
            *error = CT_errorBadKVS;
            return kFailed;
        }
        *error = CT_errorNone;
    }
    if (sets[0]->pairCount < 0 || sets[1]->pairCount < 0) {
        *error = CT_errorBadKVS;
        return kFailed;
    }
    const KvsPair* a = sets[0]->first;
    const KvsPair* b = sets[1]->first;
    for (; a != nullptr && b != nullptr; a = a->next, b = b->next) {
        if (a->type != b->type || a->count != b->count || a->key != b->key) return kDifferent;
        const int values = comparePairValues(*a, *b, mode, error);
        if (values != kEqual) return values;
    }
    return a == nullptr && b == nullptr ? kEqual : kDifferent;
}

}  // namespace pairset::core
