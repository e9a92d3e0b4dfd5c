// SPDX-License-Identifier: MIT
// Large sets find their keys through an index kept beside the pair list.
// The list alone must still decide everything a caller sees: the order of
// first puts, replacement in place, what removal leaves and where the walk
// cursor stands. A set is driven through a long run of puts, replacements
// and removals that carry it across the size where the index appears (and
// back below it), and compared after every step with a plain model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "core_test_support.h"

namespace coretest {
namespace {

using KeyIndex = SetTest;

// What the set must hold: keys in first-put order and each key's int value
// (or -1 where the key holds a text).
struct ModelPair {
    CTsymbol key;
    CTint value;
};

std::vector<ModelPair>::iterator findKey(std::vector<ModelPair>& model, CTsymbol key) {
    return std::find_if(model.begin(), model.end(), [key](const ModelPair& pair) { return pair.key == key; });
}

void expectSameAsModel(CTkvs_ct kvs, const std::vector<ModelPair>& model, const char* step) {
    std::vector<CTsymbol> expected;
    for (const ModelPair& pair : model) expected.push_back(pair.key);
    ASSERT_EQ(keysOf(kvs), expected) << step;
    ASSERT_EQ(RYNkvs_GetNumPairs(kvs), static_cast<CTint>(model.size())) << step;
    CTerror error = CT_errorNone;
    for (const ModelPair& pair : model) {
        CTint value = 0;
        if (pair.value < 0) {
            // A key replaced by a text: the int get sees no pair of its type.
            ASSERT_EQ(CTkvs_GetInt(kvs, pair.key, &value, &error), CT_statusWarning) << step;
            ASSERT_EQ(error, CT_errorKeyAbsent) << step;
        } else {
            ASSERT_EQ(CTkvs_GetInt(kvs, pair.key, &value, &error), CT_statusOK) << step << " key " << pair.key;
            ASSERT_EQ(value, pair.value) << step;
        }
    }
}

// Keys from a small range, so puts often meet a key again and removals
// often hit; spread over the hash by a multiplier, so runs of neighbours in
// the index form and are broken up by removals.
CTsymbol keyOf(uint32_t n) { return 0x00B00000 + n * 0x101u; }

TEST_F(KeyIndex, LongRunOfPutsReplacementsAndRemovalsMatchesTheList) {
    const CTkvs_ct kvs = makeSet();
    std::vector<ModelPair> model;
    std::mt19937 engine(20261217);
    CTerror error = CT_errorNone;
    const CtText text = ct(u"text");
    for (int step = 0; step < 4000; ++step) {
        const CTsymbol key = keyOf(static_cast<uint32_t>(engine() % 300));
        const uint32_t action = static_cast<uint32_t>(engine() % 10);
        // Mostly growth at first, mostly removal later: the set crosses the
        // index's threshold in both directions.
        const bool shrinking = step > 2500;
        if (action < (shrinking ? 3u : 7u)) {
            const auto value = static_cast<CTint>(step);
            ASSERT_EQ(CTkvs_PutInt(kvs, key, value, &error), CT_statusOK);
            auto at = findKey(model, key);
            if (at == model.end()) model.push_back({key, value});
            else at->value = value;
        } else if (action < 8) {
            ASSERT_EQ(CTkvs_PutString(kvs, key, text.c_str(), &error), CT_statusOK);
            auto at = findKey(model, key);
            if (at == model.end()) model.push_back({key, -1});
            else at->value = -1;
        } else {
            const CTsymbol keys[2] = {key, keyOf(static_cast<uint32_t>(engine() % 300))};
            ASSERT_EQ(CTkvs_Remove(kvs, keys, 2, &error), CT_statusOK);
            for (CTsymbol gone : keys) {
                auto at = findKey(model, gone);
                if (at != model.end()) model.erase(at);
            }
        }
        // Checked often, and always where the index comes and goes.
        if (step % 97 == 0 || (model.size() >= 15 && model.size() <= 17)) {
            expectSameAsModel(kvs, model, "after a step");
        }
    }
    expectSameAsModel(kvs, model, "at the end");
    ASSERT_EQ(CTkvs_Clear(kvs, &error), CT_statusOK);
    for (uint32_t n = 0; n < 100; ++n) ASSERT_EQ(CTkvs_PutInt(kvs, keyOf(n), 1, &error), CT_statusOK);
    EXPECT_EQ(RYNkvs_GetNumPairs(kvs), 100) << "a cleared set indexes its keys afresh";
}

TEST_F(KeyIndex, CursorOfALargeSetMovesAsOnTheList) {
    const CTkvs_ct kvs = makeSet();
    CTerror error = CT_errorNone;
    for (uint32_t n = 0; n < 200; ++n) ASSERT_EQ(CTkvs_PutInt(kvs, keyOf(n), 0, &error), CT_statusOK);
    CTsymbol key = CT_kvsFirstPair;
    CTsymbol pairKey = 0;
    CTint type = 0;
    CTint count = 0;

    // A replacement puts the cursor on the replaced pair: the walk goes on
    // after it.
    ASSERT_EQ(CTkvs_PutInt(kvs, keyOf(120), 5, &error), CT_statusOK);
    key = 0;
    ASSERT_EQ(CTkvs_GetNext(kvs, &key, &pairKey, &type, &count, &error), CT_statusOK);
    EXPECT_EQ(pairKey, keyOf(121));

    // CTkvs_GetType finds its pair through the index and moves the cursor there.
    ASSERT_EQ(CTkvs_GetType(kvs, keyOf(7), &type, &error), CT_statusOK);
    key = 0;
    ASSERT_EQ(CTkvs_GetNext(kvs, &key, &pairKey, &type, &count, &error), CT_statusOK);
    EXPECT_EQ(pairKey, keyOf(8));

    // A removal leaves the cursor on the pair after the removed one.
    const CTsymbol removed = keyOf(50);
    ASSERT_EQ(CTkvs_Remove(kvs, &removed, 1, &error), CT_statusOK);
    key = 0;
    ASSERT_EQ(CTkvs_GetNext(kvs, &key, &pairKey, &type, &count, &error), CT_statusOK);
    EXPECT_EQ(pairKey, keyOf(52));

    // A new key goes to the end, and the walk has nothing after it.
    ASSERT_EQ(CTkvs_PutInt(kvs, keyOf(1000), 0, &error), CT_statusOK);
    key = 0;
    EXPECT_EQ(CTkvs_GetNext(kvs, &key, &pairKey, &type, &count, &error), CT_statusWarning);
    EXPECT_EQ(error, CT_errorNoMorePairs);
}

}  // namespace
}  // namespace coretest
