/*
 * lexicon: the S.100 exception class. Its message template for a code is the
 * code's name from the symbol table of lexicon.h.
 */
#ifndef LEXICON_CXS100EXCEPTION_H
#define LEXICON_CXS100EXCEPTION_H

#include "CxException.h"
#include "lexicon.h"

#include <string>

class LEXICON_API CxS100Exception : public CxException {
public:
    /* An empty exception (code 0, no arguments), to be filled by deepCopy. */
    CxS100Exception();
    /*
     * An exception carrying code, with no message arguments. The three
     * strings are taken for the platform's callers, who pass them empty;
     * this class keeps no text from them.
     */
    CxS100Exception(int code, const std::wstring& context1, const std::wstring& context2,
                    const std::wstring& context3);

    /* The name of code as lexicon.h gives it (a table name or "0x0000ABCD"). */
    std::wstring convertCodeToString(int code) const override;
    CxException* clone() const override;
};

#endif
