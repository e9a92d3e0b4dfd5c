/*
 * Creates a set, puts and reads back one int under key 0x1234, destroys the set, then expects the
 * C-linkage header check to return CT_statusOK.
 */
#include <gtest/gtest.h>

#include "pairset.h"

extern "C" CTstatus pairset_c_header_check(void);

TEST(SetCore, SmokeCreatePutGetDestroy) {
    CTerror error = 0;
    CTkvs_ct kvs = 0;
    ASSERT_EQ(CTkvs_Create(&kvs, &error), CT_statusOK);
    ASSERT_EQ(CTkvs_PutInt(kvs, 0x1234, 7, &error), CT_statusOK);
    CTint value = 0;
    ASSERT_EQ(CTkvs_GetInt(kvs, 0x1234, &value, &error), CT_statusOK);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(CTkvs_Destroy(kvs, &error), CT_statusOK);
    EXPECT_EQ(pairset_c_header_check(), CT_statusOK);
}
