// SPDX-License-Identifier: MIT
// A set's time stamp is two ordinary CTint pairs, so it travels with the set
// through copies, files and memory images.
#include "platform.h"

extern "C" {

PAIRSET_API CTstatus RYNkvs_TimeStamp(CTkvs_ct kvs) {
    const pairset::platform::WallClock now = pairset::platform::readWallClock();
    CTerror ignored = CT_errorNone;
    CTkvs_PutInt(kvs, StampSecondsKey, now.seconds, &ignored);
    CTkvs_PutInt(kvs, StampMillisKey, now.milliseconds, &ignored);
    return CT_statusOK;
}

PAIRSET_API CTstatus RYNkvs_TimeDelta(CTkvs_ct kvs, double* seconds) {
    CTerror error = CT_errorNone;
    CTint stampSeconds = 0;
    if (CTkvs_GetInt(kvs, StampSecondsKey, &stampSeconds, &error) != CT_statusOK) return CT_statusFail;
    // A stamp without its milliseconds pair counts from the whole second.
    CTint stampMillis = 0;
    if (CTkvs_GetInt(kvs, StampMillisKey, &stampMillis, &error) != CT_statusOK) stampMillis = 0;
    const pairset::platform::WallClock now = pairset::platform::readWallClock();
    *seconds = (now.seconds + now.milliseconds / 1000.0) - (stampSeconds + stampMillis / 1000.0);
    return CT_statusOK;
}

}
