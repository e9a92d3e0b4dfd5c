// SPDX-License-Identifier: MIT
// Windows services for the updater: the console, file and window calls of
// the system itself.
#include <optional>
#include <string>
#include <vector>

#include <windows.h>
#include <psapi.h>

#include "os.h"

namespace dllswap::os {

namespace {

constexpr DWORD firstModuleNameCapacity = 256;
constexpr DWORD longestModuleName = 32768;

// Attributes of what the path names, following symbolic links and
// junctions; nothing when it does not exist or a link dangles.
std::optional<DWORD> attributesFollowingLinks(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return std::nullopt;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return attributes;
    }
    const HANDLE target = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (target == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(target, &information) != 0;
    CloseHandle(target);
    return known ? std::optional<DWORD>(information.dwFileAttributes) : std::nullopt;
}

bool isBlank(wchar_t c)
{
    return c != L'\0' && c <= L' ';
}

}  // namespace

void hideConsoleWindow()
{
    if (const HWND console = GetConsoleWindow()) {
        ShowWindow(console, SW_HIDE);
    }
}

// Splits the command line as the installer writes it: blanks separate,
// double quotes group and are dropped, and a backslash is an ordinary
// character, so a quoted directory may end with its separator ("C:\a b\").
std::vector<PathText> programArguments(int, char*[])
{
    std::vector<PathText> words;
    for (const wchar_t* p = GetCommandLineW(); *p != L'\0';) {
        while (isBlank(*p)) {
            ++p;
        }
        if (*p == L'\0') {
            break;
        }
        std::wstring word;
        bool quoted = false;
        for (; *p != L'\0' && (quoted || !isBlank(*p)); ++p) {
            if (*p == L'"') {
                quoted = !quoted;
            } else {
                word += *p;
            }
        }
        words.push_back(word);
    }
    if (!words.empty()) {
        words.erase(words.begin());
    }
    return words;
}

bool directoryExists(const PathText& path)
{
    const std::optional<DWORD> attributes = attributesFollowingLinks(path);
    return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool fileExists(const PathText& path)
{
    const std::optional<DWORD> attributes = attributesFollowingLinks(path);
    return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::int32_t moveReplacing(const PathText& from, const PathText& to)
{
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_COPY_ALLOWED | MOVEFILE_REPLACE_EXISTING)) {
        return 0;
    }
    return static_cast<std::int32_t>(GetLastError());
}

// A path longer than the first buffer would come back cut, and with it the
// name in the caption; the buffer grows until the whole path fits.
std::wstring executablePath()
{
    for (DWORD capacity = firstModuleNameCapacity; capacity <= longestModuleName; capacity *= 2) {
        std::wstring path(capacity, L'\0');
        const DWORD length = GetModuleFileNameExW(GetCurrentProcess(), nullptr, path.data(), capacity);
        if (length == 0) {
            return std::wstring();
        }
        if (length < capacity - 1) {
            path.resize(length);
            return path;
        }
    }
    return std::wstring();
}

int showMessageBox(const std::wstring& text, const std::wstring& caption, std::uint32_t style)
{
    return MessageBoxW(nullptr, text.c_str(), caption.c_str(), style);
}

bool closeMessageBox(const std::wstring& caption, int result)
{
    const HWND box = FindWindowW(nullptr, caption.c_str());
    if (box == nullptr) {
        return false;
    }
    EndDialog(box, result);
    return true;
}

void sleepMilliseconds(std::uint32_t milliseconds)
{
    Sleep(milliseconds);
}

}  // namespace dllswap::os
