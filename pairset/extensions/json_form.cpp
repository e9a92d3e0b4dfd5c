// SPDX-License-Identifier: MIT
// The JSON form of a set (pairset_ext.h).
#include "pairset_ext.h"

extern "C" {

PAIRSET_API CTstatus PAIRSET_WriteJson(CTkvs_ct, char** json, size_t* length, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    if (json != nullptr) *json = nullptr;
    if (length != nullptr) *length = 0;
    *error = CT_errorNoMemory;
    return CT_statusFail;
}

PAIRSET_API CTstatus PAIRSET_ReadJson(CTkvs_ct, const char*, size_t, CTerror* error) {
    if (error == nullptr) return CT_statusFail;
    *error = CT_errorBadImage;
    return CT_statusFail;
}

}  // extern "C"
