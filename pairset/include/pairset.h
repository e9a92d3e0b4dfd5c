/* SPDX-License-Identifier: MIT */
/**
 * @file pairset.h
 * @brief pairset: typed, ordered key-value sets behind 32-bit handles (the C interface).
 *
 * Every CTkvs_* and RYNkvs_* operation returns a CTstatus and writes a
 * CTerror through its last argument; a null error pointer gives
 * CT_statusFail and nothing written. The few operations that break this
 * shape say so beside their declaration.
 *
 * Every width here is fixed (it does not follow the platform's int size):
 * files and memory images carry these values byte for byte.
 *
 * Threads: the library starts no thread and may be called from any. Each
 * set has one lock, taken only by the operations that change its pairs
 * (puts, CTkvs_Clear, CTkvs_Remove), so puts and removes on one set from
 * several threads are safe. Everything that reads a set (gets, walks,
 * matching, the source of a copy, writers, display, comparison) takes no
 * lock: a caller that reads a set while another thread changes it must
 * serialise the two itself. A CTkvs_Destroy racing another call on the
 * same set is safe: that call completes on the set as it was, or finds no
 * set (CT_errorBadKVS).
 */

/**
 * @defgroup pairset_types Types, status values and error codes
 * @brief The fixed-width vocabulary of the interface: scalar types, 16-bit
 * text, status values, error codes, reserved symbols and value type codes.
 *
 * Every error code ends in 0x0050; the library only ever compares codes
 * for equality. CT_errorNone means success.
 */
/**
 * @defgroup pairset_sets Sets and handles
 * @brief Creating, clearing and destroying sets, removing pairs, and the
 * registry of live handles.
 *
 * A set is named by a 32-bit handle; 0 and CT_kvsReservedHandle are never
 * handed out. Handles grow with every creation and are not handed out again
 * until the counter has gone all the way round. A set belongs to whoever
 * created it until it is destroyed; a nested set (a value of type VT_Kvs or
 * an element of a VT_KvsArray) belongs to the pair that holds it and dies
 * with that pair.
 */
/**
 * @defgroup pairset_values Typed puts and gets
 * @brief One put and one get per value type, scalar and array.
 *
 * A put copies the caller's value (deeply, for texts and sets) and stores
 * it under its key: it replaces the value of the pair with that key in
 * place, whatever that pair's type was, or appends a new pair at the end.
 * It then moves the set's walk cursor to that pair. A get finds the pair
 * with that key and that type code: scalars are copied out, texts and
 * arrays are handed out as pointers into the set, valid until that pair's
 * value is replaced or removed or the set is cleared or destroyed. The
 * caller never frees them. Gets take no lock and leave the cursor alone.
 *
 * Where two names are declared for one operation (CTkvs_PutIrange and
 * CTkvs_PutIRange, say) they are two entry points of the same operation.
 */
/**
 * @defgroup pairset_walk Walk, match and copy
 * @brief Walking a set pair by pair, asking for one key's type, matching
 * two sets, copying one set into another, counting pairs.
 *
 * A walk uses the set's one cursor, shared by every caller: two walks of one
 * set at once, or a walk while another thread puts into the set, interfere.
 */
/**
 * @defgroup pairset_images File and memory images
 * @brief Writing a set, nested sets included, to a file or a memory block,
 * and reading it back.
 *
 * Both images are byte-identical on every platform. Readers merge into the
 * set they are given and never clear it: a pair of the image replaces the
 * pair with its key, in place, and new keys are appended in image order.
 * Writers walk the set with its one cursor, which afterwards stands past
 * the last pair: do not write a set that another thread walks or changes.
 */
/**
 * @defgroup pairset_diagnostics Diagnostics
 * @brief The display of a set to the log, its rendering as text and the
 * deep comparison of two sets.
 *
 * None of these takes a lock: do not run them on a set that another thread
 * changes.
 */
/**
 * @defgroup pairset_stamps Time stamps
 * @brief A moment carried inside a set as two CTint pairs, so it travels
 * with the set through copies, files and memory images.
 */

#ifndef PAIRSET_H
#define PAIRSET_H

#include <stdint.h>

#include "pairset_version.h"

/**
 * @ingroup pairset_types
 * @brief Marks an exported declaration (dllexport/dllimport on Windows,
 * default visibility elsewhere). Define PAIRSET_STATIC when linking the
 * static library on Windows.
 */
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

/** @addtogroup pairset_types
 *  @{
 */

/* ---- Scalar types ------------------------------------------------------- */

typedef uint32_t CTkvs_ct;    /**< Handle of a key-value set; 0 names no set. */
typedef uint32_t CTsymbol;    /**< Key or symbol value; every key is a CTsymbol. */
typedef uint32_t CTstatus;    /**< Result of an operation: one of the CT_status* values. */
typedef uint32_t CTerror;     /**< Error code; low 16 bits are always 0x0050. */
typedef int32_t  CTbool;      /**< 0 false, anything else true (stored unchanged). */
typedef int32_t  CTint;       /**< 32-bit signed integer. */
typedef uint32_t CTuint;      /**< 32-bit unsigned integer. */
typedef uint32_t CTtime;      /**< Opaque 32-bit time value, stored and shown as a number. */
typedef uint32_t CTmode;      /**< 0 async, 1 sync (CT_modeAsync, CT_modeSync). */
typedef uint32_t CTses_ct;    /**< Opaque session handle of the surrounding platform, stored unread. */
typedef uint32_t CTgrp_ct;    /**< Opaque group handle of the surrounding platform, stored unread. */
typedef uint32_t CTsrv_ct;    /**< Opaque service handle of the surrounding platform, stored unread. */
typedef uint32_t CTconn_ct;   /**< Opaque connection handle of the surrounding platform, stored unread. */
typedef uint32_t CTconf_ct;   /**< Opaque conference handle of the surrounding platform, stored unread. */
typedef uint32_t CTstream_ct; /**< Opaque stream handle of the surrounding platform, stored unread. */
typedef uint8_t  CTbyte;      /**< Element of a byte array; also the byte of a memory image. */

/**
 * @brief One UTF-16 code unit: the element of every stored text.
 *
 * C code sees an unsigned 16-bit integer, uint_least16_t (what C11 calls
 * char16_t; exactly uint16_t on every platform the library supports). C++
 * code sees char16_t, and Windows code wchar_t, which is 16 bits there.
 * All three have the same size and representation, so a text passes
 * between C and C++ unchanged. Texts are arrays of CTchar ending in a zero
 * unit; a C string literal needs the u"" prefix (or a uint16_t array).
 */
#if defined(_WIN32)
typedef wchar_t CTchar;
#elif defined(__cplusplus)
typedef char16_t CTchar;
#else
typedef uint_least16_t CTchar; /* what C11 calls char16_t */
#endif

typedef CTchar *CTstring;     /**< Zero-terminated 16-bit text (see CTchar). */

/** @brief An integer range: lower bound first, upper bound second (8 bytes). */
typedef struct CTirange {
    CTint lower; /**< Lower bound. */
    CTint upper; /**< Upper bound. */
} CTirange;

/* ---- Status values ------------------------------------------------------ */

#define CT_statusOK       0u  /**< Success; the error is CT_errorNone. */
#define CT_statusWarning  1u  /**< Well formed, cannot be met: key absent, end of a walk, no memory. */
#define CT_statusStarted  2u  /**< Never returned. */
#define CT_statusFail     3u  /**< Unusable request: no error pointer, no such set, missing argument, bad image. */
#define CT_statusFatal    4u  /**< Never returned. */
#define CT_statusDestroy  5u  /**< Never returned. */

#define CT_boolFalse 0 /**< CTbool false. */
#define CT_boolTrue  1 /**< CTbool true as the library writes it (any non-zero value reads as true). */

#define CT_modeAsync 0u /**< CTmode: asynchronous. */
#define CT_modeSync  1u /**< CTmode: synchronous. */

/* ---- Error codes -------------------------------------------------------- */

#define CT_errorNone            0x00010050u /**< Success; also ValidateKVS's answer for a valid set. */
#define CT_errorBadImage        0x000A0050u /**< A memory image (or a file after its header) is malformed or cut short. */
#define CT_errorBadFileHeader   0x000C0050u /**< A file does not begin with the set header "KVSET HEADER". */
#define CT_errorBadKey          0x00110050u /**< The key is CT_kvsFirstPair, which no set may hold. */
#define CT_errorBadKVS          0x00120050u /**< A handle names no live set, or the set's signature is damaged. */
#define CT_errorNoMorePairs     0x003B0050u /**< A walk has no pair after the current one. */
#define CT_errorOpenFailed      0x00430050u /**< A file cannot be named, opened or completely written. */
#define CT_errorInvalidValue    0x00450050u /**< A value is refused: unconvertible narrow text, a make-call option out of range. */
#define CT_errorKeyAbsent       0x00480050u /**< No pair with that key (and that type), or a make-call symbol unknown. */
#define CT_errorBadArgument     0x005D0050u /**< A required pointer is null or an array count is 0, where checked. */
#define CT_errorNoMemory        0x006E0050u /**< An allocation failed; also what some operations report for a handle naming no set. */
#define CT_errorNoStringMemory  0x00780050u /**< KVSet::putString could not allocate the 16-bit copy of narrow text. */

/* ---- Reserved symbols --------------------------------------------------- */

#define CT_kvsFirstPair       0x000200B0u  /**< As the key passed to a walk, restarts it; never a key of a pair. */
#define CT_kvsReservedHandle  0x000100B0u  /**< Never handed out as a handle. */
#define StampSecondsKey       0x0D84106Du  /**< Key of the CTint whole seconds (since 1970, UTC) of a time stamp. */
#define StampMillisKey        0x0DC4106Du  /**< Key of the CTint milliseconds (0 to 999) of a time stamp. */

/* ---- Value type codes (stored with every pair, part of both images) ----- */

/**
 * @brief The value type code stored with every pair.
 *
 * The codes are part of the file and memory images and never change.
 * Scalars hold one element (CTchar 2 bytes, the others 4), VT_Irange one
 * CTirange (count 2), arrays count elements. No put stores VT_Error: an
 * error value is kept as VT_Symbol; the readers accept VT_Error and store it
 * as VT_Symbol too.
 */
typedef enum KvsType {
    VT_Bool        = 11,  /**< CTbool. */
    VT_Conference  = 12,  /**< CTconf_ct. */
    VT_Group       = 14,  /**< CTgrp_ct. */
    VT_Int         = 15,  /**< CTint. */
    VT_Mode        = 16,  /**< CTmode. */
    VT_Session     = 18,  /**< CTses_ct. */
    VT_Service     = 19,  /**< CTsrv_ct. */
    VT_Status      = 20,  /**< CTstatus. */
    VT_Symbol      = 21,  /**< CTsymbol; also what CTkvs_PutError stores. */
    VT_Time        = 22,  /**< CTtime. */
    VT_Uint        = 24,  /**< CTuint. */
    VT_Stream      = 25,  /**< CTstream_ct. */
    VT_Char        = 26,  /**< CTchar (2 bytes). */
    VT_Error       = 27,  /**< CTerror; never stored by a put (see VT_Symbol). */
    VT_Connection  = 28,  /**< CTconn_ct. */
    VT_Irange      = 60,  /**< CTirange; element count 2. */
    VT_Kvs         = 61,  /**< Handle of a nested set that the pair owns. */
    VT_String      = 62,  /**< CTstring: the 16-bit text itself, or null. */
    VT_BoolArray   = 101, /**< Array of CTbool. */
    VT_ByteArray   = 102, /**< Array of CTbyte. */
    VT_ConfArray   = 103, /**< Array of CTconf_ct. */
    VT_GrpArray    = 105, /**< Array of CTgrp_ct. */
    VT_IntArray    = 106, /**< Array of CTint. */
    VT_IrangeArray = 107, /**< Array of CTirange. */
    VT_KvsArray    = 108, /**< Array of handles of nested sets that the pair owns; 0 for no set. */
    VT_ModeArray   = 109, /**< Array of CTmode. */
    VT_SesArray    = 111, /**< Array of CTses_ct. */
    VT_SrvArray    = 112, /**< Array of CTsrv_ct. */
    VT_StatusArray = 113, /**< Array of CTstatus. */
    VT_StringArray = 114, /**< Array of texts that the pair owns; null elements allowed. */
    VT_SymbolArray = 115, /**< Array of CTsymbol. */
    VT_ErrorArray  = 117, /**< Array of CTerror (distinct from VT_SymbolArray). */
    VT_ConnArray   = 118, /**< Array of CTconn_ct. */
    VT_UintArray   = 119, /**< Array of CTuint. */
    VT_TimeArray   = 120  /**< Array of CTtime. */
} KvsType;

/** @brief A pair node of a set's list; its layout is private to the library and no operation hands one out. */
typedef struct KvsPair KvsPair;

/** @} */

/* ---- Set life and pair removal ------------------------------------------ */

/**
 * @ingroup pairset_sets
 * @brief Creates a new, empty set under a fresh handle.
 *
 * The set belongs to the caller until CTkvs_Destroy. May run on any thread
 * at any time.
 *
 * @code
 * CTkvs_ct kvs = 0;
 * CTerror error = 0;
 * if (CTkvs_Create(&kvs, &error) != CT_statusOK) return error;
 * CTkvs_PutInt(kvs, 0x00001002u, 3, &error);
 * CTkvs_Destroy(kvs, &error);  // with its pairs and nested sets
 * @endcode
 *
 * @param[out] kvs    Receives the new handle. Must not be null.
 * @param[out] error  Receives the error code.
 * @return
 *  - CT_statusOK, CT_errorNone: *kvs holds the new handle.
 *  - CT_statusFail, nothing written: @p error is null.
 *  - CT_statusFail, CT_errorBadArgument: @p kvs is null.
 *  - CT_statusWarning, CT_errorNoMemory: no memory for the set (*kvs not
 *    written), or the registry could not take it (*kvs is 0).
 */
PAIRSET_API CTstatus CTkvs_Create(CTkvs_ct *kvs, CTerror *error);
/**
 * @ingroup pairset_sets
 * @brief Destroys a set with its pairs and every set nested in them.
 *
 * The handle names no set once this returns. Safe from any thread: a call
 * that another thread is making on the set at that moment either completes
 * on the whole set as it was (a copy copies every pair, a match, comparison,
 * image, display or text covers all of it) or, if it had not yet found the
 * set, answers as for a handle that names no set; never anything between.
 * The set's pairs (and its nested sets) are released when the last such call
 * returns, at once when there is none. Every pointer a get handed out for
 * the set is then invalid. Do not destroy a handle handed out by
 * CTkvs_GetKVS or CTkvs_GetKVSArray: the pair owns that set.
 *
 * @param kvs         The set to destroy.
 * @param[out] error  Receives the error code.
 * @return
 *  - CT_statusOK, CT_errorNone: destroyed.
 *  - CT_statusFail, nothing written: @p error is null.
 *  - CT_statusFail, CT_errorBadKVS: @p kvs names no live set (never handed
 *    out, destroyed already) or its signature is damaged.
 */
PAIRSET_API CTstatus CTkvs_Destroy(CTkvs_ct kvs, CTerror *error);
/**
 * @ingroup pairset_sets
 * @brief Removes every pair of a set; the set stays valid and empty.
 *
 * Nested sets die with their pairs (their handles stop naming sets), every
 * pointer a get handed out for the set becomes invalid and the walk cursor
 * is reset. Takes the set's lock: safe beside puts and removes of other
 * threads, not beside readers.
 *
 * @param kvs         The set to clear.
 * @param[out] error  Receives the error code.
 * @return
 *  - CT_statusOK, CT_errorNone: the set is empty.
 *  - CT_statusFail, nothing written: @p error is null.
 *  - CT_statusFail, CT_errorNoMemory: @p kvs names no set (this
 *    operation's code for a missing set).
 *  - CT_statusFail, CT_errorBadKVS: the set's signature is damaged, or it
 *    was destroyed during the call.
 */
PAIRSET_API CTstatus CTkvs_Clear(CTkvs_ct kvs, CTerror *error);
/**
 * @ingroup pairset_sets
 * @brief Removes the pairs of the given keys; a key the set lacks is passed over.
 *
 * The values of the removed pairs die with them (nested sets included).
 * The walk cursor moves to the pair after the last pair removed. Takes the
 * set's lock.
 *
 * @param kvs         The set.
 * @param keys        count keys, read in order. May be null when count is 0
 *                    or below.
 * @param count       Number of keys; 0 or below removes nothing.
 * @param[out] error  Receives the error code.
 * @return
 *  - CT_statusOK, CT_errorNone: every present key removed.
 *  - CT_statusFail, nothing written: @p error is null.
 *  - CT_statusFail, CT_errorNoMemory: @p kvs names no set.
 *  - CT_statusFail, CT_errorBadKVS: the set's signature is damaged, or it
 *    was destroyed during the call.
 */
PAIRSET_API CTstatus CTkvs_Remove(CTkvs_ct kvs, const CTsymbol *keys, CTint count, CTerror *error);
/**
 * @ingroup pairset_sets
 * @brief Checks that a handle names a live set with an intact signature.
 * @param kvs  The handle to check; 0 is never valid.
 * @return CT_errorNone for a live set with an intact signature, else
 *         CT_errorBadKVS. Not a CTstatus; there is no error pointer.
 */
PAIRSET_API CTerror ValidateKVS(CTkvs_ct kvs);
/**
 * @ingroup pairset_sets
 * @brief Unlinks one node from its neighbours and frees it (not its value).
 *
 * Kept for old callers' own lists; no operation hands out a KvsPair. The
 * caller's node has the fields key (CTsymbol), type, count (32-bit signed),
 * value, prev, next (pointers) in this order, with natural alignment, and
 * was allocated with malloc or calloc of the C run-time heap that the
 * library uses; it is freed with free. Its value is left alone, and
 * whatever holds the list (first, last, count) is not updated. Safe from
 * any thread for a node that no other thread touches.
 *
 * @param pair  The node; null does nothing.
 * @return The node after it, or null; @p pair is invalid afterwards.
 */
PAIRSET_API KvsPair *delete_node(KvsPair *pair);

/* ---- Registry queries (no error pointer) -------------------------------- */

/**
 * @ingroup pairset_sets
 * @brief Number of live sets in the process, nested sets included.
 *
 * Safe from any thread while others create and destroy sets: the answer is
 * the count at one moment during the call, so it is never below the number
 * of sets alive throughout the call and never above the number alive at
 * some moment of it. A create or destroy made while the count is being
 * taken waits for it, briefly.
 *
 * @return The count; every VT_Kvs pair and every non-zero element of a
 *         VT_KvsArray pair holds a set of its own.
 */
PAIRSET_API CTint RYNkvs_GetNumKVS(void);
/**
 * @ingroup pairset_sets
 * @brief Writes the highest live handles, highest first: the newest sets
 * until the handle counter wraps.
 *
 * @param[out] handles  Room for count handles. Only as many as there are
 *                      live sets are written; the rest is left untouched
 *                      (size the request with RYNkvs_GetNumKVS).
 * @param count         Number wanted; below 1 writes nothing.
 * @return Always CT_statusOK; there is no error pointer.
 */
PAIRSET_API CTstatus RYNkvs_GetNewestKVSets(CTkvs_ct *handles, CTint count);

/* ---- Scalar puts -------------------------------------------------------- */

/**
 * @ingroup pairset_values
 * @brief Stores a CTbool (VT_Bool) under key; any value is kept as it is.
 * @copydetails CTkvs_PutInt
 */
PAIRSET_API CTstatus CTkvs_PutBool(CTkvs_ct kvs, CTsymbol key, CTbool value, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Stores a CTconf_ct (VT_Conference) under key.
 * @copydetails CTkvs_PutInt
 */
PAIRSET_API CTstatus CTkvs_PutConference(CTkvs_ct kvs, CTsymbol key, CTconf_ct value, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Stores a CTgrp_ct (VT_Group) under key.
 * @copydetails CTkvs_PutInt
 */
PAIRSET_API CTstatus CTkvs_PutGroup(CTkvs_ct kvs, CTsymbol key, CTgrp_ct value, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Stores a CTint (VT_Int) under key.
 *
 * The value replaces that of the pair with this key, in place and whatever
 * its type was (an old nested set or text dies with it), or a new pair is
 * appended at the end. The walk cursor moves to that pair. Takes the set's
 * lock: puts and removes from several threads may run on one set at once;
 * a reader running at the same time must be serialised by the caller.
 *
 * @param kvs         The set.
 * @param key         The key; any value but CT_kvsFirstPair.
 * @param value       The value, copied into the set.
 * @param[out] error  Receives the error code.
 * @return
 *  - CT_statusOK, CT_errorNone: stored.
 *  - CT_statusFail, nothing written: @p error is null.
 *  - CT_statusFail, CT_errorBadKVS: @p kvs names no live set, or its
 *    signature is damaged.
 *  - CT_statusWarning, CT_errorBadKey: @p key is CT_kvsFirstPair.
 *  - CT_statusWarning, CT_errorNoMemory: no memory for the pair; the set
 *    is unchanged.
 */
PAIRSET_API CTstatus CTkvs_PutInt(CTkvs_ct kvs, CTsymbol key, CTint value, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Stores a CTmode (VT_Mode) under key; any value is kept as it is.
 * @copydetails CTkvs_PutInt
 */
PAIRSET_API CTstatus CTkvs_PutMode(CTkvs_ct kvs, CTsymbol key, CTmode value, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Stores a CTses_ct (VT_Session) under key.
 * @copydetails CTkvs_PutInt
 */
PAIRSET_API CTstatus CTkvs_PutSession(CTkvs_ct kvs, CTsymbol key, CTses_ct value, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Stores a CTsrv_ct (VT_Service) under key.
 * @copydetails CTkvs_PutInt
 */
PAIRSET_API CTstatus CTkvs_PutService(CTkvs_ct kvs, CTsymbol key, CTsrv_ct value, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Stores a CTstatus (VT_Status) under key.
 * @copydetails CTkvs_PutInt
 */
PAIRSET_API CTstatus CTkvs_PutStatus(CTkvs_ct kvs, CTsymbol key, CTstatus value, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Stores a CTsymbol (VT_Symbol) under key.
 * @copydetails CTkvs_PutInt
 */
PAIRSET_API CTstatus CTkvs_PutSymbol(CTkvs_ct kvs, CTsymbol key, CTsymbol value, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Stores a CTerror under key, as a symbol (type 21, VT_Symbol):
 * CTkvs_GetSymbol reads it back, and CTkvs_GetType answers VT_Symbol.
 * @copydetails CTkvs_PutInt
 */
PAIRSET_API CTstatus CTkvs_PutError(CTkvs_ct kvs, CTsymbol key, CTerror value, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Stores a CTtime (VT_Time) under key.
 * @copydetails CTkvs_PutInt
 */
PAIRSET_API CTstatus CTkvs_PutTime(CTkvs_ct kvs, CTsymbol key, CTtime value, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Stores a CTuint (VT_Uint) under key.
 * @copydetails CTkvs_PutInt
 */
PAIRSET_API CTstatus CTkvs_PutUint(CTkvs_ct kvs, CTsymbol key, CTuint value, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Stores a CTstream_ct (VT_Stream) under key.
 * @copydetails CTkvs_PutInt
 */
PAIRSET_API CTstatus CTkvs_PutStream(CTkvs_ct kvs, CTsymbol key, CTstream_ct value, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Stores one 16-bit CTchar (VT_Char) under key.
 * @copydetails CTkvs_PutInt
 */
PAIRSET_API CTstatus CTkvs_PutChar(CTkvs_ct kvs, CTsymbol key, CTchar value, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Stores a CTconn_ct (VT_Connection) under key.
 * @copydetails CTkvs_PutInt
 */
PAIRSET_API CTstatus CTkvs_PutConnection(CTkvs_ct kvs, CTsymbol key, CTconn_ct value, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Stores a range (VT_Irange, element count 2) under key; the bounds
 * are not checked against each other.
 *
 * Replaces the pair with this key in place or appends one; the walk cursor
 * moves to it. Takes the set's lock.
 *
 * @param kvs         The set.
 * @param key         The key; any value but CT_kvsFirstPair.
 * @param lower       Lower bound.
 * @param upper       Upper bound.
 * @param[out] error  Receives the error code.
 * @return
 *  - CT_statusOK, CT_errorNone: stored.
 *  - CT_statusFail, nothing written: @p error is null.
 *  - CT_statusFail, CT_errorBadKVS: @p kvs names no live set, or its
 *    signature is damaged.
 *  - CT_statusWarning, CT_errorBadKey: @p key is CT_kvsFirstPair.
 *  - CT_statusWarning, CT_errorNoMemory: no memory for the pair; the set
 *    is unchanged.
 */
PAIRSET_API CTstatus CTkvs_PutIrange(CTkvs_ct kvs, CTsymbol key, CTint lower, CTint upper, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Another name of CTkvs_PutIrange.
 * @copydetails CTkvs_PutIrange
 */
PAIRSET_API CTstatus CTkvs_PutIRange(CTkvs_ct kvs, CTsymbol key, CTint lower, CTint upper, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Stores a new deep copy of the source set (VT_Kvs), registered
 * under its own handle.
 *
 * The source stays the caller's and is not changed; later changes to it do
 * not reach the copy. The copy belongs to the pair: it dies when the pair's
 * value is replaced or removed or the set is cleared or destroyed. Without
 * memory for all of it, at any depth, nothing is stored (CT_errorNoMemory)
 * and every set made for it is destroyed. A pair of the source whose nested
 * set no longer exists is left out of the copy. The source is read without
 * its lock: no other thread may change it meanwhile. A set may be put into
 * itself (the copy is taken first).
 *
 * @code
 * CTkvs_PutKVS(call, ROUTE_KEY, route, &error);  // stores a copy: route stays the caller's
 * CTkvs_Destroy(route, &error);
 * @endcode
 *
 * @param kvs         The set that receives the pair.
 * @param key         The key; any value but CT_kvsFirstPair.
 * @param source      The set to copy.
 * @param[out] error  Receives the error code.
 * @return
 *  - CT_statusOK, CT_errorNone: stored.
 *  - CT_statusFail, nothing written: @p error is null.
 *  - CT_statusFail, CT_errorBadKVS: @p kvs or @p source names no live set
 *    or has a damaged signature.
 *  - CT_statusWarning, CT_errorBadKey: @p key is CT_kvsFirstPair.
 *  - CT_statusFail, CT_errorNoMemory: the copy could not be made; nothing
 *    is stored.
 *  - CT_statusWarning, CT_errorNoMemory: no memory for the pair itself;
 *    the copy is destroyed and the set is unchanged.
 */
PAIRSET_API CTstatus CTkvs_PutKVS(CTkvs_ct kvs, CTsymbol key, CTkvs_ct source, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Stores a text (VT_String), 16-bit or narrow, as a 16-bit copy.
 *
 * The width of the input is guessed from its first 16-bit unit (its first
 * two bytes in machine order): below 0x80 the input is read as 16-bit text
 * (CTchar); 0x80 or above, as narrow multibyte text, converted under the
 * current C locale (LC_CTYPE). A narrow text that starts with two ASCII
 * characters, or with a byte of 0x80 or above, is therefore recognised.
 *
 * Beware, for 16-bit text: a text whose first unit is 0x80 or above (one
 * that begins with "é", say) is taken for narrow text. Under the "C" locale
 * that a program has until it calls setlocale(), and under any locale whose
 * multibyte form those bytes are not, it is refused with
 * CT_errorInvalidValue; under a locale that can decode the bytes it is
 * stored as the wrong text. Store such text through KVSet::putString(unsigned int, const CTchar*),
 * which never guesses, or make sure its first unit is ASCII. Likewise a
 * narrow text of one ASCII character ("A") looks like 16-bit text and is
 * read past its end: pass short texts in 16-bit form. An empty text (first
 * byte zero) is stored as an empty text either way.
 *
 * The pair replaces the pair with this key in place or is appended; the
 * walk cursor moves to it. Takes the set's lock. CTkvs_GetString hands the
 * stored copy out.
 *
 * @code
 * CTkvs_PutString(kvs, CALLER_KEY, u"+49 30 1234567", &error);  // 16-bit, first unit ASCII
 * CTkvs_PutString(kvs, CITY_KEY, "Zurich", &error);             // narrow, converted
 * // 16-bit text that may begin above ASCII: PAIRSET_PutStringUtf16 (pairset_ext.h)
 * @endcode
 *
 * @param kvs         The set.
 * @param key         The key; any value but CT_kvsFirstPair.
 * @param text        Zero-terminated text, 16-bit or narrow (see above);
 *                    copied. Null stores a pair whose value is null.
 * @param[out] error  Receives the error code.
 * @return
 *  - CT_statusOK, CT_errorNone: stored.
 *  - CT_statusFail, nothing written: @p error is null.
 *  - CT_statusFail, CT_errorBadKVS: @p kvs names no live set, or its
 *    signature is damaged.
 *  - CT_statusWarning, CT_errorBadKey: @p key is CT_kvsFirstPair.
 *  - CT_statusFail, CT_errorInvalidValue: the text was read as narrow text
 *    and the current locale cannot convert it; nothing is stored.
 *  - CT_statusWarning, CT_errorNoMemory: no memory for the copy or the
 *    pair; the set is unchanged.
 */
PAIRSET_API CTstatus CTkvs_PutString(CTkvs_ct kvs, CTsymbol key, const void *text, CTerror *error);

/* ---- Array puts (count elements are copied; 0 stores an empty array) ---- */

/**
 * @ingroup pairset_values
 * @brief Stores a copy of an array of CTbool (VT_BoolArray) under key.
 * @copydetails CTkvs_PutIntArray
 */
PAIRSET_API CTstatus CTkvs_PutBoolArray(CTkvs_ct kvs, CTsymbol key, const CTbool *values, CTint count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Stores a copy of an array of bytes (VT_ByteArray) under key.
 * @copydetails CTkvs_PutIntArray
 */
PAIRSET_API CTstatus CTkvs_PutByteArray(CTkvs_ct kvs, CTsymbol key, const CTbyte *values, CTint count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Stores a copy of an array of CTconf_ct (VT_ConfArray) under key.
 * @copydetails CTkvs_PutIntArray
 */
PAIRSET_API CTstatus CTkvs_PutCONFArray(CTkvs_ct kvs, CTsymbol key, const CTconf_ct *values, CTint count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Stores a copy of an array of CTgrp_ct (VT_GrpArray) under key.
 * @copydetails CTkvs_PutIntArray
 */
PAIRSET_API CTstatus CTkvs_PutGRPArray(CTkvs_ct kvs, CTsymbol key, const CTgrp_ct *values, CTint count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Another name of CTkvs_PutGRPArray.
 * @copydetails CTkvs_PutIntArray
 */
PAIRSET_API CTstatus CTkvs_PutGroupArray(CTkvs_ct kvs, CTsymbol key, const CTgrp_ct *values, CTint count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Stores a copy of an array of CTint (VT_IntArray) under key.
 *
 * count elements are copied; a count of 0 stores an empty array. The array
 * replaces the pair with this key in place or is appended; the walk cursor
 * moves to it. Takes the set's lock: puts and removes from several threads
 * may run on one set at once; a reader running at the same time must be
 * serialised by the caller.
 *
 * @param kvs         The set.
 * @param key         The key; any value but CT_kvsFirstPair.
 * @param values      count elements, copied. May be null only when count is 0.
 * @param count       Number of elements.
 * @param[out] error  Receives the error code.
 * @return
 *  - CT_statusOK, CT_errorNone: stored.
 *  - CT_statusFail, nothing written: @p error is null.
 *  - CT_statusFail, CT_errorBadKVS: @p kvs names no live set, or its
 *    signature is damaged.
 *  - CT_statusWarning, CT_errorBadKey: @p key is CT_kvsFirstPair.
 *  - CT_statusWarning, CT_errorNoMemory: @p count is negative, the array
 *    would exceed 4 GiB, or no memory for the copy or the pair; the set is
 *    unchanged.
 */
PAIRSET_API CTstatus CTkvs_PutIntArray(CTkvs_ct kvs, CTsymbol key, const CTint *values, CTint count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Stores a copy of an array of CTirange (VT_IrangeArray) under key;
 * refuses a null array or a count of 0 (CT_errorBadArgument).
 * @copydetails CTkvs_PutModeArray
 */
PAIRSET_API CTstatus CTkvs_PutIrangeArray(CTkvs_ct kvs, CTsymbol key, const CTirange *values, CTint count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Another name of CTkvs_PutIrangeArray.
 * @copydetails CTkvs_PutModeArray
 */
PAIRSET_API CTstatus CTkvs_PutIRangeArray(CTkvs_ct kvs, CTsymbol key, const CTirange *values, CTint count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Stores an array of deep copies of sets (VT_KvsArray); an element
 * 0 stays 0. All or nothing.
 *
 * Every non-zero element is copied as CTkvs_PutKVS copies its source, into
 * a new set registered under its own handle and owned by the pair. The
 * pair is stored only once every copy is complete; on any failure nothing
 * is stored and every copy made so far is destroyed. The sources stay the
 * caller's and are read without their locks. A count of 0 stores an empty
 * array.
 *
 * @param kvs         The set that receives the pair.
 * @param key         The key; any value but CT_kvsFirstPair.
 * @param values      count handles; 0 for an element without a set. May be
 *                    null only when count is 0.
 * @param count       Number of elements.
 * @param[out] error  Receives the error code.
 * @return
 *  - CT_statusOK, CT_errorNone: stored.
 *  - CT_statusFail, nothing written: @p error is null.
 *  - CT_statusFail, CT_errorBadKVS: @p kvs names no live set or has a
 *    damaged signature; or a non-zero element does; nothing is stored.
 *  - CT_statusWarning, CT_errorBadKey: @p key is CT_kvsFirstPair.
 *  - CT_statusFail, CT_errorNoMemory: a copy could not be made; nothing is
 *    stored.
 *  - CT_statusWarning, CT_errorNoMemory: @p count is negative, or no memory
 *    for the handle array or the pair; nothing is stored.
 */
PAIRSET_API CTstatus CTkvs_PutKVSArray(CTkvs_ct kvs, CTsymbol key, const CTkvs_ct *values, CTint count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Stores a copy of an array of CTmode (VT_ModeArray) under key;
 * refuses a null array or a count of 0 (CT_errorBadArgument).
 *
 * count elements are copied. The array replaces the pair with this key in
 * place or is appended; the walk cursor moves to it. Takes the set's lock.
 *
 * @param kvs         The set.
 * @param key         The key; any value but CT_kvsFirstPair.
 * @param values      count elements, copied. Must not be null.
 * @param count       Number of elements; must not be 0.
 * @param[out] error  Receives the error code.
 * @return
 *  - CT_statusOK, CT_errorNone: stored.
 *  - CT_statusFail, nothing written: @p error is null.
 *  - CT_statusFail, CT_errorBadKVS: @p kvs names no live set, or its
 *    signature is damaged.
 *  - CT_statusFail, CT_errorBadArgument: @p values is null or @p count is
 *    0; nothing is stored.
 *  - CT_statusWarning, CT_errorBadKey: @p key is CT_kvsFirstPair.
 *  - CT_statusWarning, CT_errorNoMemory: @p count is negative, the array
 *    would exceed 4 GiB, or no memory for the copy or the pair; the set is
 *    unchanged.
 */
PAIRSET_API CTstatus CTkvs_PutModeArray(CTkvs_ct kvs, CTsymbol key, const CTmode *values, CTint count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Stores a copy of an array of CTses_ct (VT_SesArray) under key.
 * @copydetails CTkvs_PutIntArray
 */
PAIRSET_API CTstatus CTkvs_PutSESArray(CTkvs_ct kvs, CTsymbol key, const CTses_ct *values, CTint count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Another name of CTkvs_PutSESArray.
 * @copydetails CTkvs_PutIntArray
 */
PAIRSET_API CTstatus CTkvs_PutSessionArray(CTkvs_ct kvs, CTsymbol key, const CTses_ct *values, CTint count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Stores a copy of an array of CTsrv_ct (VT_SrvArray) under key;
 * refuses a null array or a count of 0 (CT_errorBadArgument). Its get is
 * CTkvs_GetSrvArray.
 * @copydetails CTkvs_PutModeArray
 */
PAIRSET_API CTstatus CTkvs_PutServiceArray(CTkvs_ct kvs, CTsymbol key, const CTsrv_ct *values, CTint count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Stores a copy of an array of CTstatus (VT_StatusArray) under key.
 * @copydetails CTkvs_PutIntArray
 */
PAIRSET_API CTstatus CTkvs_PutStatusArray(CTkvs_ct kvs, CTsymbol key, const CTstatus *values, CTint count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Stores copies of an array of 16-bit texts (VT_StringArray).
 *
 * Elements are always 16-bit texts (no width guess as in CTkvs_PutString);
 * each is copied, and null elements stay null. The pair owns the copies.
 * It replaces the pair with this key in place or is appended; the walk
 * cursor moves to it. Takes the set's lock.
 *
 * @param kvs         The set.
 * @param key         The key; any value but CT_kvsFirstPair.
 * @param values      count text pointers, each zero-terminated or null.
 *                    May be null only when count is 0.
 * @param count       Number of elements; 0 stores an empty array.
 * @param[out] error  Receives the error code.
 * @return
 *  - CT_statusOK, CT_errorNone: stored.
 *  - CT_statusFail, nothing written: @p error is null.
 *  - CT_statusFail, CT_errorBadKVS: @p kvs names no live set, or its
 *    signature is damaged.
 *  - CT_statusWarning, CT_errorBadKey: @p key is CT_kvsFirstPair.
 *  - CT_statusWarning, CT_errorNoMemory: @p count is negative, or no memory
 *    for a copy or the pair; the copies made so far are freed and the set
 *    is unchanged.
 */
PAIRSET_API CTstatus CTkvs_PutStringArray(CTkvs_ct kvs, CTsymbol key, const CTchar *const *values, CTint count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Stores a copy of an array of CTsymbol (VT_SymbolArray) under key.
 * @copydetails CTkvs_PutIntArray
 */
PAIRSET_API CTstatus CTkvs_PutSymbolArray(CTkvs_ct kvs, CTsymbol key, const CTsymbol *values, CTint count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Stores a copy of an array of CTerror (VT_ErrorArray, distinct
 * from a symbol array) under key.
 * @copydetails CTkvs_PutIntArray
 */
PAIRSET_API CTstatus CTkvs_PutErrorArray(CTkvs_ct kvs, CTsymbol key, const CTerror *values, CTint count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Stores a copy of an array of CTconn_ct (VT_ConnArray) under key.
 * @copydetails CTkvs_PutIntArray
 */
PAIRSET_API CTstatus CTkvs_PutCONNArray(CTkvs_ct kvs, CTsymbol key, const CTconn_ct *values, CTint count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Stores a copy of an array of CTuint (VT_UintArray) under key.
 * @copydetails CTkvs_PutIntArray
 */
PAIRSET_API CTstatus CTkvs_PutUintArray(CTkvs_ct kvs, CTsymbol key, const CTuint *values, CTint count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Stores a copy of an array of CTtime (VT_TimeArray) under key.
 * @copydetails CTkvs_PutIntArray
 */
PAIRSET_API CTstatus CTkvs_PutTimeArray(CTkvs_ct kvs, CTsymbol key, const CTtime *values, CTint count, CTerror *error);

/* ---- Scalar gets (CT_errorKeyAbsent, result 1, when key and type differ) */

/**
 * @ingroup pairset_values
 * @brief Reads the CTbool (VT_Bool) stored under key, as it was put.
 * @copydetails CTkvs_GetInt
 */
PAIRSET_API CTstatus CTkvs_GetBool(CTkvs_ct kvs, CTsymbol key, CTbool *value, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Reads the CTconf_ct (VT_Conference) stored under key.
 * @copydetails CTkvs_GetInt
 */
PAIRSET_API CTstatus CTkvs_GetConference(CTkvs_ct kvs, CTsymbol key, CTconf_ct *value, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Reads the CTgrp_ct (VT_Group) stored under key.
 * @copydetails CTkvs_GetInt
 */
PAIRSET_API CTstatus CTkvs_GetGroup(CTkvs_ct kvs, CTsymbol key, CTgrp_ct *value, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Reads the CTint (VT_Int) stored under key.
 *
 * Only a pair with this key and this type code is found; a pair with the
 * key but another type counts as absent. Takes no lock and leaves the walk
 * cursor alone: do not run it beside a thread that changes the set.
 *
 * @param kvs         The set.
 * @param key         The key.
 * @param[out] value  Receives the value; untouched unless the result is
 *                    CT_statusOK. Must not be null.
 * @param[out] error  Receives the error code.
 * @return
 *  - CT_statusOK, CT_errorNone: *value written.
 *  - CT_statusFail, nothing written: @p error is null.
 *  - CT_statusFail, CT_errorBadKVS: @p kvs names no live set, or its
 *    signature is damaged.
 *  - CT_statusWarning, CT_errorKeyAbsent: no pair with this key and type.
 */
PAIRSET_API CTstatus CTkvs_GetInt(CTkvs_ct kvs, CTsymbol key, CTint *value, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Reads the CTmode (VT_Mode) stored under key; a null value pointer
 * is refused (CT_errorNoMemory).
 *
 * Only a pair with this key and this type code is found. Takes no lock and
 * leaves the walk cursor alone.
 *
 * @param kvs         The set.
 * @param key         The key.
 * @param[out] value  Receives the value; untouched unless the result is
 *                    CT_statusOK.
 * @param[out] error  Receives the error code.
 * @return
 *  - CT_statusOK, CT_errorNone: *value written.
 *  - CT_statusFail, nothing written: @p error is null.
 *  - CT_statusFail, CT_errorBadKVS: @p kvs names no live set, or its
 *    signature is damaged.
 *  - CT_statusFail, CT_errorNoMemory: @p value is null (this operation's
 *    code for it).
 *  - CT_statusWarning, CT_errorKeyAbsent: no pair with this key and type.
 */
PAIRSET_API CTstatus CTkvs_GetMode(CTkvs_ct kvs, CTsymbol key, CTmode *value, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Reads the CTses_ct (VT_Session) stored under key.
 * @copydetails CTkvs_GetInt
 */
PAIRSET_API CTstatus CTkvs_GetSession(CTkvs_ct kvs, CTsymbol key, CTses_ct *value, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Reads the CTsrv_ct (VT_Service) stored under key; a null value
 * pointer is refused (CT_errorNoMemory).
 * @copydetails CTkvs_GetMode
 */
PAIRSET_API CTstatus CTkvs_GetService(CTkvs_ct kvs, CTsymbol key, CTsrv_ct *value, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Reads the CTstatus (VT_Status) stored under key.
 * @copydetails CTkvs_GetInt
 */
PAIRSET_API CTstatus CTkvs_GetStatus(CTkvs_ct kvs, CTsymbol key, CTstatus *value, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Reads the CTsymbol (VT_Symbol) stored under key; also finds a
 * value put with CTkvs_PutError.
 * @copydetails CTkvs_GetInt
 */
PAIRSET_API CTstatus CTkvs_GetSymbol(CTkvs_ct kvs, CTsymbol key, CTsymbol *value, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Reads a CTerror stored under key: it looks for a VT_Symbol pair,
 * so it also finds a value put with CTkvs_PutSymbol.
 * @copydetails CTkvs_GetInt
 */
PAIRSET_API CTstatus CTkvs_GetError(CTkvs_ct kvs, CTsymbol key, CTerror *value, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Reads the CTtime (VT_Time) stored under key.
 * @copydetails CTkvs_GetInt
 */
PAIRSET_API CTstatus CTkvs_GetTime(CTkvs_ct kvs, CTsymbol key, CTtime *value, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Reads the CTuint (VT_Uint) stored under key.
 * @copydetails CTkvs_GetInt
 */
PAIRSET_API CTstatus CTkvs_GetUint(CTkvs_ct kvs, CTsymbol key, CTuint *value, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Reads the CTstream_ct (VT_Stream) stored under key.
 * @copydetails CTkvs_GetInt
 */
PAIRSET_API CTstatus CTkvs_GetStream(CTkvs_ct kvs, CTsymbol key, CTstream_ct *value, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Reads the 16-bit CTchar (VT_Char) stored under key.
 * @copydetails CTkvs_GetInt
 */
PAIRSET_API CTstatus CTkvs_GetChar(CTkvs_ct kvs, CTsymbol key, CTchar *value, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Reads the CTconn_ct (VT_Connection) stored under key.
 * @copydetails CTkvs_GetInt
 */
PAIRSET_API CTstatus CTkvs_GetConnection(CTkvs_ct kvs, CTsymbol key, CTconn_ct *value, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Reads the range (VT_Irange) stored under key; a null range
 * pointer gives CT_statusWarning with CT_errorNoMemory.
 *
 * Only a pair with this key and this type code is found. Takes no lock and
 * leaves the walk cursor alone.
 *
 * @param kvs         The set.
 * @param key         The key.
 * @param[out] value  Receives lower and upper bound; untouched unless the
 *                    result is CT_statusOK.
 * @param[out] error  Receives the error code.
 * @return
 *  - CT_statusOK, CT_errorNone: *value written.
 *  - CT_statusFail, nothing written: @p error is null.
 *  - CT_statusFail, CT_errorBadKVS: @p kvs names no live set, or its
 *    signature is damaged.
 *  - CT_statusWarning, CT_errorNoMemory: @p value is null (this
 *    operation's code and status for it).
 *  - CT_statusWarning, CT_errorKeyAbsent: no pair with this key and type.
 */
PAIRSET_API CTstatus CTkvs_GetIrange(CTkvs_ct kvs, CTsymbol key, CTirange *value, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Another name of CTkvs_GetIrange.
 * @copydetails CTkvs_GetIrange
 */
PAIRSET_API CTstatus CTkvs_GetIRange(CTkvs_ct kvs, CTsymbol key, CTirange *value, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Hands out the handle of the nested set (VT_Kvs) stored under key;
 * the outer pair owns it.
 *
 * The caller may read the nested set and put into it, but must not destroy
 * it: it dies when the outer pair's value is replaced or removed, or the
 * outer set is cleared or destroyed, and its handle then names no set.
 * Takes no lock and leaves the walk cursor alone.
 *
 * @code
 * CTkvs_ct route = 0;
 * CTint trunk = 0;
 * if (CTkvs_GetKVS(call, ROUTE_KEY, &route, &error) == CT_statusOK)
 *     CTkvs_GetInt(route, TRUNK_KEY, &trunk, &error);  // route is the pair's: never destroy it
 * @endcode
 *
 * @param kvs         The outer set.
 * @param key         The key.
 * @param[out] value  Receives the nested handle; 0 when the nested set is
 *                    no longer valid. Must not be null.
 * @param[out] error  Receives the error code.
 * @return
 *  - CT_statusOK, CT_errorNone: *value written.
 *  - CT_statusFail, nothing written: @p error is null.
 *  - CT_statusFail, CT_errorBadKVS: @p kvs names no live set or has a
 *    damaged signature; or the nested set no longer exists (someone
 *    destroyed it through its handle), and *value is 0.
 *  - CT_statusWarning, CT_errorKeyAbsent: no pair with this key and type.
 */
PAIRSET_API CTstatus CTkvs_GetKVS(CTkvs_ct kvs, CTsymbol key, CTkvs_ct *value, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Hands out the text (VT_String) stored under key: a pointer into
 * the set, valid until the pair changes.
 *
 * The pointer stays valid until the pair's value is replaced or removed or
 * the set is cleared or destroyed; the caller must not free or change it.
 * Two gets of an unchanged pair give the same pointer. Takes no lock and
 * leaves the walk cursor alone.
 *
 * @code
 * CTstring caller = NULL;
 * if (CTkvs_GetString(kvs, CALLER_KEY, &caller, &error) == CT_statusOK && caller != NULL) {
 *     // caller points into the set: read it (or copy it), never free it
 * }
 * @endcode
 *
 * @param kvs         The set.
 * @param key         The key.
 * @param[out] value  Receives the pointer to the zero-terminated 16-bit
 *                    text; null when a null text was put. Must not be null.
 * @param[out] error  Receives the error code.
 * @return
 *  - CT_statusOK, CT_errorNone: *value written.
 *  - CT_statusFail, nothing written: @p error is null.
 *  - CT_statusFail, CT_errorBadKVS: @p kvs names no live set, or its
 *    signature is damaged.
 *  - CT_statusWarning, CT_errorKeyAbsent: no pair with this key and type.
 */
PAIRSET_API CTstatus CTkvs_GetString(CTkvs_ct kvs, CTsymbol key, CTstring *value, CTerror *error);

/* ---- Array gets (pointers into the set, valid until the pair changes) --- */

/**
 * @ingroup pairset_values
 * @brief Hands out the array of CTbool (VT_BoolArray) stored under key.
 * @copydetails CTkvs_GetIntArray
 */
PAIRSET_API CTstatus CTkvs_GetBoolArray(CTkvs_ct kvs, CTsymbol key, CTbool **values, CTint *count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Hands out the array of bytes (VT_ByteArray) stored under key.
 * @copydetails CTkvs_GetIntArray
 */
PAIRSET_API CTstatus CTkvs_GetByteArray(CTkvs_ct kvs, CTsymbol key, CTbyte **values, CTint *count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Hands out the array of CTconf_ct (VT_ConfArray) stored under key.
 * @copydetails CTkvs_GetIntArray
 */
PAIRSET_API CTstatus CTkvs_GetCONFArray(CTkvs_ct kvs, CTsymbol key, CTconf_ct **values, CTint *count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Hands out the array of CTgrp_ct (VT_GrpArray) stored under key.
 * @copydetails CTkvs_GetIntArray
 */
PAIRSET_API CTstatus CTkvs_GetGRPArray(CTkvs_ct kvs, CTsymbol key, CTgrp_ct **values, CTint *count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Another name of CTkvs_GetGRPArray.
 * @copydetails CTkvs_GetIntArray
 */
PAIRSET_API CTstatus CTkvs_GetGroupArray(CTkvs_ct kvs, CTsymbol key, CTgrp_ct **values, CTint *count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Hands out the array of CTint (VT_IntArray) stored under key: a
 * pointer into the set and the element count.
 *
 * The pointer stays valid until the pair's value is replaced or removed or
 * the set is cleared or destroyed; the caller must not free it. Only a pair
 * with this key and this type code is found. Takes no lock and leaves the
 * walk cursor alone.
 *
 * @param kvs          The set.
 * @param key          The key.
 * @param[out] values  Receives the pointer to the first element (not to be
 *                     read when the count is 0). Must not be null.
 * @param[out] count   Receives the element count. Must not be null.
 * @param[out] error   Receives the error code.
 * @return
 *  - CT_statusOK, CT_errorNone: *values and *count written.
 *  - CT_statusFail, nothing written: @p error is null.
 *  - CT_statusFail, CT_errorBadKVS: @p kvs names no live set, or its
 *    signature is damaged.
 *  - CT_statusWarning, CT_errorKeyAbsent: no pair with this key and type.
 */
PAIRSET_API CTstatus CTkvs_GetIntArray(CTkvs_ct kvs, CTsymbol key, CTint **values, CTint *count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Hands out the array of CTirange (VT_IrangeArray) stored under
 * key; null output pointers are refused (CT_errorBadArgument).
 * @copydetails CTkvs_GetModeArray
 */
PAIRSET_API CTstatus CTkvs_GetIrangeArray(CTkvs_ct kvs, CTsymbol key, CTirange **values, CTint *count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Another name of CTkvs_GetIrangeArray.
 * @copydetails CTkvs_GetModeArray
 */
PAIRSET_API CTstatus CTkvs_GetIRangeArray(CTkvs_ct kvs, CTsymbol key, CTirange **values, CTint *count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Hands out the array of nested-set handles (VT_KvsArray) stored
 * under key; the pair owns every set in it.
 *
 * The array and the sets it names stay valid until the pair's value is
 * replaced or removed or the set is cleared or destroyed. The caller may
 * read and put into the element sets but must not destroy them or free the
 * array. An element 0 holds no set. Takes no lock and leaves the walk
 * cursor alone.
 *
 * @param kvs          The set.
 * @param key          The key.
 * @param[out] values  Receives the pointer to the first handle. Must not
 *                     be null.
 * @param[out] count   Receives the element count. Must not be null.
 * @param[out] error   Receives the error code.
 * @return
 *  - CT_statusOK, CT_errorNone: *values and *count written; every non-zero
 *    element names a valid set.
 *  - CT_statusFail, nothing written: @p error is null.
 *  - CT_statusFail, CT_errorBadKVS: @p kvs names no live set or has a
 *    damaged signature; or a non-zero element no longer names a valid set
 *    (someone destroyed it), and *values and *count are written all the same.
 *  - CT_statusWarning, CT_errorKeyAbsent: no pair with this key and type.
 */
PAIRSET_API CTstatus CTkvs_GetKVSArray(CTkvs_ct kvs, CTsymbol key, CTkvs_ct **values, CTint *count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Hands out the array of CTmode (VT_ModeArray) stored under key;
 * null output pointers are refused (CT_errorBadArgument).
 *
 * The pointer stays valid until the pair's value is replaced or removed or
 * the set is cleared or destroyed; the caller must not free it. Takes no
 * lock and leaves the walk cursor alone.
 *
 * @param kvs          The set.
 * @param key          The key.
 * @param[out] values  Receives the pointer to the first element.
 * @param[out] count   Receives the element count.
 * @param[out] error   Receives the error code.
 * @return
 *  - CT_statusOK, CT_errorNone: *values and *count written.
 *  - CT_statusFail, nothing written: @p error is null.
 *  - CT_statusFail, CT_errorBadKVS: @p kvs names no live set, or its
 *    signature is damaged.
 *  - CT_statusFail, CT_errorBadArgument: @p values or @p count is null.
 *  - CT_statusWarning, CT_errorKeyAbsent: no pair with this key and type.
 */
PAIRSET_API CTstatus CTkvs_GetModeArray(CTkvs_ct kvs, CTsymbol key, CTmode **values, CTint *count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Hands out the array of CTses_ct (VT_SesArray) stored under key.
 * @copydetails CTkvs_GetIntArray
 */
PAIRSET_API CTstatus CTkvs_GetSESArray(CTkvs_ct kvs, CTsymbol key, CTses_ct **values, CTint *count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Another name of CTkvs_GetSESArray.
 * @copydetails CTkvs_GetIntArray
 */
PAIRSET_API CTstatus CTkvs_GetSessionArray(CTkvs_ct kvs, CTsymbol key, CTses_ct **values, CTint *count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Hands out the array of CTsrv_ct (VT_SrvArray) put with
 * CTkvs_PutServiceArray; null output pointers are refused
 * (CT_errorBadArgument).
 * @copydetails CTkvs_GetModeArray
 */
PAIRSET_API CTstatus CTkvs_GetSrvArray(CTkvs_ct kvs, CTsymbol key, CTsrv_ct **values, CTint *count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Hands out the array of CTstatus (VT_StatusArray) stored under key.
 * @copydetails CTkvs_GetIntArray
 */
PAIRSET_API CTstatus CTkvs_GetStatusArray(CTkvs_ct kvs, CTsymbol key, CTstatus **values, CTint *count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Hands out the array of texts (VT_StringArray) stored under key:
 * the set's own array of text pointers, some possibly null.
 * @copydetails CTkvs_GetIntArray
 */
PAIRSET_API CTstatus CTkvs_GetStringArray(CTkvs_ct kvs, CTsymbol key, CTstring **values, CTint *count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Hands out the array of CTsymbol (VT_SymbolArray) stored under key.
 * @copydetails CTkvs_GetIntArray
 */
PAIRSET_API CTstatus CTkvs_GetSymbolArray(CTkvs_ct kvs, CTsymbol key, CTsymbol **values, CTint *count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Hands out the array of CTerror (VT_ErrorArray) stored under key.
 * @copydetails CTkvs_GetIntArray
 */
PAIRSET_API CTstatus CTkvs_GetErrorArray(CTkvs_ct kvs, CTsymbol key, CTerror **values, CTint *count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Hands out the array of CTconn_ct (VT_ConnArray) stored under key.
 * @copydetails CTkvs_GetIntArray
 */
PAIRSET_API CTstatus CTkvs_GetCONNArray(CTkvs_ct kvs, CTsymbol key, CTconn_ct **values, CTint *count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Hands out the array of CTuint (VT_UintArray) stored under key.
 * @copydetails CTkvs_GetIntArray
 */
PAIRSET_API CTstatus CTkvs_GetUintArray(CTkvs_ct kvs, CTsymbol key, CTuint **values, CTint *count, CTerror *error);
/**
 * @ingroup pairset_values
 * @brief Hands out the array of CTtime (VT_TimeArray) stored under key.
 * @copydetails CTkvs_GetIntArray
 */
PAIRSET_API CTstatus CTkvs_GetTimeArray(CTkvs_ct kvs, CTsymbol key, CTtime **values, CTint *count, CTerror *error);

/* ---- Iteration, matching, copying --------------------------------------- */

/**
 * @ingroup pairset_walk
 * @brief One step of a walk over the pairs of a set, in list order.
 *
 * Pass CT_kvsFirstPair in *key to start; any other value continues from the
 * set's one cursor. Ends with CT_errorNoMorePairs and result 1. Read each
 * pair's value with the typed get for the reported type: gets do not move
 * the cursor. The cursor is one per set, shared by every caller, and moved
 * by puts, removes and CTkvs_GetType too: a put of a new key during a walk
 * ends it; two walks of one set at once interfere. Takes no lock.
 *
 * @code
 * CTsymbol key = CT_kvsFirstPair, pairKey = 0;
 * CTint type = 0, count = 0, value = 0;
 * while (CTkvs_GetNext(kvs, &key, &pairKey, &type, &count, &error) == CT_statusOK) {
 *     if (type == VT_Int && CTkvs_GetInt(kvs, pairKey, &value, &error) == CT_statusOK)
 *         printf("0x%08X = %d\n", (unsigned)pairKey, (int)value);
 * }
 * // error is CT_errorNoMorePairs at the end
 * @endcode
 *
 * @param kvs              The set.
 * @param[in,out] key      CT_kvsFirstPair to start, anything else to go
 *                         on; receives the pair's key. Must not be null.
 * @param[out] pairKey     Receives the pair's key too. Must not be null.
 * @param[out] type        Receives the pair's type code (KvsType). Must not
 *                         be null.
 * @param[out] count       Receives the pair's element count (1 for scalars,
 *                         texts and nested sets, 2 for a range, the
 *                         element count of an array). Must not be null.
 * @param[out] error       Receives the error code.
 * @return
 *  - CT_statusOK, CT_errorNone: the next pair reported; the cursor is on it.
 *  - CT_statusFail, nothing written: @p error is null.
 *  - CT_statusFail, CT_errorNoMemory: @p kvs names no set (this
 *    operation's code for it).
 *  - CT_statusFail, CT_errorBadKVS: the set's signature is damaged.
 *  - CT_statusWarning, CT_errorNoMorePairs: no pair after the cursor (or
 *    the set is empty); the walk is over until it is restarted.
 */
PAIRSET_API CTstatus CTkvs_GetNext(CTkvs_ct kvs, CTsymbol *key, CTsymbol *pairKey, CTint *type, CTint *count, CTerror *error);
/**
 * @ingroup pairset_walk
 * @brief One step of a walk that reports key and type only.
 *
 * As CTkvs_GetNext, except that at the end the cursor stays on the last
 * pair, and that null key or type pointers are refused.
 *
 * @param kvs          The set.
 * @param[in,out] key  CT_kvsFirstPair to start, anything else to go on;
 *                     receives the pair's key.
 * @param[out] type    Receives the pair's type code (KvsType).
 * @param[out] error   Receives the error code.
 * @return
 *  - CT_statusOK, CT_errorNone: the next pair reported; the cursor is on it.
 *  - CT_statusFail, nothing written: @p error is null.
 *  - CT_statusFail, CT_errorNoMemory: @p kvs names no set, or @p key or
 *    @p type is null.
 *  - CT_statusFail, CT_errorBadKVS: the set's signature is damaged.
 *  - CT_statusWarning, CT_errorNoMorePairs: no pair after the cursor; the
 *    cursor is unchanged.
 */
PAIRSET_API CTstatus CTkvs_GetNextKey(CTkvs_ct kvs, CTsymbol *key, CTint *type, CTerror *error);
/**
 * @ingroup pairset_walk
 * @brief The type code of the pair with this key, whatever its type; also
 * moves the set's cursor to the pair found.
 *
 * A walk with CTkvs_GetNext continues after that pair. The signature is not
 * checked. Takes no lock.
 *
 * @param kvs         The set.
 * @param key         The key.
 * @param[out] type   Receives the type code (KvsType). Must not be null.
 * @param[out] error  Receives the error code.
 * @return
 *  - CT_statusOK, CT_errorNone: *type written; the cursor is on the pair.
 *  - CT_statusFail, nothing written: @p error is null.
 *  - CT_statusFail, CT_errorNoMemory: @p kvs names no set.
 *  - CT_statusWarning, CT_errorKeyAbsent: no pair with this key.
 */
PAIRSET_API CTstatus CTkvs_GetType(CTkvs_ct kvs, CTsymbol key, CTint *type, CTerror *error);
/**
 * @ingroup pairset_walk
 * @brief Whether two sets hold the same pairs in the same order.
 *
 * Pairs are compared by position: key, element count, type and the full
 * value; texts by content, nested sets by content, at any depth (two
 * nested handles that both name no valid set count as equal). The same
 * pairs in another order do not match. Signatures are not checked; takes
 * no lock.
 *
 * @param kvsA         One set.
 * @param kvsB         The other set (may be kvsA).
 * @param[out] result  Receives CT_boolTrue or CT_boolFalse. Must not be null.
 * @param[out] error   Receives the error code.
 * @return
 *  - CT_statusOK, CT_errorNone: *result written.
 *  - CT_statusFail, nothing written: @p error is null.
 *  - CT_statusFail, CT_errorNoMemory: @p kvsA or @p kvsB names no set.
 */
PAIRSET_API CTstatus CTkvs_Match(CTkvs_ct kvsA, CTkvs_ct kvsB, CTbool *result, CTerror *error);
/**
 * @ingroup pairset_walk
 * @brief Merges every pair of source into destination (deep copies of
 * nested sets).
 *
 * Each pair goes through the put of its type: a key the destination has
 * is replaced in place (its type may change), a new key is appended in the
 * source's order; the destination's other pairs stay. Texts are copied as
 * 16-bit text. A pair whose nested set no longer exists is left out and the
 * copy goes on: 0, with the error of the last put. A put that runs out of
 * memory, at any depth, ends the copy with its status and CT_errorNoMemory;
 * the pairs merged before it stay. The source is read without its lock
 * (no other thread may change it meanwhile); each put locks the
 * destination. A set may be copied into itself.
 *
 * @param destination  The set that receives the pairs.
 * @param source       The set whose pairs are copied.
 * @param[out] error   Receives the error code.
 * @return
 *  - CT_statusOK, CT_errorNone: every pair merged.
 *  - CT_statusOK, CT_errorBadKVS: merged, but the last pair was left out
 *    (its nested set no longer exists).
 *  - CT_statusFail, nothing written: @p error is null.
 *  - CT_statusFail, CT_errorBadKVS: @p destination or @p source names no
 *    live set or has a damaged signature; or the source died during the
 *    copy (it was nested in the destination under a key being replaced).
 *  - CT_statusWarning or CT_statusFail, CT_errorNoMemory: a put ran out of
 *    memory; the pairs merged before it stay.
 */
PAIRSET_API CTstatus CTkvs_Copy(CTkvs_ct destination, CTkvs_ct source, CTerror *error);
/**
 * @ingroup pairset_walk
 * @brief Number of pairs of a set.
 * @param kvs  The set.
 * @return The number of pairs; 0 when the handle names no set. No error
 *         pointer; the signature is not checked.
 */
PAIRSET_API CTint RYNkvs_GetNumPairs(CTkvs_ct kvs);
/**
 * @ingroup pairset_walk
 * @brief Reads no argument and always answers CT_statusOK.
 * @return CT_statusOK.
 */
PAIRSET_API CTstatus CTkvs_NameString(void);
/**
 * @ingroup pairset_walk
 * @brief Reads no argument and always answers CT_statusOK.
 * @return CT_statusOK.
 */
PAIRSET_API CTstatus CTkvs_ObjectVendor(void);
/**
 * @ingroup pairset_diagnostics
 * @brief Does nothing; kept for old callers.
 */
PAIRSET_API void dump_line(void);

/* ---- Time stamps (no error pointer) ------------------------------------- */

/**
 * @ingroup pairset_stamps
 * @brief Stores the wall clock as two CTint pairs (StampSecondsKey, StampMillisKey).
 *
 * Seconds since 1970-01-01 UTC and the milliseconds within that second. A
 * second stamp replaces both values in place. The clock is the system's
 * wall clock, not a monotonic one. Takes the set's lock as any put.
 *
 * @param kvs  The set to stamp.
 * @return Always CT_statusOK; there is no error pointer. A handle that
 *         names no set, or a put without memory, simply stores nothing.
 */
PAIRSET_API CTstatus RYNkvs_TimeStamp(CTkvs_ct kvs);
/**
 * @ingroup pairset_stamps
 * @brief Seconds since the stamp, at millisecond resolution.
 *
 * A stamp whose milliseconds pair is missing counts from its whole second.
 * A change of the system time changes the answer.
 *
 * @param kvs           The stamped set.
 * @param[out] seconds  Receives the seconds elapsed; untouched on failure.
 *                      Must not be null.
 * @return CT_statusOK; CT_statusFail, output untouched, when unstamped (no
 *         such set, no CTint pair under StampSecondsKey). There is no error
 *         pointer.
 */
PAIRSET_API CTstatus RYNkvs_TimeDelta(CTkvs_ct kvs, double *seconds);

/* ---- File image --------------------------------------------------------- */

/**
 * @ingroup pairset_images
 * @brief Writes the image of a set, nested sets included, to a file.
 *
 * The third argument is not read. A regular file is replaced only once the
 * new image is complete (written beside it, then renamed over it): after a
 * failure, or a crash, the earlier file is still there as it was.
 *
 * A file that a new file cannot stand in for (another hard link, an owner,
 * group or extended attributes a new file cannot take, a directory closed
 * to new names) is written in place, once the image is complete in memory
 * and under an exclusive lock on the file that CTkvs_ReadFile waits for:
 *  - where the directory takes a new name, the old content is first copied
 *    to ".<base name>.pairset-old-XXXXXX" beside the file (private to the
 *    writer unless it may give the copy the file's owner), on the disk
 *    before the file changes, and removed once the new image is complete;
 *  - the room for the new image is reserved before the file changes: a full
 *    disk or a file size limit fails with CT_errorOpenFailed and leaves the
 *    file byte for byte as it was;
 *  - while the image is written the file begins with "PAIRSET BUSY" and a
 *    zero byte, which every reader refuses (CT_errorBadFileHeader); its
 *    first bytes are written last. A write that fails there puts the old
 *    content back;
 *  - a crash at any moment leaves the old image, the new image, or a file
 *    every reader refuses beside the copy of its old content: copy that
 *    back into the file to recover it. Without a copy (a directory closed
 *    to new names) the old content of a file left refused is lost.
 * Devices and pipes are written directly, as a stream.
 *
 * The file written beside it is named "." + the file's base name cut to at
 * most 200 bytes + ".pairset-" + six random letters and digits, e.g.
 * `.calls.kvs.pairset-a1B2c3`; one left by a writer that was killed is
 * never removed by a later write.
 *
 * The file name is 16-bit text (CTchar), converted to the current C
 * locale's multibyte form to be opened: under the "C" locale a program has
 * until it calls setlocale(), only ASCII names can be converted. A name
 * that cannot be converted completely is never opened under a shortened
 * form. The set is checked before the file is touched.
 *
 * The write walks the set with its cursor, which afterwards stands past
 * the last pair; no other thread may walk or change the set meanwhile.
 *
 * @code
 * if (CTkvs_WriteFile(kvs, u"call.kvs", 0, &error) != CT_statusOK)
 *     printf("write failed: error 0x%08X\n", (unsigned)error);
 * @endcode
 *
 * @param kvs         The set to write.
 * @param fileName    Zero-terminated 16-bit file name.
 * @param unused      Not read.
 * @param[out] error  Receives the error code.
 * @return
 *  - CT_statusOK, CT_errorNone: the file holds the set's image.
 *  - CT_statusFail, nothing written: @p error is null.
 *  - CT_statusFail, CT_errorBadKVS: @p kvs names no live set or has a
 *    damaged signature (no file touched); or a nested set in it no longer
 *    exists (the earlier file is kept).
 *  - CT_statusFail, CT_errorBadArgument: @p fileName is null.
 *  - CT_statusFail, CT_errorOpenFailed: the name cannot be converted under
 *    the current locale, the file cannot be created, or not all of the
 *    image could be written or put in place (a full disk, say).
 *  - CT_statusFail, CT_errorNoMemory: no memory for the name or the work.
 */
PAIRSET_API CTstatus CTkvs_WriteFile(CTkvs_ct kvs, const CTchar *fileName, CTint unused, CTerror *error);
/**
 * @ingroup pairset_images
 * @brief Reads the image in a file into a set, merging it with the pairs
 * the set has.
 *
 * The third argument is not read. The file name is 16-bit text, converted
 * as CTkvs_WriteFile converts it. The file is read under a shared lock, so
 * a write of the file in place by this library, in this process or
 * another, is waited for and never read half-done (an open-file lock over
 * the whole file on Linux, flock where the kernel has none; LockFileEx on
 * the byte at offset 0x7FFFFFF000000000 on Windows; read unlocked where
 * the file system has no locks). The set is never cleared: each pair of
 * the file replaces the pair with its key in place or is appended, so
 * reading into an empty set rebuilds the written one in its order. Nested
 * sets are rebuilt as new sets with new handles. A pair whose put refuses
 * its value (an empty mode, service or range array, say) is left out and
 * the read goes on; a record of an unknown type code is passed over; a put
 * without memory ends the read with CT_errorNoMemory. After a failure part
 * way, the pairs read before it stay in the set. Changes the set through
 * puts (which lock it) and moves its cursor.
 *
 * @code
 * CTkvs_ct copy = 0;
 * CTkvs_Create(&copy, &error);
 * if (CTkvs_ReadFile(copy, u"call.kvs", 0, &error) != CT_statusOK)  // merges into copy
 *     printf("read failed: error 0x%08X\n", (unsigned)error);
 * @endcode
 *
 * @param kvs         The set that receives the pairs.
 * @param fileName    Zero-terminated 16-bit file name.
 * @param unused      Not read.
 * @param[out] error  Receives the error code.
 * @return
 *  - CT_statusOK, CT_errorNone: the image was read.
 *  - CT_statusFail, nothing written: @p error is null.
 *  - CT_statusFail, CT_errorBadKVS: @p kvs names no live set or has a
 *    damaged signature.
 *  - CT_statusFail, CT_errorBadArgument: @p fileName is null.
 *  - CT_statusFail, CT_errorOpenFailed: the name cannot be converted under
 *    the current locale, or the file cannot be opened.
 *  - CT_statusFail, CT_errorBadFileHeader: the file does not begin with
 *    "KVSET HEADER" and a zero byte (a shorter file included); the set is
 *    unchanged.
 *  - CT_statusFail, CT_errorBadImage: the file ends inside a record, holds
 *    a negative count or a count larger than the rest of the file, or nests
 *    sets more than 10000 levels deep.
 *  - CT_statusFail, CT_errorNoMemory: no memory for a value or a put.
 */
PAIRSET_API CTstatus CTkvs_ReadFile(CTkvs_ct kvs, const CTchar *fileName, CTint unused, CTerror *error);

/* ---- Memory image ------------------------------------------------------- */

/**
 * @ingroup pairset_images
 * @brief Writes the image of a set into a new memory block.
 *
 * The block is: the start mark 0xC0DEA1DA, the length of the whole block
 * (4 bytes each, little-endian), the set image, the end mark 0xA138DAD0.
 * The block belongs to the caller; give it back with RYNkvs_FreeBuffer,
 * never with free(), since it comes from the library's heap. On failure
 * neither result pointer is written. The write walks the set with its
 * cursor; no other thread may walk or change the set meanwhile.
 *
 * @code
 * CTbyte *block = NULL;
 * CTuint length = 0;
 * if (RYNkvs_WriteToMemory(&block, kvs, &length, &error) == CT_statusOK) {
 *     send_somewhere(block, length);
 *     RYNkvs_FreeBuffer(block);  // never free()
 * }
 * @endcode
 *
 * @param[out] buffer  Receives the block's address. Must not be null.
 * @param kvs          The set to write.
 * @param[out] length  Receives the block's length in bytes. Must not be null.
 * @param[out] error   Receives the error code.
 * @return
 *  - CT_statusOK, CT_errorNone: *buffer and *length written.
 *  - CT_statusFail, nothing written: @p error is null.
 *  - CT_statusFail, CT_errorBadKVS: @p kvs names no live set or has a
 *    damaged signature.
 *  - CT_statusFail, CT_errorBadArgument: @p buffer or @p length is null.
 *  - CT_statusFail, CT_errorNoMemory: no memory for the block, an image
 *    beyond 4 GiB, or any other failure while building it (a nested set
 *    that no longer exists among them); nothing is handed out.
 */
PAIRSET_API CTstatus RYNkvs_WriteToMemory(CTbyte **buffer, CTkvs_ct kvs, CTuint *length, CTerror *error);
/**
 * @ingroup pairset_images
 * @brief Reads a set image from memory into a set, merging it with the
 * pairs the set has.
 *
 * image points at the header text: a written block's address + 8, length - 8.
 * The reader does not look for the envelope, and passing the block's own
 * address fails with CT_errorBadImage. Every field is checked against the
 * end of the range; bytes after a complete image are not read. The set is
 * never cleared (see CTkvs_ReadFile); unlike the file reader, the first put
 * that refuses its value ends the read. After a failure part way, the pairs
 * read before it stay in the set. The caller keeps the memory.
 *
 * @code
 * // block and length as RYNkvs_WriteToMemory gave them: the image follows
 * // the 8-byte head of start mark and length.
 * if (RYNkvs_ReadFromMemory(copy, block + 8, length - 8, &error) != CT_statusOK)
 *     printf("read failed: error 0x%08X\n", (unsigned)error);
 * @endcode
 *
 * @param kvs         The set that receives the pairs.
 * @param image       First byte of the set image. May be null only when
 *                    length is 0.
 * @param length      Bytes in the range.
 * @param[out] error  Receives the error code.
 * @return
 *  - CT_statusOK, CT_errorNone: the image was read.
 *  - CT_statusFail, nothing written: @p error is null.
 *  - CT_statusFail, CT_errorBadKVS: @p kvs names no live set or has a
 *    damaged signature.
 *  - CT_statusFail, CT_errorBadArgument: @p image is null and @p length is
 *    not 0.
 *  - CT_statusFail, CT_errorBadImage: the range does not begin with
 *    "KVSET HEADER" and a zero byte, a field lies beyond its end, a count
 *    is negative, sets nest more than 10000 levels deep, or no memory for a
 *    text.
 *  - CT_statusFail, CT_errorNoMemory: no memory for the values; or a
 *    record of a set array failed part way.
 *  - CT_statusFail with the refusing put's error: a put refused a value
 *    (CT_errorBadArgument for an empty mode, service or range array,
 *    CT_errorBadKey for a pair under CT_kvsFirstPair).
 */
PAIRSET_API CTstatus RYNkvs_ReadFromMemory(CTkvs_ct kvs, const CTbyte *image, CTuint length, CTerror *error);
/**
 * @ingroup pairset_images
 * @brief Gives back a block made by RYNkvs_WriteToMemory.
 * @param buffer  The block's address; null does nothing. The block must not
 *                be used afterwards.
 * @return Always CT_statusOK; there is no error pointer.
 */
PAIRSET_API CTstatus RYNkvs_FreeBuffer(CTbyte *buffer);

/* ---- Diagnostics -------------------------------------------------------- */

/**
 * @ingroup pairset_diagnostics
 * @brief Appends a dump of the set to Logs/kvs_log.txt (standard output without Logs).
 *
 * The file is Logs/kvs_log.txt below the current directory (Logs\\kvs_log.txt
 * on Windows), opened for appending at every call and opened again after
 * every nested set (each nested set is shown by a call of its own, which
 * opens and closes it); while it cannot be opened the dump goes to
 * standard output. A banner, the number of pairs, then one line per
 * pair with its key's name, its type and its value; nested sets and arrays
 * of sets are expanded in place. A handle that names no valid set writes
 * the line "[RYNkvs_Display] Invalid KV-Set - " and the handle in
 * hexadecimal. Without memory the dump stops early. Takes no lock.
 *
 * @param kvs  The set to display.
 */
PAIRSET_API void RYNkvs_Display(CTkvs_ct kvs);
/**
 * @brief The pairs of a set as text lines appended to a 16-bit buffer.
 * @ingroup pairset_diagnostics
 *
 * Appends "prefix name = value ;\n" per pair, bounded by capacity (units,
 * null included); no unit at or beyond capacity is read or written. A null
 * prefix appends "Invalid prefix" instead; a null text, or one with no
 * terminator within capacity, is left as it is. A handle that names no
 * valid set appends "Invalid KV-Set". Values of type bool, int, uint,
 * symbol and string are rendered; any other shows as "Unsupported Type "
 * and the type's name, and nested sets are not expanded. What does not fit
 * is dropped silently. There is no result and no error pointer. Takes no
 * lock.
 *
 * @param kvs          The set.
 * @param[in,out] text Zero-terminated 16-bit text to append to.
 * @param capacity     Size of the buffer in units, terminator included.
 * @param prefix       Zero-terminated 16-bit text put ahead of every line.
 */
PAIRSET_API void RYNKvs_AsText(CTkvs_ct kvs, CTchar *text, CTint capacity, const CTchar *prefix);
/**
 * @ingroup pairset_diagnostics
 * @brief Deep comparison of two sets, pair by pair in list order.
 *
 * Keys, types, counts and full values are compared; nested sets by
 * content, at any depth. Takes no lock.
 *
 * @param kvs1        One set.
 * @param kvs2        The other set.
 * @param[out] error  Receives the error code.
 * @return 0 equal, 1 different, -1 error (CT_errorBadKVS); not a CTstatus.
 *  - 0, CT_errorNone: equal.
 *  - 1, CT_errorNone: different. 1 with CT_errorBadKVS: an element of a set
 *    array names no valid set, which makes the arrays differ.
 *  - -1, nothing written: @p error is null.
 *  - -1, CT_errorBadKVS: either handle names no live set or has a damaged
 *    signature, or a nested set (outside a set array) does.
 *  - -1, CT_errorNoMemory: no memory for the comparison.
 */
PAIRSET_API CTint RYNkvs_Compare(CTkvs_ct kvs1, CTkvs_ct kvs2, CTerror *error);

#ifdef __cplusplus
}
#endif

#endif /* PAIRSET_H */
