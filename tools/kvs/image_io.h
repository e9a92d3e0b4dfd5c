/* SPDX-License-Identifier: MIT */
// Images in and out of the kvs tool: whole inputs read into memory (so a
// pipe serves as well as a file), the form recognised, read into a set with
// the reader's own account of where and why it stopped, and written back.
#ifndef PAIRSET_TOOLS_KVS_IMAGE_IO_H
#define PAIRSET_TOOLS_KVS_IMAGE_IO_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "pairset.h"

namespace kvs {

enum class Form {
    File,         // "KVSET HEADER" ..., as CTkvs_WriteFile writes it
    MemoryBlock,  // start mark, length, memory image, end mark: RYNkvs_WriteToMemory's block
    MemoryBare,   // the memory image alone, as RYNkvs_ReadFromMemory takes it
};

const char* formName(Form form);

// A file opened for reading, or standard input for "-"; closed with the
// object. Throws Failure when the file cannot be opened.
class InputFile {
public:
    explicit InputFile(const std::string& name);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    std::FILE* stream() const { return stream_; }
    // Throws Failure when reading the stream failed.
    void checkRead() const;

private:
    std::string name_;
    std::FILE* stream_;
};

// The whole of a file, or of standard input for "-".
std::string readInput(const std::string& name);

// Standard output for "-"; a file goes through the library's file
// replacement, so a failed write leaves the old file whole, and a replaced
// file keeps its permissions, owner and links.
void writeOutput(const std::string& name, std::string_view bytes);

// Why an input is no image the library reads.
struct ReadProblem {
    CTerror error = CT_errorNone;
    std::string reason;
    bool knownOffset = false;
    uint64_t offset = 0;   // in the input, envelope included
    std::string keyPath;   // the records enclosing the failure; empty at top level
};

struct Loaded {
    Form form = Form::File;
    uint64_t used = 0;  // input bytes the image took, envelope included
    uint64_t unreadInBlock = 0;  // memory block: bytes between the image and its end mark
};

// Reads the image in bytes into kvs (which should be empty). A file image
// and a memory image without envelope both begin with the header text:
// whichever reader takes the input whole wins, the file form first.
bool loadImage(const std::string& bytes, CTkvs_ct kvs, Loaded& loaded, ReadProblem& problem);

// "NAME: CT_errorBadImage at offset 41: the image ends inside the value (in 0x00001234)"
std::string describeProblem(const std::string& name, const ReadProblem& problem);

// loadImage, or a Failure carrying describeProblem.
Form loadOrFail(const std::string& name, CTkvs_ct kvs);

// The image of the set in the given form to a file (or standard output for
// "-"), as writeOutput writes; a file image goes to a file as it is written,
// never whole in memory.
void writeImageTo(const std::string& name, CTkvs_ct kvs, Form form);

// An image as the library wrote it, in the library's buffer (no copy).
class ImageBuffer {
public:
    ImageBuffer() = default;
    ImageBuffer(CTbyte* bytes, size_t size) : bytes_(bytes), size_(size) {}
    ~ImageBuffer() { RYNkvs_FreeBuffer(bytes_); }
    ImageBuffer(ImageBuffer&& other) noexcept : bytes_(other.bytes_), size_(other.size_) { other.bytes_ = nullptr; }
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;
    ImageBuffer& operator=(ImageBuffer&&) = delete;
    std::string_view view() const { return {reinterpret_cast<const char*>(bytes_), size_}; }

private:
    CTbyte* bytes_ = nullptr;
    size_t size_ = 0;
};

// The image of the set in the given form.
ImageBuffer encodeImage(CTkvs_ct kvs, Form form);

}  // namespace kvs

#endif
