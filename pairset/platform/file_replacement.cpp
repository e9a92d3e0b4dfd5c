// SPDX-License-Identifier: MIT
// A file is replaced by writing a temporary file beside it and renaming that
// over it once complete: a failure at any point (a writer that stops, a full
// disk, a crash) leaves the old file whole, never a truncated one. Where the
// new file could not be made like the old one (another name linked to it,
// an owner or attributes it cannot take, a directory that refuses it a new
// name), the file is written in place instead, in steps that never let a
// reader take a half-written file for a whole one.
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
// The copy of a file's old content kept beside it while it is written in
// place: ".<base name>.pairset-old-XXXXXX".
constexpr char kOldContentMark[] = ".pairset-old-";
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

// Creates a file named "." + base name + mark + random characters in
// destination's directory through create(name); the name (C heap) in name,
// nullptr with errno telling why when none could be created.
template <typename Create>
std::FILE* createBeside(const char* destination, const char* mark, char*& name, bool& outOfMemory, Create create) {
    name = nullptr;
    const size_t directoryBytes = files::baseNameStart(destination) - destination;
    const char* baseName = destination + directoryBytes;
    const size_t baseBytes = std::min(std::strlen(baseName), kBaseNameBytes);
    const size_t markBytes = std::strlen(mark);
    char* chosen = static_cast<char*>(core::allocate(directoryBytes + 1 + baseBytes + markBytes + kRandomCharacters + 1));
    if (chosen == nullptr) {
        outOfMemory = true;
        errno = ENOMEM;
        return nullptr;
    }
    char* cursor = chosen;
    std::memcpy(cursor, destination, directoryBytes);
    cursor += directoryBytes;
    *cursor++ = '.';
    std::memcpy(cursor, baseName, baseBytes);
    cursor += baseBytes;
    std::memcpy(cursor, mark, markBytes);
    cursor += markBytes;
    cursor[kRandomCharacters] = '\0';
    std::FILE* stream = nullptr;
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        fillRandomCharacters(cursor);
        errno = 0;
        stream = create(chosen);
        if (stream != nullptr || errno != EEXIST) break;
    }
    if (stream == nullptr) {
        const int refusal = errno;
        core::release(chosen);
        errno = refusal;
        return nullptr;
    }
    name = chosen;
    return stream;
}

// Writes bytes to a fresh stream, flushes them to the disk and closes it.
bool fillAndClose(std::FILE* stream, const void* bytes, size_t length) {
    bool written = (length == 0 || std::fwrite(bytes, 1, length, stream) == length) && std::fflush(stream) == 0 &&
                   files::syncToDisk(stream);
    const int reason = errno;
    written = std::fclose(stream) == 0 && written;
    if (!written && errno == 0) errno = reason;
    return written;
}

}  // namespace

FileReplacement::~FileReplacement() { discard(); }

void FileReplacement::discard() {
    if (stream_ != nullptr && way_ == Way::InPlace) files::unlockFile(stream_);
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
    const char* like = exists ? destination_ : nullptr;
    stream_ = createBeside(destination_, kTemporaryMark, temporary_, outOfMemory_,
                           [&](const char* name) { return files::createNew(name, mode, like); });
    if (outOfMemory_) {
        discard();
        return nullptr;
    }
    if (stream_ != nullptr) return stream_;
    const int refusal = errno;
    // An existing file that no new file can stand in for (the directory
    // refuses the new name, the new file cannot take the old one's owner) is
    // written as it is. A full disk or the like fails the write instead: in
    // place, it could leave the file half-written.
    if (exists && (refusal == EACCES || refusal == EPERM)) return openInPlace(mode);
    discard();
    return nullptr;
}

std::FILE* FileReplacement::openInPlace(const char*) {
    way_ = Way::InPlace;
    // Read as well as written: the old content is kept until the new one
    // is complete. A file the writer may not read is written without it.
    stream_ = files::openExisting(destination_, "r+b");
    if (stream_ == nullptr) stream_ = files::openExisting(destination_, "wb");
    if (stream_ == nullptr) {
        discard();
        return nullptr;
    }
    files::lockFile(stream_, true);
    return stream_;
}

bool FileReplacement::commit() {
    if (stream_ == nullptr) return false;
    // Written in place only whole, through commit(bytes, length).
    if (way_ == Way::InPlace) {
        discard();
        return false;
    }
    bool written = std::fflush(stream_) == 0;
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

bool FileReplacement::commit(const void* bytes, size_t length) {
    if (stream_ == nullptr) return false;
    if (way_ == Way::InPlace) {
        const bool written = commitInPlace(static_cast<const CTbyte*>(bytes), length);
        discard();
        return written;
    }
    if (length != 0 && std::fwrite(bytes, 1, length, stream_) != length) {
        discard();
        return false;
    }
    return commit();
}

bool FileReplacement::commitInPlace(const CTbyte* bytes, size_t length) {
    uint64_t oldLength = 0;
    if (!files::fileLength(stream_, oldLength)) return false;
    // The old content, to be copied beside the file and written back when
    // the new one cannot be completed. Not to be had from a file that the
    // writer may not read, or one too big for memory.
    CTbyte* old = nullptr;
    bool haveOld = false;
    if (static_cast<size_t>(oldLength) == oldLength && std::fseek(stream_, 0, SEEK_SET) == 0) {
        old = static_cast<CTbyte*>(core::allocate(oldLength == 0 ? 1 : static_cast<size_t>(oldLength)));
        if (old == nullptr) {
            outOfMemory_ = true;
            return false;
        }
        haveOld = oldLength == 0 || std::fread(old, 1, static_cast<size_t>(oldLength), stream_) == oldLength;
        std::clearerr(stream_);
    }
    const auto oldBytes = static_cast<size_t>(oldLength);

    // 1. The copy, on the disk before the file changes. A directory closed
    //    to new names gets none; a disk without room for it fails the write.
    char* copyName = nullptr;
    if (haveOld) {
        std::FILE* copy = createBeside(destination_, kOldContentMark, copyName, outOfMemory_,
                                       [&](const char* name) { return files::createCopy(name, destination_); });
        if (copy == nullptr) {
            const int refusal = errno;
            if (outOfMemory_ || (refusal != EACCES && refusal != EPERM && refusal != EROFS)) {
                core::release(old);
                return false;
            }
        } else if (!fillAndClose(copy, old, oldBytes)) {
            std::remove(copyName);
            core::release(copyName);
            core::release(old);
            return false;
        } else {
            files::syncDirectoryOf(copyName);
        }
    }

    // 2. Room for the new content: a full disk stops the write here.
    bool written = true;
    if (length > oldLength && !files::reserveRoom(stream_, length)) {
        files::cutFileAt(stream_, oldLength);
        written = false;
    }

    // 3. No reader takes the file from now until it is complete.
    const size_t grown = std::max(static_cast<size_t>(oldLength), length);
    const size_t head = std::min(length, kBusyMarkBytes);
    bool touched = false;
    if (written && grown != 0) {
        touched = true;
        written = files::writeAt(stream_, 0, kBusyMark, std::min(grown, kBusyMarkBytes)) && files::syncToDisk(stream_);
    }
    // 4. The content after its first bytes, the new end, then the first bytes.
    if (written) {
        written = files::writeAt(stream_, head, bytes + head, length - head) && files::cutFileAt(stream_, length) &&
                  files::syncToDisk(stream_) && files::writeAt(stream_, 0, bytes, head) && files::syncToDisk(stream_);
    }
    bool whole = written;
    if (!written && touched && haveOld) {
        whole = files::writeAt(stream_, 0, old, oldBytes) && files::cutFileAt(stream_, oldLength) &&
                files::syncToDisk(stream_);
    } else if (!written && !touched) {
        whole = true;
    }
    // 5. The copy goes once the file holds a whole content again; otherwise
    //    it is what is left of the old one.
    if (copyName != nullptr && whole) std::remove(copyName);
    core::release(copyName);
    core::release(old);
    return written;
}

std::FILE* openToRead(const char* path) {
    std::FILE* stream = std::fopen(path, "rb");
    if (stream != nullptr) files::lockFile(stream, false);
    return stream;
}

void closeRead(std::FILE* stream) {
    files::unlockFile(stream);
    std::fclose(stream);
}

}  // namespace pairset::platform
