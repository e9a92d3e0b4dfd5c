/* SPDX-License-Identifier: MIT */
/* Built as C: the naming service must be usable from C code. */
#include "lexicon.h"

uint32_t nameSymbolFromC(uint32_t symbol, LexiconChar *buffer, int32_t size, uint32_t *error);

uint32_t nameSymbolFromC(uint32_t symbol, LexiconChar *buffer, int32_t size, uint32_t *error)
{
    LexiconChar *name = buffer;
    return CTsym_SymbolToName(0, symbol, &name, &size, error);
}
