/* SPDX-License-Identifier: MIT */
// Shared pieces of the diagnostics tests: sets that die with the test, raw
// pairs, 16-bit text from ASCII, and a working directory of the test's own
// (the display writes below the current directory).
#ifndef PAIRSET_TESTS_DIAGNOSTICS_TEST_SUPPORT_H
#define PAIRSET_TESTS_DIAGNOSTICS_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <sstream>
#include <string>

#include "pairset.h"
#include "test_hooks.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace diagnostics_test {

using CtString = std::basic_string<CTchar>;

inline CtString ct(const char* ascii) {
    CtString out;
    for (; *ascii != '\0'; ++ascii) out.push_back(static_cast<CTchar>(*ascii));
    return out;
}

inline std::string hex8(CTuint value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

inline void expectOk(CTstatus status) { EXPECT_EQ(status, CT_statusOK); }

// A set created for the test and destroyed with it.
class OwnedSet {
public:
    OwnedSet() {
        CTerror error = 0;
        EXPECT_EQ(CTkvs_Create(&handle_, &error), CT_statusOK);
    }
    ~OwnedSet() {
        CTerror error = 0;
        CTkvs_Destroy(handle_, &error);
    }
    OwnedSet(const OwnedSet&) = delete;
    OwnedSet& operator=(const OwnedSet&) = delete;

    CTkvs_ct get() const { return handle_; }

private:
    CTkvs_ct handle_ = 0;
};

// Stores a pair as raw bytes, for type codes no put stores (27, codes that
// are no type code) and for nested handles that name no set.
inline void insertRaw(CTkvs_ct kvs, CTsymbol key, CTint count, CTint type, const void* bytes, size_t size) {
    void* buffer = std::malloc(size);
    ASSERT_NE(buffer, nullptr);
    std::memcpy(buffer, bytes, size);
    CTerror error = 0;
    pairset_internal_InsertPair(kvs, key, count, type, buffer, &error);
    EXPECT_EQ(error, CT_errorNone);
}

// The handle of the nested set stored under key.
inline CTkvs_ct nestedHandle(CTkvs_ct kvs, CTsymbol key) {
    CTkvs_ct inner = 0;
    CTerror error = 0;
    EXPECT_EQ(CTkvs_GetKVS(kvs, key, &inner, &error), CT_statusOK);
    return inner;
}

// A handle that once named a set and names none now.
inline CTkvs_ct deadHandle() {
    CTkvs_ct handle = 0;
    CTerror error = 0;
    EXPECT_EQ(CTkvs_Create(&handle, &error), CT_statusOK);
    EXPECT_EQ(CTkvs_Destroy(handle, &error), CT_statusOK);
    return handle;
}

// A registered set whose signature fails the check. It can never be
// destroyed, so it stays with the registry until the process ends.
inline CTkvs_ct corruptedSet() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler keptOnPurpose;
#endif
    CTkvs_ct kvs = 0;
    CTerror error = 0;
    EXPECT_EQ(CTkvs_Create(&kvs, &error), CT_statusOK);
    expectOk(CTkvs_PutInt(kvs, 1, 1, &error));
    pairset_internal_CorruptSignature(kvs);
    return kvs;
}

// Runs each test in a fresh empty directory of its own and comes back.
class InTempDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::random_device random;
        directory_ = fs::temp_directory_path() /
                     (std::string("pairset-diag-") + info->test_suite_name() + "-" + info->name() + "-" +
                      std::to_string(random()));
        fs::create_directories(directory_);
        previous_ = fs::current_path();
        fs::current_path(directory_);
    }

    void TearDown() override {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }

    static void makeLogDirectory() { std::filesystem::create_directory("Logs"); }

    // The log as text (line ends as the platform's text streams give them).
    static std::string readLog() {
        std::ifstream in("Logs/kvs_log.txt");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    const std::filesystem::path& directory() const { return directory_; }

private:
    std::filesystem::path directory_;
    std::filesystem::path previous_;
};

// Addresses differ from run to run: in the lines that show one, an address
// of the pointer's full width becomes <address>.
inline std::string maskAddresses(std::string text) {
    const size_t digits = 2 * sizeof(void*);
    for (const char* marker : {"\tType = CTkvs_ct[", "\tType = UNKNOWN["}) {
        for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
            const size_t value = text.find("\tValue = ", at);
            if (value == std::string::npos) break;
            const size_t start = value + std::strlen("\tValue = ");
            const size_t end = text.find_first_not_of("0123456789ABCDEF", start);
            if (end != std::string::npos && end - start == digits && text[end] == 'H') {
                text.replace(start, digits, "<address>");
            }
        }
    }
    return text;
}

}  // namespace diagnostics_test

#endif
