// SPDX-License-Identifier: MIT
// POSIX services for the updater. A terminal has no window to hide; the
// message box is written to standard error and, on an interactive terminal,
// waits for Enter or for its auto-close.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FUTmsgnv.h"
#include "os.h"
#include "utf16_utf8.h"

namespace dllswap::os {

namespace {

constexpr int boxPollSliceMs = 100;
constexpr wchar_t replacementCharacter = L'\uFFFD';

// Closes a descriptor on every way out.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

    // Closes now, so that a failing close can be reported: 0 or errno.
    int close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int fd_;
};

bool statFollowingLinks(const PathText& path, struct stat& info)
{
    return ::stat(path.c_str(), &info) == 0;
}

// Writes all of data; 0 or errno.
int writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

// Copies the contents of from into a fresh file beside to and renames that
// over to, so the destination never holds a partly written library. The
// source is removed only once the copy is in place. 0 or errno.
int copyAcrossFileSystems(const PathText& from, const PathText& to)
{
    FileDescriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat sourceInfo {};
    if (!source.valid() || ::fstat(source.get(), &sourceInfo) != 0) {
        return errno;
    }
    PathText temporaryPath = to + ".XXXXXX";
    FileDescriptor temporary(::mkstemp(temporaryPath.data()));
    if (!temporary.valid()) {
        return errno;
    }
    auto fail = [&temporaryPath](int error) {
        ::unlink(temporaryPath.c_str());
        return error;
    };
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t got = ::read(source.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return fail(errno);
        }
        if (got == 0) {
            break;
        }
        if (const int error = writeAll(temporary.get(), buffer.data(), static_cast<std::size_t>(got)); error != 0) {
            return fail(error);
        }
    }
    if (::fchmod(temporary.get(), sourceInfo.st_mode & 07777) != 0 || ::fsync(temporary.get()) != 0) {
        return fail(errno);
    }
    if (const int error = temporary.close(); error != 0) {
        return fail(error);
    }
    if (::rename(temporaryPath.c_str(), to.c_str()) != 0) {
        return fail(errno);
    }
    // As with a copying move on Windows, a source that cannot be removed
    // stays behind; the destination is already complete.
    ::unlink(from.c_str());
    return 0;
}

std::wstring decodeUtf8(const std::string& bytes)
{
    std::wstring text;
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::uint32_t code = 0;
        const std::size_t length = utf::decodeUtf8(bytes.data() + i, bytes.size() - i, code);
        if (length != 0) {
            text += static_cast<wchar_t>(code);
            i += length;
        } else {
            text += replacementCharacter;
            ++i;
        }
    }
    return text;
}

std::string encodeUtf8(const std::wstring& text)
{
    std::string bytes;
    for (const wchar_t unit : text) {
        auto code = static_cast<std::uint32_t>(unit);
        if (code > 0x10FFFF || utf::isSurrogate(code)) {
            code = static_cast<std::uint32_t>(replacementCharacter);
        }
        utf::appendUtf8(bytes, code);
    }
    return bytes;
}

// The boxes waiting on the terminal, so that the auto-close thread can find
// one by its caption. Never destroyed: that thread may still run while the
// process exits.
struct OpenBox {
    std::wstring caption;
    int closedWith = 0;
};

struct OpenBoxes {
    std::mutex mutex;
    std::vector<OpenBox*> boxes;
};

OpenBoxes& openBoxes()
{
    static OpenBoxes* const registry = new OpenBoxes;
    return *registry;
}

// Keeps a box listed while it waits.
class ListedBox {
public:
    explicit ListedBox(OpenBox& box) : box_(box)
    {
        const std::lock_guard<std::mutex> lock(openBoxes().mutex);
        openBoxes().boxes.push_back(&box_);
    }
    ~ListedBox()
    {
        OpenBoxes& registry = openBoxes();
        const std::lock_guard<std::mutex> lock(registry.mutex);
        registry.boxes.erase(std::remove(registry.boxes.begin(), registry.boxes.end(), &box_), registry.boxes.end());
    }
    ListedBox(const ListedBox&) = delete;
    ListedBox& operator=(const ListedBox&) = delete;

    int closedWith() const
    {
        const std::lock_guard<std::mutex> lock(openBoxes().mutex);
        return box_.closedWith;
    }

private:
    OpenBox& box_;
};

// Waits until Enter, the end of input or a close by caption.
int waitForClose(const ListedBox& box)
{
    for (;;) {
        if (const int result = box.closedWith(); result != 0) {
            return result;
        }
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&input, 1, boxPollSliceMs);
        if (ready < 0 && errno != EINTR) {
            return boxResultOk;
        }
        if (ready <= 0) {
            continue;
        }
        char line[256];
        const ssize_t got = ::read(STDIN_FILENO, line, sizeof line);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0 || std::string(line, static_cast<std::size_t>(got)).find('\n') != std::string::npos) {
            return boxResultOk;
        }
    }
}

}  // namespace

void hideConsoleWindow() {}

std::vector<PathText> programArguments(int argc, char* argv[])
{
    return argc > 1 ? std::vector<PathText>(argv + 1, argv + argc) : std::vector<PathText>();
}

bool directoryExists(const PathText& path)
{
    struct stat info {};
    return statFollowingLinks(path, info) && S_ISDIR(info.st_mode);
}

bool fileExists(const PathText& path)
{
    struct stat info {};
    return statFollowingLinks(path, info) && !S_ISDIR(info.st_mode);
}

// A file that no one may write to is read-only, as a file with the
// read-only attribute on Windows, where such a copy is never replaced. The
// mode decides, not access(): root may write to anything.
bool isReadOnlyFile(const PathText& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

std::int32_t moveReplacing(const PathText& from, const PathText& to)
{
    // Refused as the system refuses a move it may not make.
    if (isReadOnlyFile(to)) {
        return EACCES;
    }
    if (::rename(from.c_str(), to.c_str()) == 0) {
        return 0;
    }
    if (errno != EXDEV) {
        return errno;
    }
    return copyAcrossFileSystems(from, to);
}

std::wstring executablePath()
{
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::wstring() : decodeUtf8(path.native());
}

int showMessageBox(const std::wstring& text, const std::wstring& caption, std::uint32_t)
{
    const std::string shown = encodeUtf8(caption + L"\n" + text + L"\n");
    writeAll(STDERR_FILENO, shown.data(), shown.size());
    if (!::isatty(STDIN_FILENO)) {
        return boxResultOk;
    }
    OpenBox box{caption};
    const ListedBox listed(box);
    return waitForClose(listed);
}

bool closeMessageBox(const std::wstring& caption, int result)
{
    OpenBoxes& registry = openBoxes();
    const std::lock_guard<std::mutex> lock(registry.mutex);
    for (OpenBox* box : registry.boxes) {
        if (box->closedWith == 0 && box->caption == caption) {
            box->closedWith = result;
            return true;
        }
    }
    return false;
}

void sleepMilliseconds(std::uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace dllswap::os
