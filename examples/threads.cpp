// SPDX-License-Identifier: MIT
// Several threads, each on sets of its own, through the C interface. The
// library locks its handle registry and each set's list itself; what it
// leaves to the caller is that no two threads use one set at once (a walk,
// a write or a read of a set while another thread changes it). Here no set
// is shared, so nothing else needs a lock.
//
// std::thread keeps the example portable (POSIX and Windows alike).
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "pairset.h"

namespace {

constexpr int kThreads = 4;
constexpr int kPairsPerSet = 1000;

// 16-bit text from ASCII, whatever CTchar is on this platform.
std::basic_string<CTchar> text16(const std::string& ascii) {
    return std::basic_string<CTchar>(ascii.begin(), ascii.end());
}

struct Outcome {
    int pairsRead = 0;
    int equal = -1;
    CTerror lastError = 0;
};

// Builds a set, writes its memory image, reads the image into a second set
// and compares the two. Everything here belongs to this thread alone.
void work(int id, Outcome& outcome) {
    CTerror error = 0;
    CTkvs_ct built = 0;
    CTkvs_ct rebuilt = 0;
    if (CTkvs_Create(&built, &error) != CT_statusOK || CTkvs_Create(&rebuilt, &error) != CT_statusOK) {
        outcome.lastError = error;
        return;
    }
    for (int i = 0; i < kPairsPerSet; ++i) {
        CTkvs_PutInt(built, static_cast<CTsymbol>(0x10000 + i), id * kPairsPerSet + i, &error);
    }
    const auto name = text16("worker " + std::to_string(id));
    CTkvs_PutString(built, 0x20000, name.c_str(), &error);

    CTbyte* block = nullptr;
    CTuint length = 0;
    if (RYNkvs_WriteToMemory(&block, built, &length, &error) == CT_statusOK) {
        // The image starts 8 bytes into the block, after the start mark and
        // the length; the block is the library's to free.
        RYNkvs_ReadFromMemory(rebuilt, block + 8, length - 8, &error);
        RYNkvs_FreeBuffer(block);
    }
    outcome.lastError = error;
    outcome.pairsRead = RYNkvs_GetNumPairs(rebuilt);
    outcome.equal = RYNkvs_Compare(built, rebuilt, &error);
    CTkvs_Destroy(rebuilt, &error);
    CTkvs_Destroy(built, &error);
}

}  // namespace

int main() {
    std::vector<Outcome> outcomes(kThreads);
    std::vector<std::thread> threads;
    for (int id = 0; id < kThreads; ++id) threads.emplace_back(work, id, std::ref(outcomes[id]));
    for (auto& thread : threads) thread.join();

    // Printed after the join, in thread order, so the output is the same on
    // every run.
    int failures = 0;
    for (int id = 0; id < kThreads; ++id) {
        const Outcome& outcome = outcomes[id];
        const bool ok = outcome.equal == 0 && outcome.lastError == CT_errorNone;
        failures += ok ? 0 : 1;
        std::printf("thread %d: %d pairs read back, %s\n", id, outcome.pairsRead, ok ? "equal" : "DIFFERENT");
    }
    std::printf("live sets left: %d\n", RYNkvs_GetNumKVS());
    return failures == 0 ? 0 : 1;
}
