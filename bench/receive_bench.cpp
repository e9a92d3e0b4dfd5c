// SPDX-License-Identifier: MIT
// The receive half of the call-setup round trip: the image is made once, and
// each contender takes its bytes as untrusted input, checks them and reads
// every value back. pairset's image walker (check once, read in place)
// against its own reader (a set made and read through the gets) and the
// peers: msgpack-c's unpack and walk, libbson's bson_validate and iterator,
// FlexBuffers' VerifyBuffer and walk.
//
// Beside the times: instructions per receive under callgrind (this program
// runs itself there, when valgrind is installed; instruction counts hold on
// a busy machine), heap allocations per receive counted by wrapping the C
// library's allocator (its own calls to malloc included), and the
// throughput of 8 threads at once, each on the same bytes.
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "call_setup.h"
#include "harness.h"
#include "pairset_ext.h"
#include "peers.h"

extern "C" {
// glibc's internal allocator entry points. The wrappers below forward to these, so they do not
// recurse into themselves.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

// Per thread, so that counting costs the 8-thread runs no shared line.
thread_local long long allocations = 0;

}  // namespace

extern "C" {
// Every allocation call, realloc included, adds one to the calling thread's counter.
void* malloc(size_t size) noexcept {
    ++allocations;
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept {
    ++allocations;
    return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) noexcept {
    ++allocations;
    return __libc_realloc(block, size);
}

void* memalign(size_t alignment, size_t size) noexcept {
    ++allocations;
    return __libc_memalign(alignment, size);
}

// Routed through memalign, so it is counted once.
void* aligned_alloc(size_t alignment, size_t size) noexcept { return memalign(alignment, size); }

int posix_memalign(void** result, size_t alignment, size_t size) noexcept {
    // Rejects an alignment that is not a power of two or not a multiple of the pointer size, e.g.
    // 24 (24 & 23 is 16), or 4 on a 64-bit build. *result is left untouched on failure.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* block = memalign(alignment, size);
    if (block == nullptr) return ENOMEM;
    *result = block;
    return 0;
}

// Not counted, since the figures are allocations, not releases.
void free(void* block) noexcept { __libc_free(block); }
}

namespace {

// Repetitions and batch length in seconds, handed to bench::measureInTurn for the timed table.
constexpr int kRepetitions = 15;
constexpr double kBatchSeconds = 0.03;
// Thread count, seconds per throughput window and repetitions, used for the threads table.
constexpr int kThreads = 8;
constexpr double kWindowSeconds = 0.2;
constexpr int kThreadRepetitions = 5;
// Receives counted under callgrind, beyond the one every count starts with.
constexpr int kCountedReceives = 200;

// Any status other than CT_statusOK fails the require with the message what.
void check(CTstatus status, const char* what) { bench::require(status == CT_statusOK, what); }

// The images, made once before anything is measured.
struct Images {
    std::vector<uint8_t> pairset;  // the memory image without its envelope
    std::vector<uint8_t> msgpack;
    std::vector<uint8_t> bson;
    std::vector<uint8_t> flexbuffers;
};

// Built once, on the first call, as a function-local static whose initialisation is thread-safe,
// so all threads share the same bytes. main calls it before measuring, so its cost stays out of
// the times.
const Images& images() {
    static const Images made = [] {
        Images result;
        CTerror error = CT_errorNone;
        const CTkvs_ct source = bench::buildPairsetSet();
        CTbyte* bytes = nullptr;
        size_t length = 0;
        // The library's bytes are copied into the vector; then its buffer is freed and the source
        // set destroyed.
        check(PAIRSET_WriteImage(source, PAIRSET_FORM_MEMORY, &bytes, &length, &error), "pairset image");
        result.pairset.assign(bytes, bytes + length);
        RYNkvs_FreeBuffer(bytes);
        CTkvs_Destroy(source, &error);
        result.msgpack = bench::msgpackImage();
        result.bson = bench::bsonImage();
        result.flexbuffers = bench::flexbuffersImage();
        return result;
    }();
    return made;
}

// Texts and arrays of the content are short: read into room on the stack.
constexpr size_t kRoomUnits = 256;

// Walks one level of the image. Each pair gets a PairHash seeded with its key and folded into a
// SetSum, as in the peers' walks, so every contender must reach the same checksum.
uint64_t sumOfWalk(PAIRSET_ImageWalker walker) {
    bench::SetSum set;
    PAIRSET_ImagePair pair;
    CTerror error = CT_errorNone;
    while (PAIRSET_WalkNext(&walker, &pair, &error) == CT_statusOK) {
        bench::PairHash hash;
        hash.add(pair.key);
        switch (pair.code) {
            case VT_String: {
                CTchar units[kRoomUnits];
                const size_t length = PAIRSET_ImageTextCopy(&pair.text, units, kRoomUnits);
                // A length reaching kRoomUnits fails the require, so a text that may not have fit
                // in the room is never hashed.
                bench::require(length < kRoomUnits, "pairset walk: a text longer than the room");
                for (size_t unit = 0; unit < length; ++unit) hash.add(units[unit]);
                break;
            }
            case VT_SymbolArray: {
                CTsymbol symbols[kRoomUnits];
                // The count must lie in 0..kRoomUnits before the elements are copied into the
                // stack array: 256 passes, 257 fails.
                bench::require(pair.count >= 0 && static_cast<size_t>(pair.count) <= kRoomUnits &&
                                   PAIRSET_ImageElements(&pair, 0, pair.count, symbols) == CT_boolTrue,
                               "pairset walk: symbols");
                hash.add(static_cast<uint64_t>(pair.count));
                for (CTint i = 0; i < pair.count; ++i) hash.add(symbols[i]);
                break;
            }
            case VT_Bool: hash.add(pair.scalar != 0 ? 1 : 0); break;
            case VT_Int: hash.add(pair.scalar); break;
            // A nested set is walked through its own walker, and its sum is added as one value.
            case VT_Kvs: hash.add(sumOfWalk(pair.nested)); break;
            default: bench::require(false, "pairset walk: a type the content does not hold");
        }
        set.add(hash);
    }
    // WalkNext stops on any non-OK status. Only CT_errorNoMorePairs marks a clean end; any other
    // error fails here.
    bench::require(error == CT_errorNoMorePairs, "pairset walk ends");
    return set.value();
}

// WalkImage checks the image first; the walk then reads the values in place from the same bytes.
uint64_t pairsetWalkReceive() {
    const std::vector<uint8_t>& image = images().pairset;
    PAIRSET_ImageWalker walker;
    CTerror error = CT_errorNone;
    check(PAIRSET_WalkImage(PAIRSET_FORM_MEMORY, image.data(), image.size(), 0, &walker, nullptr, &error),
          "pairset check image");
    return sumOfWalk(walker);
}

// The other pairset path: the image is read into a new set, summed through the gets by
// pairsetChecksum, and the set is destroyed.
uint64_t pairsetReadReceive() {
    const std::vector<uint8_t>& image = images().pairset;
    CTerror error = CT_errorNone;
    CTkvs_ct kvs = 0;
    check(CTkvs_Create(&kvs, &error), "pairset create");
    // The size is narrowed to CTuint for the read.
    check(RYNkvs_ReadFromMemory(kvs, image.data(), static_cast<CTuint>(image.size()), &error), "pairset read");
    const uint64_t sum = bench::pairsetChecksum(kvs);
    check(CTkvs_Destroy(kvs, &error), "pairset destroy");
    return sum;
}

// Adapters that take no arguments, so every contender fits Receiver's function pointer.
uint64_t msgpackReceive() { return bench::msgpackReceive(images().msgpack); }
uint64_t bsonReceive() { return bench::bsonReceive(images().bson); }
uint64_t flexbuffersReceive() { return bench::flexbuffersReceive(images().flexbuffers); }

struct Receiver {
    const char* name;
    uint64_t (*receive)();
};

// Order matters: entry 0, msgpack-c, is the baseline of every ratio; entry 1 is the one row with a
// target; and --receive picks a contender by index.
const Receiver kReceivers[] = {
    {"msgpack-c: unpack, walk", msgpackReceive},
    {"pairset: image walker (check, walk in place)", pairsetWalkReceive},
    {"pairset: RYNkvs_ReadFromMemory, gets, destroy", pairsetReadReceive},
    {"libbson: bson_validate, iterate", bsonReceive},
    {"FlexBuffers: VerifyBuffer, walk", flexbuffersReceive},
};
constexpr size_t kReceiverCount = sizeof kReceivers / sizeof kReceivers[0];

// expected is computed once, on the first call, and every receive must return it.
void receiveChecked(const Receiver& receiver) {
    static const uint64_t expected = bench::contentChecksum();
    bench::require(receiver.receive() == expected, "the receive read back the content");
}

// Instructions that callgrind counts for a run of this program doing count
// receives of one contender.
long long instructionsFor(const std::string& self, size_t receiver, int count) {
    // The log file is named by this process's id. Callgrind's summary goes to stderr, which the
    // command sends to the log; its profile output goes to /dev/null.
    const std::string log = "/tmp/pairset-receive-" + std::to_string(getpid()) + ".log";
    const std::string command = "valgrind --tool=callgrind --callgrind-out-file=/dev/null " + self + " --receive " +
                                std::to_string(receiver) + " " + std::to_string(count) + " >/dev/null 2>" + log;
    const int status = std::system(command.c_str());
    long long collected = -1;
    if (FILE* file = std::fopen(log.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, file) != nullptr) {
            const char* at = std::strstr(line, "Collected : ");
            // The last matching line wins; the number after the label is the instruction total.
            if (at != nullptr) collected = std::atoll(at + std::strlen("Collected : "));
        }
        std::fclose(file);
    }
    std::remove(log.c_str());
    // A failed run and a log without a count both give -1.
    return status == 0 ? collected : -1;
}

// Per receive: the difference between a run of 1 + n receives and a run of
// one, over n, so that the program's start and the images' making cancel.
double instructionsPerReceive(const std::string& self, size_t receiver) {
    const long long one = instructionsFor(self, receiver, 1);
    const long long many = instructionsFor(self, receiver, 1 + kCountedReceives);
    if (one < 0 || many < 0) return -1;
    // For example, 5,000,000 instructions for one receive and 7,000,000 for 201 give 2,000,000 /
    // 200 = 10,000 per receive.
    return static_cast<double>(many - one) / kCountedReceives;
}

// Counts only on this thread, because the counter is thread_local; the difference across the
// second call is the figure.
long long allocationsPerReceive(const Receiver& receiver) {
    receiveChecked(receiver);  // warm: caches and first-use allocations
    const long long before = allocations;
    receiveChecked(receiver);
    return allocations - before;
}

}  // namespace

int main(int argc, char** argv) {
    // Made before the argument check, so the --receive child pays for the images in both of its
    // runs, and that cost cancels in the difference.
    images();
    // --receive R N: N receives of contender R, for the instruction count.
    if (argc == 4 && std::strcmp(argv[1], "--receive") == 0) {
        const auto receiver = static_cast<size_t>(std::atoi(argv[2]));
        bench::require(receiver < kReceiverCount, "a contender");
        // Each receive is checked against the content checksum, so a child that reads the content
        // wrongly exits through the require.
        for (int i = std::atoi(argv[3]); i > 0; --i) receiveChecked(kReceivers[receiver]);
        return 0;
    }
    const std::string self = argv[0];
    // valgrind counts as present when its --version run exits with 0; without it, every
    // instruction figure stays -1.
    const bool callgrind = std::system("valgrind --version >/dev/null 2>&1") == 0;

    std::vector<bench::Contender> contenders;
    for (const Receiver& receiver : kReceivers) {
        // The lambda captures a reference to an element of the static kReceivers array, which
        // outlives the measuring.
        contenders.push_back({receiver.name, [&receiver] { receiveChecked(receiver); }});
    }
    const auto seconds = bench::measureInTurn(contenders, kRepetitions, kBatchSeconds);
    std::vector<double> instructions(kReceiverCount, -1);
    std::vector<long long> allocated(kReceiverCount, 0);
    // The callgrind runs and the allocation counts come after the timing, so neither disturbs it.
    for (size_t r = 0; r < kReceiverCount; ++r) {
        if (callgrind) instructions[r] = instructionsPerReceive(self, r);
        allocated[r] = allocationsPerReceive(kReceivers[r]);
    }

    std::printf("## f. Call-setup receive half\n\n");
    std::printf("The image of the call-setup content (%d values, four of them nested sets) is made once; each "
                "receive takes its bytes as untrusted input, checks them and reads every value back into the "
                "round trip's checksum. Image sizes: pairset memory image %zu bytes, msgpack-c %zu, libbson %zu, "
                "FlexBuffers %zu. Median of %d repetitions; a ratio is the median of the per-repetition ratios. "
                "Instructions per receive: callgrind's count for 1 + %d receives less its count for one, over "
                "%d. Allocations per receive: calls of malloc, calloc, realloc and the aligned allocations, the "
                "C library's and the C++ run-time's own included (this program wraps them), after one warm-up "
                "receive.\n\n",
                bench::callSetupValueCount(), images().pairset.size(), images().msgpack.size(), images().bson.size(),
                images().flexbuffers.size(), kRepetitions, kCountedReceives, kCountedReceives);
    bench::printTableHead({"contender", "µs per receive", "x msgpack-c", "instructions per receive",
                           "x msgpack-c", "allocations per receive", "target", "met"});
    for (size_t r = 0; r < kReceiverCount; ++r) {
        // An instruction ratio needs both this row's count and a positive baseline; otherwise the
        // columns read no valgrind.
        const bool counted = instructions[r] >= 0 && instructions[0] > 0;
        const double timeRatio = bench::medianRatio(seconds[r], seconds[0]);
        const double instructionRatio = counted ? instructions[r] / instructions[0] : 0;
        std::string target;
        std::string met;
        // Only the image walker has a target: no slower than msgpack-c in the median time ratio
        // and, when counted, in instructions.
        if (r == 1) {
            target = "at most msgpack-c's, in time and in instructions";
            met = bench::verdict(timeRatio <= 1.0 && counted && instructionRatio <= 1.0);
        }
        bench::printRow({kReceivers[r].name, bench::formatted("%.2f", bench::median(seconds[r]) * 1e6),
                         bench::formatted("%.2f", timeRatio),
                         counted ? bench::formatted("%.0f", instructions[r]) : std::string("no valgrind"),
                         counted ? bench::formatted("%.2f", instructionRatio) : std::string(""),
                         bench::formatted("%.0f", static_cast<double>(allocated[r])), target, met});
    }
    std::printf("\n");

    std::printf("### %d threads\n\n", kThreads);
    std::printf("Each contender's receive on 1 and on %d threads at once, every thread on the same bytes, for "
                "%.1f s per measurement; %u cores. Median of %d repetitions; scaling is the %d-thread "
                "throughput over the 1-thread throughput of the same repetition.\n\n",
                kThreads, kWindowSeconds, std::thread::hardware_concurrency(), kThreadRepetitions, kThreads);
    bench::printTableHead({"contender", "receives/s, 1 thread", "receives/s, 8 threads", "scaling",
                           "8 threads x msgpack-c"});
    std::vector<std::vector<double>> single(kReceiverCount);
    std::vector<std::vector<double>> eight(kReceiverCount);
    // Within each repetition every contender is measured on 1 thread and then on 8, so each
    // scaling ratio pairs two measurements from the same repetition.
    for (int repetition = 0; repetition < kThreadRepetitions; ++repetition) {
        for (size_t r = 0; r < kReceiverCount; ++r) {
            single[r].push_back(bench::threadsThroughput(1, kReceivers[r].receive, bench::contentChecksum(), kWindowSeconds));
            eight[r].push_back(bench::threadsThroughput(kThreads, kReceivers[r].receive, bench::contentChecksum(), kWindowSeconds));
        }
    }
    // Scaling is the median of the per-repetition 8-over-1 ratios; the last column compares each
    // contender's 8-thread throughput with msgpack-c's.
    for (size_t r = 0; r < kReceiverCount; ++r) {
        bench::printRow({kReceivers[r].name, bench::formatted("%.0f", bench::median(single[r])),
                         bench::formatted("%.0f", bench::median(eight[r])),
                         bench::formatted("%.2f", bench::medianRatio(eight[r], single[r])),
                         bench::formatted("%.2f", bench::medianRatio(eight[r], eight[0]))});
    }
    std::printf("\n");
    return 0;
}
