// SPDX-License-Identifier: MIT
// The text rendering: one "prefix name = value ;\n" line per pair, appended
// to the caller's buffer and never past its capacity.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "diagnostics_test_support.h"

namespace {

using namespace diagnostics_test;

// Every unit of the render buffer starts as this fill value, so any unit the renderer writes past
// the capacity no longer matches it.
constexpr CTchar kGuard = 0x7E7E;
// Only these eight units past the capacity are checked; an overrun that skips over them would go
// unseen.
constexpr size_t kGuardUnits = 8;

// Renders into a buffer of capacity units holding `initial`; the units just
// past the capacity must stay untouched.
std::string render(CTkvs_ct kvs, CTint capacity, const char* prefix, const char* initial = "") {
    // The vector is the capacity plus the guard units, all filled with the guard; the renderer is
    // told only the capacity, so the guard units lie outside its range.
    std::vector<CTchar> buffer(static_cast<size_t>(capacity) + kGuardUnits, kGuard);
    const CtString start = ct(initial);
    std::copy(start.begin(), start.end(), buffer.begin());
    // The held text is terminated in place, so `initial` must be shorter than `capacity`;
    // otherwise the null lands in the guard area and the guard check fails. The loop in
    // AppendsNoMoreThanTheRoomLeftAtEveryCapacity starts at `heldUnits + 1` to respect this.
    buffer[start.size()] = 0;
    const CtString lead = ct(prefix);
    RYNKvs_AsText(kvs, buffer.data(), capacity, lead.c_str());

    // Only the units at or beyond the capacity are checked here; units inside the capacity after
    // the terminator may still hold the guard.
    for (size_t i = static_cast<size_t>(capacity); i < buffer.size(); ++i) {
        EXPECT_EQ(buffer[i], kGuard) << "written past the capacity at " << i;
    }
    std::string text;
    size_t i = 0;
    // Stops at the first null or at the capacity, whichever comes first. Each unit is cast to
    // char, so expectations must be plain ASCII.
    for (; i < static_cast<size_t>(capacity) && buffer[i] != 0; ++i) text.push_back(static_cast<char>(buffer[i]));
    // If no null was found inside the capacity, i equals the capacity here and the expectation
    // fails.
    EXPECT_LT(i, static_cast<size_t>(capacity)) << "no terminating null within the capacity";
    return text;
}

// Large enough that none of the expected texts in these tests is cut short.
constexpr CTint kRoomy = 4096;

class AsText : public ::testing::Test {
protected:
    // Out-parameter shared by every Put call in one test; gtest builds a new fixture for each
    // test, so it starts at zero each time.
    CTerror error_ = 0;
};

// Keys print as "0x" plus eight upper-case hex digits, except StampSecondsKey, which prints by
// name. Any nonzero bool (here 7) prints as CT_boolTrue, a symbol prints by name, and the unsigned
// maximum and INT32_MIN print in full.
TEST_F(AsText, RendersTheFiveSupportedTypesAfterThePrefix) {
    OwnedSet kvs;
    const CtString text = ct("plain text");
    expectOk(CTkvs_PutBool(kvs.get(), 0x0101, 7, &error_));
    expectOk(CTkvs_PutBool(kvs.get(), 0x0102, 0, &error_));
    expectOk(CTkvs_PutInt(kvs.get(), 0x0103, -5, &error_));
    expectOk(CTkvs_PutUint(kvs.get(), 0x0104, 4294967295u, &error_));
    expectOk(CTkvs_PutSymbol(kvs.get(), 0x0105, CT_errorBadKVS, &error_));
    expectOk(CTkvs_PutString(kvs.get(), 0x0106, text.c_str(), &error_));
    expectOk(CTkvs_PutInt(kvs.get(), StampSecondsKey, INT32_MIN, &error_));

    EXPECT_EQ(render(kvs.get(), kRoomy, "  > "),
              "  > 0x00000101 = CT_boolTrue ;\n"
              "  > 0x00000102 = CT_boolFalse ;\n"
              "  > 0x00000103 = -5 ;\n"
              "  > 0x00000104 = 4294967295 ;\n"
              "  > 0x00000105 = CT_errorBadKVS ;\n"
              "  > 0x00000106 = plain text ;\n"
              "  > StampSecondsKey = -2147483648 ;\n");
}

// Any type other than the five above prints "Unsupported Type" and the type's name. A raw tag with
// no name, here 13, prints as its value in eight hex digits (0x0000000D).
TEST_F(AsText, NamesEveryOtherTypeAsUnsupported) {
    OwnedSet kvs;
    OwnedSet inner;
    const CTerror storedError = CT_errorNone;
    const CTint ints[] = {1, 2};
    const CtString one = ct("one");
    const CTchar* const texts[] = {one.c_str()};
    const CTkvs_ct sets[] = {inner.get()};
    const CTint notAType = 0;
    expectOk(CTkvs_PutChar(kvs.get(), 0x0101, static_cast<CTchar>('x'), &error_));
    // The entry is stored directly with type VT_Error, using the value's bytes.
    insertRaw(kvs.get(), 0x0102, 1, VT_Error, &storedError, sizeof storedError);
    expectOk(CTkvs_PutStatus(kvs.get(), 0x0103, CT_statusOK, &error_));
    expectOk(CTkvs_PutMode(kvs.get(), 0x0104, CT_modeSync, &error_));
    expectOk(CTkvs_PutTime(kvs.get(), 0x0105, 10, &error_));
    expectOk(CTkvs_PutConnection(kvs.get(), 0x0106, 10, &error_));
    expectOk(CTkvs_PutIrange(kvs.get(), 0x0107, 1, 2, &error_));
    expectOk(CTkvs_PutKVS(kvs.get(), 0x0108, inner.get(), &error_));
    expectOk(CTkvs_PutIntArray(kvs.get(), 0x0109, ints, 2, &error_));
    expectOk(CTkvs_PutStringArray(kvs.get(), 0x010A, texts, 1, &error_));
    expectOk(CTkvs_PutKVSArray(kvs.get(), 0x010B, sets, 1, &error_));
    // Stores an entry whose type tag is 13, which the renderer has no name for.
    insertRaw(kvs.get(), 0x010C, 1, 13, &notAType, sizeof notAType);

    EXPECT_EQ(render(kvs.get(), kRoomy, ""),
              "0x00000101 = Unsupported Type VT_Char ;\n"
              "0x00000102 = Unsupported Type VT_Error ;\n"
              "0x00000103 = Unsupported Type VT_Status ;\n"
              "0x00000104 = Unsupported Type VT_Mode ;\n"
              "0x00000105 = Unsupported Type VT_Time ;\n"
              "0x00000106 = Unsupported Type VT_Connection ;\n"
              "0x00000107 = Unsupported Type VT_Irange ;\n"
              "0x00000108 = Unsupported Type VT_Kvs ;\n"
              "0x00000109 = Unsupported Type VT_IntArray ;\n"
              "0x0000010A = Unsupported Type VT_StringArray ;\n"
              "0x0000010B = Unsupported Type VT_KvsArray ;\n"
              "0x0000010C = Unsupported Type 0x0000000D ;\n");
}

TEST_F(AsText, AbsentStringShowsAsNull) {
    OwnedSet kvs;
    // A null string value is stored and rendered as "(null)", not dereferenced.
    expectOk(CTkvs_PutString(kvs.get(), 0x0101, nullptr, &error_));
    EXPECT_EQ(render(kvs.get(), kRoomy, ""), "0x00000101 = (null) ;\n");
}

// Rendering appends after whatever text the buffer already holds. An empty set appends nothing,
// not even the prefix.
TEST_F(AsText, KeepsWhatTheBufferHolds) {
    OwnedSet empty;
    EXPECT_EQ(render(empty.get(), kRoomy, "> ", "kept"), "kept");
    OwnedSet kvs;
    expectOk(CTkvs_PutInt(kvs.get(), 0x0101, -5, &error_));
    EXPECT_EQ(render(kvs.get(), kRoomy, "", "abc"), "abc0x00000101 = -5 ;\n");
}

TEST_F(AsText, InvalidSetsAreNamedSo) {
    // A dead handle, a zero handle and a corrupted set each append only "Invalid KV-Set": no
    // prefix and no line break, after any held text.
    EXPECT_EQ(render(deadHandle(), kRoomy, "> ", "x:"), "x:Invalid KV-Set");
    EXPECT_EQ(render(0, kRoomy, ""), "Invalid KV-Set");
    EXPECT_EQ(render(corruptedSet(), kRoomy, ""), "Invalid KV-Set");
}

// Every capacity from nothing left to more than enough: the buffer holds
// exactly as much of the full text as fits, cut anywhere inside a piece.
TEST_F(AsText, AppendsNoMoreThanTheRoomLeftAtEveryCapacity) {
    // Expected output is the first `capacity - 1` units of the full text, because one unit is kept
    // for the terminator. For example, capacity 6 keeps the 5 units "held>", cutting the prefix in
    // the middle.
    OwnedSet kvs;
    const CtString text = ct("abc");
    expectOk(CTkvs_PutString(kvs.get(), 0x0101, text.c_str(), &error_));
    expectOk(CTkvs_PutInt(kvs.get(), 0x0102, 12, &error_));
    const std::string held = "held";
    const std::string full = held + "> 0x00000101 = abc ;\n> 0x00000102 = 12 ;\n";
    const auto heldUnits = static_cast<CTint>(held.size());
    // The upper bound `full.size() + 2` covers the exact fit (`full.size() + 1`) and one unit to
    // spare.
    for (CTint capacity = heldUnits + 1; capacity <= static_cast<CTint>(full.size()) + 2; ++capacity) {
        EXPECT_EQ(render(kvs.get(), capacity, "> ", held.c_str()),
                  full.substr(0, std::min(full.size(), static_cast<size_t>(capacity) - 1)))
            << "capacity " << capacity;
    }
}

TEST_F(AsText, FullBufferGainsNothingEvenForAnInvalidSet) {
    // Capacity 4 holding "abc" leaves only the terminator's unit, so nothing is appended. Capacity
    // 1 with empty text behaves the same way. Capacity 6 leaves two units, which take "In" from
    // the error text.
    EXPECT_EQ(render(deadHandle(), 4, "", "abc"), "abc");
    EXPECT_EQ(render(deadHandle(), 1, ""), "");
    EXPECT_EQ(render(deadHandle(), 6, "", "abc"), "abcIn");
}

// The buffer is exactly capacity units on the heap, so a read past it is a
// sanitizer report: a text already held without a terminator in the
// capacity leaves no room and must not be measured beyond it.
TEST_F(AsText, ReadsNothingAtOrBeyondTheCapacity) {
    OwnedSet kvs;
    expectOk(CTkvs_PutInt(kvs.get(), 0x0101, 1, &error_));
    const CtString prefix = ct("> ");
    // Capacity 0 (a caller's mistake) leaves not even the first unit to look at.
    for (const CTint capacity : {0, 1, 2, 16}) {
        // At least one unit is allocated, so capacity 0 still passes a real pointer. No unit is
        // null, so the held text fills the whole capacity; the renderer must leave every unit as
        // it was and must not write a terminator either.
        const std::vector<CTchar> before(static_cast<size_t>(std::max(capacity, 1)), static_cast<CTchar>('x'));
        std::vector<CTchar> unterminated = before;
        RYNKvs_AsText(kvs.get(), unterminated.data(), capacity, prefix.c_str());
        EXPECT_EQ(unterminated, before) << "capacity " << capacity;
    }
    // A zeroed buffer of exactly four heap units: three take "> 0" from the rendering and the
    // fourth takes the terminator.
    std::vector<CTchar> exact(4, 0);
    RYNKvs_AsText(kvs.get(), exact.data(), 4, prefix.c_str());
    EXPECT_EQ(exact, (std::vector<CTchar>{'>', ' ', '0', 0}));
}

TEST_F(AsText, NullTextsAreAnsweredWithoutACrash) {
    OwnedSet kvs;
    expectOk(CTkvs_PutInt(kvs.get(), 0x0101, 1, &error_));
    // The only check is that a null buffer returns without crashing.
    RYNKvs_AsText(kvs.get(), nullptr, kRoomy, ct("> ").c_str());

    // The buffer is zeroed so the copied "x:" ends with a terminator.
    std::vector<CTchar> buffer(kRoomy, 0);
    const CtString held = ct("x:");
    std::copy(held.begin(), held.end(), buffer.begin());
    RYNKvs_AsText(kvs.get(), buffer.data(), kRoomy, nullptr);
    // A null prefix appends "Invalid prefix" after the held text instead of any pairs.
    EXPECT_EQ(CtString(buffer.data()), ct("x:Invalid prefix"));
}

}  // namespace
