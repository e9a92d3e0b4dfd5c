/* SPDX-License-Identifier: MIT */
// What every fuzz target asks of an image its reader accepted: written
// again and read again, it gives the same set, and writing that set gives
// the same bytes.
#ifndef PAIRSET_FUZZ_ROUND_TRIP_PROPERTY_H
#define PAIRSET_FUZZ_ROUND_TRIP_PROPERTY_H

#include "pairset.h"

// Stops the run with the message when the condition does not hold.
void require(bool condition, const char* what);

// The deep comparison, plus the matching for what the comparison cannot
// tell: it counts a 0 element of a set array as a difference even against
// another 0, reporting CT_errorBadKVS.
void requireSameContent(CTkvs_ct first, CTkvs_ct second);

// A set for one input, destroyed with it.
class FuzzSet {
public:
    FuzzSet();
    ~FuzzSet();
    FuzzSet(const FuzzSet&) = delete;
    FuzzSet& operator=(const FuzzSet&) = delete;
    operator CTkvs_ct() const { return handle_; }

private:
    CTkvs_ct handle_ = 0;
};

#endif
