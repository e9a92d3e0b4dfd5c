// SPDX-License-Identifier: MIT
// A set draws its pair records and small values from blocks of its own and
// reuses the space that replaced and removed values give back. A set under
// long churn must not keep growing, must never hand one value's space to
// another while the first is still held, and must give its blocks back
// whole when cleared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../allocation/failing_allocations.h"
#include "core_test_support.h"
#include "test_hooks.h"

namespace coretest {
namespace {

using SetArena = SetTest;
using allocation_test::FailingAllocations;

// One key's value as the model keeps it: an int, a text, an int array or a
// string array (kind), with its content.
struct ModelValue {
    int kind = 0;
    CTint number = 0;
    std::u16string text;
    std::vector<CTint> numbers;
    std::vector<std::u16string> texts;
};

ModelValue randomValue(std::mt19937& engine) {
    ModelValue value;
    value.kind = static_cast<int>(engine() % 4);
    const size_t size = engine() % 80;  // across the size where values leave the set's blocks
    switch (value.kind) {
        case 0: value.number = static_cast<CTint>(engine()); break;
        case 1: value.text.assign(size, static_cast<char16_t>(u'a' + engine() % 26)); break;
        case 2: value.numbers.assign(size / 2, static_cast<CTint>(engine())); break;
        default:
            for (size_t i = 0; i < size % 5; ++i) value.texts.emplace_back(engine() % 20, u'x');
            break;
    }
    return value;
}

CTstatus tryPut(CTkvs_ct kvs, CTsymbol key, const ModelValue& value, CTerror* error) {
    switch (value.kind) {
        case 0: return CTkvs_PutInt(kvs, key, value.number, error);
        case 1: return CTkvs_PutString(kvs, key, value.text.c_str(), error);
        case 2:
            return CTkvs_PutIntArray(kvs, key, value.numbers.data(), static_cast<CTint>(value.numbers.size()), error);
        default: {
            std::vector<const CTchar*> pointers;
            for (const std::u16string& text : value.texts) pointers.push_back(reinterpret_cast<const CTchar*>(text.c_str()));
            return CTkvs_PutStringArray(kvs, key, pointers.data(), static_cast<CTint>(pointers.size()), error);
        }
    }
}

void put(CTkvs_ct kvs, CTsymbol key, const ModelValue& value) {
    CTerror error = CT_errorNone;
    ASSERT_EQ(tryPut(kvs, key, value, &error), CT_statusOK);
}

std::u16string textAt(const CTchar* text) { return text == nullptr ? u"" : reinterpret_cast<const char16_t*>(text); }

void expectHeld(CTkvs_ct kvs, CTsymbol key, const ModelValue& value) {
    CTerror error = CT_errorNone;
    switch (value.kind) {
        case 0: {
            CTint number = 0;
            ASSERT_EQ(CTkvs_GetInt(kvs, key, &number, &error), CT_statusOK);
            EXPECT_EQ(number, value.number);
            break;
        }
        case 1: {
            CTstring text = nullptr;
            ASSERT_EQ(CTkvs_GetString(kvs, key, &text, &error), CT_statusOK);
            EXPECT_EQ(textAt(text), value.text);
            break;
        }
        case 2: {
            CTint* numbers = nullptr;
            CTint count = -1;
            ASSERT_EQ(CTkvs_GetIntArray(kvs, key, &numbers, &count, &error), CT_statusOK);
            EXPECT_EQ(std::vector<CTint>(numbers, numbers + count), value.numbers);
            break;
        }
        default: {
            CTstring* texts = nullptr;
            CTint count = -1;
            ASSERT_EQ(CTkvs_GetStringArray(kvs, key, &texts, &count, &error), CT_statusOK);
            ASSERT_EQ(count, static_cast<CTint>(value.texts.size()));
            for (CTint i = 0; i < count; ++i) EXPECT_EQ(textAt(texts[i]), value.texts[static_cast<size_t>(i)]);
            break;
        }
    }
}

// Replacements and removals of values of every size, round after round:
// the set's blocks stay within a few times what its pairs can hold at
// once (without reuse they would take some 30 times that), and every value
// still reads back as put.
TEST_F(SetArena, ChurnKeepsTheBlocksBoundedAndTheValuesIntact) {
    const CTkvs_ct kvs = makeSet();
    std::mt19937 engine(1217);
    std::map<CTsymbol, ModelValue> model;
    constexpr CTsymbol kKeys = 64;
    // A pair record and the largest value kept in the set's blocks, with room.
    constexpr CTuint kMostBytesPerPair = 64 + 128;
    CTuint most = 0;
    for (int round = 0; round < 400; ++round) {
        for (int step = 0; step < 64; ++step) {
            const CTsymbol key = 1 + static_cast<CTsymbol>(engine() % kKeys);
            if (engine() % 4 == 0) {
                CTerror error = CT_errorNone;
                ASSERT_EQ(CTkvs_Remove(kvs, &key, 1, &error), CT_statusOK);
                model.erase(key);
                continue;
            }
            const ModelValue value = randomValue(engine);
            ASSERT_NO_FATAL_FAILURE(put(kvs, key, value));
            model[key] = value;
        }
        most = std::max(most, pairset_internal_ArenaBytes(kvs));
    }
    EXPECT_LE(most, 4 * kKeys * kMostBytesPerPair);
    EXPECT_EQ(RYNkvs_GetNumPairs(kvs), static_cast<CTint>(model.size()));
    for (const auto& [key, value] : model) ASSERT_NO_FATAL_FAILURE(expectHeld(kvs, key, value)) << "key " << key;

    CTerror error = CT_errorNone;
    ASSERT_EQ(CTkvs_Clear(kvs, &error), CT_statusOK);
    EXPECT_EQ(pairset_internal_ArenaBytes(kvs), 0u);
}

// A pointer that a get handed out stays valid, its content unchanged, until
// its own pair changes, however much the pairs around it change meanwhile.
TEST_F(SetArena, HandedOutPointersSurviveChangesToOtherPairs) {
    const CTkvs_ct kvs = makeSet();
    CTerror error = CT_errorNone;
    ASSERT_EQ(CTkvs_PutString(kvs, 1, u"kept while the rest churns", &error), CT_statusOK);
    const CTint kept[] = {7, 8, 9};
    ASSERT_EQ(CTkvs_PutIntArray(kvs, 2, kept, 3, &error), CT_statusOK);
    CTstring text = nullptr;
    CTint* numbers = nullptr;
    CTint count = 0;
    ASSERT_EQ(CTkvs_GetString(kvs, 1, &text, &error), CT_statusOK);
    ASSERT_EQ(CTkvs_GetIntArray(kvs, 2, &numbers, &count, &error), CT_statusOK);

    std::mt19937 engine(42);
    for (int step = 0; step < 5000; ++step) {
        const CTsymbol key = 3 + static_cast<CTsymbol>(engine() % 40);
        if (engine() % 3 == 0) {
            ASSERT_EQ(CTkvs_Remove(kvs, &key, 1, &error), CT_statusOK);
        } else {
            ASSERT_NO_FATAL_FAILURE(put(kvs, key, randomValue(engine)));
        }
    }
    EXPECT_EQ(textAt(text), u"kept while the rest churns");
    EXPECT_EQ(std::vector<CTint>(numbers, numbers + count), std::vector<CTint>(kept, kept + 3));
    CTstring again = nullptr;
    ASSERT_EQ(CTkvs_GetString(kvs, 1, &again, &error), CT_statusOK);
    EXPECT_EQ(again, text);
}

// A copy sizes its first block for the whole source, up to the largest
// block whose every chunk a 32-bit name can reach. The copy of a set bigger
// than that must still find every pair by its key (the key index holds
// names) and keep the values.
TEST_F(SetArena, CopyOfASetBeyondTheLargestBlockFindsEveryKey) {
    constexpr CTint kPairs = 20000;  // about 1 MB of pair records
    const CTkvs_ct source = makeSet();
    CTerror error = CT_errorNone;
    for (CTint i = 0; i < kPairs; ++i) {
        ASSERT_EQ(CTkvs_PutInt(source, static_cast<CTsymbol>(0x100 + i), i * 3, &error), CT_statusOK);
    }
    const CTkvs_ct outer = makeSet();
    ASSERT_EQ(CTkvs_PutKVS(outer, 1, source, &error), CT_statusOK);
    CTkvs_ct copy = 0;
    ASSERT_EQ(CTkvs_GetKVS(outer, 1, &copy, &error), CT_statusOK);
    int wrong = 0;
    for (CTint i = 0; i < kPairs; ++i) {
        CTint value = -1;
        if (CTkvs_GetInt(copy, static_cast<CTsymbol>(0x100 + i), &value, &error) != CT_statusOK || value != i * 3) {
            ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// With no heap left, puts go on while the set's blocks have room; the first
// that needs a new block is refused and leaves the set as it was: no new
// pair, and a replaced pair keeps its old value.
struct RefusedPutRow {
    const char* name;
    ModelValue value;
};

class RefusedPut : public SetTest, public ::testing::WithParamInterface<RefusedPutRow> {};

ModelValue modelText(const char16_t* text) {
    ModelValue value;
    value.kind = 1;
    value.text = text;
    return value;
}

ModelValue modelNumbers(size_t count) {
    ModelValue value;
    value.kind = 2;
    value.numbers.assign(count, 77);
    return value;
}

ModelValue modelTexts() {
    ModelValue value;
    value.kind = 3;
    value.texts = {u"one", u"", u"three"};
    return value;
}

TEST_P(RefusedPut, LeavesTheSetAsItWas) {
    const ModelValue& value = GetParam().value;
    const CTkvs_ct kvs = makeSet();
    const ModelValue old = modelText(u"the value before");
    ASSERT_NO_FATAL_FAILURE(put(kvs, 1, old));
    CTerror error = CT_errorNone;
    CTsymbol key = 2;
    {
        const FailingAllocations failing(1, FailingAllocations::Mode::FromThenOn);
        for (;; ++key) {
            const CTint pairs = RYNkvs_GetNumPairs(kvs);
            if (tryPut(kvs, key, value, &error) == CT_statusOK) continue;
            ASSERT_EQ(error, CT_errorNoMemory);
            ASSERT_EQ(RYNkvs_GetNumPairs(kvs), pairs);
            CTint type = 0;
            EXPECT_EQ(CTkvs_GetType(kvs, key, &type, &error), CT_statusWarning);
            break;
        }
        ASSERT_GT(failing.refused(), 0u);
        // The blocks are full now: a replacement that needs a bigger chunk
        // is refused too, and the pair keeps what it held.
        ModelValue bigger = value;
        bigger.text += u"and more";
        bigger.numbers.insert(bigger.numbers.end(), 4, 1);
        bigger.texts.emplace_back(u"four");
        for (CTsymbol replaced = 1; replaced < key; ++replaced) {
            if (tryPut(kvs, replaced, bigger, &error) == CT_statusOK) continue;
            ASSERT_EQ(error, CT_errorNoMemory);
            const FailingAllocations::Paused paused;
            ASSERT_NO_FATAL_FAILURE(expectHeld(kvs, replaced, replaced == 1 ? old : value));
            return;
        }
    }
    ADD_FAILURE() << "no replacement was refused";
}

INSTANTIATE_TEST_SUITE_P(EveryStorage, RefusedPut,
                         ::testing::Values(RefusedPutRow{"text", modelText(u"a text of some length")},
                                           RefusedPutRow{"small_array", modelNumbers(5)},
                                           RefusedPutRow{"string_array", modelTexts()}),
                         rowName<RefusedPutRow>);

}  // namespace
}  // namespace coretest
