// SPDX-License-Identifier: MIT
// Creates a set, fills it with a few typed values and a nested set, walks
// it, copies it and destroys everything, printing each step.
#include <cstdio>
#include <string>

#include "lexicon.h"
#include "pairset.h"

namespace {

// Keys local to this demo, with no lexicon names; the route set uses 0x2000 directly.
constexpr CTsymbol kCallerKey = 0x1000;
constexpr CTsymbol kRetriesKey = 0x1001;
constexpr CTsymbol kCodecsKey = 0x1002;
constexpr CTsymbol kRouteKey = 0x1003;

// The lexicon's name of a status, error or type code, in ASCII.
std::string nameOf(uint32_t value) {
    // The lookup gets one unit fewer than the buffer holds. It is handed the address of name, so
    // the text is read from wherever name points after the call. The lookup's own error is not
    // checked.
    LexiconChar buffer[128];
    LexiconChar* name = buffer;
    int32_t size = 127;
    uint32_t error = 0;
    CTsym_SymbolToName(0, value, &name, &size, &error);
    std::string text;
    // Each unit is cast to char, so a unit above 0xFF keeps only its low byte.
    for (const LexiconChar* unit = name; *unit != 0; ++unit) text.push_back(static_cast<char>(*unit));
    return text;
}

// By reference: the error is read after the call has written it.
bool check(CTstatus status, const CTerror& error, const char* step) {
    std::printf("%-34s %s, %s\n", step, nameOf(status).c_str(), nameOf(error).c_str());
    return status == CT_statusOK;
}

}  // namespace

int main() {
    // One error variable is shared by every call, and each call overwrites it.
    CTerror error = 0;
    CTkvs_ct call = 0;
    CTkvs_ct route = 0;
    // Only a failed create ends the demo; later steps print their failure and carry on.
    if (!check(CTkvs_Create(&call, &error), error, "create the call set")) return 1;
    if (!check(CTkvs_Create(&route, &error), error, "create the route set")) return 1;

    const std::u16string caller = u"+49 30 1234567";
    const CTint codecs[] = {0, 8, 18};
    check(CTkvs_PutString(call, kCallerKey, caller.c_str(), &error), error, "put the caller (string)");
    check(CTkvs_PutInt(call, kRetriesKey, 3, &error), error, "put the retries (int)");
    check(CTkvs_PutIntArray(call, kCodecsKey, codecs, 3, &error), error, "put the codecs (int array)");
    check(CTkvs_PutInt(route, 0x2000, 42, &error), error, "put into the route set");
    check(CTkvs_PutKVS(call, kRouteKey, route, &error), error, "put a copy of the route set");
    std::printf("live sets: %d, pairs in the call set: %d\n", RYNkvs_GetNumKVS(), RYNkvs_GetNumPairs(call));

    std::printf("walk:\n");
    // key holds the walk's position between calls, starting at CT_kvsFirstPair. The loop stops at
    // the first status other than OK, whether that is the end of the set or an error.
    CTsymbol key = CT_kvsFirstPair;
    CTsymbol pairKey = 0;
    CTint type = 0;
    CTint count = 0;
    while (CTkvs_GetNext(call, &key, &pairKey, &type, &count, &error) == CT_statusOK) {
        std::printf("  key 0x%08X  %-14s count %d\n", pairKey, nameOf(static_cast<uint32_t>(type)).c_str(), count);
    }

    // The copy target has to exist before CTkvs_Copy fills it.
    CTkvs_ct copy = 0;
    check(CTkvs_Create(&copy, &error), error, "create a third set");
    check(CTkvs_Copy(copy, call, &error), error, "copy the call set into it");
    CTbool same = CT_boolFalse;
    check(CTkvs_Match(call, copy, &same, &error), error, "match the two");
    std::printf("they match: %s\n", same ? "yes" : "no");

    check(CTkvs_Destroy(copy, &error), error, "destroy the copy");
    check(CTkvs_Destroy(call, &error), error, "destroy the call set");
    check(CTkvs_Destroy(route, &error), error, "destroy the route set");
    std::printf("live sets: %d\n", RYNkvs_GetNumKVS());
    // Exits with 1 when any set outlives its destroy.
    return RYNkvs_GetNumKVS() == 0 ? 0 : 1;
}
