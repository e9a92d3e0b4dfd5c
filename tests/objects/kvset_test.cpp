// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "objects_test_support.h"
#include "pairset.hpp"

namespace {

using objects_test::handleOf;
using objects_test::LiveSetsTest;
using objects_test::Text;
using objects_test::throwsLike;
using objects_test::units;

// Two distinct keys that the tests put and get. Nothing here depends on their values beyond their
// being different.
constexpr unsigned int kKey = 0x0941106Du;
constexpr unsigned int kOtherKey = 0x1246706Du;

// Narrows the handle to CTkvs_ct and asks the C layer how many pairs that set holds.
CTint pairsOf(unsigned long kvs) { return RYNkvs_GetNumPairs(static_cast<CTkvs_ct>(kvs)); }
CTint pairsOf(const KVSet& set) { return RYNkvs_GetNumPairs(handleOf(set)); }

// True only while the handle names an existing set. The tests use it to see whether an object
// destroyed the set it held.
bool isLive(unsigned long kvs) { return ValidateKVS(static_cast<CTkvs_ct>(kvs)) == CT_errorNone; }

// Frees a set that its object gave up. The error is ignored, since only the fixture's count of
// leftover sets matters.
void destroyHandle(unsigned long kvs) {
    CTerror error = CT_errorNone;
    CTkvs_Destroy(static_cast<CTkvs_ct>(kvs), &error);
}

// ---- Ownership ---------------------------------------------------------------

using KVSetOwnershipTest = LiveSetsTest;

// create() makes the object the set's owner, so the object's destructor destroys the set: the
// handle is dead once the scope closes.
TEST_F(KVSetOwnershipTest, CreatedSetDiesWithItsObject) {
    unsigned long handle = 0;
    {
        KVSet set;
        EXPECT_TRUE(set.isEmpty());
        handle = set.create();
        EXPECT_NE(handle, 0u);
        EXPECT_EQ(handleOf(set), handle);
        EXPECT_TRUE(isLive(handle));
        EXPECT_EQ(liveSetsAdded(), 1);
    }
    EXPECT_FALSE(isLive(handle));
}

TEST_F(KVSetOwnershipTest, CreateAndDestroyRefuseTheWrongState) {
    KVSet set;
    // destroy() on an object without a set, and create() on one that already holds a set, both
    // throw with key and error 0. The failed create keeps the held handle.
    EXPECT_TRUE(throwsLike([&] { set.destroy(); }, KVSetException(KVSetException::DESTROY, 0, 0)));
    const unsigned long handle = set.create();
    EXPECT_TRUE(throwsLike([&] { set.create(); }, KVSetException(KVSetException::CREATE, 0, 0)));
    EXPECT_EQ(handleOf(set), handle);
    set.destroy();
    EXPECT_FALSE(isLive(handle));
    EXPECT_TRUE(set.isEmpty());
    // Holding no set again, the object may create a new one.
    set.create();
    EXPECT_EQ(liveSetsAdded(), 1);
}

TEST_F(KVSetOwnershipTest, FailedDestroyLeavesTheObjectAsItWas) {
    // false wraps the number without taking ownership. The number names no set, so destroy() fails
    // with CT_errorBadKVS and leaves the stored handle as it was.
    KVSet stale(0x7FFFFFF0ul, false);
    EXPECT_TRUE(throwsLike([&] { stale.destroy(); }, KVSetException(KVSetException::DESTROY, 0, CT_errorBadKVS)));
    EXPECT_EQ(handleOf(stale), 0x7FFFFFF0ul);
}

TEST_F(KVSetOwnershipTest, DestroyWorksOnABorrowedSet) {
    KVSet owner;
    const unsigned long handle = owner.create();
    // A borrowing object may still destroy the set it wraps. Ownership decides only what the
    // destructor does.
    KVSet borrower(handle, false);
    borrower.destroy();
    EXPECT_FALSE(isLive(handle));
    // The owner's own destruction then fails without effect.
}

// Three ways to give up a set: abandon(), converting a non-const object to unsigned long, and
// passing it where an unsigned long is wanted, which uses that same conversion. All three sets
// outlive their objects, so the test destroys them itself.
TEST_F(KVSetOwnershipTest, AbandonAndNonConstConversionHandOverTheSet) {
    unsigned long abandoned = 0;
    unsigned long converted = 0;
    unsigned long passed = 0;
    {
        KVSet first;
        abandoned = first.create();
        first.abandon();
        KVSet second;
        second.create();
        converted = second;  // the non-const conversion
        KVSet third;
        third.create();
        const auto takeHandle = [](unsigned long kvs) { return kvs; };
        passed = takeHandle(third);
    }
    EXPECT_TRUE(isLive(abandoned));
    EXPECT_TRUE(isLive(converted));
    EXPECT_TRUE(isLive(passed));
    EXPECT_EQ(liveSetsAdded(), 3);
    destroyHandle(abandoned);
    destroyHandle(converted);
    destroyHandle(passed);
}

TEST_F(KVSetOwnershipTest, ConstConversionKeepsOwnership) {
    unsigned long handle = 0;
    {
        KVSet set;
        set.create();
        const KVSet& view = set;
        // Converting through a const reference only reads the handle. The object keeps ownership,
        // so the read handle is dead after the scope.
        handle = view;
    }
    EXPECT_FALSE(isLive(handle));
}

TEST_F(KVSetOwnershipTest, WrappedHandleIsDestroyedOnlyWhenOwned) {
    KVSet creator;
    const unsigned long handle = creator.create();
    creator.abandon();
    { KVSet borrowed(handle, false); }
    EXPECT_TRUE(isLive(handle));
    { KVSet owning(handle, true); }
    EXPECT_FALSE(isLive(handle));
}

TEST_F(KVSetOwnershipTest, HandleWiderThan32BitsNamesNoSet) {
    // Skipped where unsigned long is no wider than CTkvs_ct, for instance on Windows, where long
    // is 32 bits.
    if (sizeof(unsigned long) <= sizeof(CTkvs_ct)) GTEST_SKIP() << "unsigned long is 32 bits here";
    KVSet target;
    const unsigned long handle = target.create();
    // Cut to 32 bits this would be target's own handle.
    const unsigned long wide =
        handle | (std::numeric_limits<unsigned long>::max() - std::numeric_limits<CTkvs_ct>::max());
    KVSet wrapped(wide, false);
    EXPECT_TRUE(throwsLike([&] { wrapped.putInt(kKey, 1); }, KVSetException(KVSetException::SET, kKey, CT_errorBadKVS)));
    EXPECT_TRUE(throwsLike([&] { target.putKVS(kKey, wide); }, KVSetException(KVSetException::SET, kKey, CT_errorBadKVS)));
    EXPECT_EQ(pairsOf(handle), 0);
}

TEST_F(KVSetOwnershipTest, CopyIsDeepAndIndependent) {
    KVSet original;
    original.create();
    original.putInt(kKey, 1);
    KVSet nested;
    nested.create();
    nested.putInt(kKey, 7);
    original.putKVS(kOtherKey, handleOf(nested));
    {
        // The copy gets its own handle and its own copy of the nested set, since getKVS differs
        // between the two. A later put on the original is not seen through the copy.
        const KVSet copy(original);
        EXPECT_NE(handleOf(copy), handleOf(original));
        EXPECT_EQ(copy.getInt(kKey), 1);
        EXPECT_NE(copy.getKVS(kOtherKey), original.getKVS(kOtherKey));
        // Wrapped with false so that the temporary does not destroy the nested set it only reads.
        EXPECT_EQ(KVSet(copy.getKVS(kOtherKey), false).getInt(kKey), 7);
        original.putInt(kKey, 2);
        EXPECT_EQ(copy.getInt(kKey), 1);
    }
    // The copy's death took its own sets only.
    EXPECT_EQ(original.getInt(kKey), 2);
    EXPECT_EQ(KVSet(original.getKVS(kOtherKey), false).getInt(kKey), 7);
}

TEST_F(KVSetOwnershipTest, CopyOfAnObjectWithoutASetHoldsNone) {
    const KVSet empty;
    // Copying an object that holds no set, or one holding a handle that names no set, gives handle
    // 0 and makes no new set.
    const KVSet copy(empty);
    EXPECT_EQ(handleOf(copy), 0u);
    EXPECT_TRUE(copy.isEmpty());
    const KVSet stale(0x7FFFFFF0ul, false);
    const KVSet copyOfStale(stale);
    EXPECT_EQ(handleOf(copyOfStale), 0u);
    EXPECT_EQ(liveSetsAdded(), 0);
}

// Assignment shares the set and forgets the old one; callers depend on it.
TEST_F(KVSetOwnershipTest, AssignmentSharesTheSetAndLeavesTheOldOneAlive) {
    // Assignment copies the handle only. target's earlier set is neither destroyed nor owned any
    // more, so the test frees it at the end.
    KVSet target;
    const unsigned long previous = target.create();
    {
        KVSet source;
        const unsigned long shared = source.create();
        source.putInt(kKey, 5);
        target = source;
        EXPECT_EQ(handleOf(target), shared);
        EXPECT_EQ(target.getInt(kKey), 5);
    }
    // The source's death destroyed the shared set; the target now holds a dead handle.
    EXPECT_TRUE(throwsLike([&] { target.getInt(kKey); }, KVSetException(KVSetException::GET, kKey, CT_errorBadKVS)));
    EXPECT_TRUE(throwsLike([&] { target.putInt(kKey, 1); }, KVSetException(KVSetException::SET, kKey, CT_errorBadKVS)));
    EXPECT_TRUE(isLive(previous));
    destroyHandle(previous);
}

// isEmpty() is true without a set, for a set with no pairs, and for a handle that names no set,
// which does not throw.
TEST_F(KVSetOwnershipTest, IsEmptyCountsPairs) {
    KVSet set;
    EXPECT_TRUE(set.isEmpty());
    set.create();
    EXPECT_TRUE(set.isEmpty());
    set.putInt(kKey, 0);
    EXPECT_FALSE(set.isEmpty());
    EXPECT_TRUE(KVSet(0x7FFFFFF0ul, false).isEmpty());
}

// ---- Typed values ------------------------------------------------------------

// A pointer that fits the 32-bit opaque handle on every platform.
void* smallPointer(uintptr_t value) { return reinterpret_cast<void*>(value); }

// name labels the trace and put stores one pair under the given key. getAndCheck reads that pair
// back and checks it. readByTheClass false means getAndCheck goes through the C interface, so the
// tests that expect a class get to throw skip that case.
struct TypedCase {
    const char* name;
    std::function<void(KVSet&, unsigned int)> put;
    std::function<void(const KVSet&, unsigned int)> getAndCheck;
    bool readByTheClass = true;  // false: read back through the C interface
};

std::vector<TypedCase> typedCases() {
    return {
        {"Int", [](KVSet& s, unsigned int k) { s.putInt(k, -7); },
         [](const KVSet& s, unsigned int k) { EXPECT_EQ(s.getInt(k), -7); }},
        {"IRange", [](KVSet& s, unsigned int k) { s.putIRange(k, struct_Irange{-3, 9}); },
         [](const KVSet& s, unsigned int k) {
             // The range keeps its sign and order: lower -3, upper 9.
             const struct_Irange range = s.getIRange(k);
             EXPECT_EQ(range.lower, -3);
             EXPECT_EQ(range.upper, 9);
         }},
        {"KVS",
         [](KVSet& s, unsigned int k) {
             // inner is destroyed when this lambda returns, yet the check later reads 11. That
             // passes only if the pair holds a set of its own rather than inner's.
             KVSet inner;
             inner.create();
             inner.putInt(kOtherKey, 11);
             s.putKVS(k, handleOf(inner));
         },
         [](const KVSet& s, unsigned int k) { EXPECT_EQ(KVSet(s.getKVS(k), false).getInt(kOtherKey), 11); }},
        {"Mode", [](KVSet& s, unsigned int k) { s.putMode(k, OperationModeSync); },
         [](const KVSet& s, unsigned int k) { EXPECT_EQ(s.getMode(k), OperationModeSync); }},
        {"ModeOutsideTheEnumerators", [](KVSet& s, unsigned int k) { s.putMode(k, static_cast<e_OperationModes>(7)); },
         [](const KVSet& s, unsigned int k) { EXPECT_EQ(static_cast<CTmode>(s.getMode(k)), 7u); }},
        {"StringOf16BitUnits", [](KVSet& s, unsigned int k) { s.putString(k, units("sip:proxy").c_str()); },
         [](const KVSet& s, unsigned int k) {
             // This form of getString hands back the stored 16-bit units. The wide form below
             // converts them to a std::wstring.
             CTchar* stored = nullptr;
             s.getString(k, &stored);
             ASSERT_NE(stored, nullptr);
             EXPECT_EQ(Text(stored), units("sip:proxy"));
             EXPECT_EQ(s.getString(k), L"sip:proxy");
         }},
        {"NarrowString", [](KVSet& s, unsigned int k) { s.putString(k, "narrow"); },
         [](const KVSet& s, unsigned int k) { EXPECT_EQ(s.getString(k), L"narrow"); }},
        {"EmptyNarrowString", [](KVSet& s, unsigned int k) { s.putString(k, ""); },
         [](const KVSet& s, unsigned int k) { EXPECT_EQ(s.getString(k), L""); }},
        {"WideString", [](KVSet& s, unsigned int k) { s.putString(k, std::wstring(L"wide")); },
         [](const KVSet& s, unsigned int k) {
             CTchar* stored = nullptr;
             s.getString(k, &stored);
             EXPECT_EQ(Text(stored), units("wide"));
         }},
        {"Symbol", [](KVSet& s, unsigned int k) { s.putSymbol(k, 0x1880706Du); },
         [](const KVSet& s, unsigned int k) { EXPECT_EQ(s.getSymbol(k), 0x1880706Du); }},
        {"Service", [](KVSet& s, unsigned int k) { s.putService(k, smallPointer(0x1234)); },
         [](const KVSet& s, unsigned int k) { EXPECT_EQ(s.getService(k), smallPointer(0x1234)); }},
        {"Session", [](KVSet& s, unsigned int k) { s.putSession(k, smallPointer(0xFFFFFFFFu)); },
         [](const KVSet& s, unsigned int k) { EXPECT_EQ(s.getSession(k), smallPointer(0xFFFFFFFFu)); }},
        {"Status", [](KVSet& s, unsigned int k) { s.putStatus(k, CT_statusFail); },
         [](const KVSet& s, unsigned int k) { EXPECT_EQ(s.getStatus(k), CT_statusFail); }},
        {"Stream", [](KVSet& s, unsigned int k) { s.putStream(k, 99u); },
         [](const KVSet& s, unsigned int k) { EXPECT_EQ(s.getStream(k), 99u); }},
        {"Group", [](KVSet& s, unsigned int k) { s.putGroup(k, nullptr); },
         [](const KVSet& s, unsigned int k) { EXPECT_EQ(s.getGroup(k), nullptr); }},
        {"SymbolArray",
         [](KVSet& s, unsigned int k) {
             // The class has no symbol array reader used here, so the check reads the array back
             // through CTkvs_GetSymbolArray.
             const unsigned int symbols[] = {1u, 2u, 3u};
             s.putSymbolArray(k, symbols, 3);
         },
         [](const KVSet& s, unsigned int k) {
             CTsymbol* symbols = nullptr;
             CTint count = 0;
             CTerror error = CT_errorNone;
             ASSERT_EQ(CTkvs_GetSymbolArray(handleOf(s), k, &symbols, &count, &error), CT_statusOK);
             ASSERT_EQ(count, 3);
             EXPECT_EQ(symbols[2], 3u);
         },
         false},
        {"BoolFromInt", [](KVSet& s, unsigned int k) { s.putBool(k, 5); },
         [](const KVSet& s, unsigned int k) {
             // putBool stores the int as given, so the raw read gives 5. getBool(k) is true only
             // for a stored 1, so here it is false.
             int stored = 0;
             s.getBool(k, &stored);
             EXPECT_EQ(stored, 5);
             EXPECT_FALSE(s.getBool(k));  // true only for a stored 1
         }},
        {"BoolTrue", [](KVSet& s, unsigned int k) { s.putBool(k, true); },
         [](const KVSet& s, unsigned int k) {
             int stored = 0;
             s.getBool(k, &stored);
             EXPECT_EQ(stored, 1);
             EXPECT_TRUE(s.getBool(k));
         }},
        {"BoolFalse", [](KVSet& s, unsigned int k) { s.putBool(k, false); },
         [](const KVSet& s, unsigned int k) { EXPECT_FALSE(s.getBool(k)); }},
    };
}

using KVSetTypedTest = LiveSetsTest;

// Each case gets a fresh set holding exactly one pair, so cases cannot see each other's values.
TEST_F(KVSetTypedTest, EveryPutReadsBackThroughItsGet) {
    for (const TypedCase& c : typedCases()) {
        SCOPED_TRACE(c.name);
        KVSet set;
        set.create();
        c.put(set, kKey);
        EXPECT_EQ(pairsOf(set), 1);
        c.getAndCheck(set, kKey);
    }
}

// The pair sits under kOtherKey, so reading kKey must throw GET with CT_errorKeyAbsent.
TEST_F(KVSetTypedTest, GetOfAnAbsentKeyThrowsKeyAbsent) {
    for (const TypedCase& c : typedCases()) {
        SCOPED_TRACE(c.name);
        if (!c.readByTheClass) continue;
        KVSet set;
        set.create();
        c.put(set, kOtherKey);
        EXPECT_TRUE(throwsLike([&] { c.getAndCheck(set, kKey); },
                               KVSetException(KVSetException::GET, kKey, CT_errorKeyAbsent)));
    }
}

// Both puts and class gets on an object without a set throw CT_errorBadKVS, with the action
// matching the call.
TEST_F(KVSetTypedTest, EveryCallOnAnObjectWithoutASetThrowsBadKVS) {
    for (const TypedCase& c : typedCases()) {
        SCOPED_TRACE(c.name);
        KVSet none;
        EXPECT_TRUE(throwsLike([&] { c.put(none, kKey); }, KVSetException(KVSetException::SET, kKey, CT_errorBadKVS)));
        if (!c.readByTheClass) continue;
        EXPECT_TRUE(throwsLike([&] { c.getAndCheck(none, kKey); },
                               KVSetException(KVSetException::GET, kKey, CT_errorBadKVS)));
    }
}

// A pair of another type is reported as an absent key, and the stored int is untouched.
TEST_F(KVSetTypedTest, GetOfAnotherTypeUnderTheKeyThrowsKeyAbsent) {
    KVSet set;
    set.create();
    set.putInt(kKey, 1);
    EXPECT_TRUE(throwsLike([&] { set.getString(kKey); }, KVSetException(KVSetException::GET, kKey, CT_errorKeyAbsent)));
    EXPECT_EQ(set.getInt(kKey), 1);
}

// CT_kvsFirstPair is refused as a key with CT_errorBadKey, and nothing is stored.
TEST_F(KVSetTypedTest, RefusedKeyThrowsTheErrorOfThePut) {
    KVSet set;
    set.create();
    EXPECT_TRUE(throwsLike([&] { set.putInt(CT_kvsFirstPair, 1); },
                           KVSetException(KVSetException::SET, CT_kvsFirstPair, CT_errorBadKey)));
    EXPECT_TRUE(set.isEmpty());
}

TEST_F(KVSetTypedTest, TextStartingAboveAsciiIsStoredUnchanged) {
    // U+00D6 U+006D: a first unit of 0x80 or more must not be taken for narrow text.
    const Text name{static_cast<CTchar>(0x00D6), static_cast<CTchar>('m')};
    KVSet set;
    set.create();
    set.putString(kKey, name.c_str());
    CTchar* stored = nullptr;
    set.getString(kKey, &stored);
    EXPECT_EQ(Text(stored), name);

    set.putString(kOtherKey, std::wstring(L"\u00D6m"));
    set.getString(kOtherKey, &stored);
    EXPECT_EQ(Text(stored), name);
}

TEST_F(KVSetTypedTest, WideStringBeyondTheBasicPlaneBecomesASurrogatePair) {
    KVSet set;
    set.create();
    // The round trip must give back the same std::wstring whether wchar_t holds this character in
    // one unit or two.
    const std::wstring text = L"a\U0001F600";
    set.putString(kKey, text);
    EXPECT_EQ(set.getString(kKey), text);
}

TEST_F(KVSetTypedTest, NullTextStoresAPairWithoutText) {
    KVSet set;
    set.create();
    // A null text of either kind still stores a pair.
    set.putString(kKey, static_cast<const char*>(nullptr));
    set.putString(kOtherKey, static_cast<const CTchar*>(nullptr));
    Text placeholder = units("x");
    // stored starts out pointing at the placeholder, so a null result proves that getString wrote
    // the pointer.
    CTchar* stored = placeholder.data();
    set.getString(kKey, &stored);
    EXPECT_EQ(stored, nullptr);
    set.getString(kOtherKey, &stored);
    EXPECT_EQ(stored, nullptr);
}

// Sets a locale for LC_CTYPE for one test and puts the old one back.
class CtypeLocale {
public:
    // The old name is copied into a std::string because the pointer setlocale returns may be
    // overwritten by the next setlocale call. active_ is false when the locale does not exist, and
    // the test then skips.
    explicit CtypeLocale(const char* name) : previous_(std::setlocale(LC_CTYPE, nullptr)) {
        active_ = std::setlocale(LC_CTYPE, name) != nullptr;
    }
    // Restores the old locale even when the new one could not be set.
    ~CtypeLocale() { std::setlocale(LC_CTYPE, previous_.c_str()); }
    bool active() const { return active_; }

private:
    std::string previous_;
    bool active_ = false;
};

// Under C.UTF-8 the bytes 0xFF 0xFE are not a valid sequence. The put must throw
// CT_errorInvalidValue and keep "before".
TEST_F(KVSetTypedTest, NarrowTextTheLocaleCannotConvertStoresNothing) {
    const CtypeLocale utf8("C.UTF-8");
    if (!utf8.active()) GTEST_SKIP() << "no C.UTF-8 locale";
    KVSet set;
    set.create();
    set.putString(kKey, "before");
    EXPECT_TRUE(throwsLike([&] { set.putString(kKey, "ab\xff\xfe"); },
                           KVSetException(KVSetException::SET, kKey, CT_errorInvalidValue)));
    EXPECT_EQ(set.getString(kKey), L"before");
    // A valid multibyte text whose first character is above ASCII is kept whole.
    set.putString(kKey, "\xc3\x96m");
    EXPECT_EQ(set.getString(kKey), L"\u00D6m");
}

// Skipped where pointers are 32 bits, since no pointer can exceed the handle there.
TEST_F(KVSetTypedTest, PointerBeyond32BitsIsRefusedNotCut) {
    if (sizeof(void*) <= 4) GTEST_SKIP() << "pointers are 32 bits here";
    KVSet set;
    set.create();
    // Keeps 0x1234 in the low 32 bits and sets every bit above them. Each pointer put must refuse
    // this value rather than cut it, and the set stays empty.
    void* wide = reinterpret_cast<void*>(static_cast<uintptr_t>(0x1234) |
                                         (std::numeric_limits<uintptr_t>::max() - 0xFFFFFFFFu));
    const KVSetException refused(KVSetException::SET, kKey, CT_errorInvalidValue);
    EXPECT_TRUE(throwsLike([&] { set.putService(kKey, wide); }, refused));
    EXPECT_TRUE(throwsLike([&] { set.putSession(kKey, wide); }, refused));
    EXPECT_TRUE(throwsLike([&] { set.putGroup(kKey, wide); }, refused));
    EXPECT_TRUE(set.isEmpty());
}

// ---- Files ---------------------------------------------------------------------

class KVSetFileTest : public LiveSetsTest {
protected:
    // A directory per test, named from the test's name and a random number, so tests and runs do
    // not meet each other's files.
    void SetUp() override {
        LiveSetsTest::SetUp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        directory_ = std::filesystem::temp_directory_path() /
                     (std::string("pairset_objects_") + info->name() + "_" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(directory_);
    }
    // Errors while removing are ignored, so a leftover file cannot fail the test. The fixture's
    // own TearDown runs after.
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
        LiveSetsTest::TearDown();
    }
    std::string path(const char* name) const { return (directory_ / name).string(); }
    // The names in the test's directory, sorted.
    std::vector<std::string> names() const {
        // Sorted because directory_iterator gives no fixed order.
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }
    std::string contents(const char* name) const {
        // Read in binary so the bytes compare exactly with an earlier read.
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path directory_;
};

// The written set holds an int, a text, a range, a nested set and a two-element array whose second
// element holds an int.
TEST_F(KVSetFileTest, WrittenSetReadsBackIntoANewSet) {
    KVSet written;
    written.create();
    written.putInt(kKey, 42);
    written.putString(kOtherKey, "text");
    written.putIRange(0x21u, struct_Irange{-1, 1});
    KVSet nested;
    nested.create();
    nested.putString(kKey, "inner");
    written.putKVS(0x22u, handleOf(nested));
    written.createArray(0x23u, 2);
    KVSet(written.getArrayKVSetElement(0x23u, 1), false).putInt(kKey, 3);
    written.write(path("set.kvs").c_str());

    KVSet readBack;
    const unsigned long previous = readBack.create();
    readBack.putInt(0x11u, 1);
    // read() replaces the object's set: the earlier handle is dead afterwards. The 0x11 pair does
    // not survive either, because the comparison below finds the two sets equal.
    readBack.read(path("set.kvs").c_str());
    EXPECT_FALSE(isLive(previous));
    CTerror error = CT_errorNone;
    EXPECT_EQ(RYNkvs_Compare(handleOf(written), handleOf(readBack), &error), 0);
    EXPECT_EQ(KVSet(readBack.getKVS(0x22u), false).getString(kKey), L"inner");
    EXPECT_EQ(KVSet(readBack.getArrayKVSetElement(0x23u, 1), false).getInt(kKey), 3);
    // Each side: its set, the nested set and the two array elements.
    EXPECT_EQ(liveSetsAdded(), 9);
}

// Without a set, read() throws DESTROY with key and error 0 and leaves the object without a set.
TEST_F(KVSetFileTest, ReadOnAnObjectWithoutASetThrowsDestroyAndOpensNothing) {
    KVSet written;
    written.create();
    written.write(path("set.kvs").c_str());
    KVSet none;
    EXPECT_TRUE(throwsLike([&] { none.read(path("set.kvs").c_str()); }, KVSetException(KVSetException::DESTROY, 0, 0)));
    EXPECT_EQ(handleOf(none), 0u);
}

// Even a failed read replaces the object's set. The earlier set is destroyed, and a new empty set
// is left, still owned by the object.
TEST_F(KVSetFileTest, FailedReadLeavesANewOwnedSet) {
    KVSet set;
    const unsigned long previous = set.create();
    set.putInt(kKey, 1);
    EXPECT_TRUE(throwsLike([&] { set.read(path("missing.kvs").c_str()); }, KVSetException(KVSetException::READ, 0, 0)));
    EXPECT_FALSE(isLive(previous));
    EXPECT_NE(handleOf(set), 0u);
    EXPECT_TRUE(set.isEmpty());

    std::FILE* file = std::fopen(path("bad.kvs").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("NOT A KVSET FILE", file);
    std::fclose(file);
    // A file that exists but lacks the expected header fails with CT_errorBadFileHeader, and the
    // set stays empty.
    EXPECT_TRUE(throwsLike([&] { set.read(path("bad.kvs").c_str()); },
                           KVSetException(KVSetException::READ, 0, CT_errorBadFileHeader)));
    EXPECT_TRUE(set.isEmpty());
    EXPECT_EQ(liveSetsAdded(), 1);
}

TEST_F(KVSetFileTest, WriteFailures) {
    KVSet set;
    set.create();
    // A path that cannot be created, a directory, and a null name all throw WRITE with error 0.
    EXPECT_TRUE(throwsLike([&] { set.write(path("no/such/dir/set.kvs").c_str()); },
                           KVSetException(KVSetException::WRITE, 0, 0)));
    // Names that cannot be created carry no code; a file that was opened and
    // refused the bytes carries the writer's.
    std::filesystem::create_directory(path("folder"));
    EXPECT_TRUE(throwsLike([&] { set.write(path("folder").c_str()); }, KVSetException(KVSetException::WRITE, 0, 0)));
    EXPECT_TRUE(throwsLike([&] { set.write(nullptr); }, KVSetException(KVSetException::WRITE, 0, 0)));
    EXPECT_TRUE(throwsLike([&] { set.read(nullptr); }, KVSetException(KVSetException::READ, 0, 0)));
    // /dev/full is written to only where it exists and really refuses bytes, either when written
    // or when flushed. There, the expected error is CT_errorOpenFailed.
    if (std::FILE* probe = std::fopen("/dev/full", "wb")) {
        const bool refuses = std::fputc('x', probe) == EOF || std::fflush(probe) != 0;
        std::fclose(probe);
        if (refuses) {
            EXPECT_TRUE(throwsLike([&] { set.write("/dev/full"); },
                                   KVSetException(KVSetException::WRITE, 0, CT_errorOpenFailed)));
        }
    }
    // None of the failed writes may leave a file behind, so only the directory made above remains.
    EXPECT_EQ(names(), std::vector<std::string>{"folder"});
    KVSet none;
    EXPECT_TRUE(throwsLike([&] { none.write(path("none.kvs").c_str()); },
                           KVSetException(KVSetException::WRITE, 0, CT_errorBadKVS)));
}

// A write that fails part-way (at a nested set destroyed behind its pair's
// back) leaves the earlier file as it was and nothing beside it.
TEST_F(KVSetFileTest, FailedWriteKeepsTheEarlierFileAndLeavesNothingElse) {
    // A good file is written first, so the failed write below can be shown to leave its bytes
    // unchanged.
    KVSet good;
    good.create();
    good.putInt(kKey, 1);
    good.write(path("set.kvs").c_str());
    const std::string before = contents("set.kvs");
    ASSERT_FALSE(before.empty());

    KVSet broken;
    broken.create();
    broken.putInt(kKey, 2);
    KVSet inner;
    inner.create();
    broken.putKVS(kOtherKey, handleOf(inner));
    // Destroys the nested set through a borrowing object. The pair still refers to it, so writing
    // the outer set fails part-way, with CT_errorBadKVS.
    KVSet(broken.getKVS(kOtherKey), false).destroy();
    EXPECT_TRUE(throwsLike([&] { broken.write(path("set.kvs").c_str()); },
                           KVSetException(KVSetException::WRITE, 0, CT_errorBadKVS)));
    EXPECT_EQ(contents("set.kvs"), before);
    KVSet none;
    EXPECT_TRUE(throwsLike([&] { none.write(path("none.kvs").c_str()); },
                           KVSetException(KVSetException::WRITE, 0, CT_errorBadKVS)));
    EXPECT_EQ(names(), std::vector<std::string>{"set.kvs"});

    // A complete write replaces the file.
    broken.putKVS(kOtherKey, handleOf(inner));
    broken.write(path("set.kvs").c_str());
    KVSet readBack;
    readBack.create();
    readBack.read(path("set.kvs").c_str());
    EXPECT_EQ(readBack.getInt(kKey), 2);
    EXPECT_EQ(names(), std::vector<std::string>{"set.kvs"});
}

// ---- Arrays of sets --------------------------------------------------------------

using KVSetArrayTest = LiveSetsTest;

// Only the three stored elements stay alive, each with no pairs. An index outside 0..2 gives 0
// rather than throwing.
TEST_F(KVSetArrayTest, CreateArrayLeavesOnlyTheStoredCopiesAlive) {
    KVSet set;
    set.create();
    const CTint before = RYNkvs_GetNumKVS();
    set.createArray(kKey, 3);
    EXPECT_EQ(RYNkvs_GetNumKVS() - before, 3);
    for (int i = 0; i < 3; ++i) {
        const unsigned long element = set.getArrayKVSetElement(kKey, i);
        EXPECT_TRUE(isLive(element));
        EXPECT_EQ(pairsOf(element), 0);
    }
    EXPECT_EQ(set.getArrayKVSetElement(kKey, -1), 0u);
    EXPECT_EQ(set.getArrayKVSetElement(kKey, 3), 0u);
}

// A count of 0 still stores one pair, holding an empty array.
TEST_F(KVSetArrayTest, CreateArrayOfZeroStoresAnEmptyArray) {
    KVSet set;
    set.create();
    set.createArray(kKey, 0);
    EXPECT_EQ(pairsOf(set), 1);
    EXPECT_TRUE(set.getKVSArray(kKey).empty());
    EXPECT_EQ(set.getArrayKVSetElement(kKey, 0), 0u);
}

// A negative count is refused before a single set is made.
TEST_F(KVSetArrayTest, CreateArrayRefusesANegativeCountAndMakesNothing) {
    KVSet set;
    set.create();
    const CTint before = RYNkvs_GetNumKVS();
    // -1 and INT_MIN are both refused with CT_errorBadArgument. No set is made and no pair is
    // stored.
    for (const int count : {-1, INT_MIN}) {
        EXPECT_TRUE(throwsLike([&] { set.createArray(kKey, count); },
                               KVSetException(KVSetException::SET, kKey, CT_errorBadArgument)))
            << "count " << count;
        EXPECT_TRUE(set.isEmpty());
        EXPECT_EQ(RYNkvs_GetNumKVS(), before);
    }
}

TEST_F(KVSetArrayTest, FailedArrayPutDestroysTheTemporarySets) {
    KVSet none;
    // The put fails because the object holds no set. Any sets made for the elements must be
    // destroyed by then.
    EXPECT_TRUE(throwsLike([&] { none.createArray(kKey, 4); }, KVSetException(KVSetException::SET, kKey, CT_errorBadKVS)));
    // The fixture checks that no temporary set is left.
}

// Each getKVSArray call makes owning copies: two calls add 4 live sets. Those die with their
// vectors, and the stored element handles stay as they were.
TEST_F(KVSetArrayTest, GetKVSArrayGivesFreshOwningCopiesEachTime) {
    KVSet set;
    set.create();
    set.createArray(kKey, 2);
    KVSet(set.getArrayKVSetElement(kKey, 1), false).putInt(kOtherKey, 9);
    const unsigned long stored0 = set.getArrayKVSetElement(kKey, 0);
    const unsigned long stored1 = set.getArrayKVSetElement(kKey, 1);
    const CTint before = RYNkvs_GetNumKVS();
    {
        const std::vector<KVSet> first = set.getKVSArray(kKey);
        const std::vector<KVSet> second = set.getKVSArray(kKey);
        ASSERT_EQ(first.size(), 2u);
        ASSERT_EQ(second.size(), 2u);
        EXPECT_EQ(RYNkvs_GetNumKVS() - before, 4);
        EXPECT_EQ(first[1].getInt(kOtherKey), 9);
        EXPECT_EQ(second[1].getInt(kOtherKey), 9);
        EXPECT_TRUE(first[0].isEmpty());
        EXPECT_NE(handleOf(first[1]), handleOf(second[1]));
        EXPECT_NE(handleOf(first[1]), stored1);
    }
    EXPECT_EQ(RYNkvs_GetNumKVS(), before);
    EXPECT_EQ(set.getArrayKVSetElement(kKey, 0), stored0);
    EXPECT_EQ(set.getArrayKVSetElement(kKey, 1), stored1);
}

TEST_F(KVSetArrayTest, NullElementGivesAnObjectWithoutASet) {
    KVSet set;
    set.create();
    KVSet element;
    element.create();
    // The first element is handle 0. CTkvs_PutKVSArray is used because the class makes only arrays
    // of new sets.
    const CTkvs_ct elements[] = {0, handleOf(element)};
    CTerror error = CT_errorNone;
    ASSERT_EQ(CTkvs_PutKVSArray(handleOf(set), kKey,
                                elements, 2, &error),
              CT_statusOK);
    const std::vector<KVSet> copies = set.getKVSArray(kKey);
    ASSERT_EQ(copies.size(), 2u);
    // A null element comes back as an object holding no set, not as an error.
    EXPECT_EQ(handleOf(copies[0]), 0u);
    EXPECT_NE(handleOf(copies[1]), 0u);
}

TEST_F(KVSetArrayTest, ArrayReadsOfAMissingArrayThrow) {
    KVSet set;
    set.create();
    set.putInt(kKey, 1);
    // kKey holds an int, not an array of sets, so both array reads throw GET with
    // CT_errorKeyAbsent.
    const KVSetException absent(KVSetException::GET, kKey, CT_errorKeyAbsent);
    EXPECT_TRUE(throwsLike([&] { set.getArrayKVSetElement(kKey, 0); }, absent));
    EXPECT_TRUE(throwsLike([&] { set.getKVSArray(kKey); }, absent));
}

// ---- Pairs in a range-for ------------------------------------------------------

using KVSetPairsTest = LiveSetsTest;

std::vector<unsigned int> keysOf(const KVSet& set) {
    std::vector<unsigned int> keys;
    // Builds the key list from a range-for over the set, in the order the iterator yields.
    for (const KVSetPair& pair : set) keys.push_back(pair.key());
    return keys;
}

TEST_F(KVSetPairsTest, RangeForGivesEveryPairInOrderWithTypeAndCount) {
    KVSet set;
    set.create();
    set.putInt(3, 30);
    set.putString(1, L"one");
    const unsigned int symbols[] = {7, 8, 9};
    set.putSymbolArray(2, symbols, 3);
    // Replacing an existing key keeps its place in the order: key 3 stays first, ahead of keys 1
    // and 2.
    set.putInt(3, 31);  // replaced in place: stays third
    std::vector<std::tuple<unsigned int, int, int>> seen;
    for (const KVSetPair& pair : set) {
        seen.emplace_back(pair.key(), pair.type(), pair.count());
        // Each pair refers back to the very object being iterated, not to a copy.
        EXPECT_EQ(&pair.set(), &set);
    }
    const std::vector<std::tuple<unsigned int, int, int>> expected = {
        {3, VT_Int, 1}, {1, VT_String, 1}, {2, VT_SymbolArray, 3}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(set.begin()->set().getInt(set.begin()->key()), 31);
}

TEST_F(KVSetPairsTest, EmptyAndSetlessObjectsGiveNoPairsAndADeadHandleThrows) {
    KVSet none;
    // An object without a set gives an empty range rather than throwing.
    EXPECT_TRUE(none.begin() == none.end());
    KVSet empty;
    empty.create();
    EXPECT_TRUE(empty.begin() == empty.end());
    // dead is a copy, so destroying it leaves empty's set alone. Its handle is read through a
    // const reference so that the copy keeps ownership.
    KVSet dead(empty);
    const unsigned long handle = static_cast<const KVSet&>(dead);
    dead.destroy();
    const KVSet stale(handle, false);
    // begin() on a handle that names no set throws GET with key 0 and CT_errorBadKVS.
    EXPECT_TRUE(throwsLike([&] { (void)stale.begin(); }, KVSetException(KVSetException::GET, 0, CT_errorBadKVS)));
}

TEST_F(KVSetPairsTest, NestedLoopsAndCWalksInBetweenDoNotDisturbALoop) {
    KVSet set;
    set.create();
    for (unsigned int key = 1; key <= 3; ++key) set.putInt(key, static_cast<int>(key));
    std::vector<unsigned int> outer;
    int inner = 0;
    for (const KVSetPair& pair : set) {
        outer.push_back(pair.key());
        // Each inner loop sees all 3 pairs, so 3 outer pairs give 3 × 3 = 9.
        for (const KVSetPair& other : set) inner += other.key() != 0 ? 1 : 0;
        // A C walk restarted from the first pair moves the shared cursor.
        CTsymbol key = CT_kvsFirstPair, pairKey = 0;
        CTint type = 0, count = 0;
        CTerror error = CT_errorNone;
        // This C walk moves the set's shared cursor. The outer loop still yields 1, 2, 3, which
        // shows that each iterator keeps its own position.
        CTkvs_GetNext(handleOf(set), &key, &pairKey, &type, &count, &error);
    }
    EXPECT_EQ(outer, (std::vector<unsigned int>{1, 2, 3}));
    EXPECT_EQ(inner, 9);
}

TEST_F(KVSetPairsTest, PutsDuringALoopAreMetAndRemovingTheCurrentPairThrows) {
    KVSet set;
    set.create();
    set.putInt(1, 1);
    std::vector<unsigned int> keys;
    for (const KVSetPair& pair : set) {
        keys.push_back(pair.key());
        // A put made during the loop is met by the same loop: key 1 adds 2, key 2 adds 3, and 3
        // adds nothing, giving 1, 2, 3.
        if (pair.key() < 3) set.putInt(pair.key() + 1, 0);
    }
    EXPECT_EQ(keys, (std::vector<unsigned int>{1, 2, 3}));

    KVSetPairIterator at = set.begin();
    CTerror error = CT_errorNone;
    const CTsymbol removed[] = {1};
    CTkvs_Remove(handleOf(set), removed, 1, &error);
    // Removing the pair an iterator stands on makes advancing it throw GET with CT_errorKeyAbsent
    // for that pair's key, 1. The remaining pairs are still listed.
    EXPECT_TRUE(throwsLike([&] { ++at; }, KVSetException(KVSetException::GET, 1, CT_errorKeyAbsent)));
    EXPECT_EQ(keysOf(set), (std::vector<unsigned int>{2, 3}));
}

// ---- Memory images ---------------------------------------------------------------

using KVSetMemoryTest = LiveSetsTest;

TEST_F(KVSetMemoryTest, BlockIsTheCImageAndReadsBackWhole) {
    KVSet set;
    set.create();
    set.putInt(0x1234, 7);
    set.putString(kKey, L"\U0001F600 text");
    KVSet inner;
    inner.create();
    inner.putSymbol(kOtherKey, 5);
    // Uses the const KVSet& overload of putKVS.
    set.putKVS(kOtherKey, static_cast<const KVSet&>(inner));

    const std::vector<CTbyte> block = set.writeToMemory();
    CTbyte* cBlock = nullptr;
    CTuint cLength = 0;
    CTerror error = CT_errorNone;
    ASSERT_EQ(RYNkvs_WriteToMemory(&cBlock, handleOf(set), &cLength, &error), CT_statusOK);
    // The class's block must equal, byte for byte, the one RYNkvs_WriteToMemory gives.
    EXPECT_EQ(block, std::vector<CTbyte>(cBlock, cBlock + cLength));
    RYNkvs_FreeBuffer(cBlock);

    KVSet copy;
    copy.create();
    copy.putInt(0x99, 1);  // merged into, as the C reader does
    std::vector<CTbyte> padded = block;
    padded.push_back(0xEE);  // bytes after the block are not read
    copy.readFromMemory(padded);
    // readFromMemory adds to the pairs already present: 0x99 stays first and the read pairs follow
    // in their written order. The extra trailing byte is ignored.
    EXPECT_EQ(keysOf(copy), (std::vector<unsigned int>{0x99, 0x1234, kKey, kOtherKey}));
    EXPECT_EQ(copy.getString(kKey), L"\U0001F600 text");
    EXPECT_EQ(KVSet(copy.getKVS(kOtherKey), false).getSymbol(kOtherKey), 5u);
}

TEST_F(KVSetMemoryTest, MalformedBlocksAndObjectsWithoutASetThrow) {
    KVSet set;
    set.create();
    set.putInt(1, 2);
    const std::vector<CTbyte> block = set.writeToMemory();
    const KVSetException badImage(KVSetException::READ, 0, CT_errorBadImage);
    struct Case {
        const char* what;
        std::vector<CTbyte> bytes;
    };
    // The test treats the first 8 bytes as an envelope: a start mark at byte 0 and a length that
    // byte 4 is part of. image is the block without those 8 bytes.
    std::vector<CTbyte> wrongMark = block, longer = block, image(block.begin() + 8, block.end());
    wrongMark[0] ^= 1;
    // Adding 1 at byte 4 makes the stated length one more than the bytes supplied.
    longer[4] += 1;  // a length beyond the bytes given
    const Case cases[] = {{"empty", {}},
                          {"shorter than the head", {block.begin(), block.begin() + 7}},
                          {"wrong start mark", wrongMark},
                          {"length beyond the bytes", longer},
                          {"the image without its envelope", image}};
    for (const Case& c : cases) {
        KVSet target;
        target.create();
        // Every malformed block fails with CT_errorBadImage, and the target stays empty.
        EXPECT_TRUE(throwsLike([&] { target.readFromMemory(c.bytes); }, badImage)) << c.what;
        EXPECT_TRUE(target.isEmpty()) << c.what;
    }
    KVSet target;
    target.create();
    std::vector<CTbyte> shortLength = block;
    // Taking 6 from byte 4 states a length shorter than the image.
    shortLength[4] -= 6;  // the length cuts the image: the reader sees its end
    EXPECT_TRUE(throwsLike([&] { target.readFromMemory(shortLength); }, badImage));
    // A null block of length 0 is likewise a bad image, not an empty one.
    EXPECT_TRUE(throwsLike([&] { target.readFromMemory(nullptr, 0); }, badImage));

    KVSet none;
    // Without a set, both memory calls throw CT_errorBadKVS, as WRITE and READ respectively.
    EXPECT_TRUE(throwsLike([&] { none.writeToMemory(); }, KVSetException(KVSetException::WRITE, 0, CT_errorBadKVS)));
    EXPECT_TRUE(throwsLike([&] { none.readFromMemory(block); }, KVSetException(KVSetException::READ, 0, CT_errorBadKVS)));
}

}  // namespace
