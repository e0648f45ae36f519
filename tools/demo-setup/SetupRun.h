#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Payload.h"
#include "platform/os/Status.h"

// The part of the stand-in setup that does not need a window: its switches, where it
// installs, what it leaves behind (program folder, uninstall entries) and its log.
namespace qorvel::demo {

// The command-line switches a family setup honours. Names are matched without regard to
// case, as the real setups do; values arrive already split and unquoted by the Windows rules.
struct SetupSwitches {
    bool runProgram = true;          // "/RUN=false" turns it off
    std::optional<std::string> dir;  // "/DIR=" as given
    bool noCancel = false;
    bool silent = false;
    bool verySilent = false;
    std::optional<std::vector<std::string>> tasks;  // "/TASKS=" items, "!" kept
    std::vector<std::string> unknown;

    bool quiet() const { return silent || verySilent; }
    // A task runs when no task list was given or the list names it without "!".
    bool taskSelected(const std::string& task) const;
};

SetupSwitches parseSwitches(const std::vector<std::string>& args);

// Exit codes, as the real setups use them.
enum ExitCode : int {
    ExitOk = 0,
    ExitInitFailed = 1,  // no package, a target folder outside the prefix
    ExitCancelled = 2,   // the user cancelled before anything was installed
    ExitInstallFailed = 4,
};

// Where a setup installs: the Windows path it records as "InstallLocation" (as the real
// setups do, "C:\ZENTORA\Qorvel8") and the folder that path maps to in the prefix, by the
// same mapping the installer reads it with.
struct InstallLocation {
    std::string windowsPath;  // drive letter upper case, no trailing backslash
    std::filesystem::path folder;
};

// The install location: "/DIR=" mapped into the prefix; else the location an earlier run of
// this product recorded (Windows form; a Linux path inside the prefix, as older stand-ins
// wrote, is taken too); else the package's default folder. nullopt with a message for the
// user when the folder, the program folder in it or the package's data file lies outside the
// prefix.
std::optional<InstallLocation> resolveInstallLocation(const SetupPayload& payload,
                                                      const SetupSwitches& switches,
                                                      std::string* why);

// The Windows form of a folder inside the prefix's drives (<prefix>/drive_c/A/B ->
// "C:\A\B"); nullopt for any other folder.
std::optional<std::string> windowsPathOf(const std::filesystem::path& folder);

// The uninstall entry of the database server that product setups bring along.
inline constexpr const char* kDbServerKey = "FBDBServer_2_1_is1";
inline constexpr const char* kDbServerDir = "C:\\Program Files\\Firebird\\Firebird_2_1";

struct InstallReport {
    std::filesystem::path programFolder;
    bool dbServerRecorded = false;
};

// Creates the program folder with its files and records the uninstall entry (and, on the
// first run that selects the task, the database server's).
// Every file it writes lies inside the prefix; the uninstall entry's values are written in
// one change, so setups of one product run side by side never leave a mixed entry.
os::Status install(const SetupPayload& payload, const SetupSwitches& switches,
                   const InstallLocation& location, InstallReport* report = nullptr);

// <prefix>/demo-setup.log: one line per run, tab-separated: time, code, version, outcome,
// then every argument exactly as received, each in square brackets.
std::filesystem::path logFile();
void appendLog(const SetupPayload* payload, const std::vector<std::string>& args,
               const std::string& outcome);

}  // namespace qorvel::demo
