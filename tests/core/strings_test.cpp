// SPDX-License-Identifier: MIT
// Text puts: wide text is stored unchanged, narrow text is converted under
// the current C locale, and the first 16-bit unit decides which it is.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core_test_support.h"
#include "test_hooks.h"

namespace coretest {
namespace {

class Strings : public SetTest {
protected:
    CtText storedText(CTkvs_ct kvs, CTsymbol key) {
        CTstring text = nullptr;
        CTerror error = 0;
        EXPECT_EQ(CTkvs_GetString(kvs, key, &text, &error), CT_statusOK);
        EXPECT_NE(text, nullptr);
        return textAt(text);
    }
    // Stores units as a raw text pair, past the width rule of the put.
    void storeRawText(CTkvs_ct kvs, CTsymbol key, const CtText& text) {
        auto* buffer = static_cast<CTchar*>(std::malloc((text.size() + 1) * sizeof(CTchar)));
        ASSERT_NE(buffer, nullptr);
        std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(CTchar));
        CTerror error = 0;
        pairset_internal_InsertPair(kvs, key, 1, VT_String, buffer, &error);
        ASSERT_EQ(error, CT_errorNone);
    }
};

TEST_F(Strings, WideAndNarrowFormsStoreTheSameText) {
    const CTkvs_ct kvs = makeSet();
    CTerror error = 0;
    const CtText wide = ct(u"hello world");
    ASSERT_EQ(CTkvs_PutString(kvs, kA, wide.c_str(), &error), CT_statusOK);
    ASSERT_EQ(CTkvs_PutString(kvs, kB, "hello world", &error), CT_statusOK);
    EXPECT_EQ(storedText(kvs, kA), wide);
    EXPECT_EQ(storedText(kvs, kB), wide);
}

TEST_F(Strings, GetHandsOutTheSetsOwnCopy) {
    const CTkvs_ct kvs = makeSet();
    CtText caller = ct(u"mutable");
    CTerror error = 0;
    ASSERT_EQ(CTkvs_PutString(kvs, kA, caller.c_str(), &error), CT_statusOK);
    caller[0] = CTchar{'M'};
    CTstring first = nullptr;
    CTstring second = nullptr;
    ASSERT_EQ(CTkvs_GetString(kvs, kA, &first, &error), CT_statusOK);
    ASSERT_EQ(CTkvs_GetString(kvs, kA, &second, &error), CT_statusOK);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, caller.c_str());
    EXPECT_EQ(textAt(first), ct(u"mutable"));
}

TEST_F(Strings, EmptyNarrowTextIsReadNoFurtherThanItsOneByte) {
    const CTkvs_ct kvs = makeSet();
    // On the heap, so that a read of a second byte is caught by the
    // address checker.
    const std::unique_ptr<char[]> empty(new char[1]{'\0'});
    CTerror error = 0;
    ASSERT_EQ(CTkvs_PutString(kvs, kA, empty.get(), &error), CT_statusOK);
    EXPECT_EQ(storedText(kvs, kA), CtText());
}

TEST_F(Strings, FirstUnitBelow0x80MeansWideText) {
    const CTkvs_ct kvs = makeSet();
    CTerror error = 0;
    const CtText edge = units({0x7F, 0x00E9, 0xD83D, 0xDE00});
    ASSERT_EQ(CTkvs_PutString(kvs, kA, edge.c_str(), &error), CT_statusOK);
    EXPECT_EQ(storedText(kvs, kA), edge);
    const CtText single = ct(u"x");
    ASSERT_EQ(CTkvs_PutString(kvs, kB, single.c_str(), &error), CT_statusOK);
    EXPECT_EQ(storedText(kvs, kB), single);
}

TEST_F(Strings, NarrowNonAsciiTextIsConvertedUnderTheLocale) {
    Utf8Locale utf8;
    if (!utf8.active()) GTEST_SKIP() << "no C.UTF-8 locale here";
    const CTkvs_ct kvs = makeSet();
    CTerror error = 0;
    // "été 😀": the emoji lies above U+FFFF and becomes a surrogate pair.
    ASSERT_EQ(CTkvs_PutString(kvs, kA, "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80", &error), CT_statusOK);
    EXPECT_EQ(storedText(kvs, kA), units({0xE9, 't', 0xE9, ' ', 0xD83D, 0xDE00}));
    // An ASCII start followed by a second byte is narrow too.
    ASSERT_EQ(CTkvs_PutString(kvs, kB, "ab\xC3\xA9", &error), CT_statusOK);
    EXPECT_EQ(storedText(kvs, kB), units({'a', 'b', 0xE9}));
}

TEST_F(Strings, NarrowTextTheLocaleCannotConvertIsRefused) {
    Utf8Locale utf8;
    if (!utf8.active()) GTEST_SKIP() << "no C.UTF-8 locale here";
    const CTkvs_ct kvs = makeSet();
    CTerror error = 0;
    ASSERT_EQ(CTkvs_PutString(kvs, kA, ct(u"old").c_str(), &error), CT_statusOK);
    const std::vector<PairInfo> before = walk(kvs);
    for (const char* bad : {"\xFF\xFEzz", "ok\xC3", "\xC3\xA9\x80"}) {
        EXPECT_EQ(CTkvs_PutString(kvs, kA, bad, &error), CT_statusFail) << bad;
        EXPECT_EQ(error, CT_errorInvalidValue);
        EXPECT_EQ(CTkvs_PutString(kvs, kB, bad, &error), CT_statusFail) << bad;
        EXPECT_EQ(error, CT_errorInvalidValue);
    }
    EXPECT_EQ(walk(kvs), before);
    EXPECT_EQ(storedText(kvs, kA), ct(u"old"));
}

// Sets the C locale for one test and puts the old one back.
class CLocale {
public:
    CLocale() : saved_(std::setlocale(LC_ALL, nullptr)) { std::setlocale(LC_ALL, "C"); }
    ~CLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
    CLocale(const CLocale&) = delete;
    CLocale& operator=(const CLocale&) = delete;

private:
    std::string saved_;
};

TEST_F(Strings, NarrowTextALocaleWithoutItsCharactersCannotConvertIsRefused) {
    const CLocale plain;
    // Where the C locale takes every byte for a character, any text converts.
    if (std::mbstowcs(nullptr, "\xC3\xA9", 0) != static_cast<size_t>(-1)) {
        GTEST_SKIP() << "the C locale takes bytes above ASCII here";
    }
    const CTkvs_ct kvs = makeSet();
    CTerror error = 0;
    ASSERT_EQ(CTkvs_PutString(kvs, kA, ct(u"old").c_str(), &error), CT_statusOK);
    for (const char* bad : {"caf\xC3\xA9", "\xC3\xA9t\xC3\xA9", "ab\xFF"}) {
        EXPECT_EQ(CTkvs_PutString(kvs, kA, bad, &error), CT_statusFail) << bad;
        EXPECT_EQ(error, CT_errorInvalidValue) << bad;
        EXPECT_EQ(CTkvs_PutString(kvs, kB, bad, &error), CT_statusFail) << bad;
    }
    EXPECT_EQ(storedText(kvs, kA), ct(u"old"));
    EXPECT_EQ(RYNkvs_GetNumPairs(kvs), 1);
    // ASCII is narrow text every locale converts.
    ASSERT_EQ(CTkvs_PutString(kvs, kB, "plain text", &error), CT_statusOK);
    EXPECT_EQ(storedText(kvs, kB), ct(u"plain text"));
}

TEST_F(Strings, WideTextStartingAtU0080IsTakenForNarrow) {
    // The width rule looks at the first unit only: 0xE9 0x00 read as narrow
    // text is the lone byte 0xE9, which is not UTF-8.
    Utf8Locale utf8;
    if (!utf8.active()) GTEST_SKIP() << "no C.UTF-8 locale here";
    const CTkvs_ct kvs = makeSet();
    CTerror error = 0;
    EXPECT_EQ(CTkvs_PutString(kvs, kA, ct(u"\u00E9t\u00E9").c_str(), &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorInvalidValue);
    EXPECT_EQ(RYNkvs_GetNumPairs(kvs), 0);
}

TEST_F(Strings, StringArrayElementsAreAlwaysWide) {
    const CTkvs_ct kvs = makeSet();
    const CtText first = units({0x00E9, 't', 0x00E9});
    const CtText second = units({0x0100, 0x4E2D});  // first byte 0 in memory
    const CTchar* elements[2] = {first.c_str(), second.c_str()};
    CTerror error = 0;
    ASSERT_EQ(CTkvs_PutStringArray(kvs, kA, elements, 2, &error), CT_statusOK);
    CTstring* stored = nullptr;
    CTint count = 0;
    ASSERT_EQ(CTkvs_GetStringArray(kvs, kA, &stored, &count, &error), CT_statusOK);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(textAt(stored[0]), first);
    EXPECT_EQ(textAt(stored[1]), second);
}

TEST_F(Strings, CopyKeepsStoredTextUnitForUnit) {
    // Stored texts whose first unit would make the put's width rule read
    // them as narrow text; a copy must not apply that rule again.
    const CTkvs_ct source = makeSet();
    const CtText accented = units({0x00E9, 'x'});
    const CtText highFirst = units({0x0100, 0x00E9});
    const CtText cjk = units({0x4E2D, 0x6587});
    storeRawText(source, kA, accented);
    storeRawText(source, kB, highFirst);
    storeRawText(source, kC, cjk);
    const CTkvs_ct copy = makeSet();
    CTerror error = 0;
    ASSERT_EQ(CTkvs_Copy(copy, source, &error), CT_statusOK);
    EXPECT_EQ(storedText(copy, kA), accented);
    EXPECT_EQ(storedText(copy, kB), highFirst);
    EXPECT_EQ(storedText(copy, kC), cjk);
    ASSERT_EQ(CTkvs_Copy(source, source, &error), CT_statusOK);
    EXPECT_EQ(storedText(source, kA), accented);
    EXPECT_EQ(storedText(source, kB), highFirst);
}

}  // namespace
}  // namespace coretest
