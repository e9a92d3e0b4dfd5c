/* SPDX-License-Identifier: MIT */
/*
 * A program that defines its own delete_node, ValidateKVS and dump_line, as
 * an application may by chance. The shared library must go on calling its
 * own: these stand-ins count their calls and answer as badly as they can (no
 * node unlinked, every set invalid), so any call from the library shows as
 * a count, a failed put or pairs left behind.
 *
 * Prints each failed check; exits 0 when there is none.
 */
#include <stdio.h>

#include "pairset.h"

static int stand_in_calls = 0;

KvsPair *delete_node(KvsPair *pair) {
    (void)pair;
    ++stand_in_calls;
    return NULL;
}

CTerror ValidateKVS(CTkvs_ct kvs) {
    (void)kvs;
    ++stand_in_calls;
    return CT_errorBadKVS;
}

void dump_line(void) { ++stand_in_calls; }

static int failures = 0;

static void check(int ok, const char *what) {
    if (!ok) {
        printf("FAILED: %s\n", what);
        ++failures;
    }
}

int main(void) {
    CTerror error = 0;
    CTkvs_ct kvs = 0;
    CTkvs_ct copy = 0;
    const CTsymbol removed = 0x1002;
    CTbyte *image = NULL;
    CTuint length = 0;

    check(CTkvs_Create(&kvs, &error) == CT_statusOK, "create");
    check(CTkvs_PutInt(kvs, 0x1001, 1, &error) == CT_statusOK, "put a first int (validates the set)");
    check(CTkvs_PutInt(kvs, removed, 2, &error) == CT_statusOK, "put a second int");
    check(CTkvs_PutInt(kvs, 0x1003, 3, &error) == CT_statusOK, "put a third int");
    check(CTkvs_Remove(kvs, &removed, 1, &error) == CT_statusOK, "remove one pair (deletes a node)");
    check(RYNkvs_GetNumPairs(kvs) == 2, "two pairs left after the removal");

    check(RYNkvs_WriteToMemory(&image, kvs, &length, &error) == CT_statusOK, "write a memory image");
    check(CTkvs_Create(&copy, &error) == CT_statusOK, "create a second set");
    if (image != NULL) {
        check(RYNkvs_ReadFromMemory(copy, image + 8, length - 8, &error) == CT_statusOK, "read the image back");
        RYNkvs_FreeBuffer(image);
    }
    check(RYNkvs_GetNumPairs(copy) == 2, "the image carries both pairs");

    check(CTkvs_Clear(kvs, &error) == CT_statusOK, "clear (deletes every node)");
    check(RYNkvs_GetNumPairs(kvs) == 0, "no pair left after the clear");
    check(CTkvs_Destroy(copy, &error) == CT_statusOK, "destroy the second set");
    check(CTkvs_Destroy(kvs, &error) == CT_statusOK, "destroy the first set");
    check(RYNkvs_GetNumKVS() == 0, "no set left alive");
    check(stand_in_calls == 0, "the library called none of the program's functions");

    /* The program's own calls do reach its own definitions. */
    dump_line();
    check(ValidateKVS(kvs) == CT_errorBadKVS && stand_in_calls == 2, "the program calls its own definitions");

    if (failures == 0) printf("the library used its own delete_node, ValidateKVS and dump_line\n");
    return failures == 0 ? 0 : 1;
}
