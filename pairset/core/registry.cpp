// Handles come from a counter that starts at 0, only increases and wraps
// from 0xFFFFFFFF to 0. 0 and CT_kvsReservedHandle are never handed out, and
// after a wrap the handles of live sets are stepped over, so a destroyed
// set's handle is not seen again until the counter has gone all the way round.
#include "registry.h"

#include <map>
#include <mutex>
#include <new>

#include "platform.h"

namespace pairset::core {
namespace {

class HandleRegistry {
public:
    KvsSet* lookup(CTkvs_ct handle) {
        std::lock_guard<platform::RegistryMutex> hold(mutex_);
        const auto entry = sets_.find(handle);
        return entry == sets_.end() ? nullptr : entry->second;
    }

    CTkvs_ct add(KvsSet* set) {
        std::lock_guard<platform::RegistryMutex> hold(mutex_);
        const CTkvs_ct handle = nextFreeHandle();
        try {
            sets_.emplace(handle, set);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        return handle;
    }

    int remove(CTkvs_ct handle) {
        std::lock_guard<platform::RegistryMutex> hold(mutex_);
        return sets_.erase(handle) == 1 ? 0 : -1;
    }

    CTint size() {
        std::lock_guard<platform::RegistryMutex> hold(mutex_);
        return static_cast<CTint>(sets_.size());
    }

    void newest(CTkvs_ct* handles, CTint wanted) {
        std::lock_guard<platform::RegistryMutex> hold(mutex_);
        CTint written = 0;
        for (auto entry = sets_.rbegin(); entry != sets_.rend() && written < wanted; ++entry) {
            handles[written++] = entry->first;
        }
    }

    void setCounter(CTuint value) {
        std::lock_guard<platform::RegistryMutex> hold(mutex_);
        counter_ = value;
    }

private:
    // Called with the mutex held.
    CTkvs_ct nextFreeHandle() {
        for (;;) {
            CTkvs_ct candidate = counter_;
            while (candidate == 0 || candidate == CT_kvsReservedHandle) ++candidate;
            counter_ = candidate + 1;
            if (sets_.find(candidate) == sets_.end()) return candidate;
        }
    }

    platform::RegistryMutex mutex_;
    std::map<CTkvs_ct, KvsSet*> sets_;
    CTkvs_ct counter_ = 0;
};

// Built on first use, so a caller's own static constructors may create sets
// before this library's statics would otherwise exist. Destroyed at unload;
// sets still alive then are left alone.
HandleRegistry& registry() {
    static HandleRegistry instance;
    return instance;
}

// The registry exists from load on, as callers expect of the library.
[[maybe_unused]] const bool kRegistryBuiltAtLoad = (registry(), true);

}  // namespace

KvsSet* lookupSet(CTkvs_ct handle) { return registry().lookup(handle); }

CTkvs_ct registerSet(KvsSet* set) { return registry().add(set); }

int unregisterSet(CTkvs_ct handle) { return registry().remove(handle); }

void setHandleCounter(CTuint value) { registry().setCounter(value); }

}  // namespace pairset::core

extern "C" {

PAIRSET_API CTint RYNkvs_GetNumKVS(void) { return pairset::core::registry().size(); }

PAIRSET_API CTstatus RYNkvs_GetNewestKVSets(CTkvs_ct* handles, CTint count) {
    if (count >= 1) pairset::core::registry().newest(handles, count);
    return CT_statusOK;
}

}
