// SPDX-License-Identifier: MIT
// The out-of-memory sweep: one workload over the whole library (create,
// every kind of put, copies, nested puts, both writers and readers, the
// display, text rendering, comparison, KVSet and the option set) is run
// again and again with the library's nth allocation failing, n = 1, 2, ...
// until a run needs no refusal. At every point: nothing crashes or leaks
// (the sanitizer build watches), each failure is reported as a lack of
// memory, a comparison gives the right answer or says that memory ran out,
// what a failed deep copy or read was given to fill keeps what it had, and
// every set stays valid and walkable, with no set left behind.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../serialize/image_test_support.h"
#include "../serialize/rich_set.h"
#include "failing_allocations.h"
#include "pairset.h"
#include "pairset.hpp"

namespace {

using allocation_test::FailingAllocations;

constexpr CTsymbol kNestedKey = 0x00A20001;
constexpr CTsymbol kArrayKey = 0x00A20002;
constexpr CTsymbol kTextKey = 0x00A20003;
constexpr CTsymbol kNumberKey = 0x00A20004;
constexpr CTsymbol kNamesKey = 0x00A20005;

CTkvs_ct newSet() {
    CTkvs_ct kvs = 0;
    CTerror error = CT_errorNone;
    EXPECT_EQ(CTkvs_Create(&kvs, &error), CT_statusOK);
    return kvs;
}

void destroy(CTkvs_ct kvs) {
    CTerror error = CT_errorNone;
    if (kvs != 0) {
        EXPECT_EQ(CTkvs_Destroy(kvs, &error), CT_statusOK);
    }
}

// Checks that kvs is valid and that walking it meets as many pairs as it
// counts, at every depth; returns how many sets it holds, itself included.
int checkConsistent(CTkvs_ct kvs) {
    EXPECT_EQ(ValidateKVS(kvs), CT_errorNone) << "handle " << kvs;
    std::vector<std::pair<CTsymbol, CTint>> pairs;
    CTsymbol cursor = CT_kvsFirstPair;
    CTsymbol key = 0;
    CTint type = 0;
    CTint count = 0;
    CTerror error = CT_errorNone;
    while (CTkvs_GetNext(kvs, &cursor, &key, &type, &count, &error) == CT_statusOK) pairs.emplace_back(key, type);
    EXPECT_EQ(error, CT_errorNoMorePairs);
    EXPECT_EQ(static_cast<CTint>(pairs.size()), RYNkvs_GetNumPairs(kvs));
    int sets = 1;
    for (const auto& [pairKey, pairType] : pairs) {
        if (pairType == VT_Kvs) {
            CTkvs_ct nested = 0;
            EXPECT_EQ(CTkvs_GetKVS(kvs, pairKey, &nested, &error), CT_statusOK);
            sets += checkConsistent(nested);
        } else if (pairType == VT_KvsArray) {
            CTkvs_ct* elements = nullptr;
            CTint elementCount = 0;
            EXPECT_EQ(CTkvs_GetKVSArray(kvs, pairKey, &elements, &elementCount, &error), CT_statusOK);
            for (CTint i = 0; i < elementCount; ++i) {
                if (elements[i] != 0) sets += checkConsistent(elements[i]);
            }
        }
    }
    return sets;
}

// Checks made while allocations fail go through here: a failed one stops
// the failing, since reporting it takes memory.
bool held(bool condition) {
    if (!condition) FailingAllocations::stopFailing();
    return condition;
}

// A call that may run out of memory: either it succeeds or it says so
// (error by reference: read after the call that writes it).
void expectOkOrNoMemory(CTstatus status, const CTerror& error, const char* what) {
    if (status != CT_statusOK) {
        EXPECT_TRUE(held(error == CT_errorNoMemory)) << what << " (status " << status << ", error " << error << ")";
    }
}

// The comparison takes memory of its own: it runs with failures paused,
// so that it judges what the call under test left behind.
bool matches(CTkvs_ct first, CTkvs_ct second) {
    bool same = false;
    {
        const FailingAllocations::Paused paused;
        same = sameContent(first, second);
    }
    return held(same);
}

bool keyAbsent(CTkvs_ct kvs, CTsymbol key) {
    CTint type = 0;
    CTerror error = CT_errorNone;
    return held(CTkvs_GetType(kvs, key, &type, &error) != CT_statusOK && error == CT_errorKeyAbsent);
}

// KVSetException passes (a lack of memory carries CT_errorNoMemory in its
// text); anything else thrown fails the test.
template <typename Call>
bool runObjectCall(const Call& call, const char* what) {
    try {
        call();
        return true;
    } catch (const KVSetException& exception) {
        const FailingAllocations::Paused paused;
        EXPECT_NE(exception.asString().find(L"CT_errorNoMemory"), std::wstring::npos) << what;
    } catch (...) {
        FailingAllocations::stopFailing();
        ADD_FAILURE() << what << " threw something other than KVSetException";
    }
    return false;
}

class AllocationSweep : public ::testing::TestWithParam<FailingAllocations::Mode> {
protected:
    void SetUp() override {
        baseline_ = RYNkvs_GetNumKVS();
        // Narrow text beyond ASCII needs a UTF-8 locale to be converted.
        utf8_ = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
        source_ = newSet();
        fillRichSet(source_);
        addComparisonCases();
        if (HasFatalFailure()) return;
        // The reader takes the image without the writer's envelope.
        image_ = withoutEnvelope(memoryBlock(source_));
        CTerror error = CT_errorNone;
        // Each mode its own files: CTest runs the modes side by side.
        const std::string mode = GetParam() == FailingAllocations::Mode::Once ? "once" : "from";
        sourceFile_ = "allocation_sweep_source_" + mode + ".kvs";
        outFile_ = "allocation_sweep_out_" + mode + ".kvs";
        fileName_ = toStoredName(sourceFile_);
        ASSERT_EQ(CTkvs_WriteFile(source_, fileName_.c_str(), 0, &error), CT_statusOK);
        outName_ = toStoredName(outFile_);
        // A file with a second name is written in place, from an image
        // made in memory first.
        linkedFile_ = "allocation_sweep_linked_" + mode + ".kvs";
        linkedOther_ = "allocation_sweep_linked_other_" + mode + ".kvs";
        ASSERT_EQ(CTkvs_WriteFile(source_, toStoredName(linkedFile_).c_str(), 0, &error), CT_statusOK);
        std::error_code failed;
        std::filesystem::create_hard_link(linkedFile_, linkedOther_, failed);
        linked_ = !failed;
        defaults_ = std::make_unique<rynMakeCallOptionaArgs>();
        for (const auto& entry : rynMakeCallOptionaArgs::MaskTable) {
            if (entry.connectValid != 0 && entry.connectDefault != 1) connectSymbols_.push_back(entry.symbol);
        }
        ASSERT_GE(connectSymbols_.size(), 2u);
    }
    void TearDown() override {
        defaults_.reset();
        destroy(source_);
        for (const CTkvs_ct kvs : comparedSets_) destroy(kvs);
        std::remove(sourceFile_.c_str());
        std::remove(outFile_.c_str());
        std::remove(linkedFile_.c_str());
        std::remove(linkedOther_.c_str());
        std::remove("Logs/kvs_log.txt");
        EXPECT_EQ(RYNkvs_GetNumKVS(), baseline_);
        std::setlocale(LC_CTYPE, "C");
    }

    // The C interface's part of the workload; the sets it leaves are
    // checked and destroyed by the caller.
    void runCWorkload(std::vector<CTkvs_ct>& made) {
        CTerror error = CT_errorNone;
        CTkvs_ct target = 0;
        const CTstatus created = CTkvs_Create(&target, &error);
        expectOkOrNoMemory(created, error, "create");
        if (created != CT_statusOK) return;
        made.push_back(target);  // room reserved: the test itself takes no memory while it fails

        // Puts of every kind, then a merge of the rich set over them.
        const CTchar names[] = {'n', 'a', 'm', 'e', 0};
        const CTchar* const nameArray[] = {names, nullptr, names};
        expectOkOrNoMemory(CTkvs_PutInt(target, kNumberKey, 5, &error), error, "scalar put");
        if (utf8_) {
            expectOkOrNoMemory(CTkvs_PutString(target, kTextKey, "\xC3\xA9t\xC3\xA9 and a text long enough", &error),
                               error, "narrow text put");
        }
        expectOkOrNoMemory(CTkvs_PutStringArray(target, kNamesKey, nameArray, 3, &error), error, "text array put");
        expectOkOrNoMemory(CTkvs_Copy(target, source_, &error), error, "copy");

        // Nested copies: all or nothing.
        const CTstatus nested = CTkvs_PutKVS(target, kNestedKey, source_, &error);
        expectOkOrNoMemory(nested, error, "nested put");
        if (nested != CT_statusOK) {
            EXPECT_TRUE(keyAbsent(target, kNestedKey)) << "a failed nested put stored something";
        } else {
            CTkvs_ct copy = 0;
            ASSERT_TRUE(held(CTkvs_GetKVS(target, kNestedKey, &copy, &error) == CT_statusOK));
            EXPECT_TRUE(matches(copy, source_)) << "a nested put succeeded with pairs missing";
        }
        const CTkvs_ct elements[] = {source_, 0, source_};
        const CTstatus array = CTkvs_PutKVSArray(target, kArrayKey, elements, 3, &error);
        expectOkOrNoMemory(array, error, "set array put");
        if (array != CT_statusOK) {
            EXPECT_TRUE(keyAbsent(target, kArrayKey)) << "a failed set array put stored something";
        } else {
            CTkvs_ct* copies = nullptr;
            CTint count = 0;
            ASSERT_TRUE(held(CTkvs_GetKVSArray(target, kArrayKey, &copies, &count, &error) == CT_statusOK));
            ASSERT_TRUE(held(count == 3)) << count;
            EXPECT_TRUE(matches(copies[0], source_) && held(copies[1] == 0) && matches(copies[2], source_));
        }

        // Both writers and both readers; a read that fails leaves no set
        // that claims to be the image.
        CTbyte* block = nullptr;
        CTuint length = 0;
        expectOkOrNoMemory(RYNkvs_WriteToMemory(&block, source_, &length, &error), error, "memory writer");
        if (block != nullptr) RYNkvs_FreeBuffer(block);
        {
            // Opening a file reports the C library's lack of memory as a
            // failed open: there only the library's own blocks fail.
            const FailingAllocations::LibraryOnly libraryOnly;
            expectOkOrNoMemory(CTkvs_WriteFile(source_, outName_.c_str(), 0, &error), error, "file writer");
            if (linked_) {
                expectOkOrNoMemory(CTkvs_WriteFile(source_, toStoredName(linkedFile_).c_str(), 0, &error), error,
                                   "file writer in place");
            }
        }
        for (const bool fromFile : {false, true}) {
            CTkvs_ct read = 0;
            const CTstatus readCreated = CTkvs_Create(&read, &error);
            expectOkOrNoMemory(readCreated, error, "create");
            if (readCreated != CT_statusOK) continue;
            made.push_back(read);
            CTstatus status = CT_statusFail;
            if (fromFile) {
                const FailingAllocations::LibraryOnly libraryOnly;
                status = CTkvs_ReadFile(read, fileName_.c_str(), 0, &error);
            } else {
                status = RYNkvs_ReadFromMemory(read, image_.data(), static_cast<CTuint>(image_.size()), &error);
            }
            // The memory reader answers a text it has no memory for as a bad
            // image, as callers of the shipped system have always seen it; the
            // image here is sound, so that code can only mean the lack.
            if (fromFile || error != CT_errorBadImage) {
                expectOkOrNoMemory(status, error, fromFile ? "file reader" : "memory reader");
            }
            if (status == CT_statusOK) {
                EXPECT_TRUE(matches(read, source_)) << (fromFile ? "file" : "memory")
                                                        << " read succeeded with pairs missing";
            }
        }

        // The diagnostics report nothing; they must only survive.
        RYNkvs_Display(source_);
        RYNKvs_AsText(source_, rendered_.data(), static_cast<CTint>(rendered_.size()), indent_.c_str());
        const CTint compared = RYNkvs_Compare(source_, target, &error);
        // The comparison walks nested sets from a stack on the heap: without
        // memory for it the answer is an error, said to be a lack of memory.
        EXPECT_TRUE(held(compared == 0 || compared == 1 || (compared == -1 && error == CT_errorNoMemory)))
            << "compare gave " << compared << " with error " << error;
        checkComparisons();
    }

    // Both comparisons of sets whose answers are known: the answer given
    // with memory enough, or a lack of memory, never another answer.
    struct Answers {
        CTbool matched;
        CTint compared;
    };
    static Answers compare(CTkvs_ct first, CTkvs_ct second, bool mayRunOut) {
        CTerror error = CT_errorNone;
        Answers answers{CT_boolFalse, -1};
        if (CTkvs_Match(first, second, &answers.matched, &error) != CT_statusOK) {
            EXPECT_TRUE(held(mayRunOut && error == CT_errorNoMemory)) << "match failed with error " << error;
            answers.matched = -1;
        }
        error = CT_errorNone;
        answers.compared = RYNkvs_Compare(first, second, &error);
        if (answers.compared < 0) {
            EXPECT_TRUE(held(mayRunOut && error == CT_errorNoMemory)) << "compare failed with error " << error;
        }
        return answers;
    }
    void checkComparisons() {
        for (const Comparison& comparison : comparisons_) {
            const Answers answers = compare(comparison.first, comparison.second, true);
            if (answers.matched >= 0) {
                EXPECT_TRUE(held(answers.matched == comparison.expected.matched))
                    << "match answered " << answers.matched << " on " << comparison.name;
            }
            if (answers.compared >= 0) {
                EXPECT_TRUE(held(answers.compared == comparison.expected.compared))
                    << "compare answered " << answers.compared << " on " << comparison.name;
            }
        }
    }

    CTkvs_ct comparedSet() {
        comparedSets_.push_back(newSet());
        return comparedSets_.back();
    }

    // Pairs of sets whose comparison must walk nested sets and set arrays
    // to the end, with their answers given memory enough.
    void addComparisonCases() {
        CTerror error = CT_errorNone;
        const CTkvs_ct twin = comparedSet();
        fillRichSet(twin);
        // The last pair of the rich set is a set array: its last element differs.
        const CTkvs_ct differing = comparedSet();
        fillRichSet(differing);
        CTsymbol cursor = CT_kvsFirstPair;
        CTsymbol key = 0;
        CTsymbol lastKey = 0;
        CTint type = 0;
        CTint count = 0;
        while (CTkvs_GetNext(differing, &cursor, &key, &type, &count, &error) == CT_statusOK) lastKey = key;
        CTkvs_ct* elements = nullptr;
        ASSERT_EQ(CTkvs_GetKVSArray(differing, lastKey, &elements, &count, &error), CT_statusOK);
        ASSERT_GT(count, 0);
        ASSERT_EQ(CTkvs_PutInt(elements[count - 1], kNumberKey, 1, &error), CT_statusOK);
        // The rich set holds an empty element in a set array, which the deep
        // comparison counts as a difference; these arrays hold none.
        const CTkvs_ct inner = comparedSet();
        const CTkvs_ct leaf = comparedSet();
        ASSERT_EQ(CTkvs_PutInt(leaf, kNumberKey, 2, &error), CT_statusOK);
        ASSERT_EQ(CTkvs_PutKVS(inner, kNestedKey, leaf, &error), CT_statusOK);
        const CTkvs_ct arrayElements[] = {inner, inner};
        const CTkvs_ct arrays[] = {comparedSet(), comparedSet()};
        for (const CTkvs_ct holder : arrays) {
            ASSERT_EQ(CTkvs_PutKVSArray(holder, kArrayKey, arrayElements, 2, &error), CT_statusOK);
        }
        comparisons_ = {{"equal rich sets", source_, twin, {}},
                        {"rich sets differing deep inside", source_, differing, {}},
                        {"equal set arrays", arrays[0], arrays[1], {}}};
        for (Comparison& comparison : comparisons_) {
            comparison.expected = compare(comparison.first, comparison.second, false);
        }
        ASSERT_EQ(comparisons_[0].expected.matched, CT_boolTrue);
        ASSERT_EQ(comparisons_[1].expected.matched, CT_boolFalse);
        ASSERT_EQ(comparisons_[2].expected.matched, CT_boolTrue);
        ASSERT_EQ(comparisons_[2].expected.compared, 0);
    }

    void runObjectWorkload() {
        KVSet set;
        if (!runObjectCall([&] { set.create(); }, "KVSet::create")) return;
        runObjectCall([&] { set.putString(kTextKey, longText_); }, "putString");
        runObjectCall([&] { set.putKVS(kNestedKey, source_); }, "putKVS");
        {
            // Through const references: the other conversion gives the set away.
            const KVSet copy(set);
            const KVSet& original = set;
            if (static_cast<unsigned long>(copy) != 0) {
                EXPECT_TRUE(matches(static_cast<CTkvs_ct>(static_cast<unsigned long>(copy)),
                                        static_cast<CTkvs_ct>(static_cast<unsigned long>(original))))
                    << "a KVSet copy came back with pairs missing";
            }
        }
        if (runObjectCall([&] { set.createArray(kArrayKey, 2); }, "createArray")) {
            std::vector<KVSet> elements;
            runObjectCall([&] { elements = set.getKVSArray(kArrayKey); }, "getKVSArray");
        }

        // The option set: made, copied, assigned, rebuilt and changed.
        // In place: the test's own new would fail first.
        std::optional<rynMakeCallOptionaArgs> options;
        if (!runObjectCall([&] { options.emplace(); }, "option set")) return;
        const auto mainOf = [](const rynMakeCallOptionaArgs& o) {
            return static_cast<CTkvs_ct>(static_cast<unsigned long>(o));
        };
        runObjectCall([&] { options->setAuthUserName(longText_); }, "setAuthUserName");
        // A mask bit that could not be set must not turn up with the next
        // change of the same mask either.
        const bool wasSet = options->getConnectMask(connectSymbols_[0]);
        const bool set0 = runObjectCall([&] { options->setConnectMask(connectSymbols_[0]); }, "setConnectMask");
        runObjectCall([&] { options->clearConnectMask(connectSymbols_[1]); }, "clearConnectMask");
        EXPECT_TRUE(held(options->getConnectMask(connectSymbols_[0]) == (set0 || wasSet)))
            << "a failed setter changed the mask";
        runObjectCall([&] { options->validate(); }, "validate");
        {
            std::optional<rynMakeCallOptionaArgs> copied;
            if (runObjectCall([&] { copied.emplace(*options); }, "copy ctor")) {
                EXPECT_TRUE(matches(mainOf(*copied), mainOf(*options))) << "copy constructor lost pairs";
            }
        }
        // A failed assignment or copy() keeps what the target had.
        std::optional<rynMakeCallOptionaArgs> assigned;
        if (runObjectCall([&] { assigned.emplace(); }, "option set")) {
            const rynMakeCallOptionaArgs* expected = defaults_.get();
            if (runObjectCall([&] { *assigned = *options; }, "operator=")) expected = &*options;
            EXPECT_TRUE(matches(mainOf(*assigned), mainOf(*expected))) << "assignment changed or lost pairs";
            if (runObjectCall([&] { assigned->copy(static_cast<unsigned long>(*options)); }, "copy()")) {
                expected = &*options;
            }
            EXPECT_TRUE(matches(mainOf(*assigned), mainOf(*expected))) << "copy() changed or lost pairs";
        }
    }

    bool utf8_ = false;
    CTint baseline_ = 0;
    CTkvs_ct source_ = 0;
    struct Comparison {
        const char* name;
        CTkvs_ct first;
        CTkvs_ct second;
        Answers expected;
    };
    std::vector<Comparison> comparisons_;
    std::vector<CTkvs_ct> comparedSets_;
    std::unique_ptr<rynMakeCallOptionaArgs> defaults_;  // what a new option set holds
    // Made before the sweep: the test program's own heap blocks may fail
    // with the library's while a point is swept.
    std::vector<unsigned int> connectSymbols_;  // connect mask bits off by default
    const std::wstring longText_{L"a text long enough for the heap"};
    std::vector<CTchar> rendered_ = std::vector<CTchar>(4096, 0);
    const Text indent_ = text(u"> ");
    Bytes image_;
    std::string sourceFile_;
    std::string outFile_;
    std::string linkedFile_;
    std::string linkedOther_;
    bool linked_ = false;
    Text fileName_;
    Text outName_;
};

// Once: the nth allocation fails and the rest succeed, so recovery paths run
// on. FromThenOn: memory runs out for good at n, so cleanup must need none.
TEST_P(AllocationSweep, EveryFailurePointIsReportedAndLosesNothing) {
    const CTint liveBefore = RYNkvs_GetNumKVS();
    const int setsOfSource = checkConsistent(source_);
    size_t failurePoints = 0;
    for (size_t nth = 1;; ++nth) {
        SCOPED_TRACE(::testing::Message() << "allocation " << nth << " failing");
        std::vector<CTkvs_ct> made;
        made.reserve(3);
        size_t refused = 0;
        {
            FailingAllocations failing(nth, GetParam());
            runCWorkload(made);
            runObjectWorkload();
            refused = failing.refused();
        }
        // Every new live set is one the C workload left, or inside one.
        EXPECT_EQ(checkConsistent(source_), setsOfSource);
        int reachable = 0;
        for (const CTkvs_ct kvs : made) reachable += checkConsistent(kvs);
        EXPECT_EQ(RYNkvs_GetNumKVS() - liveBefore, reachable) << "sets left behind";
        for (const CTkvs_ct kvs : made) destroy(kvs);
        if (::testing::Test::HasFailure()) break;
        if (refused == 0) break;
        ++failurePoints;
    }
    RecordProperty("failure_points", static_cast<int>(failurePoints));
    std::printf("allocation sweep: %zu failure points\n", failurePoints);
    EXPECT_GT(failurePoints, 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, AllocationSweep,
                         ::testing::Values(FailingAllocations::Mode::Once, FailingAllocations::Mode::FromThenOn),
                         [](const ::testing::TestParamInfo<FailingAllocations::Mode>& mode) {
                             return mode.param == FailingAllocations::Mode::Once ? "Once" : "FromThenOn";
                         });

}  // namespace

// The C library loads a locale's conversion on first use, from the heap. A
// lack of memory there is a lack of memory, and the next put converts as
// ever. (Each test runs in a process of its own under CTest, so this one
// meets the locale unloaded.)
TEST(NarrowTextSweep, ConversionRunningOutOfMemoryIsReportedAndPasses) {
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no UTF-8 locale";
    const char* const narrow = "\xC3\xA9t\xC3\xA9 and a text long enough";
    const CTkvs_ct kvs = newSet();
    size_t failurePoints = 0;
    for (size_t nth = 1; nth < 1000; ++nth) {
        CTerror error = CT_errorNone;
        CTstatus status = CT_statusOK;
        size_t refused = 0;
        {
            FailingAllocations failing(nth, FailingAllocations::Mode::Once);
            status = CTkvs_PutString(kvs, kTextKey, narrow, &error);
            refused = failing.refused();
        }
        if (status != CT_statusOK) {
            EXPECT_EQ(error, CT_errorNoMemory) << "allocation " << nth << " failing";
        }
        EXPECT_EQ(CTkvs_PutString(kvs, kTextKey, narrow, &error), CT_statusOK)
            << "after allocation " << nth << " failed: error " << error;
        if (::testing::Test::HasFailure() || refused == 0) break;
        ++failurePoints;
    }
    destroy(kvs);
    std::setlocale(LC_CTYPE, "C");
    EXPECT_GT(failurePoints, 0u);
}
