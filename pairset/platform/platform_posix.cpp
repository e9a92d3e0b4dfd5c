// Linux and other POSIX systems: ACE guards the registry, a pthread mutex
// serves as the per-set lock, and wchar_t is 32 bits wide, so stored 16-bit
// text is converted to and from UTF-32 at the C library's edges.
#include "platform.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "utf16_utf8.h"

namespace pairset::platform {

RegistryMutex::RegistryMutex() {
    // Thread scope (not process-shared), no name, no attributes, no
    // security descriptor, default lock type.
    if (ACE_OS::mutex_init(&mutex_, USYNC_THREAD, static_cast<const char*>(nullptr), nullptr, 0, 0) != 0) {
        throw std::runtime_error("pairset: cannot initialise the registry mutex");
    }
}

RegistryMutex::~RegistryMutex() { ACE_OS::mutex_destroy(&mutex_); }

// The registry holds its mutex for a few dozen instructions: a thread that
// finds it taken tries again for a moment before it sleeps in the kernel.
void RegistryMutex::lock() {
    for (int attempt = 0; attempt < 64; ++attempt) {
        if (ACE_OS::mutex_trylock(&mutex_) == 0) return;
    }
    ACE_OS::mutex_lock(&mutex_);
}

void RegistryMutex::unlock() { ACE_OS::mutex_unlock(&mutex_); }

void initSetLock(SetLock& lock) { pthread_mutex_init(&lock.mutex, nullptr); }

void destroySetLock(SetLock& lock) { pthread_mutex_destroy(&lock.mutex); }

void acquireSetLock(SetLock& lock) { pthread_mutex_lock(&lock.mutex); }

void releaseSetLock(SetLock& lock) { pthread_mutex_unlock(&lock.mutex); }

WallClock readWallClock() {
    timeval now{};
    gettimeofday(&now, nullptr);
    return WallClock{static_cast<int32_t>(now.tv_sec), static_cast<int32_t>(now.tv_usec / 1000)};
}

namespace {

// Decodes 16-bit units to UTF-32; a lone surrogate becomes U+FFFD, or makes
// the decoding fail when exact is set.
bool decodeUtf16(const CTchar* text, core::WideText& out, bool exact) {
    out.clear();
    if (text == nullptr) return true;
    for (const CTchar* p = text; *p != 0;) {
        uint32_t point = 0;
        const size_t length = utf::decodeUtf16(p, point);
        if (length == 0) {
            if (exact) return false;
            point = utf::kReplacement;
        }
        out.push_back(static_cast<wchar_t>(point));
        p += length == 0 ? 1 : length;
    }
    return true;
}

}  // namespace

bool multibyteToUtf16(const char* text, core::Utf16Text& out) {
    out.clear();
    std::mbstate_t state{};
    const char* cursor = text;
    const size_t length = std::mbsrtowcs(nullptr, &cursor, 0, &state);
    if (length == static_cast<size_t>(-1)) return false;
    core::WideText wide(length, L'\0');
    state = std::mbstate_t{};
    cursor = text;
    std::mbsrtowcs(wide.data(), &cursor, length, &state);
    out.reserve(length);
    for (wchar_t ch : wide) {
        if (static_cast<uint32_t>(ch) > 0x10FFFF) return false;
        utf::appendUtf16(out, static_cast<uint32_t>(ch));
    }
    return true;
}

core::WideText utf16ToWide(const CTchar* text) {
    core::WideText out;
    decodeUtf16(text, out, false);
    return out;
}

core::Utf16Text wideToUtf16(const wchar_t* text) {
    core::Utf16Text out;
    if (text == nullptr) return out;
    for (const wchar_t* p = text; *p != 0; ++p) {
        const auto code = static_cast<char32_t>(*p);
        utf::appendUtf16(out, code > 0x10FFFF ? utf::kReplacement : static_cast<uint32_t>(code));
    }
    return out;
}

bool utf16ToMultibyte(const CTchar* text, core::NarrowText& out) {
    out.clear();
    core::WideText wide;
    if (!decodeUtf16(text, wide, true)) return false;
    std::mbstate_t state{};
    const wchar_t* cursor = wide.c_str();
    const size_t length = std::wcsrtombs(nullptr, &cursor, 0, &state);
    if (length == static_cast<size_t>(-1)) return false;
    out.assign(length, '\0');
    state = std::mbstate_t{};
    cursor = wide.c_str();
    std::wcsrtombs(out.data(), &cursor, length, &state);
    return true;
}

namespace files {

Target inspect(const char* path, char*& destination, bool& exists) {
    struct stat status {};
    exists = ::stat(path, &status) == 0;
    if (!exists) {
        // A link to nothing: writing through it creates its target.
        if (::lstat(path, &status) == 0) return Target::Direct;
        const size_t length = std::strlen(path);
        destination = static_cast<char*>(core::allocate(length + 1));
        if (destination == nullptr) return Target::NoMemory;
        std::memcpy(destination, path, length + 1);
        return Target::Replace;
    }
    if (!S_ISREG(status.st_mode)) return Target::Direct;
    // The rename would go through where opening the file would not.
    if (::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) return Target::Refused;
    char resolved[PATH_MAX];
    if (::realpath(path, resolved) == nullptr) return Target::Refused;
    const size_t length = std::strlen(resolved);
    destination = static_cast<char*>(core::allocate(length + 1));
    if (destination == nullptr) return Target::NoMemory;
    std::memcpy(destination, resolved, length + 1);
    return Target::Replace;
}

std::FILE* createNew(const char* name, const char* mode, const char* like) {
    // 0666 lets the process's umask decide, as for any new file.
    const int descriptor = ::open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) return nullptr;
    struct stat status {};
    if (like != nullptr && ::stat(like, &status) == 0) {
        // Only a privileged process may hand the file back to its owner;
        // anyone else keeps it, as a file it writes in place.
        const bool sameOwner = ::fchown(descriptor, status.st_uid, status.st_gid) == 0;
        ::fchmod(descriptor, status.st_mode & (sameOwner ? 07777 : 0777));
    }
    std::FILE* stream = ::fdopen(descriptor, mode);
    if (stream == nullptr) {
        ::close(descriptor);
        ::unlink(name);
    }
    return stream;
}

bool syncToDisk(std::FILE* stream) { return ::fsync(::fileno(stream)) == 0; }

bool moveOver(const char* from, const char* to) {
    if (::rename(from, to) != 0) return false;
    // The rename itself reaches the disk with its directory; a directory
    // that cannot be synced still holds the complete new file.
    const char* slash = std::strrchr(to, '/');
    const size_t length = slash == nullptr ? 0 : (slash == to ? 1 : static_cast<size_t>(slash - to));
    char* directory = static_cast<char*>(core::allocate(length + 2));
    if (directory == nullptr) return true;
    if (length == 0) {
        std::strcpy(directory, ".");
    } else {
        std::memcpy(directory, to, length);
        directory[length] = '\0';
    }
    const int descriptor = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    core::release(directory);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
    return true;
}

unsigned long processId() { return static_cast<unsigned long>(::getpid()); }

}  // namespace files

}  // namespace pairset::platform
