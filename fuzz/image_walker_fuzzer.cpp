// SPDX-License-Identifier: MIT
// The image walker on any bytes, as a file image and as a memory image: it
// accepts exactly what the reader accepts, refuses the rest with the
// reader's error and failure detail, and what it walks is what the reader
// reads.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pairset_ext.h"
#include "round_trip_property.h"
#include "walked_set.h"

namespace {

// One call's failure record: failed is true only when the library still held a last read failure
// right after that call.
struct Outcome {
    bool failed = false;
    PAIRSET_ReadFailure detail{};
};

// Must run straight after each read or walk, because the library keeps one last failure; the
// read's detail is taken before the walk can replace it.
Outcome lastOutcome() {
    Outcome outcome;
    outcome.failed = PAIRSET_GetLastReadFailure(&outcome.detail) == CT_boolTrue;
    return outcome;
}

// Both runs must have left detail, and the key paths are compared only over their first pathLength
// entries, a length both sides were just shown to share.
void requireSameFailure(const Outcome& read, const Outcome& walked) {
    require(read.failed && walked.failed, "a failed check or read left no failure detail");
    const PAIRSET_ReadFailure& a = read.detail;
    const PAIRSET_ReadFailure& b = walked.detail;
    require(a.error == b.error && a.form == b.form, "the walker and the reader fail with different errors");
    require(a.offset == b.offset && std::strcmp(a.reason, b.reason) == 0,
            "the walker and the reader fail at different places");
    require(a.depth == b.depth && a.pathLength == b.pathLength, "the walker and the reader fail at different depths");
    for (size_t i = 0; i < a.pathLength; ++i) {
        require(a.path[i].key == b.path[i].key && a.path[i].element == b.path[i].element,
                "the walker and the reader fail on different key paths");
    }
}

void agree(CTint form, const uint8_t* data, size_t size) {
    FuzzSet read;
    CTerror readError = CT_errorNone;
    size_t readUsed = 0;
    // Both calls start at offset 0 of the same bytes and report how many bytes the image used, so
    // an image that ends before the input does must end at the same byte for both.
    const bool readOk = PAIRSET_ReadImage(read, form, data, size, 0, &readUsed, &readError) == CT_statusOK;
    const Outcome readOutcome = lastOutcome();

    PAIRSET_ImageWalker walker;
    CTerror walkError = CT_errorNone;
    size_t walkUsed = 0;
    const bool walkOk = PAIRSET_WalkImage(form, data, size, 0, &walker, &walkUsed, &walkError) == CT_statusOK;
    const Outcome walkOutcome = lastOutcome();

    require(readOk == walkOk, "the walker and the reader disagree on an image");
    require(readError == walkError, "the walker and the reader report different errors");
    if (!readOk) {
        requireSameFailure(readOutcome, walkOutcome);
        return;
    }
    // A successful walk must leave no failure record behind.
    require(!walkOutcome.failed, "a sound image leaves a failure detail");
    require(readUsed == walkUsed, "the walker and the reader end the image at different bytes");
    FuzzSet walked;
    // The walk is replayed through the public puts, and that set is compared deeply with the one
    // the reader built.
    require(putWalkedPairs(walker, walked), "a checked image cannot be walked");
    requireSameContent(read, walked);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CTint liveBefore = RYNkvs_GetNumKVS();
    // The same bytes are tried as a memory image, then as a file image; each agree call destroys
    // its sets before returning, so the live count is checked once at the end.
    agree(PAIRSET_FORM_MEMORY, data, size);
    agree(PAIRSET_FORM_FILE, data, size);
    require(RYNkvs_GetNumKVS() == liveBefore, "a set outlived the input");
    return 0;
}
