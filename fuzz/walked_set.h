/* SPDX-License-Identifier: MIT */
// A set made from an image walk through the public puts: what the walker
// hands out, put back the way a reader of the same image puts it.
#ifndef PAIRSET_FUZZ_WALKED_SET_H
#define PAIRSET_FUZZ_WALKED_SET_H

#include "pairset_ext.h"

// Puts every pair the walk hands out into kvs, nested sets and set arrays
// followed to any depth. False when a walk or a put fails.
bool putWalkedPairs(PAIRSET_ImageWalker walker, CTkvs_ct kvs);

#endif
