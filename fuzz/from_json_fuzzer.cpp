// SPDX-License-Identifier: MIT
// kvs from-json on any text: no crash, no leak, no set left alive. JSON it
// accepts makes an image that reads back to the same JSON, in both forms,
// and the JSON kvs writes is accepted back as it stands. Input that is no
// JSON is taken for an image (the image corpora seed it too): one that kvs
// reads comes back from its JSON as the bytes the library writes for it.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "image_io.h"
#include "json_form.h"
#include "kvs_common.h"
#include "pairset.h"
#include "round_trip_property.h"

namespace {

// The JSON of the image's set, read back by the tool's reader.
std::string jsonOfImage(const std::string& image, kvs::Form form) {
    FuzzSet set;
    kvs::Loaded loaded;
    kvs::ReadProblem problem;
    require(kvs::loadImage(image, set, loaded, problem), "an image built from JSON is refused");
    require(loaded.form == form, "an image built from JSON reads as another form");
    return kvs::setToJson(set);
}

// from-json reads the text as it is parsed; the tree of the same text,
// put as set --json puts it, must give the same set, or both refuse. Only
// the streaming reader sees a member named twice (the tree keeps the last).
void check(const nlohmann::json& document, const std::string& text) {
    FuzzSet streamed;
    bool streamRefused = false;
    try {
        kvs::putJsonText(streamed, text);
    } catch (const kvs::Failure& e) {
        streamRefused = true;
        require(std::string(e.what()).find(": ") != std::string::npos, "a refusal without a place");
        if (std::string(e.what()).find("appears twice") != std::string::npos) return;
    }
    FuzzSet first;
    try {
        kvs::putJsonSet(first, document, "");
    } catch (const kvs::Failure&) {
        require(streamRefused, "from-json takes JSON that the tree's put refuses");
        return;  // refused with a message: fine
    }
    require(!streamRefused, "from-json refuses JSON that the tree's put takes");
    require(kvs::encodeImage(streamed, kvs::Form::File).view() == kvs::encodeImage(first, kvs::Form::File).view(),
            "from-json and the tree's put build different sets");
    const std::string json = kvs::setToJson(first);
    const std::string file = std::string(kvs::encodeImage(first, kvs::Form::File).view());
    require(jsonOfImage(file, kvs::Form::File) == json, "JSON -> file image -> JSON changed");
    require(jsonOfImage(std::string(kvs::encodeImage(first, kvs::Form::MemoryBlock).view()), kvs::Form::MemoryBlock) == json,
            "JSON -> memory block -> JSON changed");

    FuzzSet again;
    try {
        kvs::putJsonText(again, json);
    } catch (const kvs::Failure&) {
        require(false, "the JSON kvs writes is refused");
    }
    requireSameContent(first, again);
    require(kvs::encodeImage(again, kvs::Form::File).view() == file, "the image of the JSON kvs wrote differs");
}

void checkImage(const std::string& bytes) {
    FuzzSet set;
    kvs::Loaded loaded;
    kvs::ReadProblem problem;
    if (!kvs::loadImage(bytes, set, loaded, problem)) {
        require(problem.error != CT_errorNone && !problem.reason.empty(), "a refused image has no error or reason");
        return;
    }
    const std::string json = kvs::setToJson(set);
    FuzzSet rebuilt;
    try {
        kvs::putJsonText(rebuilt, json);
    } catch (const kvs::Failure&) {
        require(false, "the JSON of an image kvs reads is refused");
    }
    require(kvs::encodeImage(rebuilt, loaded.form).view() == kvs::encodeImage(set, loaded.form).view(),
            "image -> JSON -> image differs from the library's own image of the set");
    require(kvs::setToJson(rebuilt) == json, "image -> JSON -> image -> JSON changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CTint liveBefore = RYNkvs_GetNumKVS();
    const nlohmann::json document =
        nlohmann::json::parse(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size, nullptr,
                              false);
    if (document.is_discarded()) {
        checkImage(std::string(reinterpret_cast<const char*>(data), size));
    } else {
        check(document, std::string(reinterpret_cast<const char*>(data), size));
    }
    require(RYNkvs_GetNumKVS() == liveBefore, "a set outlived the input");
    return 0;
}
