// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "objects_test_support.h"
#include "pairset.hpp"

namespace {

using objects_test::LiveSetsTest;
using objects_test::throwsLike;
using objects_test::withReason;
using Options = rynMakeCallOptionaArgs;

// A handle counts as live only when ValidateKVS reports no error. The tests use this to show that
// a replaced nested copy has been released.
bool isLive(unsigned long kvs) { return ValidateKVS(static_cast<CTkvs_ct>(kvs)) == CT_errorNone; }

// Reads the symbol array stored under the key straight from the set, bypassing the Options cache.
// Any failing status gives an empty vector, so a missing key and an empty array look the same. It
// is called both with raw handles and with Options objects.
std::vector<CTsymbol> symbolArray(unsigned long kvs, unsigned int key) {
    CTsymbol* symbols = nullptr;
    CTint count = 0;
    CTerror error = CT_errorNone;
    if (CTkvs_GetSymbolArray(static_cast<CTkvs_ct>(kvs), key, &symbols, &count, &error) != CT_statusOK) return {};
    return std::vector<CTsymbol>(symbols, symbols + count);
}

// Copies the cached offer list without checking the getter's result. If the pointer stays null and
// the count stays 0, the result is an empty vector.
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

// Builds the exception expected when a SET is refused as an invalid value, with the given reason
// text attached.
KVSetException invalid(unsigned int key, const std::wstring& reason) {
    return withReason(KVSetException(KVSetException::SET, key, CT_errorInvalidValue), reason);
}

// A symbol accepted by none of the lists, masks or CPA entries, so every setter that receives it
// must refuse it.
constexpr unsigned int kNotAMedium = 0x12345678u;

// ---- Media ---------------------------------------------------------------------

using MakeCallMediaTest = LiveSetsTest;

// Counts of 0 and -1 both give the "minimum" reason, and 4 gives the "maximum" reason, in both the
// pointer form and the three-symbol form. After all four refusals, the cached offer list and the
// stored symbol array still hold the same two defaults, and the accept list still has three
// entries.
TEST_F(MakeCallMediaTest, CountOutsideOneToThreeChangesNothing) {
    Options options;
    const unsigned int list[] = {0x1880706Du, 0x18C0706Du, 0x1B00706Du, 0x2340706Du};
    const std::wstring tooFew = L"A minimum of one media type required";
    const std::wstring tooMany = L"A maximum of three media types allowed";
    EXPECT_TRUE(throwsLike([&] { options.setOutboundOfferMedia(list, 0); }, invalid(Options::kOfferMediaKey, tooFew)));
    EXPECT_TRUE(throwsLike([&] { options.setOutboundOfferMedia(list, 4); }, invalid(Options::kOfferMediaKey, tooMany)));
    EXPECT_TRUE(throwsLike([&] { options.setOutboundAcceptMedia(list, -1); },
                           invalid(Options::kAcceptMediaKey, tooFew)));
    EXPECT_TRUE(throwsLike([&] { options.setOutboundAcceptMedia(list[0], list[1], list[2], 4); },
                           invalid(Options::kAcceptMediaKey, tooMany)));
    EXPECT_EQ(offerMediaOf(options), (std::vector<unsigned int>{0x18C0706Du, 0x1880706Du}));
    EXPECT_EQ(symbolArray(options, Options::kOfferMediaKey), (std::vector<CTsymbol>{0x18C0706Du, 0x1880706Du}));
    EXPECT_EQ(acceptMediaOf(options).size(), 3u);

    // A count of 3 is accepted and replaces both the cache and the stored array, in the order
    // given.
    options.setOutboundOfferMedia(list, 3);
    EXPECT_EQ(offerMediaOf(options), (std::vector<unsigned int>{0x1880706Du, 0x18C0706Du, 0x1B00706Du}));
    EXPECT_EQ(symbolArray(options, Options::kOfferMediaKey),
              (std::vector<CTsymbol>{0x1880706Du, 0x18C0706Du, 0x1B00706Du}));
}

// The offer and accept lists are checked against different allowed sets: the two offerOnly media
// pass for offer but fail for accept. Each of them gets a fresh Options, so one case cannot leave
// state behind for the next.
TEST_F(MakeCallMediaTest, EachListHasItsOwnAllowedSet) {
    const unsigned int offerOnly[] = {0x0706206Du, 0x23C0706Du};
    for (const unsigned int medium : offerOnly) {
        SCOPED_TRACE(medium);
        Options options;
        options.setOutboundOfferMedia(medium, 0, 0, 1);
        EXPECT_EQ(offerMediaOf(options), std::vector<unsigned int>{medium});
        EXPECT_TRUE(throwsLike([&] { options.setOutboundAcceptMedia(medium, 0, 0, 1); },
                               invalid(Options::kAcceptMediaKey, L"Invalid media type")));
    }
    // The same object takes every shared medium in turn for both lists, and then the unknown
    // symbol is still refused for offer.
    const unsigned int shared[] = {0x1880706Du, 0x18C0706Du, 0x1B00706Du, 0x2340706Du, 0x2380706Du};
    Options options;
    for (const unsigned int medium : shared) {
        EXPECT_NO_THROW(options.setOutboundOfferMedia(medium, 0, 0, 1)) << medium;
        EXPECT_NO_THROW(options.setOutboundAcceptMedia(medium, 0, 0, 1)) << medium;
    }
    EXPECT_TRUE(throwsLike([&] { options.setOutboundOfferMedia(kNotAMedium, 0, 0, 1); },
                           invalid(Options::kOfferMediaKey, L"Invalid media type")));
}

// The third entry fails only after the first two have been written into the cache, while the
// stored symbol array is left alone. The cache becomes {0x2340706D, 0x2380706D, 0x1880706D}, and
// the last entry stays from the default. The set still holds its default {0x1B00706D, 0x18C0706D,
// 0x1880706D}, so the two views disagree after a failed set.
TEST_F(MakeCallMediaTest, RejectedEntryKeepsTheEarlierOnesButNotTheCount) {
    Options options;
    const unsigned int list[] = {0x2340706Du, 0x2380706Du, kNotAMedium};
    EXPECT_TRUE(throwsLike([&] { options.setOutboundAcceptMedia(list, 3); },
                           invalid(Options::kAcceptMediaKey, L"Invalid media type")));
    // The first two entries went into the cache; the count stayed 3.
    EXPECT_EQ(acceptMediaOf(options), (std::vector<unsigned int>{0x2340706Du, 0x2380706Du, 0x1880706Du}));
    EXPECT_EQ(symbolArray(options, Options::kAcceptMediaKey),
              (std::vector<CTsymbol>{0x1B00706Du, 0x18C0706Du, 0x1880706Du}));
}

// Only the first count symbols are validated and stored. Here kNotAMedium sits in the unused slots
// and raises nothing, and the stored array has length 1.
TEST_F(MakeCallMediaTest, ThreeSymbolFormIgnoresSymbolsBeyondCount) {
    Options options;
    options.setOutboundOfferMedia(0x2340706Du, kNotAMedium, kNotAMedium, 1);
    EXPECT_EQ(offerMediaOf(options), std::vector<unsigned int>{0x2340706Du});
    EXPECT_EQ(symbolArray(options, Options::kOfferMediaKey), std::vector<CTsymbol>{0x2340706Du});
    options.setOutboundAcceptMedia(0x1880706Du, 0x2380706Du, kNotAMedium, 2);
    EXPECT_EQ(acceptMediaOf(options), (std::vector<unsigned int>{0x1880706Du, 0x2380706Du}));
}

// A null list is reported as a bad argument, not as an invalid value. The offer list keeps its two
// default entries.
TEST_F(MakeCallMediaTest, NullListIsRefused) {
    Options options;
    EXPECT_TRUE(throwsLike([&] { options.setOutboundOfferMedia(nullptr, 1); },
                           KVSetException(KVSetException::SET, Options::kOfferMediaKey, CT_errorBadArgument)));
    EXPECT_EQ(offerMediaOf(options).size(), 2u);
}

// ---- RTC -------------------------------------------------------------------------

using MakeCallRtcTest = LiveSetsTest;

// Any argument gives the same handle, and that handle is live.
TEST_F(MakeCallRtcTest, GetRtcIgnoresItsArgument) {
    const Options options;
    EXPECT_EQ(options.getRTC(0), options.getRTC(12345));
    EXPECT_TRUE(isLive(options.getRTC(0)));
}

// setRTC merges the extra entries into the existing nested set rather than replacing it. The
// default value under 0x1B80706D is overwritten with 7 and the new key is added, while the default
// symbol array under 0x00070070 survives. The old nested handle is no longer live, so callers must
// fetch the handle again after every set.
TEST_F(MakeCallRtcTest, SetRtcMergesIntoTheEntriesAndReplacesTheNestedCopy) {
    Options options;
    const unsigned long before = options.getRTC(0);
    KVSet extra;
    extra.create();
    extra.putInt(0x1B80706Du, 7);  // replaces the default under that key
    extra.putInt(0x44u, 1);
    options.setRTC(objects_test::handleOf(extra));
    const unsigned long after = options.getRTC(0);
    EXPECT_FALSE(isLive(before));
    // Wraps the new handle so the merged entries can be read back.
    const KVSet rtc(after, false);
    EXPECT_EQ(rtc.getInt(0x1B80706Du), 7);
    EXPECT_EQ(rtc.getInt(0x44u), 1);
    EXPECT_EQ(symbolArray(after, 0x00070070u), std::vector<CTsymbol>{0x00160020u});
}

// A bad handle makes the copy step fail with a COPY exception under kRtcKey. The earlier nested
// handle stays both current and live.
TEST_F(MakeCallRtcTest, SetRtcOfABadHandleKeepsTheNestedCopy) {
    Options options;
    const unsigned long before = options.getRTC(0);
    EXPECT_TRUE(throwsLike([&] { options.setRTC(0x7FFFFFF0ul); },
                           KVSetException(KVSetException::COPY, Options::kRtcKey, CT_errorBadKVS)));
    EXPECT_EQ(options.getRTC(0), before);
    EXPECT_TRUE(isLive(before));
}

// ---- Masks -----------------------------------------------------------------------

using MakeCallMaskTest = LiveSetsTest;

// Mask rows from 11 up are not valid in the connect mask, and rows 0 and 1 are not valid in the
// disconnect mask. Set and clear fail with SET and a missing key, and get fails with GET and a
// missing key. Neither mask handle changes, so refused calls never rebuild the nested copy.
TEST_F(MakeCallMaskTest, SymbolsOutsideTheirMaskAreRefusedAndChangeNothing) {
    Options options;
    const unsigned long connectBefore = options.getConnectMask();
    const unsigned long disconnectBefore = options.getDisconnectMask();
    for (int row = 11; row < Options::MaskTableRows; ++row) {
        const unsigned int symbol = Options::MaskTable[row].symbol;
        const KVSetException refused(KVSetException::SET, symbol, CT_errorKeyAbsent);
        EXPECT_TRUE(throwsLike([&] { options.setConnectMask(symbol); }, refused)) << row;
        EXPECT_TRUE(throwsLike([&] { options.clearConnectMask(symbol); }, refused)) << row;
        EXPECT_TRUE(throwsLike([&] { options.getConnectMask(symbol); },
                               KVSetException(KVSetException::GET, symbol, CT_errorKeyAbsent)))
            << row;
    }
    for (int row = 0; row < 2; ++row) {
        const unsigned int symbol = Options::MaskTable[row].symbol;
        const KVSetException refused(KVSetException::SET, symbol, CT_errorKeyAbsent);
        EXPECT_TRUE(throwsLike([&] { options.setDisconnectMask(symbol); }, refused)) << row;
        EXPECT_TRUE(throwsLike([&] { options.clearDisconnectMask(symbol); }, refused)) << row;
        EXPECT_TRUE(throwsLike([&] { options.getDisconnectMask(symbol); },
                               KVSetException(KVSetException::GET, symbol, CT_errorKeyAbsent)))
            << row;
    }
    EXPECT_TRUE(throwsLike([&] { options.setConnectMask(kNotAMedium); },
                           KVSetException(KVSetException::SET, kNotAMedium, CT_errorKeyAbsent)));
    EXPECT_EQ(options.getConnectMask(), connectBefore);
    EXPECT_EQ(options.getDisconnectMask(), disconnectBefore);
}

// Each setter and clearer flips the bit and swaps in a new nested copy, which makes the earlier
// handle dead.
TEST_F(MakeCallMaskTest, SettersChangeTheBitAndReplaceTheNestedCopy) {
    Options options;
    const unsigned int row0 = Options::MaskTable[0].symbol;
    const unsigned int row16 = Options::MaskTable[16].symbol;
    const unsigned long connectBefore = options.getConnectMask();
    options.setConnectMask(row0);
    EXPECT_TRUE(options.getConnectMask(row0));
    EXPECT_FALSE(isLive(connectBefore));
    options.clearConnectMask(row0);
    EXPECT_FALSE(options.getConnectMask(row0));

    const unsigned long disconnectBefore = options.getDisconnectMask();
    options.clearDisconnectMask(row16);
    EXPECT_FALSE(options.getDisconnectMask(row16));
    EXPECT_FALSE(isLive(disconnectBefore));
    // Starting at -1 shows that clearing stores a false bool under the symbol rather than removing
    // the key: getBool reads back 0.
    int stored = -1;
    KVSet(options.getDisconnectMask(), false).getBool(row16, &stored);
    EXPECT_EQ(stored, 0);
}

// ---- CPA -------------------------------------------------------------------------

using MakeCallCpaTest = LiveSetsTest;

// An unknown CPA symbol is refused on both set and get, and the CPA handle stays the same.
TEST_F(MakeCallCpaTest, UnknownSymbolIsRefusedAndChangesNothing) {
    Options options;
    const unsigned long before = options.getCPA();
    EXPECT_TRUE(throwsLike([&] { options.setCPA(kNotAMedium, 1); },
                           KVSetException(KVSetException::SET, kNotAMedium, CT_errorKeyAbsent)));
    EXPECT_EQ(options.getCPA(), before);
    EXPECT_TRUE(throwsLike([&] { options.getCPA(kNotAMedium); },
                           KVSetException(KVSetException::GET, kNotAMedium, CT_errorKeyAbsent)));
}

// setCPA applies no range check, so -1000000 is stored and read back both through the getter and
// straight from the set. Ranges are enforced only by validate.
TEST_F(MakeCallCpaTest, SetCpaStoresAnyValueAndReplacesTheNestedCopy) {
    Options options;
    const unsigned int symbol = Options::CpaTable[5].symbol;
    const unsigned long before = options.getCPA();
    options.setCPA(symbol, -1000000);
    EXPECT_EQ(options.getCPA(symbol), -1000000);
    EXPECT_EQ(KVSet(options.getCPA(), false).getInt(symbol), -1000000);
    EXPECT_FALSE(isLive(before));
}

// A missing reason means validate is expected to succeed for that value.
struct CpaBoundCase {
    int value;
    std::optional<const char*> reason;
};

// For row 0 the accepted range is 32 to 96 inclusive. 31 and 97 each fail with their own reason,
// and the exception carries the row's symbol as its key.
TEST_F(MakeCallCpaTest, ValidateChecksEveryValueAgainstItsRange) {
    const CpaBoundCase cases[] = {
        {31, "Value less than allowed minimum"},
        {32, std::nullopt},
        {96, std::nullopt},
        {97, "Value greater than allowed maximum"},
    };
    const unsigned int row0 = Options::CpaTable[0].symbol;
    for (const CpaBoundCase& c : cases) {
        SCOPED_TRACE(c.value);
        Options options;
        options.setCPA(row0, c.value);
        if (!c.reason) {
            EXPECT_NO_THROW(options.validate());
            continue;
        }
        KVSetException expected(KVSetException::SET, row0, CT_errorInvalidValue);
        expected.with(*c.reason);
        EXPECT_TRUE(throwsLike([&] { options.validate(); }, expected));
    }
    // The last row is checked too.
    Options options;
    options.setCPA(Options::CpaTable[11].symbol, 15001);
    KVSetException expected(KVSetException::SET, Options::CpaTable[11].symbol, CT_errorInvalidValue);
    expected.with("Value greater than allowed maximum");
    EXPECT_TRUE(throwsLike([&] { options.validate(); }, expected));
}

// ---- Validation of the masks --------------------------------------------------------

using MakeCallValidateTest = LiveSetsTest;

// The default connect mask has row 2 set, so setting the same row in the disconnect mask makes
// validate report that symbol.
TEST_F(MakeCallValidateTest, SymbolInBothMasksIsRefused) {
    Options options;
    const unsigned int row2 = Options::MaskTable[2].symbol;
    options.setDisconnectMask(row2);
    EXPECT_TRUE(throwsLike([&] { options.validate(); }, invalid(row2, L"Both Connect and Disconnect Masks Set")));
}

// Clearing rows 2, 3, 7, 8 and 9 empties the default connect mask. The resulting error uses key 0,
// since no single symbol is at fault.
TEST_F(MakeCallValidateTest, EmptyConnectMaskIsRefused) {
    Options options;
    for (const int row : {2, 3, 7, 8, 9}) options.clearConnectMask(Options::MaskTable[row].symbol);
    KVSetException expected(KVSetException::SET, 0, CT_errorInvalidValue);
    expected.with("Null Connect Mask");
    EXPECT_TRUE(throwsLike([&] { options.validate(); }, expected));
}

// Clears every row flagged as valid for the disconnect mask, leaving that mask empty.
TEST_F(MakeCallValidateTest, EmptyDisconnectMaskIsRefused) {
    Options options;
    for (int row = 0; row < Options::MaskTableRows; ++row) {
        if (Options::MaskTable[row].disconnectValid != 0) options.clearDisconnectMask(Options::MaskTable[row].symbol);
    }
    KVSetException expected(KVSetException::SET, 0, CT_errorInvalidValue);
    expected.with("Null Disconnect Mask");
    EXPECT_TRUE(throwsLike([&] { options.validate(); }, expected));
}

// The CPA value 0 is below row 0's minimum, yet the mask conflict is reported first. This shows
// that validate checks the masks before the CPA values.
TEST_F(MakeCallValidateTest, MaskCheckComesBeforeTheCpaCheck) {
    Options options;
    options.setCPA(Options::CpaTable[0].symbol, 0);
    const unsigned int row9 = Options::MaskTable[9].symbol;
    options.setDisconnectMask(row9);
    EXPECT_TRUE(throwsLike([&] { options.validate(); }, invalid(row9, L"Both Connect and Disconnect Masks Set")));
}

// The copied set holds a connect mask with only row 0's bit. validate reads each bit it needs
// instead of treating an absent one as false, so it fails with a GET for row 2.
TEST_F(MakeCallValidateTest, MissingBitOrValueThrowsItsGet) {
    KVSet partialMask;
    partialMask.create();
    partialMask.putInt(0x11u, 1);
    KVSet mask;
    mask.create();
    mask.putBool(Options::MaskTable[0].symbol, 1);
    partialMask.putKVS(Options::kConnectMaskKey, objects_test::handleOf(mask));  // a connect mask of one bit
    Options options;
    options.copy(objects_test::handleOf(partialMask));
    const unsigned int row2 = Options::MaskTable[2].symbol;
    EXPECT_TRUE(throwsLike([&] { options.validate(); }, KVSetException(KVSetException::GET, row2, CT_errorKeyAbsent)));
}

}  // namespace
