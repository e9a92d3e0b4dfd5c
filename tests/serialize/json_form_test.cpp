// SPDX-License-Identifier: MIT
// The JSON form through the library's calls: every type there and back,
// the text read in pieces, and the refusals with their place, offset and
// key path.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image_test_support.h"
#include "pairset_ext.h"
#include "rich_set.h"

namespace {

// Writes the whole set as JSON and hands back a copy of the text, releasing the library's buffer
// with RYNkvs_FreeBuffer. The strlen check proves the text is NUL-terminated exactly at the
// reported length, with no NUL inside it. An empty string comes back when no text was given, so
// callers that assert a non-empty result catch the failure.
std::string writeJson(CTkvs_ct kvs) {
    char* text = nullptr;
    size_t length = 0;
    CTerror error = CT_errorNone;
    EXPECT_EQ(PAIRSET_WriteJson(kvs, &text, &length, &error), CT_statusOK);
    EXPECT_EQ(error, CT_errorNone);
    // EXPECT failures do not stop the test, so a null text must be caught here, before strlen and
    // the copy read it.
    if (text == nullptr) return {};
    EXPECT_EQ(std::strlen(text), length);
    std::string json(text, length);
    RYNkvs_FreeBuffer(reinterpret_cast<CTbyte*>(text));
    return json;
}

// Passes the string's bytes with their explicit size, so the reader never depends on a terminating
// NUL.
CTstatus readJson(CTkvs_ct kvs, const std::string& text, CTerror* error) {
    return PAIRSET_ReadJson(kvs, text.data(), text.size(), error);
}

// Gives the text a few bytes at a time.
struct Pieces {
    // The whole text, the offset of the next byte to give, and the most bytes handed out per call.
    std::string text;
    size_t at = 0;
    size_t size = 1;
    // Read callback for PAIRSET_ReadJsonStream. Each call copies the smallest of its piece size,
    // the caller's capacity and the bytes still left. It returns 0 once the text is used up. For a
    // 10-byte text in pieces of 7, the calls give 7 bytes, then 3, then 0.
    static size_t read(void* context, char* buffer, size_t capacity) {
        auto& self = *static_cast<Pieces*>(context);
        // at never passes text.size(), so the remaining count cannot wrap around below zero.
        const size_t count = std::min({self.size, capacity, self.text.size() - self.at});
        std::memcpy(buffer, self.text.data() + self.at, count);
        self.at += count;
        return count;
    }
};

// A set holding every type goes to JSON and back; the copy equals the original both pair by pair
// and by content.
TEST(JsonForm, EveryTypeComesBackAndWritesTheSameText) {
    OwnedSet original;
    fillRichSet(original);
    const std::string json = writeJson(original);
    ASSERT_FALSE(json.empty());
    // The written text is a top-level JSON array and ends with a newline.
    EXPECT_EQ(json.front(), '[');
    EXPECT_EQ(json.back(), '\n');

    OwnedSet copy;
    // Starts as an error value, so the check below shows that a successful read sets CT_errorNone
    // itself.
    CTerror error = CT_errorBadKVS;
    ASSERT_EQ(readJson(copy, json, &error), CT_statusOK);
    EXPECT_EQ(error, CT_errorNone);
    EXPECT_EQ(pairsOf(copy), pairsOf(original));
    EXPECT_TRUE(sameContent(copy, original));
    // Writing the copy gives the very same text, so equal content always writes to identical
    // bytes.
    EXPECT_EQ(writeJson(copy), json);
    PAIRSET_ReadFailure failure{};
    // A read that succeeds leaves no failure to report.
    EXPECT_EQ(PAIRSET_GetLastReadFailure(&failure), CT_boolFalse);

    // The same text in pieces of one byte, and of 7, builds the same set.
    for (const size_t size : {size_t{1}, size_t{7}}) {
        // Fields in order: text, starting offset, piece size.
        Pieces pieces{json, 0, size};
        OwnedSet streamed;
        ASSERT_EQ(PAIRSET_ReadJsonStream(streamed, Pieces::read, &pieces, &error), CT_statusOK) << size;
        EXPECT_TRUE(sameContent(streamed, original)) << size;
    }
}

// Each case puts one value from JSON under key 5 with the given type code, checks that the stored
// type is that code, writes the value back, and puts the written text again. The second put must
// give the same content.
TEST(JsonForm, ValuesByTypeAsThePairObjectHoldsThem) {
    struct Case {
        KvsType code;
        const char* value;
    };
    // The integer cases sit at the ends of their ranges: the lowest int, the highest uint and the
    // highest char unit. Strings come as null, as an escaped text, or as a raw units array.
    const Case cases[] = {
        {VT_Int, "-2147483648"},
        {VT_Uint, "4294967295"},
        {VT_Char, "65535"},
        {VT_Irange, "{\"lower\": -1, \"upper\": 5}"},
        {VT_String, "null"},
        {VT_String, "\"\\u00e9\\ud83d\\ude00 \\\"q\\\"\\n\""},
        {VT_String, "{\"units\": [97, 55357]}"},
        {VT_ByteArray, "\"00ff7f\""},
        {VT_BoolArray, "[-1, 0, 1]"},
        {VT_IrangeArray, "[{\"lower\": 1, \"upper\": 2}]"},
        {VT_StringArray, "[\"a\", null, \"\"]"},
        {VT_KvsArray, "[null, []]"},
        {VT_Kvs, "[\n  {\"key\": 7, \"type\": \"VT_Int\", \"value\": 1}\n]"},
    };
    for (const Case& c : cases) {
        OwnedSet kvs;
        CTerror error = CT_errorNone;
        // The nullptr is the place name; later tests pass names such as "a/b" and "pw", which then
        // begin the refusal reason.
        ASSERT_EQ(PAIRSET_PutValueJson(kvs, 5, c.code, c.value, std::strlen(c.value), nullptr, &error), CT_statusOK)
            << c.value;
        CTint type = 0;
        ASSERT_EQ(CTkvs_GetType(kvs, 5, &type, &error), CT_statusOK);
        EXPECT_EQ(type, c.code) << c.value;
        char* text = nullptr;
        size_t length = 0;
        ASSERT_EQ(PAIRSET_WriteValueJson(kvs, 5, &text, &length, &error), CT_statusOK) << c.value;
        const std::string written(text, length);
        RYNkvs_FreeBuffer(reinterpret_cast<CTbyte*>(text));
        // Written back as given, but for the escapes: texts are UTF-8.
        if (c.code != VT_String || std::strchr(c.value, '\\') == nullptr) {
            EXPECT_EQ(written, c.value);
        }
        OwnedSet again;
        ASSERT_EQ(PAIRSET_PutValueJson(again, 5, c.code, written.data(), written.size(), nullptr, &error), CT_statusOK);
        EXPECT_TRUE(sameContent(again, kvs)) << c.value;
    }
}

// One refused text: the error it must give and its exact reason (nullptr means only the "not JSON:
// " prefix is checked). The token marks where the offset must point. The path lists each key and
// element index down to the fault, with -1 where no array element is involved.
struct Refusal {
    const char* json;
    CTerror error;
    const char* reason;  // the whole text
    const char* token;   // the offset lies just after it
    std::vector<PAIRSET_PathStep> path;
};

TEST(JsonForm, RefusalsTellPlaceOffsetAndKeyPath) {
    // In the nested cases the path follows the keys inward. {2, 1} is element 1 of the VT_KvsArray
    // under key 2, and {3, -1} is key 3 inside it. The last case's path key 0x000200B0 is the same
    // number as the decimal key 131248 in the text.
    const Refusal cases[] = {
        {"[{\"key\": 1, \"type\": \"VT_Int\", \"value\": 1}] x", CT_errorBadImage, nullptr, "x", {}},
        {"{}", CT_errorBadImage, "the top-level set: a set is a JSON array of pair objects", "{", {}},
        {"[{\"key\": 5, \"type\": \"VT_Kvs\", \"value\": [{\"key\": 7, \"type\": \"VT_Char\", \"value\": 70000}]}]",
         CT_errorBadImage, "0x00000005/0x00000007: char unit 70000 out of range 0 to 65535", "70000", {{5, -1}, {7, -1}}},
        {"[{\"key\": 2, \"type\": \"VT_KvsArray\", \"value\": [null, [{\"key\": 3, \"type\": \"VT_Int\", \"value\": \"x\"}]]}]",
         CT_errorBadImage, "0x00000002[1]/0x00000003: value must be an integer", "\"x\"", {{2, 1}, {3, -1}}},
        {"[{\"key\": 1, \"type\": \"VT_Int\", \"value\": 1}, {\"key\": 1, \"type\": \"VT_Int\", \"value\": 2}]",
         CT_errorBadImage, "0x00000001: the key appears twice in one set", "2}", {}},
        {"[{\"key\": 1, \"type\": \"VT_Int\", \"size\": 1}]", CT_errorBadImage,
         "the top-level set, pair 0: unknown member \"size\"", "\"size\"", {}},
        {"[{\"key\": 131248, \"type\": \"VT_Int\", \"value\": 1}]", CT_errorBadKey,
         "CT_kvsFirstPair: the library refuses this VT_Int value: CT_errorBadKey", "}", {{0x000200B0u, -1}}},
    };
    for (const Refusal& c : cases) {
        OwnedSet kvs;
        CTerror error = CT_errorNone;
        // Every case must fail, report its error, and leave a last failure recorded under the JSON
        // form.
        EXPECT_EQ(readJson(kvs, c.json, &error), CT_statusFail) << c.json;
        EXPECT_EQ(error, c.error) << c.json;
        PAIRSET_ReadFailure failure{};
        ASSERT_EQ(PAIRSET_GetLastReadFailure(&failure), CT_boolTrue) << c.json;
        EXPECT_EQ(failure.form, PAIRSET_FORM_JSON);
        EXPECT_EQ(failure.error, c.error);
        if (c.reason != nullptr) {
            EXPECT_STREQ(failure.reason, c.reason);
        } else {
            // Syntax errors have reasons that vary with the parser, so only their prefix is fixed.
            EXPECT_EQ(std::string(failure.reason).rfind("not JSON: ", 0), 0u) << failure.reason;
        }
        const std::string json = c.json;
        // tokenEnd is the position just past the last occurrence of the token. For "{}" with token
        // "{" it is 1, so the offset must be 1 or 2.
        const size_t tokenEnd = json.rfind(c.token) + std::strlen(c.token);
        EXPECT_GE(failure.offset, tokenEnd) << c.json;
        EXPECT_LE(failure.offset, tokenEnd + 1) << c.json;
        // Asserted so that the loop below never indexes past the shorter path.
        ASSERT_EQ(failure.pathLength, c.path.size()) << c.json;
        // In these shallow cases no step is dropped, so depth equals the path length.
        EXPECT_EQ(failure.depth, c.path.size());
        for (size_t i = 0; i < c.path.size(); ++i) {
            EXPECT_EQ(failure.path[i].key, c.path[i].key) << c.json;
            EXPECT_EQ(failure.path[i].element, c.path[i].element) << c.json;
        }
    }
}

// What a failed read leaves: error, detail and the pairs merged before it.
struct ReadOutcome {
    // Status and error returned by the read call.
    CTstatus status;
    CTerror error;
    // Reason, offset and path come from PAIRSET_GetLastReadFailure; they stay empty or zero when
    // no failure was recorded.
    std::string reason;
    uint64_t offset;
    std::vector<PAIRSET_PathStep> path;
    // The pairs the set holds after the read, including any merged before the refusal.
    std::vector<PairInfo> pairs;
};

// Runs one read into a fresh set and captures everything a failed read leaves, so a whole-text
// read and a streamed read can be compared field by field.
template <typename Read>
ReadOutcome readOutcome(Read read) {
    OwnedSet kvs;
    CTerror error = CT_errorNone;
    // The read runs inside the initializer; error is copied after it, once the call has written
    // it.
    ReadOutcome outcome{read(kvs, &error), CT_errorNone, {}, 0, {}, {}};
    outcome.error = error;
    PAIRSET_ReadFailure failure{};
    // Only a recorded failure fills the detail. A read that records none shows an empty reason,
    // which the caller's check catches.
    if (PAIRSET_GetLastReadFailure(&failure) == CT_boolTrue) {
        outcome.reason = failure.reason;
        outcome.offset = failure.offset;
        // Copies only the first pathLength steps from the failure's path array.
        outcome.path.assign(failure.path, failure.path + failure.pathLength);
    }
    outcome.pairs = pairsOf(kvs);
    return outcome;
}

TEST(JsonForm, TheTextInPiecesIsRefusedAsTheWholeTextIs) {
    // Texts that must all be refused: syntax errors, wrong shapes, missing, repeated or extra
    // members, bad type names, out-of-range or mistyped values, bad nested sets, and values
    // refused only after a later member in the same pair.
    const char* const texts[] = {
        "",
        "  ",
        "{}",
        "7",
        "null",
        "[",
        "[{\"key\": 1, \"type\": \"VT_Int\", \"value\": 1}",
        "[{\"key\": 1, \"type\": \"VT_Int\", \"value\": 1}] []",
        "[1]",
        "[[]]",
        "[{}]",
        "[{\"key\": 1, \"type\": \"VT_Int\"}]",
        "[{\"key\": 1, \"value\": 1}]",
        "[{\"type\": \"VT_Int\", \"value\": 1}]",
        "[{\"key\": 1, \"key\": 2, \"type\": \"VT_Int\", \"value\": 1}]",
        "[{\"key\": 1, \"type\": \"VT_Int\", \"value\": 1, \"value\": 2}]",
        "[{\"value\": 1, \"key\": 1, \"type\": \"VT_Int\", \"value\": 2}]",
        "[{\"key\": 1, \"type\": \"VT_Int\", \"value\": 1, \"extra\": 2}]",
        "[{\"key\": 1, \"type\": \"VT_Nothing\", \"value\": 1}]",
        "[{\"key\": 1, \"type\": 3, \"value\": 1}]",
        "[{\"key\": 1, \"type\": \"0x00000063\", \"value\": 1}]",
        "[{\"key\": \"no such name\", \"type\": \"VT_Int\", \"value\": 1}]",
        "[{\"key\": -1, \"type\": \"VT_Int\", \"value\": 1}]",
        "[{\"key\": 1, \"name\": \"not its name\", \"type\": \"VT_Int\", \"value\": 1}]",
        "[{\"key\": 1, \"type\": \"VT_Int\", \"value\": 1, \"name\": 5}]",
        "[{\"key\": 1, \"type\": \"VT_Int\", \"value\": 2147483648}]",
        "[{\"key\": 1, \"type\": \"VT_Int\", \"value\": 1.5}]",
        "[{\"key\": 1, \"type\": \"VT_Int\", \"value\": true}]",
        "[{\"key\": 1, \"type\": \"VT_Uint\", \"value\": -1}]",
        "[{\"key\": 1, \"type\": \"VT_Irange\", \"value\": {\"lower\": 1}}]",
        "[{\"key\": 1, \"type\": \"VT_Irange\", \"value\": [1, 2]}]",
        "[{\"key\": 1, \"type\": \"VT_String\", \"value\": 5}]",
        "[{\"key\": 1, \"type\": \"VT_String\", \"value\": {\"units\": [70000]}}]",
        "[{\"key\": 1, \"type\": \"VT_ByteArray\", \"value\": \"0g\"}]",
        "[{\"key\": 1, \"type\": \"VT_ByteArray\", \"value\": \"abc\"}]",
        "[{\"key\": 1, \"type\": \"VT_ByteArray\", \"value\": [1]}]",
        "[{\"key\": 1, \"type\": \"VT_IntArray\", \"value\": 1}]",
        "[{\"key\": 1, \"type\": \"VT_IntArray\", \"value\": [1, \"2\"]}]",
        "[{\"key\": 1, \"type\": \"VT_IntArray\", \"value\": [1, [2]]}]",
        "[{\"key\": 1, \"type\": \"VT_StringArray\", \"value\": [\"a\", 1]}]",
        "[{\"key\": 1, \"type\": \"VT_Kvs\", \"value\": {}}]",
        "[{\"key\": 1, \"type\": \"VT_Kvs\", \"value\": [1]}]",
        "[{\"key\": 1, \"type\": \"VT_KvsArray\", \"value\": [null, 1]}]",
        "[{\"key\": 1, \"type\": \"VT_KvsArray\", \"value\": "
        "[[], [{\"key\": 2, \"type\": \"VT_Int\", \"value\": \"x\"}]]}]",
        "[{\"key\": 1, \"type\": \"VT_Error\", \"value\": 1}]",
        "[{\"key\": 2, \"type\": \"VT_Int\", \"value\": 1}, {\"key\": 3, \"type\": \"VT_Int\", \"value\": null}]",
        "[{\"key\": \"kAuthPasswordKey\", \"type\": \"VT_IntArray\", \"value\": [1, \"s3cret\"]}]",
        // Values read as they come (arrays, nested sets), then a member that
        // breaks the pair.
        "[{\"key\": 1, \"type\": \"VT_IntArray\", \"value\": [1, 2], \"name\": \"wrong\"}]",
        "[{\"key\": 1, \"type\": \"VT_Kvs\", \"value\": [{\"key\": 2, \"type\": \"VT_Int\", \"value\": 3}], "
        "\"name\": \"wrong\"}]",
        "[{\"key\": 1, \"type\": \"VT_KvsArray\", \"value\": [[]], \"name\": 7}]",
        "[{\"key\": 1, \"type\": \"VT_Kvs\", \"value\": [], \"value\": []}]",
        "[{\"key\": 1, \"type\": \"VT_IntArray\", \"value\": [1], \"key\": 2}]",
        "[{\"key\": 1, \"type\": \"VT_StringArray\", \"value\": [\"a\"], \"type\": \"VT_Int\"}]",
        "[{\"key\": 1, \"type\": \"VT_Error\", \"value\": [1]}]",
        "[{\"key\": 1, \"type\": \"VT_IrangeArray\", \"value\": [{\"lower\": 1}]}]",
        "[{\"key\": 1, \"type\": \"VT_Kvs\", \"value\": [{\"key\": 2, \"type\": \"VT_Int\", \"value\": 1}, "
        "{\"key\": 2, \"type\": \"VT_Int\", \"value\": 2}]}]",
        "[{\"key\": 131248, \"type\": \"VT_Kvs\", \"value\": [{\"key\": 2, \"type\": \"VT_Int\", \"value\": 1}]}]",
    };
    for (const char* text : texts) {
        const std::string json = text;
        const ReadOutcome whole = readOutcome(
            [&](CTkvs_ct kvs, CTerror* error) { return PAIRSET_ReadJson(kvs, json.data(), json.size(), error); });
        // Every text is refused when given whole, with some reason, and the reason never contains
        // the secret that one case carries.
        ASSERT_EQ(whole.status, CT_statusFail) << json;
        EXPECT_FALSE(whole.reason.empty()) << json;
        EXPECT_EQ(whole.reason.find("s3cret"), std::string::npos) << whole.reason;
        // Pieces of 1 and 5 bytes, and one piece larger than the whole text, must each give the
        // same error, reason, offset, path and merged pairs as the whole-text read.
        for (const size_t size : {size_t{1}, size_t{5}, json.size() + 1}) {
            Pieces pieces{json, 0, size};
            const ReadOutcome streamed = readOutcome([&](CTkvs_ct kvs, CTerror* error) {
                return PAIRSET_ReadJsonStream(kvs, Pieces::read, &pieces, error);
            });
            EXPECT_EQ(streamed.status, CT_statusFail) << json << " in pieces of " << size;
            EXPECT_EQ(streamed.error, whole.error) << json << " in pieces of " << size;
            EXPECT_EQ(streamed.reason, whole.reason) << json << " in pieces of " << size;
            EXPECT_EQ(streamed.offset, whole.offset) << json << " in pieces of " << size;
            ASSERT_EQ(streamed.path.size(), whole.path.size()) << json << " in pieces of " << size;
            for (size_t i = 0; i < whole.path.size(); ++i) {
                EXPECT_EQ(streamed.path[i].key, whole.path[i].key) << json;
                EXPECT_EQ(streamed.path[i].element, whole.path[i].element) << json;
            }
            EXPECT_EQ(streamed.pairs, whole.pairs) << json << " in pieces of " << size;
        }
    }
}

// A reader that answers with more bytes than it was given room for ends
// the text there: nothing past the room is read, and an unfinished form is
// refused as a text cut short.
TEST(JsonForm, AReaderClaimingMoreThanItsRoomEndsTheText) {
    // On its first call the reader gives its whole string. After that it claims capacity + 1 bytes
    // and writes nothing.
    struct Lying {
        std::string first;
        bool given = false;
        static size_t read(void* context, char* buffer, size_t capacity) {
            auto& self = *static_cast<Lying*>(context);
            if (self.given) return capacity + 1;
            self.given = true;
            std::memcpy(buffer, self.first.data(), self.first.size());
            return self.first.size();
        }
    };
    const std::string whole = "[{\"key\": 1, \"type\": \"VT_Int\", \"value\": 4}]";
    // The complete text has been read by the time the over-long answer comes, so it succeeds with
    // one pair. The 20-byte prefix is refused as not JSON at offset 20, where the real bytes end,
    // and it merges nothing because the first pair is still unfinished there.
    for (const bool complete : {false, true}) {
        Lying reader{complete ? whole : whole.substr(0, 20)};
        OwnedSet kvs;
        CTerror error = CT_errorNone;
        EXPECT_EQ(PAIRSET_ReadJsonStream(kvs, Lying::read, &reader, &error), complete ? CT_statusOK : CT_statusFail);
        EXPECT_EQ(error, complete ? CT_errorNone : CT_errorBadImage);
        EXPECT_EQ(RYNkvs_GetNumPairs(kvs), complete ? 1 : 0);
        if (complete) continue;
        PAIRSET_ReadFailure failure{};
        ASSERT_EQ(PAIRSET_GetLastReadFailure(&failure), CT_boolTrue);
        EXPECT_EQ(std::string(failure.reason).rfind("not JSON: ", 0), 0u) << failure.reason;
        EXPECT_EQ(failure.offset, 20u);
    }
}

// The set starts with keys 9 and 1. The text's first pair sets key 1 to 4, and its second pair is
// refused. Key 1 keeps the 4 and key 9 stays, so the count is 2.
TEST(JsonForm, PairsBeforeARefusalStayMergedIntoTheSet) {
    OwnedSet kvs;
    CTerror error = CT_errorNone;
    ASSERT_EQ(CTkvs_PutInt(kvs, 9, 9, &error), CT_statusOK);
    ASSERT_EQ(CTkvs_PutInt(kvs, 1, 0, &error), CT_statusOK);
    EXPECT_EQ(readJson(kvs, "[{\"key\": 1, \"type\": \"VT_Int\", \"value\": 4}, {\"key\": 2}]", &error), CT_statusFail);
    CTint value = 0;
    ASSERT_EQ(CTkvs_GetInt(kvs, 1, &value, &error), CT_statusOK);
    EXPECT_EQ(value, 4);
    EXPECT_EQ(RYNkvs_GetNumPairs(kvs), 2);
}

// A secret's value is placed where each read breaks: as a string given for VT_Int, inside an
// unfinished array, and as a member name given before the key member. Each reason leaves the
// secret out and says it is hidden.
TEST(JsonForm, ASecretsValueIsNeverQuoted) {
    const std::string secret = "s3cret";
    const std::string texts[] = {
        "[{\"key\": \"kAuthPasswordKey\", \"type\": \"VT_Int\", \"value\": \"" + secret + "\"}]",
        "[{\"key\": \"kAuthPasswordKey\", \"type\": \"VT_String\", \"value\": [\"" + secret + "\" x]}]",
        "[{\"value\": {\"" + secret + "\": 1}, \"key\": \"kAuthPasswordKey\", \"type\": \"VT_Int\"}]",
    };
    for (const std::string& text : texts) {
        OwnedSet kvs;
        CTerror error = CT_errorNone;
        EXPECT_EQ(readJson(kvs, text, &error), CT_statusFail) << text;
        PAIRSET_ReadFailure failure{};
        ASSERT_EQ(PAIRSET_GetLastReadFailure(&failure), CT_boolTrue);
        EXPECT_EQ(std::string(failure.reason).find(secret), std::string::npos) << failure.reason;
        EXPECT_NE(std::string(failure.reason).find("a secret's value is not shown"), std::string::npos) << failure.reason;
    }
    OwnedSet kvs;
    CTerror error = CT_errorNone;
    // An unclosed object whose only text is the secret; with the place named "pw" the reason is
    // exactly the fixed sentence below.
    const std::string value = "{\"" + secret + "\"";
    EXPECT_EQ(PAIRSET_PutValueJson(kvs, 0x0A46706Du, VT_String, value.data(), value.size(), "pw", &error),
              CT_statusFail);
    PAIRSET_ReadFailure failure{};
    ASSERT_EQ(PAIRSET_GetLastReadFailure(&failure), CT_boolTrue);
    EXPECT_STREQ(failure.reason, "pw: the VT_String value given is refused (a secret's value is not shown)");
}

// Key 3 holds 1. Each refused put of a new value under it fails with CT_errorBadImage and names
// its place, and afterwards key 3 still holds 1.
TEST(JsonForm, OneValueRefusalsNameTheirPlaceAndLeaveTheSet) {
    OwnedSet kvs;
    CTerror error = CT_errorNone;
    ASSERT_EQ(CTkvs_PutInt(kvs, 3, 1, &error), CT_statusOK);
    const struct {
        const char* value;
        const char* reason;
    } cases[] = {
        {"[1,", nullptr},
        {"{\"a\": 1, \"a\": 2}", "the value: the value: the member \"a\" appears twice"},
        {"\"1\"", "a/b: value must be an integer"},
        {"[[{\"key\": 1, \"type\": \"VT_Int\", \"value\": true}]]", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PAIRSET_PutValueJson(kvs, 3, VT_Int, c.value, std::strlen(c.value), "a/b", &error), CT_statusFail)
            << c.value;
        EXPECT_EQ(error, CT_errorBadImage);
        PAIRSET_ReadFailure failure{};
        ASSERT_EQ(PAIRSET_GetLastReadFailure(&failure), CT_boolTrue);
        if (c.reason != nullptr) {
            EXPECT_STREQ(failure.reason, c.reason);
        } else {
            // For syntax errors only the place-and-reason separator is checked.
            EXPECT_NE(std::string(failure.reason).find(": "), std::string::npos) << failure.reason;
        }
    }
    CTint value = 0;
    ASSERT_EQ(CTkvs_GetInt(kvs, 3, &value, &error), CT_statusOK);
    EXPECT_EQ(value, 1);
    // An unknown type code is a bad argument, not a bad image.
    EXPECT_EQ(PAIRSET_PutValueJson(kvs, 3, 999, "1", 1, nullptr, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadArgument);
}

// 300 VT_Kvs wrappers around an innermost set give 301 keys on the path, each written as
// "0x00000001" plus a slash. The reason is cut to 2047 bytes: it keeps the start of the place and
// its end with the reason, and puts "..." in the middle.
TEST(JsonForm, ALongPlaceKeepsItsEndsAndTheReason) {
    // Sets nested 300 deep, the innermost value refused: a place of 3,300
    // bytes, cut in its middle.
    std::string json;
    for (int i = 0; i < 300; ++i) json += "[{\"key\": 1, \"type\": \"VT_Kvs\", \"value\": ";
    json += "[{\"key\": 1, \"type\": \"VT_Int\", \"value\": null}]";
    // The innermost array is already closed, so this closes the 300 wrapping pairs and arrays.
    for (int i = 0; i < 300; ++i) json += "}]";
    OwnedSet kvs;
    CTerror error = CT_errorNone;
    EXPECT_EQ(readJson(kvs, json, &error), CT_statusFail);
    PAIRSET_ReadFailure failure{};
    ASSERT_EQ(PAIRSET_GetLastReadFailure(&failure), CT_boolTrue);
    const std::string reason = failure.reason;
    EXPECT_EQ(reason.size(), 2047u);
    EXPECT_EQ(reason.rfind("0x00000001/0x00000001/", 0), 0u);
    EXPECT_NE(reason.find("..."), std::string::npos);
    const std::string end = "/0x00000001: value must be an integer";
    EXPECT_EQ(reason.substr(reason.size() - end.size()), end);
    // depth counts every level, while the path holds only PAIRSET_READ_PATH_STEPS steps.
    EXPECT_EQ(failure.depth, 301u);
    EXPECT_EQ(failure.pathLength, size_t{PAIRSET_READ_PATH_STEPS});
}

// A chain of sets is built by putting an empty set under key 1 and then descending, through
// CTkvs_GetKVS, into the set stored there. 500 levels below the top are written; 501 fail with
// CT_errorBadArgument.
TEST(JsonForm, SetsNestedTooDeepAreNotWritten) {
    // 500 levels below the top are written; 501 are refused, not a crash.
    for (const int levels : {500, 501}) {
        OwnedSet top;
        CTerror error = CT_errorNone;
        CTkvs_ct inner = top;
        for (int i = 0; i < levels; ++i) {
            OwnedSet empty;
            ASSERT_EQ(CTkvs_PutKVS(inner, 1, empty, &error), CT_statusOK);
            ASSERT_EQ(CTkvs_GetKVS(inner, 1, &inner, &error), CT_statusOK);
        }
        char* text = nullptr;
        size_t length = 0;
        const CTstatus status = PAIRSET_WriteJson(top, &text, &length, &error);
        RYNkvs_FreeBuffer(reinterpret_cast<CTbyte*>(text));
        EXPECT_EQ(status, levels == 500 ? CT_statusOK : CT_statusFail) << levels;
        EXPECT_EQ(error, levels == 500 ? CT_errorNone : CT_errorBadArgument) << levels;
    }
}

// The "[" read records a real JSON failure. Every call after it fails on its arguments or its
// handle, and the check at the end shows that none of them replaced that failure.
TEST(JsonForm, BadArgumentsAndSetsLeaveTheLastFailureAlone) {
    CTerror error = CT_errorNone;
    OwnedSet kvs;
    EXPECT_EQ(readJson(kvs, "[", &error), CT_statusFail);
    // A null error pointer makes the call fail even when the text is valid.
    EXPECT_EQ(PAIRSET_ReadJson(kvs, "[]", 2, nullptr), CT_statusFail);
    EXPECT_EQ(PAIRSET_ReadJson(kvs, nullptr, 1, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadArgument);
    // A handle the library does not hold gives CT_errorBadKVS.
    EXPECT_EQ(PAIRSET_ReadJson(0x12345678u, "[]", 2, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadKVS);
    EXPECT_EQ(PAIRSET_ReadJsonStream(kvs, nullptr, nullptr, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadArgument);
    Pieces pieces{"[]", 0, 1};
    EXPECT_EQ(PAIRSET_ReadJsonStream(0x12345678u, Pieces::read, &pieces, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadKVS);
    // With a bad handle the callback is never asked for a byte.
    EXPECT_EQ(pieces.at, 0u);  // not a byte asked for
    EXPECT_EQ(PAIRSET_ReadJsonStream(kvs, Pieces::read, &pieces, nullptr), CT_statusFail);
    EXPECT_EQ(PAIRSET_PutValueJson(kvs, 3, VT_Int, nullptr, 1, nullptr, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadArgument);
    EXPECT_EQ(PAIRSET_PutValueJson(0x12345678u, 3, VT_Int, "1", 1, nullptr, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadKVS);
    EXPECT_EQ(PAIRSET_PutValueJson(kvs, 3, VT_Int, "1", 1, nullptr, nullptr), CT_statusFail);
    // None of the failed puts added a pair.
    EXPECT_EQ(RYNkvs_GetNumPairs(kvs), 0);
    PAIRSET_ReadFailure failure{};
    ASSERT_EQ(PAIRSET_GetLastReadFailure(&failure), CT_boolTrue);
    EXPECT_EQ(failure.form, PAIRSET_FORM_JSON);
    EXPECT_EQ(std::string(failure.reason).rfind("not JSON: ", 0), 0u) << failure.reason;

    // text starts non-null, so the check below shows that a failed write sets it to nullptr.
    char* text = reinterpret_cast<char*>(1);
    size_t length = 7;
    EXPECT_EQ(PAIRSET_WriteJson(0x12345678u, &text, &length, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadKVS);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(PAIRSET_WriteJson(kvs, nullptr, &length, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadArgument);
    EXPECT_EQ(PAIRSET_WriteJson(kvs, &text, nullptr, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadArgument);
    EXPECT_EQ(PAIRSET_WriteValueJson(kvs, 42, nullptr, &length, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadArgument);
    EXPECT_EQ(PAIRSET_WriteValueJson(kvs, 42, &text, nullptr, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadArgument);
    // An absent key is a warning with CT_errorKeyAbsent, not a failure.
    EXPECT_EQ(PAIRSET_WriteValueJson(kvs, 42, &text, &length, &error), CT_statusWarning);
    EXPECT_EQ(error, CT_errorKeyAbsent);
    // An empty set writes as an empty array plus the newline.
    EXPECT_EQ(writeJson(kvs), "[]\n");
    // An empty text is no JSON.
    EXPECT_EQ(PAIRSET_ReadJson(kvs, nullptr, 0, &error), CT_statusFail);
    EXPECT_EQ(error, CT_errorBadImage);
}

}  // namespace
