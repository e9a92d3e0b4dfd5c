/* SPDX-License-Identifier: MIT */
/**
 * @file CxS100Exception.h
 * @brief lexicon: the S.100 exception class. Its message template for a code is the
 * code's name from the symbol table of lexicon.h.
 */
#ifndef LEXICON_CXS100EXCEPTION_H
#define LEXICON_CXS100EXCEPTION_H

#include "CxException.h"
#include "lexicon.h"

#include <string>

/**
 * @ingroup pairset_support
 * @brief An exception whose message is the S.100 name of its code.
 */
class LEXICON_API CxS100Exception : public CxException {
public:
    /** @brief An empty exception (code 0, no arguments), to be filled by deepCopy. */
    CxS100Exception();
    /**
     * @brief An exception carrying code, with no message arguments.
     *
     * An exception carrying code, with no message arguments. The three
     * strings are taken for the platform's callers, who pass them empty;
     * this class keeps no text from them.
     *
     * @param code      The code.
     * @param context1  Not kept.
     * @param context2  Not kept.
     * @param context3  Not kept.
     */
    CxS100Exception(int code, const std::wstring& context1, const std::wstring& context2,
                    const std::wstring& context3);

    /** @brief The name of code as lexicon.h gives it (a table name or "0x0000ABCD").
     *  @param code  The code.
     *  @return The name. */
    std::wstring convertCodeToString(int code) const override;
    /** @brief A copy on the heap, owned by the caller.
     *  @return The copy, to be deleted through CxException. */
    CxException* clone() const override;
};

#endif
