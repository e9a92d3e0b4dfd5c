// SPDX-License-Identifier: MIT
// The file reader takes an image from a pipe, which can neither seek nor
// tell its size: counts are checked against the bytes as they arrive.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "image_test_support.h"
#include "rich_set.h"

namespace {

// Reads image through a named pipe that another thread writes and closes.
// The reader may stop before the writer is done: a write to a pipe nobody
// reads then fails instead of ending the test program.
CTstatus readThroughPipe(CTkvs_ct kvs, const Bytes& image, CTerror* error) {
    std::signal(SIGPIPE, SIG_IGN);
    const std::string name = scratchFileName("image.pipe");
    std::remove(name.c_str());
    if (mkfifo(name.c_str(), 0600) != 0) {
        ADD_FAILURE() << "no named pipe at " << name;
        return CT_statusFail;
    }
    std::thread writer([&] {
        std::FILE* out = std::fopen(name.c_str(), "wb");  // waits for the reader to open
        if (out == nullptr) return;
        std::fwrite(image.data(), 1, image.size(), out);
        std::fclose(out);
    });
    const CTstatus status = CTkvs_ReadFile(kvs, toStoredName(name).c_str(), 0, error);
    writer.join();
    std::remove(name.c_str());
    return status;
}

TEST(PipeReader, ReadsARichImage) {
    OwnedSet rich;
    fillRichSet(rich);
    OwnedSet copy;
    CTerror error = CT_errorNone;
    EXPECT_EQ(readThroughPipe(copy, kFileImage.write(rich), &error), CT_statusOK);
    EXPECT_EQ(error, CT_errorNone);
    EXPECT_TRUE(sameContent(copy, rich));
}

// Counts that the bytes sent cannot fill are refused without allocating
// for them (an int array of 2^28 elements, a text of 2^30 units), and so
// is an input shorter than a header.
TEST(PipeReader, RefusesWhatTheBytesSentCannotHold) {
    struct Case {
        const char* name;
        Bytes image;
        CTerror error;
    };
    const Case cases[] = {
        {"array", ImageBuilder().header().u32(1).record(106, 1, 0x10000000).u32(0).u32(7).bytes(), CT_errorBadImage},
        {"text", ImageBuilder().header().u32(1).record(62, 1, 1).u32(0x40000000).u32(65).bytes(), CT_errorBadImage},
        {"short header", Bytes{'K', 'V', 'S'}, CT_errorBadFileHeader},
    };
    for (const Case& row : cases) {
        OwnedSet kvs;
        CTerror error = CT_errorNone;
        EXPECT_EQ(readThroughPipe(kvs, row.image, &error), CT_statusFail) << row.name;
        EXPECT_EQ(error, row.error) << row.name;
        EXPECT_EQ(RYNkvs_GetNumPairs(kvs), 0) << row.name;
    }
}

}  // namespace
