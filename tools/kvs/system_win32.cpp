// SPDX-License-Identifier: MIT
#include "system.h"

#include <io.h>
#include <windows.h>

#include "kvs_common.h"

namespace kvs {
namespace {

std::string lastErrorText() { return "error " + std::to_string(::GetLastError()); }

// The file's identity, to tell whether the name still names the file locked.
bool sameFile(HANDLE held, const std::string& path) {
    const HANDLE named = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (named == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION a{};
    BY_HANDLE_FILE_INFORMATION b{};
    const bool same = ::GetFileInformationByHandle(held, &a) && ::GetFileInformationByHandle(named, &b) &&
                      a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
                      a.nFileIndexLow == b.nFileIndexLow;
    ::CloseHandle(named);
    return same;
}

}  // namespace

bool isTerminal(std::FILE* stream) { return ::_isatty(::_fileno(stream)) != 0; }

FileLock::FileLock(const std::string& path) : handle_(-1) {
    for (;;) {
        // Shared for deletion, so that a writer can still rename over it.
        const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) throw Failure(path + ": cannot open: " + lastErrorText());
        // Windows locks bar reads of the bytes they cover: one byte far past
        // any image's end is locked, which only other lockers heed.
        OVERLAPPED pastTheEnd{};
        pastTheEnd.OffsetHigh = 0x7FFFFFFF;
        if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &pastTheEnd)) {
            const std::string cause = lastErrorText();
            ::CloseHandle(file);
            throw Failure(path + ": cannot lock: " + cause);
        }
        if (sameFile(file, path)) {
            handle_ = reinterpret_cast<std::intptr_t>(file);
            return;
        }
        ::CloseHandle(file);
    }
}

FileLock::~FileLock() {
    if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace kvs
