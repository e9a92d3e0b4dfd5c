/* SPDX-License-Identifier: MIT */
// The few operating-system services the updater needs. Exactly one of
// os_win32.cpp and os_posix.cpp is built, chosen by the build for the target.
#ifndef DLLSWAP_OS_H
#define DLLSWAP_OS_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace dllswap::os {

// Path text in the system's own form: wide on Windows, bytes elsewhere.
using PathText = std::filesystem::path::string_type;

// Hides the console window of the process, where it has one.
void hideConsoleWindow();

// The command-line arguments after the program name.
std::vector<PathText> programArguments(int argc, char* argv[]);

// Existence tests; symbolic links are followed.
bool directoryExists(const PathText& path);
bool fileExists(const PathText& path);

// Moves a file, replacing the destination and copying when the two sides
// are on different volumes. A read-only destination (the read-only
// attribute on Windows, no write permission for anyone elsewhere) is not
// replaced: access denied. Returns 0, or the system's error code.
std::int32_t moveReplacing(const PathText& from, const PathText& to);

// Full path of the running executable; empty when the system cannot tell.
std::wstring executablePath();

// Shows a message box and blocks until it is closed; returns the result of
// the button that closed it.
int showMessageBox(const std::wstring& text, const std::wstring& caption, std::uint32_t style);

// Closes an open message box found by its exact caption, reporting result.
// Returns false when no such box is open.
bool closeMessageBox(const std::wstring& caption, int result);

void sleepMilliseconds(std::uint32_t milliseconds);

}  // namespace dllswap::os

#endif
