// SPDX-License-Identifier: MIT
// The library's JSON reader on any text: no crash, no leak, no set left
// alive. JSON it accepts makes an image that reads back to the same JSON,
// in both forms, and the JSON the library writes is accepted back as it
// stands. Input that is no JSON is taken for an image (the image corpora
// seed it too): one that kvs reads comes back from its JSON as the bytes
// the library writes for it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "image_io.h"
#include "pairset_ext.h"
#include "round_trip_property.h"

namespace {

std::string setToJson(CTkvs_ct kvs) {
    char* text = nullptr;
    size_t length = 0;
    CTerror error = CT_errorNone;
    require(PAIRSET_WriteJson(kvs, &text, &length, &error) == CT_statusOK, "a set read is not written as JSON");
    require(std::strlen(text) == length, "the JSON written and its length differ");
    std::string json(text, length);
    RYNkvs_FreeBuffer(reinterpret_cast<CTbyte*>(text));
    return json;
}

bool readJson(CTkvs_ct kvs, const std::string& text) {
    CTerror error = CT_errorNone;
    if (PAIRSET_ReadJson(kvs, text.data(), text.size(), &error) == CT_statusOK) return true;
    PAIRSET_ReadFailure failure{};
    require(PAIRSET_GetLastReadFailure(&failure) == CT_boolTrue && failure.form == PAIRSET_FORM_JSON &&
                failure.error == error && failure.offset <= text.size(),
            "a refused JSON text has no failure detail");
    require(std::strstr(failure.reason, ": ") != nullptr, "a refusal without a place");
    return false;
}

// The JSON of the image's set, read back by the tool's reader.
std::string jsonOfImage(const std::string& image, kvs::Form form) {
    FuzzSet set;
    kvs::Loaded loaded;
    kvs::ReadProblem problem;
    require(kvs::loadImage(image, set, loaded, problem), "an image built from JSON is refused");
    require(loaded.form == form, "an image built from JSON reads as another form");
    return setToJson(set);
}

// The reader takes the text as it is parsed; the same text given whole as
// a nested set's value is parsed into a tree first, and must give the same
// set, or both refuse. Only the streaming reader sees a member named twice
// in a pair (the tree's refusal is of the whole value), and the tree's set
// lies one level deeper.
void check(const std::string& text) {
    FuzzSet streamed;
    const bool streamTaken = readJson(streamed, text);
    if (!streamTaken) {
        PAIRSET_ReadFailure failure{};
        PAIRSET_GetLastReadFailure(&failure);
        if (std::strstr(failure.reason, "appears twice") != nullptr) return;
    }
    FuzzSet holder;
    CTerror error = CT_errorNone;
    if (PAIRSET_PutValueJson(holder, 1, VT_Kvs, text.data(), text.size(), nullptr, &error) != CT_statusOK) {
        PAIRSET_ReadFailure failure{};
        require(PAIRSET_GetLastReadFailure(&failure) == CT_boolTrue, "a refused value has no failure detail");
        require(!streamTaken || std::strstr(failure.reason, "deep are beyond") != nullptr,
                "the reader takes JSON that the tree's put refuses");
        return;
    }
    require(streamTaken, "the reader refuses JSON that the tree's put takes");
    CTkvs_ct first = 0;
    require(CTkvs_GetKVS(holder, 1, &first, &error) == CT_statusOK, "the put set is not there");
    require(kvs::encodeImage(streamed, kvs::Form::File).view() == kvs::encodeImage(first, kvs::Form::File).view(),
            "the reader and the tree's put build different sets");
    const std::string json = setToJson(first);
    const std::string file = std::string(kvs::encodeImage(first, kvs::Form::File).view());
    require(jsonOfImage(file, kvs::Form::File) == json, "JSON -> file image -> JSON changed");
    require(jsonOfImage(std::string(kvs::encodeImage(first, kvs::Form::MemoryBlock).view()), kvs::Form::MemoryBlock) == json,
            "JSON -> memory block -> JSON changed");

    FuzzSet again;
    require(readJson(again, json), "the JSON the library writes is refused");
    requireSameContent(first, again);
    require(kvs::encodeImage(again, kvs::Form::File).view() == file, "the image of the JSON written differs");
}

void checkImage(const std::string& bytes) {
    FuzzSet set;
    kvs::Loaded loaded;
    kvs::ReadProblem problem;
    if (!kvs::loadImage(bytes, set, loaded, problem)) {
        require(problem.error != CT_errorNone && !problem.reason.empty(), "a refused image has no error or reason");
        return;
    }
    const std::string json = setToJson(set);
    FuzzSet rebuilt;
    require(readJson(rebuilt, json), "the JSON of an image kvs reads is refused");
    require(kvs::encodeImage(rebuilt, loaded.form).view() == kvs::encodeImage(set, loaded.form).view(),
            "image -> JSON -> image differs from the library's own image of the set");
    require(setToJson(rebuilt) == json, "image -> JSON -> image -> JSON changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CTint liveBefore = RYNkvs_GetNumKVS();
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (nlohmann::json::accept(text)) {
        check(text);
    } else {
        checkImage(text);
    }
    require(RYNkvs_GetNumKVS() == liveBefore, "a set outlived the input");
    return 0;
}
