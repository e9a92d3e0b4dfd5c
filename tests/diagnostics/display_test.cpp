// SPDX-License-Identifier: MIT
// The log display, held against whole expected texts: people grep these
// logs, so every character of the format matters. Keys the symbol service
// does not know are named by their hexadecimal form (0x0000ABCD).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "diagnostics/display.h"
#include "diagnostics_test_support.h"
#include "small_stack.h"

namespace {

using namespace diagnostics_test;

// The banner prints the top handle in lowercase hex, while nested handles and invalid-set messages
// use hex8's uppercase, so tests need both forms.
std::string lowerHex8(CTuint value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

// The text with every {name} replaced by its value.
std::string fill(std::string text, std::initializer_list<std::pair<const char*, std::string>> values) {
    for (const auto& [name, value] : values) {
        // Searching resumes after the inserted value, so a value containing its own marker is not
        // replaced again. For example, filling "{a}{a}" with a as "{a}" gives "{a}{a}" and stops.
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
            text.replace(at, std::strlen(name), value);
        }
    }
    return text;
}

class Display : public InTempDirectory {
protected:
    // Every Display test creates Logs in its own fresh directory. The fixture without it shows
    // that the display then writes to standard output and creates nothing.
    void SetUp() override {
        InTempDirectory::SetUp();
        makeLogDirectory();
    }

    static std::string displayed(CTkvs_ct kvs) {
        // readLog returns the whole file and the display appends to it. A single call here
        // therefore sees just this display's output, because the directory starts empty.
        RYNkvs_Display(kvs);
        return maskAddresses(readLog());
    }

    CTerror error_ = 0;
};

TEST_F(Display, EmptySetShowsBannerCountAndFinalLineFeed) {
    OwnedSet kvs;
    // Even an empty set prints the banner, its underline, a count of 0 and a final line feed. The
    // top handle follows 0x as eight lowercase digits.
    EXPECT_EQ(displayed(kvs.get()), fill("\n KVSET DISPLAY FUNCTION OUTPUT  0x{top}"
                                         "\n *****************************"
                                         "\n  No. of nodes = 0"
                                         "\n",
                                         {{"{top}", lowerHex8(kvs.get())}}));
}

TEST_F(Display, OnePairOfEveryTypeCode) {
    OwnedSet kvs;
    OwnedSet empty;
    const CTkvs_ct k = kvs.get();
    CTerror* e = &error_;
    // Storing 7 as a bool shows that any nonzero value is named true while the number is kept:
    // CT_boolTrue (7).
    expectOk(CTkvs_PutBool(k, 0x100B, 7, e));
    expectOk(CTkvs_PutConference(k, 0x100C, 12, e));
    // 0xFFFFFFFF shows as -1 under a group, but the same bits under a stream (key 0x1019) show as
    // 4294967295, so these two types print signed and unsigned respectively.
    expectOk(CTkvs_PutGroup(k, 0x100E, 0xFFFFFFFFu, e));
    expectOk(CTkvs_PutInt(k, 0x100F, -5, e));
    expectOk(CTkvs_PutMode(k, 0x1010, CT_modeSync, e));
    expectOk(CTkvs_PutSession(k, 0x1012, 18, e));
    expectOk(CTkvs_PutService(k, 0x1013, 19, e));
    expectOk(CTkvs_PutStatus(k, 0x1014, CT_statusFail, e));
    expectOk(CTkvs_PutSymbol(k, 0x1015, CT_errorBadKVS, e));
    expectOk(CTkvs_PutTime(k, 0x1016, 0xBEEF, e));
    expectOk(CTkvs_PutUint(k, 0x1018, 4000000000u, e));
    expectOk(CTkvs_PutStream(k, 0x1019, 0xFFFFFFFFu, e));
    expectOk(CTkvs_PutChar(k, 0x101A, static_cast<CTchar>('A'), e));
    const CTerror storedError = CT_errorNoMemory;  // no put stores code 27
    insertRaw(k, 0x101B, 1, VT_Error, &storedError, sizeof storedError);
    expectOk(CTkvs_PutConnection(k, 0x101C, 28, e));
    expectOk(CTkvs_PutIrange(k, 0x103C, -1, 10, e));
    expectOk(CTkvs_PutKVS(k, 0x103D, empty.get(), e));
    const CtString hello = ct("hello");
    expectOk(CTkvs_PutString(k, 0x103E, hello.c_str(), e));
    const CTbool bools[] = {0, 2};
    expectOk(CTkvs_PutBoolArray(k, 0x1065, bools, 2, e));
    const CTbyte bytes[] = {0x0A, 0xFF};
    expectOk(CTkvs_PutByteArray(k, 0x1066, bytes, 2, e));
    const CTconf_ct conferences[] = {1, 0xFFFFFFFEu};
    expectOk(CTkvs_PutCONFArray(k, 0x1067, conferences, 2, e));
    const CTgrp_ct groups[] = {3};
    expectOk(CTkvs_PutGRPArray(k, 0x1069, groups, 1, e));
    const CTint ints[] = {-1, 2};
    expectOk(CTkvs_PutIntArray(k, 0x106A, ints, 2, e));
    const CTirange ranges[] = {{1, 2}, {-3, 4}};
    expectOk(CTkvs_PutIrangeArray(k, 0x106B, ranges, 2, e));
    const CTkvs_ct sets[] = {empty.get()};
    expectOk(CTkvs_PutKVSArray(k, 0x106C, sets, 1, e));
    const CTmode modes[] = {0, 1, 2};
    expectOk(CTkvs_PutModeArray(k, 0x106D, modes, 3, e));
    const CTses_ct sessions[] = {5};
    expectOk(CTkvs_PutSESArray(k, 0x106F, sessions, 1, e));
    const CTsrv_ct services[] = {6};
    expectOk(CTkvs_PutServiceArray(k, 0x1070, services, 1, e));
    const CTstatus statuses[] = {0, 5, 6};
    expectOk(CTkvs_PutStatusArray(k, 0x1071, statuses, 3, e));
    const CtString a = ct("a");
    const CtString blank = ct("");
    const CTchar* const texts[] = {a.c_str(), nullptr, blank.c_str()};
    expectOk(CTkvs_PutStringArray(k, 0x1072, texts, 3, e));
    // The symbol array mixes two names the symbol service knows with 0x1234. It does not know that
    // one, so it appears as 0x00001234.
    const CTsymbol symbols[] = {CT_errorNone, StampSecondsKey, 0x1234};
    expectOk(CTkvs_PutSymbolArray(k, 0x1073, symbols, 3, e));
    const CTerror errors[] = {CT_errorBadKey};
    expectOk(CTkvs_PutErrorArray(k, 0x1075, errors, 1, e));
    const CTconn_ct connections[] = {7};
    expectOk(CTkvs_PutCONNArray(k, 0x1076, connections, 1, e));
    const CTuint uints[] = {0, 4294967295u};
    expectOk(CTkvs_PutUintArray(k, 0x1077, uints, 2, e));
    const CTtime times[] = {0xABC};
    expectOk(CTkvs_PutTimeArray(k, 0x1078, times, 1, e));
    const CTint notAType = 0;
    // Code 13 goes in raw and last. It shows as UNKNOWN[1] (13), with its value an address that
    // maskAddresses hides.
    insertRaw(k, 0x100D, 1, 13, &notAType, sizeof notAType);

    CTkvs_ct* nestedInArray = nullptr;
    CTint nestedCount = 0;
    ASSERT_EQ(CTkvs_GetKVSArray(k, 0x106C, &nestedInArray, &nestedCount, e), CT_statusOK);

    // The expected text pins each type's format. Conferences and groups print signed (0xFFFFFFFE
    // shows as -2). Times print as eight hex digits and H. Mode and status arrays run their names
    // together with no separator. String arrays show an absent element as (null) without quotes. A
    // nested set opens on a new line, three columns in, and closes with an end line followed by an
    // empty one. The set-array and unknown lines carry a pointer-width address, masked to
    // <address>.
    EXPECT_EQ(displayed(k),
              fill("\n KVSET DISPLAY FUNCTION OUTPUT  0x{top}"
                   "\n *****************************"
                   "\n  No. of nodes = 36"
                   "\n Key = 0x0000100B\tType = CTbool \tValue = CT_boolTrue (7)"
                   "\n Key = 0x0000100C\tType = CTconf_ct \tValue = 12"
                   "\n Key = 0x0000100E\tType = CTgrp_ct \tValue = -1"
                   "\n Key = 0x0000100F\tType = CTint \tValue = -5"
                   "\n Key = 0x00001010\tType = CTmode \tValue = CT_modeSync"
                   "\n Key = 0x00001012\tType = CTses_ct \tValue = 18"
                   "\n Key = 0x00001013\tType = CTsrv_ct \tValue = 19"
                   "\n Key = 0x00001014\tType = CTstatus \tValue = CT_statusFail"
                   "\n Key = 0x00001015\tType = CTsymbol \tValue = CT_errorBadKVS"
                   "\n Key = 0x00001016\tType = CTtime \tValue = 0000BEEFH"
                   "\n Key = 0x00001018\tType = CTuint \tValue = 4000000000"
                   "\n Key = 0x00001019\tType = CTstream_ct \tValue = 4294967295"
                   "\n Key = 0x0000101A\tType = CTchar \tValue = A"
                   "\n Key = 0x0000101B\tType = CTerror \tValue = CT_errorNoMemory"
                   "\n Key = 0x0000101C\tType = CTconn_ct \tValue = 28"
                   "\n Key = 0x0000103C\tType = CTirange  lower/upper = -1 / 10"
                   "\n Key = 0x0000103D\tType = CTkvs_ct \tValue = {nested}H\n"
                   "   KVSet     ****************************************"
                   "\n    No. of nodes = 0"
                   "\n"
                   "   end of KVS****************************************\n"
                   "\n Key = 0x0000103E\tType = CTstring \tValue = 'hello'"
                   "\n Key = 0x00001065\tType = CTbool[2] \tValue = CT_boolFalse  CT_boolTrue  "
                   "\n Key = 0x00001066\tType = Byte[2] \tValue = 0aH ffH "
                   "\n Key = 0x00001067\tType = CTconf_ct[][2] \tValue = 1  -2  "
                   "\n Key = 0x00001069\tType = CTgrp_ct[][1] \tValue = 3  "
                   "\n Key = 0x0000106A\tType = CTint[2] \tValue = -1 2 "
                   "\n Key = 0x0000106B\tType = CTirange[2] \tValue (lower / uppper) = 1 / 2,   -3 / 4,   "
                   "\n Key = 0x0000106C\tType = CTkvs_ct[1] \tValue = <address>H\n"
                   "\n KVS Array      **************************************"
                   "   kvset #1 ***************\n"
                   "\n    No. of nodes = 0"
                   "\n"
                   " END of KVS Array**************************************"
                   "\n Key = 0x0000106D\tType = CTmode[3] \tValue = CT_modeAsyncCT_modeSyncUNKNOWN (2)"
                   "\n Key = 0x0000106F\tType = CTses_ct[][1] \tValue = 5  "
                   "\n Key = 0x00001070\tType = CTsrv_ct[][1] \tValue = 6  "
                   "\n Key = 0x00001071\tType = CTstatus[3] \tValue = CT_statusOKCT_statusDestroyUNKNOWN (6)"
                   "\n Key = 0x00001072\tType = CTstring[3] \tValue = 'a',  (null),  '',  "
                   "\n Key = 0x00001073\tType = CTsymbol[][3] \tValue = CT_errorNone   StampSecondsKey   0x00001234   "
                   "\n Key = 0x00001075\tType = CTerror[][1] \tValue = CT_errorBadKey   "
                   "\n Key = 0x00001076\tType = CTconn_ct[][1] \tValue = 7  "
                   "\n Key = 0x00001077\tType = CTuint[2] \tValue = 0 4294967295 "
                   "\n Key = 0x00001078\tType = CTtime[1] \tValue = 00000ABCH  "
                   "\n Key = 0x0000100D\tType = UNKNOWN[1] (13) \tValue = <address>H"
                   "\n",
                   {{"{top}", lowerHex8(k)}, {"{nested}", hex8(nestedHandle(k, 0x103D))}}));
    // The set array read back before the display holds exactly the one element that was put.
    ASSERT_EQ(nestedCount, 1);
}

// One pair, one line: values at the edges of their formats.
struct LineCase {
    const char* name;
    // Puts one pair under key 0x0101, the key that the expected text names.
    std::function<void(CTkvs_ct, CTerror*)> put;
    // The expected text after the key, from its first tab onward. For the set-array case it also
    // holds the array's header and trailer.
    const char* line;
};

// Lets gtest print a case by its name instead of the bytes of its std::function.
void PrintTo(const LineCase& param, std::ostream* out) { *out << param.name; }

class DisplayLine : public Display, public ::testing::WithParamInterface<LineCase> {};

TEST_P(DisplayLine, ShowsTheValue) {
    OwnedSet kvs;
    GetParam().put(kvs.get(), &error_);
    // Each case is a one-pair set, so the count is 1 and the case's text follows Key = 0x00000101.
    EXPECT_EQ(displayed(kvs.get()), fill("\n KVSET DISPLAY FUNCTION OUTPUT  0x{top}"
                                         "\n *****************************"
                                         "\n  No. of nodes = 1"
                                         "\n Key = 0x00000101{line}"
                                         "\n",
                                         {{"{top}", lowerHex8(kvs.get())}, {"{line}", GetParam().line}}));
}

// A single 16-bit unit, 0x20AC, outside ASCII, used where the locale decides how it is written
// out.
const CtString kEuroSign(1, static_cast<CTchar>(0x20AC));

// StatusAsSigned stores 0xFFFFFFFF and expects UNKNOWN (-1), so unnamed status values print
// signed. NegativeBoolIsTrue shows that any nonzero bool, even -1, is named true.
INSTANTIATE_TEST_SUITE_P(
    Values, DisplayLine,
    ::testing::Values(
        LineCase{"StatusOutsideTheNames", [](CTkvs_ct k, CTerror* e) { expectOk(CTkvs_PutStatus(k, 0x0101, 6, e)); },
                 "\tType = CTstatus \tValue = UNKNOWN (6)"},
        LineCase{"ModeOutsideTheNames", [](CTkvs_ct k, CTerror* e) { expectOk(CTkvs_PutMode(k, 0x0101, 2, e)); },
                 "\tType = CTmode \tValue = UNKNOWN (2)"},
        LineCase{"StatusAsSigned",
                 [](CTkvs_ct k, CTerror* e) { expectOk(CTkvs_PutStatus(k, 0x0101, 0xFFFFFFFFu, e)); },
                 "\tType = CTstatus \tValue = UNKNOWN (-1)"},
        LineCase{"ModeAsync", [](CTkvs_ct k, CTerror* e) { expectOk(CTkvs_PutMode(k, 0x0101, 0, e)); },
                 "\tType = CTmode \tValue = CT_modeAsync"},
        LineCase{"FalseBool", [](CTkvs_ct k, CTerror* e) { expectOk(CTkvs_PutBool(k, 0x0101, 0, e)); },
                 "\tType = CTbool \tValue = CT_boolFalse (0)"},
        LineCase{"NegativeBoolIsTrue", [](CTkvs_ct k, CTerror* e) { expectOk(CTkvs_PutBool(k, 0x0101, -1, e)); },
                 "\tType = CTbool \tValue = CT_boolTrue (-1)"},
        LineCase{"LowestInt", [](CTkvs_ct k, CTerror* e) { expectOk(CTkvs_PutInt(k, 0x0101, INT32_MIN, e)); },
                 "\tType = CTint \tValue = -2147483648"},
        LineCase{"HighestTime", [](CTkvs_ct k, CTerror* e) { expectOk(CTkvs_PutTime(k, 0x0101, 0xFFFFFFFFu, e)); },
                 "\tType = CTtime \tValue = FFFFFFFFH"},
        LineCase{"AbsentStringHasNoQuotes",
                 [](CTkvs_ct k, CTerror* e) { expectOk(CTkvs_PutString(k, 0x0101, nullptr, e)); },
                 "\tType = CTstring \tValue = (null)"},
        LineCase{"EmptyString",
                 [](CTkvs_ct k, CTerror* e) {
                     // A single zero unit is an empty string, unlike the null pointer of
                     // AbsentStringHasNoQuotes, and it shows as ''.
                     const CTchar empty[] = {0};
                     expectOk(CTkvs_PutString(k, 0x0101, empty, e));
                 },
                 "\tType = CTstring \tValue = ''"},
        LineCase{"StringOfTextThatLooksLikeAFormat",
                 [](CTkvs_ct k, CTerror* e) {
                     // The directives must come out literally, which would not happen if the
                     // stored text were taken as a format.
                     const CtString text = ct("%s %n %ls");
                     expectOk(CTkvs_PutString(k, 0x0101, text.c_str(), e));
                 },
                 "\tType = CTstring \tValue = '%s %n %ls'"},
        LineCase{"CharacterTheLocaleCannotExpress",
                 [](CTkvs_ct k, CTerror* e) {
                     // Where the locale cannot express the 0x20AC unit, the expected line carries
                     // ? in its place, and the characters around it are kept.
                     const CtString text = ct("1") + kEuroSign + ct("2");
                     expectOk(CTkvs_PutString(k, 0x0101, text.c_str(), e));
                 },
                 "\tType = CTstring \tValue = '1?2'"},
        LineCase{"EmptyArrayHasHeaderOnly",
                 [](CTkvs_ct k, CTerror* e) { expectOk(CTkvs_PutIntArray(k, 0x0101, nullptr, 0, e)); },
                 "\tType = CTint[0] \tValue = "},
        LineCase{"EmptySetArrayHasHeaderAndTrailer",
                 [](CTkvs_ct k, CTerror* e) { expectOk(CTkvs_PutKVSArray(k, 0x0101, nullptr, 0, e)); },
                 "\tType = CTkvs_ct[0] \tValue = <address>H\n"
                 "\n KVS Array      **************************************"
                 " END of KVS Array**************************************"}),
    [](const ::testing::TestParamInfo<LineCase>& param) { return std::string(param.param.name); });

TEST_F(Display, UsesTheLocalesMultibyteForm) {
    // The locale name is copied before setlocale is called again, because the next call may
    // overwrite the string the returned pointer refers to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // If C.UTF-8 is unavailable, setlocale fails and leaves the locale unchanged, so skipping
    // needs no restore.
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) GTEST_SKIP() << "no UTF-8 locale here";
    OwnedSet kvs;
    const CtString text = ct("1") + kEuroSign + ct("2");
    expectOk(CTkvs_PutString(kvs.get(), 0x0101, text.c_str(), &error_));
    const std::string shown = displayed(kvs.get());
    // The locale is restored before any expectation, so a failure cannot leave later tests running
    // under UTF-8.
    std::setlocale(LC_ALL, previous.c_str());
    // The test searches rather than comparing the whole log. The expected bytes are the multibyte
    // form that C.UTF-8 gives the 0x20AC unit, where the earlier case showed ?.
    EXPECT_NE(shown.find("\tType = CTstring \tValue = '1\xE2\x82\xAC" "2'\n"), std::string::npos) << shown;
}

TEST_F(Display, ThreeLevelsIndentByThreeColumnsEach) {
    OwnedSet inner;
    OwnedSet middle;
    OwnedSet top;
    const CtString deep = ct("deep");
    expectOk(CTkvs_PutString(inner.get(), 0x0301, deep.c_str(), &error_));
    expectOk(CTkvs_PutInt(middle.get(), 0x0201, 2, &error_));
    expectOk(CTkvs_PutKVS(middle.get(), 0x0202, inner.get(), &error_));
    expectOk(CTkvs_PutInt(top.get(), 0x0101, 1, &error_));
    expectOk(CTkvs_PutKVS(top.get(), 0x0102, middle.get(), &error_));
    expectOk(CTkvs_PutInt(top.get(), 0x0103, 3, &error_));
    // The printed handles are those stored inside the outer sets, read back with nestedHandle, not
    // middle.get() or inner.get().
    const CTkvs_ct middleCopy = nestedHandle(top.get(), 0x0102);
    const CTkvs_ct innerCopy = nestedHandle(middleCopy, 0x0202);

    // Each level indents three more columns. Key lines start with 1 space at the top, 3 one level
    // down and 6 two levels down. Each count line sits one column further in than its level's
    // keys.
    EXPECT_EQ(displayed(top.get()),
              fill("\n KVSET DISPLAY FUNCTION OUTPUT  0x{top}"
                   "\n *****************************"
                   "\n  No. of nodes = 3"
                   "\n Key = 0x00000101\tType = CTint \tValue = 1"
                   "\n Key = 0x00000102\tType = CTkvs_ct \tValue = {middle}H\n"
                   "   KVSet     ****************************************"
                   "\n    No. of nodes = 2"
                   "\n   Key = 0x00000201\tType = CTint \tValue = 2"
                   "\n   Key = 0x00000202\tType = CTkvs_ct \tValue = {inner}H\n"
                   "      KVSet     ****************************************"
                   "\n       No. of nodes = 1"
                   "\n      Key = 0x00000301\tType = CTstring \tValue = 'deep'"
                   "\n"
                   "      end of KVS****************************************\n"
                   "\n"
                   "   end of KVS****************************************\n"
                   "\n Key = 0x00000103\tType = CTint \tValue = 3"
                   "\n",
                   {{"{top}", lowerHex8(top.get())}, {"{middle}", hex8(middleCopy)}, {"{inner}", hex8(innerCopy)}}));
}

TEST_F(Display, SetArrayWithAnEmptySlot) {
    OwnedSet element;
    OwnedSet top;
    expectOk(CTkvs_PutInt(element.get(), 0x0401, 4, &error_));
    // The second slot is handle 0, which names no set.
    const CTkvs_ct sets[] = {element.get(), 0};
    expectOk(CTkvs_PutKVSArray(top.get(), 0x0101, sets, 2, &error_));
    expectOk(CTkvs_PutInt(top.get(), 0x0102, 9, &error_));

    // The empty slot still gets its kvset #2 header, followed by an invalid-set message naming
    // 00000000H. The array then ends with its trailer, and the next pair prints normally.
    EXPECT_EQ(displayed(top.get()),
              fill("\n KVSET DISPLAY FUNCTION OUTPUT  0x{top}"
                   "\n *****************************"
                   "\n  No. of nodes = 2"
                   "\n Key = 0x00000101\tType = CTkvs_ct[2] \tValue = <address>H\n"
                   "\n KVS Array      **************************************"
                   "   kvset #1 ***************\n"
                   "\n    No. of nodes = 1"
                   "\n   Key = 0x00000401\tType = CTint \tValue = 4"
                   "\n"
                   "   kvset #2 ***************\n"
                   "\n[RYNkvs_Display] Invalid KV-Set - 00000000H\n"
                   " END of KVS Array**************************************"
                   "\n Key = 0x00000102\tType = CTint \tValue = 9"
                   "\n",
                   {{"{top}", lowerHex8(top.get())}}));
}

TEST_F(Display, InnerHandleThatNamesNoSet) {
    OwnedSet top;
    const CTkvs_ct dead = deadHandle();
    // The dead handle is stored raw as a nested set. Its frame holds an invalid-set message
    // instead of a count, and the display carries on with key 0x0102.
    insertRaw(top.get(), 0x0101, 1, VT_Kvs, &dead, sizeof dead);
    expectOk(CTkvs_PutInt(top.get(), 0x0102, 5, &error_));

    EXPECT_EQ(displayed(top.get()),
              fill("\n KVSET DISPLAY FUNCTION OUTPUT  0x{top}"
                   "\n *****************************"
                   "\n  No. of nodes = 2"
                   "\n Key = 0x00000101\tType = CTkvs_ct \tValue = {dead}H\n"
                   "   KVSet     ****************************************"
                   "\n[RYNkvs_Display] Invalid KV-Set - {dead}H\n"
                   "   end of KVS****************************************\n"
                   "\n Key = 0x00000102\tType = CTint \tValue = 5"
                   "\n",
                   {{"{top}", lowerHex8(top.get())}, {"{dead}", hex8(dead)}}));
}

TEST_F(Display, UnregisteredHandleGetsNoBanner) {
    const CTkvs_ct dead = deadHandle();
    // A handle that names no registered set gets only the message, with no banner.
    EXPECT_EQ(displayed(dead), "\n[RYNkvs_Display] Invalid KV-Set - " + hex8(dead) + "H\n");
}

TEST_F(Display, RegisteredButInvalidSetGetsBannerThenMessage) {
    const CTkvs_ct kvs = corruptedSet();
    // The corrupted set is registered, so the banner appears with the lowercase handle. The check
    // then fails before the count, and the message repeats the handle in uppercase.
    EXPECT_EQ(displayed(kvs), fill("\n KVSET DISPLAY FUNCTION OUTPUT  0x{low}"
                                   "\n *****************************"
                                   "\n[RYNkvs_Display] Invalid KV-Set - {high}H\n",
                                   {{"{low}", lowerHex8(kvs)}, {"{high}", hex8(kvs)}}));
}

// Longer than any first guess at a step's room, and more output than is
// ever held back before writing.
TEST_F(Display, LongTextsAndManyPairsArriveWhole) {
    OwnedSet kvs;
    const std::string longText(70000, 'x');
    // The ASCII text is widened to 70,000 units, and the temporary lives through the put.
    expectOk(CTkvs_PutString(kvs.get(), 0x0101, ct(longText.c_str()).c_str(), &error_));
    constexpr int kPairs = 2000;
    std::string expected = fill("\n KVSET DISPLAY FUNCTION OUTPUT  0x{top}"
                                "\n *****************************"
                                "\n  No. of nodes = 2001"
                                "\n Key = 0x00000101\tType = CTstring \tValue = '{text}'",
                                {{"{top}", lowerHex8(kvs.get())}, {"{text}", longText}});
    for (int i = 0; i < kPairs; ++i) {
        // Keys from 0x70000000 upward are ones the symbol service does not name, so they print in
        // hex, and the expected line builds them with hex8.
        const auto key = static_cast<CTsymbol>(0x70000000 + i);
        expectOk(CTkvs_PutInt(kvs.get(), key, i, &error_));
        expected += "\n Key = 0x" + hex8(key) + "\tType = CTint \tValue = " + std::to_string(i);
    }
    expected += "\n";
    // The whole text is compared, so any truncation or lost chunk of the long string or of a pair
    // line fails here.
    EXPECT_EQ(displayed(kvs.get()), expected);
}

TEST_F(Display, AppendsToTheLog) {
    OwnedSet kvs;
    RYNkvs_Display(kvs.get());
    const std::string once = readLog();
    RYNkvs_Display(kvs.get());
    // A second display adds the same bytes after the first instead of replacing the file.
    EXPECT_EQ(readLog(), once + once);
}

TEST_F(Display, MaskHidesStringsUnderTheKeyAtAnyDepth) {
    constexpr CTsymbol kSecretKey = 0x0042;
    OwnedSet inner;
    OwnedSet top;
    const CtString longSecret = ct("a much longer secret than eight");
    const CtString shown = ct("visible");
    const CtString secret = ct("pw");
    expectOk(CTkvs_PutString(inner.get(), kSecretKey, longSecret.c_str(), &error_));
    expectOk(CTkvs_PutString(inner.get(), 0x0043, shown.c_str(), &error_));
    expectOk(CTkvs_PutString(top.get(), kSecretKey, secret.c_str(), &error_));
    expectOk(CTkvs_PutKVS(top.get(), 0x0044, inner.get(), &error_));

    // The braced argument turns the mask on for key 0x0042. Strings under that key show as eight
    // asterisks whatever their length, in the nested set too. Other keys print normally.
    pairset::diagnostics::displaySet(top.get(), {true, kSecretKey});

    // displaySet is called directly rather than through displayed, so the log is read without
    // maskAddresses; no line here shows an address.
    EXPECT_EQ(readLog(), fill("\n KVSET DISPLAY FUNCTION OUTPUT  0x{top}"
                              "\n *****************************"
                              "\n  No. of nodes = 2"
                              "\n Key = 0x00000042\tType = CTstring \tValue = '********'"
                              "\n Key = 0x00000044\tType = CTkvs_ct \tValue = {inner}H\n"
                              "   KVSet     ****************************************"
                              "\n    No. of nodes = 2"
                              "\n   Key = 0x00000042\tType = CTstring \tValue = '********'"
                              "\n   Key = 0x00000043\tType = CTstring \tValue = 'visible'"
                              "\n"
                              "   end of KVS****************************************\n"
                              "\n",
                              {{"{top}", lowerHex8(top.get())}, {"{inner}", hex8(nestedHandle(top.get(), 0x0044))}}));
}

TEST_F(Display, MaskHidesEvenAnAbsentOrEmptyString) {
    OwnedSet kvs;
    const CTchar empty[] = {0};
    expectOk(CTkvs_PutString(kvs.get(), 0x0101, nullptr, &error_));
    expectOk(CTkvs_PutString(kvs.get(), 0x0102, empty, &error_));
    pairset::diagnostics::displaySet(kvs.get(), {true, 0x0101});
    // Each call masks one key, so the log holds two displays of the same set, one after the other.
    pairset::diagnostics::displaySet(kvs.get(), {true, 0x0102});
    const std::string log = readLog();
    // First display: the absent string under the masked key still shows as quoted asterisks, and
    // the empty string under the other key shows as ''.
    EXPECT_NE(log.find("\n Key = 0x00000101\tType = CTstring \tValue = '********'"
                       "\n Key = 0x00000102\tType = CTstring \tValue = ''\n"),
              std::string::npos)
        << log;
    // Second display: the unmasked absent string is (null), and the masked empty string is
    // asterisks.
    EXPECT_NE(log.find("\n Key = 0x00000101\tType = CTstring \tValue = (null)"
                       "\n Key = 0x00000102\tType = CTstring \tValue = '********'\n"),
              std::string::npos)
        << log;
}

TEST_F(Display, WithoutMaskShowsEveryString) {
    OwnedSet kvs;
    const CtString secret = ct("pw");
    expectOk(CTkvs_PutString(kvs.get(), 0x0101, secret.c_str(), &error_));
    // With the first field false, the key has no effect and pw appears as stored.
    pairset::diagnostics::displaySet(kvs.get(), {false, 0x0101});
    EXPECT_NE(readLog().find("\tValue = 'pw'\n"), std::string::npos);
}

// Unlike Display, this fixture does not create the Logs directory.
class DisplayWithoutLogDirectory : public InTempDirectory {};

TEST_F(DisplayWithoutLogDirectory, WritesToStandardOutputAndCreatesNothing) {
    OwnedSet inner;
    OwnedSet top;
    CTerror error = 0;
    expectOk(CTkvs_PutInt(inner.get(), 0x0201, 2, &error));
    expectOk(CTkvs_PutKVS(top.get(), 0x0101, inner.get(), &error));

    ::testing::internal::CaptureStdout();
    RYNkvs_Display(top.get());
    // The host's own narrow output still arrives after the display.
    std::printf("host line\n");
    // A zero argument to fwide only reports the stream's orientation, where a positive result
    // means wide. Byte output such as the printf above is not allowed on a wide stream.
    const int orientation = std::fwide(stdout, 0);
    std::string captured = ::testing::internal::GetCapturedStdout();
    // Carriage returns are dropped so the comparison also holds where standard output translates
    // line ends.
    captured.erase(std::remove(captured.begin(), captured.end(), '\r'), captured.end());

    EXPECT_LE(orientation, 0) << "the display made standard output wide";
    EXPECT_EQ(captured, fill("\n KVSET DISPLAY FUNCTION OUTPUT  0x{top}"
                             "\n *****************************"
                             "\n  No. of nodes = 1"
                             "\n Key = 0x00000101\tType = CTkvs_ct \tValue = {inner}H\n"
                             "   KVSet     ****************************************"
                             "\n    No. of nodes = 1"
                             "\n   Key = 0x00000201\tType = CTint \tValue = 2"
                             "\n"
                             "   end of KVS****************************************\n"
                             "\n"
                             "host line\n",
                             {{"{top}", lowerHex8(top.get())}, {"{inner}", hex8(nestedHandle(top.get(), 0x0101))}}));
    // The temporary directory is still empty, so neither Logs nor a log file was created.
    EXPECT_TRUE(std::filesystem::is_empty(directory()));
}

// Each thread displays a set three levels deep whose keys name the thread
// and the level: every key line must carry its own level's indentation,
// whatever the other thread is doing.
TEST_F(Display, ThreadsDisplayingAtOnceKeepTheirOwnDepth) {
    constexpr int kThreads = 2;
    constexpr int kRounds = 40;
    // Two keys at the top level, two in level1 and one in level2.
    constexpr int kKeyLinesPerDisplay = 5;
    std::vector<std::unique_ptr<OwnedSet>> tops;
    for (int t = 0; t < kThreads; ++t) {
        // 0xA<thread><level><pair>
        const auto key = [t](int level, int pair) { return static_cast<CTsymbol>(0xA000 + t * 0x100 + level * 0x10 + pair); };
        // level2 and level1 are destroyed at the end of each pass. Only the top sets live on,
        // holding what was put into them.
        OwnedSet level2;
        OwnedSet level1;
        // OwnedSet cannot be copied or moved, so each top set is held by unique_ptr to let the
        // vector grow.
        auto top = std::make_unique<OwnedSet>();
        expectOk(CTkvs_PutInt(level2.get(), key(2, 0), 2, &error_));
        expectOk(CTkvs_PutInt(level1.get(), key(1, 0), 1, &error_));
        expectOk(CTkvs_PutKVS(level1.get(), key(1, 1), level2.get(), &error_));
        expectOk(CTkvs_PutInt(top->get(), key(0, 0), 0, &error_));
        expectOk(CTkvs_PutKVS(top->get(), key(0, 1), level1.get(), &error_));
        tops.push_back(std::move(top));
    }

    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread announces itself and spins until every thread has, so the displays start
            // together and overlap.
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round) RYNkvs_Display(tops[static_cast<size_t>(t)]->get());
        });
    }
    for (auto& thread : threads) thread.join();

    std::istringstream log(readLog());
    std::string line;
    int keyLines = 0;
    const std::string keyStart = "Key = 0x0000A";
    while (std::getline(log, line)) {
        // Indentation is the number of leading spaces: 1 at level 0 and 3 per level below it.
        const size_t indent = line.find_first_not_of(' ');
        // Only this test's keys, which start with hex digit A, are counted. Banner, count and
        // frame lines are skipped.
        if (indent == std::string::npos || line.compare(indent, keyStart.size(), keyStart) != 0) continue;
        ++keyLines;
        // The key's digits after the thread's: level, then pair.
        const int level = line.at(indent + keyStart.size() + 1) - '0';
        EXPECT_EQ(indent, level == 0 ? 1u : 3u * static_cast<unsigned>(level)) << line;
    }
    // 2 threads × 40 rounds × 5 key lines gives 400. A line lost or merged with another thread's
    // output lowers the count.
    EXPECT_EQ(keyLines, kThreads * kRounds * kKeyLinesPerDisplay);
}

// A set nested 1,000 levels deep is displayed in full on the 1 MB stack of a
// 32-bit Windows thread: every level framed and indented three columns
// deeper than the one around it.
TEST_F(Display, ThousandLevelsOnASmallStack) {
    constexpr int kLevels = 1000;
    OwnedSet top;
    OwnedSet empty;
    CTkvs_ct level = top.get();
    for (int i = 1; i < kLevels; ++i) {
        // Each pass puts empty under 0x0101 of the current level and then descends into the copy
        // stored there. The 999 passes plus the top make 1000 levels.
        expectOk(CTkvs_PutKVS(level, 0x0101, empty.get(), &error_));
        level = nestedHandle(level, 0x0101);
    }
    // The innermost level holds one int, so its line carries the deepest indent.
    expectOk(CTkvs_PutInt(level, 0x0102, 7, &error_));
    std::string shown;
    // The display runs through runWithStack with kOneMegabyte, and the test stops here if that
    // call reports false.
    ASSERT_TRUE(smallstack::runWithStack(smallstack::kOneMegabyte, [&] { shown = displayed(top.get()); }));

    size_t opened = 0;
    size_t closed = 0;
    for (size_t at = shown.find("KVSet     ****"); at != std::string::npos; at = shown.find("KVSet     ****", at + 1)) ++opened;
    for (size_t at = shown.find("end of KVS****"); at != std::string::npos; at = shown.find("end of KVS****", at + 1)) ++closed;
    // Only the 999 nested sets are framed; the top set gets the banner instead.
    EXPECT_EQ(opened, static_cast<size_t>(kLevels - 1));
    EXPECT_EQ(closed, static_cast<size_t>(kLevels - 1));
    // The innermost set sits 999 levels below the top, so 2997 spaces precede its key line.
    const std::string deepestIndent(3 * (kLevels - 1), ' ');
    EXPECT_NE(shown.find("\n" + deepestIndent + "Key = 0x00000102\tType = CTint \tValue = 7"), std::string::npos);
    // The outermost set closes its stretch last.
    const std::string outermostEnd = "   end of KVS****************************************\n\n";
    // Guards the substr below, whose start would wrap around if the output were shorter than the
    // trailer.
    ASSERT_GE(shown.size(), outermostEnd.size());
    EXPECT_EQ(shown.substr(shown.size() - outermostEnd.size()), outermostEnd);
}

}  // namespace
