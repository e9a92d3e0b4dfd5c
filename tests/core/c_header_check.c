/* SPDX-License-Identifier: MIT */
/* The public header must compile as C. */
#include "pairset.h"

CTstatus pairset_c_header_check(void);

CTstatus pairset_c_header_check(void) {
    CTerror error = CT_errorNone;
    CTkvs_ct kvs = 0;
    return CTkvs_Create(&kvs, &error) == CT_statusOK ? CTkvs_Destroy(kvs, &error) : CT_statusFail;
}
