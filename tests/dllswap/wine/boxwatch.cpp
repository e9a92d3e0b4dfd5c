// SPDX-License-Identifier: MIT
// Test helper for the Windows build: runs the command line read from
// standard input exactly as written (quotes and trailing backslashes
// included), prints the caption and the text of the first message box the
// child shows, and exits with the child's exit code.
// usage: boxwatch [FILE]   FILE is held open, shared with nobody, meanwhile.
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <iostream>
#include <string>

#include <windows.h>

namespace {

// GetDlgItem is asked for the child with this id on each dialog found. A dialog that has no such
// child is not reported, because the check before printing needs both the control and a visible
// box.
constexpr int messageBoxTextId = 0xFFFF;
// Each round of the main loop waits at most pollMs for the child, so a box is looked for about
// every 20 ms. The counter adds pollMs per round whether or not the wait used it all. That makes
// giveUpMs a cap of 60000 / 20 = 3000 rounds, not a measured time.
constexpr DWORD pollMs = 20;
constexpr DWORD giveUpMs = 60000;

// Carries data through EnumWindows' LPARAM. processId goes in, and box comes back as the first
// matching window, or stays nullptr when none matches.
struct Search {
    DWORD processId;
    HWND box;
};

// Runs for each top-level window that EnumWindows visits. Returning FALSE stops the walk at the
// first dialog-class window owned by the child, so if the child shows several, the first one
// visited is taken.
BOOL CALLBACK findBoxOfProcess(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<Search*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // Sixteen units hold the short system dialog class name and its terminator. A longer class
    // name is cut to fit and can then never equal "#32770".
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (owner == search->processId && std::wstring(className) == L"#32770") {
        search->box = window;
        return FALSE;
    }
    return TRUE;
}

std::string utf8(const std::wstring& text)
{
    if (text.empty()) {
        return std::string();
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                         nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

// Mirrors utf8: the first call sizes the result and the second fills it. Empty input returns at
// once, without calling the converter.
std::wstring wide(const std::string& bytes)
{
    if (bytes.empty()) {
        return std::wstring();
    }
    const int size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), size);
    return text;
}

// GetWindowTextW copies at most 1023 units plus a terminator, so longer captions or texts come
// back cut. A window without text gives an empty string.
std::wstring windowText(HWND window)
{
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return text;
}

}  // namespace

int main(int argc, char* argv[])
{
    // With a FILE argument, the file is opened with share mode 0, so other opens of it fail until
    // it is closed after the child ends. If it cannot be opened, the program returns 255 before
    // reading standard input or starting anything.
    HANDLE held = INVALID_HANDLE_VALUE;
    if (argc > 1) {
        held = CreateFileW(wide(argv[1]).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (held == INVALID_HANDLE_VALUE) {
            std::fprintf(stderr, "boxwatch: cannot open %s: error %lu\n", argv[1], GetLastError());
            return 255;
        }
    }
    // Binary mode keeps printf from turning "\n" into CRLF. The caller then gets the UTF-8 caption
    // and text separated by bare line feeds.
    _setmode(_fileno(stdout), _O_BINARY);
    std::string line;
    // Only the first line of input is read, and it becomes the entire command line, unchanged
    // apart from the UTF-8 to UTF-16 conversion.
    std::getline(std::cin, line);
    std::wstring commandLine = wide(line);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    // CreateProcessW may write into the command line buffer, hence the writable wstring. With no
    // application name given, the first token of the line names the program. No handles are
    // inherited.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child)) {
        std::fprintf(stderr, "boxwatch: cannot start: error %lu\n", GetLastError());
        return 255;
    }
    bool seen = false;
    for (DWORD waited = 0; waited < giveUpMs; waited += pollMs) {
        // The loop ends as soon as the child exits. Otherwise this wait is the round's delay.
        if (WaitForSingleObject(child.hProcess, pollMs) == WAIT_OBJECT_0) {
            break;
        }
        // After one box has been printed, the loop only waits for the child to exit. Later boxes
        // are never reported.
        if (seen) {
            continue;
        }
        Search search{child.dwProcessId, nullptr};
        EnumWindows(findBoxOfProcess, reinterpret_cast<LPARAM>(&search));
        // A box is read once it is shown: by then its text is in place.
        const HWND textControl = search.box ? GetDlgItem(search.box, messageBoxTextId) : nullptr;
        // The box is read only once it is visible and has its text control.
        if (textControl != nullptr && IsWindowVisible(search.box)) {
            const std::string caption = utf8(windowText(search.box));
            const std::string text = utf8(windowText(textControl));
            // Prints the caption line, then the text line. The flush makes them reach the reader
            // while the child still waits on its box.
            std::printf("%s\n%s\n", caption.c_str(), text.c_str());
            std::fflush(stdout);
            seen = true;
        }
    }
    // Stays 255 when the child is killed after the time limit. Otherwise it becomes the child's
    // own exit code.
    DWORD exitCode = 255;
    // A zero-timeout wait tells apart a loop that ended because the child exited from one that ran
    // out of rounds.
    if (WaitForSingleObject(child.hProcess, 0) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "boxwatch: the child still runs after %lu ms\n", giveUpMs);
        // The child is terminated with 255, so the code this program returns matches the one the
        // child is given.
        TerminateProcess(child.hProcess, 255);
    } else {
        GetExitCodeProcess(child.hProcess, &exitCode);
    }
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    if (held != INVALID_HANDLE_VALUE) {
        CloseHandle(held);
    }
    return static_cast<int>(exitCode);
}
