/*
 * Drives the demo setup executable end to end: each test writes a SetupPayload onto the built
 * setup binary with writePackage, runs the result with an installer-style command line, then reads
 * back the uninstall registry entry, the files under drive_c and the tab-separated log. The
 * fixture gives every test its own prefix and work folder, and loops that need an empty machine
 * per case open a fresh ScopedPrefix for each case. The helpers registryValue, recordedFolder,
 * logLines and field read what a run left behind. The last tests cover seeding a prefix from a
 * description file, the package trailer round trip and switch parsing without running the binary.
 */
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "Payload.h"
#include "PrefixSeed.h"
#include "SetupRun.h"
#include "ToolsSupport.h"
#include "platform/os/Process.h"
#include "platform/os/Registry.h"
#include "platform/os/System.h"

// Passed to posix_spawn so the concurrent children inherit this process's environment, including
// whatever the prefix scope set.
extern char** environ;

using namespace qorvel::demo;
using qorvel::os::RegAccess;
using qorvel::os::RegKey;
using qorvel::os::uninstallKeyPath;
using qorvel::test::readFile;
using qorvel::test::ScopedEnv;
using qorvel::test::ScopedPrefix;
using qorvel::test::TempDir;
using qorvel::test::writeFile;
namespace fs = std::filesystem;

namespace {

// Baseline payload that the tests copy and modify; the assertions below compare against its
// uninstall key, folder and code.
SetupPayload erp(const std::string& version = "8.02.04") {
    SetupPayload p;
    p.code = "QER8";
    p.version = version;
    p.uninstallKey = "ZENTORA Qorvel ERP 8_is1";
    p.folder = "ERP";
    p.displayName = "Qorvel ERP";
    return p;
}

// Yields nullopt when the uninstall key cannot be opened, otherwise whatever readString returns
// for the value, so an absent entry and an absent value look the same to the tests.
std::optional<std::string> registryValue(const std::string& key, const std::string& name) {
    auto k = RegKey::open(uninstallKeyPath(key), RegAccess::Read);
    return k ? k->readString(name) : std::nullopt;
}

// The folder an entry's "InstallLocation" names, read as the installer maps it.
std::optional<fs::path> recordedFolder(const std::string& key) {
    // Example from the first command-line case: "C:\ZENTORA\Qorvel8\" is expected to map to
    // <prefix>/drive_c/ZENTORA/Qorvel8, with no trailing separator, because fs::path equality
    // compares element by element.
    const auto where = registryValue(key, "InstallLocation");
    if (!where)
        return std::nullopt;
    return qorvel::os::mapWindowsPath(*where);
}

// A missing log gives an empty vector because getline fails at once. Tests expect the count to
// restart with each fresh prefix, so the log follows the current prefix.
std::vector<std::string> logLines() {
    std::ifstream in(logFile());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Field `n` of a tab-separated log line: 0 time, 1 code, 2 version, 3 outcome, 4 arguments.
std::string field(const std::string& line, int n) {
    // Skips n tabs by searching on from just past each one. For the last field the second find
    // returns npos, and substr clamps the length to the end of the line.
    std::size_t start = 0;
    for (int i = 0; i < n; ++i)
        start = line.find('\t', start) + 1;
    return line.substr(start, line.find('\t', start) - start);
}

// Runs the real stand-in setup as the installer does: one command line, split by the
// Windows rules, no shell.
class DemoSetupTest : public ::testing::Test {
protected:
    // The final 0 keeps any value already set; offscreen lets the setup open its window without a
    // display.
    void SetUp() override { ::setenv("QT_QPA_PLATFORM", "offscreen", 0); }

    // The file name comes from code and version, so packaging an equal payload again overwrites
    // the same file in work_. EXPECT rather than ASSERT lets the caller go on with the path.
    fs::path package(const SetupPayload& payload) {
        const fs::path file = work_ / (payload.code + "-" + payload.version + "-setup.exe");
        const auto st = writePackage(QORVEL_DEMO_SETUP_BIN, payload, file);
        EXPECT_TRUE(st) << st.message;
        return file;
    }
    // The whole parameter string goes over as one command line, so quoting in it reaches the setup
    // as the installer would send it. If the process never started, the failure is recorded and
    // exitCode is returned as it stands.
    int run(const fs::path& program, const std::string& parameters) {
        qorvel::os::ShellRequest request;
        request.file = program.string();
        request.parameters = parameters;
        const auto result = qorvel::os::runAndWait(request, {});
        EXPECT_TRUE(result.started) << result.error;
        return result.exitCode;
    }
    // The C: drive of the fixture's own prefix; runs inside a fresh ScopedPrefix use that prefix's
    // path instead.
    fs::path drive() const { return prefix_.path() / "drive_c"; }

    ScopedPrefix prefix_;
    TempDir work_;
};

// Logged arguments lose their quotes and appear one per bracket pair. In the last case
// "c:\A\..\Q8\" is recorded as "C:\Q8\" and installs to drive_c/Q8.
TEST_F(DemoSetupTest, CommandLinesOfTheInstaller) {
    struct Case {
        std::string name;
        std::string parameters;
        std::string loggedArgs;
        fs::path location;     // below the prefix's drive_c
        std::string recorded;  // "InstallLocation", in the Windows form real setups write
        // False exactly in the cases whose /TASKS list deselects "!fbserver".
        bool dbServer;
    };
    const std::vector<Case> cases = {
        {"first web run, quick, database server present",
         R"(/RUN=false /DIR="C:\ZENTORA\Qorvel8" /NOCANCEL /SILENT /TASKS="!fbserver")",
         R"([/RUN=false] [/DIR=C:\ZENTORA\Qorvel8] [/NOCANCEL] [/SILENT] [/TASKS=!fbserver])",
         "ZENTORA/Qorvel8", "C:\\ZENTORA\\Qorvel8\\", false},
        {"control panel package, quick, no database server", "/RUN=false /NOCANCEL /SILENT",
         "[/RUN=false] [/NOCANCEL] [/SILENT]", "ZENTORA/Qorvel8", "C:\\ZENTORA\\Qorvel8\\", true},
        {"second web run",
         R"(/DIR="C:\ZENTORA\Qorvel8" /RUN=false /NOCANCEL /VERYSILENT /TASKS="!fbserver")",
         R"([/DIR=C:\ZENTORA\Qorvel8] [/RUN=false] [/NOCANCEL] [/VERYSILENT] [/TASKS=!fbserver])",
         "ZENTORA/Qorvel8", "C:\\ZENTORA\\Qorvel8\\", false},
        {"spaces in the folder", R"(/VERYSILENT /DIR="C:\Program Files\Qorvel Apps")",
         R"([/VERYSILENT] [/DIR=C:\Program Files\Qorvel Apps])", "Program Files/Qorvel Apps",
         "C:\\Program Files\\Qorvel Apps\\", true},
        {"lower-case drive, '..' and a trailing backslash", R"(/VERYSILENT /DIR=c:\A\..\Q8\)",
         R"([/VERYSILENT] [/DIR=c:\A\..\Q8\])", "Q8", "C:\\Q8\\", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedPrefix fresh;  // every case starts on a clean machine
        const fs::path root = fresh.path() / "drive_c";
        // Rewrites the same package file for each case, which is harmless because the payload does
        // not change.
        const fs::path setup = package(erp());
        // ASSERT inside the loop ends the whole test, not just this case.
        ASSERT_EQ(run(setup, c.parameters), 0);

        EXPECT_EQ(registryValue("ZENTORA Qorvel ERP 8_is1", "DisplayVersion"), "8.02.04");
        EXPECT_EQ(registryValue("ZENTORA Qorvel ERP 8_is1", "InstallLocation"), c.recorded);
        EXPECT_EQ(recordedFolder("ZENTORA Qorvel ERP 8_is1"), root / c.location);
        EXPECT_TRUE(fs::is_regular_file(root / c.location / "ERP" / "program.txt"));
        EXPECT_EQ(registryValue(kDbServerKey, "DisplayVersion").has_value(), c.dbServer);

        const auto lines = logLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(field(lines[0], 1), "QER8");
        EXPECT_EQ(field(lines[0], 2), "8.02.04");
        // rfind at position 0 returning 0 is a starts-with check; the text after "installed in "
        // is not pinned down.
        EXPECT_EQ(field(lines[0], 3).rfind("installed in ", 0), 0u) << lines[0];
        EXPECT_EQ(field(lines[0], 4), c.loggedArgs);
    }
}

TEST_F(DemoSetupTest, UpdateWithoutDirGoesWhereTheEarlierVersionIs) {
    // Installs 8.02.03 at C:\Apps so that the update below has an entry to follow.
    ASSERT_EQ(run(package(erp("8.02.03")), R"(/VERYSILENT /DIR="C:\Apps")"), 0);
    // The installer gives no /DIR= to a product it found installed; its wizard is answered.
    ScopedEnv answer("QORVEL_DEMO_SETUP_ANSWER", "install");
    // With no quiet switch the window opens and ScopedEnv answers it; with no /DIR the folder must
    // come from the recorded InstallLocation.
    ASSERT_EQ(run(package(erp("8.02.04")), "/RUN=false "), 0);
    EXPECT_EQ(registryValue("ZENTORA Qorvel ERP 8_is1", "DisplayVersion"), "8.02.04");
    EXPECT_EQ(registryValue("ZENTORA Qorvel ERP 8_is1", "InstallLocation"), "C:\\Apps\\");
    EXPECT_NE(readFile(drive() / "Apps" / "ERP" / "program.txt").find("8.02.04"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(drive() / "ZENTORA"));  // not the package's default folder
}

TEST_F(DemoSetupTest, WindowIsAnsweredByInstallOrCancel) {
    // One package is run three times in the same prefix, so the log gathers one line per run, the
    // cancelled run included.
    const fs::path setup = package(erp());
    {
        ScopedEnv answer("QORVEL_DEMO_SETUP_ANSWER", "cancel");
        // A cancelled run leaves no entry and creates no default folder.
        EXPECT_EQ(run(setup, "/RUN=false "), ExitCancelled);
        EXPECT_FALSE(registryValue("ZENTORA Qorvel ERP 8_is1", "DisplayVersion"));
        EXPECT_FALSE(fs::exists(drive() / "ZENTORA"));
    }
    {
        // Under /NOCANCEL the wizard offers no way out, so the answer cannot cancel.
        ScopedEnv answer("QORVEL_DEMO_SETUP_ANSWER", "cancel");
        EXPECT_EQ(run(setup, "/RUN=false /NOCANCEL"), ExitOk);
    }
    {
        ScopedEnv answer("QORVEL_DEMO_SETUP_ANSWER", "install");
        // An answered window still honours /DIR, putting the program under drive_c/Other.
        EXPECT_EQ(run(setup, R"(/RUN=false /DIR="C:\Other")"), ExitOk);
        EXPECT_TRUE(fs::is_directory(drive() / "Other" / "ERP"));
    }
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 3u);
    // Only the cancelled run's arguments are checked, and the log reports its exit code as 2.
    EXPECT_EQ(field(lines[0], 3), "cancelled (exit 2)");
    EXPECT_EQ(field(lines[0], 4), "[/RUN=false]");
    EXPECT_EQ(field(lines[1], 3).rfind("installed", 0), 0u);
    EXPECT_EQ(field(lines[2], 3).rfind("installed", 0), 0u);
}

TEST_F(DemoSetupTest, RefusesFoldersOutsideThePrefix) {
    // The symlink "escape" lies inside drive_c by its path but leads to this outside folder, so a
    // check on the path text alone would accept "C:\escape".
    TempDir outside;
    fs::create_directories(drive());
    fs::create_symlink(outside.path(), drive() / "escape");
    struct Case {
        std::string parameters;
        std::string folder = "ERP";  // the package's DIZIN
    };
    // Covers climbing with "..", a Linux absolute path, a relative path, an empty value, a UNC
    // share, the symlink, and a payload folder that is relative-climbing or absolute while /DIR
    // itself is acceptable.
    const std::vector<Case> cases = {
        {R"(/VERYSILENT /DIR="C:\..\..\etc")"},
        {R"(/VERYSILENT /DIR="C:\ZENTORA\..\..\x")"},
        {"/VERYSILENT /DIR=/etc"},
        {R"(/VERYSILENT /DIR=relative\folder)"},
        {"/VERYSILENT /DIR="},
        {R"(/VERYSILENT /DIR="\\server\share\Qorvel8")"},
        {R"(/SILENT /DIR="C:\escape\Qorvel8")"},
        // A package whose folder climbs out of the install location, or is absolute.
        {R"(/VERYSILENT /DIR="C:\Q")",
         (outside.path() / "ERP").lexically_relative(drive() / "Q").string()},
        {R"(/VERYSILENT /DIR="C:\Q")", (outside.path() / "ERP").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameters + " " + c.folder);
        SetupPayload payload = erp();
        payload.folder = c.folder;
        // Every case runs in the fixture prefix, so lines.back() is the line of the run just made.
        EXPECT_EQ(run(package(payload), c.parameters), ExitInitFailed);
        const auto lines = logLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(field(lines.back(), 3).rfind("error (exit 1): ", 0), 0u) << lines.back();
        EXPECT_NE(lines.back().find("prefix"), std::string::npos);
    }
    EXPECT_FALSE(registryValue("ZENTORA Qorvel ERP 8_is1", "DisplayVersion"));
    // Empty means no refused case wrote through the symlink or the climbing folder.
    EXPECT_TRUE(fs::is_empty(outside.path()));

    // The message reaches the person who ran it, too.
    const fs::path setup = package(erp());
    // runCapture passes separate argv entries instead of one command line and captures stderr,
    // where the refusal text must also appear.
    const auto c = qorvel::test::runCapture({setup.string(), "/VERYSILENT", "/DIR=C:\\..\\x"});
    EXPECT_EQ(c.exitCode, ExitInitFailed);
    EXPECT_NE(c.err.find("inside the prefix"), std::string::npos) << c.err;
}

TEST_F(DemoSetupTest, DatabaseServerOnlyOnceAndOnlyWhenItsTaskIsSelected) {
    struct Case {
        std::string tasks;
        bool recorded;
    };
    // Task names compare case-insensitively, as the "FBServer" case shows, and a list without the
    // name leaves the task unselected.
    const std::vector<Case> cases = {
        {"", true},  // no list: the default task runs
        {R"(/TASKS="!fbserver")", false},
        {R"(/TASKS="fbserver")", true},
        {R"(/TASKS="FBServer,desktopicon")", true},
        {R"(/TASKS="desktopicon")", false},  // a list selects only what it names
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tasks);
        ScopedPrefix fresh;
        EXPECT_EQ(run(package(erp()), "/VERYSILENT " + c.tasks), 0);
        EXPECT_EQ(registryValue(kDbServerKey, "DisplayVersion").has_value(), c.recorded);
        if (c.recorded) {
            // The server's own entry records a folder that must exist after the install.
            const auto where = recordedFolder(kDbServerKey);
            ASSERT_TRUE(where);
            EXPECT_TRUE(fs::is_directory(*where));
        }
    }
    // A second product finds the server there and records nothing new.
    ASSERT_EQ(run(package(erp()), "/VERYSILENT"), 0);
    // A different code and uninstall key make this a second product in the same prefix.
    SetupPayload stock = erp();
    stock.code = "QST8";
    stock.uninstallKey = "ZENTORA Qorvel Stok 8_is1";
    ASSERT_EQ(run(package(stock), "/VERYSILENT"), 0);
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(field(lines[0], 3).find("database server recorded"), std::string::npos);
    EXPECT_EQ(field(lines[1], 3).find("database server"), std::string::npos);
}

TEST_F(DemoSetupTest, DataFileSurvivesAndProgramFileIsReplaced) {
    // The first install records C:\Q; the update below gives no /DIR and must find the folder
    // through that entry.
    SetupPayload p = erp("8.02.03");
    p.dataFile = "QORVEL.FDB";
    ASSERT_EQ(run(package(p), R"(/VERYSILENT /DIR="C:\Q")"), 0);
    const fs::path folder = drive() / "Q" / "ERP";
    // Stands for data the user changed after the install.
    writeFile(folder / "QORVEL.FDB", "user data");
    p.version = "8.02.04";
    ASSERT_EQ(run(package(p), "/VERYSILENT"), 0);
    EXPECT_EQ(readFile(folder / "QORVEL.FDB"), "user data");
    // The program file is rewritten with the new code and version, while the data file keeps its
    // contents.
    EXPECT_NE(readFile(folder / "program.txt").find("QER8 8.02.04"), std::string::npos);
    EXPECT_EQ(registryValue(p.uninstallKey, "DisplayVersion"), "8.02.04");
}

// A package's description is outside input: nothing it names may be written outside the
// prefix, and a refused package writes nothing at all.
TEST_F(DemoSetupTest, DataFileNeverLeadsOutOfThePrefix) {
    // Under work_, outside every prefix, so any file appearing here means a write escaped.
    const fs::path outside = work_.path() / "outside";
    fs::create_directories(outside);
    // A relative climb, an absolute path, and a long climb followed by an absolute path.
    const std::vector<std::string> dataFiles = {
        "../../../../outside.txt",
        (outside / "absolute.txt").string(),
        "../../../../../../../../../../.." + (outside / "climb.txt").string(),
    };
    for (const auto& dataFile : dataFiles) {
        SCOPED_TRACE(dataFile);
        ScopedPrefix fresh;
        SetupPayload p = erp();
        p.dataFile = dataFile;
        EXPECT_EQ(run(package(p), R"(/VERYSILENT /DIR="C:\Q")"), ExitInitFailed);
        // drive_c not existing shows the data file is refused before anything is written.
        EXPECT_FALSE(fs::exists(fresh.path() / "drive_c")) << "nothing is installed";
        EXPECT_FALSE(registryValue(p.uninstallKey, "DisplayVersion"));
    }
    EXPECT_TRUE(fs::is_empty(outside));

    // A link planted in the program folder does not carry the write out either.
    const fs::path target = outside / "victim.txt";
    writeFile(target, "untouched");
    // These paths and this run use the fixture prefix; program.txt is a symlink to the outside
    // file.
    fs::create_directories(drive() / "Q" / "ERP");
    fs::create_symlink(target, drive() / "Q" / "ERP" / "program.txt");
    // Here the folders pass the checks and the write itself is refused, so the exit is
    // ExitInstallFailed rather than ExitInitFailed.
    EXPECT_EQ(run(package(erp()), R"(/VERYSILENT /DIR="C:\Q")"), ExitInstallFailed);
    EXPECT_EQ(readFile(target), "untouched");
}

// Real setups record "InstallLocation" in the Windows form; updates find the folder through
// the same mapping the installer uses. Entries an older stand-in wrote (a Linux path inside
// the prefix) are still taken; anything else is refused.
TEST_F(DemoSetupTest, UpdateReadsTheRecordedLocationInEitherForm) {
    struct Case {
        std::string name;
        // Takes the fresh prefix path so the Linux-form cases can name a folder inside or outside
        // it.
        std::function<std::string(const fs::path& prefix)> recorded;
        fs::path expected;  // below drive_c; empty: refused
    };
    const std::vector<Case> cases = {
        {"windows form", [](const fs::path&) { return "C:\\ZENTORA\\Qorvel8\\"; },
         "ZENTORA/Qorvel8"},
        {"windows form, lower case, no trailing backslash",
         [](const fs::path&) { return "c:\\Apps\\Q8"; }, "Apps/Q8"},
        {"linux path inside the prefix",
         [](const fs::path& prefix) { return (prefix / "drive_c/Old/").string(); }, "Old"},
        {"linux path outside the prefix", [](const fs::path&) { return "/tmp/elsewhere/"; }, ""},
        {"climbs out of the drive", [](const fs::path&) { return "C:\\..\\x\\"; }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedPrefix fresh;
        // Writes an 8.02.03 entry by hand, with no files, as if an earlier setup had installed it.
        auto key = RegKey::create(uninstallKeyPath(erp().uninstallKey));
        ASSERT_TRUE(key);
        ASSERT_TRUE(key->writeStrings(
            {{"DisplayVersion", "8.02.03"}, {"InstallLocation", c.recorded(fresh.path())}}));
        // No /DIR, so the target folder can only come from the recorded InstallLocation.
        const int code = run(package(erp()), "/VERYSILENT");
        if (c.expected.empty()) {
            EXPECT_EQ(code, ExitInitFailed);
            // A refused location leaves the old entry as it was.
            EXPECT_EQ(registryValue(erp().uninstallKey, "DisplayVersion"), "8.02.03");
            continue;
        }
        ASSERT_EQ(code, 0);
        EXPECT_TRUE(fs::is_regular_file(fresh.path() / "drive_c" / c.expected / "ERP/program.txt"));
        EXPECT_EQ(recordedFolder(erp().uninstallKey), fresh.path() / "drive_c" / c.expected);
        // After the update the location is rewritten in Windows form, even when the earlier entry
        // held a Linux path.
        EXPECT_EQ(registryValue(erp().uninstallKey, "InstallLocation")->substr(0, 3), "C:\\");
    }
}

// Setups of one product started together: the entry is the whole of one run, never the
// version of one and the name or folder of another.
TEST_F(DemoSetupTest, SetupsRunTogetherLeaveOneWholeEntry) {
    constexpr int kRuns = 16;
    std::vector<fs::path> setups;
    for (int i = 0; i < kRuns; ++i) {
        // Each run gets its own version and display name, so any mixing of two runs shows up in
        // the entry.
        SetupPayload p = erp("8.0." + std::to_string(i));
        p.displayName = "ERP run " + std::to_string(i);
        setups.push_back(package(p));
    }
    std::vector<pid_t> children;
    // posix_spawn starts all 16 runs before any is waited on, which run() cannot do because it
    // waits for each one.
    for (int i = 0; i < kRuns; ++i) {
        const std::string program = setups[static_cast<size_t>(i)].string();
        const std::string dir = "/DIR=C:\\Run" + std::to_string(i);
        // posix_spawn takes char* const*, hence the casts; the strings outlive the spawn call.
        std::vector<char*> argv{const_cast<char*>(program.c_str()),
                                const_cast<char*>("/VERYSILENT"), const_cast<char*>(dir.c_str()),
                                nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const auto version = registryValue(erp().uninstallKey, "DisplayVersion");
    ASSERT_TRUE(version);
    ASSERT_EQ(version->rfind("8.0.", 0), 0u) << *version;
    // Recovers the run index, e.g. "8.0.11" gives "11", which then requires "ERP run 11" and
    // "C:\Run11\" from the same run.
    const std::string run = version->substr(4);
    EXPECT_EQ(registryValue(erp().uninstallKey, "DisplayName"), "ERP run " + run);
    EXPECT_EQ(registryValue(erp().uninstallKey, "InstallLocation"), "C:\\Run" + run + "\\");
    // All runs log, even those whose entry was replaced.
    EXPECT_EQ(logLines().size(), static_cast<size_t>(kRuns));
}

TEST_F(DemoSetupTest, WithoutAPackageItRefusesToRun) {
    // The bare binary has no package appended, so it refuses before touching the registry file.
    EXPECT_EQ(run(QORVEL_DEMO_SETUP_BIN, "/VERYSILENT"), ExitInitFailed);
    ASSERT_EQ(logLines().size(), 1u);
    EXPECT_NE(logLines()[0].find("carries no package"), std::string::npos);
    EXPECT_FALSE(fs::exists(prefix_.registryFile()));
}

TEST_F(DemoSetupTest, SeedingRunsEverySetupOfTheDescription) {
    std::string why;
    // readSeedFile fills why when the description cannot be read.
    const auto steps = readSeedFile(fs::path(QORVEL_DEMO_SOURCE_DIR) / "prefix.ini", &why);
    ASSERT_TRUE(steps) << why;
    ASSERT_TRUE(seedPrefix(QORVEL_DEMO_SETUP_BIN, *steps, work_.path()));
    for (const auto& step : *steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(registryValue(step.payload.uninstallKey, "DisplayVersion"), step.payload.version);
        const auto where = recordedFolder(step.payload.uninstallKey);
        ASSERT_TRUE(where);
        EXPECT_TRUE(fs::is_directory(*where / step.payload.folder));
    }
    // One log line per step shows that each setup ran exactly once.
    EXPECT_EQ(logLines().size(), steps->size());

    // A failing step stops the run and says which one.
    SeedStep bad = steps->front();
    bad.name = "broken";
    // /DIR=/etc is refused, so this step fails.
    bad.switches = "/VERYSILENT /DIR=/etc";
    SeedStep after = steps->front();
    // A key no earlier step wrote; its absence afterwards shows the run stopped at the failing
    // step.
    after.payload.uninstallKey = "Never_is1";
    const auto st = seedPrefix(QORVEL_DEMO_SETUP_BIN, {bad, after}, work_.path());
    EXPECT_FALSE(st);
    EXPECT_NE(st.message.find("broken"), std::string::npos);
    EXPECT_FALSE(registryValue("Never_is1", "DisplayVersion"));
}

TEST(DemoPayload, RoundTripAndRepackaging) {
    TempDir dir;
    SetupPayload p = erp();
    p.dataFile = "A.FDB";
    // dbServerTask false and a non-ASCII display name check that these survive serialisation.
    p.dbServerTask = false;
    p.displayName = "Qorvel Teklif Sihirbazı";
    ASSERT_TRUE(writePackage(QORVEL_DEMO_SETUP_BIN, p, dir / "a.exe"));
    // A package made from a package carries only the new description.
    SetupPayload q = erp("9.00.00");
    // a.exe is used as the base binary here, so the earlier payload has to be stripped before the
    // new one is appended.
    ASSERT_TRUE(writePackage(dir / "a.exe", q, dir / "b.exe"));
    const auto a = readPackage(dir / "a.exe");
    const auto b = readPackage(dir / "b.exe");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(serializePayload(*a), serializePayload(p));
    EXPECT_EQ(serializePayload(*b), serializePayload(q));
    // Equal sizes without the payload mean both files share the same base binary, with no leftover
    // payload in b.exe.
    EXPECT_EQ(fs::file_size(dir / "a.exe") - serializePayload(p).size(),
              fs::file_size(dir / "b.exe") - serializePayload(q).size());
    // The written package must stay executable so it can be run directly.
    EXPECT_NE(fs::status(dir / "b.exe").permissions() & fs::perms::owner_exec, fs::perms::none);

    std::string why;
    // A newline in the version is rejected when writing.
    EXPECT_FALSE(writePackage(QORVEL_DEMO_SETUP_BIN, erp("8\n"), dir / "c.exe"));
    EXPECT_FALSE(readPackage(QORVEL_DEMO_SETUP_BIN, &why));
    EXPECT_NE(why.find("no package"), std::string::npos);

    // A trailer whose length points before the file start is damage, not a crash.
    std::string bytes = readFile(dir / "a.exe");
    // Overwrites eight bytes starting 16 bytes before the end of the file.
    bytes.replace(bytes.size() - 16, 8, std::string("\xff\xff\xff\x00\x00\x00\x00\x00", 8));
    writeFile(dir / "d.exe", bytes);
    EXPECT_FALSE(readPackage(dir / "d.exe", &why));
    EXPECT_NE(why.find("damaged"), std::string::npos);
}

TEST(DemoSwitches, AreReadAsTheSetupsReadThem) {
    // Switch names are read case-insensitively, quotes are removed from values, and task names are
    // split on commas with spaces trimmed but their case kept.
    const auto s = parseSwitches(
        {"/silent", "/Dir=\"C:\\A B\"", "/run=FALSE", "/TASKS=a, !FbServer", "/LOG", "/NoCancel"});
    EXPECT_TRUE(s.silent);
    EXPECT_FALSE(s.verySilent);
    EXPECT_TRUE(s.quiet());
    EXPECT_EQ(s.dir, "C:\\A B");
    EXPECT_FALSE(s.runProgram);
    EXPECT_TRUE(s.noCancel);
    ASSERT_TRUE(s.tasks);
    EXPECT_EQ(*s.tasks, (std::vector<std::string>{"a", "!FbServer"}));
    // "!FbServer" deselects fbserver regardless of case, and a listed name such as "a" matches
    // "A".
    EXPECT_FALSE(s.taskSelected("fbserver"));
    EXPECT_TRUE(s.taskSelected("A"));
    // Unrecognised switches are kept as written instead of causing an error.
    EXPECT_EQ(s.unknown, std::vector<std::string>{"/LOG"});

    // With no switches the program runs afterwards, the window is shown, no folder is given and,
    // with no list at all, every task counts as selected.
    const auto none = parseSwitches({});
    EXPECT_TRUE(none.runProgram);
    EXPECT_FALSE(none.quiet());
    EXPECT_FALSE(none.dir);
    EXPECT_TRUE(none.taskSelected("fbserver"));
}

}  // namespace
