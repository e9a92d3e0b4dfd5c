// SPDX-License-Identifier: MIT
#include "round_trip_property.h"

#include <cstdio>
#include <cstdlib>

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "property broken: %s\n", what);
    // Aborting turns a broken property into a crash, both under libFuzzer and in the replay
    // runner.
    std::abort();
}

void requireSameContent(CTkvs_ct first, CTkvs_ct second) {
    CTerror error = CT_errorNone;
    const CTint compared = RYNkvs_Compare(first, second, &error);
    // A compare result of 1 with CT_errorBadKVS is let through, and the positional match below
    // then decides.
    const bool nullSetElement = compared == 1 && error == CT_errorBadKVS;
    require(compared == 0 || nullSetElement, "the sets compare different");
    CTbool match = CT_boolFalse;
    require(CTkvs_Match(first, second, &match, &error) == CT_statusOK && match == CT_boolTrue,
            "the sets do not match");
}

// A set that cannot be created stops the run at once.
FuzzSet::FuzzSet() {
    CTerror error = CT_errorNone;
    require(CTkvs_Create(&handle_, &error) == CT_statusOK, "no set created");
}

FuzzSet::~FuzzSet() {
    CTerror error = CT_errorNone;
    CTkvs_Destroy(handle_, &error);
}
