// SPDX-License-Identifier: MIT
// The stored values, the interface and both images rely on these widths; a
// platform whose int, long, wchar_t or enum differs must not change them.
#include <gtest/gtest.h>

#include <cstddef>

#include "pairset.h"

namespace {

// One row of the size table: the type's name for the failure message, what sizeof gives on this
// platform, and the width the stored values need.
struct Width {
    const char* type;
    size_t actual;
    size_t expected;
};

TEST(Widths, EveryInterfaceTypeHasItsFixedSize)
{
    const Width widths[] = {
        {"CTkvs_ct", sizeof(CTkvs_ct), 4},
        {"CTsymbol", sizeof(CTsymbol), 4},
        {"CTstatus", sizeof(CTstatus), 4},
        {"CTerror", sizeof(CTerror), 4},
        {"CTbool", sizeof(CTbool), 4},
        {"CTint", sizeof(CTint), 4},
        {"CTuint", sizeof(CTuint), 4},
        {"CTtime", sizeof(CTtime), 4},
        {"CTmode", sizeof(CTmode), 4},
        {"CTses_ct", sizeof(CTses_ct), 4},
        {"CTgrp_ct", sizeof(CTgrp_ct), 4},
        {"CTsrv_ct", sizeof(CTsrv_ct), 4},
        {"CTconn_ct", sizeof(CTconn_ct), 4},
        {"CTconf_ct", sizeof(CTconf_ct), 4},
        {"CTstream_ct", sizeof(CTstream_ct), 4},
        {"CTbyte", sizeof(CTbyte), 1},
        {"CTchar", sizeof(CTchar), 2},
        {"CTirange", sizeof(CTirange), 8},
    };
    // Every row is checked instead of stopping at the first mismatch, and the streamed name says
    // which type broke.
    for (const Width& width : widths) EXPECT_EQ(width.expected, width.actual) << width.type;
}

TEST(Widths, SignednessFollowsTheType)
{
    EXPECT_LT(static_cast<CTint>(-1), 0);
    // CTbool is signed, so -1 stays negative after the cast.
    EXPECT_LT(static_cast<CTbool>(-1), 0);
    EXPECT_GT(static_cast<CTuint>(-1), 0u);
    // CTchar turns -1 into its largest value, 0xFFFF for a 2-byte unit, so it compares above zero.
    EXPECT_GT(static_cast<CTchar>(-1), 0) << "a 16-bit unit is unsigned";
}

TEST(Widths, RangeHoldsLowerThenUpper)
{
    EXPECT_EQ(0u, offsetof(CTirange, lower));
    // The upper bound starts right after the 4-byte lower one, so a range fills its 8 bytes with
    // no padding.
    EXPECT_EQ(4u, offsetof(CTirange, upper));
}

}  // namespace
