/* SPDX-License-Identifier: MIT */
// How a make-call option set is shown to people: its authentication password,
// at any depth, appears as the display's mask text. The option set's
// display() and kvs's show and diff take these options, so the secret's key
// is named in one place. The images keep the password as it was set.
#ifndef PAIRSET_OBJECTS_OPTION_SET_DISPLAY_H
#define PAIRSET_OBJECTS_OPTION_SET_DISPLAY_H

#include "diagnostics/display.h"
#include "pairset.hpp"

namespace pairset::objects {

inline diagnostics::DisplayOptions optionSetDisplayOptions() {
    diagnostics::DisplayOptions options;
    options.maskKey = true;
    options.maskedKey = rynMakeCallOptionaArgs::kAuthPasswordKey;
    return options;
}

}  // namespace pairset::objects

#endif
