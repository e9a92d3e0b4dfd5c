// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "objects_test_support.h"
#include "pairset.hpp"

namespace {

using objects_test::printable;

// The S.100 name that lexicon gives a symbol or code.
std::wstring nameOf(unsigned int value) { return CxS100Exception().convertCodeToString(static_cast<int>(value)); }

// Pairs a raw action number with the word the message is expected to show for it.
struct ActionCase {
    int action;
    const wchar_t* text;
};

TEST(KVSetExceptionTest, MessageNamesActionKeyAndErrorForEveryAction) {
    // 7, -1 and 1000 are cast into Action although they are outside the named actions. Each is
    // expected to print UNKNOWN rather than fail.
    const ActionCase cases[] = {
        {0, L"CREATE"}, {1, L"SET"},     {2, L"GET"},     {3, L"DESTROY"}, {4, L"COPY"},
        {5, L"READ"},   {6, L"WRITE"},   {7, L"UNKNOWN"}, {-1, L"UNKNOWN"}, {1000, L"UNKNOWN"},
    };
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.action);
        const KVSetException exception(static_cast<KVSetException::Action>(c.action),
                                       rynMakeCallOptionaArgs::kLineDeviceKey, CT_errorKeyAbsent);
        // The expected form is "Unable to <ACTION> <key name> - <error name>". Both sides go
        // through printable so a mismatch is reported as readable text.
        EXPECT_EQ(printable(exception.asString()),
                  printable(L"Unable to " + std::wstring(c.text) + L" kLineDeviceKey - CT_errorKeyAbsent"));
    }
}

TEST(KVSetExceptionTest, KeyZeroAndErrorZeroAreNamedByLexicon) {
    // Key 0 and error 0 have no special wording: they are named through the same lexicon lookup as
    // any other code.
    const KVSetException exception(KVSetException::DESTROY, 0, 0);
    EXPECT_EQ(exception.asString(), L"Unable to DESTROY " + nameOf(0) + L" - " + nameOf(0));
}

TEST(KVSetExceptionTest, TemplateIsFixedTextBeforeTheErrorName) {
    const KVSetException exception(KVSetException::GET, 0, 0);
    // convertCodeToString gives the template with $1 and $2 still unfilled, followed by the
    // error's name. asString is what fills them.
    EXPECT_EQ(exception.convertCodeToString(static_cast<int>(CT_errorBadKVS)),
              L"Unable to $1 $2 - " + nameOf(CT_errorBadKVS));
}

TEST(KVSetExceptionTest, ArgumentsAppendedLaterFollowTheMessage) {
    KVSetException exception(KVSetException::SET, 0, CT_errorInvalidValue);
    // Text added with with() comes after the fixed message. The test checks only that the message
    // starts as usual and that the added text appears somewhere after that start.
    exception.with("Null Connect Mask");
    const std::wstring message = exception.asString();
    const std::wstring start = L"Unable to SET " + nameOf(0) + L" - CT_errorInvalidValue";
    EXPECT_EQ(message.compare(0, start.size(), start), 0) << printable(message);
    EXPECT_NE(message.find(L"Null Connect Mask", start.size()), std::wstring::npos) << printable(message);
}

TEST(KVSetExceptionTest, CaughtThroughEitherBaseWithItsMessage) {
    const KVSetException thrown(KVSetException::COPY, rynMakeCallOptionaArgs::kRtcKey, CT_errorBadKVS);
    try {
        // The exception is thrown by value and caught by reference to each base in turn. Both
        // catches must see the same full message.
        throw thrown;
    } catch (const CxS100Exception& caught) {
        EXPECT_EQ(caught.asString(), thrown.asString());
    }
    try {
        throw thrown;
    } catch (const CxException& caught) {
        EXPECT_EQ(caught.asString(), L"Unable to COPY kRtcKey - CT_errorBadKVS");
    }
}

TEST(KVSetExceptionTest, CloneIsAKVSetExceptionWithTheSameMessage) {
    KVSetException original(KVSetException::SET, rynMakeCallOptionaArgs::kOfferMediaKey, CT_errorInvalidValue);
    original.with(std::wstring(L"Invalid media type"));
    // clone() hands over a new object, which the unique_ptr deletes through the CxException base.
    const std::unique_ptr<CxException> clone(original.clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(dynamic_cast<KVSetException*>(clone.get()), nullptr);
    EXPECT_EQ(clone->asString(), original.asString());
    // The clone is a copy, not a view: changing it leaves the original alone.
    const std::wstring before = original.asString();
    clone->with(std::wstring(L"extra"));
    EXPECT_EQ(original.asString(), before);
}

}  // namespace
