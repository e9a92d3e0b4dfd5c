// SPDX-License-Identifier: MIT
// An advisory lock on an image file for the length of a read-modify-write,
// so that concurrent kvs set and remove on one file each apply in turn:
// flock on POSIX systems, LockFileEx on Windows (file_lock_posix.cpp,
// file_lock_win32.cpp). Other programs are not held off unless they lock
// the file the same way.
#ifndef PAIRSET_TOOLS_KVS_FILE_LOCK_H
#define PAIRSET_TOOLS_KVS_FILE_LOCK_H

#include <cstdint>
#include <string>

namespace kvs {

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
