/* SPDX-License-Identifier: MIT */
// The process-wide table from handles to live sets.
//
// A lookup reads the table without a lock and holds the set it finds for the
// rest of the call (SetRef). CTkvs_Destroy unregisters the handle at once, so
// no new call can reach the set, but the set's pairs are released only when
// the last call holding it returns: a call racing a destroy either completes
// on the set as it was or finds no set. Set records are recycled, never
// returned to the heap, so a lookup racing a destroy reads only memory that
// stays a set record; its generation check (the handle kept in the record)
// turns such a late lookup away.
//
// A hold is a count in the set's life word, beside its handle: one
// compare-and-swap checks the handle and takes the hold.
#ifndef PAIRSET_CORE_REGISTRY_H
#define PAIRSET_CORE_REGISTRY_H

#include <atomic>

#include "pairset.h"

namespace pairset::core {

struct KvsSet;

// A set held by a call.
struct SetHold {
    KvsSet* set = nullptr;
};

// The set registered under the handle, held until releaseSet; no set for 0,
// handles never handed out and sets already unregistered.
SetHold holdSet(CTkvs_ct handle);
// Ends a hold. The last hold of an unregistered set releases its pairs.
void releaseSet(const SetHold& hold);

// Holds the set under a handle for one scope.
class SetRef {
public:
    SetRef() = default;
    explicit SetRef(CTkvs_ct handle) : hold_(holdSet(handle)) {}
    ~SetRef() {
        if (hold_.set != nullptr) releaseSet(hold_);
    }
    SetRef(SetRef&& other) noexcept : hold_(other.hold_) { other.hold_ = SetHold(); }
    SetRef(const SetRef&) = delete;
    SetRef& operator=(const SetRef&) = delete;
    SetRef& operator=(SetRef&& other) noexcept {
        if (this != &other) {
            if (hold_.set != nullptr) releaseSet(hold_);
            hold_ = other.hold_;
            other.hold_ = SetHold();
        }
        return *this;
    }

    explicit operator bool() const { return hold_.set != nullptr; }
    KvsSet* get() const { return hold_.set; }
    KvsSet* operator->() const { return hold_.set; }
    KvsSet& operator*() const { return *hold_.set; }

private:
    SetHold hold_;
};

// The set under the handle, held for as long as the returned SetRef lives;
// empty when the handle names no set.
inline SetRef lookupSet(CTkvs_ct handle) { return SetRef(handle); }

// A new, empty, valid set under a fresh handle. set is nullptr when there
// was no memory for it; the handle is 0 when the registry could not take it.
CTkvs_ct createSet(KvsSet*& set);

// 0 when the set's entry was removed, -1 when it was not registered. Its
// pairs are released by the last call still holding it (the caller's own
// hold included), at once when there is none.
int unregisterSet(KvsSet& set);

// False once the set has been unregistered.
bool isRegistered(const KvsSet& set);

// Sees whether the calling thread itself unregisters the set while the
// watch lives. A walk that puts into other sets must stop when one of its
// own puts destroyed the set it walks (by replacing the value that held
// it); a destroy on another thread leaves it to complete on the set as it
// was. Watches of one thread nest.
class UnregisterWatch {
public:
    explicit UnregisterWatch(const KvsSet& set);
    ~UnregisterWatch();
    UnregisterWatch(const UnregisterWatch&) = delete;
    UnregisterWatch& operator=(const UnregisterWatch&) = delete;

    bool seen() const { return seen_; }

private:
    friend int unregisterSet(KvsSet& set);
    const KvsSet* set_;
    bool seen_ = false;
    UnregisterWatch* outer_;
};

// Lets tests reach 0x000100B0 and the wrap without creating 2^32 sets.
void setHandleCounter(CTuint value);

}  // namespace pairset::core

#endif
