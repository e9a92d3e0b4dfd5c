/* SPDX-License-Identifier: MIT */
// A set holding one pair of every type code a put can store, arrays of 0
// elements where the put allows them, null elements in set and string
// arrays, texts beyond ASCII (surrogate pairs included) and nested sets two
// levels deep. Built the same way every time: the golden images hold it.
#ifndef PAIRSET_TESTS_SERIALIZE_RICH_SET_H
#define PAIRSET_TESTS_SERIALIZE_RICH_SET_H

#include "pairset.h"

// Fills an empty set.
void fillRichSet(CTkvs_ct kvs);

// The same without any char, string or string-array pair at any depth: its
// file and memory images coincide.
void fillPlainSet(CTkvs_ct kvs);

#endif
