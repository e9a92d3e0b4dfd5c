/*
 * pairset: typed, ordered key-value sets behind 32-bit handles.
 *
 * The C interface of the library. Every CTkvs_* and RYNkvs_* operation returns
 * a CTstatus and writes a CTerror through its last argument; a null error
 * pointer gives CT_statusFail and nothing written. The few operations that
 * break this shape say so beside their declaration.
 *
 * Every width here is fixed (it does not follow the platform's int size):
 * files and memory images carry these values byte for byte.
 */
#ifndef PAIRSET_H
#define PAIRSET_H

#include <stdint.h>

#include "pairset_version.h"

/* PAIRSET_STATIC: built as a static library, which neither exports nor imports. */
#if defined(_WIN32)
#  if defined(PAIRSET_STATIC)
#    define PAIRSET_API
#  elif defined(PAIRSET_BUILDING_LIBRARY)
#    define PAIRSET_API __declspec(dllexport)
#  else
#    define PAIRSET_API __declspec(dllimport)
#  endif
#else
#  define PAIRSET_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Scalar types ------------------------------------------------------- */

typedef uint32_t CTkvs_ct;    /* handle of a key-value set */
typedef uint32_t CTsymbol;    /* key or symbol value */
typedef uint32_t CTstatus;    /* result of an operation */
typedef uint32_t CTerror;     /* error code; low 16 bits are always 0x0050 */
typedef int32_t  CTbool;      /* 0 false, anything else true (stored unchanged) */
typedef int32_t  CTint;
typedef uint32_t CTuint;
typedef uint32_t CTtime;      /* opaque 32-bit time value */
typedef uint32_t CTmode;      /* 0 async, 1 sync */
typedef uint32_t CTses_ct;    /* opaque handles of the surrounding platform */
typedef uint32_t CTgrp_ct;
typedef uint32_t CTsrv_ct;
typedef uint32_t CTconn_ct;
typedef uint32_t CTconf_ct;
typedef uint32_t CTstream_ct;
typedef uint8_t  CTbyte;      /* element of a byte array */

/* One UTF-16 code unit. wchar_t is 16 bits on Windows; elsewhere char16_t. */
#if defined(_WIN32)
typedef wchar_t CTchar;
#elif defined(__cplusplus)
typedef char16_t CTchar;
#else
typedef uint_least16_t CTchar; /* what C11 calls char16_t */
#endif

typedef CTchar *CTstring;     /* zero-terminated 16-bit text */

typedef struct CTirange {
    CTint lower;
    CTint upper;
} CTirange;

/* ---- Status values ------------------------------------------------------ */

#define CT_statusOK       0u
#define CT_statusWarning  1u  /* well formed, cannot be met */
#define CT_statusStarted  2u  /* never returned */
#define CT_statusFail     3u  /* unusable request */
#define CT_statusFatal    4u  /* never returned */
#define CT_statusDestroy  5u  /* never returned */

#define CT_boolFalse 0
#define CT_boolTrue  1

#define CT_modeAsync 0u
#define CT_modeSync  1u

/* ---- Error codes -------------------------------------------------------- */

#define CT_errorNone            0x00010050u
#define CT_errorBadImage        0x000A0050u
#define CT_errorBadFileHeader   0x000C0050u
#define CT_errorBadKey          0x00110050u
#define CT_errorBadKVS          0x00120050u
#define CT_errorNoMorePairs     0x003B0050u
#define CT_errorOpenFailed      0x00430050u
#define CT_errorInvalidValue    0x00450050u
#define CT_errorKeyAbsent       0x00480050u
#define CT_errorBadArgument     0x005D0050u
#define CT_errorNoMemory        0x006E0050u
#define CT_errorNoStringMemory  0x00780050u

/* ---- Reserved symbols --------------------------------------------------- */

#define CT_kvsFirstPair       0x000200B0u  /* restarts an iteration */
#define CT_kvsReservedHandle  0x000100B0u  /* never handed out as a handle */
#define StampSecondsKey       0x0D84106Du
#define StampMillisKey        0x0DC4106Du

/* ---- Value type codes (stored with every pair, part of both images) ----- */

typedef enum KvsType {
    VT_Bool        = 11,
    VT_Conference  = 12,
    VT_Group       = 14,
    VT_Int         = 15,
    VT_Mode        = 16,
    VT_Session     = 18,
    VT_Service     = 19,
    VT_Status      = 20,
    VT_Symbol      = 21,
    VT_Time        = 22,
    VT_Uint        = 24,
    VT_Stream      = 25,
    VT_Char        = 26,
    VT_Error       = 27,
    VT_Connection  = 28,
    VT_Irange      = 60,
    VT_Kvs         = 61,
    VT_String      = 62,
    VT_BoolArray   = 101,
    VT_ByteArray   = 102,
    VT_ConfArray   = 103,
    VT_GrpArray    = 105,
    VT_IntArray    = 106,
    VT_IrangeArray = 107,
    VT_KvsArray    = 108,
    VT_ModeArray   = 109,
    VT_SesArray    = 111,
    VT_SrvArray    = 112,
    VT_StatusArray = 113,
    VT_StringArray = 114,
    VT_SymbolArray = 115,
    VT_ErrorArray  = 117,
    VT_ConnArray   = 118,
    VT_UintArray   = 119,
    VT_TimeArray   = 120
} KvsType;

/* A pair node of a set's list; its layout is private to the library. */
typedef struct KvsPair KvsPair;

/* ---- Set life and pair removal ------------------------------------------ */

PAIRSET_API CTstatus CTkvs_Create(CTkvs_ct *kvs, CTerror *error);
/**
 * Destroys a set and the sets nested in it.
 *
 * The handle names no set once this returns. Safe from any thread: a call
 * that another thread is making on the set at that moment either completes
 * on the whole set as it was (a copy copies every pair, a match, comparison,
 * image, display or text covers all of it) or, if it had not yet found the
 * set, answers as for a handle that names no set; never anything between.
 * The set's pairs (and its nested sets) are released when the last such call
 * returns, at once when there is none.
 *
 * @param kvs   the set.
 * @param error CT_errorNone, or CT_errorBadKVS when kvs names no valid set.
 * @return CT_statusOK, or CT_statusFail with CT_errorBadKVS.
 */
PAIRSET_API CTstatus CTkvs_Destroy(CTkvs_ct kvs, CTerror *error);
PAIRSET_API CTstatus CTkvs_Clear(CTkvs_ct kvs, CTerror *error);
PAIRSET_API CTstatus CTkvs_Remove(CTkvs_ct kvs, const CTsymbol *keys, CTint count, CTerror *error);
/* CT_errorNone for a live set with an intact signature, else CT_errorBadKVS. */
PAIRSET_API CTerror ValidateKVS(CTkvs_ct kvs);
/* Unlinks and frees one node (not its value); returns the node after it. */
PAIRSET_API KvsPair *delete_node(KvsPair *pair);

/* ---- Registry queries (no error pointer) -------------------------------- */

/**
 * The number of live sets (no error pointer).
 *
 * Safe from any thread while others create and destroy sets: the answer is
 * the count at one moment during the call, so it is never below the number
 * of sets alive throughout the call and never above the number alive at
 * some moment of it. A create or destroy made while the count is being
 * taken waits for it, briefly.
 *
 * @return the number of sets created and not yet destroyed.
 */
PAIRSET_API CTint RYNkvs_GetNumKVS(void);
/* Writes up to count live handles, highest first; always CT_statusOK. */
PAIRSET_API CTstatus RYNkvs_GetNewestKVSets(CTkvs_ct *handles, CTint count);

/* ---- Scalar puts -------------------------------------------------------- */

PAIRSET_API CTstatus CTkvs_PutBool(CTkvs_ct kvs, CTsymbol key, CTbool value, CTerror *error);
PAIRSET_API CTstatus CTkvs_PutConference(CTkvs_ct kvs, CTsymbol key, CTconf_ct value, CTerror *error);
PAIRSET_API CTstatus CTkvs_PutGroup(CTkvs_ct kvs, CTsymbol key, CTgrp_ct value, CTerror *error);
PAIRSET_API CTstatus CTkvs_PutInt(CTkvs_ct kvs, CTsymbol key, CTint value, CTerror *error);
PAIRSET_API CTstatus CTkvs_PutMode(CTkvs_ct kvs, CTsymbol key, CTmode value, CTerror *error);
PAIRSET_API CTstatus CTkvs_PutSession(CTkvs_ct kvs, CTsymbol key, CTses_ct value, CTerror *error);
PAIRSET_API CTstatus CTkvs_PutService(CTkvs_ct kvs, CTsymbol key, CTsrv_ct value, CTerror *error);
PAIRSET_API CTstatus CTkvs_PutStatus(CTkvs_ct kvs, CTsymbol key, CTstatus value, CTerror *error);
PAIRSET_API CTstatus CTkvs_PutSymbol(CTkvs_ct kvs, CTsymbol key, CTsymbol value, CTerror *error);
/* Stored as a symbol (type 21): CTkvs_GetSymbol reads it back. */
PAIRSET_API CTstatus CTkvs_PutError(CTkvs_ct kvs, CTsymbol key, CTerror value, CTerror *error);
PAIRSET_API CTstatus CTkvs_PutTime(CTkvs_ct kvs, CTsymbol key, CTtime value, CTerror *error);
PAIRSET_API CTstatus CTkvs_PutUint(CTkvs_ct kvs, CTsymbol key, CTuint value, CTerror *error);
PAIRSET_API CTstatus CTkvs_PutStream(CTkvs_ct kvs, CTsymbol key, CTstream_ct value, CTerror *error);
PAIRSET_API CTstatus CTkvs_PutChar(CTkvs_ct kvs, CTsymbol key, CTchar value, CTerror *error);
PAIRSET_API CTstatus CTkvs_PutConnection(CTkvs_ct kvs, CTsymbol key, CTconn_ct value, CTerror *error);
PAIRSET_API CTstatus CTkvs_PutIrange(CTkvs_ct kvs, CTsymbol key, CTint lower, CTint upper, CTerror *error);
PAIRSET_API CTstatus CTkvs_PutIRange(CTkvs_ct kvs, CTsymbol key, CTint lower, CTint upper, CTerror *error);
/*
 * Stores a new deep copy of the source set, registered under its own handle.
 * Without memory for all of it, at any depth, nothing is stored
 * (CT_errorNoMemory). A pair of the source whose nested set no longer
 * exists is left out of the copy.
 */
PAIRSET_API CTstatus CTkvs_PutKVS(CTkvs_ct kvs, CTsymbol key, CTkvs_ct source, CTerror *error);
/*
 * Wide text if its first 16-bit unit is below 0x80, otherwise narrow
 * multibyte text converted under the current C locale. Null stores a pair
 * whose value is null.
 */
PAIRSET_API CTstatus CTkvs_PutString(CTkvs_ct kvs, CTsymbol key, const void *text, CTerror *error);

/* ---- Array puts (count elements are copied; 0 stores an empty array) ---- */

PAIRSET_API CTstatus CTkvs_PutBoolArray(CTkvs_ct kvs, CTsymbol key, const CTbool *values, CTint count, CTerror *error);
PAIRSET_API CTstatus CTkvs_PutByteArray(CTkvs_ct kvs, CTsymbol key, const CTbyte *values, CTint count, CTerror *error);
PAIRSET_API CTstatus CTkvs_PutCONFArray(CTkvs_ct kvs, CTsymbol key, const CTconf_ct *values, CTint count, CTerror *error);
PAIRSET_API CTstatus CTkvs_PutGRPArray(CTkvs_ct kvs, CTsymbol key, const CTgrp_ct *values, CTint count, CTerror *error);
PAIRSET_API CTstatus CTkvs_PutGroupArray(CTkvs_ct kvs, CTsymbol key, const CTgrp_ct *values, CTint count, CTerror *error);
PAIRSET_API CTstatus CTkvs_PutIntArray(CTkvs_ct kvs, CTsymbol key, const CTint *values, CTint count, CTerror *error);
/* Refuses a null array or a count of 0 (CT_errorBadArgument). */
PAIRSET_API CTstatus CTkvs_PutIrangeArray(CTkvs_ct kvs, CTsymbol key, const CTirange *values, CTint count, CTerror *error);
PAIRSET_API CTstatus CTkvs_PutIRangeArray(CTkvs_ct kvs, CTsymbol key, const CTirange *values, CTint count, CTerror *error);
/* Element 0 stays 0; every other element is deep-copied (as CTkvs_PutKVS). All or nothing. */
PAIRSET_API CTstatus CTkvs_PutKVSArray(CTkvs_ct kvs, CTsymbol key, const CTkvs_ct *values, CTint count, CTerror *error);
/* Refuses a null array or a count of 0 (CT_errorBadArgument). */
PAIRSET_API CTstatus CTkvs_PutModeArray(CTkvs_ct kvs, CTsymbol key, const CTmode *values, CTint count, CTerror *error);
PAIRSET_API CTstatus CTkvs_PutSESArray(CTkvs_ct kvs, CTsymbol key, const CTses_ct *values, CTint count, CTerror *error);
PAIRSET_API CTstatus CTkvs_PutSessionArray(CTkvs_ct kvs, CTsymbol key, const CTses_ct *values, CTint count, CTerror *error);
/* Refuses a null array or a count of 0 (CT_errorBadArgument). */
PAIRSET_API CTstatus CTkvs_PutServiceArray(CTkvs_ct kvs, CTsymbol key, const CTsrv_ct *values, CTint count, CTerror *error);
PAIRSET_API CTstatus CTkvs_PutStatusArray(CTkvs_ct kvs, CTsymbol key, const CTstatus *values, CTint count, CTerror *error);
/* Elements are wide texts; null elements stay null. */
PAIRSET_API CTstatus CTkvs_PutStringArray(CTkvs_ct kvs, CTsymbol key, const CTchar *const *values, CTint count, CTerror *error);
PAIRSET_API CTstatus CTkvs_PutSymbolArray(CTkvs_ct kvs, CTsymbol key, const CTsymbol *values, CTint count, CTerror *error);
PAIRSET_API CTstatus CTkvs_PutErrorArray(CTkvs_ct kvs, CTsymbol key, const CTerror *values, CTint count, CTerror *error);
PAIRSET_API CTstatus CTkvs_PutCONNArray(CTkvs_ct kvs, CTsymbol key, const CTconn_ct *values, CTint count, CTerror *error);
PAIRSET_API CTstatus CTkvs_PutUintArray(CTkvs_ct kvs, CTsymbol key, const CTuint *values, CTint count, CTerror *error);
PAIRSET_API CTstatus CTkvs_PutTimeArray(CTkvs_ct kvs, CTsymbol key, const CTtime *values, CTint count, CTerror *error);

/* ---- Scalar gets (CT_errorKeyAbsent, result 1, when key and type differ) */

PAIRSET_API CTstatus CTkvs_GetBool(CTkvs_ct kvs, CTsymbol key, CTbool *value, CTerror *error);
PAIRSET_API CTstatus CTkvs_GetConference(CTkvs_ct kvs, CTsymbol key, CTconf_ct *value, CTerror *error);
PAIRSET_API CTstatus CTkvs_GetGroup(CTkvs_ct kvs, CTsymbol key, CTgrp_ct *value, CTerror *error);
PAIRSET_API CTstatus CTkvs_GetInt(CTkvs_ct kvs, CTsymbol key, CTint *value, CTerror *error);
PAIRSET_API CTstatus CTkvs_GetMode(CTkvs_ct kvs, CTsymbol key, CTmode *value, CTerror *error);
PAIRSET_API CTstatus CTkvs_GetSession(CTkvs_ct kvs, CTsymbol key, CTses_ct *value, CTerror *error);
PAIRSET_API CTstatus CTkvs_GetService(CTkvs_ct kvs, CTsymbol key, CTsrv_ct *value, CTerror *error);
PAIRSET_API CTstatus CTkvs_GetStatus(CTkvs_ct kvs, CTsymbol key, CTstatus *value, CTerror *error);
PAIRSET_API CTstatus CTkvs_GetSymbol(CTkvs_ct kvs, CTsymbol key, CTsymbol *value, CTerror *error);
PAIRSET_API CTstatus CTkvs_GetError(CTkvs_ct kvs, CTsymbol key, CTerror *value, CTerror *error);
PAIRSET_API CTstatus CTkvs_GetTime(CTkvs_ct kvs, CTsymbol key, CTtime *value, CTerror *error);
PAIRSET_API CTstatus CTkvs_GetUint(CTkvs_ct kvs, CTsymbol key, CTuint *value, CTerror *error);
PAIRSET_API CTstatus CTkvs_GetStream(CTkvs_ct kvs, CTsymbol key, CTstream_ct *value, CTerror *error);
PAIRSET_API CTstatus CTkvs_GetChar(CTkvs_ct kvs, CTsymbol key, CTchar *value, CTerror *error);
PAIRSET_API CTstatus CTkvs_GetConnection(CTkvs_ct kvs, CTsymbol key, CTconn_ct *value, CTerror *error);
PAIRSET_API CTstatus CTkvs_GetIrange(CTkvs_ct kvs, CTsymbol key, CTirange *value, CTerror *error);
PAIRSET_API CTstatus CTkvs_GetIRange(CTkvs_ct kvs, CTsymbol key, CTirange *value, CTerror *error);
/* The handle of the nested set; the outer pair owns it. */
PAIRSET_API CTstatus CTkvs_GetKVS(CTkvs_ct kvs, CTsymbol key, CTkvs_ct *value, CTerror *error);
/* A pointer into the set, valid until the pair changes. */
PAIRSET_API CTstatus CTkvs_GetString(CTkvs_ct kvs, CTsymbol key, CTstring *value, CTerror *error);

/* ---- Array gets (pointers into the set, valid until the pair changes) --- */

PAIRSET_API CTstatus CTkvs_GetBoolArray(CTkvs_ct kvs, CTsymbol key, CTbool **values, CTint *count, CTerror *error);
PAIRSET_API CTstatus CTkvs_GetByteArray(CTkvs_ct kvs, CTsymbol key, CTbyte **values, CTint *count, CTerror *error);
PAIRSET_API CTstatus CTkvs_GetCONFArray(CTkvs_ct kvs, CTsymbol key, CTconf_ct **values, CTint *count, CTerror *error);
PAIRSET_API CTstatus CTkvs_GetGRPArray(CTkvs_ct kvs, CTsymbol key, CTgrp_ct **values, CTint *count, CTerror *error);
PAIRSET_API CTstatus CTkvs_GetGroupArray(CTkvs_ct kvs, CTsymbol key, CTgrp_ct **values, CTint *count, CTerror *error);
PAIRSET_API CTstatus CTkvs_GetIntArray(CTkvs_ct kvs, CTsymbol key, CTint **values, CTint *count, CTerror *error);
PAIRSET_API CTstatus CTkvs_GetIrangeArray(CTkvs_ct kvs, CTsymbol key, CTirange **values, CTint *count, CTerror *error);
PAIRSET_API CTstatus CTkvs_GetIRangeArray(CTkvs_ct kvs, CTsymbol key, CTirange **values, CTint *count, CTerror *error);
PAIRSET_API CTstatus CTkvs_GetKVSArray(CTkvs_ct kvs, CTsymbol key, CTkvs_ct **values, CTint *count, CTerror *error);
PAIRSET_API CTstatus CTkvs_GetModeArray(CTkvs_ct kvs, CTsymbol key, CTmode **values, CTint *count, CTerror *error);
PAIRSET_API CTstatus CTkvs_GetSESArray(CTkvs_ct kvs, CTsymbol key, CTses_ct **values, CTint *count, CTerror *error);
PAIRSET_API CTstatus CTkvs_GetSessionArray(CTkvs_ct kvs, CTsymbol key, CTses_ct **values, CTint *count, CTerror *error);
PAIRSET_API CTstatus CTkvs_GetSrvArray(CTkvs_ct kvs, CTsymbol key, CTsrv_ct **values, CTint *count, CTerror *error);
PAIRSET_API CTstatus CTkvs_GetStatusArray(CTkvs_ct kvs, CTsymbol key, CTstatus **values, CTint *count, CTerror *error);
PAIRSET_API CTstatus CTkvs_GetStringArray(CTkvs_ct kvs, CTsymbol key, CTstring **values, CTint *count, CTerror *error);
PAIRSET_API CTstatus CTkvs_GetSymbolArray(CTkvs_ct kvs, CTsymbol key, CTsymbol **values, CTint *count, CTerror *error);
PAIRSET_API CTstatus CTkvs_GetErrorArray(CTkvs_ct kvs, CTsymbol key, CTerror **values, CTint *count, CTerror *error);
PAIRSET_API CTstatus CTkvs_GetCONNArray(CTkvs_ct kvs, CTsymbol key, CTconn_ct **values, CTint *count, CTerror *error);
PAIRSET_API CTstatus CTkvs_GetUintArray(CTkvs_ct kvs, CTsymbol key, CTuint **values, CTint *count, CTerror *error);
PAIRSET_API CTstatus CTkvs_GetTimeArray(CTkvs_ct kvs, CTsymbol key, CTtime **values, CTint *count, CTerror *error);

/* ---- Iteration, matching, copying --------------------------------------- */

/*
 * Pass CT_kvsFirstPair in *key to start; any other value continues from the
 * set's one cursor. Ends with CT_errorNoMorePairs and result 1.
 */
PAIRSET_API CTstatus CTkvs_GetNext(CTkvs_ct kvs, CTsymbol *key, CTsymbol *pairKey, CTint *type, CTint *count, CTerror *error);
PAIRSET_API CTstatus CTkvs_GetNextKey(CTkvs_ct kvs, CTsymbol *key, CTint *type, CTerror *error);
/* Also moves the set's cursor to the pair found. */
PAIRSET_API CTstatus CTkvs_GetType(CTkvs_ct kvs, CTsymbol key, CTint *type, CTerror *error);
/* Positional, full-value comparison; nested sets by content. */
PAIRSET_API CTstatus CTkvs_Match(CTkvs_ct kvsA, CTkvs_ct kvsB, CTbool *result, CTerror *error);
/*
 * Merges every pair of source into destination (deep copies of nested sets).
 * A pair whose nested set no longer exists is left out and the copy goes on:
 * 0, with the error of the last put. A put that runs out of memory, at any
 * depth, ends the copy with its status and CT_errorNoMemory; the pairs
 * merged before it stay.
 */
PAIRSET_API CTstatus CTkvs_Copy(CTkvs_ct destination, CTkvs_ct source, CTerror *error);
/* Number of pairs; 0 when the handle names no set. */
PAIRSET_API CTint RYNkvs_GetNumPairs(CTkvs_ct kvs);
/* Both read no argument and always answer CT_statusOK. */
PAIRSET_API CTstatus CTkvs_NameString(void);
PAIRSET_API CTstatus CTkvs_ObjectVendor(void);
/* Does nothing. */
PAIRSET_API void dump_line(void);

/* ---- Time stamps (no error pointer) ------------------------------------- */

/* Stores the wall clock as two CTint pairs (StampSecondsKey, StampMillisKey). */
PAIRSET_API CTstatus RYNkvs_TimeStamp(CTkvs_ct kvs);
/* Seconds since the stamp; CT_statusFail, output untouched, when unstamped. */
PAIRSET_API CTstatus RYNkvs_TimeDelta(CTkvs_ct kvs, double *seconds);

/* ---- File image --------------------------------------------------------- */

/*
 * The third argument is not read. A regular file is replaced only once the
 * new image is complete (written beside it, then renamed over it): after a
 * failure the earlier file is still there as it was. Devices and pipes are
 * written directly.
 */
PAIRSET_API CTstatus CTkvs_WriteFile(CTkvs_ct kvs, const CTchar *fileName, CTint unused, CTerror *error);
/* A pair whose put refuses its value is left out and the read goes on; a
   put without memory ends the read with CT_errorNoMemory. */
PAIRSET_API CTstatus CTkvs_ReadFile(CTkvs_ct kvs, const CTchar *fileName, CTint unused, CTerror *error);

/* ---- Memory image ------------------------------------------------------- */

/* The block belongs to the caller; give it back with RYNkvs_FreeBuffer. */
PAIRSET_API CTstatus RYNkvs_WriteToMemory(CTbyte **buffer, CTkvs_ct kvs, CTuint *length, CTerror *error);
/* image points at the header text: a written block's address + 8, length - 8. */
PAIRSET_API CTstatus RYNkvs_ReadFromMemory(CTkvs_ct kvs, const CTbyte *image, CTuint length, CTerror *error);
PAIRSET_API CTstatus RYNkvs_FreeBuffer(CTbyte *buffer);

/* ---- Diagnostics -------------------------------------------------------- */

/* Appends a dump of the set to Logs/kvs_log.txt (standard output without Logs). */
PAIRSET_API void RYNkvs_Display(CTkvs_ct kvs);
/*
 * Appends "prefix name = value ;\n" per pair, bounded by capacity (units,
 * null included); no unit at or beyond capacity is read or written. A null
 * prefix appends "Invalid prefix" instead; a null text, or one with no
 * terminator within capacity, is left as it is.
 */
PAIRSET_API void RYNKvs_AsText(CTkvs_ct kvs, CTchar *text, CTint capacity, const CTchar *prefix);
/* 0 equal, 1 different, -1 error (CT_errorBadKVS); not a CTstatus. */
PAIRSET_API CTint RYNkvs_Compare(CTkvs_ct kvs1, CTkvs_ct kvs2, CTerror *error);

#ifdef __cplusplus
}
#endif

#endif /* PAIRSET_H */
