// SPDX-License-Identifier: MIT
#include "lexicon.h"

#include "SymbolNames.h"

// The first parameter is ignored. *size is the room at *name in units, terminator included, and is
// not updated. The output is always terminated, even when it is cut short.
extern "C" uint32_t CTsym_SymbolToName(int32_t, uint32_t symbol, LexiconChar** name, int32_t* size,
                                       uint32_t* error)
{
    // With no place to report an error, the call fails without writing anything.
    if (error == nullptr)
        return LEXICON_STATUS_FAIL;
    if (name == nullptr || *name == nullptr || size == nullptr || *size < 1) {
        *error = LEXICON_ERROR_BAD_ARGUMENT;
        return LEXICON_STATUS_FAIL;
    }

    const lexicon::SymbolName symbolName(symbol);
    const char* text = symbolName.text();
    LexiconChar* out = *name;
    // One unit is kept for the terminator, so *size 1 yields an empty string.
    const int32_t room = *size - 1;
    int32_t written = 0;
    while (written < room && text[written] != '\0') {
        out[written] = static_cast<LexiconChar>(static_cast<unsigned char>(text[written]));
        ++written;
    }
    out[written] = 0;

    *error = LEXICON_ERROR_NONE;
    // With *size 5 and the name "VT_Bool", "VT_B" is written and text[4] is 'o', so the call
    // answers TRUNCATED with error NONE.
    return text[written] == '\0' ? LEXICON_STATUS_OK : LEXICON_STATUS_TRUNCATED;
}

// Only exact table names are accepted; a hex form such as "0x0000002A" fails with BAD_ARGUMENT.
extern "C" uint32_t CTsym_NameToSymbol(const char* name, uint32_t* symbol, uint32_t* error)
{
    if (error == nullptr)
        return LEXICON_STATUS_FAIL;
    if (name == nullptr || symbol == nullptr || !lexicon::findSymbolByName(name, *symbol)) {
        *error = LEXICON_ERROR_BAD_ARGUMENT;
        return LEXICON_STATUS_FAIL;
    }
    *error = LEXICON_ERROR_NONE;
    return LEXICON_STATUS_OK;
}
