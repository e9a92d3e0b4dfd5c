/* SPDX-License-Identifier: MIT */
/**
 * @file lexicon.h
 * @brief lexicon: readable names of S.100 symbols and codes (C interface).
 *
 * One table names the values the key-value-set library itself gives a
 * meaning to; every other value is named by its hexadecimal form, "0x"
 * and eight upper-case hex digits ("0x0000ABCD").
 *
 * Named values (the table is keyed by value alone, so a value has one name):
 *  - status 0 to 5: CT_statusOK, CT_statusWarning, CT_statusStarted,
 *    CT_statusFail, CT_statusFatal, CT_statusDestroy. 0 and 1 are also
 *    CT_boolFalse/CT_boolTrue and CT_modeAsync/CT_modeSync; the status names
 *    win, being what a reader of a result or an error dump looks for.
 *  - value type codes 11 to 120: their VT_* names (VT_Bool ... VT_TimeArray).
 *  - error codes: their CT_error* names (CT_errorNone ... CT_errorNoStringMemory).
 *  - reserved symbols: CT_kvsFirstPair, CT_kvsReservedHandle,
 *    StampSecondsKey, StampMillisKey.
 *  - keys of the make-call option set: kLineDeviceKey, kOutboundProxyKey,
 *    kCallingNumberKey, kAuthUserNameKey, kAuthPasswordKey,
 *    kFaxMediaFeatureTagKey, kPassertIdKey, kOfferMediaKey, kAcceptMediaKey,
 *    kRtcKey, kConnectMaskKey, kDisconnectMaskKey, kCpaKey.
 *  - our own names, since these symbols have none of their own: the 17
 *    connect/disconnect mask symbols are kMaskSymbol0 ... kMaskSymbol16 and
 *    the 12 CPA parameter symbols kCpaSymbol0 ... kCpaSymbol11, numbered by
 *    their row in the option set's mask and CPA tables.
 * Media and RTC symbols are shown in hexadecimal.
 */
#ifndef LEXICON_H
#define LEXICON_H

#include <stddef.h>
#include <stdint.h>

/**
 * @ingroup pairset_support
 * @brief Marks an exported declaration of lexicon. Define LEXICON_STATIC
 * when linking the static library on Windows.
 */
/* LEXICON_STATIC: built as a static library, which neither exports nor imports. */
#if defined(_WIN32)
#  if defined(LEXICON_STATIC)
#    define LEXICON_API
#  elif defined(LEXICON_BUILDING_LIBRARY)
#    define LEXICON_API __declspec(dllexport)
#  else
#    define LEXICON_API __declspec(dllimport)
#  endif
#else
#  define LEXICON_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/**
 * @ingroup pairset_support
 * @brief One UTF-16 code unit; the same type as the key-value-set library's CTchar.
 *
 * C code sees uint_least16_t, C++ code char16_t, Windows code wchar_t.
 */
#if defined(_WIN32)
typedef wchar_t LexiconChar;
#elif defined(__cplusplus)
typedef char16_t LexiconChar;
#else
typedef uint_least16_t LexiconChar; /* what C11 calls char16_t */
#endif

/** @addtogroup pairset_support
 *  @{ */
/* Results and error codes of CTsym_SymbolToName (the S.100 values). */
#define LEXICON_STATUS_OK            0u  /**< Named in full (CT_statusOK). */
#define LEXICON_STATUS_TRUNCATED     1u  /**< The name was cut to fit (CT_statusWarning). */
#define LEXICON_STATUS_FAIL          3u  /**< Nothing named (CT_statusFail). */
#define LEXICON_ERROR_NONE           0x00010050u  /**< Success (CT_errorNone). */
#define LEXICON_ERROR_BAD_ARGUMENT   0x005D0050u  /**< A pointer, size or name is unusable (CT_errorBadArgument). */
/** @} */

/**
 * @ingroup pairset_support
 * @brief Writes the name of symbol into the caller's buffer *name.
 *
 * Pointer and size are left unchanged so that a caller can name several
 * symbols in a row with the same two variables and get the full buffer each
 * time. Safe to call from any thread.
 *
 * @param reserved     Pass 0; it is not looked at.
 * @param symbol       The symbol or code to name.
 * @param name         Address of a pointer to the buffer; the pointer is
 *                     left as it is.
 * @param size         Address of the buffer's size in code units, terminator
 *                     included; the size is left as it is. At most *size
 *                     units are written: the name, cut to *size - 1 units if
 *                     longer, then a zero unit.
 * @param[out] error   Receives LEXICON_ERROR_NONE, or LEXICON_ERROR_BAD_ARGUMENT.
 * @return
 *  - LEXICON_STATUS_OK, error NONE: the whole name written.
 *  - LEXICON_STATUS_TRUNCATED, error NONE: the name was cut.
 *  - LEXICON_STATUS_FAIL, BAD_ARGUMENT, nothing written: name, *name or
 *    size is null or *size is below 1.
 *  - LEXICON_STATUS_FAIL, nothing written: error is null.
 */
LEXICON_API uint32_t CTsym_SymbolToName(int32_t reserved, uint32_t symbol, LexiconChar **name,
                                        int32_t *size, uint32_t *error);

/**
 * @ingroup pairset_support
 * @brief The reverse of CTsym_SymbolToName for the table's names: writes into
 * *symbol the value that name (ASCII, exact spelling) names.
 *
 * @param name          The name, zero-terminated ASCII.
 * @param[out] symbol   Receives the value.
 * @param[out] error    Receives LEXICON_ERROR_NONE, or LEXICON_ERROR_BAD_ARGUMENT.
 * @return
 *  - LEXICON_STATUS_OK, error NONE: *symbol written.
 *  - LEXICON_STATUS_FAIL, BAD_ARGUMENT, *symbol untouched: name or symbol is
 *    null, or no table entry has that name (a hexadecimal form "0x..." is
 *    no name).
 *  - LEXICON_STATUS_FAIL, nothing written: error is null.
 */
LEXICON_API uint32_t CTsym_NameToSymbol(const char *name, uint32_t *symbol, uint32_t *error);

#ifdef __cplusplus
}
#endif

#endif
