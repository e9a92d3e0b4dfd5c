/* SPDX-License-Identifier: MIT */
// Everything that differs between Linux and Windows sits behind this header:
// the registry mutex, the per-set lock, the wall clock, the conversions
// between the stored 16-bit text and the C library's narrow and wide text,
// and the replacement of a file in one step.
#ifndef PAIRSET_PLATFORM_PLATFORM_H
#define PAIRSET_PLATFORM_PLATFORM_H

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

// The per-set exclusive lock. It lives inside a zero-filled C heap block, so
// it is plain data: initialised before the set's handle is published and
// destroyed before the block is freed.
struct SetLock {
#if defined(_WIN32)
    SRWLOCK srw;  // all-zero is its initial state
#else
    pthread_mutex_t mutex;
#endif
};

void initSetLock(SetLock& lock);
void destroySetLock(SetLock& lock);
void acquireSetLock(SetLock& lock);
void releaseSetLock(SetLock& lock);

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
// file cannot take, one whose directory refuses a new name. A device or a
// pipe is written directly. Either way the stream writes the named file
// itself (writesInPlace()): the caller has its content complete before the
// first byte, so that only a failing disk can leave the file part-written.
class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The stream to write the content to (mode as for fopen), or nullptr
    // when neither the file nor its temporary can be opened. Opening a file
    // to be written in place neither creates nor shortens it.
    std::FILE* open(const char* path, const char* mode);
    // Whether the last open failed for lack of memory rather than the file.
    bool ranOutOfMemory() const { return outOfMemory_; }
    // Whether the stream writes the named file itself rather than a new
    // file that replaces it.
    bool writesInPlace() const { return stream_ != nullptr && way_ != Way::Replace; }
    // Closes the stream and puts the content in place (a file written in
    // place ends where the content ends, and reaches the disk); false on any
    // failure, a replaced file then left as it was.
    bool commit();

private:
    enum class Way { Replace, InPlace, Direct };

    std::FILE* openInPlace(const char* mode);
    void discard();

    std::FILE* stream_ = nullptr;
    Way way_ = Way::Replace;
    char* destination_ = nullptr;  // C heap; null when writing directly
    char* temporary_ = nullptr;    // C heap; null unless replacing
    bool outOfMemory_ = false;
};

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
// The existing file under name, opened with mode but neither created nor
// shortened; nullptr when it cannot be opened.
std::FILE* openExisting(const char* name, const char* mode);
// Cuts the flushed stream's file at the stream's position.
bool endFileHere(std::FILE* stream);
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
