// SPDX-License-Identifier: MIT
#include "CxS100Exception.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Shaped like the key-value-set library's own exception: a template with the
// action and the key, followed by the error's name.
class ActionException : public CxS100Exception {
public:
    // Left empty so that clone can fill it through deepCopy.
    ActionException() = default;
    // The error is the code whose name asString shows. The first with() fills $1 and the second
    // fills $2, as the SET test shows with "SET" and kOfferMediaKey.
    ActionException(const wchar_t* action, unsigned int key, unsigned int error)
        : CxS100Exception(static_cast<int>(error), L"", L"", L"")
    {
        with(action);
        // The key is named through the base's converter, called qualified, so it gets the plain
        // name. The unqualified call would reach the override and wrap the key in the template
        // too.
        with(CxS100Exception::convertCodeToString(static_cast<int>(key)));
    }

    // asString names the code through this virtual, so the override puts the template in front of
    // the name. For example, 0x00450050 gives "Unable to $1 $2 - CT_errorInvalidValue" before the
    // arguments replace $1 and $2.
    std::wstring convertCodeToString(int code) const override
    {
        return L"Unable to $1 $2 - " + CxS100Exception::convertCodeToString(code);
    }

    CxException* clone() const override
    {
        // The copy is built as an ActionException and then filled by deepCopy, so it keeps the
        // override and renders the same text as the original.
        auto* copy = new ActionException();
        copy->deepCopy(*this);
        return copy;
    }
};

TEST(CxS100ExceptionTest, MessageIsTheNameOfTheCode)
{
    EXPECT_EQ(L"CT_errorKeyAbsent", CxS100Exception(0x00480050, L"", L"", L"").asString());
    EXPECT_EQ(L"0x0000ABCD", CxS100Exception(0xABCD, L"", L"", L"").asString());
    // Codes without a name print as eight upper-case hex digits; -1 shows as its 32-bit pattern,
    // 0xFFFFFFFF.
    EXPECT_EQ(L"0xFFFFFFFF", CxS100Exception(-1, L"", L"", L"").asString());
    EXPECT_EQ(L"CT_statusOK", CxS100Exception().asString());

    CxS100Exception withArguments(0x00120050, L"context", L"kept", L"nowhere");
    // Arguments that no placeholder takes follow the name after ": " and are joined by "; ". with
    // accepts both wide and narrow text and chains. The three constructor strings never appear in
    // the text.
    withArguments.with(L"first").with("second");
    EXPECT_EQ(L"CT_errorBadKVS: first; second", withArguments.asString());
}

TEST(CxS100ExceptionTest, NamesKeysAndCodesAlike)
{
    const CxS100Exception e;
    // One converter names keys, error codes and type numbers alike; 108, for instance, is
    // VT_KvsArray.
    EXPECT_EQ(L"kLineDeviceKey", e.convertCodeToString(0x0941106D));
    EXPECT_EQ(L"CT_errorInvalidValue", e.convertCodeToString(0x00450050));
    EXPECT_EQ(L"VT_KvsArray", e.convertCodeToString(108));
}

TEST(CxS100ExceptionTest, AReasonAddedAfterTheTemplateArgumentsIsShown)
{
    ActionException e(L"SET", 0x07C6706D, 0x00450050);
    e.with("A minimum of one media type required");
    EXPECT_EQ(L"Unable to SET kOfferMediaKey - CT_errorInvalidValue: A minimum of one media type required",
              e.asString());
}

TEST(CxS100ExceptionTest, CloneRendersTheSameAndIsReleasedThroughTheBase)
{
    const CxS100Exception plain(0x003B0050, L"", L"", L"");
    std::unique_ptr<CxException> plainClone(plain.clone());
    ASSERT_NE(nullptr, dynamic_cast<CxS100Exception*>(plainClone.get()));
    EXPECT_EQ(L"CT_errorNoMorePairs", plainClone->asString());

    const ActionException derived(L"GET", 0x0D84106D, 0x00480050);
    std::unique_ptr<CxException> derivedClone(derived.clone());
    ASSERT_NE(nullptr, dynamic_cast<ActionException*>(derivedClone.get()));
    EXPECT_EQ(L"Unable to GET StampSecondsKey - CT_errorKeyAbsent", derivedClone->asString());
}

TEST(CxS100ExceptionTest, CaughtThroughEitherBaseAfterAThrowByValue)
{
    // Key 0 is named CT_statusOK, because keys and codes share one naming.
    ActionException e(L"COPY", 0, 0x00120050);
    try {
        // Thrown by value and caught by reference, the object in flight is still an
        // ActionException, so asString through either base reaches the override.
        throw e;
    } catch (const CxS100Exception& caught) {
        EXPECT_EQ(L"Unable to COPY CT_statusOK - CT_errorBadKVS", caught.asString());
    }
    try {
        throw e;
    } catch (const CxException& caught) {
        EXPECT_EQ(e.asString(), caught.asString());
    }
}

} // namespace
