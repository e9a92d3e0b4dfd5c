/* SPDX-License-Identifier: MIT */
// Shared helpers of the object-layer tests.
#ifndef PAIRSET_TESTS_OBJECTS_TEST_SUPPORT_H
#define PAIRSET_TESTS_OBJECTS_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <string>

#include "pairset.hpp"

namespace objects_test {

using Text = std::basic_string<CTchar>;

// 16-bit text from ASCII, the same on every platform.
inline Text units(const char* ascii) {
    Text out;
    for (const char* p = ascii; *p != '\0'; ++p) out.push_back(static_cast<CTchar>(*p));
    return out;
}

// The handle of a set, leaving its ownership alone.
inline CTkvs_ct handleOf(const KVSet& set) { return static_cast<CTkvs_ct>(static_cast<unsigned long>(set)); }

inline std::string printable(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

inline KVSetException withReason(KVSetException exception, const std::wstring& reason) {
    exception.with(reason);
    return exception;
}

// Passes when call throws a KVSetException with expected's message: the
// same action, key name, error name and appended reasons.
template <typename Call>
::testing::AssertionResult throwsLike(Call&& call, const KVSetException& expected) {
    try {
        call();
    } catch (const KVSetException& thrown) {
        if (thrown.asString() == expected.asString()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "threw \"" << printable(thrown.asString()) << "\", expected \""
                                             << printable(expected.asString()) << "\"";
    } catch (...) {
        return ::testing::AssertionFailure() << "threw something other than KVSetException";
    }
    return ::testing::AssertionFailure() << "threw nothing, expected \"" << printable(expected.asString()) << "\"";
}

// Fails a test that leaves more or fewer live sets than it found.
class LiveSetsTest : public ::testing::Test {
protected:
    void SetUp() override { baseline_ = RYNkvs_GetNumKVS(); }
    void TearDown() override { EXPECT_EQ(RYNkvs_GetNumKVS(), baseline_) << "sets leaked or destroyed by mistake"; }
    CTint liveSetsAdded() const { return RYNkvs_GetNumKVS() - baseline_; }

private:
    CTint baseline_ = 0;
};

}  // namespace objects_test

#endif
