// SPDX-License-Identifier: MIT
/**
 * @file pairset_ext.h
 * @brief pairset's own extensions: what a tool needs to look into images
 * and sets without the library's internals.
 *
 * Every name here starts with PAIRSET_ and is pairset's own, beside the
 * interface of pairset.h, which it does not change. Include this header
 * after, or instead of, pairset.h; it compiles as C and as C++.
 *
 * Thread rules: every function may be called from any thread. Functions
 * that take a set lock it as the typed puts and gets of pairset.h do. The
 * read failure detail is kept per thread.
 */
#ifndef PAIRSET_EXT_H
#define PAIRSET_EXT_H

#include <stddef.h>
#include <stdint.h>

#include "pairset.h"

#ifdef __cplusplus
extern "C" {
#endif

/**
 * @defgroup pairset_ext Extensions (PAIRSET_*)
 * @brief pairset's own calls beside the S.100 interface (pairset_ext.h):
 * the running version, text puts and a get of a known width, any type by
 * its code, images as bytes and where a read failed, the safe file writer,
 * the secret's key.
 *
 * Include pairset_ext.h; every name starts with PAIRSET_. Every function may
 * be called from any thread; those that take a set lock take it as the
 * typed puts and gets do.
 * @{
 */

/* ---- Version ------------------------------------------------------------ */

/**
 * @brief The version of the library that is running, "MAJOR.MINOR.PATCH".
 *
 * PAIRSET_VERSION_STRING in pairset_version.h is the version a program was
 * built against; this is the one it runs with.
 *
 * @return A static text, never NULL, valid for the life of the process.
 */
PAIRSET_API const char *PAIRSET_Version(void);

/* ---- Text puts of a known width ----------------------------------------- */

/**
 * @brief Stores 16-bit text under key as a VT_String value, unchanged.
 *
 * Unlike CTkvs_PutString, which takes a text whose first unit is 0x80 or
 * above for narrow multibyte text, this never guesses: every unit is kept
 * as given, unpaired surrogates too. No locale is used.
 *
 * @param kvs   The set.
 * @param key   The key; an existing pair of any type is replaced.
 * @param text  Zero-terminated 16-bit text, copied; NULL stores a pair
 *              without text, as CTkvs_PutString does.
 * @param error Receives CT_errorNone, or CT_errorBadKVS (no such set),
 *              CT_errorBadKey (a key no pair may have),
 *              CT_errorNoStringMemory or CT_errorNoMemory.
 * @return CT_statusOK; CT_statusWarning for a key no pair may have, as
 *         CTkvs_PutString answers; otherwise CT_statusFail (error says why;
 *         the set is unchanged). CT_statusFail without a code when error is
 *         NULL.
 */
PAIRSET_API CTstatus PAIRSET_PutStringUtf16(CTkvs_ct kvs, CTsymbol key, const CTchar *text, CTerror *error);

/**
 * @brief Stores UTF-8 text under key as a VT_String value, converted to
 * 16-bit units (surrogate pairs above U+FFFF), whatever the C locale.
 *
 * @param kvs   The set.
 * @param key   The key; an existing pair of any type is replaced.
 * @param text  Zero-terminated UTF-8 text, copied; NULL stores a pair
 *              without text.
 * @param error Receives CT_errorNone, or CT_errorInvalidValue (the text is
 *              not well-formed UTF-8: overlong forms and encoded surrogates
 *              are refused), or an error of PAIRSET_PutStringUtf16.
 * @return As PAIRSET_PutStringUtf16; CT_statusFail for text that is not
 *         UTF-8 (the set is unchanged).
 */
PAIRSET_API CTstatus PAIRSET_PutStringUtf8(CTkvs_ct kvs, CTsymbol key, const char *text, CTerror *error);

/**
 * @brief Copies the text (VT_String) stored under key into buffer as
 * zero-terminated UTF-8 (a surrogate pair becomes one 4-byte character),
 * whatever the C locale.
 *
 * Ask for the size first with a NULL buffer and size 0: length then
 * receives the bytes the text takes, without its terminating zero, and the
 * buffer needs one byte more. A pair put without text reads as "".
 *
 * @code
 * size_t length = 0;
 * PAIRSET_GetStringUtf8(kvs, key, NULL, 0, &length, &error);
 * char *text = malloc(length + 1);
 * PAIRSET_GetStringUtf8(kvs, key, text, length + 1, &length, &error);
 * @endcode
 *
 * @param kvs         The set.
 * @param key         The key.
 * @param[out] buffer Receives the text and its terminating zero; may be
 *                    NULL when size is 0. Untouched on any failure.
 * @param size        Bytes at buffer.
 * @param[out] length Receives the text's length in bytes without the
 *                    terminating zero, also when the buffer is too small;
 *                    0 on any other failure. May be NULL.
 * @param[out] error  Receives CT_errorNone, or CT_errorBadKVS (no such
 *                    set), CT_errorKeyAbsent (no text under key),
 *                    CT_errorBadArgument (a buffer too small for the text
 *                    and its zero, or NULL with a size), CT_errorInvalidValue
 *                    (the text holds an unpaired surrogate, which UTF-8
 *                    cannot carry: CTkvs_GetString hands out its units).
 * @return CT_statusOK (a size query included); CT_statusWarning for
 *         CT_errorKeyAbsent, as CTkvs_GetString answers; otherwise
 *         CT_statusFail. CT_statusFail without a code when error is NULL.
 *
 * Takes no lock, as CTkvs_GetString: a thread that changes the pair at the
 * same time must be kept apart by the caller, and the text may change
 * between a size query and the copy.
 */
PAIRSET_API CTstatus PAIRSET_GetStringUtf8(CTkvs_ct kvs, CTsymbol key, char *buffer, size_t size, size_t *length,
                                           CTerror *error);

/* ---- Any type by its code ----------------------------------------------- */

/** How the value of a type lies in memory (PAIRSET_TypeInfo::kind). */
typedef enum PAIRSET_ValueKind {
    PAIRSET_KindScalar = 0,      /**< one element of elementWidth bytes */
    PAIRSET_KindRange = 1,       /**< one CTirange */
    PAIRSET_KindNestedSet = 2,   /**< one CTkvs_ct */
    PAIRSET_KindString = 3,      /**< one CTstring (may be NULL) */
    PAIRSET_KindArray = 4,       /**< count elements of elementWidth bytes */
    PAIRSET_KindSetArray = 5,    /**< count CTkvs_ct, 0 for no set */
    PAIRSET_KindStringArray = 6  /**< count CTstring, NULL allowed */
} PAIRSET_ValueKind;

/** What the library knows of one type code. */
typedef struct PAIRSET_TypeInfo {
    CTint code;            /**< the type code asked for */
    const char *name;      /**< "VT_Int"; static */
    CTuint elementWidth;   /**< bytes of one element in a value buffer (1, 2, 4, 8 or a pointer) */
    PAIRSET_ValueKind kind; /**< how a value of the type is laid out (see PAIRSET_ValueKind) */
} PAIRSET_TypeInfo;

/**
 * @brief Describes a type code.
 *
 * @param code A number that may be a type code (KvsType).
 * @param info Receives the description; untouched when the code is no type.
 * @return CT_boolTrue for a type code, CT_boolFalse for any other number or
 *         a NULL info.
 */
PAIRSET_API CTbool PAIRSET_GetTypeInfo(CTint code, PAIRSET_TypeInfo *info);

/**
 * @brief Gets the value of the pair under key, whatever its type, as the
 * typed get of that type does.
 *
 * @param kvs   The set.
 * @param key   The key.
 * @param code  The pair's type code (CTkvs_GetType tells it).
 * @param value Points at: a variable of the element's width (scalars), a
 *              CTirange, a CTstring, a CTkvs_ct, or for arrays an element
 *              pointer that receives the stored elements. Never NULL.
 * @param count Receives the element count of an array (never NULL then);
 *              may be NULL for any other kind.
 * @param error Receives CT_errorNone, CT_errorBadArgument (a code that is
 *              no type, a NULL value or array count) or the typed get's
 *              error (CT_errorKeyAbsent, CT_errorBadKVS, the pair's type
 *              differing...).
 * @return CT_statusOK or the typed get's status.
 *
 * What a text, array or set value points at belongs to the set: valid until
 * the pair is replaced or removed, or the set is cleared or destroyed.
 */
PAIRSET_API CTstatus PAIRSET_GetValue(CTkvs_ct kvs, CTsymbol key, CTint code, void *value, CTint *count,
                                      CTerror *error);

/**
 * @brief Puts a value of any type under key, as the typed put of that type
 * does, except that texts are always 16-bit (never taken for narrow text).
 *
 * @param kvs   The set.
 * @param key   The key; an existing pair is replaced.
 * @param code  The type code; VT_Error is stored as VT_Symbol, as
 *              CTkvs_PutError does.
 * @param value Points at: one scalar of the element's width, a CTirange,
 *              a zero-terminated 16-bit text (VT_String; NULL for none),
 *              a CTkvs_ct (VT_Kvs: the set is copied), or count elements
 *              (arrays; texts and sets given by pointer and handle, copied).
 * @param count The element count of an array; 1 otherwise.
 * @param error Receives CT_errorNone or the typed put's error
 *              (CT_errorBadArgument also for a code that is no type).
 * @return CT_statusOK or the typed put's status.
 */
PAIRSET_API CTstatus PAIRSET_PutValue(CTkvs_ct kvs, CTsymbol key, CTint code, const void *value, CTint count,
                                      CTerror *error);

/* ---- Images as bytes ---------------------------------------------------- */

/** The file image, as CTkvs_WriteFile writes it. */
#define PAIRSET_FORM_FILE 1
/** The memory image without its envelope (start mark, length, end mark):
 * what RYNkvs_ReadFromMemory takes. */
#define PAIRSET_FORM_MEMORY 2

/**
 * @brief Reads one image from bytes into the set, merging as
 * RYNkvs_ReadFromMemory does.
 *
 * Pairs read before a failure stay in the set. On failure
 * PAIRSET_GetLastReadFailure tells where and why the read stopped.
 *
 * @param kvs      The set.
 * @param form     PAIRSET_FORM_FILE or PAIRSET_FORM_MEMORY.
 * @param bytes    The image; bytes after it are not read.
 * @param length   Bytes at bytes.
 * @param maxDepth Nested images deeper than this are refused as a bad
 *                 image (for callers that walk sets by recursion); 0 for
 *                 any depth the image holds.
 * @param used     Receives the bytes read, up to where a failed read
 *                 stopped; may be NULL.
 * @param error    Receives CT_errorNone, or CT_errorBadArgument (a form or
 *                 depth that is no such thing, NULL bytes with a length),
 *                 CT_errorBadKVS, or the reader's error (CT_errorBadImage,
 *                 CT_errorBadFileHeader, CT_errorNoMemory...).
 * @return CT_statusOK, or CT_statusFail.
 */
PAIRSET_API CTstatus PAIRSET_ReadImage(CTkvs_ct kvs, CTint form, const CTbyte *bytes, size_t length, CTint maxDepth,
                                       size_t *used, CTerror *error);

/**
 * @brief Writes the image of the set into a new buffer.
 *
 * @param kvs    The set.
 * @param form   PAIRSET_FORM_FILE or PAIRSET_FORM_MEMORY (the memory image
 *               without envelope; RYNkvs_WriteToMemory gives the envelope).
 * @param bytes  Receives the buffer, to be freed with RYNkvs_FreeBuffer;
 *               NULL on failure.
 * @param length Receives the image's length in bytes.
 * @param error  Receives CT_errorNone, or CT_errorBadArgument (NULL
 *               outputs, no such form), CT_errorBadKVS or CT_errorNoMemory.
 * @return CT_statusOK, or CT_statusFail.
 */
PAIRSET_API CTstatus PAIRSET_WriteImage(CTkvs_ct kvs, CTint form, CTbyte **bytes, size_t *length, CTerror *error);

/** One step of a key path: a record's key, and the element of a set array
 * being read (-1 otherwise). */
typedef struct PAIRSET_PathStep {
    CTsymbol key;   /**< the key of the record being read at this level */
    CTint element;  /**< the element of the set array being read, -1 for a single value */
} PAIRSET_PathStep;

/** The most steps of a failure's key path that PAIRSET_GetLastReadFailure
 * tells: the outermost ones, enough for any message. */
#define PAIRSET_READ_PATH_STEPS 64

/** Where and why the last image read on a thread stopped. */
typedef struct PAIRSET_ReadFailure {
    CTerror error;       /**< the error the read reported */
    CTint form;          /**< PAIRSET_FORM_FILE, PAIRSET_FORM_MEMORY or PAIRSET_FORM_JSON */
    const char *reason;  /**< a short English text; static for images; for the JSON form
                              "place: why", valid as path is (a text longer than 2047
                              bytes loses the middle of its place, marked "...") */
    uint64_t offset;     /**< of the field or record, from the image's first byte */
    const PAIRSET_PathStep *path;  /**< the records from the top-level image down to the one
                                        that failed, outermost first, at most
                                        PAIRSET_READ_PATH_STEPS of them; NULL when pathLength is 0 */
    size_t pathLength;   /**< steps at path; 0 when no record was being read */
    size_t depth;        /**< records enclosing the failure: more than pathLength when the
                              path was cut after its outermost PAIRSET_READ_PATH_STEPS steps */
} PAIRSET_ReadFailure;

/**
 * @brief Tells where and why the last image read on this thread stopped.
 *
 * Every read of an image's bytes (PAIRSET_ReadImage, CTkvs_ReadFile,
 * RYNkvs_ReadFromMemory and the KVSet reads) and of the JSON form
 * (PAIRSET_ReadJson, PAIRSET_ReadJsonStream, PAIRSET_PutValueJson) replaces what this tells; a
 * read that stops before the bytes (no such set, a file that cannot be
 * opened) does not. Each thread sees only its own reads.
 *
 * @param detail Receives the detail when the last read failed.
 * @return CT_boolTrue when the last read on this thread failed and detail
 *         was filled; CT_boolFalse when it succeeded, when none was made,
 *         or for a NULL detail.
 *
 * detail->path stays valid until the next read on this thread, or the
 * thread's end.
 */
PAIRSET_API CTbool PAIRSET_GetLastReadFailure(PAIRSET_ReadFailure *detail);

/* ---- Walking an image in place ------------------------------------------ */

/*
 * A receiver that only reads an image's values need not make a set of it.
 * PAIRSET_WalkImage checks the whole image once, exactly as
 * PAIRSET_ReadImage would read it; after that, the walk functions hand out
 * the pairs in the image's order and read every value where it lies, in
 * the caller's bytes: nothing is allocated and no set is made.
 *
 * The walk shows what a set read from the same bytes would hold, pair by
 * pair: records with a number that is no type code, and in a file image
 * records whose put the reader would refuse (an empty array of a type that
 * must not be empty, the key CT_kvsFirstPair), are passed over. A key that
 * comes twice in an image is shown twice; a set read from the image keeps
 * the later value.
 *
 * Values in the image are little-endian and unaligned; the element and text
 * functions below read them on any host. The pointers a walk hands out
 * point into the caller's bytes, stay valid as long as those bytes do and
 * are unchanged, and are for those functions (or for a caller that reads
 * the image's own layout), never for use as arrays of the value type.
 *
 * Thread rules: a walker touches nothing but the caller's bytes and itself.
 * Any number of walkers may walk the same bytes on any threads at once; one
 * walker is used by one thread at a time.
 *
 * Cost: a walk reads each value once. Going on past a nested set (to the
 * pair after it, or the next element of a set array) reads through the
 * nested image once more, without its values; when nested images lie more
 * than 32 levels deep that pass takes memory for its levels. A caller who
 * walks down into a nested set and never on past it pays nothing more.
 */

/** Where a walk is: a set's pairs, or the elements of a string or set
 * array. Filled by PAIRSET_WalkImage and the walk functions; copy it
 * freely (a copy walks on from the same place). Its fields are private. */
typedef struct PAIRSET_ImageWalker {
    const CTbyte *bytes_;  /**< private: the image's first byte */
    size_t position_;      /**< private: the next record or element, from bytes_ */
    CTint left_;           /**< private: pairs or elements not yet handed out */
    CTint form_;           /**< private: PAIRSET_FORM_FILE or PAIRSET_FORM_MEMORY */
    CTint code_;           /**< private: VT_Kvs for a set's pairs, else the array's type code */
    CTint handedOut_;      /**< private: 1 when the nested image at position_ was handed out */
} PAIRSET_ImageWalker;

/** A text in an image: `units` 4-byte little-endian slots, each holding one
 * 16-bit unit in its low half, the terminating zero unit included. */
typedef struct PAIRSET_ImageText {
    const CTbyte *slots; /**< the first slot, in the caller's bytes */
    CTint units;         /**< slots at slots; 0 for no text (a null string) */
} PAIRSET_ImageText;

/** One pair of an image, as PAIRSET_WalkNext hands it out. Only the
 * members that the type code names are filled. */
typedef struct PAIRSET_ImagePair {
    CTsymbol key;    /**< the pair's key */
    CTint code;      /**< the type code as in the image (VT_Error stays 27,
                          where a set keeps the value as VT_Symbol) */
    CTint count;     /**< 1 for a scalar, a string or a nested set, 2 for
                          VT_Irange, the element count of an array */
    CTint form;      /**< the image's form, PAIRSET_FORM_FILE or PAIRSET_FORM_MEMORY */
    CTuint scalar;   /**< a scalar's value; VT_Char: the 16-bit character */
    CTirange range;  /**< VT_Irange: the range */
    PAIRSET_ImageText text;  /**< VT_String: the text */
    const CTbyte *units;     /**< fixed-width arrays: where the first element's
                                  record begins; read with PAIRSET_ImageElements */
    PAIRSET_ImageWalker nested; /**< VT_Kvs: the nested set's pairs (PAIRSET_WalkNext);
                                     VT_StringArray: its texts (PAIRSET_WalkNextText);
                                     VT_KvsArray: its sets (PAIRSET_WalkNextSet) */
} PAIRSET_ImagePair;

/**
 * @brief Checks an image as PAIRSET_ReadImage reads it and, when the
 * image is sound, starts a walk of its pairs.
 *
 * Every check of the readers is made (header text, every count and field
 * against the bytes, nesting depth, the values the typed puts would
 * refuse), and a failure is reported with the same error, and the same
 * detail through PAIRSET_GetLastReadFailure, as a read of the same bytes
 * into an empty set would report. The image is checked once: the walk
 * functions then never fail on it.
 *
 * @param form     PAIRSET_FORM_FILE or PAIRSET_FORM_MEMORY.
 * @param bytes    The image; bytes after it are not read. They must stay
 *                 unchanged while the walk and whatever it handed out are
 *                 used.
 * @param length   Bytes at bytes.
 * @param maxDepth Nested images deeper than this are refused as a bad
 *                 image; 0 for any depth.
 * @param walker   Receives the walk of the top-level set's pairs; left
 *                 with no pairs on failure.
 * @param used     Receives the bytes the image takes, or those checked up
 *                 to a failure; may be NULL.
 * @param error    Receives CT_errorNone, CT_errorBadArgument (a NULL
 *                 walker, a form or depth that is no such thing, NULL bytes
 *                 with a length), or the error the reader would report
 *                 (CT_errorBadImage, CT_errorBadFileHeader,
 *                 CT_errorBadArgument or CT_errorBadKey for a value the puts
 *                 refuse, CT_errorNoMemory for a failing set array of a
 *                 memory image or when the nesting is too deep for the
 *                 memory left).
 * @return CT_statusOK, or CT_statusFail (without a code when error is NULL).
 */
PAIRSET_API CTstatus PAIRSET_WalkImage(CTint form, const CTbyte *bytes, size_t length, CTint maxDepth,
                                       PAIRSET_ImageWalker *walker, size_t *used, CTerror *error);

/**
 * @brief Hands out the next pair of a set's walk.
 *
 * @param walker A walk of a set's pairs: from PAIRSET_WalkImage, a
 *               VT_Kvs pair's nested walker, or PAIRSET_WalkNextSet.
 * @param pair   Receives the pair: the members its type code names (the
 *               others keep what they held); unspecified on failure.
 * @param error  Receives CT_errorNone, CT_errorNoMorePairs after the last
 *               pair, CT_errorBadArgument (NULL pointers, a walker of an
 *               array's elements), CT_errorNoMemory (no memory to pass over
 *               a nested image more than 32 levels deep; the walker stays
 *               where it was).
 * @return CT_statusOK with the pair, otherwise CT_statusFail.
 */
PAIRSET_API CTstatus PAIRSET_WalkNext(PAIRSET_ImageWalker *walker, PAIRSET_ImagePair *pair, CTerror *error);

/**
 * @brief Hands out the next text of a VT_StringArray pair's elements.
 *
 * @param elements The pair's nested walker.
 * @param text     Receives the text; units 0 for a null element.
 * @param error    Receives CT_errorNone, CT_errorNoMorePairs after the last
 *                 element, CT_errorBadArgument (NULL pointers, a walker of
 *                 something else).
 * @return CT_statusOK with the text, otherwise CT_statusFail.
 */
PAIRSET_API CTstatus PAIRSET_WalkNextText(PAIRSET_ImageWalker *elements, PAIRSET_ImageText *text, CTerror *error);

/**
 * @brief Hands out the next element of a VT_KvsArray pair.
 *
 * @param elements The pair's nested walker.
 * @param set      Receives the walk of the element's pairs (walk it with
 *                 PAIRSET_WalkNext); no pairs for an element that holds no
 *                 set.
 * @param isSet    Receives CT_boolTrue for a set, CT_boolFalse for an
 *                 element that holds none; may be NULL.
 * @param error    As PAIRSET_WalkNext.
 * @return CT_statusOK with the element, otherwise CT_statusFail.
 */
PAIRSET_API CTstatus PAIRSET_WalkNextSet(PAIRSET_ImageWalker *elements, PAIRSET_ImageWalker *set, CTbool *isSet,
                                         CTerror *error);

/**
 * @brief Copies elements of a fixed-width array pair out of the image, in
 * the form the typed gets hand out (elements of the type's width, in the
 * host's order).
 *
 * @param pair     A pair of a fixed-width array type (VT_IntArray,
 *                 VT_ByteArray, VT_IrangeArray...).
 * @param first    The first element to copy.
 * @param count    How many to copy.
 * @param elements Receives count elements of the type's width
 *                 (PAIRSET_GetTypeInfo); any alignment.
 * @return CT_boolTrue; CT_boolFalse (nothing copied) for another type,
 *         elements out of the pair's range, or NULL pointers.
 */
PAIRSET_API CTbool PAIRSET_ImageElements(const PAIRSET_ImagePair *pair, CTint first, CTint count, void *elements);

/**
 * @brief Copies a text out of the image as a set stores it: its units up
 * to the first zero unit, then a zero unit.
 *
 * @param text     The text.
 * @param out      Receives up to capacity units, the last one zero; may be
 *                 NULL when capacity is 0.
 * @param capacity Units at out.
 * @return The text's length in units without its terminator (as much room
 *         as it needs is that plus one); 0 for no text, which writes an
 *         empty text. Shorter room gets the text cut short.
 */
PAIRSET_API size_t PAIRSET_ImageTextCopy(const PAIRSET_ImageText *text, CTchar *out, size_t capacity);

/* ---- The JSON form ------------------------------------------------------ */

/*
 * A set's JSON form keeps every type: the set is an array of pair objects in
 * list order, {"key": 4660, "name": "kCpaKey", "type": "VT_Int", "value": 7}
 * ("name" only where the lexicon knows the key; a reader checks it). Values:
 * 4-byte scalars and VT_Char a number (VT_Int and VT_Bool signed, the rest
 * unsigned, a char its 16-bit unit); VT_Irange {"lower": L, "upper": U};
 * VT_String null, a string, or {"units": [...]} for 16-bit text holding an
 * unpaired surrogate; VT_ByteArray a string of two hex digits per byte;
 * other arrays an array of their elements; VT_Kvs a set; VT_KvsArray an
 * array of sets and nulls. docs/guides/json-form.md tells it in full.
 *
 * Sets nested more than PAIRSET_JSON_MAX_NESTING deep are refused by the
 * readers, and by the writers (CT_errorBadArgument), which write by
 * recursion.
 * The readers put pairs into their sets as the text is parsed, so the
 * memory they take is that of the sets built, not of a tree of the text.
 */

/** The JSON form (PAIRSET_ReadFailure::form of a failed JSON read). */
#define PAIRSET_FORM_JSON 3

/** The deepest nesting of sets the JSON readers take. */
#define PAIRSET_JSON_MAX_NESTING 500

/**
 * @brief The set's JSON form, exactly as `kvs json` prints it: UTF-8, one
 * pair a line, nested sets indented by two spaces a level, ending in a
 * newline.
 *
 * Walks the set with its cursor, as the image writers do: no other thread
 * may walk or change the set meanwhile.
 *
 * @param kvs    The set.
 * @param json   Receives a new NUL-terminated buffer, to be freed with
 *               RYNkvs_FreeBuffer (cast to CTbyte *); NULL on failure.
 * @param length Receives the form's length in bytes, without the NUL.
 * @param error  Receives CT_errorNone, or CT_errorBadArgument (NULL
 *               outputs, sets nested more than PAIRSET_JSON_MAX_NESTING
 *               deep), CT_errorBadKVS (no such set, or a nested set gone) or
 *               CT_errorNoMemory.
 * @return CT_statusOK, or CT_statusFail.
 */
PAIRSET_API CTstatus PAIRSET_WriteJson(CTkvs_ct kvs, char **json, size_t *length, CTerror *error);

/**
 * @brief The JSON form of the value under key alone, as `kvs get` prints it
 * (without the newline): a nested set as PAIRSET_WriteJson writes it, but
 * without its final newline.
 *
 * @param kvs    The set.
 * @param key    The key.
 * @param json   Receives a new NUL-terminated buffer, to be freed with
 *               RYNkvs_FreeBuffer (cast to CTbyte *); NULL on failure.
 * @param length Receives its length in bytes, without the NUL.
 * @param error  Receives CT_errorNone, or CT_errorBadArgument (NULL
 *               outputs), CT_errorKeyAbsent, CT_errorBadKVS or
 *               CT_errorNoMemory.
 * @return CT_statusOK; CT_statusWarning for a key the set does not hold, as
 *         CTkvs_GetType answers; otherwise CT_statusFail.
 */
PAIRSET_API CTstatus PAIRSET_WriteValueJson(CTkvs_ct kvs, CTsymbol key, char **json, size_t *length, CTerror *error);

/**
 * @brief Reads a JSON form into the set, merging as the image readers do: a
 * pair replaces the set's pair of the same key; pairs put before a failure
 * stay.
 *
 * The text is one JSON array (whitespace around it allowed); a key given
 * twice in one set, an object naming a member twice, an unknown member, a
 * value out of its type's range, a name that is not the lexicon's name of
 * the key are refused. On failure PAIRSET_GetLastReadFailure tells, with
 * form PAIRSET_FORM_JSON, the reason (the place in the form and why, as
 * `kvs from-json` prints it; a secret's value is never quoted), the offset
 * (the bytes read when the reader stopped, just after the token that broke
 * the form) and the key path of the pairs enclosing the failure.
 *
 * @param kvs    The set.
 * @param json   The UTF-8 text; need not end in a NUL.
 * @param length Bytes at json.
 * @param error  Receives CT_errorNone, or CT_errorBadArgument (NULL json
 *               with a length), CT_errorBadKVS (no such set), CT_errorBadImage
 *               (the text is no JSON form of a set), the error of a put that
 *               refuses a value (CT_errorBadKey for key 0, say),
 *               CT_errorNoMemory.
 * @return CT_statusOK, or CT_statusFail.
 */
PAIRSET_API CTstatus PAIRSET_ReadJson(CTkvs_ct kvs, const char *json, size_t length, CTerror *error);

/**
 * @brief Gives the next bytes of a text to PAIRSET_ReadJsonStream.
 *
 * @param context  The caller's context, as given to PAIRSET_ReadJsonStream.
 * @param buffer   Where to put the bytes.
 * @param capacity Bytes at buffer.
 * @return The bytes put at buffer (at most capacity); 0 at the end of the
 *         text, or to stop (a read error the caller then reports itself).
 */
typedef size_t (*PAIRSET_JsonReader)(void *context, char *buffer, size_t capacity);

/**
 * @brief PAIRSET_ReadJson on a text given in pieces (a file, a pipe): never
 * held whole. Reads until the reader gives 0, or the form is refused.
 *
 * @param kvs     The set.
 * @param reader  Called, on the caller's thread, for the next bytes.
 * @param context Handed to reader.
 * @param error   Receives what PAIRSET_ReadJson's would; CT_errorBadArgument
 *                also for a NULL reader.
 * @return CT_statusOK, or CT_statusFail.
 */
PAIRSET_API CTstatus PAIRSET_ReadJsonStream(CTkvs_ct kvs, PAIRSET_JsonReader reader, void *context, CTerror *error);

/**
 * @brief Puts one value given in the JSON form under key, as `kvs set`
 * does: the value of a pair object, for the type code given.
 *
 * On failure PAIRSET_GetLastReadFailure tells the reason (form
 * PAIRSET_FORM_JSON, offset 0, no key path): "the value: not JSON: ..." for
 * text that is no JSON, else place and why.
 *
 * @param kvs    The set.
 * @param key    The key; an existing pair of any type is replaced.
 * @param code   The type code (VT_Error is refused: give VT_Symbol).
 * @param json   The value's UTF-8 text; need not end in a NUL.
 * @param length Bytes at json.
 * @param place  How a refusal names the value (a key path, say); NULL for
 *               the key's lexicon name, or its hexadecimal form.
 * @param error  Receives CT_errorNone, or CT_errorBadArgument (a code that is
 *               no type, NULL json with a length), CT_errorBadKVS,
 *               CT_errorBadImage (the value is no JSON, or not one of the
 *               type), the put's error, CT_errorNoMemory.
 * @return CT_statusOK, or CT_statusFail (the set is unchanged).
 */
PAIRSET_API CTstatus PAIRSET_PutValueJson(CTkvs_ct kvs, CTsymbol key, CTint code, const char *json, size_t length,
                                          const char *place, CTerror *error);

/* ---- Files -------------------------------------------------------------- */

/**
 * @brief Writes bytes as the whole content of a file, as CTkvs_WriteFile
 * writes an image: never leaving a damaged file under the name.
 *
 * A regular file is written to a new, uniquely named file beside it,
 * flushed to the disk and renamed over it: it keeps its permissions (and
 * its owner where the process may give it back), and a symbolic link keeps
 * pointing at the file it names, which is the one replaced. A file that no
 * new file can stand in for is rewritten in place, in the steps and with
 * the lock that CTkvs_WriteFile describes: a full disk fails before the
 * file changes, a crash leaves the old content, the new, or a file that
 * begins with "PAIRSET BUSY" beside a copy of the old content
 * (".<base name>.pairset-old-XXXXXX"). A device or pipe is written
 * directly. On failure the old file is left as it was (for a file written
 * in place: unless even putting its old content back fails; the file then
 * begins with "PAIRSET BUSY" and the copy is kept).
 *
 * Locks: a program that reads a file that this library may write in place
 * takes the shared lock CTkvs_ReadFile takes, for as long as it reads:
 * fcntl(F_OFD_SETLKW, F_RDLCK) over the whole file on Linux (flock(LOCK_SH)
 * where the kernel has no open-file locks), LockFileEx without
 * LOCKFILE_EXCLUSIVE_LOCK on the one byte at offset 0x7FFFFFF000000000 on
 * Windows.
 *
 * @param path   The file's name, as the C library's fopen takes it.
 * @param bytes  The content; may be NULL when length is 0.
 * @param length Bytes to write.
 * @param error  Receives CT_errorNone, or CT_errorBadArgument (NULL path,
 *               NULL bytes with a length), CT_errorOpenFailed (the file
 *               cannot be made or written), CT_errorNoMemory.
 * @return CT_statusOK, or CT_statusFail.
 */
PAIRSET_API CTstatus PAIRSET_WriteFileBytes(const char *path, const void *bytes, size_t length, CTerror *error);

/**
 * @brief Writes the file image of the set to a file as CTkvs_WriteFile
 * does (the same safe replacement as PAIRSET_WriteFileBytes).
 *
 * A file that a new file replaces takes the image as it is made, with no
 * buffer of the whole image; one that must be written in place (see
 * CTkvs_WriteFile, whose steps and lock it follows) gets it only once it is
 * complete in memory. The name is
 * narrow text, as the C library's fopen takes it, so no locale conversion
 * of a 16-bit name is involved.
 *
 * @param kvs   The set.
 * @param path  The file's name.
 * @param error Receives CT_errorNone, or CT_errorBadArgument (NULL path),
 *              CT_errorBadKVS, CT_errorOpenFailed (the file cannot be made
 *              or written), CT_errorNoMemory.
 * @return CT_statusOK, or CT_statusFail; on failure the old file is left as
 *         it was.
 */
PAIRSET_API CTstatus PAIRSET_WriteImageFile(CTkvs_ct kvs, const char *path, CTerror *error);

/* ---- Secrets ------------------------------------------------------------ */

/** The text a display shows in place of a secret value. */
#define PAIRSET_MASKED_TEXT "********"

/**
 * @brief Whether a value stored under key is a secret that displays for
 * people mask (the make-call option set's authentication password), at any
 * depth and whatever its type.
 *
 * @param key A key.
 * @return CT_boolTrue for a secret's key, else CT_boolFalse.
 */
PAIRSET_API CTbool PAIRSET_IsSecretKey(CTsymbol key);

/**
 * @brief RYNkvs_Display with every secret value shown as
 * PAIRSET_MASKED_TEXT, as the make-call option set's own display does.
 *
 * @param kvs The set; a handle that is no set is reported in the dump.
 */
PAIRSET_API void PAIRSET_DisplayMasked(CTkvs_ct kvs);

/** @} */

#ifdef __cplusplus
}
#endif

#endif /* PAIRSET_EXT_H */
