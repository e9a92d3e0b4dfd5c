// SPDX-License-Identifier: MIT
// Every call that walks a whole set, racing a destroy of that set on another
// thread. The call must complete on the set as it was or answer as for a
// handle that names no set, nothing in between: its whole outcome (status,
// error, and what it wrote) is one of those two, each taken on the same
// handle just before and just after the race. The destroy lands at a point
// swept across the call's length, round by round.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics_test_support.h"

namespace {

using namespace diagnostics_test;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 12;
constexpr CTint kChainDepth = 24;

// A set worth walking: pairs ints, a text, a nested set, an array of sets
// and a deep chain of sets, so that every walker also descends.
CTkvs_ct bigSet(CTint pairs) {
    CTkvs_ct kvs = 0;
    CTerror error = 0;
    EXPECT_EQ(CTkvs_Create(&kvs, &error), CT_statusOK);
    for (CTint i = 0; i < pairs; ++i) CTkvs_PutInt(kvs, static_cast<CTsymbol>(0x00D00000 + i), i, &error);
    const CtString text = ct("walked whole");
    CTkvs_PutString(kvs, 0x00D10001, text.c_str(), &error);
    CTkvs_ct nested[2] = {};
    for (CTkvs_ct& inner : nested) {
        CTkvs_Create(&inner, &error);
        for (CTint i = 0; i < 50; ++i) CTkvs_PutInt(inner, static_cast<CTsymbol>(0x00D20000 + i), -i, &error);
    }
    CTkvs_PutKVS(kvs, 0x00D10002, nested[0], &error);
    CTkvs_PutKVSArray(kvs, 0x00D10003, nested, 2, &error);
    for (CTkvs_ct inner : nested) CTkvs_Destroy(inner, &error);
    // A chain deeper than the holds a thread keeps in slots: the walkers
    // hold the levels beyond them by count.
    CTkvs_ct chain = 0;
    CTkvs_Create(&chain, &error);
    CTkvs_PutInt(chain, 0x00D30000, kChainDepth, &error);
    for (CTint level = kChainDepth - 1; level > 0; --level) {
        CTkvs_ct outer = 0;
        CTkvs_Create(&outer, &error);
        CTkvs_PutInt(outer, 0x00D30000, level, &error);
        CTkvs_PutKVS(outer, 0x00D30001, chain, &error);
        CTkvs_Destroy(chain, &error);
        chain = outer;
    }
    CTkvs_PutKVS(kvs, 0x00D10004, chain, &error);
    CTkvs_Destroy(chain, &error);
    // Settles the cursors where the image writers leave them.
    CTbyte* image = nullptr;
    CTuint length = 0;
    RYNkvs_WriteToMemory(&image, kvs, &length, &error);
    RYNkvs_FreeBuffer(image);
    return kvs;
}

std::string answer(CTstatus status, CTerror error) {
    return "status " + std::to_string(status) + ", error " + std::to_string(error) + "\n";
}

std::string fileContent(const char* name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return "<no file>";
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct WalkingCall {
    const char* name;
    CTint pairs;  // of the set walked: enough for the call to take a while
    // Everything the call shows for the set; twin is an equal set that
    // stays alive, for the calls that take two.
    std::function<std::string(CTkvs_ct kvs, CTkvs_ct twin)> outcome;
};

const std::vector<WalkingCall>& walkingCalls() {
    static const std::vector<WalkingCall> calls = {
        {"Copy",
         1000,
         [](CTkvs_ct kvs, CTkvs_ct) {
             CTkvs_ct target = 0;
             CTerror error = 0;
             CTkvs_Create(&target, &error);
             const CTstatus status = CTkvs_Copy(target, kvs, &error);
             std::string out = answer(status, error) + "pairs " + std::to_string(RYNkvs_GetNumPairs(target));
             CTkvs_Destroy(target, &error);
             return out;
         }},
        {"Match",
         1000,
         [](CTkvs_ct kvs, CTkvs_ct twin) {
             CTbool result = CT_boolFalse;
             CTerror error = 0;
             const CTstatus status = CTkvs_Match(kvs, twin, &result, &error);
             return answer(status, error) + "match " + std::to_string(result);
         }},
        {"Compare",
         1000,
         [](CTkvs_ct kvs, CTkvs_ct twin) {
             CTerror error = 0;
             const CTint result = RYNkvs_Compare(twin, kvs, &error);
             return "compare " + std::to_string(result) + ", error " + std::to_string(error);
         }},
        {"WriteToMemory",
         1000,
         [](CTkvs_ct kvs, CTkvs_ct) {
             CTbyte* image = nullptr;
             CTuint length = 0;
             CTerror error = 0;
             const CTstatus status = RYNkvs_WriteToMemory(&image, kvs, &length, &error);
             std::string out = answer(status, error);
             if (status == CT_statusOK) out.append(reinterpret_cast<const char*>(image), length);
             RYNkvs_FreeBuffer(image);
             return out;
         }},
        {"WriteFile",
         1000,
         [](CTkvs_ct kvs, CTkvs_ct) {
             std::filesystem::remove("walked.kvs");
             const CtString name = ct("walked.kvs");
             CTerror error = 0;
             const CTstatus status = CTkvs_WriteFile(kvs, name.c_str(), 0, &error);
             return answer(status, error) + fileContent("walked.kvs");
         }},
        {"Display",
         1000,
         [](CTkvs_ct kvs, CTkvs_ct) {
             std::filesystem::remove("Logs/kvs_log.txt");
             RYNkvs_Display(kvs);
             return maskAddresses(fileContent("Logs/kvs_log.txt"));
         }},
        {"AsText",
         // The text is measured anew for every piece appended.
         200,
         [](CTkvs_ct kvs, CTkvs_ct) {
             std::vector<CTchar> text(1 << 17, 0);
             const CtString prefix = ct("> ");
             RYNKvs_AsText(kvs, text.data(), static_cast<CTint>(text.size()), prefix.c_str());
             const CtString written(text.data());
             return std::string(reinterpret_cast<const char*>(written.data()), written.size() * sizeof(CTchar));
         }},
    };
    return calls;
}

class RacingDestroy : public InTempDirectory, public ::testing::WithParamInterface<WalkingCall> {
protected:
    void SetUp() override {
        InTempDirectory::SetUp();
        makeLogDirectory();
    }
};

TEST_P(RacingDestroy, CallCompletesOnTheSetAsItWasOrFindsNoSet) {
    const WalkingCall& call = GetParam();
    const CTkvs_ct twin = bigSet(call.pairs);
    for (int round = 0; round < kRounds; ++round) {
        const CTkvs_ct kvs = bigSet(call.pairs);
        const auto started = Clock::now();
        const std::string asItWas = call.outcome(kvs, twin);
        // The destroy lands from the call's start to just past its end.
        const auto delay = (Clock::now() - started) * round / (kRounds - 2);
        std::atomic<bool> go{false};
        std::string raced;
        std::thread caller([&] {
            go = true;
            raced = call.outcome(kvs, twin);
        });
        while (!go) std::this_thread::yield();
        std::this_thread::sleep_for(delay);
        CTerror error = 0;
        EXPECT_EQ(CTkvs_Destroy(kvs, &error), CT_statusOK);
        caller.join();
        const std::string noSet = call.outcome(kvs, twin);
        ASSERT_NE(asItWas, noSet);
        if (raced != asItWas) {
            ASSERT_EQ(raced, noSet) << "round " << round << ": neither the whole set nor no set";
        }
    }
    CTerror error = 0;
    CTkvs_Destroy(twin, &error);
}

INSTANTIATE_TEST_SUITE_P(WholeSetWalkers, RacingDestroy, ::testing::ValuesIn(walkingCalls()),
                         [](const ::testing::TestParamInfo<WalkingCall>& row) { return std::string(row.param.name); });

}  // namespace
