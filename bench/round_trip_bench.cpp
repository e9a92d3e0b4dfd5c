// SPDX-License-Identifier: MIT
// The call-setup round trip, pairset (memory image and file image) against
// msgpack-c, GVariant, libbson and FlexBuffers on the same content and the
// same work.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "call_setup.h"
#include "harness.h"
#include "pairset.hpp"
#include "peers.h"

namespace {

// Repetitions and batch seconds, handed to bench::measureInTurn.
constexpr int kRepetitions = 15;
constexpr double kBatchSeconds = 0.03;
// Targets: the memory round trip takes at most 3 times msgpack-c's time, and GVariant's takes at
// least 5 times the memory round trip's.
constexpr double kMaxTimesMsgpack = 3.0;
constexpr double kMinTimesFasterThanGvariant = 5.0;

// The bench's set must be what a default make-call option set holds once its
// seven string options are filled in, or the round trip measures something
// else.
void requireOptionSetContent() {
    // Starts from a default option set and fills in only the text entries. Every other entry of
    // the bench content must therefore already equal the default, which the comparison at the end
    // checks.
    rynMakeCallOptionaArgs options;
    using Options = rynMakeCallOptionaArgs;
    for (const bench::Entry& entry : bench::callSetupContent()) {
        if (entry.kind != bench::Entry::Kind::Text) continue;
        // Each char is widened to one wide unit, which keeps ASCII text as it is.
        const std::wstring text(entry.text.begin(), entry.text.end());
        switch (entry.key) {
            case Options::kLineDeviceKey: options.setLineDevice(text); break;
            case Options::kOutboundProxyKey: options.setOutboundProxy(text); break;
            case Options::kCallingNumberKey: options.setCallingNumber(text); break;
            case Options::kAuthUserNameKey: options.setAuthUserName(text); break;
            case Options::kAuthPasswordKey: options.setAuthPassword(text); break;
            case Options::kFaxMediaFeatureTagKey: options.setFaxMediaFeatureTag(text); break;
            case Options::kPassertIdKey: options.setPassertID(text); break;
            // A text key with no setter here stops the bench.
            default: bench::require(false, "a string option the option set does not have");
        }
    }
    const CTkvs_ct built = bench::buildPairsetSet();
    CTerror error = CT_errorNone;
    // RYNkvs_Compare must return 0 for the built set and the option set, which is passed through
    // its CTkvs_ct conversion.
    bench::require(RYNkvs_Compare(built, static_cast<CTkvs_ct>(options), &error) == 0,
                   "the bench's set equals a default option set with its string options");
    CTkvs_Destroy(built, &error);
}

// A file in a fresh temporary directory, removed at the end.
class ScratchFile {
public:
    // mkdtemp replaces the XXXXXX in the string's own buffer and creates the directory; if it
    // fails, the bench stops.
    ScratchFile() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/pairset-bench-XXXXXX";
        bench::require(mkdtemp(pattern.data()) != nullptr, "a temporary directory");
        directory_ = pattern;
        path_ = directory_ + "/call.kvs";
    }
    // The file is removed before the directory, because rmdir only removes an empty directory.
    ~ScratchFile() {
        std::remove(path_.c_str());
        rmdir(directory_.c_str());
    }
    // Not copyable, so the directory is removed by one destructor only.
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Each byte of the path becomes one UTF-16 unit, which keeps an ASCII path as it is.
    std::u16string wideName() const { return std::u16string(path_.begin(), path_.end()); }

private:
    std::string directory_;
    std::string path_;
};

}  // namespace

int main() {
    // Runs before anything is measured, so a content mismatch stops the program before any table
    // is printed.
    requireOptionSetContent();
    const ScratchFile file;
    const std::u16string fileName = file.wideName();
    const uint64_t expected = bench::contentChecksum();
    // Every round trip's sum must equal the content's checksum, or the run stops.
    const auto checked = [expected](uint64_t sum) { bench::require(sum == expected, "round trip read back the content"); };

    // Positions matter: 0 is the baseline, and 1, 3, 4 and 5 are picked out below by index for the
    // targets.
    const std::vector<bench::Contender> contenders = {
        {"msgpack-c: pack, unpack, walk", [&] { checked(bench::msgpackRoundTrip()); }},
        {"pairset, memory image", [&] { checked(bench::pairsetMemoryRoundTrip()); }},
        {"pairset, file image", [&] { checked(bench::pairsetFileRoundTrip(fileName)); }},
        {"GVariant: builder, serialise, deserialise, walk", [&] { checked(bench::gvariantRoundTrip()); }},
        {"libbson: append, bson_validate, iterate", [&] { checked(bench::bsonRoundTrip()); }},
        {"FlexBuffers: build, VerifyBuffer, walk", [&] { checked(bench::flexbuffersRoundTrip()); }},
    };
    const auto seconds = bench::measureInTurn(contenders, kRepetitions, kBatchSeconds);
    const auto& msgpack = seconds[0];
    const auto& memory = seconds[1];
    const auto& gvariant = seconds[3];
    const auto& bson = seconds[4];
    const auto& flexbuffers = seconds[5];

    std::printf("## a. Call-setup round trip\n\n");
    // Each image size is computed by building the content again, outside the timing.
    std::printf("Build a set with the content of a default make-call option set and its seven string options "
                "(%d values, four of them nested sets), write its image, read the image into a new set, read "
                "every value back, destroy both. Median of %d repetitions; a ratio is the median of the "
                "per-repetition ratios. libbson and FlexBuffers key by text: their keys are the symbols' 8 hex "
                "digits, parsed back on reading; each reader first validates the bytes it is given, as "
                "pairset's reader does. FlexBuffers keeps a map's keys sorted, so the checksum that every "
                "round trip must read back does not count the order of pairs within a set. Image sizes: "
                "pairset memory image %zu bytes, msgpack-c %zu, GVariant %zu, libbson %zu, FlexBuffers "
                "%zu.\n\n",
                bench::callSetupValueCount(), kRepetitions, bench::pairsetMemoryImageBytes(),
                bench::msgpackImageBytes(), bench::gvariantImageBytes(), bench::bsonImageBytes(),
                bench::flexbuffersImageBytes());
    bench::printTableHead({"contender", "µs per round trip", "x msgpack-c", "target", "met"});
    // Both are medians of per-repetition ratios; for example, GVariant at 50 µs and memory at 8 µs
    // in one repetition give 6.25 for that repetition.
    const double memoryVsMsgpack = bench::medianRatio(memory, msgpack);
    const double gvariantVsMemory = bench::medianRatio(gvariant, memory);
    for (std::size_t c = 0; c < contenders.size(); ++c) {
        std::string target = "";
        std::string met = "";
        // Row 1 is the memory round trip; msgpack-c's own row and the file image row (2) get no
        // target.
        if (c == 1) {
            target = bench::formatted("pairset at most %.0fx msgpack-c", kMaxTimesMsgpack);
            met = bench::verdict(memoryVsMsgpack <= kMaxTimesMsgpack);
        } else if (c == 4 || c == 5) {
            // A value above 1.0 means the peer took longer than pairset's memory round trip.
            const double peerVsMemory = bench::medianRatio(c == 4 ? bson : flexbuffers, memory);
            target = "pairset (memory) faster: " + bench::formatted("%.2fx", peerVsMemory);
            met = bench::verdict(peerVsMemory > 1.0);
        } else if (c == 3) {
            target = bench::formatted("pairset (memory) at least %.0fx faster: ", kMinTimesFasterThanGvariant) +
                     bench::formatted("%.1fx", gvariantVsMemory);
            // For example, a ratio of 6.25 is at least 5, so the target counts as met.
            met = bench::verdict(gvariantVsMemory >= kMinTimesFasterThanGvariant);
        }
        bench::printRow({contenders[c].name, bench::formatted("%.2f", bench::median(seconds[c]) * 1e6),
                         bench::formatted("%.2f", bench::medianRatio(seconds[c], msgpack)), target, met});
    }
    std::printf("\n");
    return 0;
}
