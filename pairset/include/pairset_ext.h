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
    CTint form;          /**< PAIRSET_FORM_FILE or PAIRSET_FORM_MEMORY */
    const char *reason;  /**< a short English text; static */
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
 * RYNkvs_ReadFromMemory and the KVSet reads) replaces what this tells; a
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

/* ---- Files -------------------------------------------------------------- */

/**
 * @brief Writes bytes as the whole content of a file, as CTkvs_WriteFile
 * writes an image: never leaving a damaged file under the name.
 *
 * A regular file is written to a new, uniquely named file beside it,
 * flushed to the disk and renamed over it: it keeps its permissions (and
 * its owner where the process may give it back), and a symbolic link keeps
 * pointing at the file it names, which is the one replaced. Where no file
 * can be made beside it, the file is rewritten in place. A device or pipe
 * is written directly. On failure the old file is left as it was.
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
 * CTkvs_WriteFile) gets it only once it is complete in memory. The name is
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
