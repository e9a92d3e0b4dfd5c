// SPDX-License-Identifier: MIT
#include "rich_set.h"

#include <gtest/gtest.h>

#include "image_test_support.h"

namespace {

// Every put below must succeed; a failure names its key.
void ok(CTstatus status, CTsymbol key) { ASSERT_EQ(status, CT_statusOK) << "key " << key; }

// Puts one pair per numeric put at consecutive keys from base: 14 scalars, 15 filled arrays and 13
// zero-count arrays, 42 keys in all. With base 0x1000 they take 0x1000 to 0x1029. Adding, removing
// or reordering a put shifts the key of every later pair.
void fillNumbers(CTkvs_ct kvs, CTsymbol base) {
    // One error slot is shared by every put, and only each put's status is checked, so a value
    // left in e by one put is never looked at.
    CTerror e = CT_errorNone;
    CTsymbol k = base;
    ok(CTkvs_PutBool(kvs, k, 7, &e), k); ++k;  // stored unchanged, not as 1
    ok(CTkvs_PutConference(kvs, k, 0x01020304, &e), k); ++k;
    ok(CTkvs_PutGroup(kvs, k, 0xFFFFFFFE, &e), k); ++k;
    ok(CTkvs_PutInt(kvs, k, -5, &e), k); ++k;
    ok(CTkvs_PutMode(kvs, k, CT_modeSync, &e), k); ++k;
    ok(CTkvs_PutSession(kvs, k, 0x11, &e), k); ++k;
    ok(CTkvs_PutService(kvs, k, 0x12, &e), k); ++k;
    ok(CTkvs_PutStatus(kvs, k, CT_statusFail, &e), k); ++k;
    ok(CTkvs_PutSymbol(kvs, k, 0x000200B1, &e), k); ++k;
    ok(CTkvs_PutTime(kvs, k, 0x7FFFFFFF, &e), k); ++k;
    ok(CTkvs_PutUint(kvs, k, 0x80000000, &e), k); ++k;
    ok(CTkvs_PutStream(kvs, k, 0x13, &e), k); ++k;
    ok(CTkvs_PutConnection(kvs, k, 0x14, &e), k); ++k;
    // The irange put takes its two ints as separate arguments, while the irange array put below
    // takes CTirange pairs.
    ok(CTkvs_PutIrange(kvs, k, -1, 2, &e), k); ++k;

    // The arrays cover a bool of 2, both ends of the byte and int ranges, and a uint with its top
    // bit set. words feeds every 32-bit array put, and each count takes its first elements: the
    // group array holds {0, 1} and the service array holds {0}.
    const CTbool bools[] = {1, 0, 2};
    const CTbyte bytes[] = {0x00, 0x7F, 0x80, 0xFF};
    const CTuint words[] = {0, 1, 0xDEADBEEF};
    const CTint ints[] = {INT32_MIN, 0, INT32_MAX};
    const CTirange ranges[] = {{1, 2}, {-3, 4}};
    const CTmode modes[] = {CT_modeAsync, CT_modeSync};
    ok(CTkvs_PutBoolArray(kvs, k, bools, 3, &e), k); ++k;
    ok(CTkvs_PutByteArray(kvs, k, bytes, 4, &e), k); ++k;
    ok(CTkvs_PutCONFArray(kvs, k, words, 3, &e), k); ++k;
    ok(CTkvs_PutGroupArray(kvs, k, words, 2, &e), k); ++k;
    ok(CTkvs_PutIntArray(kvs, k, ints, 3, &e), k); ++k;
    ok(CTkvs_PutIrangeArray(kvs, k, ranges, 2, &e), k); ++k;
    ok(CTkvs_PutModeArray(kvs, k, modes, 2, &e), k); ++k;
    ok(CTkvs_PutSessionArray(kvs, k, words, 3, &e), k); ++k;
    ok(CTkvs_PutServiceArray(kvs, k, words, 1, &e), k); ++k;
    ok(CTkvs_PutStatusArray(kvs, k, words, 3, &e), k); ++k;
    ok(CTkvs_PutSymbolArray(kvs, k, words, 3, &e), k); ++k;
    ok(CTkvs_PutErrorArray(kvs, k, words, 2, &e), k); ++k;
    ok(CTkvs_PutCONNArray(kvs, k, words, 3, &e), k); ++k;
    ok(CTkvs_PutUintArray(kvs, k, words, 3, &e), k); ++k;
    ok(CTkvs_PutTimeArray(kvs, k, words, 3, &e), k); ++k;

    // Empty arrays, for every type whose put takes a count of 0.
    ok(CTkvs_PutBoolArray(kvs, k, nullptr, 0, &e), k); ++k;
    ok(CTkvs_PutByteArray(kvs, k, nullptr, 0, &e), k); ++k;
    ok(CTkvs_PutCONFArray(kvs, k, nullptr, 0, &e), k); ++k;
    ok(CTkvs_PutGroupArray(kvs, k, nullptr, 0, &e), k); ++k;
    ok(CTkvs_PutIntArray(kvs, k, nullptr, 0, &e), k); ++k;
    ok(CTkvs_PutSessionArray(kvs, k, nullptr, 0, &e), k); ++k;
    ok(CTkvs_PutStatusArray(kvs, k, nullptr, 0, &e), k); ++k;
    ok(CTkvs_PutSymbolArray(kvs, k, nullptr, 0, &e), k); ++k;
    ok(CTkvs_PutErrorArray(kvs, k, nullptr, 0, &e), k); ++k;
    ok(CTkvs_PutCONNArray(kvs, k, nullptr, 0, &e), k); ++k;
    ok(CTkvs_PutUintArray(kvs, k, nullptr, 0, &e), k); ++k;
    ok(CTkvs_PutTimeArray(kvs, k, nullptr, 0, &e), k); ++k;
    // This is the only zero-count set array. fillNested supplies the filled one, so the set-array
    // type code also appears with elements.
    ok(CTkvs_PutKVSArray(kvs, k, nullptr, 0, &e), k); ++k;
}

// Uses keys base to base+6, in this order. With base 0x2000 the round-trip test reads 0x2001,
// 0x2002, 0x2003 and 0x2005 by number, so the order of these puts must stay fixed.
void fillTexts(CTkvs_ct kvs, CTsymbol base) {
    CTerror e = CT_errorNone;
    CTsymbol k = base;
    ok(CTkvs_PutChar(kvs, k, static_cast<CTchar>(0x00E9), &e), k); ++k;
    ok(CTkvs_PutChar(kvs, k, static_cast<CTchar>(0xD83D), &e), k); ++k;  // half a surrogate pair
    // Mixes ASCII, units above ASCII, and one code point outside the basic plane, which takes a
    // surrogate pair.
    const Text mixed = text(u"a\u00e9\u4e2d\U0001F600z");
    ok(CTkvs_PutString(kvs, k, mixed.c_str(), &e), k); ++k;
    // A null string at base+3 sits beside an empty one at base+4, so a reader that turned null
    // into empty, or empty into null, would show up.
    ok(CTkvs_PutString(kvs, k, nullptr, &e), k); ++k;
    const Text empty;
    ok(CTkvs_PutString(kvs, k, empty.c_str(), &e), k); ++k;
    const Text first = text(u"x");
    const Text second = text(u"\U0001F600\u00e9");
    // A null element at index 1 and an empty one at index 3. The round-trip test expects index 1
    // to come back null.
    const CTchar* texts[] = {first.c_str(), nullptr, second.c_str(), empty.c_str()};
    ok(CTkvs_PutStringArray(kvs, k, texts, 4, &e), k); ++k;
    // A zero-count string array passes null for the array itself.
    ok(CTkvs_PutStringArray(kvs, k, nullptr, 0, &e), k); ++k;
}

// inner: {int, string array}; middle: {inner, uint}; the set gets middle
// as a nested set and [middle, 0, inner] as a set array.
void fillNested(CTkvs_ct kvs, CTsymbol base, bool withTexts) {
    CTerror e = CT_errorNone;
    OwnedSet inner;
    OwnedSet middle;
    // Keys inside the nested sets run independently of base. When withTexts is false, key 2 is
    // left out, so no string appears at any depth.
    ok(CTkvs_PutInt(inner, 1, 42, &e), 1);
    if (withTexts) {
        const Text word = text(u"n\u00e9st");
        const CTchar* texts[] = {word.c_str(), nullptr};
        ok(CTkvs_PutStringArray(inner, 2, texts, 2, &e), 2);
    }
    // base holds middle, and middle holds inner at key 3, so inner sits two levels below the top
    // set.
    ok(CTkvs_PutKVS(middle, 3, inner, &e), 3);
    ok(CTkvs_PutUint(middle, 4, 4, &e), 4);
    // With base 0x3000, middle goes to 0x3000 and the array to 0x3001. The round-trip test reads
    // both keys.
    ok(CTkvs_PutKVS(kvs, base, middle, &e), base);
    // A 0 handle is a null set element in the middle slot. The round-trip test expects sets[1] to
    // come back as 0.
    const CTkvs_ct sets[] = {middle, 0, inner};
    ok(CTkvs_PutKVSArray(kvs, base + 1, sets, 3, &e), base + 1);
}

}  // namespace

// Key blocks start 0x1000 apart, and the blocks use 42, 7 and 2 keys, so they never overlap.
void fillRichSet(CTkvs_ct kvs) {
    fillNumbers(kvs, 0x1000);
    fillTexts(kvs, 0x2000);
    fillNested(kvs, 0x3000, true);
}

// Keeps the same keys as fillRichSet and only drops the text pairs, so keys shared by the two sets
// hold the same values.
void fillPlainSet(CTkvs_ct kvs) {
    fillNumbers(kvs, 0x1000);
    fillNested(kvs, 0x3000, false);
}
