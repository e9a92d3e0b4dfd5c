// SPDX-License-Identifier: MIT
// Windows: a critical section guards the registry, a slim reader/writer lock
// (used exclusively) serves as the per-set lock, and wchar_t is already one
// 16-bit unit, so stored text is the C library's wide text as it stands.
#include "platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/timeb.h>

namespace pairset::platform {

RegistryMutex::RegistryMutex() { InitializeCriticalSection(&section_); }

RegistryMutex::~RegistryMutex() { DeleteCriticalSection(&section_); }

void RegistryMutex::lock() { EnterCriticalSection(&section_); }

void RegistryMutex::unlock() { LeaveCriticalSection(&section_); }


namespace {

DWORD exitValueIndex = FLS_OUT_OF_INDEXES;
void (*exitCallback)(void*) = nullptr;

// Runs at thread exit (and for every thread's value at FlsFree), before the
// DLL's thread-detach processing and whatever the C++ run-time does there.
VOID WINAPI runAtThreadExit(PVOID value) {
    if (value != nullptr) exitCallback(value);
}

}  // namespace

bool openThreadExitValue(void (*atExit)(void*)) {
    exitCallback = atExit;
    exitValueIndex = FlsAlloc(runAtThreadExit);
    return exitValueIndex != FLS_OUT_OF_INDEXES;
}

void closeThreadExitValue() {
    if (exitValueIndex == FLS_OUT_OF_INDEXES) return;
    const DWORD index = exitValueIndex;
    exitValueIndex = FLS_OUT_OF_INDEXES;
    FlsFree(index);
}

// Windows has no fork: a new process starts with none of this one's locks.
bool atFork(void (*)(), void (*)(), void (*)()) { return true; }

// The caller's last-error code stays as it was: a library call that
// succeeds must not change it.
void* threadExitValue() {
    if (exitValueIndex == FLS_OUT_OF_INDEXES) return nullptr;
    const DWORD lastError = GetLastError();
    void* value = FlsGetValue(exitValueIndex);
    SetLastError(lastError);
    return value;
}

bool setThreadExitValue(void* value) {
    if (exitValueIndex == FLS_OUT_OF_INDEXES) return false;
    const DWORD lastError = GetLastError();
    const bool stored = FlsSetValue(exitValueIndex, value) != 0;
    SetLastError(lastError);
    return stored;
}

// The 64-bit form exists in every system msvcrt.dll; the stored stamp keeps
// the low 32 bits of the seconds, as the 32-bit form would give them.
WallClock readWallClock() {
    __timeb64 now{};
    _ftime64(&now);
    return WallClock{static_cast<int32_t>(now.time), static_cast<int32_t>(now.millitm)};
}

bool multibyteToUtf16(const char* text, core::Utf16Text& out) {
    out.clear();
    const size_t length = std::mbstowcs(nullptr, text, 0);
    if (length == static_cast<size_t>(-1)) return false;
    core::WideText wide(length, L'\0');
    std::mbstowcs(wide.data(), text, length);
    out.reserve(length);
    for (wchar_t unit : wide) out.push_back(static_cast<char16_t>(unit));
    return true;
}

bool utf16ToMultibyte(const CTchar* text, core::NarrowText& out) {
    out.clear();
    if (text == nullptr) return true;
    const size_t length = std::wcstombs(nullptr, text, 0);
    if (length == static_cast<size_t>(-1)) return false;
    out.assign(length, '\0');
    // The measuring pass can pass a unit that the converting pass refuses
    // (Wine's C run-time does so with a lone surrogate): a name cut short
    // there would open another file.
    return std::wcstombs(out.data(), text, length) == length;
}

core::WideText utf16ToWide(const CTchar* text) { return text == nullptr ? core::WideText() : core::WideText(text); }

core::Utf16Text wideToUtf16(const wchar_t* text) {
    core::Utf16Text out;
    if (text == nullptr) return out;
    for (const wchar_t* unit = text; *unit != 0; ++unit) out.push_back(static_cast<char16_t>(*unit));
    return out;
}

namespace files {

namespace {

// The name of the file the handle holds, links followed, when path reaches
// it through a link (a symbolic link to a file, or one the file system
// resolves without telling, as Wine does for its host's links); null when
// path names the file itself or the final name cannot be had. C heap.
char* linkTarget(HANDLE file, const char* path, bool& outOfMemory) {
    char resolved[MAX_PATH + 8];
    const DWORD length = GetFinalPathNameByHandleA(file, resolved, sizeof resolved, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= sizeof resolved) return nullptr;
    const char* name = resolved;
    // The local form "\\?\C:\..." reads as "C:\..."; other forms stay whole.
    if (std::strncmp(resolved, "\\\\?\\", 4) == 0 && resolved[5] == ':') name = resolved + 4;
    char full[MAX_PATH + 8];
    const DWORD fullLength = GetFullPathNameA(path, sizeof full, full, nullptr);
    if (fullLength != 0 && fullLength < sizeof full && _stricmp(full, name) == 0) return nullptr;
    const size_t size = std::strlen(name) + 1;
    auto* copy = static_cast<char*>(core::allocate(size));
    if (copy == nullptr) {
        outOfMemory = true;
        return nullptr;
    }
    std::memcpy(copy, name, size);
    return copy;
}

}  // namespace

Target inspect(const char* path, char*& destination, bool& exists) {
    const HANDLE file = CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    exists = file != INVALID_HANDLE_VALUE;
    bool linkedElsewhere = false;
    if (exists) {
        const DWORD type = GetFileType(file);
        BY_HANDLE_FILE_INFORMATION information{};
        // Every other name of the file must see the new content.
        linkedElsewhere = type == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information) != 0 &&
                          information.nNumberOfLinks > 1;
        bool outOfMemory = false;
        if (type == FILE_TYPE_DISK) destination = linkTarget(file, path, outOfMemory);
        CloseHandle(file);
        if (outOfMemory) return Target::NoMemory;
        // Devices (NUL, COM1) and pipes.
        if (type != FILE_TYPE_DISK) return Target::Direct;
        const DWORD attributes = GetFileAttributesA(path);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            core::release(destination);
            destination = nullptr;
            return Target::Refused;
        }
        if (destination != nullptr) return linkedElsewhere ? Target::InPlace : Target::Replace;
    } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
        // A folder, a missing folder, a name taken by another process: the
        // open reports it as it always did.
        return Target::Direct;
    }
    const size_t length = std::strlen(path);
    destination = static_cast<char*>(core::allocate(length + 1));
    if (destination == nullptr) return Target::NoMemory;
    std::memcpy(destination, path, length + 1);
    return linkedElsewhere ? Target::InPlace : Target::Replace;
}

// A new file gets the folder's inherited access rights, as the replaced one
// had them; only the read-only attribute is a permission of the file's own,
// and a read-only file is never replaced.
std::FILE* createNew(const char* name, const char* mode, const char*) {
    const int descriptor = _open(name, _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (descriptor < 0) return nullptr;
    std::FILE* stream = _fdopen(descriptor, mode);
    if (stream == nullptr) {
        _close(descriptor);
        std::remove(name);
    }
    return stream;
}

// The copy takes the folder's inherited rights, as the file has them.
std::FILE* createCopy(const char* name, const char*) { return createNew(name, "wb", nullptr); }

std::FILE* openExisting(const char* name, const char* mode) {
    const int access = std::strchr(mode, '+') != nullptr ? _O_RDWR : _O_WRONLY;
    const int descriptor = _open(name, access | _O_BINARY | _O_NOINHERIT);
    if (descriptor < 0) return nullptr;
    std::FILE* stream = _fdopen(descriptor, mode);
    if (stream == nullptr) _close(descriptor);
    return stream;
}

HANDLE handleOf(std::FILE* stream) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))); }

// One byte far past any real content: a lock there holds off other
// lockers only, never a plain read or write of the file's bytes.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFF0;

bool lockFile(std::FILE* stream, bool exclusive) {
    const HANDLE handle = handleOf(stream);
    if (handle == INVALID_HANDLE_VALUE) return false;
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    return LockFileEx(handle, exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, 1, 0, &at) != 0;
}

// The system frees a closed file's locks only in its own time.
void unlockFile(std::FILE* stream) {
    const HANDLE handle = handleOf(stream);
    if (handle == INVALID_HANDLE_VALUE) return;
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    UnlockFileEx(handle, 0, 1, 0, &at);
}

bool fileLength(std::FILE* stream, uint64_t& length) {
    LARGE_INTEGER size{};
    const HANDLE handle = handleOf(stream);
    if (handle == INVALID_HANDLE_VALUE || GetFileSizeEx(handle, &size) == 0) return false;
    length = static_cast<uint64_t>(size.QuadPart);
    return true;
}

// Growing a file allocates its room; the grown part holds zeros.
bool reserveRoom(std::FILE* stream, uint64_t length) {
    uint64_t current = 0;
    if (!fileLength(stream, current)) return false;
    if (length <= current) return true;
    if (std::fflush(stream) != 0 || _chsize_s(_fileno(stream), static_cast<long long>(length)) != 0) {
        errno = ENOSPC;
        return false;
    }
    return true;
}

bool writeAt(std::FILE* stream, uint64_t offset, const void* bytes, size_t count) {
    if (count == 0) return true;
    return _fseeki64(stream, static_cast<long long>(offset), SEEK_SET) == 0 &&
           std::fwrite(bytes, 1, count, stream) == count && std::fflush(stream) == 0;
}

bool cutFileAt(std::FILE* stream, uint64_t length) {
    return std::fflush(stream) == 0 && _chsize_s(_fileno(stream), static_cast<long long>(length)) == 0;
}

// A new name needs no more than the file system's own journal.
void syncDirectoryOf(const char*) {}

// Either slash, or the colon of a drive ("C:name" lies in C:'s current folder).
const char* baseNameStart(const char* path) {
    const char* start = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\' || (*p == ':' && p == path + 1)) start = p + 1;
    }
    return start;
}

bool syncToDisk(std::FILE* stream) { return _commit(_fileno(stream)) == 0; }

bool moveOver(const char* from, const char* to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

unsigned long processId() { return GetCurrentProcessId(); }

}  // namespace files

}  // namespace pairset::platform
