// The process-wide table from handles to live sets.
#ifndef PAIRSET_CORE_REGISTRY_H
#define PAIRSET_CORE_REGISTRY_H

#include "pairset.h"

namespace pairset::core {

struct KvsSet;

// The set registered under the handle, or nullptr (0 and handles never
// handed out included).
KvsSet* lookupSet(CTkvs_ct handle);

// A fresh handle for the set, or 0 when the registry cannot take it.
CTkvs_ct registerSet(KvsSet* set);

// 0 when an entry was removed, -1 when none had that handle.
int unregisterSet(CTkvs_ct handle);

// Lets tests reach 0x000100B0 and the wrap without creating 2^32 sets.
void setHandleCounter(CTuint value);

}  // namespace pairset::core

#endif
