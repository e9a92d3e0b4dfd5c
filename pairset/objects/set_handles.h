/* SPDX-License-Identifier: MIT */
// Handles as the object layer passes them: unsigned long in the class
// interface, 32 bits in the library.
#ifndef PAIRSET_OBJECTS_SET_HANDLES_H
#define PAIRSET_OBJECTS_SET_HANDLES_H

#include "pairset.hpp"

namespace pairset::objects {

// A value wider than 32 bits must not be cut down to another set's handle:
// it becomes the reserved handle, which names no set.
inline CTkvs_ct toHandle(unsigned long kvs) {
    const auto handle = static_cast<CTkvs_ct>(kvs);
    return handle == kvs ? handle : CT_kvsReservedHandle;
}

// The handle of a set without touching its ownership (the non-const
// conversion would give the set up).
inline CTkvs_ct handleOf(const KVSet& set) { return toHandle(set); }

// Exchanges the sets two objects hold, ownership included (KVSet's
// assignment copies the handle and the ownership and nothing else).
inline void swapSets(KVSet& first, KVSet& second) {
    KVSet held(0, false);
    held = first;
    first = second;
    second = held;
    held.abandon();
}

// A working set changes only together with its copy in the main set: the
// change is made on a copy of working, put into mainSet under key, and only
// then does the copy replace working. A failure leaves both as they were.
template <typename Change>
void changeWorkingSet(KVSet& mainSet, unsigned int key, KVSet& working, Change change) {
    KVSet changed(working);
    if (handleOf(working) != 0 && handleOf(changed) == 0) {
        throw KVSetException(KVSetException::SET, key, CT_errorNoMemory);
    }
    change(changed);
    mainSet.putKVS(key, handleOf(changed));
    swapSets(working, changed);
}

}  // namespace pairset::objects

#endif
