/* SPDX-License-Identifier: MIT */
/*
 * Builds a set, writes its file image, reads the image back into a second
 * set and prints what came back; then the same through a memory image.
 *
 * Every call returns a CTstatus (CT_statusOK, CT_statusWarning: the request
 * cannot be met, CT_statusFail: the request is unusable) and writes a
 * CTerror through its last argument: check the status, report the error.
 */
#include <stdio.h>

#include "pairset.h"

#define CALLER_KEY  0x00001001u
#define RETRIES_KEY 0x00001002u
#define CODECS_KEY  0x00001003u
#define ROUTE_KEY   0x00001004u
#define TRUNK_KEY   0x00002001u

static int failed(const char *step, CTstatus status, CTerror error) {
    printf("%s failed: status %u, error 0x%08X\n", step, (unsigned)status, (unsigned)error);
    return 1;
}

/* Stored text is 16-bit: print ASCII as it is, anything else as \uXXXX. */
static void print_text(const CTchar *text) {
    if (text == NULL) {
        printf("(no text)");
        return;
    }
    for (; *text != 0; ++text) {
        if (*text >= 0x20 && *text < 0x7F) putchar((char)*text);
        else printf("\\u%04X", (unsigned)*text);
    }
}

static long file_size(const char *name) {
    FILE *file = fopen(name, "rb");
    long size = -1;
    if (file != NULL && fseek(file, 0, SEEK_END) == 0) size = ftell(file);
    if (file != NULL) fclose(file);
    return size;
}

int main(void) {
    static const CTint codecs[] = {0, 8, 18};
    CTerror error = 0;
    CTstatus status;
    CTkvs_ct call = 0, route = 0, copy = 0, nested = 0, from_memory = 0;
    CTbyte *block = NULL;
    CTuint block_length = 0;
    CTstring caller = NULL;
    CTint retries = 0, count = 0, trunk = 0, i;
    CTint *stored_codecs = NULL;

    /* Build: a string, an int, an int array and a nested set. */
    if ((status = CTkvs_Create(&call, &error)) != CT_statusOK) return failed("create", status, error);
    if ((status = CTkvs_Create(&route, &error)) != CT_statusOK) return failed("create", status, error);
    /* u"..." is 16-bit text in C11, as the library stores it. */
    if ((status = CTkvs_PutString(call, CALLER_KEY, u"+49 30 1234567", &error)) != CT_statusOK)
        return failed("put the caller", status, error);
    if ((status = CTkvs_PutInt(call, RETRIES_KEY, 3, &error)) != CT_statusOK)
        return failed("put the retries", status, error);
    if ((status = CTkvs_PutIntArray(call, CODECS_KEY, codecs, 3, &error)) != CT_statusOK)
        return failed("put the codecs", status, error);
    if ((status = CTkvs_PutInt(route, TRUNK_KEY, 42, &error)) != CT_statusOK)
        return failed("put the trunk", status, error);
    /* The call set stores a copy of the route set: route stays ours to destroy. */
    if ((status = CTkvs_PutKVS(call, ROUTE_KEY, route, &error)) != CT_statusOK)
        return failed("put the route", status, error);
    CTkvs_Destroy(route, &error);

    /* Write: file names are 16-bit text too. */
    if ((status = CTkvs_WriteFile(call, u"call.kvs", 0, &error)) != CT_statusOK)
        return failed("write call.kvs", status, error);
    printf("wrote call.kvs: %ld bytes, %d pairs\n", file_size("call.kvs"), (int)RYNkvs_GetNumPairs(call));

    /* Read: the reader merges into the set it is given, here an empty one. */
    if ((status = CTkvs_Create(&copy, &error)) != CT_statusOK) return failed("create", status, error);
    if ((status = CTkvs_ReadFile(copy, u"call.kvs", 0, &error)) != CT_statusOK)
        return failed("read call.kvs", status, error);
    printf("read it back: %s\n", RYNkvs_Compare(call, copy, &error) == 0 ? "equal" : "different");

    /* A memory image: the block begins with an 8-byte head (start mark,
       length), and the reader takes the image after it: block + 8. */
    if ((status = RYNkvs_WriteToMemory(&block, call, &block_length, &error)) != CT_statusOK)
        return failed("write the memory image", status, error);
    if ((status = CTkvs_Create(&from_memory, &error)) != CT_statusOK) return failed("create", status, error);
    status = RYNkvs_ReadFromMemory(from_memory, block + 8, block_length - 8, &error);
    RYNkvs_FreeBuffer(block); /* the library's block: never free() */
    if (status != CT_statusOK) return failed("read the memory image", status, error);
    printf("memory image: %u bytes, read back: %s\n", (unsigned)block_length,
           RYNkvs_Compare(call, from_memory, &error) == 0 ? "equal" : "different");
    CTkvs_Destroy(from_memory, &error);

    /* Strings and arrays come back as pointers into the set: do not free them. */
    if ((status = CTkvs_GetString(copy, CALLER_KEY, &caller, &error)) != CT_statusOK)
        return failed("get the caller", status, error);
    printf("caller:  ");
    print_text(caller);
    printf("\n");
    if ((status = CTkvs_GetInt(copy, RETRIES_KEY, &retries, &error)) != CT_statusOK)
        return failed("get the retries", status, error);
    printf("retries: %d\n", (int)retries);
    if ((status = CTkvs_GetIntArray(copy, CODECS_KEY, &stored_codecs, &count, &error)) != CT_statusOK)
        return failed("get the codecs", status, error);
    printf("codecs: ");
    for (i = 0; i < count; ++i) printf(" %d", (int)stored_codecs[i]);
    printf("\n");
    /* The nested set belongs to its pair: read it, never destroy it. */
    if ((status = CTkvs_GetKVS(copy, ROUTE_KEY, &nested, &error)) != CT_statusOK)
        return failed("get the route", status, error);
    if ((status = CTkvs_GetInt(nested, TRUNK_KEY, &trunk, &error)) != CT_statusOK)
        return failed("get the trunk", status, error);
    printf("route:   trunk %d\n", (int)trunk);

    /* A get of a key that is not there: a warning, not a failure. */
    status = CTkvs_GetInt(copy, 0x00009999u, &retries, &error);
    printf("missing key: status %u, error 0x%08X (CT_errorKeyAbsent)\n", (unsigned)status, (unsigned)error);
    /* CT_kvsFirstPair starts a walk: no pair may have it. */
    status = CTkvs_PutInt(copy, CT_kvsFirstPair, 1, &error);
    printf("reserved key: status %u, error 0x%08X (CT_errorBadKey)\n", (unsigned)status, (unsigned)error);
    /* A file that cannot be opened. */
    status = CTkvs_ReadFile(copy, u"no-such-file.kvs", 0, &error);
    printf("missing file: status %u, error 0x%08X (CT_errorOpenFailed)\n", (unsigned)status, (unsigned)error);

    CTkvs_Destroy(copy, &error);
    CTkvs_Destroy(call, &error);
    printf("live sets left: %d\n", (int)RYNkvs_GetNumKVS());
    return 0;
}
