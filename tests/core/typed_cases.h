/* SPDX-License-Identifier: MIT */
// One row per exported put/get pairing: every typed put and every typed get
// of the library appears in at least one row (both names of a two-name
// operation, and the error/symbol cross pairs), with values whose bytes
// include zeros and high bits, and empty arrays wherever the put takes them.
#ifndef PAIRSET_TESTS_CORE_TYPED_CASES_H
#define PAIRSET_TESTS_CORE_TYPED_CASES_H

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "pairset.h"

namespace coretest {

struct TypedCase {
    std::string name;  // "PutInt_GetInt"; also the parameterised test's name
    CTint type;        // the type code the pair carries
    CTint count;       // the element count the pair carries
    // The put of the row with its value under key.
    std::function<CTstatus(CTkvs_ct, CTsymbol, CTerror*)> put;
    // The get of the row into a scratch variable (its answer only).
    std::function<CTstatus(CTkvs_ct, CTsymbol, CTerror*)> get;
    // The get of the row, checked against the value the put stored.
    std::function<::testing::AssertionResult(CTkvs_ct, CTsymbol)> readsBack;
};

inline void PrintTo(const TypedCase& row, std::ostream* out) { *out << row.name; }

const std::vector<TypedCase>& typedCases();

}  // namespace coretest

#endif
