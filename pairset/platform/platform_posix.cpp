// SPDX-License-Identifier: MIT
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
#include <langinfo.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/xattr.h>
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


namespace {

pthread_key_t exitValueKey;
bool exitValueOpen = false;
void (*exitCallback)(void*) = nullptr;
// Marks a thread whose callback has run. Destructors of other keys may
// still call into the library afterwards: the mark keeps them from storing
// a value that no callback would see. Each round of destructors clears it
// and calls runAtThreadExit again, which puts it back.
char exitedMark;

void runAtThreadExit(void* value) {
    if (value != &exitedMark) exitCallback(value);
    pthread_setspecific(exitValueKey, &exitedMark);
}

}  // namespace

bool openThreadExitValue(void (*atExit)(void*)) {
    exitCallback = atExit;
    exitValueOpen = pthread_key_create(&exitValueKey, runAtThreadExit) == 0;
    return exitValueOpen;
}

void closeThreadExitValue() {
    if (!exitValueOpen) return;
    exitValueOpen = false;
    pthread_key_delete(exitValueKey);
}

void* threadExitValue() {
    if (!exitValueOpen) return nullptr;
    void* value = pthread_getspecific(exitValueKey);
    return value == &exitedMark ? nullptr : value;
}

bool setThreadExitValue(void* value) {
    return exitValueOpen && pthread_getspecific(exitValueKey) != &exitedMark &&
           pthread_setspecific(exitValueKey, value) == 0;
}

bool atFork(void (*prepare)(), void (*parent)(), void (*child)()) {
    // Handlers registered by a shared library are dropped when it is unloaded.
    return pthread_atfork(prepare, parent, child) == 0;
}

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

namespace {

// The C library loads a locale's conversion from the heap on first use and,
// when that fails, falls back to ASCII for the rest of the process: the
// common UTF-8 locales are decoded here instead, needing no memory but the
// text's own.
bool localeIsUtf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

}  // namespace

bool multibyteToUtf16(const char* text, core::Utf16Text& out) {
    out.clear();
    // Strict UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF.
    if (localeIsUtf8()) return utf::utf8ToUtf16(text, std::strlen(text), out);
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

namespace {

// Access lists, security labels and other extended attributes go with the
// new file, or it cannot stand in for the old one (a copy that the file
// system or the writer's rights refuse). A file system without attributes
// has none to keep.
bool copyExtendedAttributes(const char* from, int descriptor) {
    const ssize_t listed = ::listxattr(from, nullptr, 0);
    if (listed <= 0) return listed == 0 || errno == ENOTSUP;
    char* names = static_cast<char*>(core::allocate(static_cast<size_t>(listed)));
    if (names == nullptr) return false;
    bool copied = ::listxattr(from, names, static_cast<size_t>(listed)) == listed;
    for (const char* name = names; copied && name < names + listed; name += std::strlen(name) + 1) {
        const ssize_t size = ::getxattr(from, name, nullptr, 0);
        if (size < 0) {
            copied = false;
            break;
        }
        void* value = core::allocate(size > 0 ? static_cast<size_t>(size) : 1);
        copied = value != nullptr && ::getxattr(from, name, value, static_cast<size_t>(size)) == size &&
                 ::fsetxattr(descriptor, name, value, static_cast<size_t>(size), 0) == 0;
        core::release(value);
    }
    core::release(names);
    return copied;
}

}  // namespace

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
    // Every other name of the file must see the new content.
    if (status.st_nlink > 1) return Target::InPlace;
    return Target::Replace;
}

std::FILE* createNew(const char* name, const char* mode, const char* like) {
    // A new file gets 0666 less the process's umask, as any new file; one
    // that stands in for an existing file is private until it has that
    // file's owner and permissions.
    const int descriptor = ::open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, like != nullptr ? 0600 : 0666);
    if (descriptor < 0) return nullptr;
    bool usable = true;
    if (like != nullptr) {
        // Only a privileged process may give a file to another owner, or to
        // a group it is not in: anyone else writes the file in place.
        struct stat status {};
        usable = ::stat(like, &status) == 0 && ::fchown(descriptor, status.st_uid, status.st_gid) == 0 &&
                 copyExtendedAttributes(like, descriptor) && ::fchmod(descriptor, status.st_mode & 07777) == 0;
    }
    std::FILE* stream = usable ? ::fdopen(descriptor, mode) : nullptr;
    if (stream == nullptr) {
        const int reason = usable ? errno : EPERM;
        ::close(descriptor);
        ::unlink(name);
        errno = reason;
    }
    return stream;
}

std::FILE* createCopy(const char* name, const char* like) {
    const int descriptor = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) return nullptr;
    // The same readers as the file itself, where the writer may give the
    // copy its owner; private to the writer otherwise.
    struct stat status {};
    if (::stat(like, &status) == 0 && ::fchown(descriptor, status.st_uid, status.st_gid) == 0) {
        ::fchmod(descriptor, status.st_mode & 0666);
    }
    std::FILE* stream = ::fdopen(descriptor, "wb");
    if (stream == nullptr) {
        const int reason = errno;
        ::close(descriptor);
        ::unlink(name);
        errno = reason;
    }
    return stream;
}

std::FILE* openExisting(const char* name, const char* mode) {
    const int access = std::strchr(mode, '+') != nullptr ? O_RDWR : O_WRONLY;
    const int descriptor = ::open(name, access | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    std::FILE* stream = ::fdopen(descriptor, mode);
    if (stream == nullptr) ::close(descriptor);
    return stream;
}

// Locks of the open file itself (not of the process, as plain fcntl locks
// are), so that two threads of one process exclude each other too; flock
// where the system has no such locks. Either is independent of the flock
// that kvs takes around a read-modify-write.
bool lockFile(std::FILE* stream, bool exclusive) {
    const int descriptor = ::fileno(stream);
#if defined(F_OFD_SETLKW)
    struct flock range {};
    range.l_type = exclusive ? F_WRLCK : F_RDLCK;
    range.l_whence = SEEK_SET;
    int locked = 0;
    do {
        locked = ::fcntl(descriptor, F_OFD_SETLKW, &range);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0) return true;
    if (errno != EINVAL) return false;
#endif
    int taken = 0;
    do {
        taken = ::flock(descriptor, exclusive ? LOCK_EX : LOCK_SH);
    } while (taken != 0 && errno == EINTR);
    return taken == 0;
}

// Closing the file gives the lock back.
void unlockFile(std::FILE*) {}

bool fileLength(std::FILE* stream, uint64_t& length) {
    struct stat status {};
    if (::fstat(::fileno(stream), &status) != 0) return false;
    length = static_cast<uint64_t>(status.st_size);
    return true;
}

bool reserveRoom(std::FILE* stream, uint64_t length) {
    if (static_cast<uint64_t>(static_cast<off_t>(length)) != length || static_cast<off_t>(length) < 0) {
        errno = EFBIG;
        return false;
    }
    const int descriptor = ::fileno(stream);
    // The process's file size limit, checked as a write past it would be
    // (without the signal).
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && length > limit.rlim_cur) {
        errno = EFBIG;
        return false;
    }
#if defined(FALLOC_FL_KEEP_SIZE)
    // Blocks reserved past the end leave the file as long as it was.
    if (::fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length)) == 0) return true;
    if (errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) return false;
#endif
    const int failed = ::posix_fallocate(descriptor, 0, static_cast<off_t>(length));
    if (failed == 0) return true;
    errno = failed;
    return false;
}

bool writeAt(std::FILE* stream, uint64_t offset, const void* bytes, size_t count) {
    if (count == 0) return true;
    return ::fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fwrite(bytes, 1, count, stream) == count &&
           std::fflush(stream) == 0;
}

bool cutFileAt(std::FILE* stream, uint64_t length) {
    return std::fflush(stream) == 0 && ::ftruncate(::fileno(stream), static_cast<off_t>(length)) == 0;
}

const char* baseNameStart(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash == nullptr ? path : slash + 1;
}

bool syncToDisk(std::FILE* stream) { return ::fsync(::fileno(stream)) == 0; }

// A directory that cannot be synced still holds the name.
void syncDirectoryOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    const size_t length = slash == nullptr ? 0 : (slash == path ? 1 : static_cast<size_t>(slash - path));
    char* directory = static_cast<char*>(core::allocate(length + 2));
    if (directory == nullptr) return;
    if (length == 0) {
        std::strcpy(directory, ".");
    } else {
        std::memcpy(directory, path, length);
        directory[length] = '\0';
    }
    const int descriptor = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    core::release(directory);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

bool moveOver(const char* from, const char* to) {
    if (::rename(from, to) != 0) return false;
    // The rename itself reaches the disk with its directory.
    syncDirectoryOf(to);
    return true;
}

unsigned long processId() { return static_cast<unsigned long>(::getpid()); }

}  // namespace files

}  // namespace pairset::platform
