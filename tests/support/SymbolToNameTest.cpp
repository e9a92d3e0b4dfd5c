// SPDX-License-Identifier: MIT
#include "lexicon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

// Defined in symbol_to_name_from_c.c, which is compiled as C, so this test also checks that the
// header can be used from C.
extern "C" uint32_t nameSymbolFromC(uint32_t symbol, LexiconChar* buffer, int32_t size, uint32_t* error);

namespace {

// Every unit of the scratch starts as this value; a unit still holding it after a call was not
// written.
constexpr LexiconChar kUntouched = 0x7E7E;

// Copies units up to the terminator, turning units of 0x80 and above into '?'. It relies on the
// text being terminated.
std::string narrow(const LexiconChar* text)
{
    std::string result;
    for (; *text != 0; ++text)
        result.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    return result;
}

// The caller's side as the display uses it: a 128-unit scratch and size 127.
struct Scratch {
    // One unit more than the size given, so a write past the size lands inside the buffer, where
    // the fill check sees it.
    LexiconChar buffer[128];
    // The function takes the address of this pointer; every success case checks that it still
    // points at buffer afterwards.
    LexiconChar* name = buffer;
    int32_t size = 127;
    uint32_t error = 0;

    Scratch() { std::fill(std::begin(buffer), std::end(buffer), kUntouched); }

    uint32_t ask(uint32_t symbol) { return CTsym_SymbolToName(0, symbol, &name, &size, &error); }
};

struct NameCase {
    uint32_t symbol;
    const char* name;
};

TEST(SymbolToNameTest, NamesEveryCategoryAndGivesOtherValuesInHex)
{
    // Covers one or more names from each category (statuses, types, error codes, set codes, keys
    // and numbered symbols). It then covers values between or outside them, which come back as
    // "0x" and eight upper-case hex digits.
    const NameCase cases[] = {
        {0, "CT_statusOK"},
        {1, "CT_statusWarning"},
        {5, "CT_statusDestroy"},
        {11, "VT_Bool"},
        {27, "VT_Error"},
        {62, "VT_String"},
        {117, "VT_ErrorArray"},
        {120, "VT_TimeArray"},
        {0x00010050, "CT_errorNone"},
        {0x000A0050, "CT_errorBadImage"},
        {0x00780050, "CT_errorNoStringMemory"},
        {0x000200B0, "CT_kvsFirstPair"},
        {0x000100B0, "CT_kvsReservedHandle"},
        {0x0D84106D, "StampSecondsKey"},
        {0x0DC4106D, "StampMillisKey"},
        {0x0941106D, "kLineDeviceKey"},
        {0x1106706D, "kPassertIdKey"},
        {0x004700A0, "kRtcKey"},
        {0x0606106D, "kCpaKey"},
        {0x2446206D, "kMaskSymbol0"},
        {0x22C6206D, "kMaskSymbol16"},
        {0x0546106D, "kCpaSymbol0"},
        {0x0486106D, "kCpaSymbol11"},
        {6, "0x00000006"},
        {13, "0x0000000D"},
        {0x0000ABCD, "0x0000ABCD"},
        {0x1880706D, "0x1880706D"},
        {0xFFFFFFFF, "0xFFFFFFFF"},
    };
    for (const NameCase& c : cases) {
        Scratch scratch;
        EXPECT_EQ(LEXICON_STATUS_OK, scratch.ask(c.symbol)) << c.name;
        EXPECT_EQ(LEXICON_ERROR_NONE, scratch.error) << c.name;
        EXPECT_EQ(scratch.buffer, scratch.name) << c.name;
        EXPECT_EQ(c.name, narrow(scratch.name));
    }
}

// A call moves neither the pointer nor the size, so one Scratch serves a second lookup without
// being reset.
TEST(SymbolToNameTest, PointerAndSizeStayForTheNextNameOfThePair)
{
    Scratch scratch;
    scratch.ask(0);
    EXPECT_EQ(scratch.buffer, scratch.name);
    EXPECT_EQ(127, scratch.size);
    scratch.ask(0x00780050);
    EXPECT_EQ("CT_errorNoStringMemory", narrow(scratch.name));
}

struct TruncationCase {
    int32_t size;
    const char* name;
    uint32_t status;
};

TEST(SymbolToNameTest, CutsTheNameToTheGivenSizeAndAlwaysTerminates)
{
    // "CT_statusOK" has 11 units; the size counts the terminator.
    const TruncationCase cases[] = {
        {12, "CT_statusOK", LEXICON_STATUS_OK},
        {11, "CT_statusO", LEXICON_STATUS_TRUNCATED},
        {5, "CT_s", LEXICON_STATUS_TRUNCATED},
        {1, "", LEXICON_STATUS_TRUNCATED},
    };
    for (const TruncationCase& c : cases) {
        Scratch scratch;
        scratch.size = c.size;
        // A name that, with its terminator, is longer than size is cut to size - 1 units and
        // terminated, with TRUNCATED and no error. Size 11 keeps 10 units of "CT_statusOK"; size 1
        // keeps only the terminator.
        EXPECT_EQ(c.status, scratch.ask(0)) << c.size;
        EXPECT_EQ(LEXICON_ERROR_NONE, scratch.error) << c.size;
        EXPECT_EQ(c.name, narrow(scratch.buffer)) << c.size;
        // The size is not changed to the length the name would need.
        EXPECT_EQ(c.size, scratch.size);
        // Units from size onward are untouched, so the call writes at most size units, terminator
        // included.
        for (int32_t i = c.size; i < 128; ++i)
            ASSERT_EQ(kUntouched, scratch.buffer[i]) << "size " << c.size << " wrote unit " << i;
    }
}

TEST(SymbolToNameTest, RefusesMissingPointersAndEmptySizes)
{
    {
        Scratch scratch;
        // Each of these fails with nothing written: a null address of the name pointer, a null
        // name pointer, a null size, a size of zero or less, and a null error pointer. Where error
        // is given, it says BAD_ARGUMENT.
        EXPECT_EQ(LEXICON_STATUS_FAIL, CTsym_SymbolToName(0, 0, nullptr, &scratch.size, &scratch.error));
        EXPECT_EQ(LEXICON_ERROR_BAD_ARGUMENT, scratch.error);
    }
    {
        Scratch scratch;
        scratch.name = nullptr;
        EXPECT_EQ(LEXICON_STATUS_FAIL, scratch.ask(0));
        EXPECT_EQ(LEXICON_ERROR_BAD_ARGUMENT, scratch.error);
    }
    {
        Scratch scratch;
        EXPECT_EQ(LEXICON_STATUS_FAIL, CTsym_SymbolToName(0, 0, &scratch.name, nullptr, &scratch.error));
        EXPECT_EQ(LEXICON_ERROR_BAD_ARGUMENT, scratch.error);
        EXPECT_EQ(kUntouched, scratch.buffer[0]);
    }
    for (int32_t size : {0, -5}) {
        Scratch scratch;
        scratch.size = size;
        EXPECT_EQ(LEXICON_STATUS_FAIL, scratch.ask(0)) << size;
        EXPECT_EQ(LEXICON_ERROR_BAD_ARGUMENT, scratch.error) << size;
        EXPECT_EQ(kUntouched, scratch.buffer[0]) << size;
    }
    {
        Scratch scratch;
        // With no error pointer, the failure can only be seen in the status.
        EXPECT_EQ(LEXICON_STATUS_FAIL, CTsym_SymbolToName(0, 0, &scratch.name, &scratch.size, nullptr));
        EXPECT_EQ(kUntouched, scratch.buffer[0]);
    }
}

TEST(SymbolToNameTest, CallableFromC)
{
    LexiconChar buffer[128];
    uint32_t error = 0;
    // The wrapper takes size by value and passes the address of its own copy.
    EXPECT_EQ(LEXICON_STATUS_OK, nameSymbolFromC(0x00480050, buffer, 127, &error));
    EXPECT_EQ(LEXICON_ERROR_NONE, error);
    EXPECT_EQ("CT_errorKeyAbsent", narrow(buffer));
}

} // namespace

// Every table name leads back to its value; hex forms, near misses and
// missing arguments are refused without touching the output.
TEST(SymbolToNameTest, NameToSymbolReversesTheTableOnly)
{
    // The names are taken from the lookup itself, so both directions are checked for names of
    // several categories.
    for (const uint32_t symbol : {0u, 62u, 0x000A0050u, 0x0606106Du, 0x0546106Du, 0x2446206Du}) {
        Scratch scratch;
        scratch.ask(symbol);
        const std::string name = narrow(scratch.name);
        uint32_t value = 0;
        uint32_t error = 0;
        EXPECT_EQ(CTsym_NameToSymbol(name.c_str(), &value, &error), LEXICON_STATUS_OK) << name;
        EXPECT_EQ(value, symbol) << name;
        EXPECT_EQ(error, LEXICON_ERROR_NONE);
    }
    // Only exact table names count. A hex form, a prefix, a longer text, another letter case and
    // an empty text all fail, and value keeps 77.
    for (const char* text : {"0x0606106D", "kCpaKe", "kCpaKeyX", "kcpakey", ""}) {
        uint32_t value = 77;
        uint32_t error = 0;
        EXPECT_EQ(CTsym_NameToSymbol(text, &value, &error), LEXICON_STATUS_FAIL) << text;
        EXPECT_EQ(error, LEXICON_ERROR_BAD_ARGUMENT);
        EXPECT_EQ(value, 77u);
    }
    uint32_t value = 0;
    // A null name with a null error pointer is refused as well.
    EXPECT_EQ(CTsym_NameToSymbol(nullptr, &value, nullptr), LEXICON_STATUS_FAIL);
}
