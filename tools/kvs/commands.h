/* SPDX-License-Identifier: MIT */
// The commands of the kvs tool, one function each; main.cpp binds them to
// the command line. Each returns the exit code or throws Failure.
#ifndef PAIRSET_TOOLS_KVS_COMMANDS_H
#define PAIRSET_TOOLS_KVS_COMMANDS_H

#include <string>
#include <vector>

namespace kvs {

struct ShowOptions {
    bool log = false;  // the library's diagnostic display text instead
    int depth = -1;    // nested sets expanded this deep; -1 without limit
    bool reveal = false;  // the password in the clear, not masked
    bool color = false;
};

enum class DiffMode {
    All,    // every difference, one a line
    Brief,  // only whether they differ, as diff -q says it
    First,  // the first difference only
};

struct DiffOptions {
    DiffMode mode = DiffMode::All;
    bool reveal = false;
    bool color = false;
};

int showCommand(const std::string& input, const ShowOptions& options);
int jsonCommand(const std::string& input, const std::string& output, bool color);
int fromJsonCommand(const std::string& input, const std::string& output, bool memory);
int lintCommand(const std::vector<std::string>& inputs);
int convertCommand(const std::string& to, const std::string& input, const std::string& output);
int diffCommand(const std::string& first, const std::string& second, const DiffOptions& options);
int getCommand(const std::string& input, const std::string& path, bool raw);
int setCommand(const std::string& file, const std::string& path, const std::string& type, const std::string& value,
               bool jsonValue);
int removeCommand(const std::string& file, const std::string& path);
// The words a shell completes with, one a line: "types", the type names;
// "paths", the key paths one step past prefix's last "/" in the image file
// (a set's with "/" after it, a set array's elements as "KEY[i]/").
// Quiet: 1 without a message where there is nothing to offer.
int completeCommand(const std::string& what, const std::string& file, const std::string& prefix);

}  // namespace kvs

#endif
