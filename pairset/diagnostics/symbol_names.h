/* SPDX-License-Identifier: MIT */
// Names of keys, symbol values, error codes and type codes, asked of the
// platform's symbol service. The service is offered a scratch of 128 units
// and the size 127 once per pair, before the key is named; the further names
// of the same pair reuse the pointer and the size as the previous call left
// them, since the service may move or shrink them.
#ifndef PAIRSET_DIAGNOSTICS_SYMBOL_NAMES_H
#define PAIRSET_DIAGNOSTICS_SYMBOL_NAMES_H

#include <cstdint>

#include "lexicon.h"
#include "pairset.h"

namespace pairset::diagnostics {

class PairSymbolNames {
public:
    PairSymbolNames() { startPair(); }
    PairSymbolNames(const PairSymbolNames&) = delete;
    PairSymbolNames& operator=(const PairSymbolNames&) = delete;

    // Offers the whole scratch again; called once per pair.
    void startPair() {
        scratch_[0] = 0;
        name_ = scratch_;
        size_ = kScratchUnits - 1;
    }

    // The name the service gives, as its pointer designates it after the
    // call; nullptr if the service left no text at all. Valid until the
    // next call. The service's status and error are not looked at: a
    // failing call still leaves something printable in the scratch.
    const CTchar* name(CTsymbol symbol) {
        CTsym_SymbolToName(0, symbol, &name_, &size_, &error_);
        return name_;
    }

private:
    static constexpr int32_t kScratchUnits = 128;

    CTchar scratch_[kScratchUnits];
    CTchar* name_ = nullptr;
    int32_t size_ = 0;
    uint32_t error_ = 0;
};

}  // namespace pairset::diagnostics

#endif
