// SPDX-License-Identifier: MIT
// What kvs asks of the operating system beyond the C library, one source
// file per platform (system_posix.cpp, system_win32.cpp).
#ifndef PAIRSET_TOOLS_KVS_SYSTEM_H
#define PAIRSET_TOOLS_KVS_SYSTEM_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace kvs {

// Whether the stream writes to a terminal (for colour, and to keep binary
// images off one).
bool isTerminal(std::FILE* stream);

// Waits for a shared lock on a file opened for reading, the one the
// library's readers take (pairset_ext.h, "Locks"): a write in place by the
// library is then never read half-done. Without locks on the file system
// the file is read unlocked. unlockRead gives it back before the close.
void lockToRead(std::FILE* stream);
void unlockRead(std::FILE* stream);

// An advisory lock on an image file for the length of a read-modify-write,
// so that concurrent kvs set and remove on one file each apply in turn:
// flock on the file on POSIX systems; on Windows, which refuses to rename
// over an open file, a named mutex derived from the file's full name. Other
// programs are not held off unless they lock the file the same way.
class FileLock {
public:
    // Waits until the file that path names (a link's target) is locked;
    // throws Failure when it cannot be opened or locked. The lock is taken
    // on the file the name still names once it is held: a writer that
    // renamed a new file over the name meanwhile is not waited on again.
    explicit FileLock(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    std::intptr_t handle_;
};

}  // namespace kvs

#endif
