// SPDX-License-Identifier: MIT
#include "core_test_support.h"

#include <clocale>
#include <ostream>

#include "test_hooks.h"

#if defined(__SANITIZE_ADDRESS__)
// Set when GCC builds with AddressSanitizer; clang reports the same through __has_feature below,
// and either way the leak-checker interface header is included.
#define CORETEST_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORETEST_LEAK_CHECKER 1
#endif
#endif

#if defined(CORETEST_LEAK_CHECKER)
#include <sanitizer/lsan_interface.h>
#endif

namespace coretest {

// The query with nullptr returns a string that the next setlocale call may overwrite, so it is
// copied into saved_ before the switch.
Utf8Locale::Utf8Locale() {
    const char* current = std::setlocale(LC_ALL, nullptr);
    saved_ = current != nullptr ? current : "C";
    // Stays false where the platform has no C.UTF-8 locale; the failed call leaves the locale as
    // it was, and tests skip on it.
    active_ = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;
}

Utf8Locale::~Utf8Locale() { std::setlocale(LC_ALL, saved_.c_str()); }

// Each char16_t unit becomes one CTchar unchanged, up to the first zero unit, so surrogate pairs
// stay two units.
CtText ct(const char16_t* text) {
    CtText out;
    for (; *text != 0; ++text) out.push_back(static_cast<CTchar>(*text));
    return out;
}

// Each value is truncated to CTchar; units({0xE9}) is the one unit 0xE9.
CtText units(std::initializer_list<unsigned> codeUnits) {
    CtText out;
    for (unsigned unit : codeUnits) out.push_back(static_cast<CTchar>(unit));
    return out;
}

CtText textAt(const CTchar* text) { return text == nullptr ? CtText() : CtText(text); }

void PrintTo(const PairInfo& pair, std::ostream* out) {
    *out << "{key 0x" << std::hex << pair.key << std::dec << ", type " << pair.type << ", count " << pair.count
         << "}";
}

std::vector<PairInfo> walk(CTkvs_ct kvs) {
    std::vector<PairInfo> pairs;
    CTsymbol key = CT_kvsFirstPair;
    for (;;) {
        PairInfo pair{};
        CTerror error = 0;
        const CTstatus status = CTkvs_GetNext(kvs, &key, &pair.key, &pair.type, &pair.count, &error);
        if (status != CT_statusOK) {
            EXPECT_EQ(status, CT_statusWarning);
            EXPECT_EQ(error, CT_errorNoMorePairs);
            return pairs;
        }
        EXPECT_EQ(key, pair.key);
        pairs.push_back(pair);
    }
}

std::vector<CTsymbol> keysOf(CTkvs_ct kvs) {
    std::vector<CTsymbol> keys;
    for (const PairInfo& pair : walk(kvs)) keys.push_back(pair.key);
    return keys;
}

bool matches(CTkvs_ct first, CTkvs_ct second) {
    // Starts outside both CTbool values, so a call that never writes the result fails the check
    // below.
    CTbool result = -1;
    CTerror error = 0;
    const CTstatus status = CTkvs_Match(first, second, &result, &error);
    EXPECT_EQ(status, CT_statusOK);
    EXPECT_EQ(error, CT_errorNone);
    EXPECT_TRUE(result == CT_boolTrue || result == CT_boolFalse) << result;
    return status == CT_statusOK && result == CT_boolTrue;
}

std::set<CTkvs_ct> liveHandles() {
    std::vector<CTkvs_ct> handles(static_cast<size_t>(RYNkvs_GetNumKVS()));
    if (!handles.empty()) RYNkvs_GetNewestKVSets(handles.data(), static_cast<CTint>(handles.size()));
    return std::set<CTkvs_ct>(handles.begin(), handles.end());
}

CTint intAt(CTkvs_ct kvs, CTsymbol key) {
    CTint value = 0;
    CTerror error = 0;
    EXPECT_EQ(CTkvs_GetInt(kvs, key, &value, &error), CT_statusOK) << "key 0x" << std::hex << key;
    return value;
}

void SetTest::SetUp() { liveAtStart_ = RYNkvs_GetNumKVS(); }

// Owned sets the test already destroyed are destroyed again here; the count must return to the
// start plus each corrupted set kept.
void SetTest::TearDown() {
    // Some of these the test destroyed itself: that answer is ignored.
    for (CTkvs_ct kvs : owned_) {
        CTerror error = 0;
        CTkvs_Destroy(kvs, &error);
    }
    EXPECT_EQ(RYNkvs_GetNumKVS(), liveAtStart_ + keptOnPurpose_) << "a set outlived its test";
}

CTkvs_ct SetTest::makeSet() {
    CTkvs_ct kvs = 0;
    CTerror error = 0;
    EXPECT_EQ(CTkvs_Create(&kvs, &error), CT_statusOK);
    EXPECT_EQ(error, CT_errorNone);
    EXPECT_NE(kvs, 0u);
    owned_.push_back(kvs);
    return kvs;
}

// Allocations made while the disabler lives are not reported as leaks.
CTkvs_ct SetTest::makeCorruptedSet() {
    // The set can never be destroyed, so its memory is what the leak checker
    // would otherwise report once the registry is gone at exit.
#if defined(CORETEST_LEAK_CHECKER)
    __lsan::ScopedDisabler unchecked;
#endif
    const CTkvs_ct kvs = makeSet();
    CTerror error = 0;
    EXPECT_EQ(CTkvs_PutInt(kvs, kA, 1, &error), CT_statusOK);
    pairset_internal_CorruptSignature(kvs);
    EXPECT_EQ(ValidateKVS(kvs), CT_errorBadKVS);
    // Lets TearDown's live-set count allow for this set, whose destroy there fails.
    ++keptOnPurpose_;
    return kvs;
}

// The handle stays in owned_, so TearDown destroys it once more and ignores the answer.
CTkvs_ct SetTest::destroyedHandle() {
    const CTkvs_ct kvs = makeSet();
    destroy(kvs);
    return kvs;
}

void SetTest::destroy(CTkvs_ct kvs) {
    CTerror error = 0;
    EXPECT_EQ(CTkvs_Destroy(kvs, &error), CT_statusOK);
    EXPECT_EQ(error, CT_errorNone);
}

}  // namespace coretest
