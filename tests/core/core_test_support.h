/* SPDX-License-Identifier: MIT */
// Shared helpers of the set-core tests: 16-bit text built portably, walks
// and snapshots of a set, and a fixture that owns the sets a test makes and
// checks that no set (nested copies included) outlives the test.
#ifndef PAIRSET_TESTS_CORE_TEST_SUPPORT_H
#define PAIRSET_TESTS_CORE_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <initializer_list>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "pairset.h"

namespace coretest {

// Stored text in the library's own unit type (char16_t, or wchar_t on Windows).
using CtText = std::basic_string<CTchar>;

// A char16_t literal as CTchar text.
CtText ct(const char16_t* text);
// Text given unit by unit, for units a literal cannot show plainly.
CtText units(std::initializer_list<unsigned> codeUnits);
// A text handed out by a get; a null pointer reads as an empty text.
CtText textAt(const CTchar* text);

// Keys of the tests: plain symbols, none of them reserved.
constexpr CTsymbol kA = 0x00A10001;
constexpr CTsymbol kB = 0x00A10002;
constexpr CTsymbol kC = 0x00A10003;
constexpr CTsymbol kD = 0x00A10004;
constexpr CTsymbol kE = 0x00A10005;
constexpr CTsymbol kZ = 0x00A1001A;  // never put

// Failures seen by worker threads, reported by the main thread.
class ThreadFailures {
public:
    void check(bool ok, const std::string& what) {
        if (ok) return;
        std::lock_guard<std::mutex> hold(mutex_);
        if (messages_.size() < 20) messages_.push_back(what);
        ++count_;
    }
    int count() {
        std::lock_guard<std::mutex> hold(mutex_);
        return count_;
    }
    std::string report() {
        std::lock_guard<std::mutex> hold(mutex_);
        std::string out;
        for (const std::string& message : messages_) out += message + "\n";
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> messages_;
    int count_ = 0;
};

struct PairInfo {
    CTsymbol key;
    CTint type;
    CTint count;
    bool operator==(const PairInfo& other) const {
        return key == other.key && type == other.type && count == other.count;
    }
};
void PrintTo(const PairInfo& pair, std::ostream* out);

// Every pair of the set in list order, by a walk from CT_kvsFirstPair.
std::vector<PairInfo> walk(CTkvs_ct kvs);
std::vector<CTsymbol> keysOf(CTkvs_ct kvs);

// CTkvs_Match's verdict; a failed call is reported and reads as false.
bool matches(CTkvs_ct first, CTkvs_ct second);

// The handles of every live set, from RYNkvs_GetNewestKVSets.
std::set<CTkvs_ct> liveHandles();

// CTkvs_GetInt of the key, or the failing status reported.
CTint intAt(CTkvs_ct kvs, CTsymbol key);

// Switches the process to a UTF-8 C locale for one test and back again.
class Utf8Locale {
public:
    Utf8Locale();
    ~Utf8Locale();
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;
    bool active() const { return active_; }

private:
    std::string saved_;
    bool active_ = false;
};

// Test names of a parameterised suite: the name field of each row.
template <typename Row>
std::string rowName(const ::testing::TestParamInfo<Row>& row) {
    return row.param.name;
}

class SetTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new set, destroyed at the end of the test unless the test does it.
    CTkvs_ct makeSet();
    // A set whose signature is damaged: it stays registered for good, since
    // nothing can destroy it; the live-set check allows for it.
    CTkvs_ct makeCorruptedSet();
    // A handle that names no set: one handed out and destroyed.
    CTkvs_ct destroyedHandle();
    void destroy(CTkvs_ct kvs);

    CTint liveAtStart() const { return liveAtStart_; }

private:
    CTint liveAtStart_ = 0;
    CTint keptOnPurpose_ = 0;
    std::vector<CTkvs_ct> owned_;
};

}  // namespace coretest

#endif
