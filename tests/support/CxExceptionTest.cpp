// SPDX-License-Identifier: MIT
#include "CxException.h"

#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Supplies a fixed message template and opens the protected rendering, the
// way a derived exception class fills the base's slots.
class TemplatedException : public CxException {
public:
    // Passes code 7 to the base. A base-class copy renders that code as "Exception code
    // 0x00000007".
    explicit TemplatedException(std::wstring messageTemplate)
        : CxException(7), messageTemplate_(std::move(messageTemplate))
    {
    }

    using CxException::asString;
    // Ignores the code and returns the template, so asString() renders this template.
    std::wstring convertCodeToString(int) const override { return messageTemplate_; }
    // Copies the whole derived object, so the clone keeps the template.
    CxException* clone() const override { return new TemplatedException(*this); }

private:
    std::wstring messageTemplate_;
};

struct RenderCase {
    const wchar_t* messageTemplate;
    std::vector<std::wstring> arguments;
    const wchar_t* expected;
};

// $n takes the nth argument, counting from 1, and may repeat or reorder them. "$10" reads as ten.
// A $ not followed by a number, $0, a number too large to read, or one past the arguments given
// stays as written. Arguments that no placeholder uses follow ": ", separated by "; ". For
// example, "$10 and $1" with ten arguments gives "j and a", then b to i.
TEST(CxExceptionTest, AsStringSubstitutesArgumentsAndShowsTheUnusedOnes)
{
    const std::vector<std::wstring> ten = {L"a", L"b", L"c", L"d", L"e", L"f", L"g", L"h", L"i", L"j"};
    const RenderCase cases[] = {
        {L"Unable to $1 $2 - done", {L"GET", L"key"}, L"Unable to GET key - done"},
        {L"$2 before $1", {L"x", L"y"}, L"y before x"},
        {L"$1$1", {L"x"}, L"xx"},
        {L"$10 and $1", ten, L"j and a: b; c; d; e; f; g; h; i"},
        {L"Unable to $1 $2 - ", {L"SET", L"key", L"the reason"}, L"Unable to SET key - : the reason"},
        {L"only text", {L"x", L"y"}, L"only text: x; y"},
        {L"cost $ 5, $x and $", {}, L"cost $ 5, $x and $"},
        {L"$1 $2 $3", {L"x"}, L"x $2 $3"},
        {L"$0", {L"x"}, L"$0: x"},
        {L"$99999999999999999999999", {L"x"}, L"$99999999999999999999999: x"},
        {L"", {}, L""},
    };
    for (const RenderCase& c : cases) {
        TemplatedException e(c.messageTemplate);
        for (const std::wstring& argument : c.arguments)
            e.with(argument);
        EXPECT_EQ(c.expected, e.asString()) << "template: " << testing::PrintToString(c.messageTemplate);
    }
}

TEST(CxExceptionTest, ProtectedAsStringCanLeaveUnusedArgumentsOut)
{
    TemplatedException e(L"ignored");
    e.with(L"x").with(L"y");
    // With false, unused arguments are left out. With true, "x" follows ": " as in the public
    // asString().
    EXPECT_EQ(L"y and x", e.asString(L"$2 and $1", false));
    EXPECT_EQ(L"y only", e.asString(L"$2 only", false));
    EXPECT_EQ(L"y only: x", e.asString(L"$2 only", true));
}

TEST(CxExceptionTest, WithChainsWideAndNarrowArgumentsInCallOrder)
{
    TemplatedException e(L"$1|$2|$3|$4");
    // with() returns the same object, so calls chain. A null narrow string renders as empty text.
    CxException& result = e.with(L"wide").with("narrow").with(static_cast<const char*>(nullptr)).with(L"last");
    EXPECT_EQ(&e, &result);
    EXPECT_EQ(L"wide|narrow||last", e.asString());
}

TEST(CxExceptionTest, NarrowTextIsDecodedInTheCurrentLocaleAndUndecodableBytesKept)
{
    // The locale is restored before asString(), so narrow text must be decoded inside with(). The
    // invalid byte 0xFF and the cut-off 0xC3 each come back as the wide unit of the same value.
    const std::string previous = std::setlocale(LC_CTYPE, nullptr);
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr)
        GTEST_SKIP() << "no C.UTF-8 locale";
    TemplatedException e(L"$1|$2");
    e.with("caf\xC3\xA9").with("bad \xFF byte, cut \xC3");
    std::setlocale(LC_CTYPE, previous.c_str());
    EXPECT_EQ(L"caf\u00E9|bad \u00FF byte, cut \u00C3", e.asString());
}

TEST(CxExceptionTest, CopiesAreIndependentOfTheirSource)
{
    TemplatedException original(L"$1 $2");
    original.with(L"one");

    // Copying into a plain CxException slices off the template. The base rendering has no
    // placeholders, so both arguments appear as unused.
    CxException copied(original);
    copied.with(L"copy only");
    original.with(L"original only");
    EXPECT_EQ(L"Exception code 0x00000007: one; copy only", copied.asString());
    EXPECT_EQ(L"one original only", original.asString());

    CxException filled;
    filled.with(L"dropped");
    // deepCopy() replaces filled's own arguments, so "dropped" disappears, and returns *this.
    // Later arguments added to filled leave copied unchanged.
    CxException& result = filled.deepCopy(copied);
    EXPECT_EQ(&filled, &result);
    EXPECT_EQ(copied.asString(), filled.asString());
    filled.with(L"filled only");
    EXPECT_EQ(L"Exception code 0x00000007: one; copy only", copied.asString());

    // Copying a set onto itself leaves its arguments as they were.
    filled.deepCopy(filled);
    EXPECT_EQ(L"Exception code 0x00000007: one; copy only; filled only", filled.asString());
}

TEST(CxExceptionTest, ThrownByValueKeepsCodeAndArguments)
{
    try {
        // The code renders as eight hex digits, so -1 appears as 0xFFFFFFFF.
        CxException e(-1);
        e.with(L"why");
        throw e;
    } catch (const CxException& caught) {
        EXPECT_EQ(L"Exception code 0xFFFFFFFF: why", caught.asString());
    }
}

TEST(CxExceptionTest, CloneIsDeletedWholeThroughTheBaseClass)
{
    // A template longer than any short-string buffer: deleting the clone
    // through the base without the derived destructor would leak it, and a
    // size mismatch in the delete would be reported.
    TemplatedException original(L"a template long enough to live on the heap: $1");
    original.with(L"argument");
    // unique_ptr deletes the clone through a CxException pointer. The dynamic_cast confirms that
    // clone() returned the derived type.
    std::unique_ptr<CxException> clone(original.clone());
    ASSERT_NE(nullptr, dynamic_cast<TemplatedException*>(clone.get()));
    EXPECT_EQ(original.asString(), clone->asString());

    // The clone of a temporary stays valid after the temporary is gone.
    std::unique_ptr<CxException> baseClone(CxException(3).clone());
    EXPECT_EQ(L"Exception code 0x00000003", baseClone->asString());
}

} // namespace
