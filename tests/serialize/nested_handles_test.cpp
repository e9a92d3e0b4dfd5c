// SPDX-License-Identifier: MIT
// A read creates the nested sets of an image straight under the pairs that
// keep them: one new handle per nested set, taken in the order in which the
// nested images begin, by the same rule as every creation (counting up,
// never 0 or the reserved handle, stepping over live handles after a wrap,
// never reusing one early).
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "image_test_support.h"
#include "test_hooks.h"

namespace {

constexpr CTsymbol kOuter = 0x4001;
constexpr CTsymbol kInner = 0x4002;
constexpr CTsymbol kArray = 0x4003;
constexpr CTsymbol kValue = 0x4004;

std::set<CTkvs_ct> liveHandles() {
    std::vector<CTkvs_ct> handles(static_cast<size_t>(RYNkvs_GetNumKVS()));
    if (!handles.empty()) RYNkvs_GetNewestKVSets(handles.data(), static_cast<CTint>(handles.size()));
    return {handles.begin(), handles.end()};
}

// The handles the allocation rule hands out next, n of them.
std::vector<CTkvs_ct> nextHandles(CTkvs_ct counter, std::set<CTkvs_ct> live, size_t n) {
    std::vector<CTkvs_ct> out;
    for (CTkvs_ct candidate = counter; out.size() < n; ++candidate) {
        if (candidate == 0 || candidate == CT_kvsReservedHandle || live.count(candidate) != 0) continue;
        out.push_back(candidate);
        live.insert(candidate);
    }
    return out;
}

// { kOuter: { kValue: 1, kInner: { kValue: 2 } }, kArray: [ {kValue: 3}, none, {kValue: 4} ] }
void fillNested(CTkvs_ct kvs) {
    CTerror error = CT_errorNone;
    OwnedSet inner;
    CTkvs_PutInt(inner, kValue, 2, &error);
    OwnedSet outer;
    CTkvs_PutInt(outer, kValue, 1, &error);
    CTkvs_PutKVS(outer, kInner, inner, &error);
    CTkvs_PutKVS(kvs, kOuter, outer, &error);
    OwnedSet first;
    OwnedSet last;
    CTkvs_PutInt(first, kValue, 3, &error);
    CTkvs_PutInt(last, kValue, 4, &error);
    const CTkvs_ct elements[3] = {first, 0, last};
    CTkvs_PutKVSArray(kvs, kArray, elements, 3, &error);
}

// The handles of the nested sets of a set filled like fillNested, in the
// order in which their images begin.
std::vector<CTkvs_ct> nestedHandles(CTkvs_ct kvs) {
    CTerror error = CT_errorNone;
    CTkvs_ct outer = 0;
    CTkvs_ct inner = 0;
    CTkvs_ct* elements = nullptr;
    CTint count = 0;
    EXPECT_EQ(CTkvs_GetKVS(kvs, kOuter, &outer, &error), CT_statusOK);
    EXPECT_EQ(CTkvs_GetKVS(outer, kInner, &inner, &error), CT_statusOK);
    EXPECT_EQ(CTkvs_GetKVSArray(kvs, kArray, &elements, &count, &error), CT_statusOK);
    EXPECT_EQ(count, 3);
    if (count != 3) return {};
    EXPECT_EQ(elements[1], 0u);
    return {outer, inner, elements[0], elements[2]};
}

struct CounterCase {
    const char* name;
    CTuint counter;
    bool blockLowHandles;  // keep sets alive at the bottom, where a wrap lands
};

class NestedReadHandles : public ::testing::TestWithParam<std::tuple<const ImageForm*, CounterCase>> {};

TEST_P(NestedReadHandles, EachNestedSetTakesTheNextHandleOnce) {
    const ImageForm& form = *std::get<0>(GetParam());
    const CounterCase& row = std::get<1>(GetParam());
    OwnedSet source;
    fillNested(source);
    const Bytes image = form.write(source);
    std::vector<CTkvs_ct> blockers;
    CTerror error = CT_errorNone;
    if (row.blockLowHandles) {
        pairset_internal_SetHandleCounter(1);
        for (int i = 0; i < 2; ++i) {
            CTkvs_ct blocker = 0;
            CTkvs_Create(&blocker, &error);
            blockers.push_back(blocker);
        }
    }
    OwnedSet target;
    pairset_internal_SetHandleCounter(row.counter);
    const std::vector<CTkvs_ct> expected = nextHandles(row.counter, liveHandles(), 5);

    ASSERT_EQ(form.read(target, image, &error), CT_statusOK);
    EXPECT_EQ(nestedHandles(target), std::vector<CTkvs_ct>(expected.begin(), expected.begin() + 4));
    EXPECT_TRUE(sameContent(target, source));
    // Nothing else was taken: the next creation gets the next handle.
    CTkvs_ct after = 0;
    CTkvs_Create(&after, &error);
    EXPECT_EQ(after, expected[4]);

    // Handles of nested sets that died are not handed out again.
    const std::vector<CTkvs_ct> dead = nestedHandles(target);
    ASSERT_EQ(CTkvs_Clear(target, &error), CT_statusOK);
    ASSERT_EQ(form.read(target, image, &error), CT_statusOK);
    for (CTkvs_ct handle : nestedHandles(target)) {
        for (CTkvs_ct old : dead) EXPECT_NE(handle, old);
    }
    CTkvs_Destroy(after, &error);
    for (CTkvs_ct blocker : blockers) CTkvs_Destroy(blocker, &error);
}

std::string caseName(const ::testing::TestParamInfo<NestedReadHandles::ParamType>& row) {
    return std::string(std::get<0>(row.param)->name) + std::get<1>(row.param).name;
}

const CounterCase kCounterCases[] = {
    {"CountingUp", 0x60000000, false},
    {"AcrossTheReservedHandle", CT_kvsReservedHandle - 2, false},
    {"AcrossTheWrap", 0xFFFFFFFE, true},
};

INSTANTIATE_TEST_SUITE_P(Forms, NestedReadHandles,
                         ::testing::Combine(::testing::Values(&kFileImage, &kMemoryImage),
                                            ::testing::ValuesIn(kCounterCases)),
                         caseName);

}  // namespace
