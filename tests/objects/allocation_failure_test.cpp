// SPDX-License-Identifier: MIT
// The object layer throws nothing but KVSetException: when an allocation
// inside a member fails, the member throws one carrying CT_errorNoMemory
// (or the error it was about to report), and the object keeps what it had.
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "../allocation/failing_allocations.h"
#include "objects_test_support.h"
#include "pairset.hpp"

namespace {

using allocation_test::FailingAllocations;
using objects_test::LiveSetsTest;
using objects_test::printable;

constexpr unsigned int kKey = 0x00A10001;
constexpr unsigned int kOtherKey = 0x00A10002;

// Long enough for every string class to need the heap.
const std::wstring kLongText = L"a text far too long for any small-string buffer";

// Runs call with the library's nth allocation failing, for n = 1, 2, ... until a
// run refuses none, and hands each run's outcome to examine (once the
// allocations work again): what it threw, if anything, and whether an
// allocation was refused. Returns how many runs refused one (0 when the
// call asks the library for no memory).
size_t forEachFailingAllocation(const std::function<void()>& call,
                                const std::function<void(size_t nth, std::exception_ptr thrown, bool refused)>& examine) {
    size_t failurePoints = 0;
    for (size_t nth = 1;; ++nth) {
        std::exception_ptr thrown;
        size_t refused = 0;
        {
            FailingAllocations failing(nth, FailingAllocations::Mode::Once);
            try {
                call();
            } catch (...) {
                thrown = std::current_exception();
            }
            refused = failing.refused();
        }
        if (refused != 0) ++failurePoints;
        SCOPED_TRACE(::testing::Message() << "allocation " << nth << (refused != 0 ? " failing" : " (none failed)"));
        examine(nth, thrown, refused != 0);
        if (refused == 0) return failurePoints;
    }
}

// Passes when thrown is a KVSetException whose message names errorName.
::testing::AssertionResult isKVSetException(std::exception_ptr thrown, const std::wstring& errorName) {
    if (!thrown) return ::testing::AssertionFailure() << "threw nothing";
    try {
        std::rethrow_exception(thrown);
    } catch (const KVSetException& exception) {
        if (exception.asString().find(errorName) != std::wstring::npos) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "threw \"" << printable(exception.asString()) << "\"";
    } catch (...) {
    }
    return ::testing::AssertionFailure() << "threw something other than KVSetException";
}

// A run either throws a KVSetException naming errorName, after which
// afterFailure() checks the objects, or returns normally with a whole
// result, which afterSuccess() checks (a refused allocation may have been
// one the result did not depend on). With every allocation granted the
// call must succeed.
size_t failEachAllocation(const std::function<void()>& call, const std::wstring& errorName,
                          const std::function<void()>& afterFailure, const std::function<void()>& afterSuccess) {
    return forEachFailingAllocation(call, [&](size_t, std::exception_ptr thrown, bool refused) {
        if (!thrown) {
            afterSuccess();
            return;
        }
        EXPECT_TRUE(refused) << "threw with every allocation granted";
        EXPECT_TRUE(isKVSetException(thrown, errorName));
        afterFailure();
    });
}

#define SKIP_WITHOUT_FAILURE_POINTS(points) \
    if ((points) == 0) GTEST_SKIP() << "no allocation of the library on this path"

using ObjectsOutOfMemory = LiveSetsTest;

TEST_F(ObjectsOutOfMemory, WideStringPutKeepsThePreviousValue) {
    KVSet set;
    set.create();
    set.putString(kKey, std::wstring(L"before"));
    const size_t points = failEachAllocation(
        [&] { set.putString(kKey, kLongText); }, L"CT_errorNoMemory",
        [&] { EXPECT_EQ(set.getString(kKey), L"before"); },
        [&] {
            EXPECT_EQ(set.getString(kKey), kLongText);
            set.putString(kKey, std::wstring(L"before"));
        });
    SKIP_WITHOUT_FAILURE_POINTS(points);
}

TEST_F(ObjectsOutOfMemory, StringGetThrowsInsteadOfReturningPartOfTheText) {
    KVSet set;
    set.create();
    set.putString(kKey, kLongText);
    std::wstring got;
    const size_t points = failEachAllocation(
        [&] { got = set.getString(kKey); }, L"CT_errorNoMemory", [&] { EXPECT_TRUE(got.empty()); },
        [&] {
            EXPECT_EQ(got, kLongText);
            got.clear();
        });
    SKIP_WITHOUT_FAILURE_POINTS(points);
}

TEST_F(ObjectsOutOfMemory, CreateArrayStoresAllOrNothingAndLeavesNoSet) {
    KVSet set;
    set.create();
    const CTint live = RYNkvs_GetNumKVS();
    const auto nothingStored = [&] {
        EXPECT_TRUE(set.isEmpty());
        EXPECT_EQ(RYNkvs_GetNumKVS(), live);
    };
    const size_t points = failEachAllocation([&] { set.createArray(kKey, 4); }, L"CT_errorNoMemory", nothingStored, [&] {
        EXPECT_NE(set.getArrayKVSetElement(kKey, 3), 0u);
        CTerror error = CT_errorNone;
        const CTsymbol key = kKey;
        ASSERT_EQ(CTkvs_Remove(objects_test::handleOf(set), &key, 1, &error), CT_statusOK);
        nothingStored();
    });
    SKIP_WITHOUT_FAILURE_POINTS(points);
}

// No count is too large to try: more sets than memory holds are a lack of
// memory, with nothing stored and no set left behind.
TEST_F(ObjectsOutOfMemory, CreateArrayOfMoreSetsThanMemoryHoldsStoresNothing) {
    KVSet set;
    set.create();
    const CTint live = RYNkvs_GetNumKVS();
    std::exception_ptr thrown;
    {
        // Memory runs out for good a few thousand sets into the call.
        const FailingAllocations failing(10000, FailingAllocations::Mode::FromThenOn);
        try {
            set.createArray(kKey, 1000001);
        } catch (...) {
            thrown = std::current_exception();
        }
    }
    ASSERT_TRUE(thrown != nullptr);
    try {
        std::rethrow_exception(thrown);
    } catch (const KVSetException& exception) {
        EXPECT_NE(exception.asString().find(L"CT_errorNoMemory"), std::wstring::npos) << printable(exception.asString());
    } catch (...) {
        ADD_FAILURE() << "not a KVSetException";
    }
    EXPECT_TRUE(set.isEmpty());
    EXPECT_EQ(RYNkvs_GetNumKVS(), live);
}

// A copy that cannot be made must not come back as an element that holds no
// set, which is what a null element gives.
TEST_F(ObjectsOutOfMemory, GetKVSArrayNeverPassesALostCopyOffAsANullElement) {
    KVSet element;
    element.create();
    element.putInt(kOtherKey, 7);
    KVSet set;
    set.create();
    const CTkvs_ct elements[] = {objects_test::handleOf(element), 0, objects_test::handleOf(element)};
    CTerror error = CT_errorNone;
    ASSERT_EQ(CTkvs_PutKVSArray(objects_test::handleOf(set), kKey, elements, 3, &error), CT_statusOK);
    const CTint live = RYNkvs_GetNumKVS();
    std::vector<KVSet> copies;
    const auto nothingMade = [&] {
        EXPECT_TRUE(copies.empty());
        EXPECT_EQ(RYNkvs_GetNumKVS(), live);
    };
    const size_t points = failEachAllocation([&] { copies = set.getKVSArray(kKey); }, L"CT_errorNoMemory", nothingMade,
                                             [&] {
                                                 ASSERT_EQ(copies.size(), 3u);
                                                 EXPECT_EQ(copies[0].getInt(kOtherKey), 7);
                                                 EXPECT_EQ(objects_test::handleOf(copies[1]), 0u);
                                                 EXPECT_EQ(copies[2].getInt(kOtherKey), 7);
                                                 copies.clear();
                                                 nothingMade();
                                             });
    SKIP_WITHOUT_FAILURE_POINTS(points);
}

TEST_F(ObjectsOutOfMemory, OptionStringSetterKeepsThePreviousValue) {
    rynMakeCallOptionaArgs options;
    options.setAuthUserName(std::wstring(L"before"));
    const size_t points = failEachAllocation(
        [&] { options.setAuthUserName(kLongText); }, L"CT_errorNoMemory",
        [&] { EXPECT_EQ(options.getAuthUserName(), L"before"); },
        [&] {
            EXPECT_EQ(options.getAuthUserName(), kLongText);
            options.setAuthUserName(std::wstring(L"before"));
        });
    SKIP_WITHOUT_FAILURE_POINTS(points);
}

// The option set's life: whatever allocation fails, the constructors, the
// assignment, copy() and the checks throw nothing but KVSetException.
// (Whether they keep every pair when one fails is not asked here.)
TEST_F(ObjectsOutOfMemory, OptionSetThrowsNothingButKVSetException) {
    const rynMakeCallOptionaArgs source;
    rynMakeCallOptionaArgs target;
    KVSet plain;
    plain.create();
    plain.putInt(kKey, 1);
    const std::vector<std::function<void()>> calls = {
        [] { rynMakeCallOptionaArgs made; },
        [&] { rynMakeCallOptionaArgs copied(source); },
        [&] { target = source; },
        [&] { target.copy(objects_test::handleOf(plain)); },
        [&] { target.setConnectMask(rynMakeCallOptionaArgs::MaskTable[0].symbol); },
        [&] { target.validate(); },
    };
    size_t points = 0;
    for (const auto& call : calls) {
        points += forEachFailingAllocation(call, [](size_t, std::exception_ptr thrown, bool) {
            if (thrown) {
                EXPECT_TRUE(isKVSetException(thrown, L""));
            }
        });
    }
    RecordProperty("failure_points", static_cast<int>(points));
    SKIP_WITHOUT_FAILURE_POINTS(points);
}

}  // namespace
