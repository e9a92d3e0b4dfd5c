// SPDX-License-Identifier: MIT
// dllswap source destination
//
// Moves pairset.dll and then eXosip.dll from the source directory into the
// destination directory, replacing the copies there. Both arguments end with
// the path separator: file names are appended to them as they stand. The
// outcome is the exit code, also shown in a box that closes after 5 seconds.
#include <cstdint>
#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "FUTmsgnv.h"
#include "os.h"

namespace {

using dllswap::os::PathText;

constexpr std::int32_t exitMissingSource = 1;
constexpr std::int32_t exitMissingDestination = 2;
constexpr std::int32_t exitNoDestinationDirectory = 3;
constexpr std::int32_t exitNoPairsetLibrary = 4;
constexpr std::int32_t exitNoExosipLibrary = 5;
constexpr std::int32_t exitException = 6;

constexpr int reportSeconds = 5;
constexpr std::uint32_t reportStyle = 0;  // one OK button, no icon

PathText asPathText(const std::string& ascii)
{
    return PathText(ascii.begin(), ascii.end());
}

// Moves one library file; 0 when moved, else the exit code to report.
std::int32_t moveLibrary(const PathText& source, const PathText& destination, const std::string& fileName,
                         std::int32_t missingCode)
{
    const PathText from = source + asPathText(fileName);
    if (!dllswap::os::fileExists(from)) {
        return missingCode;
    }
    return dllswap::os::moveReplacing(from, destination + asPathText(fileName));
}

std::int32_t install(int argc, char* argv[])
{
    const std::vector<PathText> arguments = dllswap::os::programArguments(argc, argv);
    const PathText source = arguments.size() > 0 ? arguments[0] : PathText();
    const PathText destination = arguments.size() > 1 ? arguments[1] : PathText();
    if (source.empty()) {
        return exitMissingSource;
    }
    if (destination.empty()) {
        return exitMissingDestination;
    }
    if (!dllswap::os::directoryExists(destination)) {
        return exitNoDestinationDirectory;
    }
    // Nothing is undone later: a failure with eXosip.dll leaves pairset.dll moved.
    if (const std::int32_t code = moveLibrary(source, destination, "pairset.dll", exitNoPairsetLibrary); code != 0) {
        return code;
    }
    return moveLibrary(source, destination, "eXosip.dll", exitNoExosipLibrary);
}

std::string className(const std::exception& e)
{
    const char* mangled = typeid(e).name();
    int status = 0;
    const std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                          std::free);
    return status == 0 && readable ? std::string(readable.get()) : std::string(mangled);
}

void reportException(const std::exception& e)
{
    std::cout << className(e) << ": " << e.what() << std::endl;
}

std::wstring reportText(std::int32_t exitCode)
{
    if (exitCode == 0) {
        return L"Updated Corvane 2.4.18 DLLs installed.";
    }
    return L"Installation of updated DLLs failed, error: " + std::to_wstring(exitCode);
}

}  // namespace

int main(int argc, char* argv[])
{
    dllswap::os::hideConsoleWindow();

    std::int32_t exitCode = 0;
    try {
        exitCode = install(argc, argv);
    } catch (const std::exception& e) {
        reportException(e);
        exitCode = exitException;
    }

    // The exit code carries the outcome; a box that cannot be shown must not
    // turn it into an abort.
    try {
        dllswap::showtimedmsg(reportText(exitCode), L"Install Updated Corvane DLLs", reportStyle, reportSeconds);
    } catch (const std::exception& e) {
        reportException(e);
    }
    return exitCode;
}
