// SPDX-License-Identifier: MIT
// The make-call option set: construction, defaults, copying, display and the
// string options.
#include <initializer_list>
#include <new>
#include <vector>

#include "core/allocation.h"
#include "core/kvs_set.h"
#include "core/registry.h"
#include "diagnostics/display.h"
#include "option_set_display.h"
#include "pairset.hpp"
#include "set_handles.h"

using pairset::objects::handleOf;
using pairset::objects::swapSets;
using pairset::objects::toHandle;

namespace {

constexpr unsigned int kDefaultRtcEntries[][2] = {
    {0x1B80706Du, 0x00100020u},  // key, the one symbol of its array
    {0x00070070u, 0x00160020u},
};

constexpr unsigned int kDefaultOfferMedia[] = {0x18C0706Du, 0x1880706Du, 0};
constexpr int kDefaultOfferCount = 2;
constexpr unsigned int kDefaultAcceptMedia[] = {0x1B00706Du, 0x18C0706Du, 0x1880706Du};
constexpr int kDefaultAcceptCount = 3;

// Destructors and assignment must go on past a set that will not die.
void destroyQuietly(KVSet& set) noexcept {
    if (handleOf(set) == 0) return;
    try {
        set.destroy();
    } catch (...) {
    }
}

// KVSet's copy constructor never throws: a copy that could not be made
// leaves the new object without a set. The option set must not carry on
// with a set missing, so that becomes the exception it stands for.
void requireCopied(const KVSet& copy, const KVSet& source) {
    if (handleOf(source) != 0 && handleOf(copy) == 0) throw KVSetException(KVSetException::COPY, 0, CT_errorNoMemory);
}

// Whether kvs is one of roots or lies nested in one, at any depth: a set
// that dies when the roots do. Walked with a list of sets still to look at,
// not by recursion.
bool liesWithin(CTkvs_ct kvs, std::initializer_list<CTkvs_ct> roots) {
    pairset::core::Vector<CTkvs_ct> pending(roots);
    while (!pending.empty()) {
        const CTkvs_ct handle = pending.back();
        pending.pop_back();
        if (handle == kvs) return true;
        const pairset::core::SetRef set(handle);
        if (!set) continue;
        for (const KvsPair* pair = set->first; pair != nullptr; pair = pair->next) {
            const auto* nested = static_cast<const CTkvs_ct*>(pair->value);
            if (pair->type == VT_Kvs) pending.push_back(*nested);
            if (pair->type == VT_KvsArray) pending.insert(pending.end(), nested, nested + pair->count);
        }
    }
    return false;
}

// Fills a fresh working set from the nested set that copy() put into the
// main set under key.
void refreshWorkingSet(KVSet& working, unsigned long nested, unsigned int key) {
    CTerror error = CT_errorNone;
    if (CTkvs_Copy(handleOf(working), toHandle(nested), &error) != CT_statusOK) {
        throw KVSetException(KVSetException::COPY, key, error);
    }
}

// Takes a media list from the main set into the cache, when it is there and
// fits the cache; otherwise the cache keeps what it had.
void refreshMediaList(const KVSet& mainSet, unsigned int key, unsigned int (&cache)[3], int& cachedCount) {
    CTsymbol* list = nullptr;
    CTint count = 0;
    CTerror error = CT_errorNone;
    if (CTkvs_GetSymbolArray(handleOf(mainSet), key, &list, &count, &error) != CT_statusOK) {
        return;
    }
    if (count < 1 || count > 3) return;
    for (CTint i = 0; i < count; ++i) cache[i] = list[i];
    cachedCount = count;
}

}  // namespace

rynMakeCallOptionaArgs::rynMakeCallOptionaArgs()
    : maskTable(nullptr), cpaTable(nullptr), offerMedia{}, offerCount(0), acceptMedia{}, acceptCount(0) {
    setTables();
    // Should any step throw, the sets created so far die with their KVSet
    // fields, which own them.
    mainSet.create();
    rtcSet.create();
    cpaSet.create();
    connectMaskSet.create();
    disconnectMaskSet.create();
    setDefaultRTC();
    setDefaultConnectMask();
    setDefaultDisconnectMask();
    setDefaultCPA();
    setDefaultOutboundOfferMediaPreferences();
    setDefaultOutboundAcceptMediaPreferences();
}

rynMakeCallOptionaArgs::rynMakeCallOptionaArgs(const rynMakeCallOptionaArgs& other)
    : maskTable(other.maskTable),
      cpaTable(other.cpaTable),
      offerMedia{other.offerMedia[0], other.offerMedia[1], other.offerMedia[2]},
      offerCount(other.offerCount),
      acceptMedia{other.acceptMedia[0], other.acceptMedia[1], other.acceptMedia[2]},
      acceptCount(other.acceptCount),
      mainSet(other.mainSet),
      rtcSet(other.rtcSet),
      cpaSet(other.cpaSet),
      connectMaskSet(other.connectMaskSet),
      disconnectMaskSet(other.disconnectMaskSet) {
    // The copies made so far die with their members when this throws.
    requireCopied(mainSet, other.mainSet);
    requireCopied(rtcSet, other.rtcSet);
    requireCopied(cpaSet, other.cpaSet);
    requireCopied(connectMaskSet, other.connectMaskSet);
    requireCopied(disconnectMaskSet, other.disconnectMaskSet);
}

rynMakeCallOptionaArgs& rynMakeCallOptionaArgs::operator=(const rynMakeCallOptionaArgs& other) {
    if (this == &other) return *this;
    // Every copy is made before anything here changes: all or nothing.
    rynMakeCallOptionaArgs copied(other);
    takeOver(copied);
    return *this;
}

rynMakeCallOptionaArgs::~rynMakeCallOptionaArgs() {
    destroyQuietly(rtcSet);
    destroyQuietly(cpaSet);
    destroyQuietly(connectMaskSet);
    destroyQuietly(disconnectMaskSet);
    destroyQuietly(mainSet);
}

// The sets of other become this object's and this object's become other's
// (to die with it); tables and media caches are taken over.
void rynMakeCallOptionaArgs::takeOver(rynMakeCallOptionaArgs& other) noexcept {
    maskTable = other.maskTable;
    cpaTable = other.cpaTable;
    for (int i = 0; i < 3; ++i) {
        offerMedia[i] = other.offerMedia[i];
        acceptMedia[i] = other.acceptMedia[i];
    }
    offerCount = other.offerCount;
    acceptCount = other.acceptCount;
    swapSets(mainSet, other.mainSet);
    swapSets(rtcSet, other.rtcSet);
    swapSets(cpaSet, other.cpaSet);
    swapSets(connectMaskSet, other.connectMaskSet);
    swapSets(disconnectMaskSet, other.disconnectMaskSet);
}

void rynMakeCallOptionaArgs::copy(unsigned long kvs) {
    // The sets of this object die before the copy is made: a set among
    // them cannot be the source.
    try {
        if (liesWithin(toHandle(kvs), {handleOf(mainSet), handleOf(rtcSet), handleOf(cpaSet), handleOf(connectMaskSet),
                                       handleOf(disconnectMaskSet)})) {
            throw KVSetException(KVSetException::COPY, 0, CT_errorBadKVS);
        }
    } catch (const std::bad_alloc&) {
        throw KVSetException(KVSetException::COPY, 0, CT_errorNoMemory);
    }
    // Rebuilt aside from a copy (for the tables and the media caches) and
    // taken over once complete: a failure part-way changes nothing here.
    rynMakeCallOptionaArgs rebuilt(*this);
    rebuilt.rebuildFrom(kvs);
    takeOver(rebuilt);
}

void rynMakeCallOptionaArgs::rebuildFrom(unsigned long kvs) {
    rtcSet.destroy();
    cpaSet.destroy();
    connectMaskSet.destroy();
    disconnectMaskSet.destroy();
    mainSet.destroy();
    mainSet.create();
    rtcSet.create();
    cpaSet.create();
    connectMaskSet.create();
    disconnectMaskSet.create();

    CTerror error = CT_errorNone;
    if (CTkvs_Copy(handleOf(mainSet), toHandle(kvs), &error) != CT_statusOK) {
        // A lack of memory says so; any other failure means kvs is no set.
        throw KVSetException(KVSetException::COPY, 0, error == CT_errorNoMemory ? CT_errorNoMemory : CT_errorBadKVS);
    }

    // The working sets must hold what the main set now holds: the next
    // setter copies its working set over the nested one.
    struct NestedSet {
        unsigned int key;
        KVSet& working;
        void (rynMakeCallOptionaArgs::*setDefault)();
    };
    const NestedSet nestedSets[] = {
        {kRtcKey, rtcSet, &rynMakeCallOptionaArgs::setDefaultRTC},
        {kConnectMaskKey, connectMaskSet, &rynMakeCallOptionaArgs::setDefaultConnectMask},
        {kDisconnectMaskKey, disconnectMaskSet, &rynMakeCallOptionaArgs::setDefaultDisconnectMask},
        {kCpaKey, cpaSet, &rynMakeCallOptionaArgs::setDefaultCPA},
    };
    for (const NestedSet& nested : nestedSets) {
        unsigned long copied = 0;
        try {
            copied = mainSet.getKVS(nested.key);
        } catch (const KVSetException&) {
            (this->*nested.setDefault)();
            continue;
        }
        refreshWorkingSet(nested.working, copied, nested.key);
    }
    refreshMediaList(mainSet, kOfferMediaKey, offerMedia, offerCount);
    refreshMediaList(mainSet, kAcceptMediaKey, acceptMedia, acceptCount);
}

rynMakeCallOptionaArgs::operator unsigned long() const { return handleOf(mainSet); }

void rynMakeCallOptionaArgs::display() {
    pairset::diagnostics::displaySet(handleOf(mainSet), pairset::objects::optionSetDisplayOptions());
}

void rynMakeCallOptionaArgs::setDefaultOutboundOfferMediaPreferences() {
    for (int i = 0; i < 3; ++i) offerMedia[i] = kDefaultOfferMedia[i];
    offerCount = kDefaultOfferCount;
    mainSet.putSymbolArray(kOfferMediaKey, offerMedia, kDefaultOfferCount);
}

void rynMakeCallOptionaArgs::setDefaultOutboundAcceptMediaPreferences() {
    for (int i = 0; i < 3; ++i) acceptMedia[i] = kDefaultAcceptMedia[i];
    acceptCount = kDefaultAcceptCount;
    mainSet.putSymbolArray(kAcceptMediaKey, acceptMedia, kDefaultAcceptCount);
}

void rynMakeCallOptionaArgs::setDefaultRTC() {
    for (const auto& entry : kDefaultRtcEntries) rtcSet.putSymbolArray(entry[0], &entry[1], 1);
    setRTC(handleOf(rtcSet));
}

void rynMakeCallOptionaArgs::setDefaultConnectMask() {
    for (int row = 0; row < MaskTableRows; ++row) {
        const MaskTableEntry& entry = maskTable[row];
        if (entry.connectValid == 0) continue;
        if (entry.connectDefault == 1) {
            setConnectMask(entry.symbol);
        } else {
            clearConnectMask(entry.symbol);
        }
    }
}

void rynMakeCallOptionaArgs::setDefaultDisconnectMask() {
    for (int row = 0; row < MaskTableRows; ++row) {
        const MaskTableEntry& entry = maskTable[row];
        if (entry.disconnectValid == 0) continue;
        if (entry.disconnectDefault == 1) {
            setDisconnectMask(entry.symbol);
        } else {
            clearDisconnectMask(entry.symbol);
        }
    }
}

void rynMakeCallOptionaArgs::setDefaultCPA() {
    for (int row = 0; row < CpaTableRows; ++row) cpaSet.putInt(cpaTable[row].symbol, cpaTable[row].defaultValue);
    mainSet.putKVS(kCpaKey, handleOf(cpaSet));
}

void rynMakeCallOptionaArgs::setLineDevice(const CTchar* text) { mainSet.putString(kLineDeviceKey, text); }
void rynMakeCallOptionaArgs::setLineDevice(const char* text) { mainSet.putString(kLineDeviceKey, text); }
void rynMakeCallOptionaArgs::setLineDevice(const std::wstring& text) { mainSet.putString(kLineDeviceKey, text); }
void rynMakeCallOptionaArgs::getLineDevice(CTchar** text) const { mainSet.getString(kLineDeviceKey, text); }
std::wstring rynMakeCallOptionaArgs::getLineDevice() const { return mainSet.getString(kLineDeviceKey); }

void rynMakeCallOptionaArgs::setOutboundProxy(const CTchar* text) { mainSet.putString(kOutboundProxyKey, text); }
void rynMakeCallOptionaArgs::setOutboundProxy(const char* text) { mainSet.putString(kOutboundProxyKey, text); }
void rynMakeCallOptionaArgs::setOutboundProxy(const std::wstring& text) {
    mainSet.putString(kOutboundProxyKey, text);
}
void rynMakeCallOptionaArgs::getOutboundProxy(CTchar** text) const { mainSet.getString(kOutboundProxyKey, text); }
std::wstring rynMakeCallOptionaArgs::getOutboundProxy() const { return mainSet.getString(kOutboundProxyKey); }

void rynMakeCallOptionaArgs::setCallingNumber(const CTchar* text) { mainSet.putString(kCallingNumberKey, text); }
void rynMakeCallOptionaArgs::setCallingNumber(const char* text) { mainSet.putString(kCallingNumberKey, text); }
void rynMakeCallOptionaArgs::setCallingNumber(const std::wstring& text) {
    mainSet.putString(kCallingNumberKey, text);
}
void rynMakeCallOptionaArgs::getCallingNumber(CTchar** text) const { mainSet.getString(kCallingNumberKey, text); }
std::wstring rynMakeCallOptionaArgs::getCallingNumber() const { return mainSet.getString(kCallingNumberKey); }

void rynMakeCallOptionaArgs::setAuthUserName(const CTchar* text) { mainSet.putString(kAuthUserNameKey, text); }
void rynMakeCallOptionaArgs::setAuthUserName(const char* text) { mainSet.putString(kAuthUserNameKey, text); }
void rynMakeCallOptionaArgs::setAuthUserName(const std::wstring& text) { mainSet.putString(kAuthUserNameKey, text); }
void rynMakeCallOptionaArgs::getAuthUserName(CTchar** text) const { mainSet.getString(kAuthUserNameKey, text); }
std::wstring rynMakeCallOptionaArgs::getAuthUserName() const { return mainSet.getString(kAuthUserNameKey); }

void rynMakeCallOptionaArgs::setAuthPassword(const CTchar* text) { mainSet.putString(kAuthPasswordKey, text); }
void rynMakeCallOptionaArgs::setAuthPassword(const char* text) { mainSet.putString(kAuthPasswordKey, text); }
void rynMakeCallOptionaArgs::setAuthPassword(const std::wstring& text) { mainSet.putString(kAuthPasswordKey, text); }
void rynMakeCallOptionaArgs::getAuthPassword(CTchar** text) const { mainSet.getString(kAuthPasswordKey, text); }
std::wstring rynMakeCallOptionaArgs::getAuthPassword() const { return mainSet.getString(kAuthPasswordKey); }

void rynMakeCallOptionaArgs::setFaxMediaFeatureTag(const CTchar* text) {
    mainSet.putString(kFaxMediaFeatureTagKey, text);
}
void rynMakeCallOptionaArgs::setFaxMediaFeatureTag(const char* text) {
    mainSet.putString(kFaxMediaFeatureTagKey, text);
}
void rynMakeCallOptionaArgs::setFaxMediaFeatureTag(const std::wstring& text) {
    mainSet.putString(kFaxMediaFeatureTagKey, text);
}
void rynMakeCallOptionaArgs::getFaxMediaFeatureTag(CTchar** text) const {
    mainSet.getString(kFaxMediaFeatureTagKey, text);
}
std::wstring rynMakeCallOptionaArgs::getFaxMediaFeatureTag() const {
    return mainSet.getString(kFaxMediaFeatureTagKey);
}

void rynMakeCallOptionaArgs::setPassertID(const CTchar* text) { mainSet.putString(kPassertIdKey, text); }
void rynMakeCallOptionaArgs::setPassertID(const char* text) { mainSet.putString(kPassertIdKey, text); }
void rynMakeCallOptionaArgs::setPassertID(const std::wstring& text) { mainSet.putString(kPassertIdKey, text); }
void rynMakeCallOptionaArgs::getPassertID(CTchar** text) const { mainSet.getString(kPassertIdKey, text); }
std::wstring rynMakeCallOptionaArgs::getPassertID() const { return mainSet.getString(kPassertIdKey); }
