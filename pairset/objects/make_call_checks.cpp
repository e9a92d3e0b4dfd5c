// SPDX-License-Identifier: MIT
// The make-call option set: the two tables, the validating setters and
// getters of media, RTC, masks and CPA, and the final validation.
#include <algorithm>
#include <iterator>
#include <new>
#include <string>

#include "pairset.hpp"
#include "set_handles.h"

using pairset::objects::changeWorkingSet;
using pairset::objects::handleOf;
using pairset::objects::toHandle;

// Each row says whether its symbol may appear in the connect mask, the disconnect mask or both,
// and which bit the default setters give it. Nine rows are valid in both, and in none of them are
// both defaults 1, so the defaults pass the first check of validate().
const rynMakeCallOptionaArgs::MaskTableEntry rynMakeCallOptionaArgs::MaskTable[MaskTableRows] = {
    // symbol, connectValid, disconnectValid, connectDefault, disconnectDefault
    {0x2446206Du, 1, 0, 0, 0},
    {0x2486206Du, 1, 0, 0, 0},
    {0x0206206Du, 1, 1, 1, 0},
    {0x0246206Du, 1, 1, 1, 0},
    {0x0386206Du, 1, 1, 0, 1},
    {0x03C6206Du, 1, 1, 0, 1},
    {0x0406206Du, 1, 1, 0, 1},
    {0x0106206Du, 1, 1, 1, 0},
    {0x0286206Du, 1, 1, 1, 0},
    {0x0446206Du, 1, 1, 1, 0},
    {0x24C6206Du, 1, 1, 0, 1},
    {0x00C6206Du, 0, 1, 0, 1},
    {0x0146206Du, 0, 1, 0, 1},
    {0x2506206Du, 0, 1, 0, 1},
    {0x2246206Du, 0, 1, 0, 1},
    {0x2286206Du, 0, 1, 0, 1},
    {0x22C6206Du, 0, 1, 0, 1},
};

// setCPA checks only that a symbol is listed; the range is checked in validate(). Every default
// lies within its row's range, so a fresh option set passes that check. For example, 20 on the
// first row is stored but fails validate(), because 20 < 32.
const rynMakeCallOptionaArgs::CpaTableEntry rynMakeCallOptionaArgs::CpaTable[CpaTableRows] = {
    // symbol, defaultValue, minValue, maxValue
    {0x0546106Du, 64, 32, 96},
    {0x0586106Du, 25, 10, 250},
    {0x05C6106Du, 100, 100, 250},
    {0x0286106Du, 1000, 500, 3000},
    {0x02C6106Du, 3500, 3200, 5000},
    {0x0306106Du, 3500, 2500, 5000},
    {0x0346106Du, 5, 1, 15},
    {0x0386106Du, 5000, 3500, 7000},
    {0x03C6106Du, 1500, 1000, 2000},
    {0x0406106Du, 3, 1, 10},
    {0x0446106Du, 700, 500, 1000},
    {0x0486106Du, 10000, 8000, 15000},
};

namespace {

constexpr unsigned int kAllowedOfferMedia[] = {0x0706206Du, 0x1880706Du, 0x18C0706Du, 0x1B00706Du,
                                               0x2340706Du, 0x2380706Du, 0x23C0706Du};
// Every accepted media type is also an allowed offer type; the offer list holds two more.
constexpr unsigned int kAllowedAcceptMedia[] = {0x1880706Du, 0x18C0706Du, 0x1B00706Du, 0x2340706Du,
                                                0x2380706Du};
// Matches the three-entry media caches that takeOver and refreshMediaList fill.
constexpr int kMaxMediaCount = 3;

// These overloads let throwInvalid pass a reason of either character width to the matching with().
void appendReason(KVSetException& exception, const wchar_t* reason) { exception.with(std::wstring(reason)); }
void appendReason(KVSetException& exception, const char* reason) { exception.with(reason); }

// Reasons go out as wide or narrow text, as each was always given. Out of
// memory the exception keeps its code and goes without its reason: making
// the reason, or the copy that throwing makes, must not turn it into
// another exception.
template <typename Char>
[[noreturn]] void throwInvalid(unsigned int key, const Char* reason) {
    KVSetException exception(KVSetException::SET, key, CT_errorInvalidValue);
    try {
        appendReason(exception, reason);
        // Throwing copies the exception, and that copy can run out of memory too; the catch below
        // covers it.
        throw exception;
    } catch (const std::bad_alloc&) {
        // The constructor swallows its own bad_alloc, so this exception still carries the code
        // even when it has no texts.
        throw KVSetException(KVSetException::SET, key, CT_errorInvalidValue);
    }
}

template <size_t N>
bool contains(const unsigned int (&allowed)[N], unsigned int media) {
    // A linear search over the whole fixed array; N comes from the array's type.
    return std::find(std::begin(allowed), std::end(allowed), media) != std::end(allowed);
}

// The four media setters. The cached list takes each entry as it passes the
// check; the count and the main set change only when all have passed.
template <typename IsAllowed>
void replaceMediaList(KVSet& mainSet, unsigned int key, const unsigned int* list, int count,
                      unsigned int (&cache)[kMaxMediaCount], int& cachedCount, IsAllowed isAllowed) {
    // The counts are checked before the pointer, so a null list with count 0 reports an invalid
    // value, not a bad argument.
    if (count < 1) throwInvalid(key, L"A minimum of one media type required");
    if (count > kMaxMediaCount) throwInvalid(key, L"A maximum of three media types allowed");
    if (list == nullptr) throw KVSetException(KVSetException::SET, key, CT_errorBadArgument);
    for (int i = 0; i < count; ++i) {
        if (!isAllowed(list[i])) throwInvalid(key, L"Invalid media type");
        // Example: with a cache of {A,B,C} and count 3, the list {X,bad} leaves the cache {X,B,C}
        // and the count still 3.
        cache[i] = list[i];
    }
    cachedCount = count;
    mainSet.putSymbolArray(key, cache, static_cast<unsigned int>(count));
}

const rynMakeCallOptionaArgs::MaskTableEntry* findMaskRow(const rynMakeCallOptionaArgs::MaskTableEntry* table,
                                                          unsigned int symbol) {
    const auto* end = table + rynMakeCallOptionaArgs::MaskTableRows;
    const auto* row = std::find_if(table, end, [symbol](const auto& entry) { return entry.symbol == symbol; });
    // An unknown symbol yields nullptr, which the validity checks treat as allowed in neither
    // mask.
    return row == end ? nullptr : row;
}

// One bit of a mask: into the working set, then a fresh copy into the main set.
void putMaskBit(KVSet& mainSet, unsigned int maskKey, KVSet& maskSet, unsigned int symbol, int bit) {
    // The bit goes into a copy of the working set. Only after that copy is in the main set does it
    // replace the working set.
    changeWorkingSet(mainSet, maskKey, maskSet, [&](KVSet& changed) { changed.putBool(symbol, bit); });
}

bool readMaskBit(const KVSet& mainSet, unsigned int maskKey, unsigned int symbol) {
    // Reads the nested mask stored in the main set, not the working set.
    const KVSet mask(mainSet.getKVS(maskKey), false);
    return mask.getBool(symbol);
}

}  // namespace

void rynMakeCallOptionaArgs::setOutboundOfferMedia(const unsigned int* list, int count) {
    replaceMediaList(mainSet, kOfferMediaKey, list, count, offerMedia, offerCount,
                     [this](unsigned int media) { return isOfferMediaValid(media); });
}

void rynMakeCallOptionaArgs::setOutboundOfferMedia(unsigned int media1, unsigned int media2, unsigned int media3,
                                                   int count) {
    const unsigned int list[] = {media1, media2, media3};
    // Entries beyond count are never read; a count over three is refused before the loop.
    setOutboundOfferMedia(list, count);
}

void rynMakeCallOptionaArgs::setOutboundAcceptMedia(const unsigned int* list, int count) {
    replaceMediaList(mainSet, kAcceptMediaKey, list, count, acceptMedia, acceptCount,
                     [this](unsigned int media) { return isAcceptMediaValid(media); });
}

void rynMakeCallOptionaArgs::setOutboundAcceptMedia(unsigned int media1, unsigned int media2, unsigned int media3,
                                                    int count) {
    const unsigned int list[] = {media1, media2, media3};
    setOutboundAcceptMedia(list, count);
}

// Hands out the object's own cache, which later setters overwrite in place.
void rynMakeCallOptionaArgs::getOutbondOfferMedia(unsigned int** list, int* count) {
    *list = offerMedia;
    *count = offerCount;
}

void rynMakeCallOptionaArgs::getOutboundAcceptMedia(unsigned int** list, int* count) {
    *list = acceptMedia;
    *count = acceptCount;
}

void rynMakeCallOptionaArgs::setRTC(unsigned long kvs) {
    // Copying a set into itself would read pairs while replacing them.
    const bool fromItself = kvs == handleOf(rtcSet);
    // Even when the lambda copies nothing, the copy of rtcSet still goes into the main set. This
    // is how setDefaultRTC publishes the pairs it put into rtcSet.
    changeWorkingSet(mainSet, kRtcKey, rtcSet, [&](KVSet& changed) {
        if (fromItself) return;
        CTerror error = CT_errorNone;
        // The copy goes into the working set's copy, so a failure here throws before putKVS and
        // leaves both rtcSet and the main set unchanged.
        if (CTkvs_Copy(handleOf(changed), toHandle(kvs), &error) != CT_statusOK) {
            throw KVSetException(KVSetException::COPY, kRtcKey, error);
        }
    });
}

// The argument is ignored; the result is the handle of the nested set in the main set.
unsigned long rynMakeCallOptionaArgs::getRTC(unsigned long) const { return mainSet.getKVS(kRtcKey); }

void rynMakeCallOptionaArgs::setConnectMask(unsigned int symbol) {
    // An unknown symbol, or one valid only for the disconnect mask, is reported as an absent key,
    // with the symbol itself as the key.
    if (!isConnectMaskSymbolValid(symbol)) throw KVSetException(KVSetException::SET, symbol, CT_errorKeyAbsent);
    putMaskBit(mainSet, kConnectMaskKey, connectMaskSet, symbol, 1);
}

void rynMakeCallOptionaArgs::clearConnectMask(unsigned int symbol) {
    if (!isConnectMaskSymbolValid(symbol)) throw KVSetException(KVSetException::SET, symbol, CT_errorKeyAbsent);
    putMaskBit(mainSet, kConnectMaskKey, connectMaskSet, symbol, 0);
}

bool rynMakeCallOptionaArgs::getConnectMask(unsigned int symbol) const {
    if (!isConnectMaskSymbolValid(symbol)) throw KVSetException(KVSetException::GET, symbol, CT_errorKeyAbsent);
    return readMaskBit(mainSet, kConnectMaskKey, symbol);
}

// The nested set's handle inside the main set, not the working set.
unsigned long rynMakeCallOptionaArgs::getConnectMask() { return mainSet.getKVS(kConnectMaskKey); }

void rynMakeCallOptionaArgs::setDisconnectMask(unsigned int symbol) {
    if (!isDisconnectMaskSymbolValid(symbol)) throw KVSetException(KVSetException::SET, symbol, CT_errorKeyAbsent);
    putMaskBit(mainSet, kDisconnectMaskKey, disconnectMaskSet, symbol, 1);
}

void rynMakeCallOptionaArgs::clearDisconnectMask(unsigned int symbol) {
    if (!isDisconnectMaskSymbolValid(symbol)) throw KVSetException(KVSetException::SET, symbol, CT_errorKeyAbsent);
    putMaskBit(mainSet, kDisconnectMaskKey, disconnectMaskSet, symbol, 0);
}

bool rynMakeCallOptionaArgs::getDisconnectMask(unsigned int symbol) const {
    if (!isDisconnectMaskSymbolValid(symbol)) throw KVSetException(KVSetException::GET, symbol, CT_errorKeyAbsent);
    return readMaskBit(mainSet, kDisconnectMaskKey, symbol);
}

unsigned long rynMakeCallOptionaArgs::getDisconnectMask() { return mainSet.getKVS(kDisconnectMaskKey); }

void rynMakeCallOptionaArgs::setCPA(unsigned int symbol, int value) {
    if (!isCpaSymbolValid(symbol)) throw KVSetException(KVSetException::SET, symbol, CT_errorKeyAbsent);
    // The value is stored as given; only validate() compares it with the table's minimum and
    // maximum.
    changeWorkingSet(mainSet, kCpaKey, cpaSet, [&](KVSet& changed) { changed.putInt(symbol, value); });
}

// Reads the working set, which changeWorkingSet keeps equal to the nested copy after each
// successful change.
int rynMakeCallOptionaArgs::getCPA(unsigned int symbol) const { return cpaSet.getInt(symbol); }

unsigned long rynMakeCallOptionaArgs::getCPA() const { return mainSet.getKVS(kCpaKey); }

void rynMakeCallOptionaArgs::validate() const {
    for (int row = 0; row < MaskTableRows; ++row) {
        const MaskTableEntry& entry = maskTable[row];
        // Only symbols valid in both masks can clash; the others are skipped.
        if (entry.connectValid == 0 || entry.disconnectValid == 0) continue;
        const bool connect = getConnectMask(entry.symbol);
        const bool disconnect = getDisconnectMask(entry.symbol);
        if (connect && disconnect) throwInvalid(entry.symbol, L"Both Connect and Disconnect Masks Set");
    }

    int connectCount = 0;
    int disconnectCount = 0;
    for (int row = 0; row < MaskTableRows; ++row) {
        const MaskTableEntry& entry = maskTable[row];
        // A symbol is counted only in the masks its row allows, so the two counts range from 0 to
        // 11 and from 0 to 15.
        if (entry.connectValid != 0 && getConnectMask(entry.symbol)) ++connectCount;
        if (entry.disconnectValid != 0 && getDisconnectMask(entry.symbol)) ++disconnectCount;
    }
    // No one symbol is at fault for an empty mask: the key is 0.
    if (connectCount == 0) throwInvalid(0, "Null Connect Mask");
    if (disconnectCount == 0) throwInvalid(0, "Null Disconnect Mask");

    for (int row = 0; row < CpaTableRows; ++row) {
        const CpaTableEntry& entry = cpaTable[row];
        // Every table row is checked, whether or not it was ever set after the defaults.
        const int value = cpaSet.getInt(entry.symbol);
        if (value < entry.minValue) throwInvalid(entry.symbol, "Value less than allowed minimum");
        if (value > entry.maxValue) throwInvalid(entry.symbol, "Value greater than allowed maximum");
    }
}

bool rynMakeCallOptionaArgs::isOfferMediaValid(unsigned int media) { return contains(kAllowedOfferMedia, media); }

bool rynMakeCallOptionaArgs::isAcceptMediaValid(unsigned int media) { return contains(kAllowedAcceptMedia, media); }

// Looks the symbol up in the table that setTables() installed; before that call maskTable is null.
bool rynMakeCallOptionaArgs::isConnectMaskSymbolValid(unsigned int symbol) const {
    const MaskTableEntry* row = findMaskRow(maskTable, symbol);
    return row != nullptr && row->connectValid != 0;
}

bool rynMakeCallOptionaArgs::isDisconnectMaskSymbolValid(unsigned int symbol) const {
    const MaskTableEntry* row = findMaskRow(maskTable, symbol);
    return row != nullptr && row->disconnectValid != 0;
}

// A linear scan over the twelve CPA rows.
bool rynMakeCallOptionaArgs::isCpaSymbolValid(unsigned int symbol) {
    return std::any_of(cpaTable, cpaTable + CpaTableRows,
                       [symbol](const CpaTableEntry& entry) { return entry.symbol == symbol; });
}

// The constructor calls this before the default setters, which read maskTable and cpaTable; copies
// take the pointers over as they are.
void rynMakeCallOptionaArgs::setTables() {
    maskTable = MaskTable;
    cpaTable = CpaTable;
}
