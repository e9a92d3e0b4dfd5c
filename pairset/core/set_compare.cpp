// SPDX-License-Identifier: MIT
#include "set_compare.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "allocation.h"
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

// The values of two pairs of equal shape that hold no nested set.
int compareFlatValues(const KvsPair& first, const KvsPair& second, const ValueType& type) {
    const int32_t count = first.count;
    switch (type.kind) {
        case ValueKind::Scalar:
        case ValueKind::Range:
            return std::memcmp(first.value, second.value, type.elementWidth) == 0 ? kEqual : kDifferent;
        case ValueKind::Array:
            if (count <= 0) return kEqual;
            return std::memcmp(first.value, second.value, static_cast<size_t>(count) * type.elementWidth) == 0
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
        case ValueKind::SetArray: break;
    }
    return kFailed;
}

// Two sets walked side by side; the comparison of nested sets goes one
// level deeper on a work stack on the heap, never on the machine stack.
struct Level {
    SetRef first;   // empty for the pair given to comparePairValues
    SetRef second;
    const KvsPair* a;
    const KvsPair* b;
    bool walk;              // false: only the pair (a, b), whose shape the caller compared
    int32_t nested = -1;    // the next nested set of (a, b) to compare; -1 before the pair was looked at
};

// Opens the comparison of two nested sets: pushes their level, or answers
// at once when one of them is no set to walk.
int enter(Vector<Level>& stack, CTkvs_ct first, CTkvs_ct second, CompareMode mode, CTerror* error) {
    if (mode == CompareMode::Match) {
        const bool firstValid = namesValidSet(first);
        const bool secondValid = namesValidSet(second);
        if (!firstValid || !secondValid) return firstValid == secondValid ? kEqual : kDifferent;
    }
    SetRef sets[2] = {SetRef(first), SetRef(second)};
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
    try {
        stack.push_back(Level{std::move(sets[0]), std::move(sets[1]), a, b, true});
    } catch (const std::bad_alloc&) {
        *error = CT_errorNoMemory;
        return kFailed;
    }
    return kEqual;
}

// A comparison that stopped: an error below a set array is only a
// difference there, except a lack of memory, which leaves the answer open.
int stopped(const Vector<Level>& stack, int outcome, const CTerror* error) {
    if (outcome != kFailed || *error == CT_errorNoMemory) return outcome;
    for (const Level& level : stack) {
        if (level.a != nullptr && level.nested > 0 && level.a->type == VT_KvsArray) return kDifferent;
    }
    return kFailed;
}

int run(Vector<Level>& stack, CompareMode mode, CTerror* error) {
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.a == nullptr || level.b == nullptr) {
            if (level.a != level.b) return stopped(stack, kDifferent, error);
            stack.pop_back();
            continue;
        }
        const KvsPair& a = *level.a;
        const KvsPair& b = *level.b;
        const ValueType* type = findValueType(a.type);
        if (level.nested < 0) {
            if (level.walk && (a.type != b.type || a.count != b.count || a.key != b.key)) {
                return stopped(stack, kDifferent, error);
            }
            if (type == nullptr) {
                *error = CT_errorBadKVS;
                return stopped(stack, kFailed, error);
            }
            level.nested = 0;
            if (type->kind != ValueKind::NestedSet && type->kind != ValueKind::SetArray) {
                const int outcome = compareFlatValues(a, b, *type);
                if (outcome != kEqual) return stopped(stack, outcome, error);
                level.nested = a.count;  // nothing nested: on to the next pair
            }
        }
        const int32_t nestedSets = type->kind == ValueKind::NestedSet ? 1 : a.count;
        if (level.nested < nestedSets) {
            const int32_t i = level.nested++;
            const CTkvs_ct first = static_cast<const CTkvs_ct*>(a.value)[i];
            const CTkvs_ct second = static_cast<const CTkvs_ct*>(b.value)[i];
            const int outcome = enter(stack, first, second, mode, error);
            if (outcome != kEqual) return stopped(stack, outcome, error);
            continue;
        }
        if (!level.walk) {
            stack.pop_back();
            continue;
        }
        level.a = a.next;
        level.b = b.next;
        level.nested = -1;
    }
    return kEqual;
}

}  // namespace

int comparePairValues(const KvsPair& first, const KvsPair& second, CompareMode mode, CTerror* error) {
    Vector<Level> stack;
    try {
        stack.push_back(Level{SetRef(), SetRef(), &first, &second, false});
    } catch (const std::bad_alloc&) {
        *error = CT_errorNoMemory;
        return kFailed;
    }
    return run(stack, mode, error);
}

int compareSets(CTkvs_ct first, CTkvs_ct second, CompareMode mode, CTerror* error) {
    Vector<Level> stack;
    // The outer sets are compared by the rules of the deep comparison,
    // whatever the mode.
    const int outcome = enter(stack, first, second, CompareMode::Report, error);
    return outcome != kEqual ? outcome : run(stack, mode, error);
}

}  // namespace pairset::core
