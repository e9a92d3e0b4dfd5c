// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "objects_test_support.h"
#include "pairset.hpp"

namespace {

using objects_test::LiveSetsTest;
using objects_test::Text;
using objects_test::throwsLike;
using objects_test::units;
using Options = rynMakeCallOptionaArgs;

struct PairInfo {
    CTsymbol key;
    CTint type;
};

std::vector<PairInfo> pairsIn(unsigned long kvs) {
    std::vector<PairInfo> pairs;
    CTsymbol cursor = CT_kvsFirstPair;
    CTsymbol key = 0;
    CTint type = 0;
    CTint count = 0;
    CTerror error = CT_errorNone;
    while (CTkvs_GetNext(static_cast<CTkvs_ct>(kvs), &cursor, &key, &type, &count, &error) == CT_statusOK) {
        pairs.push_back({key, type});
        cursor = key;
    }
    return pairs;
}

std::vector<CTsymbol> keysIn(unsigned long kvs) {
    std::vector<CTsymbol> keys;
    for (const PairInfo& pair : pairsIn(kvs)) keys.push_back(pair.key);
    return keys;
}

bool isLive(unsigned long kvs) { return ValidateKVS(static_cast<CTkvs_ct>(kvs)) == CT_errorNone; }

std::vector<CTsymbol> symbolArray(unsigned long kvs, unsigned int key) {
    CTsymbol* symbols = nullptr;
    CTint count = 0;
    CTerror error = CT_errorNone;
    if (CTkvs_GetSymbolArray(static_cast<CTkvs_ct>(kvs), key, &symbols, &count, &error) != CT_statusOK) return {};
    return std::vector<CTsymbol>(symbols, symbols + count);
}

// A borrowed view of a set inside the option set.
KVSet view(unsigned long kvs) { return KVSet(kvs, false); }

KVSet mainOf(const Options& options) { return view(options); }

std::vector<unsigned int> offerMediaOf(Options& options) {
    unsigned int* list = nullptr;
    int count = 0;
    options.getOutbondOfferMedia(&list, &count);
    return std::vector<unsigned int>(list, list + count);
}

std::vector<unsigned int> acceptMediaOf(Options& options) {
    unsigned int* list = nullptr;
    int count = 0;
    options.getOutboundAcceptMedia(&list, &count);
    return std::vector<unsigned int>(list, list + count);
}

// ---- Construction and defaults -------------------------------------------------

using MakeCallDefaultsTest = LiveSetsTest;

// A default-built object holds exactly six pairs in a fixed order: the four nested sets first,
// then the two media symbol arrays.
TEST_F(MakeCallDefaultsTest, MainSetHoldsTheNestedSetsThenTheMediaLists) {
    Options options;
    const std::vector<PairInfo> pairs = pairsIn(options);
    const PairInfo expected[] = {
        {Options::kRtcKey, VT_Kvs},         {Options::kConnectMaskKey, VT_Kvs},      {Options::kDisconnectMaskKey, VT_Kvs},
        {Options::kCpaKey, VT_Kvs},         {Options::kOfferMediaKey, VT_SymbolArray}, {Options::kAcceptMediaKey, VT_SymbolArray},
    };
    // ASSERT, so a wrong pair count stops the test before the loop indexes past the end of
    // expected.
    ASSERT_EQ(pairs.size(), std::size(expected));
    for (size_t i = 0; i < pairs.size(); ++i) {
        EXPECT_EQ(pairs[i].key, expected[i].key) << i;
        EXPECT_EQ(pairs[i].type, expected[i].type) << i;
    }
    // Five working sets and the four nested copies in the main set.
    EXPECT_EQ(liveSetsAdded(), 9);
}

// Each mask table row says whether it belongs to the connect mask, the disconnect mask or both.
// Each nested mask must hold exactly those rows, in table order, with the row's default stored as
// an int and reported as a bool by the getter.
TEST_F(MakeCallDefaultsTest, NestedMasksFollowTheMaskTableInRowOrder) {
    Options options;
    const KVSet connect = view(options.getConnectMask());
    const KVSet disconnect = view(options.getDisconnectMask());
    std::vector<CTsymbol> connectRows;
    std::vector<CTsymbol> disconnectRows;
    for (int row = 0; row < Options::MaskTableRows; ++row) {
        SCOPED_TRACE(row);
        const Options::MaskTableEntry& entry = Options::MaskTable[row];
        if (entry.connectValid != 0) {
            connectRows.push_back(entry.symbol);
            // Starts at -1, so a value that was never written cannot pass for 0 or 1.
            int stored = -1;
            connect.getBool(entry.symbol, &stored);
            EXPECT_EQ(stored, entry.connectDefault);
            EXPECT_EQ(options.getConnectMask(entry.symbol), entry.connectDefault == 1);
        }
        if (entry.disconnectValid != 0) {
            disconnectRows.push_back(entry.symbol);
            int stored = -1;
            disconnect.getBool(entry.symbol, &stored);
            EXPECT_EQ(stored, entry.disconnectDefault);
            EXPECT_EQ(options.getDisconnectMask(entry.symbol), entry.disconnectDefault == 1);
        }
    }
    // With the current table, 11 rows are valid for connect and 15 for disconnect; a change to the
    // table shows up here first.
    EXPECT_EQ(connectRows.size(), 11u);
    EXPECT_EQ(disconnectRows.size(), 15u);
    EXPECT_EQ(keysIn(options.getConnectMask()), connectRows);
    EXPECT_EQ(keysIn(options.getDisconnectMask()), disconnectRows);
}

// Pins the connect defaults of the first 11 rows as literal values. A wrong default in the table
// then fails here, even though the row-by-row test above would agree with the table.
TEST_F(MakeCallDefaultsTest, ConnectMaskDefaultsByRow) {
    Options options;
    const bool expected[] = {false, false, true, true, false, false, false, true, true, true, false};
    for (int row = 0; row < 11; ++row) {
        EXPECT_EQ(options.getConnectMask(Options::MaskTable[row].symbol), expected[row]) << row;
    }
}

// The CPA set holds one int per CpaTable row, in row order. Each default is checked through getCPA
// and in the nested set, and two range bounds of the table are pinned as literals.
TEST_F(MakeCallDefaultsTest, CpaDefaultsInRowOrder) {
    Options options;
    const KVSet cpa = view(options.getCPA());
    std::vector<CTsymbol> rows;
    for (const Options::CpaTableEntry& entry : Options::CpaTable) {
        rows.push_back(entry.symbol);
        EXPECT_EQ(options.getCPA(entry.symbol), entry.defaultValue);
        EXPECT_EQ(cpa.getInt(entry.symbol), entry.defaultValue);
    }
    EXPECT_EQ(keysIn(options.getCPA()), rows);
    EXPECT_EQ(Options::CpaTable[0].minValue, 32);
    EXPECT_EQ(Options::CpaTable[11].maxValue, 15000);
}

// The RTC set defaults to two keys, each holding a one-entry symbol array. The offer list defaults
// to two entries and the accept list to three, and each appears both in the object's cached list
// and as a symbol array in the main set.
TEST_F(MakeCallDefaultsTest, RtcAndMediaDefaults) {
    Options options;
    const unsigned long rtc = options.getRTC(0);
    EXPECT_EQ(keysIn(rtc), (std::vector<CTsymbol>{0x1B80706Du, 0x00070070u}));
    EXPECT_EQ(symbolArray(rtc, 0x1B80706Du), std::vector<CTsymbol>{0x00100020u});
    EXPECT_EQ(symbolArray(rtc, 0x00070070u), std::vector<CTsymbol>{0x00160020u});

    EXPECT_EQ(offerMediaOf(options), (std::vector<unsigned int>{0x18C0706Du, 0x1880706Du}));
    EXPECT_EQ(acceptMediaOf(options), (std::vector<unsigned int>{0x1B00706Du, 0x18C0706Du, 0x1880706Du}));
    EXPECT_EQ(symbolArray(options, Options::kOfferMediaKey), (std::vector<CTsymbol>{0x18C0706Du, 0x1880706Du}));
    EXPECT_EQ(symbolArray(options, Options::kAcceptMediaKey),
              (std::vector<CTsymbol>{0x1B00706Du, 0x18C0706Du, 0x1880706Du}));
}

// validate() is const and must accept a freshly built object as it stands.
TEST_F(MakeCallDefaultsTest, NewObjectValidates) {
    const Options options;
    EXPECT_NO_THROW(options.validate());
}

// Changes one value in each of three groups, then the setDefault calls rebuild them. Row 2 of the
// connect mask is true again, CpaTable[0] is back to 64 in both the getter and the nested set, and
// the offer list is back to its two entries in the cache and the main set.
TEST_F(MakeCallDefaultsTest, DefaultOperationsRestoreDefaults) {
    Options options;
    options.clearConnectMask(Options::MaskTable[2].symbol);
    options.setCPA(Options::CpaTable[0].symbol, 1);
    // With a count of 1 only the first symbol is taken, as the copy tests show when they read the
    // list back.
    options.setOutboundOfferMedia(0x0706206Du, 0, 0, 1);
    options.setDefaultConnectMask();
    options.setDefaultCPA();
    options.setDefaultOutboundOfferMediaPreferences();
    EXPECT_TRUE(options.getConnectMask(Options::MaskTable[2].symbol));
    EXPECT_EQ(options.getCPA(Options::CpaTable[0].symbol), 64);
    EXPECT_EQ(KVSet(options.getCPA(), false).getInt(Options::CpaTable[0].symbol), 64);
    EXPECT_EQ(offerMediaOf(options), (std::vector<unsigned int>{0x18C0706Du, 0x1880706Du}));
    EXPECT_EQ(symbolArray(options, Options::kOfferMediaKey), (std::vector<CTsymbol>{0x18C0706Du, 0x1880706Du}));
}

// ---- String options ------------------------------------------------------------

struct StringOption {
    const char* name;
    unsigned int key;
    // Three overloads of the same setter and two of the getter, picked by the member-pointer
    // types, so one table row drives every form of an option.
    void (Options::*setUnits)(const CTchar*);
    void (Options::*setNarrow)(const char*);
    void (Options::*setWide)(const std::wstring&);
    void (Options::*getUnits)(CTchar**) const;
    std::wstring (Options::*getWide)() const;
};

// One row per string option, with the same member name repeated; the field types pick which
// overload each entry takes.
const StringOption kStringOptions[] = {
    {"LineDevice", Options::kLineDeviceKey, &Options::setLineDevice, &Options::setLineDevice, &Options::setLineDevice,
     &Options::getLineDevice, &Options::getLineDevice},
    {"OutboundProxy", Options::kOutboundProxyKey, &Options::setOutboundProxy, &Options::setOutboundProxy,
     &Options::setOutboundProxy, &Options::getOutboundProxy, &Options::getOutboundProxy},
    {"CallingNumber", Options::kCallingNumberKey, &Options::setCallingNumber, &Options::setCallingNumber,
     &Options::setCallingNumber, &Options::getCallingNumber, &Options::getCallingNumber},
    {"AuthUserName", Options::kAuthUserNameKey, &Options::setAuthUserName, &Options::setAuthUserName,
     &Options::setAuthUserName, &Options::getAuthUserName, &Options::getAuthUserName},
    {"AuthPassword", Options::kAuthPasswordKey, &Options::setAuthPassword, &Options::setAuthPassword,
     &Options::setAuthPassword, &Options::getAuthPassword, &Options::getAuthPassword},
    {"FaxMediaFeatureTag", Options::kFaxMediaFeatureTagKey, &Options::setFaxMediaFeatureTag,
     &Options::setFaxMediaFeatureTag, &Options::setFaxMediaFeatureTag, &Options::getFaxMediaFeatureTag,
     &Options::getFaxMediaFeatureTag},
    {"PassertID", Options::kPassertIdKey, &Options::setPassertID, &Options::setPassertID, &Options::setPassertID,
     &Options::getPassertID, &Options::getPassertID},
};

using MakeCallStringTest = LiveSetsTest;

// For every string option, both getters throw the GET key-absent exception before any set. After
// that, each setter form overwrites the same pair instead of adding one, and the last value reads
// back.
TEST_F(MakeCallStringTest, EachOptionStartsAbsentAndKeepsItsLastValue) {
    for (const StringOption& option : kStringOptions) {
        SCOPED_TRACE(option.name);
        Options options;
        // throwsLike compares the whole message, so the action, the option's key and
        // CT_errorKeyAbsent must all match.
        const KVSetException absent(KVSetException::GET, option.key, CT_errorKeyAbsent);
        CTchar* stored = nullptr;
        EXPECT_TRUE(throwsLike([&] { (options.*option.getUnits)(&stored); }, absent));
        EXPECT_TRUE(throwsLike([&] { (options.*option.getWide)(); }, absent));

        (options.*option.setNarrow)("narrow value");
        // Text from the narrow setter reads back unchanged as wide text, both through the getter
        // and straight from the main set.
        EXPECT_EQ((options.*option.getWide)(), L"narrow value");
        EXPECT_EQ(mainOf(options).getString(option.key), L"narrow value");
        // Pair count after the first set; the later setter forms must leave it unchanged.
        const size_t pairs = pairsIn(options).size();

        (options.*option.setUnits)(units("units value").c_str());
        (options.*option.getUnits)(&stored);
        // ASSERT, so a null result stops the test before Text reads through it.
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(Text(stored), units("units value"));

        (options.*option.setWide)(L"wide value");
        (options.*option.getUnits)(&stored);
        EXPECT_EQ(Text(stored), units("wide value"));
        EXPECT_EQ(pairsIn(options).size(), pairs);
        EXPECT_NO_THROW(options.validate());
    }
}

// The setters do no content check: an empty text and a text that is no number are stored and
// returned as given.
TEST_F(MakeCallStringTest, EmptyAndUncheckedTextsAreStored) {
    Options options;
    options.setCallingNumber("");
    EXPECT_EQ(options.getCallingNumber(), L"");
    options.setCallingNumber("not a number at all");
    EXPECT_EQ(options.getCallingNumber(), L"not a number at all");
}

// ---- Display -------------------------------------------------------------------

// Runs the test inside a fresh directory that has a Logs folder.
class MakeCallDisplayTest : public LiveSetsTest {
protected:
    void SetUp() override {
        LiveSetsTest::SetUp();
        previous_ = std::filesystem::current_path();
        directory_ = std::filesystem::temp_directory_path() /
                     ("pairset_objects_display_" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(directory_ / "Logs");
        std::filesystem::current_path(directory_);
    }
    // Restores the old working directory before removing the temporary one. Removal errors are
    // ignored so cleanup cannot fail the test, and the base TearDown still checks the live-set
    // count afterwards.
    void TearDown() override {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
        LiveSetsTest::TearDown();
    }
    // The whole log as raw bytes; if the file is missing, nothing is streamed and the result is
    // empty.
    std::string log() const {
        std::ifstream in(directory_ / "Logs" / "kvs_log.txt", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::filesystem::path previous_;
    std::filesystem::path directory_;
};

// Splits on newlines; a final newline adds no empty line.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Compares display() with the library's plain RYNkvs_Display of the same main set. The log only
// grows, so the plain output is whatever follows the masked output's length. The two outputs must
// differ on exactly one line, the password's.
TEST_F(MakeCallDisplayTest, OnlyThePasswordDiffersFromThePlainDisplay) {
    Options options;
    options.setLineDevice("sip:line7@pbx");
    options.setAuthUserName("alice");
    options.setAuthPassword("hunter2-long-secret");
    options.display();
    const std::string masked = log();
    // The inner cast goes through the object's conversion to its main-set handle.
    RYNkvs_Display(static_cast<CTkvs_ct>(static_cast<unsigned long>(options)));
    const std::string plain = log().substr(masked.size());

    EXPECT_NE(masked.find("'sip:line7@pbx'"), std::string::npos) << masked;
    EXPECT_NE(masked.find("'alice'"), std::string::npos);
    EXPECT_EQ(masked.find("hunter2"), std::string::npos);
    const std::vector<std::string> maskedLines = linesOf(masked);
    const std::vector<std::string> plainLines = linesOf(plain);
    // Equal line counts show the password line is replaced, not left out.
    ASSERT_EQ(maskedLines.size(), plainLines.size());
    std::vector<size_t> differing;
    for (size_t i = 0; i < maskedLines.size(); ++i) {
        if (maskedLines[i] != plainLines[i]) differing.push_back(i);
    }
    ASSERT_EQ(differing.size(), 1u);
    EXPECT_NE(maskedLines[differing[0]].find("'********'"), std::string::npos) << maskedLines[differing[0]];
    EXPECT_NE(plainLines[differing[0]].find("'hunter2-long-secret'"), std::string::npos);
    // The password itself is untouched.
    EXPECT_EQ(options.getAuthPassword(), L"hunter2-long-secret");
}

// The mask does not follow the password's length: a one-character password still shows eight
// asterisks.
TEST_F(MakeCallDisplayTest, ShortPasswordStillShowsEightAsterisks) {
    Options options;
    options.setAuthPassword("x");
    options.display();
    const std::string written = log();
    EXPECT_NE(written.find("********"), std::string::npos) << written;
    // The quoted form is checked, since a bare x can appear elsewhere in the log.
    EXPECT_EQ(written.find("'x'"), std::string::npos);
}

// The password copied in under another type is masked as well: an array of
// texts, a number, a nested set holding the text.
TEST_F(MakeCallDisplayTest, PasswordOfAnyTypeIsMasked) {
    // The secret as a zero-terminated 16-bit string, spelled out by characters so it does not
    // depend on the platform's wchar_t.
    const CTchar secret[] = {'h', 'u', 'n', 't', 'e', 'r', '2', 0};
    const CTchar* const texts[] = {secret};
    const struct {
        const char* name;
        std::function<void(CTkvs_ct)> put;
        const char* clear;  // what the value shows unmasked
    } cases[] = {
        {"text array",
         [&](CTkvs_ct kvs) {
             CTerror error = CT_errorNone;
             // ASSERT inside a lambda returns only from the lambda, but the failure is still
             // recorded for the test.
             ASSERT_EQ(CTkvs_PutStringArray(kvs, Options::kAuthPasswordKey, texts, 1, &error), CT_statusOK);
         },
         "hunter2"},
        {"number",
         [](CTkvs_ct kvs) {
             CTerror error = CT_errorNone;
             ASSERT_EQ(CTkvs_PutInt(kvs, Options::kAuthPasswordKey, 424242, &error), CT_statusOK);
         },
         "424242"},
        {"nested set",
         [&](CTkvs_ct kvs) {
             CTerror error = CT_errorNone;
             CTkvs_ct inner = 0;
             ASSERT_EQ(CTkvs_Create(&inner, &error), CT_statusOK);
             ASSERT_EQ(CTkvs_PutString(inner, 0x11u, secret, &error), CT_statusOK);
             ASSERT_EQ(CTkvs_PutKVS(kvs, Options::kAuthPasswordKey, inner, &error), CT_statusOK);
             // The nested value in kvs is its own copy, so destroying the source set here keeps
             // the live-set count balanced while display still has the stored set to show.
             CTkvs_Destroy(inner, &error);
         },
         "hunter2"},
    };
    // Each case copies a set holding the password under another type into a fresh object. Only the
    // log written by that one display is checked, starting from the size before it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KVSet source;
        source.create();
        c.put(static_cast<CTkvs_ct>(static_cast<unsigned long>(static_cast<const KVSet&>(source))));
        Options options;
        options.copy(static_cast<unsigned long>(static_cast<const KVSet&>(source)));
        const size_t before = log().size();
        options.display();
        const std::string written = log().substr(before);
        EXPECT_EQ(written.find(c.clear), std::string::npos) << written;
        // The masked line's form: a tab, then Value =, then the eight asterisks.
        EXPECT_NE(written.find("\tValue = ********"), std::string::npos) << written;
    }
}

// ---- Copying ---------------------------------------------------------------------

using MakeCallCopyTest = LiveSetsTest;

// After copy() the main set holds the source's pairs in their order, followed by the four nested
// sets, which the source lacked and so take their defaults. No media array is added to the main
// set.
TEST_F(MakeCallCopyTest, SourceWithoutNestedSetsGetsTheDefaults) {
    KVSet source;
    source.create();
    source.putString(Options::kLineDeviceKey, "sip:copied");
    source.putInt(0x11u, 5);
    const unsigned int fourMedia[] = {0x1880706Du, 0x18C0706Du, 0x1B00706Du, 0x2340706Du};
    source.putSymbolArray(Options::kAcceptMediaKey, fourMedia, 4);

    Options options;
    // A cached offer value that must survive the copy, since the source has no offer list.
    options.setOutboundOfferMedia(0x0706206Du, 0, 0, 1);
    options.copy(objects_test::handleOf(source));
    const std::vector<CTsymbol> keys = keysIn(options);
    EXPECT_EQ(keys, (std::vector<CTsymbol>{Options::kLineDeviceKey, 0x11u, Options::kAcceptMediaKey, Options::kRtcKey,
                                           Options::kConnectMaskKey, Options::kDisconnectMaskKey, Options::kCpaKey}));
    EXPECT_EQ(options.getLineDevice(), L"sip:copied");
    // Row 1's value of 25 comes from the freshly made default CPA set.
    EXPECT_EQ(options.getCPA(Options::CpaTable[1].symbol), 25);
    EXPECT_TRUE(options.getConnectMask(Options::MaskTable[2].symbol));
    EXPECT_EQ(keysIn(options.getRTC(0)).size(), 2u);
    // The media lists were not in the source: the cache keeps its values.
    EXPECT_EQ(offerMediaOf(options), std::vector<unsigned int>{0x0706206Du});
    EXPECT_TRUE(symbolArray(options, Options::kOfferMediaKey).empty());
    // A list longer than the cache holds is copied, but the cache keeps its values.
    EXPECT_EQ(symbolArray(options, Options::kAcceptMediaKey).size(), 4u);
    // The cache still holds the three default accept entries, not the four copied ones.
    EXPECT_EQ(acceptMediaOf(options).size(), 3u);
    EXPECT_NO_THROW(options.validate());
}

// When the source is another option object, the copy takes its masks, CPA, RTC and both cached
// media lists. Setters called afterwards edit those copied sets, so the earlier changes survive
// them.
TEST_F(MakeCallCopyTest, WorkingSetsAndMediaComeFromTheCopiedSet) {
    Options original;
    const unsigned int row2 = Options::MaskTable[2].symbol;
    const unsigned int row4 = Options::MaskTable[4].symbol;
    original.clearConnectMask(row2);
    original.clearDisconnectMask(row4);
    original.setCPA(Options::CpaTable[3].symbol, 2000);
    original.setOutboundOfferMedia(0x0706206Du, 0, 0, 1);
    original.setOutboundAcceptMedia(0x2340706Du, 0x2380706Du, 0, 2);
    KVSet extraRtc;
    extraRtc.create();
    extraRtc.putInt(0x22u, 1);
    original.setRTC(objects_test::handleOf(extraRtc));

    Options options;
    options.copy(original);
    EXPECT_EQ(options.getCPA(Options::CpaTable[3].symbol), 2000);
    EXPECT_EQ(offerMediaOf(options), std::vector<unsigned int>{0x0706206Du});
    EXPECT_EQ(acceptMediaOf(options), (std::vector<unsigned int>{0x2340706Du, 0x2380706Du}));

    // The next setters start from the copied values, not from empty or default sets.
    options.setCPA(Options::CpaTable[0].symbol, 40);
    options.setConnectMask(Options::MaskTable[0].symbol);
    options.clearDisconnectMask(Options::MaskTable[16].symbol);
    KVSet moreRtc;
    moreRtc.create();
    moreRtc.putInt(0x33u, 1);
    options.setRTC(objects_test::handleOf(moreRtc));
    EXPECT_EQ(KVSet(options.getCPA(), false).getInt(Options::CpaTable[3].symbol), 2000);
    EXPECT_FALSE(options.getConnectMask(row2));
    EXPECT_FALSE(options.getDisconnectMask(row4));
    // setRTC adds the given set's pairs to the existing RTC set: the two defaults, then the key
    // added on the original, then the new key.
    EXPECT_EQ(keysIn(options.getRTC(0)), (std::vector<CTsymbol>{0x1B80706Du, 0x00070070u, 0x22u, 0x33u}));
    EXPECT_NO_THROW(options.validate());
}

// copy() rejects the object's own main set, and also an arbitrary handle value, with a COPY
// exception for key 0 and CT_errorBadKVS.
TEST_F(MakeCallCopyTest, CopyOfItsOwnMainSetFails) {
    Options options;
    const unsigned long own = options;
    EXPECT_TRUE(throwsLike([&] { options.copy(own); }, KVSetException(KVSetException::COPY, 0, CT_errorBadKVS)));
    EXPECT_TRUE(throwsLike([&] { options.copy(0x7FFFFFF0ul); }, KVSetException(KVSetException::COPY, 0, CT_errorBadKVS)));
}

// copy() destroys the old main set and all four nested sets, so no handle taken before it names a
// live set afterwards.
TEST_F(MakeCallCopyTest, EarlierHandlesNameNoSetAfterACopy) {
    Options source;
    Options options;
    const unsigned long handles[] = {static_cast<unsigned long>(options), options.getRTC(0), options.getConnectMask(),
                                     options.getDisconnectMask(), options.getCPA()};
    options.copy(source);
    for (const unsigned long handle : handles) EXPECT_FALSE(isLive(handle)) << handle;
}

// ---- Copy construction and assignment --------------------------------------------

using MakeCallValueTest = LiveSetsTest;

// The copy constructor builds new sets, so the handles differ while values and cached media carry
// over. Later changes to either object stay apart, and the copy outlives the original.
TEST_F(MakeCallValueTest, CopyConstructedObjectIsIndependent) {
    auto original = std::make_unique<Options>();
    original->setLineDevice("A");
    original->setOutboundOfferMedia(0x0706206Du, 0, 0, 1);
    Options copy(*original);
    EXPECT_NE(static_cast<unsigned long>(copy), static_cast<unsigned long>(*original));
    EXPECT_EQ(copy.getLineDevice(), L"A");
    EXPECT_EQ(offerMediaOf(copy), std::vector<unsigned int>{0x0706206Du});
    copy.setLineDevice("B");
    copy.setCPA(Options::CpaTable[0].symbol, 33);
    EXPECT_EQ(original->getLineDevice(), L"A");
    EXPECT_EQ(original->getCPA(Options::CpaTable[0].symbol), 64);
    // Destroying the original must leave every set of the copy alive and unchanged.
    original.reset();
    EXPECT_EQ(copy.getLineDevice(), L"B");
    EXPECT_EQ(copy.getCPA(Options::CpaTable[0].symbol), 33);
    EXPECT_NO_THROW(copy.validate());
}

// Assignment destroys the target's old sets and takes copies of the source's, so the number of
// live sets is the same before and after.
TEST_F(MakeCallValueTest, AssignmentReplacesTheSetsByCopies) {
    auto source = std::make_unique<Options>();
    source->setAuthUserName("bob");
    source->setOutboundAcceptMedia(0x2380706Du, 0, 0, 1);
    Options target;
    const unsigned long oldMain = target;
    const CTint liveBefore = RYNkvs_GetNumKVS();
    target = *source;
    EXPECT_FALSE(isLive(oldMain));
    EXPECT_EQ(RYNkvs_GetNumKVS(), liveBefore);
    EXPECT_EQ(target.getAuthUserName(), L"bob");
    EXPECT_EQ(acceptMediaOf(target), std::vector<unsigned int>{0x2380706Du});
    target.setAuthUserName("carol");
    EXPECT_EQ(source->getAuthUserName(), L"bob");
    source.reset();
    EXPECT_EQ(target.getAuthUserName(), L"carol");
    EXPECT_NO_THROW(target.validate());
}

// Self-assignment must keep the same main handle and value instead of destroying its sets and
// copying from them.
TEST_F(MakeCallValueTest, SelfAssignmentChangesNothing) {
    Options options;
    options.setPassertID("id");
    const unsigned long main = options;
    Options& alias = options;
    options = alias;
    EXPECT_EQ(static_cast<unsigned long>(options), main);
    EXPECT_EQ(options.getPassertID(), L"id");
}

// The object layer in ten lines, as the README shows it.
TEST_F(MakeCallValueTest, ReadmeExample) {
    rynMakeCallOptionaArgs options;                      // defaults: masks, CPA, media, RTC
    options.setLineDevice("sip:line1@pbx.example");
    options.setAuthUserName(L"alice");                   // std::wstring or 16-bit text
    options.setAuthPassword("s3cret");
    options.setOutboundOfferMedia(0x18C0706D, 0, 0, 1);  // one offered medium
    options.setCPA(0x0546106D, 80);                      // checked against its range by validate()
    // A validation failure is reported with the exception text made printable, instead of escaping
    // the test as an exception.
    try {
        options.validate();
        const unsigned long optionalArgs = options;      // the set the call-placing code takes
        EXPECT_EQ(KVSet(optionalArgs, false).getString(rynMakeCallOptionaArgs::kAuthUserNameKey), L"alice");
    } catch (const KVSetException& e) {
        ADD_FAILURE() << objects_test::printable(e.asString());
    }
}

}  // namespace
