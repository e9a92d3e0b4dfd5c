// SPDX-License-Identifier: MIT
// Errors at the C interface are values: whichever allocation of the
// library fails, no exception leaves an exported function, the failure is
// reported as CT_errorNoMemory and the set keeps what it held.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../allocation/failing_allocations.h"
#include "core_test_support.h"

namespace {

using namespace coretest;
using allocation_test::FailingAllocations;

// "é" forty times in UTF-8: narrow text (first byte 0xC3) too long for any
// small-string buffer.
std::string longNarrowText() {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "\xC3\xA9";
    return text;
}

// What one run of the workload saw; checked once the allocations work again.
struct Outcome {
    bool threw = false;
    CTstatus put = CT_statusOK;
    CTerror putError = CT_errorNone;
    CTstatus write = CT_statusOK;
    CTerror writeError = CT_errorNone;
    CTstatus read = CT_statusOK;
    CTerror readError = CT_errorNone;
};

using AllocationFailures = SetTest;

// Every allocation of a put of narrow text, a file write and a file read
// fails in turn, once, until the workload runs without a refusal.
TEST_F(AllocationFailures, NoExceptionLeavesTheCInterface) {
    Utf8Locale utf8;
    if (!utf8.active()) GTEST_SKIP() << "no C.UTF-8 locale here";
    const std::string narrow = longNarrowText();
    const CtText fileName = ct(u"allocation_failure_test.kvs");
    const CTkvs_ct kvs = makeSet();
    const CTkvs_ct copy = makeSet();
    const CtText kept = ct(u"kept");
    CTerror error = 0;

    size_t refusals = 0;
    for (size_t nth = 1;; ++nth) {
        ASSERT_EQ(CTkvs_PutString(kvs, kA, kept.c_str(), &error), CT_statusOK);
        Outcome seen;
        size_t refused = 0;
        {
            FailingAllocations failing(nth, FailingAllocations::Mode::Once);
            try {
                seen.put = CTkvs_PutString(kvs, kA, narrow.c_str(), &seen.putError);
                seen.write = CTkvs_WriteFile(kvs, fileName.c_str(), 0, &seen.writeError);
                seen.read = CTkvs_ReadFile(copy, fileName.c_str(), 0, &seen.readError);
            } catch (...) {
                seen.threw = true;
            }
            refused = failing.refused();
        }
        if (refused == 0) break;
        ++refusals;
        ASSERT_FALSE(seen.threw) << "an exception left a C function at allocation " << nth;
        if (seen.put != CT_statusOK) {
            EXPECT_EQ(seen.put, CT_statusWarning) << "allocation " << nth;
            EXPECT_EQ(seen.putError, CT_errorNoMemory) << "allocation " << nth;
            CTstring stored = nullptr;
            ASSERT_EQ(CTkvs_GetString(kvs, kA, &stored, &error), CT_statusOK);
            EXPECT_EQ(textAt(stored), kept) << "a failed put changed the value, allocation " << nth;
        }
        for (const auto& [status, reported] : {std::pair{seen.write, seen.writeError}, {seen.read, seen.readError}}) {
            if (status != CT_statusOK) {
                EXPECT_EQ(reported, CT_errorNoMemory) << "allocation " << nth;
            }
        }
    }
    std::remove("allocation_failure_test.kvs");
    RecordProperty("failure_points", static_cast<int>(refusals));
    EXPECT_GT(refusals, 0u);
    CTstring stored = nullptr;
    ASSERT_EQ(CTkvs_GetString(kvs, kA, &stored, &error), CT_statusOK);
    EXPECT_EQ(textAt(stored), units({0xE9}).append(39, static_cast<CTchar>(0xE9)));
}

}  // namespace
