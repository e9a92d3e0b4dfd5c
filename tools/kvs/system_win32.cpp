// SPDX-License-Identifier: MIT
#include "system.h"

#include <cstdint>
#include <string>

#include <io.h>
#include <windows.h>

#include "kvs_common.h"

namespace kvs {
namespace {

std::string lastErrorText() { return "error " + std::to_string(::GetLastError()); }

// The name of the file that path names, links followed, in one case: two
// names of one image (a link and its target, letters of different case)
// give one text.
std::wstring canonicalName(const std::string& path) {
    const HANDLE file = ::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw Failure(path + ": cannot open: " + lastErrorText());
    std::wstring name(MAX_PATH, L'\0');
    DWORD length = ::GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()), 0);
    if (length >= name.size()) {
        name.resize(length);
        length = ::GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()), 0);
    }
    const std::string cause = lastErrorText();
    ::CloseHandle(file);
    if (length == 0 || length >= name.size()) throw Failure(path + ": cannot lock: " + cause);
    name.resize(length);
    ::CharUpperBuffW(name.data(), length);
    return name;
}

// A mutex's name may not hold the path itself (no backslashes, limited
// length): a 64-bit FNV-1a hash of it stands in. Two images whose names
// collide only wait on each other.
std::wstring mutexName(const std::wstring& canonical) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const wchar_t unit : canonical) {
        hash ^= static_cast<std::uint16_t>(unit);
        hash *= 0x100000001b3ULL;
    }
    std::wstring name = L"Global\\pairset-kvs-edit-";
    for (int shift = 60; shift >= 0; shift -= 4) name += L"0123456789abcdef"[(hash >> shift) & 0xF];
    return name;
}

}  // namespace

// The byte the library locks, far past any content: it holds off other
// lockers only.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFF0;

void lockToRead(std::FILE* stream) {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    if (handle == INVALID_HANDLE_VALUE) return;
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    ::LockFileEx(handle, 0, 0, 1, 0, &at);
}

void unlockRead(std::FILE* stream) {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    if (handle == INVALID_HANDLE_VALUE) return;
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    ::UnlockFileEx(handle, 0, 1, 0, &at);
}

bool isTerminal(std::FILE* stream) { return ::_isatty(::_fileno(stream)) != 0; }

// Windows will not rename a new image over a file that anyone holds open,
// so the lock cannot live on the image as it does with flock: it is a named
// mutex that every kvs derives from the image's name.
FileLock::FileLock(const std::string& path) : handle_(-1) {
    const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, mutexName(canonicalName(path)).c_str());
    if (mutex == nullptr) throw Failure(path + ": cannot lock: " + lastErrorText());
    // An abandoned mutex is held all the same: its holder died, and the
    // image it edited is whole either way, since it is replaced by rename.
    const DWORD waited = ::WaitForSingleObject(mutex, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        const std::string cause = lastErrorText();
        ::CloseHandle(mutex);
        throw Failure(path + ": cannot lock: " + cause);
    }
    handle_ = reinterpret_cast<std::intptr_t>(mutex);
}

FileLock::~FileLock() {
    if (handle_ == -1) return;
    const HANDLE mutex = reinterpret_cast<HANDLE>(handle_);
    ::ReleaseMutex(mutex);
    ::CloseHandle(mutex);
}

}  // namespace kvs
