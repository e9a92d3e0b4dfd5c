// SPDX-License-Identifier: MIT
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "FUTmsgnv.h"

namespace {

using dllswap::boxCaption;
using dllswap::boxText;
using dllswap::findchar;
using dllswap::striptags;

// One row of a table test: an input and the expected output of the function under test.
struct TextCase {
    std::wstring input;
    std::wstring expected;
};

TEST(Striptags, RemovesEachStretchFromLessThanToGreaterThan)
{
    // `striptags` removes each "<" through the next ">". In "<<x>>", the first "<" runs to the
    // first ">", which removes "<<x>" and leaves ">".
    const TextCase cases[] = {
        {L"", L""},
        {L"plain text", L"plain text"},
        {L"<b>bold</b>", L"bold"},
        {L"a<x>b<y>c", L"abc"},
        {L"<<x>>", L">"},  // the first "<" runs to the first ">"
        {L"<>", L""},
        {L"a<x y=\"1\">b", L"ab"},
    };
    for (const TextCase& c : cases) {
        // Printing the input identifies the failing row.
        EXPECT_EQ(striptags(c.input), c.expected) << testing::PrintToString(c.input);
    }
}

TEST(Striptags, EndsOnUnmatchedMarksAndKeepsTheRest)
{
    // Stripping ends at the first unmatched mark and keeps everything from there on. In
    // "<i>x>y<z", "<i>" goes, then a ">" comes before the next "<", so "x>y<z" is kept whole. In
    // "a>b<c>d", the ">" comes before any "<", so even "<c>" stays.
    const TextCase cases[] = {
        {L"a<b", L"a<b"},
        {L"<", L"<"},
        {L">", L">"},
        {L"a>b<c", L"a>b<c"},
        {L"a>b<c>d", L"a>b<c>d"},
        {L"<i>x>y<z", L"x>y<z"},  // after the first tag, a ">" comes before the next "<"
        {L"<i>x<y", L"x<y"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(striptags(c.input), c.expected) << testing::PrintToString(c.input);
    }
}

TEST(Findchar, IsOneBasedAndZeroWhenAbsent)
{
    // The result is the one-based position of the first match, so "abcb" gives 2 for 'b'. Zero
    // means not found, and searching for the null character in an empty string also gives zero.
    EXPECT_EQ(findchar(L'a', L"abc"), 1u);
    EXPECT_EQ(findchar(L'c', L"abc"), 3u);
    EXPECT_EQ(findchar(L'b', L"abcb"), 2u);
    EXPECT_EQ(findchar(L'x', L"abc"), 0u);
    EXPECT_EQ(findchar(L'a', L""), 0u);
    EXPECT_EQ(findchar(L'\0', L""), 0u);
    EXPECT_EQ(findchar(L'\u00AC', L"ab\u00ACc"), 3u);
}

TEST(BoxText, BreakTagInAnyCaseBecomesLineFeed)
{
    // "<br>" in any letter case becomes a line feed before tags are stripped. In "<<br>>" the
    // break turns the text into "<\n>", which is then a whole tag and is removed. "<b r>" is not a
    // break and is stripped as an ordinary tag.
    const TextCase cases[] = {
        {L"one<br>two", L"one\ntwo"},
        {L"one<BR>two<Br>three<bR>four", L"one\ntwo\nthree\nfour"},
        {L"<br><br>", L"\n\n"},
        {L"<br", L"<br"},
        {L"<b r>x", L"x"},  // not a break: an ordinary tag
        {L"<<br>>", L""},  // the break goes first and then sits inside a tag
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(boxText(c.input), c.expected) << testing::PrintToString(c.input);
    }
}

TEST(BoxText, CutsBeforeTheFirstNotSignThenStripsTags)
{
    // The text is cut at the first U+00AC before tags are stripped, so a tag split by the cut
    // loses its ">" and its "<" survives. Text without marks or tags passes through unchanged.
    const TextCase cases[] = {
        {L"shown\u00AChidden", L"shown"},
        {L"\u00ACall hidden", L""},
        {L"a\u00ACb\u00ACc", L"a"},
        {L"a<b>\u00AC<c>", L"a"},
        // Cut first: the ">" that would have closed the tag is gone, so the
        // "<" stays.
        {L"x<y\u00AC>z", L"x<y"},
        {L"line<br>\u00ACgone", L"line\n"},
        {L"Updated Corvane 2.4.18 DLLs installed.", L"Updated Corvane 2.4.18 DLLs installed."},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(boxText(c.input), c.expected) << testing::PrintToString(c.input);
    }
}

TEST(BoxCaption, IsUpperCasedNameWithoutExtensionThenTitle)
{
    // Paths are built with the platform's own separator. The "dir/..." row checks a forward slash
    // separately.
    const std::wstring sep(1, static_cast<wchar_t>(std::filesystem::path::preferred_separator));
    const std::wstring title = L"Install Updated Corvane DLLs";
    // The caption takes the file name, drops only its last extension, and upper-cases only a to z;
    // then it adds ": " and the title. A leading dot, as in ".hidden", does not start an
    // extension, and an empty path gives the title alone.
    const TextCase cases[] = {
        {sep + L"opt" + sep + L"corvane" + sep + L"dllswap.exe", L"DLLSWAP: " + title},
        {L"dir/dllswap.exe", L"DLLSWAP: " + title},
        {sep + L"bin" + sep + L"DllSwap", L"DLLSWAP: " + title},
        {L"dllswap", L"DLLSWAP: " + title},
        {sep + L"v1.2" + sep + L"tool", L"TOOL: " + title},  // a dot in a directory is no extension
        {L"a.b.exe", L"A.B: " + title},
        {L"sw\u00E4p_9.exe", L"SW\u00E4P_9: " + title},  // only a to z change
        {L".hidden", L".HIDDEN: " + title},
        {L"", title},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(boxCaption(c.input, title), c.expected) << testing::PrintToString(c.input);
    }
}

}  // namespace
