// SPDX-License-Identifier: MIT
// A file is replaced by writing a temporary file beside it and renaming that
// over it once complete: a failure at any point (a writer that stops, a full
// disk, a crash) leaves the old file whole, never a truncated one. Where the
// new file could not be made like the old one (another name linked to it,
// an owner or attributes it cannot take, a directory that refuses it a new
// name), the file is written in place instead, as any other writer would.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform.h"

namespace pairset::platform {
namespace {

// Names tried for the temporary file before giving up: another process may
// hold some of them.
constexpr int kTemporaryNameAttempts = 100;

// A temporary is ".<base name>.pairset-XXXXXX" beside the file it replaces:
// hidden, recognisable, and with the base name cut so that the whole stays
// within the 255 bytes of one name wherever the file's own name fits.
constexpr size_t kBaseNameBytes = 200;
constexpr char kTemporaryMark[] = ".pairset-";
constexpr size_t kRandomCharacters = 6;
constexpr char kRandomAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

uint64_t mixBits(uint64_t value) {
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

// Characters that differ from call to call and from process to process;
// creating the file exclusively is what makes the name the writer's own.
void fillRandomCharacters(char* out) {
    static std::atomic<uint64_t> sequence{0};
    const auto now = static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    uint64_t bits = mixBits(now ^ (static_cast<uint64_t>(files::processId()) << 32) ^ mixBits(++sequence));
    for (size_t i = 0; i < kRandomCharacters; ++i) {
        out[i] = kRandomAlphabet[bits % (sizeof kRandomAlphabet - 1)];
        bits /= sizeof kRandomAlphabet - 1;
    }
}

}  // namespace

FileReplacement::~FileReplacement() { discard(); }

void FileReplacement::discard() {
    if (stream_ != nullptr) std::fclose(stream_);
    if (temporary_ != nullptr) std::remove(temporary_);
    core::release(temporary_);
    core::release(destination_);
    stream_ = nullptr;
    temporary_ = nullptr;
    destination_ = nullptr;
    way_ = Way::Replace;
}

std::FILE* FileReplacement::open(const char* path, const char* mode) {
    discard();
    outOfMemory_ = false;
    // An empty name names no file, and no place for one beside it.
    if (path[0] == '\0') return nullptr;
    bool exists = false;
    switch (files::inspect(path, destination_, exists)) {
        case files::Target::Direct:
            way_ = Way::Direct;
            stream_ = std::fopen(path, mode);
            return stream_;
        case files::Target::InPlace:
            return openInPlace(mode);
        case files::Target::Refused:
            return nullptr;
        case files::Target::NoMemory:
            outOfMemory_ = true;
            return nullptr;
        case files::Target::Replace:
            break;
    }
    // In the same directory, so the rename never crosses file systems.
    const size_t directoryBytes = files::baseNameStart(destination_) - destination_;
    const char* baseName = destination_ + directoryBytes;
    const size_t baseBytes = std::min(std::strlen(baseName), kBaseNameBytes);
    const size_t room = directoryBytes + 1 + baseBytes + sizeof kTemporaryMark + kRandomCharacters;
    temporary_ = static_cast<char*>(core::allocate(room));
    if (temporary_ == nullptr) {
        outOfMemory_ = true;
        discard();
        return nullptr;
    }
    char* cursor = temporary_;
    std::memcpy(cursor, destination_, directoryBytes);
    cursor += directoryBytes;
    *cursor++ = '.';
    std::memcpy(cursor, baseName, baseBytes);
    cursor += baseBytes;
    std::memcpy(cursor, kTemporaryMark, sizeof kTemporaryMark - 1);
    cursor += sizeof kTemporaryMark - 1;
    cursor[kRandomCharacters] = '\0';
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        fillRandomCharacters(cursor);
        errno = 0;
        stream_ = files::createNew(temporary_, mode, exists ? destination_ : nullptr);
        if (stream_ != nullptr || errno != EEXIST) break;
    }
    if (stream_ != nullptr) return stream_;
    const int refusal = errno;
    // No temporary file exists under that name to be removed.
    core::release(temporary_);
    temporary_ = nullptr;
    // An existing file that no new file can stand in for (the directory
    // refuses the new name, the new file cannot take the old one's owner) is
    // written as it is. A full disk or the like fails the write instead: in
    // place, it could leave the file half-written.
    if (exists && (refusal == EACCES || refusal == EPERM)) return openInPlace(mode);
    discard();
    return nullptr;
}

std::FILE* FileReplacement::openInPlace(const char* mode) {
    way_ = Way::InPlace;
    stream_ = files::openExisting(destination_, mode);
    if (stream_ == nullptr) discard();
    return stream_;
}

bool FileReplacement::commit() {
    if (stream_ == nullptr) return false;
    bool written = std::fflush(stream_) == 0;
    // Content written in place may be shorter than what was there.
    if (way_ == Way::InPlace && written) written = files::endFileHere(stream_);
    if (way_ != Way::Direct && written) written = files::syncToDisk(stream_);
    written = std::fclose(stream_) == 0 && written;
    stream_ = nullptr;
    if (temporary_ == nullptr) {
        discard();
        return written;
    }
    if (written && files::moveOver(temporary_, destination_)) {
        core::release(temporary_);
        temporary_ = nullptr;
    } else {
        written = false;
    }
    discard();
    return written;
}

}  // namespace pairset::platform
