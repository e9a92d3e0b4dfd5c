// Windows: a critical section guards the registry, a slim reader/writer lock
// (used exclusively) serves as the per-set lock, and wchar_t is already one
// 16-bit unit, so stored text is the C library's wide text as it stands.
#include "platform.h"

#include <cstdlib>
#include <sys/timeb.h>

namespace pairset::platform {

RegistryMutex::RegistryMutex() { InitializeCriticalSection(&section_); }

RegistryMutex::~RegistryMutex() { DeleteCriticalSection(&section_); }

void RegistryMutex::lock() { EnterCriticalSection(&section_); }

void RegistryMutex::unlock() { LeaveCriticalSection(&section_); }

// The lock's all-zero state is already its initial state; initialising it
// again changes nothing, and it holds no resource to give back.
void initSetLock(SetLock& lock) { InitializeSRWLock(&lock.srw); }

void destroySetLock(SetLock&) {}

void acquireSetLock(SetLock& lock) { AcquireSRWLockExclusive(&lock.srw); }

void releaseSetLock(SetLock& lock) { ReleaseSRWLockExclusive(&lock.srw); }

// The 64-bit form exists in every system msvcrt.dll; the stored stamp keeps
// the low 32 bits of the seconds, as the 32-bit form would give them.
WallClock readWallClock() {
    __timeb64 now{};
    _ftime64(&now);
    return WallClock{static_cast<int32_t>(now.time), static_cast<int32_t>(now.millitm)};
}

bool multibyteToUtf16(const char* text, std::u16string& out) {
    out.clear();
    const size_t length = std::mbstowcs(nullptr, text, 0);
    if (length == static_cast<size_t>(-1)) return false;
    std::wstring wide(length, L'\0');
    std::mbstowcs(wide.data(), text, length);
    out.reserve(length);
    for (wchar_t unit : wide) out.push_back(static_cast<char16_t>(unit));
    return true;
}

bool utf16ToMultibyte(const CTchar* text, std::string& out) {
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

std::wstring utf16ToWide(const CTchar* text) { return text == nullptr ? std::wstring() : std::wstring(text); }

std::u16string wideToUtf16(const wchar_t* text) {
    std::u16string out;
    if (text == nullptr) return out;
    for (const wchar_t* unit = text; *unit != 0; ++unit) out.push_back(static_cast<char16_t>(*unit));
    return out;
}

}  // namespace pairset::platform
