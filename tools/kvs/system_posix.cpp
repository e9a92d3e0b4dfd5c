// SPDX-License-Identifier: MIT
#include "system.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kvs_common.h"

namespace kvs {

bool isTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

// An open-file lock over the whole file, as the library takes it; it is
// independent of the flock below, and closing the file gives it back.
void lockToRead(std::FILE* stream) {
#if defined(F_OFD_SETLKW)
    struct flock range {};
    range.l_type = F_RDLCK;
    range.l_whence = SEEK_SET;
    int locked = 0;
    do {
        locked = ::fcntl(::fileno(stream), F_OFD_SETLKW, &range);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0 || errno != EINVAL) return;
#endif
    ::flock(::fileno(stream), LOCK_SH);
}

void unlockRead(std::FILE*) {}

FileLock::FileLock(const std::string& path) : handle_(-1) {
    for (;;) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw Failure(path + ": cannot open: " + std::strerror(errno));
        int locked = 0;
        do {
            locked = ::flock(fd, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            const int cause = errno;
            ::close(fd);
            throw Failure(path + ": cannot lock: " + std::strerror(cause));
        }
        // The writer before us replaces the file by renaming a new one over
        // its name: the lock then guards a file nobody reads any more.
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            handle_ = fd;
            return;
        }
        ::close(fd);
    }
}

FileLock::~FileLock() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

}  // namespace kvs
