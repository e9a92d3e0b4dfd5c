// SPDX-License-Identifier: MIT
// Runs the updater as a process in a scratch directory and checks its exit
// code, its report and which files moved.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

// The current environment, passed to posix_spawn so the child inherits it.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The two library names checked after every run, in the order the updater handles them: the cases
// show pairset.dll moved before eXosip.dll.
const std::vector<std::string> libraries = {"pairset.dll", "eXosip.dll"};

// exitCode stays -1 unless the child was started, reaped and exited normally. elapsed spans the
// spawn and the wait.
struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
    std::chrono::duration<double> elapsed{};
};

void put(const fs::path& path, const std::string& content)
{
    // The temporary stream creates or truncates the file and is closed at the end of the
    // statement, so the content is on disk before the next line runs.
    std::ofstream(path, std::ios::binary) << content;
}

std::optional<std::string> contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A directory can open as an input stream, so it is checked explicitly and reported as absent,
    // like a missing file.
    if (!in || fs::is_directory(path)) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The two lines the program writes to standard error: the caption, then the success text for 0 or
// the failure text with the code, for example "...failed, error: 4".
std::string expectedReport(int exitCode)
{
    const std::string text = exitCode == 0 ? "Updated Corvane 2.4.18 DLLs installed."
                                           : "Installation of updated DLLs failed, error: " + std::to_string(exitCode);
    return "DLLSWAP: Install Updated Corvane DLLs\n" + text + "\n";
}

std::vector<std::string> namesIn(const fs::path& directory)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    // Sorted so comparisons do not depend on the order the directory is listed in.
    std::sort(names.begin(), names.end());
    return names;
}

// A pseudo-terminal whose far end becomes the program's standard input.
class Terminal {
public:
    // grantpt and unlockpt must succeed before the far end can be opened. O_NOCTTY keeps the test
    // process from taking the terminal as its controlling terminal. farEnd_ stays empty on any
    // failure, which makes usable() false.
    Terminal() : master_(posix_openpt(O_RDWR | O_NOCTTY))
    {
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
            if (const char* name = ptsname(master_)) {
                farEnd_ = name;
            }
        }
    }
    ~Terminal()
    {
        if (master_ >= 0) {
            close(master_);
        }
    }
    // Copying is deleted so the master descriptor is closed exactly once.
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool usable() const { return !farEnd_.empty(); }
    const std::string& farEnd() const { return farEnd_; }
    bool type(const std::string& keys) const
    {
        // Bytes written to the master side arrive as input on the far end. This returns true only
        // if all of them were written in one call.
        return write(master_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
    }

private:
    int master_;
    std::string farEnd_;
};

// Each test gets a fresh temporary root holding source, destination and output directories.
class DllswapRun : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "dllswap-test-XXXXXX").string();
        // mkdtemp replaces the X's in place. If it fails, the assertion leaves root_ empty, and
        // TearDown then returns at once.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        source_ = root_ / "source";
        destination_ = root_ / "destination";
        fs::create_directory(source_);
        fs::create_directory(destination_);
        // The child's output files live here, outside source and destination, so
        // namesIn(destination_) sees only libraries.
        fs::create_directory(root_ / "output");
    }

    void TearDown() override
    {
        if (root_.empty()) {
            return;
        }
        // Cleanup errors are ignored so they never fail a test.
        std::error_code ignored;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root_, ignored)) {
            if (entry.is_directory(ignored)) {
                // Write permission is added back to every directory first, because a directory
                // left read-only (as ReadOnlyDestinationFailsWithTheSystemCode does) would stop
                // remove_all from deleting its entries.
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
            }
        }
        fs::remove_all(root_, ignored);
    }

    // The trailing "/" matters: the WithoutTrailingSeparators case shows the program joins file
    // names straight onto its arguments.
    static std::string withSeparator(const fs::path& directory) { return directory.string() + "/"; }

    // Standard input is closed, or the far end of terminal when given.
    RunResult run(const std::vector<std::string>& arguments, const Terminal* terminal = nullptr) const
    {
        const std::string outPath = (root_ / "output" / "stdout").string();
        const std::string errPath = (root_ / "output" / "stderr").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (terminal != nullptr) {
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, terminal->farEnd().c_str(), O_RDWR, 0);
        } else {
            // With standard input closed the box has no terminal to wait on. The exit-code cases
            // rely on this and require each run to finish in under 3 seconds.
            posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
        }
        // Output files are truncated on each run, so a result holds only that run's output.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

        std::string program = DLLSWAP_EXECUTABLE;
        // The arguments are copied so their buffers stay alive and writable while argv points into
        // them. argv[0] is the program path and the list ends with a null.
        std::vector<std::string> words = arguments;
        std::vector<char*> argv{program.data()};
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);

        RunResult result;
        const auto start = std::chrono::steady_clock::now();
        pid_t child = 0;
        // posix_spawn returns an error number rather than setting errno; nonzero means the child
        // never started.
        const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0) << "cannot start " << program;
        int status = 0;
        // Any other outcome (a spawn failure, a failed wait, or death by a signal) leaves exitCode
        // at -1.
        if (spawned == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
            result.exitCode = WEXITSTATUS(status);
        }
        // Includes process startup, so the timing bounds in the tests are loose.
        result.elapsed = std::chrono::steady_clock::now() - start;
        // A missing output file reads as an empty string.
        result.out = contents(outPath).value_or("");
        result.err = contents(errPath).value_or("");
        return result;
    }

    // The "new " and "old " contents show which copy ends up where.
    void putNewLibraries(const std::vector<std::string>& names) const
    {
        for (const std::string& name : names) {
            put(source_ / name, "new " + name);
        }
    }

    void putOldLibraries() const
    {
        for (const std::string& name : libraries) {
            put(destination_ / name, "old " + name);
        }
    }

    void expectMoved(const std::string& name) const
    {
        // A move means the destination now holds the new copy and the source file is gone.
        EXPECT_EQ(contents(destination_ / name), "new " + name) << name;
        EXPECT_FALSE(fs::exists(source_ / name)) << name;
    }

    void expectNotMoved(const std::string& name) const
    {
        EXPECT_EQ(contents(destination_ / name), "old " + name) << name;
    }

    fs::path root_;
    fs::path source_;
    fs::path destination_;
};

// emptySource and emptyDestination pass a real empty argument, which differs from leaving the
// argument out.
enum class Arguments { both, none, emptySource, sourceOnly, emptyDestination, withoutSeparators };
enum class Destination { directory, missing, plainFile };

// sourceFiles lists the new copies placed in the source; moved lists the names expected to end up
// in the destination.
struct ExitCase {
    const char* name;
    std::vector<std::string> sourceFiles;
    Destination destination;
    Arguments arguments;
    int exitCode;
    std::vector<std::string> moved;
};

// Lets gtest print a case by its name.
void PrintTo(const ExitCase& c, std::ostream* out)
{
    *out << c.name;
}

class DllswapExitCode : public DllswapRun, public testing::WithParamInterface<ExitCase> {};

TEST_P(DllswapExitCode, MovesWhatItShouldAndReportsTheCode)
{
    // Every library not listed in moved must keep its old copy, and its source must be as placed:
    // the new copy if it was put there, otherwise absent.
    const ExitCase& c = GetParam();
    putNewLibraries(c.sourceFiles);
    putOldLibraries();
    fs::path destinationArgument = destination_;
    if (c.destination == Destination::missing) {
        destinationArgument = root_ / "nowhere";
    } else if (c.destination == Destination::plainFile) {
        destinationArgument = root_ / "plain";
        put(destinationArgument, "not a directory");
    }
    const std::string from = withSeparator(source_);
    const std::string to = withSeparator(destinationArgument);
    std::vector<std::string> arguments;
    switch (c.arguments) {
    case Arguments::both: arguments = {from, to}; break;
    case Arguments::none: break;
    case Arguments::emptySource: arguments = {"", to}; break;
    case Arguments::sourceOnly: arguments = {from}; break;
    case Arguments::emptyDestination: arguments = {from, ""}; break;
    case Arguments::withoutSeparators: arguments = {source_.string(), destinationArgument.string()}; break;
    }

    const RunResult result = run(arguments);

    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.err, expectedReport(c.exitCode));
    EXPECT_EQ(result.out, "");
    // No terminal is attached, so the box must not wait.
    EXPECT_LT(result.elapsed, std::chrono::seconds(3)) << "the box waits although there is no terminal";
    for (const std::string& name : libraries) {
        const bool wasThere = std::find(c.sourceFiles.begin(), c.sourceFiles.end(), name) != c.sourceFiles.end();
        if (std::find(c.moved.begin(), c.moved.end(), name) != c.moved.end()) {
            expectMoved(name);
        } else {
            expectNotMoved(name);
            EXPECT_EQ(contents(source_ / name), wasThere ? std::optional<std::string>("new " + name) : std::nullopt);
        }
    }
}

const std::vector<std::string> both = {"pairset.dll", "eXosip.dll"};

// The codes show the order of the checks: a missing or empty source argument gives 1, then a
// missing or empty destination argument gives 2, then a destination that is not a directory gives
// 3, then no pairset.dll in the source gives 4. An eXosip.dll absent after pairset.dll was moved
// gives 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, DllswapExitCode,
    testing::Values(
        ExitCase{"BothMoved", both, Destination::directory, Arguments::both, 0, both},
        ExitCase{"NoArguments", both, Destination::directory, Arguments::none, 1, {}},
        ExitCase{"EmptySource", both, Destination::directory, Arguments::emptySource, 1, {}},
        ExitCase{"SourceOnly", both, Destination::directory, Arguments::sourceOnly, 2, {}},
        ExitCase{"EmptyDestination", both, Destination::directory, Arguments::emptyDestination, 2, {}},
        ExitCase{"DestinationMissing", both, Destination::missing, Arguments::both, 3, {}},
        ExitCase{"DestinationIsAFile", both, Destination::plainFile, Arguments::both, 3, {}},
        ExitCase{"NoPairsetInSource", {"eXosip.dll"}, Destination::directory, Arguments::both, 4, {}},
        ExitCase{"EmptySourceDirectory", {}, Destination::directory, Arguments::both, 4, {}},
        // The names are glued to the directory names: "...sourcepairset.dll".
        ExitCase{"WithoutTrailingSeparators", both, Destination::directory, Arguments::withoutSeparators, 4, {}},
        ExitCase{"OnlyPairsetInSource", {"pairset.dll"}, Destination::directory, Arguments::both, 5,
                 {"pairset.dll"}}),
    [](const testing::TestParamInfo<ExitCase>& param) { return std::string(param.param.name); });

TEST_F(DllswapRun, FollowsLinksInTheChecks)
{
    putNewLibraries({"eXosip.dll"});
    // A dangling link named pairset.dll counts as absent (exit 4), and a destination reached
    // through a directory link is accepted.
    fs::create_symlink(root_ / "gone", source_ / "pairset.dll");
    fs::create_directory_symlink(destination_, root_ / "linked");
    putOldLibraries();

    EXPECT_EQ(run({withSeparator(source_), withSeparator(root_ / "linked")}).exitCode, 4);

    // fs::remove deletes the link itself, not a target, so real files can take its place.
    fs::remove(source_ / "pairset.dll");
    putNewLibraries(both);
    EXPECT_EQ(run({withSeparator(source_), withSeparator(root_ / "linked")}).exitCode, 0);
    expectMoved("pairset.dll");
    expectMoved("eXosip.dll");
}

TEST_F(DllswapRun, ReadOnlyDestinationFailsWithTheSystemCode)
{
    // root can write into a directory whatever its mode bits, so the failure would not happen.
    if (geteuid() == 0) {
        GTEST_SKIP() << "root may write into a read-only directory";
    }
    putNewLibraries(both);
    putOldLibraries();
    // The owner can still list and enter the directory but cannot create or rename entries in it.
    // TearDown restores write access.
    fs::permissions(destination_, fs::perms::owner_read | fs::perms::owner_exec);

    const RunResult result = run({withSeparator(source_), withSeparator(destination_)});

    // The exit code is the system error number itself.
    EXPECT_EQ(result.exitCode, EACCES);
    EXPECT_EQ(result.err, expectedReport(EACCES));
    expectNotMoved("pairset.dll");
    expectNotMoved("eXosip.dll");
    EXPECT_EQ(contents(source_ / "pairset.dll"), "new pairset.dll");
}

// A copy without any write permission is read-only and stays, even for
// root, which the system would let rename over it; the first refused move
// ends the run.
struct ReadOnlyCase {
    const char* name;
    fs::perms pairsetMode;
    fs::perms exosipMode;
    int exitCode;
    std::vector<std::string> moved;
};

void PrintTo(const ReadOnlyCase& c, std::ostream* out)
{
    *out << c.name;
}

class DllswapReadOnlyCopy : public DllswapRun, public testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(DllswapReadOnlyCopy, IsNotReplaced)
{
    const ReadOnlyCase& c = GetParam();
    putNewLibraries(both);
    putOldLibraries();
    // Modes are set after the old copies are written, because put could not write a read-only
    // file.
    fs::permissions(destination_ / "pairset.dll", c.pairsetMode);
    fs::permissions(destination_ / "eXosip.dll", c.exosipMode);

    const RunResult result = run({withSeparator(source_), withSeparator(destination_)});

    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.err, expectedReport(c.exitCode));
    for (const std::string& name : libraries) {
        if (std::find(c.moved.begin(), c.moved.end(), name) != c.moved.end()) {
            expectMoved(name);
        } else {
            expectNotMoved(name);
            EXPECT_EQ(contents(source_ / name), "new " + name);
        }
    }
}

constexpr fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
constexpr fs::perms writable = readOnly | fs::perms::owner_write;
// Only the group can write this copy, not the owner, yet the case expects it to be replaced. So
// any write bit counts as writable, not just the owner's.
constexpr fs::perms groupWritable = readOnly | fs::perms::group_write;

INSTANTIATE_TEST_SUITE_P(
    Cases, DllswapReadOnlyCopy,
    testing::Values(ReadOnlyCase{"FirstCopyReadOnly", readOnly, writable, EACCES, {}},
                    ReadOnlyCase{"SecondCopyReadOnly", writable, readOnly, EACCES, {"pairset.dll"}},
                    ReadOnlyCase{"WritableByItsGroupOnly", groupWritable, writable, 0, both}),
    [](const testing::TestParamInfo<ReadOnlyCase>& param) { return std::string(param.param.name); });

// A directory in the way cannot be replaced by a file, not even by root.
TEST_F(DllswapRun, UnreplaceableFirstCopyStopsBeforeTheSecond)
{
    putNewLibraries(both);
    put(destination_ / "eXosip.dll", "old eXosip.dll");
    // A non-empty directory named like the library; a file cannot replace it. This yields EISDIR,
    // and eXosip.dll is never tried.
    fs::create_directories(destination_ / "pairset.dll" / "inside");

    const RunResult result = run({withSeparator(source_), withSeparator(destination_)});

    EXPECT_EQ(result.exitCode, EISDIR);
    EXPECT_EQ(result.err, expectedReport(EISDIR));
    EXPECT_EQ(contents(source_ / "pairset.dll"), "new pairset.dll");
    EXPECT_EQ(contents(source_ / "eXosip.dll"), "new eXosip.dll");
    expectNotMoved("eXosip.dll");
}

TEST_F(DllswapRun, UnreplaceableSecondCopyLeavesTheFirstMoved)
{
    putNewLibraries(both);
    put(destination_ / "pairset.dll", "old pairset.dll");
    fs::create_directories(destination_ / "eXosip.dll" / "inside");

    const RunResult result = run({withSeparator(source_), withSeparator(destination_)});

    EXPECT_EQ(result.exitCode, EISDIR);
    EXPECT_EQ(result.err, expectedReport(EISDIR));
    // pairset.dll stays moved after the failure on the second library; nothing is rolled back.
    expectMoved("pairset.dll");
    EXPECT_EQ(contents(source_ / "eXosip.dll"), "new eXosip.dll");
}

// Moves between file systems copy. The fixture's tree and a source under
// /dev/shm are two file systems on most machines.
class DllswapAcrossFileSystems : public DllswapRun {
protected:
    void SetUp() override
    {
        // The base setup runs first so root_ exists for the device comparison.
        DllswapRun::SetUp();
        std::string pattern = "/dev/shm/dllswap-test-XXXXXX";
        struct stat shm {};
        struct stat tree {};
        if (mkdtemp(pattern.data()) == nullptr) {
            GTEST_SKIP() << "no /dev/shm";
        }
        farSource_ = pattern;
        // Equal st_dev values mean both paths are on one file system, so the test would not cross
        // file systems and is skipped.
        if (stat(farSource_.c_str(), &shm) != 0 || stat(root_.c_str(), &tree) != 0 || shm.st_dev == tree.st_dev) {
            GTEST_SKIP() << "/dev/shm is on the same file system as " << root_;
        }
        // Only source_ is redirected; the base fixture's own source directory stays empty.
        source_ = farSource_;
    }

    void TearDown() override
    {
        // Empty when mkdtemp failed, so there is nothing to remove.
        if (!farSource_.empty()) {
            std::error_code ignored;
            fs::remove_all(farSource_, ignored);
        }
        DllswapRun::TearDown();
    }

    fs::path farSource_;
};

TEST_F(DllswapAcrossFileSystems, CopiesReplacesAndRemovesTheSource)
{
    putNewLibraries(both);
    putOldLibraries();
    // Mode 0640 on the new copy, checked below to show the copy carries the permissions across.
    fs::permissions(source_ / "pairset.dll", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    const RunResult result = run({withSeparator(source_), withSeparator(destination_)});

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, expectedReport(0));
    expectMoved("pairset.dll");
    expectMoved("eXosip.dll");
    // Exactly two names, so the copy left no extra file behind in the destination.
    EXPECT_EQ(namesIn(destination_), (std::vector<std::string>{"eXosip.dll", "pairset.dll"}));
    EXPECT_EQ(fs::status(destination_ / "pairset.dll").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(DllswapAcrossFileSystems, FailedReplaceLeavesNoPartialCopy)
{
    putNewLibraries(both);
    put(destination_ / "eXosip.dll", "old eXosip.dll");
    fs::create_directories(destination_ / "pairset.dll" / "inside");

    const RunResult result = run({withSeparator(source_), withSeparator(destination_)});

    EXPECT_EQ(result.exitCode, EISDIR);
    // After a failed cross-device replace the destination holds no extra name: the directory is
    // still there and the source copy is untouched.
    EXPECT_EQ(namesIn(destination_), (std::vector<std::string>{"eXosip.dll", "pairset.dll"}));
    EXPECT_TRUE(fs::is_directory(destination_ / "pairset.dll"));
    EXPECT_EQ(contents(source_ / "pairset.dll"), "new pairset.dll");
    expectNotMoved("eXosip.dll");
}

// On a terminal the box waits for Enter or closes itself after 5 seconds.
TEST_F(DllswapRun, BoxOnATerminalClosesItselfAfterFiveSeconds)
{
    // The box's 5-second self-close must fall between 5 and 8 seconds of total run time.
    const Terminal terminal;
    if (!terminal.usable()) {
        GTEST_SKIP() << "no pseudo-terminal";
    }
    putNewLibraries(both);

    const RunResult result = run({withSeparator(source_), withSeparator(destination_)}, &terminal);

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, expectedReport(0));
    EXPECT_GE(result.elapsed, std::chrono::seconds(5));
    EXPECT_LE(result.elapsed, std::chrono::seconds(8));
}

TEST_F(DllswapRun, BoxOnATerminalClosesOnEnter)
{
    const Terminal terminal;
    if (!terminal.usable()) {
        GTEST_SKIP() << "no pseudo-terminal";
    }
    // Enter is typed before the child starts; the terminal buffers it, so the box reads it at
    // once.
    ASSERT_TRUE(terminal.type("\n"));

    // No arguments gives exit 1, yet the report is still shown and closes on the buffered Enter
    // well under 3 seconds.
    const RunResult result = run({}, &terminal);

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, expectedReport(1));
    EXPECT_LT(result.elapsed, std::chrono::seconds(3));
}

}  // namespace
