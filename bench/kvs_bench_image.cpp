// SPDX-License-Identifier: MIT
// Two helpers of bench/kvs_speed.sh:
//   kvs_bench_image generate OUT MB   writes a file image of about MB
//       megabytes: groups of call records, each record a nested set of
//       ints, texts, arrays, a range and an array of small sets
//   kvs_bench_image read FILE         the library's own read of an image
//       (CTkvs_ReadFile into a new set, then destroy), what kvs lint is
//       measured against
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pairset.h"

namespace {

// Records are packed this many to a group set, and each group set becomes one entry of the top
// set. For example, 1000 records make groups 0 to 6, and the last group holds 100 records.
constexpr int kRecordsPerGroup = 150;

// Any failure to create a set exits the process with status 1, so callers use the handle without
// checking it.
CTkvs_ct create() {
    CTerror error = CT_errorNone;
    CTkvs_ct kvs = 0;
    if (CTkvs_Create(&kvs, &error) != CT_statusOK) std::exit(1);
    return kvs;
}

void destroy(CTkvs_ct kvs) {
    CTerror error = CT_errorNone;
    CTkvs_Destroy(kvs, &error);
}

// Each character steps 7 letters on from the one before it, modulo 26, starting at the seed. Seed
// 0 with length 3 gives "aho".
std::basic_string<CTchar> text(unsigned seed, size_t length) {
    std::basic_string<CTchar> out;
    for (size_t i = 0; i < length; ++i) out.push_back(static_cast<CTchar>('a' + (seed + i * 7) % 26));
    return out;
}

// Every value is derived from n, so records differ from one another while keeping the same shape.
// For n = 2, key 3 holds 2*3-5000 = -4994.
CTkvs_ct record(unsigned n) {
    CTerror error = CT_errorNone;
    const CTkvs_ct kvs = create();
    for (CTsymbol key = 1; key <= 10; ++key) CTkvs_PutInt(kvs, key, static_cast<CTint>(n * key) - 5000, &error);
    CTkvs_PutUint(kvs, 11, n, &error);
    CTkvs_PutSymbol(kvs, 12, 0x0546106D, &error);
    // The range runs from -(n % 100) to n. For example, n = 250 gives -50 to 250.
    CTkvs_PutIrange(kvs, 13, -static_cast<CTint>(n % 100), static_cast<CTint>(n), &error);
    // Keys 20, 21 and 22 get texts 44, 45 and 46 characters long, each seeded with n plus its key.
    for (CTsymbol key = 20; key < 23; ++key) CTkvs_PutString(kvs, key, text(n + key, 24 + key).c_str(), &error);
    std::vector<CTint> ints(32);
    for (size_t i = 0; i < ints.size(); ++i) ints[i] = static_cast<CTint>(n * 31 + i);
    CTkvs_PutIntArray(kvs, 30, ints.data(), static_cast<CTint>(ints.size()), &error);
    std::vector<CTbyte> bytes(64);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<CTbyte>(n + i);
    CTkvs_PutByteArray(kvs, 31, bytes.data(), static_cast<CTint>(bytes.size()), &error);
    std::vector<std::basic_string<CTchar>> texts;
    std::vector<const CTchar*> pointers;
    for (unsigned i = 0; i < 4; ++i) texts.push_back(text(n * 3 + i, 20));
    for (const auto& t : texts) pointers.push_back(t.c_str());
    CTkvs_PutStringArray(kvs, 32, pointers.data(), static_cast<CTint>(pointers.size()), &error);
    // The two small sets are filled the same way and stored as an array under key 33. Both handles
    // are destroyed after the put, as every nested set in this file is.
    CTkvs_ct legs[2] = {create(), create()};
    for (CTkvs_ct leg : legs) {
        CTkvs_PutInt(leg, 1, static_cast<CTint>(n), &error);
        CTkvs_PutBool(leg, 2, 1, &error);
        CTkvs_PutTime(leg, 3, n * 1000, &error);
    }
    CTkvs_PutKVSArray(kvs, 33, legs, 2, &error);
    destroy(legs[0]);
    destroy(legs[1]);
    return kvs;
}

int generate(const char* out, double megabytes) {
    CTerror error = CT_errorNone;
    const CTkvs_ct top = create();
    // About 1.9 KB a record.
    const auto records = static_cast<unsigned>(megabytes * 1024 * 1024 / 1900);
    // A size of 0 megabytes gives 0 records and no groups, so an empty top set is written.
    for (unsigned group = 0; group * kRecordsPerGroup < records; ++group) {
        const CTkvs_ct groupSet = create();
        // The second bound stops the last group at the record count rather than at a full 150.
        for (unsigned i = 0; i < kRecordsPerGroup && group * kRecordsPerGroup + i < records; ++i) {
            const CTkvs_ct one = record(group * kRecordsPerGroup + i);
            // Within a group, record i is keyed 0x1000 + i. The group set itself is keyed 0x10000
            // + group in the top set.
            CTkvs_PutKVS(groupSet, 0x1000 + i, one, &error);
            destroy(one);
        }
        CTkvs_PutKVS(top, 0x10000 + group, groupSet, &error);
        destroy(groupSet);
    }
    // The path is widened character by character into a CTchar string, because the library takes
    // CTchar paths.
    const std::basic_string<CTchar> name(out, out + std::char_traits<char>::length(out));
    const CTstatus status = CTkvs_WriteFile(top, name.c_str(), 0, &error);
    destroy(top);
    return status == CT_statusOK ? 0 : 1;
}

int read(const char* file) {
    CTerror error = CT_errorNone;
    const CTkvs_ct kvs = create();
    const std::basic_string<CTchar> name(file, file + std::char_traits<char>::length(file));
    const CTstatus status = CTkvs_ReadFile(kvs, name.c_str(), 0, &error);
    destroy(kvs);
    return status == CT_statusOK ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // If the size is not a number, atof returns 0, which yields an empty image. Any other argument
    // shape prints the usage and returns 2.
    if (argc == 4 && std::string(argv[1]) == "generate") return generate(argv[2], std::atof(argv[3]));
    if (argc == 3 && std::string(argv[1]) == "read") return read(argv[2]);
    std::fprintf(stderr, "usage: kvs_bench_image generate OUT MB | read FILE\n");
    return 2;
}
