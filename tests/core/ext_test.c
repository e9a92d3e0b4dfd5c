/* SPDX-License-Identifier: MIT */
/*
 * pairset_ext.h from C, against the shipped library: the explicit-width
 * text puts, the UTF-8 get, the typed access by code, images as bytes and the detail of a
 * failed read (per thread), the file writer and the secret's key.
 */
#define _POSIX_C_SOURCE 200809L
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pairset_ext.h"

static int failures = 0;

/* Counts a failure and keeps going, so one run reports every failed check; the do-while wrapper
   lets CHECK(...) stand as a single statement, even before an else. */
#define CHECK(condition, what)                                              \
    do {                                                                    \
        if (!(condition)) {                                                 \
            printf("FAILED line %d: %s\n", __LINE__, what);                 \
            ++failures;                                                     \
        }                                                                   \
    } while (0)

/* Ends the process with status 1 when a set cannot be made, because no later check could mean
   anything without one. */
static CTkvs_ct newSet(void) {
    CTkvs_ct kvs = 0;
    CTerror error = 0;
    if (CTkvs_Create(&kvs, &error) != CT_statusOK) {
        printf("cannot create a set\n");
        exit(1);
    }
    return kvs;
}

static void destroy(CTkvs_ct kvs) {
    CTerror error = 0;
    CTkvs_Destroy(kvs, &error);
}

/* A new set holding inner under key; inner itself is destroyed. */
static CTkvs_ct nestedIn(CTkvs_ct inner, CTsymbol key) {
    CTkvs_ct outer = newSet();
    CTerror error = 0;
    CTkvs_PutKVS(outer, key, inner, &error);
    /* Only the returned outer handle is left to the caller, which is what lets the loops below
       rewrap the same variable level after level. */
    destroy(inner);
    return outer;
}

/* Counts 16-bit units up to the zero unit, so the text must be zero-terminated; for {0xD83D,
   0xDE00, 0} it gives 2, so a surrogate pair counts as two. */
static size_t unitCount(const CTchar *text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

static void testVersion(void) {
    /* Compares the version string the running library reports with the one its header was compiled
       with. */
    CHECK(strcmp(PAIRSET_Version(), PAIRSET_VERSION_STRING) == 0, "the running version is the built one");
}

static void testUtf8Puts(void) {
    static const struct {
        const char *utf8;
        CTchar units[4];
        CTerror error;
    } cases[] = {
        {"ab", {'a', 'b', 0}, CT_errorNone},
        {"\xC3\xA9", {0x00E9, 0}, CT_errorNone},                       /* é: above 0x80, no locale asked */
        {"\xE2\x82\xAC", {0x20AC, 0}, CT_errorNone},                   /* € */
        {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00, 0}, CT_errorNone},       /* a surrogate pair */
        {"", {0}, CT_errorNone},
        {"\xC3\x28", {0}, CT_errorInvalidValue},                       /* bad continuation */
        {"\xC0\xAF", {0}, CT_errorInvalidValue},                       /* overlong */
        {"\xED\xA0\x80", {0}, CT_errorInvalidValue},                   /* an encoded surrogate */
        {"\xE2\x82", {0}, CT_errorInvalidValue},                       /* truncated */
        {"\xF4\x90\x80\x80", {0}, CT_errorInvalidValue},               /* above U+10FFFF */
    };
    size_t i;
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        CTkvs_ct kvs = newSet();
        CTerror error = 0;
        CTstring stored = NULL;
        /* Every case uses the same key 0x100 on a fresh set, so cases cannot see one another's
           pairs. */
        const CTstatus status = PAIRSET_PutStringUtf8(kvs, 0x100, cases[i].utf8, &error);
        CHECK(error == cases[i].error, "the UTF-8 put's error");
        if (cases[i].error == CT_errorNone) {
            CHECK(status == CT_statusOK, "a well-formed text is stored");
            CHECK(CTkvs_GetString(kvs, 0x100, &stored, &error) == CT_statusOK, "get it back");
            /* Compares the unit count first, so memcmp never reads past the shorter text; the
               empty case compares zero bytes. */
            CHECK(stored != NULL && unitCount(stored) == unitCount(cases[i].units) &&
                      memcmp(stored, cases[i].units, unitCount(stored) * sizeof(CTchar)) == 0,
                  "the 16-bit units of the UTF-8 text");
        } else {
            /* A refused put must add no pair, so the set still holds none. */
            CHECK(status == CT_statusFail && RYNkvs_GetNumPairs(kvs) == 0, "a malformed text leaves the set unchanged");
        }
        destroy(kvs);
    }
}

static void testUtf16Put(void) {
    /* Both would be taken for narrow text by CTkvs_PutString's guess. */
    static const CTchar latin[] = {0x00E9, 'x', 0};
    /* A low surrogate with no high one before it, kept as given rather than rejected. */
    static const CTchar lone[] = {0xDC00, 'a', 0};
    /* The NULL entry checks that a put of no text reads back as NULL, not as an empty text. */
    const CTchar *texts[] = {latin, lone, NULL};
    size_t i;
    for (i = 0; i < 3; ++i) {
        CTkvs_ct kvs = newSet();
        CTerror error = 0;
        /* A non-NULL starting value, so the NULL check below proves the get itself wrote NULL. */
        CTstring stored = (CTstring)1;
        CHECK(PAIRSET_PutStringUtf16(kvs, 7, texts[i], &error) == CT_statusOK, "a 16-bit put");
        CHECK(CTkvs_GetString(kvs, 7, &stored, &error) == CT_statusOK, "get it back");
        if (texts[i] == NULL) {
            CHECK(stored == NULL, "no text stays no text");
        } else {
            CHECK(stored != NULL && unitCount(stored) == 2 && memcmp(stored, texts[i], 2 * sizeof(CTchar)) == 0,
                  "every unit kept as given");
        }
        destroy(kvs);
    }
}

static void testUtf8Get(void) {
    static const CTchar mixed[] = {'a', 0x00E9, 0x20AC, 0xD83D, 0xDE00, 0}; /* a, é, €, U+1F600 */
    static const char mixedUtf8[] = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    static const CTchar lone[] = {'a', 0xD83D, 0};
    CTkvs_ct kvs = newSet();
    CTerror error = 0;
    char buffer[16];
    /* Starts at 99, not at the answer, so the size query has to write the length to pass. */
    size_t length = 99;
    /* Leaves out the terminating zero: 1 + 2 + 3 + 4 bytes for a, é, € and U+1F600 gives 10. */
    const size_t need = sizeof mixedUtf8 - 1;
    PAIRSET_PutStringUtf16(kvs, 1, mixed, &error);
    PAIRSET_PutStringUtf16(kvs, 2, lone, &error);
    PAIRSET_PutStringUtf16(kvs, 3, NULL, &error);
    /* An int under key 4 gives a pair that exists but holds no text. */
    CTkvs_PutInt(kvs, 4, 5, &error);

    /* A NULL buffer with size 0 asks only for the length and writes nothing. */
    CHECK(PAIRSET_GetStringUtf8(kvs, 1, NULL, 0, &length, &error) == CT_statusOK && error == CT_errorNone &&
              length == need,
          "a size query gives the UTF-8 length");
    /* Filling with 'x' makes any write to the buffer visible; the refused calls below check
       buffer[0] is still 'x'. */
    memset(buffer, 'x', sizeof buffer);
    CHECK(PAIRSET_GetStringUtf8(kvs, 1, buffer, need + 1, &length, &error) == CT_statusOK &&
              strcmp(buffer, mixedUtf8) == 0 && length == need,
          "the text as UTF-8, a surrogate pair as one 4-byte character");
    memset(buffer, 'x', sizeof buffer);
    /* A size of exactly need leaves no room for the zero, so the call fails yet still reports the
       10 bytes needed. */
    CHECK(PAIRSET_GetStringUtf8(kvs, 1, buffer, need, &length, &error) == CT_statusFail &&
              error == CT_errorBadArgument && length == need && buffer[0] == 'x',
          "no room for the zero: refused, the buffer untouched, the length told");
    /* buffer[0] is still 'x' from the fill above, as the previous call wrote nothing; the unpaired
       high surrogate reports length 0. */
    CHECK(PAIRSET_GetStringUtf8(kvs, 2, buffer, sizeof buffer, &length, &error) == CT_statusFail &&
              error == CT_errorInvalidValue && length == 0 && buffer[0] == 'x',
          "an unpaired surrogate is refused, not replaced");
    /* A NULL length pointer is accepted when the caller doesn't want the length. */
    CHECK(PAIRSET_GetStringUtf8(kvs, 3, buffer, sizeof buffer, NULL, &error) == CT_statusOK && buffer[0] == 0,
          "a pair without text reads as empty");
    /* Key 4 holds an int, so the answer is the typed get's warning with CT_errorKeyAbsent, not a
       failure. */
    CHECK(PAIRSET_GetStringUtf8(kvs, 4, buffer, sizeof buffer, &length, &error) == CT_statusWarning &&
              error == CT_errorKeyAbsent,
          "no text under the key: the typed get's answer");
    CHECK(PAIRSET_GetStringUtf8(kvs, 1, NULL, 4, &length, &error) == CT_statusFail && error == CT_errorBadArgument,
          "NULL with a size");
    /* Without an error out-pointer the call fails. */
    CHECK(PAIRSET_GetStringUtf8(kvs, 1, buffer, sizeof buffer, &length, NULL) == CT_statusFail, "NULL error");
    destroy(kvs);
    /* The handle is used after destroy on purpose: the library must refuse it with CT_errorBadKVS. */
    CHECK(PAIRSET_GetStringUtf8(kvs, 1, buffer, sizeof buffer, &length, &error) == CT_statusFail &&
              error == CT_errorBadKVS,
          "a destroyed set");

    /* The UTF-8 put and get are inverse for every well-formed text. */
    kvs = newSet();
    PAIRSET_PutStringUtf8(kvs, 1, mixedUtf8, &error);
    CHECK(PAIRSET_GetStringUtf8(kvs, 1, buffer, sizeof buffer, &length, &error) == CT_statusOK &&
              strcmp(buffer, mixedUtf8) == 0,
          "put and get round trip");
    destroy(kvs);
}

static void testTypedAccess(void) {
    PAIRSET_TypeInfo info;
    CTkvs_ct kvs = newSet();
    CTerror error = 0;
    const CTint values[] = {-1, 0, 7};
    CTint *got = NULL;
    CTint count = 0;
    CTint scalar = 0;

    /* An int array is described as an array of 4-byte elements named by its code's name. */
    CHECK(PAIRSET_GetTypeInfo(VT_IntArray, &info) && info.kind == PAIRSET_KindArray && info.elementWidth == 4 &&
              strcmp(info.name, "VT_IntArray") == 0,
          "VT_IntArray described");
    CHECK(PAIRSET_GetTypeInfo(VT_Char, &info) && info.kind == PAIRSET_KindScalar && info.elementWidth == 2,
          "a char is 2 bytes");
    /* 13 is outside the codes, and a NULL info pointer is refused even for a valid code. */
    CHECK(!PAIRSET_GetTypeInfo(13, &info) && !PAIRSET_GetTypeInfo(VT_Int, NULL), "13 is no type");

    CHECK(PAIRSET_PutValue(kvs, 1, VT_IntArray, values, 3, &error) == CT_statusOK, "put an array by code");
    CHECK(PAIRSET_GetValue(kvs, 1, VT_IntArray, &got, &count, &error) == CT_statusOK && count == 3 &&
              memcmp(got, values, sizeof values) == 0,
          "get it by code");
    /* The pair under key 1 is an int array, so asking for a scalar int must not succeed. */
    CHECK(PAIRSET_GetValue(kvs, 1, VT_Int, &scalar, NULL, &error) != CT_statusOK, "another type is refused");
    CHECK(PAIRSET_PutValue(kvs, 2, 13, values, 1, &error) == CT_statusFail && error == CT_errorBadArgument,
          "a put with no type code");
    /* A zero-length array may come as a NULL pointer. */
    CHECK(PAIRSET_PutValue(kvs, 3, VT_UintArray, NULL, 0, &error) == CT_statusOK, "an empty array as no pointer");
    /* A scalar put needs a value to read, so NULL is refused, and the earlier array stays under
       key 3. */
    CHECK(PAIRSET_PutValue(kvs, 3, VT_Int, NULL, 1, &error) == CT_statusFail && error == CT_errorBadArgument,
          "no scalar");
    /* An array get needs somewhere to store the element count. */
    CHECK(PAIRSET_GetValue(kvs, 1, VT_IntArray, &got, NULL, &error) == CT_statusFail && error == CT_errorBadArgument,
          "an array get without a count");
    CHECK(PAIRSET_GetValue(kvs, 1, 13, &got, &count, &error) == CT_statusFail && error == CT_errorBadArgument,
          "a get with no type code");
    CHECK(PAIRSET_GetValue(kvs, 1, VT_Int, NULL, NULL, &error) == CT_statusFail && error == CT_errorBadArgument,
          "a get with nowhere to put the value");
    CHECK(PAIRSET_GetValue(kvs, 1, VT_IntArray, &got, &count, NULL) == CT_statusFail, "a get without an error");
    /* Keys 1 and 3 were stored; the puts under key 2 and this one under key 4 were refused, so the
       set holds 2 pairs. */
    CHECK(PAIRSET_PutValue(kvs, 4, VT_Int, values, 1, NULL) == CT_statusFail && RYNkvs_GetNumPairs(kvs) == 2,
          "a put without an error stores nothing");
    destroy(kvs);
}

/* 0x10 int 5, then 0x20 a set holding 0x30 a text: the failure can be put
 * inside the nested set. */
static CTkvs_ct sampleSet(void) {
    /* The text is last in the image, inside the nested set, so cutting a few bytes off the end
       breaks the read inside 0x20/0x30. */
    CTkvs_ct kvs = newSet();
    CTkvs_ct inner = newSet();
    CTerror error = 0;
    CTkvs_PutInt(kvs, 0x10, 5, &error);
    PAIRSET_PutStringUtf8(inner, 0x30, "nested text", &error);
    CTkvs_PutKVS(kvs, 0x20, inner, &error);
    destroy(inner);
    return kvs;
}

static void testImages(void) {
    /* Both binary forms go through the same checks. */
    const CTint forms[] = {PAIRSET_FORM_FILE, PAIRSET_FORM_MEMORY};
    size_t f;
    for (f = 0; f < 2; ++f) {
        CTkvs_ct kvs = sampleSet();
        CTkvs_ct back = newSet();
        CTbyte *image = NULL;
        size_t length = 0;
        size_t used = 0;
        CTerror error = 0;
        PAIRSET_ReadFailure detail;

        /* The image comes back in a buffer the library allocates; it is freed with
           RYNkvs_FreeBuffer below. */
        CHECK(PAIRSET_WriteImage(kvs, forms[f], &image, &length, &error) == CT_statusOK && length > 13,
              "write an image");
        /* used must equal the whole length: a complete image is consumed to its end. */
        CHECK(PAIRSET_ReadImage(back, forms[f], image, length + 0, 0, &used, &error) == CT_statusOK && used == length,
              "read it whole");
        CHECK(RYNkvs_Compare(kvs, back, &error) == 0, "the same set");
        CHECK(!PAIRSET_GetLastReadFailure(&detail), "no failure after a good read");

        /* Clears the target first so the failing read starts from an empty set. */
        CTkvs_Clear(back, &error);
        /* Cutting 3 bytes ends the image inside the text under 0x30. */
        CHECK(PAIRSET_ReadImage(back, forms[f], image, length - 3, 0, &used, &error) == CT_statusFail &&
                  error == CT_errorBadImage,
              "a cut image fails");
        CHECK(PAIRSET_GetLastReadFailure(&detail), "the failure is told");
        CHECK(detail.error == CT_errorBadImage && detail.form == forms[f] && detail.reason != NULL &&
                  detail.offset < length,
              "error, form, reason, offset");
        /* The path lists steps from the outermost: 0x20 first, then 0x30; element -1 marks a step
           that is not an array element. */
        CHECK(detail.pathLength == 2 && detail.depth == 2 && detail.path[0].key == 0x20 &&
                  detail.path[0].element == -1 && detail.path[1].key == 0x30,
              "the failure lies in 0x30 inside 0x20");

        CHECK(PAIRSET_ReadImage(back, forms[f], image, length, 0, NULL, &error) == CT_statusOK,
              "a good read again");
        /* The failure record belongs to the last read, so a good read leaves nothing to report. */
        CHECK(!PAIRSET_GetLastReadFailure(&detail), "a good read replaces the failure");
        CHECK(PAIRSET_ReadImage(back, 3, image, length, 0, NULL, &error) == CT_statusFail &&
                  error == CT_errorBadArgument,
              "no such form");
        /* The sixth argument bounds nesting; the sample's one nested set fits within 1. */
        CHECK(PAIRSET_ReadImage(back, forms[f], image, length, 1, NULL, &error) == CT_statusOK,
              "depth 1 takes one nested set");
        RYNkvs_FreeBuffer(image);
        destroy(back);
        destroy(kvs);
    }
}

/* A failure deeper than the path the library keeps: its outermost steps,
   and the whole depth. */
static void testDeepFailurePath(void) {
    /* Three times the path the library keeps, so the path must be cut short while the depth still
       counts every level. */
    const int levels = PAIRSET_READ_PATH_STEPS * 3;
    CTkvs_ct inner = newSet();
    CTkvs_ct back = newSet();
    CTbyte *image = NULL;
    size_t length = 0;
    CTerror error = 0;
    PAIRSET_ReadFailure detail;
    int level;
    CTkvs_PutInt(inner, 1, 1, &error);
    /* Wraps from the innermost out: key levels is applied first and key 1 last, so the outermost
       step is key 1, the next key 2, and so on. */
    for (level = levels; level >= 1; --level) inner = nestedIn(inner, (CTsymbol)level);
    CHECK(PAIRSET_WriteImage(inner, PAIRSET_FORM_MEMORY, &image, &length, &error) == CT_statusOK, "a deep image");
    /* The cut falls in the innermost int, below every nesting level. */
    CHECK(PAIRSET_ReadImage(back, PAIRSET_FORM_MEMORY, image, length - 3, 0, NULL, &error) == CT_statusFail,
          "cut deep inside");
    /* Only the outermost PAIRSET_READ_PATH_STEPS steps are kept, keys 1 up to
       PAIRSET_READ_PATH_STEPS, while depth reports more levels than that. */
    CHECK(PAIRSET_GetLastReadFailure(&detail) && detail.pathLength == PAIRSET_READ_PATH_STEPS &&
              detail.depth > (size_t)PAIRSET_READ_PATH_STEPS && detail.path[0].key == 1 &&
              detail.path[PAIRSET_READ_PATH_STEPS - 1].key == (CTsymbol)PAIRSET_READ_PATH_STEPS,
          "the outermost steps of a deep path, and its depth");
    RYNkvs_FreeBuffer(image);
    destroy(back);
    destroy(inner);
}

/* Each thread reads its own broken image over and over, its failure
 * nested as deep as the thread's index, and checks that it sees its own. */
struct Reader {
    /* Also fixes how deep this thread's failure lies and which key it names. */
    int index;
    /* Written only by its own thread and read by the main thread after the join. */
    int mismatches;
};

static void *readBroken(void *argument) {
    struct Reader *reader = (struct Reader *)argument;
    /* A key unique to each thread, so a record left by another thread's read can't pass the check. */
    const CTsymbol ownKey = 0x1000 + (CTsymbol)reader->index;
    CTkvs_ct kvs = newSet();
    CTbyte *image = NULL;
    size_t length = 0;
    CTerror error = 0;
    int round;
    int level;
    CTkvs_PutInt(kvs, ownKey, 1, &error);
    /* Wraps the set index times under 0x2000; for index 2 the failure path is 0x2000, 0x2000,
       0x1002, so pathLength 3. */
    for (level = 0; level < reader->index; ++level) kvs = nestedIn(kvs, 0x2000);
    /* The image is written once and read 2000 times; kvs then serves as the read target. */
    PAIRSET_WriteImage(kvs, PAIRSET_FORM_FILE, &image, &length, &error);
    for (round = 0; round < 2000; ++round) {
        PAIRSET_ReadFailure detail;
        CTkvs_Clear(kvs, &error);
        /* Cutting 2 bytes ends the image inside the innermost int under ownKey. */
        PAIRSET_ReadImage(kvs, PAIRSET_FORM_FILE, image, length - 2, 0, NULL, &error);
        if (!PAIRSET_GetLastReadFailure(&detail) || detail.error != CT_errorBadImage ||
            detail.pathLength != (size_t)reader->index + 1 || detail.path[reader->index].key != ownKey) {
            ++reader->mismatches;
        }
        /* Even-numbered threads follow with a good read, which must clear only their own record,
           mixing clears with other threads' failures. */
        if (reader->index % 2 == 0) {
            PAIRSET_ReadImage(kvs, PAIRSET_FORM_FILE, image, length, 0, NULL, &error);
            if (PAIRSET_GetLastReadFailure(&detail)) ++reader->mismatches;
        }
    }
    RYNkvs_FreeBuffer(image);
    destroy(kvs);
    return NULL;
}

static void testFailurePerThread(void) {
    /* Eight readers reach failure paths up to 8 steps long, index 7 giving 7 nested steps plus the
       own key. */
    enum { kThreads = 8 };
    pthread_t threads[kThreads];
    struct Reader readers[kThreads];
    PAIRSET_ReadFailure detail;
    CTkvs_ct kvs = sampleSet();
    CTbyte *image = NULL;
    size_t length = 0;
    CTerror error = 0;
    int i;
    PAIRSET_WriteImage(kvs, PAIRSET_FORM_MEMORY, &image, &length, &error);
    CTkvs_Clear(kvs, &error);
    /* The main thread leaves a failure of its own: 5 bytes break off before any nested set, so its
       path is empty and its offset at most 5. */
    PAIRSET_ReadImage(kvs, PAIRSET_FORM_MEMORY, image, 5, 0, NULL, &error);
    for (i = 0; i < kThreads; ++i) {
        readers[i].index = i;
        readers[i].mismatches = 0;
        /* Each thread gets a pointer into readers, which stays valid until the join below. */
        pthread_create(&threads[i], NULL, readBroken, &readers[i]);
    }
    for (i = 0; i < kThreads; ++i) {
        pthread_join(threads[i], NULL);
        CHECK(readers[i].mismatches == 0, "a thread saw another's read");
    }
    /* The main thread's record is still its own memory-form failure after all threads' reads. */
    CHECK(PAIRSET_GetLastReadFailure(&detail) && detail.form == PAIRSET_FORM_MEMORY && detail.offset <= 5 &&
              detail.pathLength == 0,
          "this thread's failure outlives the others' reads");
    RYNkvs_FreeBuffer(image);
    destroy(kvs);
}

/* Gives the permission bits, e.g. 0600, or -1 when the path cannot be stat'ed. */
static int modeOf(const char *path) {
    struct stat status;
    return stat(path, &status) == 0 ? (int)(status.st_mode & 0777) : -1;
}

/* Reads at most 63 bytes and requires an exact match, so extra bytes after the text make it fail. */
static int holds(const char *path, const char *text) {
    char buffer[64] = {0};
    FILE *stream = fopen(path, "rb");
    size_t got;
    if (stream == NULL) return 0;
    got = fread(buffer, 1, sizeof buffer - 1, stream);
    fclose(stream);
    return got == strlen(text) && memcmp(buffer, text, got) == 0;
}

static void testWriteFile(void) {
    /* mkdtemp replaces the XXXXXX in place, so dir holds the real name afterwards. */
    char dir[] = "/tmp/pairset-ext-XXXXXX";
    char file[128];
    char link[128];
    char target[128];
    CTerror error = 0;
    struct stat status;
    if (mkdtemp(dir) == NULL) {
        CHECK(0, "a scratch directory");
        return;
    }
    snprintf(file, sizeof file, "%s/secret.kvs", dir);
    snprintf(link, sizeof link, "%s/link.kvs", dir);
    CHECK(PAIRSET_WriteFileBytes(file, "first", 5, &error) == CT_statusOK && holds(file, "first"), "a new file");
    /* The mode is changed after the first write so the check below shows the replacement kept it. */
    chmod(file, 0600);
    CHECK(PAIRSET_WriteFileBytes(file, "second", 6, &error) == CT_statusOK && holds(file, "second"), "replaced");
    CHECK(modeOf(file) == 0600, "the mode of the file it replaced");
    /* The relative target is resolved from the link's own folder, so it names the file above. */
    CHECK(symlink("secret.kvs", link) == 0, "make a link");
    CHECK(PAIRSET_WriteFileBytes(link, "third", 5, &error) == CT_statusOK && holds(file, "third"),
          "through a link, its target is written");
    /* lstat looks at the link itself: writing through it must not replace it with a plain file. */
    CHECK(lstat(link, &status) == 0 && S_ISLNK(status.st_mode), "the link stays a link");
    CHECK(PAIRSET_WriteFileBytes(NULL, "x", 1, &error) == CT_statusFail && error == CT_errorBadArgument, "no name");
    /* A path under folders that don't exist, so opening must fail. */
    snprintf(target, sizeof target, "%s/no/such/dir", dir);
    CHECK(PAIRSET_WriteFileBytes(target, "x", 1, &error) == CT_statusFail && error == CT_errorOpenFailed,
          "a folder that does not exist");
    {
        /* The streamed file image is the image as bytes, through the link too. */
        CTkvs_ct kvs = sampleSet();
        CTbyte *image = NULL;
        size_t length = 0;
        char content[256];
        FILE *stream;
        CHECK(PAIRSET_WriteImageFile(kvs, link, &error) == CT_statusOK, "stream an image to a file");
        CHECK(lstat(link, &status) == 0 && S_ISLNK(status.st_mode) && modeOf(file) == 0600, "link and mode kept");
        PAIRSET_WriteImage(kvs, PAIRSET_FORM_FILE, &image, &length, &error);
        stream = fopen(file, "rb");
        /* length < sizeof content makes sure a single fread holds the whole file; fread returns
           length only if the file has exactly that many bytes. */
        CHECK(stream != NULL && length < sizeof content && fread(content, 1, sizeof content, stream) == length &&
                  memcmp(content, image, length) == 0,
              "the same bytes as the image in memory");
        if (stream != NULL) fclose(stream);
        /* A handle value never returned by CTkvs_Create. */
        CHECK(PAIRSET_WriteImageFile(0xBAD, file, &error) == CT_statusFail && error == CT_errorBadKVS, "no such set");
        CHECK(PAIRSET_WriteImageFile(kvs, target, &error) == CT_statusFail && error == CT_errorOpenFailed,
              "no such folder");
        RYNkvs_FreeBuffer(image);
        destroy(kvs);
    }
    /* The link and the file go before rmdir, which removes only an empty folder. */
    unlink(link);
    unlink(file);
    rmdir(dir);
}

static void testSecret(void) {
    /* Only the key value named by the check is tested as secret, next to two that are not. */
    CHECK(PAIRSET_IsSecretKey(0x0A46706Du), "the authentication password's key is secret");
    CHECK(!PAIRSET_IsSecretKey(0x1234u) && !PAIRSET_IsSecretKey(0), "other keys are not");
    CHECK(strcmp(PAIRSET_MASKED_TEXT, "********") == 0, "the mask text");
}

/* The JSON form from C: the sample set there and back, and a refusal's
   detail with the image reads' record. */
static void testJson(void) {
    /* A VT_Uint holding -1, nested under key 4, so the refusal lies two steps deep. */
    static const char refused[] = "[{\"key\": 4, \"type\": \"VT_Kvs\", \"value\": "
                                  "[{\"key\": 9, \"type\": \"VT_Uint\", \"value\": -1}]}]";
    CTkvs_ct kvs = sampleSet();
    CTkvs_ct back = newSet();
    CTerror error = CT_errorNone;
    PAIRSET_ReadFailure detail;
    char *json = NULL;
    char *again = NULL;
    size_t length = 0;
    size_t againLength = 0;
    /* The length excludes the zero terminator and counts the final newline. */
    CHECK(PAIRSET_WriteJson(kvs, &json, &length, &error) == CT_statusOK && json != NULL &&
              strlen(json) == length && json[length - 1] == '\n',
          "the set's JSON, NUL-terminated, ending in a newline");
    CHECK(PAIRSET_ReadJson(back, json, length, &error) == CT_statusOK && error == CT_errorNone, "read it back");
    CHECK(RYNkvs_Compare(kvs, back, &error) == 0, "the same set");
    CHECK(!PAIRSET_GetLastReadFailure(&detail), "no failure after a good read");
    /* Writing the read-back set gives the identical bytes, so reading and writing JSON loses
       nothing for this set. */
    CHECK(PAIRSET_WriteJson(back, &again, &againLength, &error) == CT_statusOK && againLength == length &&
              memcmp(json, again, length) == 0,
          "the same JSON again");
    RYNkvs_FreeBuffer((CTbyte *)json);
    RYNkvs_FreeBuffer((CTbyte *)again);

    /* sizeof refused - 1 passes the text without its zero terminator. */
    CHECK(PAIRSET_ReadJson(back, refused, sizeof refused - 1, &error) == CT_statusFail && error == CT_errorBadImage,
          "a negative VT_Uint is refused");
    CHECK(PAIRSET_GetLastReadFailure(&detail), "the failure is told");
    /* JSON refusals use the same per-thread record as image reads; the reason names the key path,
       the value and the VT_Uint range. */
    CHECK(detail.form == PAIRSET_FORM_JSON && detail.error == CT_errorBadImage &&
              strcmp(detail.reason, "0x00000004/0x00000009: value -1 out of range 0 to 4294967295") == 0 &&
              detail.pathLength == 2 && detail.path[0].key == 4 && detail.path[1].key == 9 &&
              detail.path[1].element == -1 && detail.offset > 80 && detail.offset <= sizeof refused - 1,
          "reason, key path and offset");
    destroy(back);
    destroy(kvs);
}

int main(void) {
    testVersion();
    testUtf8Puts();
    testUtf16Put();
    testUtf8Get();
    testTypedAccess();
    testImages();
    testDeepFailurePath();
    testFailurePerThread();
    testWriteFile();
    testSecret();
    testJson();
    /* Every test destroys the sets it made, so a leak anywhere leaves this count above zero. */
    CHECK(RYNkvs_GetNumKVS() == 0, "no set left alive");
    /* A nonzero exit status marks the run failed; the ok line prints only when no check failed. */
    if (failures != 0) return 1;
    printf("pairset_ext.h: ok\n");
    return 0;
}
