// SPDX-License-Identifier: MIT
#include "image_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kvs_common.h"
#include "system.h"

namespace kvs {
namespace {

// The memory block's envelope: the start mark at offset 0, a 32-bit length at offset 4 that counts
// the whole block, head and tail included, and the end mark in the block's last 4 bytes.
constexpr uint32_t kStartMark = 0xC0DEA1DA;
constexpr uint32_t kEndMark = 0xA138DAD0;
constexpr size_t kEnvelopeHead = 8;
constexpr size_t kEnvelopeTail = 4;

// Joins the failure's steps with '/', each step as the lexicon name or, failing that, hex32 of the
// key, with "[n]" added when the step is inside an array; two steps, a named key then an unnamed
// one at element 2, give "name/<hex32 key>[2]".
std::string keyPathOf(const PAIRSET_ReadFailure& failure) {
    std::string path;
    for (size_t i = 0; i < failure.pathLength; ++i) {
        const PAIRSET_PathStep& step = failure.path[i];
        if (!path.empty()) path += '/';
        const std::string name = keyName(step.key);
        path += name.empty() ? hex32(step.key) : name;
        if (step.element >= 0) path += '[' + std::to_string(step.element) + ']';
    }
    // The library keeps the outermost steps of a deeper path.
    if (failure.depth > failure.pathLength) path += "/... (" + std::to_string(failure.depth) + " levels)";
    return path;
}

// used is an offset into the whole input, not into the slice that was read; problem is filled only
// when ok is false.
struct Attempt {
    bool ok = false;
    size_t used = 0;
    ReadProblem problem;
};

// One reader over bytes [start, end) of the input; the set is emptied first.
Attempt attempt(const std::string& bytes, size_t start, size_t end, CTint form, CTkvs_ct kvs) {
    CTerror error = CT_errorNone;
    // Every attempt reuses one set, so clearing it first keeps pairs from a failed or rival
    // reading out of the result.
    CTkvs_Clear(kvs, &error);
    size_t used = 0;
    Attempt result;
    // Any depth: the commands walk a set with a stack of their own.
    result.ok = PAIRSET_ReadImage(kvs, form, reinterpret_cast<const CTbyte*>(bytes.data()) + start, end - start,
                                  0, &used, &error) == CT_statusOK;
    // The slice start is added so that offsets count from the start of the input: a block read
    // from offset 8 that uses 100 bytes gives 108.
    result.used = start + used;
    if (!result.ok) {
        PAIRSET_ReadFailure failure{};
        // Without a reason from the library, the message is generic and the offset falls back to
        // the slice start, with knownOffset false.
        const bool told = PAIRSET_GetLastReadFailure(&failure) && failure.reason != nullptr;
        result.problem.error = error;
        result.problem.reason = told ? failure.reason : "the reader stopped";
        result.problem.knownOffset = told;
        result.problem.offset = start + (told ? failure.offset : 0);
        if (told) result.problem.keyPath = keyPathOf(failure);
    }
    return result;
}

// The caller must make sure that 4 bytes exist at `at`: loadImage checks for at least 4 bytes, and
// envelopeProblem checks the size and the length field before each load.
uint32_t load32(const std::string& bytes, size_t at) {
    // The envelope's fields are 32-bit little-endian.
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
           static_cast<uint32_t>(in[3]) << 24;
}

// Returns true, with problem filled, when the envelope is bad. Otherwise end is set to the offset
// of the end mark, which is the exclusive end of the image; for a length of 100 the image is bytes
// 8 to 96.
bool envelopeProblem(const std::string& bytes, ReadProblem& problem, size_t& end) {
    problem.error = CT_errorBadImage;
    problem.knownOffset = true;
    if (bytes.size() < kEnvelopeHead + kEnvelopeTail) {
        problem.reason = "the memory block ends inside its envelope";
        problem.offset = bytes.size();
        return true;
    }
    const uint32_t length = load32(bytes, 4);
    // The length must at least cover head and tail and must stay within the input; bytes after the
    // block are allowed and show up in Loaded::used.
    if (length < kEnvelopeHead + kEnvelopeTail || length > bytes.size()) {
        problem.reason = "the memory block's length field (" + std::to_string(length) + ") does not fit the " +
                         std::to_string(bytes.size()) + " bytes given";
        problem.offset = 4;
        return true;
    }
    if (load32(bytes, length - kEnvelopeTail) != kEndMark) {
        problem.reason = "no end mark where the memory block's length field puts it";
        problem.offset = length - kEnvelopeTail;
        return true;
    }
    end = length - kEnvelopeTail;
    return false;
}

}  // namespace

const char* formName(Form form) {
    switch (form) {
        case Form::File: return "file image";
        case Form::MemoryBlock: return "memory block";
        case Form::MemoryBare: return "memory image without envelope";
    }
    // Reached only by a Form value outside the three enumerators.
    return "image";
}

InputFile::InputFile(const std::string& name)
    : name_(name), stream_(name == "-" ? stdin : std::fopen(name.c_str(), "rb")) {
    if (stream_ == nullptr) throw Failure(name + ": cannot open: " + std::strerror(errno));
    // The library writes some files in place: its lock keeps such a write
    // from being read half-done.
    if (stream_ != stdin) lockToRead(stream_);
}

InputFile::~InputFile() {
    // Standard input was never locked and belongs to the process, so it is neither unlocked nor
    // closed.
    if (stream_ == stdin) return;
    unlockRead(stream_);
    std::fclose(stream_);
}

void InputFile::checkRead() const {
    // Only ferror is checked: reaching end of file is the normal end of a read.
    if (std::ferror(stream_) != 0) {
        throw Failure((name_ == "-" ? std::string("standard input") : name_) + ": cannot read: " +
                      std::strerror(errno));
    }
}

std::string readInput(const std::string& name) {
    const InputFile input(name);
    std::string bytes;
    char chunk[1 << 16];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, input.stream())) > 0) bytes.append(chunk, got);
    input.checkRead();
    return bytes;
}

void writeOutput(const std::string& name, std::string_view bytes) {
    if (name == "-") {
        // The flush is checked as well, so that a buffered write error is thrown here instead of
        // being lost at exit.
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
            throw Failure("standard output: cannot write: " + std::string(std::strerror(errno)));
        }
        return;
    }
    // The library's replacement: a unique temporary beside the file, on
    // the disk before it is renamed over it; mode, owner and links kept.
    CTerror error = CT_errorNone;
    if (PAIRSET_WriteFileBytes(name.c_str(), bytes.data(), bytes.size(), &error) != CT_statusOK) {
        throw Failure(name + ": cannot write" +
                      (error == CT_errorNoMemory ? std::string(": out of memory")
                                                 : " (" + codeName(error) + "); the file is left as it was"));
    }
}

void writeImageTo(const std::string& name, CTkvs_ct kvs, Form form) {
    // A file image to a named file is written straight by the library; every other form, and
    // standard output, is encoded in memory and passed to writeOutput.
    if (name == "-" || form != Form::File) {
        writeOutput(name, encodeImage(kvs, form).view());
        return;
    }
    CTerror error = CT_errorNone;
    if (PAIRSET_WriteImageFile(kvs, name.c_str(), &error) != CT_statusOK) {
        throw Failure(name + ": cannot write" +
                      (error == CT_errorNoMemory ? std::string(": out of memory")
                                                 : " (" + codeName(error) + "); the file is left as it was"));
    }
}

bool loadImage(const std::string& bytes, CTkvs_ct kvs, Loaded& loaded, ReadProblem& problem) {
    constexpr CTint kFileForm = PAIRSET_FORM_FILE;
    constexpr CTint kMemoryForm = PAIRSET_FORM_MEMORY;
    // Input that starts with the start mark is read only as a block: a bad envelope or image fails
    // at once, without falling back to the other readers.
    if (bytes.size() >= 4 && load32(bytes, 0) == kStartMark) {
        size_t end = 0;
        if (envelopeProblem(bytes, problem, end)) return false;
        Attempt block = attempt(bytes, kEnvelopeHead, end, kMemoryForm, kvs);
        if (!block.ok) {
            problem = block.problem;
            return false;
        }
        loaded.form = Form::MemoryBlock;
        // used takes in the end mark as well. unreadInBlock is the gap the reader left before the
        // end mark: with end 96 and block.used 90 it is 6.
        loaded.used = end + kEnvelopeTail;
        loaded.unreadInBlock = end - block.used;
        return true;
    }
    Attempt file = attempt(bytes, 0, bytes.size(), kFileForm, kvs);
    // The file form wins outright only when it takes every byte; a partial reading still has to be
    // compared with the bare memory reading.
    if (file.ok && file.used == bytes.size()) {
        loaded = Loaded{Form::File, file.used};
        return true;
    }
    // Where both readers take the input, the one that reads further is
    // right: the other stopped early on bytes of the other form (a memory
    // image handed on with its end mark leaves those 4 bytes over).
    Attempt bare = attempt(bytes, 0, bytes.size(), kMemoryForm, kvs);
    // On a tie the file reading is kept, because bare must read strictly further to win.
    if (bare.ok && (!file.ok || bare.used > file.used)) {
        loaded = Loaded{Form::MemoryBare, bare.used};
        return true;
    }
    if (file.ok) {
        // The bare attempt cleared the set and filled it with its own reading, so the file form is
        // read again to put the file reading's pairs back; file.used comes from the first file
        // reading.
        attempt(bytes, 0, bytes.size(), kFileForm, kvs);
        loaded = Loaded{Form::File, file.used};
        return true;
    }
    // Neither reader takes it. Each stumbles at the first text or char of
    // the other form, a few bytes apart when the fault lies there too: the
    // memory reader tells why only when it got well past the file reader.
    constexpr uint64_t kPastOneRecord = 16;
    // With the file reader stopping at 40, a memory reader stopping at 57 (past 56) has its
    // problem shown, while one stopping at 56 leaves the file reader's problem.
    problem = bare.problem.offset > file.problem.offset + kPastOneRecord ? bare.problem : file.problem;
    return false;
}

std::string describeProblem(const std::string& name, const ReadProblem& problem) {
    std::string line = name + ": " + codeName(problem.error);
    // Format: "NAME: code[ at offset N]: reason[ (in key path)]".
    if (problem.knownOffset) line += " at offset " + std::to_string(problem.offset);
    line += ": " + problem.reason;
    if (!problem.keyPath.empty()) line += " (in " + problem.keyPath + ")";
    return line;
}

Form loadOrFail(const std::string& name, CTkvs_ct kvs) {
    const std::string bytes = readInput(name);
    Loaded loaded;
    ReadProblem problem;
    // When name is "-", the message says "standard input" instead.
    if (!loadImage(bytes, kvs, loaded, problem)) throw Failure(describeProblem(name == "-" ? "standard input" : name, problem));
    return loaded.form;
}

ImageBuffer encodeImage(CTkvs_ct kvs, Form form) {
    CTerror error = CT_errorNone;
    CTbyte* image = nullptr;
    // File and bare memory images go through PAIRSET_WriteImage with the form code; a block comes
    // from RYNkvs_WriteToMemory, which reports its length as a CTuint. In both cases the
    // ImageBuffer takes over the library's buffer.
    if (form == Form::File || form == Form::MemoryBare) {
        size_t length = 0;
        if (PAIRSET_WriteImage(kvs, form == Form::File ? PAIRSET_FORM_FILE : PAIRSET_FORM_MEMORY, &image, &length,
                               &error) != CT_statusOK) {
            throw Failure("cannot write the image: " + codeName(error));
        }
        return ImageBuffer(image, length);
    }
    CTuint length = 0;
    if (RYNkvs_WriteToMemory(&image, kvs, &length, &error) != CT_statusOK) {
        throw Failure("cannot write the image: " + codeName(error));
    }
    return ImageBuffer(image, length);
}

}  // namespace kvs
