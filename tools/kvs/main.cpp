// SPDX-License-Identifier: MIT
// kvs: looks into key-value-set images, turns them into JSON and back,
// checks, compares and edits them. See kvs.1.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

namespace {

// Out of memory is trouble like any other: exit 2 with a message, never an
// abort. The parser's library builds objects of its own before main (so
// before any try), and the runtimes and the library's dependencies are left
// half set up, so that their exit handlers may crash: the tool stops
// without them, once its output is out.
[[noreturn]] void stopOutOfMemory() {
    std::fflush(stdout);
    std::fputs("kvs: out of memory\n", stderr);
    std::_Exit(2);
}

[[noreturn]] void stopBeforeMain() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        stopOutOfMemory();
    } catch (...) {
    }
    std::fputs("kvs: cannot start\n", stderr);
    std::_Exit(2);
}

// Constructed before the parser's library's objects below: this file's
// objects are made in their order.
const std::terminate_handler beforeMain = std::set_terminate(stopBeforeMain);

}  // namespace

#include <CLI/CLI.hpp>

#include "binary_stdio.h"
#include "render.h"

#include "commands.h"
#include "kvs_common.h"

namespace {

constexpr const char* kExitCodes =
    "Exit codes: 0 success (diff: same; lint: all good), 1 diff: different, lint: a bad image,\n"
    "get/set/remove: no such key path in the image; 2 trouble, on standard error (usage, a file\n"
    "that cannot be read or written, lint's too, bad image, bad JSON, out of memory).\n"
    "FILE may be - for standard input or output.";

// The command the arguments name: the first that is no option (the tool
// itself takes no option with a value); empty when there is none.
std::string commandNamed(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.empty() || arg[0] != '-') return arg;
    }
    return {};
}

int usageError(const std::string& message, const std::string& command) {
    std::fprintf(stderr, "kvs: %s\nkvs: see 'kvs help%s'\n", message.c_str(),
                 command.empty() ? "" : (" " + command).c_str());
    return kvs::kExitTrouble;
}

// The whole run but its last resort: main catches what escapes, so that
// even the parser's construction running out of memory ends in a message.
int run(int argc, char** argv) {
    // show and diff mask the make-call option set's password; json and get,
    // whose output goes back into images and scripts, print it as stored.
    const std::string mask = PAIRSET_MASKED_TEXT;
    const std::string revealHelp = "Show the authentication password in the clear instead of " + mask;

    CLI::App app{"kvs - look into, check, compare, convert and edit key-value-set images", "kvs"};
    app.footer(std::string(kExitCodes) + "\nshow and diff print the authentication password (kAuthPasswordKey) as " +
               mask + " unless --reveal;\njson and get print it as the image holds it.");
    app.require_subcommand(1);
    // Options are --name everywhere; /name would take a Windows path that
    // starts at the drive's root for an option.
    app.allow_windows_style_options(false);
    app.fallthrough(false);
    app.set_version_flag("--version", std::string("kvs ") + PAIRSET_VERSION_STRING + "\nlibrary pairset " +
                                          PAIRSET_Version(),
                         "Print the versions of the tool and of the library it runs with");

    kvs::ShowOptions showOptions;
    kvs::DiffOptions diffOptions;
    std::string color = "auto";
    std::string input;
    std::string output;
    std::string positionalOutput;
    std::string second;
    std::string path;
    std::string type;
    std::string value;
    std::string to;
    std::vector<std::string> inputs;
    bool memory = false;
    bool raw = false;
    bool jsonValue = false;

    auto* show = app.add_subcommand("show", "Show the set as an indented tree: key, type, count, value");
    show->add_option("FILE", input, "Image (file or memory form), - for standard input")->required();
    show->add_flag("--log", showOptions.log, "Print exactly the library's diagnostic display text instead");
    show->add_option("--depth", showOptions.depth, "Expand nested sets only this many levels deep")
        ->check(CLI::NonNegativeNumber);
    show->add_flag("--reveal", showOptions.reveal, revealHelp);
    // --color=WHEN, and jq's -C and -M for always and never; the last given wins.
    const auto colorOption = [&](CLI::App* command) {
        command->add_option("--color", color, "Colour: auto (on a terminal, unless NO_COLOR is set), always, never")
            ->check(CLI::IsMember({"auto", "always", "never"}));
        command->add_flag_callback("-C,--color-output", [&color] { color = "always"; }, "Colour always: --color=always");
        command->add_flag_callback("-M,--monochrome-output", [&color] { color = "never"; },
                                   "No colour: --color=never");
    };
    colorOption(show);

    auto* json = app.add_subcommand("json", "Write the set as type-preserving JSON");
    json->add_option("FILE", input, "Image, - for standard input")->required();
    json->add_option("-o,--output", output, "Write the JSON to this file, not to standard output");
    colorOption(json);

    auto* fromJson = app.add_subcommand("from-json", "Build the image of a set written as JSON");
    fromJson->add_option("JSON", input, "JSON input, - for standard input")->required();
    fromJson->add_option("OUT", positionalOutput, "Image output (or -o), - for standard output");
    fromJson->add_option("-o,--output", output, "Image output, - for standard output");
    fromJson->add_flag("--memory", memory, "Write the memory block instead of the file image");

    auto* lint = app.add_subcommand("lint", "Check images; name where and why reading a bad one stops");
    lint->add_option("FILE", inputs, "Images, - for standard input")->required();

    auto* convert = app.add_subcommand("convert", "Convert between the file image and the memory block");
    convert->add_option("--to", to, "Form to write: file or memory")
        ->required()
        ->check(CLI::IsMember({"file", "memory"}));
    convert->add_option("IN", input, "Image, - for standard input")->required();
    convert->add_option("OUT", positionalOutput, "Output (or -o), - for standard output");
    convert->add_option("-o,--output", output, "Output, - for standard output");

    auto* diff = app.add_subcommand("diff", "Compare two images deeply, by key path");
    diff->add_option("A", input, "First image")->required();
    diff->add_option("B", second, "Second image")->required();
    auto* brief = diff->add_flag("-q,--brief", "Report only whether the images differ, as one line");
    auto* first = diff->add_flag("--first", "Report the first difference only");
    brief->excludes(first);
    diff->add_flag("--reveal", diffOptions.reveal, revealHelp);
    colorOption(diff);

    auto* get = app.add_subcommand("get", "Print one value, in its JSON form, by key path");
    get->add_option("FILE", input, "Image, - for standard input")->required();
    get->add_option("PATH", path, "Key path, e.g. kCpaKey/0x0546106D or 0x1002[1]/0x2000")->required();
    get->add_flag("-r,--raw", raw, "A string value as plain text, without quotes");

    auto* set = app.add_subcommand("set", "Put one value by key path and rewrite the image in its form");
    set->add_option("FILE", input, "Image, rewritten in place; - reads standard input, writes standard output")
        ->required();
    set->add_option("PATH", path, "Key path; its sets must exist, the last key is replaced or added")->required();
    set->add_option("TYPE", type, "Type name, e.g. VT_Int, VT_String, VT_IntArray")->required();
    set->add_option("VALUE", value, "The value in its JSON form; a VT_String takes the text as it stands")->required();
    set->add_flag("--json", jsonValue, "Read a VT_String VALUE as JSON too (null, \"...\", {\"units\": [...]})");

    auto* remove = app.add_subcommand("remove", "Remove one pair by key path and rewrite the image in its form");
    remove->add_option("FILE", input, "Image, rewritten in place; - reads standard input, writes standard output")
        ->required();
    remove->add_option("PATH", path, "Key path")->required();

    // For the shell completions: the type names, and the next steps of a
    // key path in an image. Not in the help; prints nothing it cannot answer.
    std::string completeWhat;
    auto* complete = app.add_subcommand("__complete", "")->group("");
    complete->add_option("WHAT", completeWhat)->required()->check(CLI::IsMember({"types", "paths"}));
    complete->add_option("FILE", input);
    complete->add_option("PREFIX", path);

    std::string helpTopic;
    auto* help = app.add_subcommand("help", "Show the help of one command");
    help->add_option("COMMAND", helpTopic, "Command name");

    const std::string named = commandNamed(argc, argv);
    if (!named.empty()) {
        bool known = false;
        for (const CLI::App* command : app.get_subcommands({})) known = known || command->get_name() == named;
        if (!known) return usageError("no command " + named, "");
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::string message = e.what();
        if (named.empty() && e.get_name() == "RequiredError" && message.find("subcommand") != std::string::npos) {
            message = "a command is required";
        }
        return usageError(message, named);
    }

    // The output of from-json and convert: -o, or the older second name.
    if (!positionalOutput.empty()) {
        if (!output.empty()) {
            return usageError("give the output once: as -o " + output + " or as " + positionalOutput,
                              named);
        }
        output = positionalOutput;
    }
    if (output.empty()) output = "-";
    // A file given with -o is coloured only when asked for.
    const bool colorJson = output == "-" ? kvs::colorWanted(color) : color == "always";
    showOptions.color = kvs::colorWanted(color);
    diffOptions.color = showOptions.color;
    diffOptions.mode = brief->count() != 0   ? kvs::DiffMode::Brief
                       : first->count() != 0 ? kvs::DiffMode::First
                                             : kvs::DiffMode::All;

    try {
        if (help->parsed()) {
            if (helpTopic.empty()) {
                std::printf("%s", app.help().c_str());
                return kvs::kExitOk;
            }
            for (CLI::App* command : app.get_subcommands({})) {
                if (command->get_name() == helpTopic && command != help) {
                    std::printf("%s", command->help().c_str());
                    return kvs::kExitOk;
                }
            }
            return usageError("no command " + helpTopic, "");
        }
        if (complete->parsed()) return kvs::completeCommand(completeWhat, input, path);
        if (show->parsed()) return kvs::showCommand(input, showOptions);
        if (json->parsed()) return kvs::jsonCommand(input, output, colorJson);
        if (fromJson->parsed()) return kvs::fromJsonCommand(input, output, memory);
        if (lint->parsed()) return kvs::lintCommand(inputs);
        if (convert->parsed()) return kvs::convertCommand(to, input, output);
        if (diff->parsed()) return kvs::diffCommand(input, second, diffOptions);
        if (get->parsed()) return kvs::getCommand(input, path, raw);
        if (set->parsed()) return kvs::setCommand(input, path, type, value, jsonValue);
        if (remove->parsed()) return kvs::removeCommand(input, path);
    } catch (const kvs::Failure& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "kvs: %s\n", e.what());
        return e.exitCode();
    } catch (const std::bad_alloc&) {
        stopOutOfMemory();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kvs: %s\n", e.what());
        return kvs::kExitTrouble;
    }
    return kvs::kExitTrouble;
}

}  // namespace

int main(int argc, char** argv) {
    std::set_terminate(beforeMain);
    kvs::useBinaryStdio();
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        stopOutOfMemory();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kvs: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "kvs: stopped by an unknown failure\n");
    }
    std::fflush(stdout);
    return kvs::kExitTrouble;
}
