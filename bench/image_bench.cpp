// SPDX-License-Identifier: MIT
// Memory image write and read: a set of about 1 MB of large int arrays
// against a memcpy of its image's bytes (libbson and FlexBuffers on the same
// arrays beside it), and 50,000 small pairs against 5,000 (an image should
// cost time in proportion to its size).
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "harness.h"
#include "pairset.h"
#include "peers.h"

namespace {

constexpr int kArrayPairs = 16;
// 16 × 16,384 int32 values at 4 bytes each make 1 MiB.
constexpr int kArrayLength = 16384;  // 16 arrays of 64 KiB: 1 MiB of values
constexpr int kSmallCounts[] = {5000, 50000};
constexpr int kArrayRepetitions = 15;
constexpr int kSmallRepetitions = 5;
constexpr double kBatchSeconds = 0.03;
constexpr double kMaxTimesMemcpy = 4.0;
// Linear work gives 10x; the limit leaves 20% above that.
constexpr double kMaxTenfoldGrowth = 12.0;

void check(CTstatus status, const char* what) { bench::require(status == CT_statusOK, what); }

// The values run 0 … 262,143 across all arrays in order, so no two are equal. Their sum,
// 34,359,607,296, needs 64 bits.
bench::IntArrays intArrays() {
    bench::IntArrays arrays(kArrayPairs, std::vector<int32_t>(kArrayLength));
    for (int pair = 0; pair < kArrayPairs; ++pair) {
        for (int i = 0; i < kArrayLength; ++i) arrays[pair][static_cast<std::size_t>(i)] = pair * kArrayLength + i;
    }
    return arrays;
}

uint64_t sumOf(const bench::IntArrays& arrays) {
    uint64_t sum = 0;
    for (const auto& array : arrays) {
        for (const int32_t value : array) sum += static_cast<uint32_t>(value);
    }
    return sum;
}

// The arrays go in under keys 1 … 16, in order.
CTkvs_ct intArraySet(const bench::IntArrays& arrays) {
    CTerror error = CT_errorNone;
    CTkvs_ct kvs = 0;
    check(CTkvs_Create(&kvs, &error), "create");
    for (std::size_t pair = 0; pair < arrays.size(); ++pair) {
        check(CTkvs_PutIntArray(kvs, static_cast<CTsymbol>(pair + 1), arrays[pair].data(),
                                static_cast<CTint>(arrays[pair].size()), &error),
              "put int array");
    }
    return kvs;
}

// A peer's write (build and finish its image) and validating read (every
// element summed), timed per call.
struct PeerArrays {
    const char* name;
    std::vector<uint8_t> (*write)(const bench::IntArrays&);
    uint64_t (*read)(const std::vector<uint8_t>&);
};

CTkvs_ct smallPairSet(int count) {
    CTerror error = CT_errorNone;
    CTkvs_ct kvs = 0;
    check(CTkvs_Create(&kvs, &error), "create");
    for (int key = 1; key <= count; ++key) check(CTkvs_PutInt(kvs, static_cast<CTsymbol>(key), key, &error), "put");
    return kvs;
}

// The block that RYNkvs_WriteToMemory gives for the set, copied out.
std::vector<CTbyte> imageOf(CTkvs_ct kvs) {
    CTerror error = CT_errorNone;
    CTbyte* block = nullptr;
    CTuint length = 0;
    check(RYNkvs_WriteToMemory(&block, kvs, &length, &error), "write memory image");
    std::vector<CTbyte> image(block, block + length);
    RYNkvs_FreeBuffer(block);
    return image;
}

// One image measured three ways. Each call times only the work itself: the
// buffer's release after a write and the set's creation and destruction
// around a read are left out.
class ImageWork {
public:
    // copy_ is declared after image_, so image_ is already filled when copy_ is sized from it.
    // Before any timing, the image is read into a fresh set and compared with the source. A
    // mismatch stops the program, so no time is printed for an image that does not read back.
    explicit ImageWork(CTkvs_ct kvs) : kvs_(kvs), image_(imageOf(kvs)), copy_(image_.size()) {
        CTkvs_ct readBack = 0;
        CTerror error = CT_errorNone;
        check(CTkvs_Create(&readBack, &error), "create");
        read(readBack);
        bench::require(RYNkvs_Compare(readBack, kvs_, &error) == 0, "the image reads back as the set");
        check(CTkvs_Destroy(readBack, &error), "destroy");
    }

    // Only the write itself is inside the clock. The length check and freeing the block stay
    // outside it.
    double writeSeconds(std::size_t calls) const {
        double seconds = 0;
        for (std::size_t i = 0; i < calls; ++i) {
            CTerror error = CT_errorNone;
            CTbyte* block = nullptr;
            CTuint length = 0;
            const bench::Clock::time_point start = bench::Clock::now();
            check(RYNkvs_WriteToMemory(&block, kvs_, &length, &error), "write memory image");
            seconds += bench::secondsSince(start);
            bench::require(length == image_.size(), "the image's length");
            RYNkvs_FreeBuffer(block);
        }
        return seconds / static_cast<double>(calls);
    }

    // Each read gets a fresh empty set, created and destroyed outside the timed part.
    double readSeconds(std::size_t calls) const {
        double seconds = 0;
        for (std::size_t i = 0; i < calls; ++i) {
            CTerror error = CT_errorNone;
            CTkvs_ct kvs = 0;
            check(CTkvs_Create(&kvs, &error), "create");
            const bench::Clock::time_point start = bench::Clock::now();
            read(kvs);
            seconds += bench::secondsSince(start);
            check(CTkvs_Destroy(kvs, &error), "destroy");
        }
        return seconds / static_cast<double>(calls);
    }

    // The clock goes around the whole batch, since one copy of a small image is short. The method
    // is not const because it writes copy_.
    double memcpySeconds(std::size_t calls) {
        const bench::Clock::time_point start = bench::Clock::now();
        for (std::size_t i = 0; i < calls; ++i) {
            std::memcpy(copy_.data(), image_.data(), image_.size());
            // Keeps the compiler from dropping copies that nobody reads.
            asm volatile("" : : "r"(copy_.data()) : "memory");
        }
        return bench::secondsSince(start) / static_cast<double>(calls);
    }

    std::size_t bytes() const { return image_.size(); }

private:
    // Skips the block's first 8 bytes, as pairsetMemoryRoundTrip in call_setup.cpp does.
    void read(CTkvs_ct kvs) const {
        CTerror error = CT_errorNone;
        check(RYNkvs_ReadFromMemory(kvs, image_.data() + 8, static_cast<CTuint>(image_.size() - 8), &error),
              "read memory image");
    }

    CTkvs_ct kvs_;
    std::vector<CTbyte> image_;
    std::vector<CTbyte> copy_;
};

// Calls that fill about the batch budget, judged from one timed call.
std::size_t callsFor(double secondsPerCall) {
    // The per-call time is floored at 1 ns, so a call that measures as 0 gives 30,000,000 calls
    // rather than a division by zero. A call of 300 µs gives 100 calls.
    return std::max<std::size_t>(1, static_cast<std::size_t>(kBatchSeconds / std::max(secondsPerCall, 1e-9)));
}

// Each peer's image is built and its read checked against the arrays' sum before anything is
// timed. The lambdas capture arrays, peers, peerImages and expectedSum by reference. All of these
// live until the end of this function.
void arraysAgainstMemcpy() {
    const bench::IntArrays arrays = intArrays();
    const uint64_t expectedSum = sumOf(arrays);
    const CTkvs_ct kvs = intArraySet(arrays);
    ImageWork work(kvs);
    const PeerArrays peers[] = {{"libbson", bench::bsonArraysImage, bench::bsonArraysRead},
                                {"FlexBuffers", bench::flexbuffersArraysImage, bench::flexbuffersArraysRead}};
    constexpr std::size_t kPeers = sizeof peers / sizeof peers[0];
    std::vector<uint8_t> peerImages[kPeers];
    std::function<void()> peerWrite[kPeers], peerRead[kPeers];
    for (std::size_t p = 0; p < kPeers; ++p) {
        peerImages[p] = peers[p].write(arrays);
        bench::require(peers[p].read(peerImages[p]) == expectedSum, "the peer's image reads back the arrays");
        peerWrite[p] = [&, p] { bench::require(!peers[p].write(arrays).empty(), "a peer's image"); };
        peerRead[p] = [&, p] { bench::require(peers[p].read(peerImages[p]) == expectedSum, "a peer's read"); };
    }
    // Batch sizes come from one timed call each and stay fixed across all repetitions.
    const std::size_t writeCalls = callsFor(work.writeSeconds(1));
    const std::size_t readCalls = callsFor(work.readSeconds(1));
    const std::size_t copyCalls = callsFor(work.memcpySeconds(1));
    std::size_t peerWriteCalls[kPeers], peerReadCalls[kPeers];
    for (std::size_t p = 0; p < kPeers; ++p) {
        peerWriteCalls[p] = callsFor(bench::timePerCall(peerWrite[p], 1));
        peerReadCalls[p] = callsFor(bench::timePerCall(peerRead[p], 1));
    }
    std::vector<double> write, read, copy;
    std::vector<double> peerWriteTimes[kPeers], peerReadTimes[kPeers];
    // Within a repetition, write, memcpy and read run back to back with the peers, so each ratio
    // to copy compares batches timed close together.
    for (int repetition = 0; repetition < kArrayRepetitions; ++repetition) {
        write.push_back(work.writeSeconds(writeCalls));
        copy.push_back(work.memcpySeconds(copyCalls));
        read.push_back(work.readSeconds(readCalls));
        for (std::size_t p = 0; p < kPeers; ++p) {
            peerWriteTimes[p].push_back(bench::timePerCall(peerWrite[p], peerWriteCalls[p]));
            peerReadTimes[p].push_back(bench::timePerCall(peerRead[p], peerReadCalls[p]));
        }
    }

    std::printf("### Large arrays against memcpy\n\n");
    std::printf("A set of %d int arrays of %d elements (%d KiB of values); its memory image is %zu bytes. "
                "Median of %d repetitions; a ratio is the median of the per-repetition ratios to a memcpy of "
                "pairset's image into a buffer that is already there. The peers hold the same arrays under hex "
                "text keys (libbson: BSON arrays of int32, image %zu bytes; FlexBuffers: typed vectors, image "
                "%zu bytes); their write builds and finishes the image, their read validates it and sums every "
                "element.\n\n",
                kArrayPairs, kArrayLength, kArrayPairs * kArrayLength * 4 / 1024, work.bytes(), kArrayRepetitions,
                peerImages[0].size(), peerImages[1].size());
    bench::printTableHead({"work", "µs", "x memcpy", "target", "met"});
    bench::printRow({"memcpy of the image", bench::formatted("%.1f", bench::median(copy) * 1e6), "1.00", "", ""});
    const char* names[] = {"write (RYNkvs_WriteToMemory)", "read (RYNkvs_ReadFromMemory)"};
    // Both rows are divided by the memcpy times of the same repetitions.
    const std::vector<double>* times[] = {&write, &read};
    for (int i = 0; i < 2; ++i) {
        const double ratio = bench::medianRatio(*times[i], copy);
        bench::printRow({names[i], bench::formatted("%.1f", bench::median(*times[i]) * 1e6),
                         bench::formatted("%.2f", ratio), bench::formatted("≤ %.0fx", kMaxTimesMemcpy),
                         bench::verdict(ratio <= kMaxTimesMemcpy)});
    }
    for (std::size_t p = 0; p < kPeers; ++p) {
        const std::vector<double>* peerTimes[] = {&peerWriteTimes[p], &peerReadTimes[p]};
        const char* works[] = {"write", "read"};
        for (int i = 0; i < 2; ++i) {
            bench::printRow({std::string(peers[p].name) + " " + works[i],
                             bench::formatted("%.1f", bench::median(*peerTimes[i]) * 1e6),
                             bench::formatted("%.2f", bench::medianRatio(*peerTimes[i], copy)), "", ""});
        }
    }
    std::printf("\n");
    CTerror error = CT_errorNone;
    CTkvs_Destroy(kvs, &error);
}

// works[0] measures 5,000 pairs and works[1] measures 50,000, following the order of kSmallCounts.
void smallPairsTenfold() {
    constexpr std::size_t kCounts = sizeof kSmallCounts / sizeof kSmallCounts[0];
    std::vector<CTkvs_ct> sets;
    std::vector<ImageWork> works;
    for (const int count : kSmallCounts) sets.push_back(smallPairSet(count));
    for (const CTkvs_ct kvs : sets) works.emplace_back(kvs);
    std::vector<std::size_t> writeCalls, readCalls;
    for (const ImageWork& work : works) {
        writeCalls.push_back(callsFor(work.writeSeconds(1)));
        readCalls.push_back(callsFor(work.readSeconds(1)));
    }
    std::vector<double> write[kCounts], read[kCounts];
    for (int repetition = 0; repetition < kSmallRepetitions; ++repetition) {
        for (std::size_t c = 0; c < kCounts; ++c) {
            write[c].push_back(works[c].writeSeconds(writeCalls[c]));
            read[c].push_back(works[c].readSeconds(readCalls[c]));
        }
    }
    std::printf("### Small pairs: 50,000 against 5,000\n\n");
    std::printf("Sets of int pairs under keys 1..n; memory images of %zu and %zu bytes. Median of %d "
                "repetitions; the growth is the median of the per-repetition ratios. Linear work gives 10x.\n\n",
                works[0].bytes(), works[1].bytes(), kSmallRepetitions);
    bench::printTableHead({"work", "ms for 5,000 pairs", "ms for 50,000 pairs", "50,000 vs 5,000", "target", "met"});
    const char* names[] = {"write (RYNkvs_WriteToMemory)", "read (RYNkvs_ReadFromMemory)"};
    // Each array decays to a pointer to its first vector, so times[i][1] is the 50,000-pair series
    // of write or read.
    const std::vector<double>* times[] = {write, read};
    for (int i = 0; i < 2; ++i) {
        // The 50,000-pair time is divided by the 5,000-pair time in each repetition. Linear work
        // gives 10x.
        const double growth = bench::medianRatio(times[i][1], times[i][0]);
        bench::printRow({names[i], bench::formatted("%.2f", bench::median(times[i][0]) * 1e3),
                         bench::formatted("%.2f", bench::median(times[i][1]) * 1e3),
                         bench::formatted("%.1fx", growth), bench::formatted("≤ %.0fx", kMaxTenfoldGrowth),
                         bench::verdict(growth <= kMaxTenfoldGrowth)});
    }
    std::printf("\n");
    CTerror error = CT_errorNone;
    for (const CTkvs_ct kvs : sets) CTkvs_Destroy(kvs, &error);
}

}  // namespace

// Every call here builds megabytes that the call before it has just freed.
// With glibc's defaults, whether those pages stay in the heap or go back to
// the system (and fault in again, zeroed) depends on thresholds that move
// with the process's history: the 5,000-pair read kept its pages while the
// 50,000-pair read lost them, and an image block above the mmap threshold
// faulted in afresh at every write. Fixed thresholds measure every size
// under the same conditions: the library's work, not the page faults.
void keepFreedPagesInTheHeap() {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
}

int main() {
    // Runs before any benchmark allocates, so every measured allocation falls under the same
    // thresholds.
    keepFreedPagesInTheHeap();
    std::printf("## d. Image write and read\n\n");
    std::printf("The heap keeps the pages that one call frees for the next (glibc's mmap threshold at 32 MiB, "
                "its trim threshold at 1 GiB), so that no size is charged for page faults that another "
                "escapes.\n\n");
    arraysAgainstMemcpy();
    smallPairsTenfold();
    return 0;
}
