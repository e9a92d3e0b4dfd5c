/* SPDX-License-Identifier: MIT */
// Everything that differs between Linux and Windows sits behind this header:
// the registry mutex, the per-set lock, the wall clock, the conversions
// between the stored 16-bit text and the C library's narrow and wide text,
// and the replacement of a file in one step.
#ifndef PAIRSET_PLATFORM_PLATFORM_H
#define PAIRSET_PLATFORM_PLATFORM_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/allocation.h"
#include "pairset.h"

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <ace/OS_NS_Thread.h>
#  include <pthread.h>
#endif

namespace pairset::platform {

// The process-wide registry mutex: the ACE OS-adaptation mutex on Linux,
// a critical section on Windows.
class RegistryMutex {
public:
    RegistryMutex();
    ~RegistryMutex();
    RegistryMutex(const RegistryMutex&) = delete;
    RegistryMutex& operator=(const RegistryMutex&) = delete;

    void lock();
    void unlock();

private:
#if defined(_WIN32)
    CRITICAL_SECTION section_;
#else
    ACE_mutex_t mutex_;
#endif
};

// The per-set exclusive lock: one word, all zero when free, so a
// zero-filled record holds a ready lock and nothing is given back. Taking a
// free lock is one compare-and-swap in line. A set's lock is held for the
// work of one call on that set, so a thread that finds it taken spins a
// little and then yields its processor until it is free.
struct SetLock {
    std::atomic<uint32_t> taken{0};
};

void waitForSetLock(SetLock& lock);

inline void initSetLock(SetLock& lock) { lock.taken.store(0, std::memory_order_relaxed); }
inline void destroySetLock(SetLock&) {}
inline void acquireSetLock(SetLock& lock) {
    uint32_t free = 0;
    if (!lock.taken.compare_exchange_strong(free, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
        waitForSetLock(lock);
    }
}
inline void releaseSetLock(SetLock& lock) { lock.taken.store(0, std::memory_order_release); }

// One pointer per thread, handed to a callback when a thread that holds one
// ends: a pthread key's destructor on POSIX, a fiber-local storage callback
// on Windows. The callback runs inside the platform's own thread-exit
// processing, which may come after the C++ run-time has torn down the
// thread's thread_local objects: it must not touch thread_local storage.
// One per process (the registry's cache of set records).
//
// Opens the value with its callback; false when the platform has no index
// left, and the value then stays unusable (get gives nullptr, set refuses).
bool openThreadExitValue(void (*atExit)(void* value));
// No callbacks from now on. On Windows the values of threads still running
// are handed to the callback first; on POSIX they are left where they are.
void closeThreadExitValue();
// The calling thread's value; nullptr when it has none, and on a thread
// whose callback has already run.
void* threadExitValue();
// Stores the calling thread's value; false when it cannot be stored, on a
// thread whose callback has already run too: the caller then keeps nothing
// there that needs the callback.
bool setThreadExitValue(void* value);

// A fork copies every lock as it stands, and the child has only the thread
// that forked: a lock another thread held then is held for good. prepare
// runs in the forking thread just before the fork (it takes the locks),
// parent and child in the two processes just after it (they give them back
// and, in the child, set right what the vanished threads left). Handlers
// registered later prepare first and recover last. On platforms without
// fork nothing is registered. False when the handlers cannot be registered.
bool atFork(void (*prepare)(), void (*parent)(), void (*child)());

// The wall clock at millisecond resolution, seconds since 1970 in 32 bits.
struct WallClock {
    int32_t seconds;
    int32_t milliseconds;
};
WallClock readWallClock();

// Narrow multibyte text (current C locale) to 16-bit units, terminator
// included in neither. False when the locale cannot convert the bytes.
bool multibyteToUtf16(const char* text, core::Utf16Text& out);

// 16-bit text to the locale's multibyte form, for file names. False when a
// unit cannot be converted: the caller must not use a partial name.
bool utf16ToMultibyte(const CTchar* text, core::NarrowText& out);

// 16-bit text to the platform's wchar_t text (identity on Windows; UTF-32
// elsewhere, lone surrogates becoming U+FFFD). The conversions take their
// memory from the library's allocation path and throw std::bad_alloc when
// it is refused.
core::WideText utf16ToWide(const CTchar* text);
// The platform's wchar_t text to 16-bit units (surrogate pairs above U+FFFF).
core::Utf16Text wideToUtf16(const wchar_t* text);

// Writes a file by name without ever leaving a damaged file under that
// name where it can be helped. A regular file, or a name that does not exist
// yet, is written to a new file beside it, flushed to the disk and renamed
// over the name only once it is complete: a symbolic link keeps pointing at
// the file it names, and a replaced file keeps its permissions and owner.
// Until commit() succeeds the old file stays as it was, and a replacement
// that ends without it removes its temporary file. A file the caller may not
// write is not replaced.
//
// A replacement must keep everything a plain write keeps, so a file that no
// new file can stand in for is written in place: one with another name
// linked to it, one whose owner or extended attributes (access lists) a new
// file cannot take, one whose directory refuses a new name. Such a file is
// held under an exclusive lock from open() to the end of commit(), and takes
// its content whole through commit(bytes, length):
//  1. the old content is read, and where the directory takes a new name it
//     is copied to ".<base name>.pairset-old-XXXXXX" beside the file and
//     flushed to the disk;
//  2. the room for the new content is reserved; a full disk or a file size
//     limit fails here, before any byte of the file has changed;
//  3. the file's first bytes are overwritten with kBusyMark and flushed, so
//     that no image reader takes the file from here on;
//  4. the rest of the new content is written, the file cut to its length
//     and flushed; then its first bytes, and flushed again;
//  5. the copy of the old content is removed.
// A failure in step 4 writes the old content back. A crash leaves the old
// content, the new, or a file that starts with kBusyMark beside its copy.
// A device or a pipe is written directly, as a stream.
class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The stream to write the content to (mode as for fopen), or nullptr
    // when neither the file nor its temporary can be opened. Opening a file
    // to be written in place neither creates nor shortens it, and waits for
    // its lock; its stream must not be written: its content goes through
    // commit(bytes, length).
    std::FILE* open(const char* path, const char* mode);
    // Whether the last open failed for lack of memory rather than the file.
    bool ranOutOfMemory() const { return outOfMemory_; }
    // Whether the file is written in place, and so takes its content whole
    // through commit(bytes, length).
    bool writesInPlace() const { return stream_ != nullptr && way_ == Way::InPlace; }
    // Closes the stream and puts the content written to it in place; false
    // on any failure, a replaced file then left as it was. A file written in
    // place is left as it was and gives false: it takes commit(bytes, length).
    bool commit();
    // Writes the whole content and commits it, whichever way the file is
    // written; false on any failure, the old file then left as it was (for
    // a file written in place: unless the old content could not be written
    // back either, when the file starts with kBusyMark and its copy stays).
    bool commit(const void* bytes, size_t length);

private:
    enum class Way { Replace, InPlace, Direct };

    std::FILE* openInPlace(const char* mode);
    bool commitInPlace(const CTbyte* bytes, size_t length);
    void discard();

    std::FILE* stream_ = nullptr;
    Way way_ = Way::Replace;
    char* destination_ = nullptr;  // C heap; null when writing directly
    char* temporary_ = nullptr;    // C heap; null unless replacing
    bool outOfMemory_ = false;
};

// What a file written in place starts with while it is being written: not
// the header text of a file image, nor the start mark of a memory block.
inline constexpr char kBusyMark[] = "PAIRSET BUSY";  // 13 bytes with its zero
inline constexpr size_t kBusyMarkBytes = sizeof kBusyMark;

// Opens a file for reading ("rb") and waits for a shared lock on it, so that
// a write in place by the library, in this process or another, is never
// seen half-done; nullptr when the file cannot be opened. Where the file
// system has no locks the file is read without one. closeRead gives the
// lock back and closes the stream.
std::FILE* openToRead(const char* path);
void closeRead(std::FILE* stream);

// The steps of a file replacement that differ between the platforms.
namespace files {

enum class Target {
    Replace,  // a regular file, or a name that does not exist yet
    InPlace,  // a regular file that a new file cannot stand in for
    Direct,   // a device, a pipe, anything that is not a regular file
    Refused,  // a file the caller may not write
    NoMemory,
};

// What path names; for Replace and InPlace also the file actually written
// (a link's target; C heap) and whether it exists.
Target inspect(const char* path, char*& destination, bool& exists);
// A new file under name, opened with mode; it takes the permissions and
// owner of the existing file `like` names, or the defaults for a new one
// when like is null. nullptr when name is taken or cannot be created, or
// when the new file cannot take like's owner and permissions (it is then
// removed again).
std::FILE* createNew(const char* name, const char* mode, const char* like);
// A new file under name for a copy of like's content, opened for binary
// writing: private to the writer (0600) unless it can take like's owner, and
// then like's permissions. nullptr when name is taken or cannot be created.
std::FILE* createCopy(const char* name, const char* like);
// The existing file under name, opened with mode but neither created nor
// shortened; nullptr when it cannot be opened.
std::FILE* openExisting(const char* name, const char* mode);
// Waits for a shared or an exclusive advisory lock on the stream's file;
// other opens of the same file, in this process or another, wait for it.
// False when the file system has none (the file is then used unlocked).
bool lockFile(std::FILE* stream, bool exclusive);
void unlockFile(std::FILE* stream);
// The length of the stream's file.
bool fileLength(std::FILE* stream, uint64_t& length);
// Makes sure the disk holds room for the first length bytes of the
// stream's file, without changing its content; errno tells why not (ENOSPC,
// EFBIG for a file size limit). The file may grow to length, with zeros.
bool reserveRoom(std::FILE* stream, uint64_t length);
// Writes bytes at offset of the stream's file and flushes them out of the
// stream.
bool writeAt(std::FILE* stream, uint64_t offset, const void* bytes, size_t count);
// Cuts (or grows) the flushed stream's file to length.
bool cutFileAt(std::FILE* stream, uint64_t length);
// A new name in path's directory reaches the disk (where the platform
// needs it).
void syncDirectoryOf(const char* path);
// The written content has reached the disk.
bool syncToDisk(std::FILE* stream);
// The base name within path: after its last directory separator.
const char* baseNameStart(const char* path);
// Renames from over to in one step, then makes the change itself durable.
bool moveOver(const char* from, const char* to);
unsigned long processId();

}  // namespace files

// The display's log file, relative to the current working directory. Its
// directory is never created: without it the display writes to standard
// output.
#if defined(_WIN32)
inline constexpr char kDisplayLogPath[] = "Logs\\kvs_log.txt";
#else
inline constexpr char kDisplayLogPath[] = "Logs/kvs_log.txt";
#endif

}  // namespace pairset::platform

#endif
