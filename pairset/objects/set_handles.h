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

}  // namespace pairset::objects

#endif
