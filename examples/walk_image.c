/* SPDX-License-Identifier: MIT */
/*
 * A receiver of a set's memory image that only reads its values: the image
 * is checked once with PAIRSET_WalkImage and its pairs are read where they
 * lie, nested sets and arrays included, without making a set.
 *
 *     walk_image     prints the pairs of a sample image, then how a cut
 *                    image is refused
 */
#include <stdio.h>

#include "pairset_ext.h"

static void print_text(const PAIRSET_ImageText *text) {
    CTchar units[64];
    size_t length;
    size_t i;
    if (text->units == 0) {
        printf("null");
        return;
    }
    length = PAIRSET_ImageTextCopy(text, units, 64);
    printf("\"");
    for (i = 0; i < length && i < 63; ++i) printf("%c", units[i] < 0x80 ? (char)units[i] : '?');
    printf("\"");
}

static void print_set(PAIRSET_ImageWalker walker, int depth) {
    PAIRSET_ImagePair pair;
    CTerror error = CT_errorNone;
    while (PAIRSET_WalkNext(&walker, &pair, &error) == CT_statusOK) {
        PAIRSET_TypeInfo info;
        PAIRSET_GetTypeInfo(pair.code, &info);
        printf("%*s0x%08X %s: ", 2 * depth, "", (unsigned)pair.key, info.name);
        switch (info.kind) {
            case PAIRSET_KindScalar: printf("%u\n", (unsigned)pair.scalar); break;
            case PAIRSET_KindRange: printf("%d..%d\n", (int)pair.range.lower, (int)pair.range.upper); break;
            case PAIRSET_KindString:
                print_text(&pair.text);
                printf("\n");
                break;
            case PAIRSET_KindArray: {
                /* Elements are copied out: the image's are unaligned and little-endian. */
                CTint i;
                for (i = 0; i < pair.count; ++i) {
                    CTint element = 0;
                    if (info.elementWidth == sizeof element && PAIRSET_ImageElements(&pair, i, 1, &element)) {
                        printf("%s%d", i == 0 ? "" : " ", (int)element);
                    }
                }
                printf("\n");
                break;
            }
            case PAIRSET_KindStringArray: {
                PAIRSET_ImageWalker texts = pair.nested;
                PAIRSET_ImageText text;
                const char *separator = "";
                while (PAIRSET_WalkNextText(&texts, &text, &error) == CT_statusOK) {
                    printf("%s", separator);
                    print_text(&text);
                    separator = " ";
                }
                printf("\n");
                break;
            }
            case PAIRSET_KindNestedSet:
                printf("a set\n");
                print_set(pair.nested, depth + 1);
                break;
            case PAIRSET_KindSetArray: {
                PAIRSET_ImageWalker sets = pair.nested;
                PAIRSET_ImageWalker set;
                CTbool isSet = CT_boolFalse;
                printf("%d elements\n", (int)pair.count);
                while (PAIRSET_WalkNextSet(&sets, &set, &isSet, &error) == CT_statusOK) {
                    if (isSet) {
                        print_set(set, depth + 1);
                    } else {
                        printf("%*s(no set)\n", 2 * depth + 2, "");
                    }
                }
                break;
            }
        }
    }
}

int main(void) {
    static const CTchar name[] = {'a', 'l', 'i', 'c', 'e', 0};
    static const CTchar peer[] = {'b', 'o', 'b', 0};
    const CTchar *names[3];
    CTint numbers[3] = {7, -1, 42};
    CTkvs_ct kvs = 0;
    CTkvs_ct inner = 0;
    CTkvs_ct sets[2];
    CTbyte *block = NULL;
    CTuint length = 0;
    CTerror error = CT_errorNone;
    PAIRSET_ImageWalker walker;
    PAIRSET_ReadFailure failure;

    names[0] = name;
    names[1] = NULL;
    names[2] = peer;
    CTkvs_Create(&kvs, &error);
    CTkvs_Create(&inner, &error);
    CTkvs_PutInt(kvs, 0x100, 5, &error);
    PAIRSET_PutStringUtf16(kvs, 0x101, name, &error);
    CTkvs_PutIrange(kvs, 0x102, -3, 3, &error);
    CTkvs_PutIntArray(kvs, 0x103, numbers, 3, &error);
    CTkvs_PutStringArray(kvs, 0x104, names, 3, &error);
    CTkvs_PutBool(inner, 0x200, CT_boolTrue, &error);
    CTkvs_PutKVS(kvs, 0x105, inner, &error);
    sets[0] = inner;
    sets[1] = 0;
    CTkvs_PutKVSArray(kvs, 0x106, sets, 2, &error);

    /* What a sender hands over: the memory image, here in a block of the library's. */
    if (RYNkvs_WriteToMemory(&block, kvs, &length, &error) != CT_statusOK) return 1;

    /* The receiver: the image is the block without its 8-byte head. */
    if (PAIRSET_WalkImage(PAIRSET_FORM_MEMORY, block + 8, length - 8, 0, &walker, NULL, &error) != CT_statusOK) {
        return 1;
    }
    print_set(walker, 0);

    /* A cut image is refused before anything is read, as the reader refuses it. */
    if (PAIRSET_WalkImage(PAIRSET_FORM_MEMORY, block + 8, 40, 0, &walker, NULL, &error) != CT_statusOK &&
        PAIRSET_GetLastReadFailure(&failure)) {
        printf("refused: %s at byte %u\n", failure.reason, (unsigned)failure.offset);
    }

    RYNkvs_FreeBuffer(block);
    CTkvs_Destroy(inner, &error);
    CTkvs_Destroy(kvs, &error);
    return 0;
}
