/* SPDX-License-Identifier: MIT */
/*
 * A C program built against the installed library, as a user builds one:
 * a set round trip through a memory image, the version header, and
 * pairset's own extensions (pairset_ext.h).
 * Exits 0 when every step works.
 */
#include <stdio.h>
#include <string.h>

#include "pairset.h"
#include "pairset_ext.h"

/* Prints the step and the error code in hex, and returns 1 so main can exit with it. */
static int failed(const char *step, CTerror error) {
    printf("FAILED: %s (error 0x%08X)\n", step, (unsigned)error);
    return 1;
}

int main(void) {
    static const CTchar caller[] = {'+', '4', '9', 0};
    CTerror error = 0;
    CTkvs_ct kvs = 0;
    CTkvs_ct copy = 0;
    CTbyte *image = NULL;
    CTuint length = 0;
    CTint retries = 0;
    char version[32];
    size_t imageLength = 0;
    PAIRSET_ReadFailure detail;

    /* Each step returns at its first failure, so every later step runs only after all earlier ones
       worked. */
    if (CTkvs_Create(&kvs, &error) != CT_statusOK) return failed("create", error);
    if (CTkvs_PutInt(kvs, 0x1001, 3, &error) != CT_statusOK) return failed("put an int", error);
    if (CTkvs_PutString(kvs, 0x1002, caller, &error) != CT_statusOK) return failed("put a string", error);
    if (RYNkvs_WriteToMemory(&image, kvs, &length, &error) != CT_statusOK) return failed("write an image", error);
    if (CTkvs_Create(&copy, &error) != CT_statusOK) return failed("create a second set", error);
    /* The reader gets the image without its first 8 bytes, and the length is cut by the same 8. */
    if (RYNkvs_ReadFromMemory(copy, image + 8, length - 8, &error) != CT_statusOK) return failed("read it back", error);
    RYNkvs_FreeBuffer(image);
    /* Any nonzero compare result counts as a difference between the set and its copy. */
    if (RYNkvs_Compare(kvs, copy, &error) != 0) return failed("the copy equals the set", error);
    if (CTkvs_GetInt(copy, 0x1001, &retries, &error) != CT_statusOK || retries != 3) return failed("get the int", error);
    /* The UTF-8 text goes only into the copy, after the comparison has passed. */
    if (PAIRSET_PutStringUtf8(copy, 0x1003, "\xC3\xA9t\xC3\xA9", &error) != CT_statusOK) return failed("put UTF-8", error);
    if (PAIRSET_WriteImage(copy, PAIRSET_FORM_FILE, &image, &imageLength, &error) != CT_statusOK) {
        return failed("an image as bytes", error);
    }
    /* An image one byte short must be rejected, and the last read failure must then carry a
       reason. A successful read or a missing reason both fail this step. */
    if (PAIRSET_ReadImage(kvs, PAIRSET_FORM_FILE, image, imageLength - 1, 0, NULL, &error) == CT_statusOK ||
        !PAIRSET_GetLastReadFailure(&detail) || detail.reason == NULL) {
        return failed("a cut image tells why it fails", error);
    }
    RYNkvs_FreeBuffer(image);
    CTkvs_Destroy(copy, &error);
    CTkvs_Destroy(kvs, &error);
    /* Both sets have been destroyed, so a nonzero count means some set was left alive. */
    if (RYNkvs_GetNumKVS() != 0) return failed("no set left alive", 0);

    /* The header's three version numbers, formatted, must equal its version string. The version
       the library reports at run time must equal that string too. */
    snprintf(version, sizeof version, "%d.%d.%d", PAIRSET_VERSION_MAJOR, PAIRSET_VERSION_MINOR, PAIRSET_VERSION_PATCH);
    if (strcmp(version, PAIRSET_VERSION_STRING) != 0) return failed("the version macros agree", 0);
    if (strcmp(PAIRSET_Version(), PAIRSET_VERSION_STRING) != 0) return failed("runs with the version built for", 0);
    printf("pairset %s from C: ok\n", PAIRSET_VERSION_STRING);
    return 0;
}
