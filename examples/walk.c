/* SPDX-License-Identifier: MIT */
/*
 * Prints any set: walks its pairs in order with CTkvs_GetNext, reads each
 * value with the typed get for the type code the walk reports, and goes
 * down into nested sets and arrays of sets.
 *
 *     walk [FILE]    prints the set in the file image FILE, or a sample set
 */
#include <stdio.h>
#include <stdlib.h>

#include "lexicon.h"
#include "pairset_ext.h"

/* The lexicon's name of a key or type code, if it has one ("" otherwise). */
static const char *name_of(CTsymbol symbol) {
    static char ascii[128];
    LexiconChar buffer[128];
    LexiconChar *name = buffer;
    int32_t size = 128;
    uint32_t error = 0;
    int i;
    CTsym_SymbolToName(0, symbol, &name, &size, &error);
    for (i = 0; name[i] != 0 && i < 127; ++i) ascii[i] = (char)(name[i] < 0x80 ? name[i] : '?');
    ascii[i] = 0;
    return ascii[0] == '0' && ascii[1] == 'x' ? "" : ascii;
}

/* 16-bit units, ASCII as it is and anything else as \uXXXX. */
static void print_text(const CTchar *text) {
    if (text == NULL) {
        printf("null");
        return;
    }
    putchar('"');
    for (; *text != 0; ++text) {
        if (*text >= 0x20 && *text < 0x7F && *text != '"' && *text != '\\') putchar((char)*text);
        else printf("\\u%04X", (unsigned)*text);
    }
    putchar('"');
}

/* The text under key as UTF-8: ask for its length, then for the bytes. A
   text that UTF-8 cannot carry (an unpaired surrogate) goes as units. */
static int print_string(CTkvs_ct kvs, CTsymbol key) {
    CTerror error = 0;
    CTstring units = NULL;
    size_t length = 0;
    char *text;
    if (CTkvs_GetString(kvs, key, &units, &error) != CT_statusOK) return 0;
    if (units == NULL || PAIRSET_GetStringUtf8(kvs, key, NULL, 0, &length, &error) != CT_statusOK ||
        (text = malloc(length + 1)) == NULL) {
        print_text(units);
        return 1;
    }
    if (PAIRSET_GetStringUtf8(kvs, key, text, length + 1, &length, &error) == CT_statusOK) {
        const unsigned char *byte;
        putchar('"');
        for (byte = (const unsigned char *)text; *byte != 0; ++byte) {
            if (*byte < 0x20 || *byte == '"' || *byte == '\\') printf("\\u%04X", (unsigned)*byte);
            else putchar(*byte);
        }
        putchar('"');
    } else {
        print_text(units);
    }
    free(text);
    return 1;
}

/* Every 4-byte unsigned scalar type is a uint32_t, so one getter shape
   serves them all; CTbool and CTint are int32_t and read as CTint. */
typedef CTstatus (*UnsignedGet)(CTkvs_ct, CTsymbol, uint32_t *, CTerror *);
typedef CTstatus (*UnsignedArrayGet)(CTkvs_ct, CTsymbol, uint32_t **, CTint *, CTerror *);

static UnsignedGet unsigned_get(CTint type) {
    switch (type) {
    case VT_Conference: return CTkvs_GetConference;
    case VT_Group: return CTkvs_GetGroup;
    case VT_Mode: return CTkvs_GetMode;
    case VT_Session: return CTkvs_GetSession;
    case VT_Service: return CTkvs_GetService;
    case VT_Status: return CTkvs_GetStatus;
    case VT_Symbol: return CTkvs_GetSymbol;
    case VT_Time: return CTkvs_GetTime;
    case VT_Uint: return CTkvs_GetUint;
    case VT_Stream: return CTkvs_GetStream;
    case VT_Error: return CTkvs_GetError;
    case VT_Connection: return CTkvs_GetConnection;
    default: return NULL;
    }
}

static UnsignedArrayGet unsigned_array_get(CTint type) {
    switch (type) {
    case VT_ConfArray: return CTkvs_GetCONFArray;
    case VT_GrpArray: return CTkvs_GetGroupArray;
    case VT_ModeArray: return CTkvs_GetModeArray;
    case VT_SesArray: return CTkvs_GetSessionArray;
    case VT_SrvArray: return CTkvs_GetSrvArray;
    case VT_StatusArray: return CTkvs_GetStatusArray;
    case VT_SymbolArray: return CTkvs_GetSymbolArray;
    case VT_ErrorArray: return CTkvs_GetErrorArray;
    case VT_ConnArray: return CTkvs_GetCONNArray;
    case VT_UintArray: return CTkvs_GetUintArray;
    case VT_TimeArray: return CTkvs_GetTimeArray;
    default: return NULL;
    }
}

static void print_set(CTkvs_ct kvs, int depth);

/* One value, after "key type count ". Returns 0 when the get failed. */
static int print_value(CTkvs_ct kvs, CTsymbol key, CTint type, int depth) {
    CTerror error = 0;
    CTint i, count = 0;
    if (unsigned_get(type) != NULL) {
        uint32_t value = 0;
        if (unsigned_get(type)(kvs, key, &value, &error) != CT_statusOK) return 0;
        printf("0x%08X", (unsigned)value);
    } else if (unsigned_array_get(type) != NULL) {
        uint32_t *values = NULL;
        if (unsigned_array_get(type)(kvs, key, &values, &count, &error) != CT_statusOK) return 0;
        for (i = 0; i < count; ++i) printf("%s0x%08X", i ? " " : "", (unsigned)values[i]);
    } else {
        switch (type) {
        case VT_Bool: case VT_Int: {
            CTint value = 0;
            if ((type == VT_Bool ? CTkvs_GetBool : CTkvs_GetInt)(kvs, key, &value, &error) != CT_statusOK) return 0;
            printf("%d", (int)value);
            break;
        }
        case VT_Char: {
            CTchar value = 0;
            if (CTkvs_GetChar(kvs, key, &value, &error) != CT_statusOK) return 0;
            printf("U+%04X", (unsigned)value);
            break;
        }
        case VT_Irange: {
            CTirange range;
            if (CTkvs_GetIrange(kvs, key, &range, &error) != CT_statusOK) return 0;
            printf("%d..%d", (int)range.lower, (int)range.upper);
            break;
        }
        case VT_String:
            if (!print_string(kvs, key)) return 0;
            break;
        case VT_Kvs: {
            CTkvs_ct nested = 0;
            if (CTkvs_GetKVS(kvs, key, &nested, &error) != CT_statusOK) return 0;
            printf("{\n");
            print_set(nested, depth + 1);
            printf("%*s}", depth * 2, "");
            break;
        }
        case VT_BoolArray: case VT_IntArray: {
            CTint *values = NULL;
            if ((type == VT_BoolArray ? CTkvs_GetBoolArray : CTkvs_GetIntArray)(kvs, key, &values, &count, &error) !=
                CT_statusOK)
                return 0;
            for (i = 0; i < count; ++i) printf("%s%d", i ? " " : "", (int)values[i]);
            break;
        }
        case VT_ByteArray: {
            CTbyte *bytes = NULL;
            if (CTkvs_GetByteArray(kvs, key, &bytes, &count, &error) != CT_statusOK) return 0;
            for (i = 0; i < count; ++i) printf("%02x", (unsigned)bytes[i]);
            break;
        }
        case VT_IrangeArray: {
            CTirange *ranges = NULL;
            if (CTkvs_GetIrangeArray(kvs, key, &ranges, &count, &error) != CT_statusOK) return 0;
            for (i = 0; i < count; ++i) printf("%s%d..%d", i ? " " : "", (int)ranges[i].lower, (int)ranges[i].upper);
            break;
        }
        case VT_StringArray: {
            CTstring *texts = NULL;
            if (CTkvs_GetStringArray(kvs, key, &texts, &count, &error) != CT_statusOK) return 0;
            for (i = 0; i < count; ++i) {
                printf("%s", i ? " " : "");
                print_text(texts[i]);
            }
            break;
        }
        case VT_KvsArray: {
            CTkvs_ct *sets = NULL;
            /* Element 0 holds no set; the others belong to the pair. */
            if (CTkvs_GetKVSArray(kvs, key, &sets, &count, &error) != CT_statusOK) return 0;
            printf("[\n");
            for (i = 0; i < count; ++i) {
                if (sets[i] == 0) {
                    printf("%*s(no set)\n", (depth + 1) * 2, "");
                    continue;
                }
                printf("%*s{\n", (depth + 1) * 2, "");
                print_set(sets[i], depth + 2);
                printf("%*s}\n", (depth + 1) * 2, "");
            }
            printf("%*s]", depth * 2, "");
            break;
        }
        default:
            printf("(type %d: no get)", (int)type);
            break;
        }
    }
    return 1;
}

/*
 * The walk: CT_kvsFirstPair starts it, and every later call continues from
 * the set's one cursor. The gets above do not move the cursor; a put into
 * this set during the walk would.
 */
static void print_set(CTkvs_ct kvs, int depth) {
    CTsymbol key = CT_kvsFirstPair, pairKey = 0;
    CTint type = 0, count = 0;
    CTerror error = 0;
    while (CTkvs_GetNext(kvs, &key, &pairKey, &type, &count, &error) == CT_statusOK) {
        /* name_of keeps its answer in one buffer: one name per printf. */
        printf("%*s0x%08X", depth * 2, "", (unsigned)pairKey);
        if (*name_of(pairKey) != 0) printf(" %s", name_of(pairKey));
        printf(" %s[%d] ", name_of((CTsymbol)type), (int)count);
        if (!print_value(kvs, pairKey, type, depth)) printf("(get failed)");
        printf("\n");
    }
    if (error != CT_errorNoMorePairs) printf("%*s(walk stopped: error 0x%08X)\n", depth * 2, "", (unsigned)error);
}

/* A set with a little of everything. */
static void build_sample(CTkvs_ct kvs) {
    static const CTbyte bytes[] = {0x00, 0xff, 0x7f};
    static const CTirange ranges[] = {{-5, 5}, {10, 20}};
    static const CTsymbol media[] = {0x18C0706Du, 0x1880706Du};
    const CTchar *const names[] = {u"alice", NULL, u"bob"};
    CTkvs_ct inner = 0, sets[2] = {0, 0};
    CTerror error = 0;
    CTkvs_PutInt(kvs, 0x00001001u, -7, &error);
    CTkvs_PutBool(kvs, 0x00001002u, CT_boolTrue, &error);
    CTkvs_PutChar(kvs, 0x00001003u, 0x00E9, &error);
    CTkvs_PutIrange(kvs, 0x00001004u, 1, 99, &error);
    CTkvs_PutString(kvs, 0x00001005u, u"sip:line1@pbx.example", &error);
    /* UTF-8 in and out, whatever the locale: U+00EB and U+1F600. */
    PAIRSET_PutStringUtf8(kvs, 0x0000100Cu, "Zo\xC3\xAB \xF0\x9F\x98\x80", &error);
    CTkvs_PutError(kvs, 0x00001006u, CT_errorKeyAbsent, &error);
    CTkvs_PutByteArray(kvs, 0x00001007u, bytes, 3, &error);
    CTkvs_PutIrangeArray(kvs, 0x00001008u, ranges, 2, &error);
    CTkvs_PutSymbolArray(kvs, 0x07C6706Du, media, 2, &error);
    CTkvs_PutStringArray(kvs, 0x00001009u, names, 3, &error);
    CTkvs_Create(&inner, &error);
    CTkvs_PutUint(inner, 0x00002001u, 4000000000u, &error);
    CTkvs_PutKVS(kvs, 0x0000100Au, inner, &error);
    sets[0] = inner;
    CTkvs_PutKVSArray(kvs, 0x0000100Bu, sets, 2, &error);
    CTkvs_Destroy(inner, &error);
}

int main(int argc, char **argv) {
    CTkvs_ct kvs = 0;
    CTerror error = 0;
    if (CTkvs_Create(&kvs, &error) != CT_statusOK) return 1;
    if (argc > 1) {
        /* The file name as 16-bit text (this example takes ASCII names). */
        CTchar name[260];
        int i;
        for (i = 0; argv[1][i] != 0 && i < 259; ++i) name[i] = (CTchar)(unsigned char)argv[1][i];
        name[i] = 0;
        if (CTkvs_ReadFile(kvs, name, 0, &error) != CT_statusOK) {
            printf("%s: cannot read it (error 0x%08X)\n", argv[1], (unsigned)error);
            CTkvs_Destroy(kvs, &error);
            return 1;
        }
    } else {
        build_sample(kvs);
    }
    printf("%d pairs\n", (int)RYNkvs_GetNumPairs(kvs));
    print_set(kvs, 0);
    CTkvs_Destroy(kvs, &error);
    return 0;
}
