#include "SetupRun.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <fstream>
#include <system_error>

#include "platform/os/Files.h"
#include "platform/os/Registry.h"
#include "platform/os/System.h"

namespace qorvel::demo {

namespace fs = std::filesystem;

namespace {

std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// "/NAME=value" -> value when the switch name matches (any case).
std::optional<std::string> switchValue(const std::string& arg, const std::string& name) {
    const std::string head = name + "=";
    // Only the "/NAME=" head is compared in upper case, and the value keeps its case:
    // "/dir=C:\Work" checked against "/DIR" gives "C:\Work".
    if (arg.size() < head.size() || upper(arg.substr(0, head.size())) != head)
        return std::nullopt;
    return arg.substr(head.size());
}

// A caller that quotes by other rules may leave the quotes on.
std::string unquote(std::string s) {
    // Removes one surrounding pair of double quotes, and only when both ends carry one.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        return s.substr(1, s.size() - 2);
    return s;
}

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::optional<std::string> windowsPathOf(const fs::path& folder) {
    // Taken relative to the prefix, the first component must be a drive folder:
    // <prefix>/drive_d/x/y gives "D:\x\y". A folder outside the prefix starts with "..", and the
    // prefix itself gives ".". The seven-character drive_ check rejects both.
    const fs::path rel = folder.lexically_normal().lexically_relative(os::prefix());
    auto part = rel.begin();
    if (rel.empty() || part == rel.end())
        return std::nullopt;
    const std::string drive = part->string();
    if (drive.size() != 7 || !drive.starts_with("drive_") ||
        !std::isalpha(static_cast<unsigned char>(drive[6])))
        return std::nullopt;
    std::string out =
        std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(drive[6])))) + ":";
    for (++part; part != rel.end(); ++part) {
        const std::string name = part->string();
        if (name.empty() || name == ".")
            continue;
        // A ".." component or a name containing a backslash is refused rather than put into the
        // Windows path.
        if (name == ".." || name.find('\\') != std::string::npos)
            return std::nullopt;
        out += "\\" + name;
    }
    if (out.size() == 2)
        out += "\\";  // the drive's root
    return out;
}

namespace {

std::optional<InstallLocation> mapIntoPrefix(const std::string& windowsPath,
                                             const std::string& what, std::string* why) {
    const fs::path prefix = os::prefix();
    const auto mapped = os::mapWindowsPath(windowsPath);
    if (!mapped) {
        if (why)
            *why = what + "\"" + windowsPath + "\" is not a folder on a drive inside the prefix " +
                   prefix.string() + " (C:\\ maps to " + (prefix / "drive_c").string() + ")";
        return std::nullopt;
    }
    // The mapped folder must also map back to a drive path and lie inside the prefix. The returned
    // windowsPath is therefore always derived from the folder actually used. `what` goes in front
    // of the path in messages.
    const auto windows = windowsPathOf(*mapped);
    if (!os::isInsideFolder(*mapped, prefix) || !windows) {
        if (why)
            *why = what + "\"" + windowsPath + "\" maps to " + mapped->string() +
                   ", outside the prefix " + prefix.string();
        return std::nullopt;
    }
    return InstallLocation{*windows, *mapped};
}

std::string withTrailingBackslash(std::string path) {
    // "C:\A\B" becomes "C:\A\B\"; a path that already ends in a backslash, such as a drive root
    // "C:\", is left alone.
    if (path.empty() || path.back() != '\\')
        path += '\\';
    return path;
}

// Every file the setup writes is checked first: a link placed in the program folder must
// not carry a write out of the prefix either.
os::Status writeText(const fs::path& file, const std::string& text) {
    if (!os::isInsideFolder(file, os::prefix()))
        return os::Status::failure("refusing to write " + file.string() +
                                   ": it lies outside the prefix " + os::prefix().string());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush())
        return os::Status::failure("cannot write " + file.string());
    return os::Status::success();
}

os::Status recordEntry(const std::string& keyName, const std::string& displayName,
                       const std::string& version, const std::string& windowsLocation,
                       const std::string& publisher) {
    std::string why;
    auto key = os::RegKey::create(os::uninstallKeyPath(keyName), &why);
    if (!key)
        return os::Status::failure("cannot record the uninstall entry \"" + keyName + "\": " + why);
    // All four values go in one writeStrings call. A failure to create or write the key is
    // returned with the key name.
    if (auto st = key->writeStrings({{"DisplayName", displayName},
                                     {"DisplayVersion", version},
                                     {"InstallLocation", withTrailingBackslash(windowsLocation)},
                                     {"Publisher", publisher}});
        !st)
        return os::Status::failure("cannot record the uninstall entry \"" + keyName +
                                   "\": " + st.message);
    return os::Status::success();
}

os::Status installDbServer(bool* recorded) {
    *recorded = false;
    // An existing server entry with a DisplayVersion means an earlier setup installed it. Nothing
    // is written, and *recorded stays false.
    if (auto existing = os::RegKey::open(os::uninstallKeyPath(kDbServerKey), os::RegAccess::Read);
        existing && existing->readString("DisplayVersion"))
        return os::Status::success();  // only the first setup brings it
    std::string why;
    const auto folder = mapIntoPrefix(kDbServerDir, "the database server folder ", &why);
    if (!folder)
        return os::Status::failure(why);
    if (auto st = os::forceDirectories(folder->folder); !st)
        return st;
    // The placeholder config file is written before the entry is recorded, so a failed write
    // leaves no server entry.
    if (auto st = writeText(folder->folder / "firebird.conf", "# demo database server\n"); !st)
        return st;
    auto st = recordEntry(kDbServerKey, "Firebird 2.1.7 (Win32)", "2.1.7.18553",
                          folder->windowsPath, "Firebird Project");
    *recorded = st.ok;
    return st;
}

std::string oneLine(std::string s) {
    // Tabs and line breaks become spaces, so a value can neither add a field nor end the log line.
    std::replace_if(
        s.begin(), s.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return s;
}

}  // namespace

bool SetupSwitches::taskSelected(const std::string& task) const {
    // No /TASKS= switch means every task runs. An empty list such as "/TASKS=" is still a list and
    // selects none.
    if (!tasks)
        return true;
    const std::string wanted = upper(task);
    return std::any_of(tasks->begin(), tasks->end(),
                       [&](const std::string& t) { return upper(t) == wanted; });
}

SetupSwitches parseSwitches(const std::vector<std::string>& args) {
    SetupSwitches s;
    for (const std::string& arg : args) {
        // Used for the switches that take no value, so "/silent" counts but "/SILENT=1" ends up in
        // unknown.
        const std::string name = upper(arg);
        if (auto v = switchValue(arg, "/RUN")) {
            // Only FALSE, in any case, turns the program run off; any other value, even an empty
            // one, leaves it on.
            s.runProgram = upper(unquote(*v)) != "FALSE";
        } else if (auto d = switchValue(arg, "/DIR")) {
            s.dir = unquote(*d);
        } else if (auto t = switchValue(arg, "/TASKS")) {
            std::vector<std::string> items;
            std::string list = unquote(*t);
            std::size_t start = 0;
            // Splits at commas and drops empty and blank items: "a, !b,," gives "a" and "!b". The
            // <= bound also visits the piece after a trailing comma.
            while (start <= list.size()) {
                std::size_t end = list.find(',', start);
                if (end == std::string::npos)
                    end = list.size();
                if (std::string item = trimmed(list.substr(start, end - start)); !item.empty())
                    items.push_back(item);
                start = end + 1;
            }
            // A repeated /TASKS= replaces the earlier list, as a later /DIR= or /RUN= does.
            s.tasks = items;
        } else if (name == "/NOCANCEL") {
            s.noCancel = true;
        } else if (name == "/SILENT") {
            s.silent = true;
        } else if (name == "/VERYSILENT") {
            s.verySilent = true;
        } else {
            s.unknown.push_back(arg);
        }
    }
    return s;
}

namespace {

// The program folder (install location + the package's folder) must stay in the prefix too:
// a folder name with ".." or an absolute one would lead the setup out of it; so must the
// package's data file.
std::optional<fs::path> programFolderIn(const SetupPayload& payload, const fs::path& location,
                                        std::string* why) {
    // An absolute folder would replace location in the join, hence the separate is_absolute check;
    // the same holds for the data file below.
    const fs::path folder = payload.folder.empty() ? location : location / payload.folder;
    if (fs::path(payload.folder).is_absolute() || !os::isInsideFolder(folder, os::prefix())) {
        if (why)
            *why = "the package's program folder \"" + payload.folder + "\" leads to " +
                   folder.lexically_normal().string() + ", outside the prefix " +
                   os::prefix().string();
        return std::nullopt;
    }
    if (!payload.dataFile.empty()) {
        const fs::path data = folder / payload.dataFile;
        if (fs::path(payload.dataFile).is_absolute() || !os::isInsideFolder(data, os::prefix())) {
            if (why)
                *why = "the package's data file \"" + payload.dataFile + "\" leads to " +
                       data.lexically_normal().string() + ", outside the prefix " +
                       os::prefix().string();
            return std::nullopt;
        }
    }
    return folder;
}

std::optional<InstallLocation> installLocation(const SetupPayload& payload,
                                               const SetupSwitches& switches, std::string* why) {
    if (switches.dir)
        return mapIntoPrefix(*switches.dir, "/DIR=", why);
    // An update goes where the earlier version was installed.
    if (auto key =
            os::RegKey::open(os::uninstallKeyPath(payload.uninstallKey), os::RegAccess::Read)) {
        // An absent or empty InstallLocation falls through to the default folder.
        if (auto recorded = key->readString("InstallLocation"); recorded && !recorded->empty()) {
            // A recorded value the mapping accepts is treated as a Windows path. Otherwise it is
            // taken as a host path, normalised, and it must lie inside the prefix and on one of
            // its drives.
            if (os::mapWindowsPath(*recorded))
                return mapIntoPrefix(*recorded, "the recorded install location ", why);
            const fs::path location = fs::path(*recorded).lexically_normal();
            const auto windows = windowsPathOf(location);
            if (!windows || !os::isInsideFolder(location, os::prefix())) {
                if (why)
                    *why = "the recorded install location " + *recorded +
                           " lies outside the prefix " + os::prefix().string();
                return std::nullopt;
            }
            return InstallLocation{*windows, location};
        }
    }
    return mapIntoPrefix(payload.defaultDir, "the default folder ", why);
}

}  // namespace

std::optional<InstallLocation> resolveInstallLocation(const SetupPayload& payload,
                                                      const SetupSwitches& switches,
                                                      std::string* why) {
    auto location = installLocation(payload, switches, why);
    // The program folder and data file are checked here as well, so a bad package fails before
    // anything is written.
    if (location && !programFolderIn(payload, location->folder, why))
        return std::nullopt;
    return location;
}

os::Status install(const SetupPayload& payload, const SetupSwitches& switches,
                   const InstallLocation& location, InstallReport* report) {
    std::string why;
    // install repeats the check itself, so the check holds for a location from any caller.
    const auto checked = programFolderIn(payload, location.folder, &why);
    if (!checked)
        return os::Status::failure(why);
    const fs::path programFolder = *checked;
    if (auto st = os::forceDirectories(programFolder); !st)
        return os::Status::failure("cannot create " + programFolder.string() + ": " + st.message);
    if (auto st =
            writeText(programFolder / "program.txt",
                      payload.displayName + "\r\n" + payload.code + " " + payload.version + "\r\n");
        !st)
        return st;
    // The data file is written only when absent, so an update keeps the existing one while
    // program.txt is rewritten on each run.
    if (!payload.dataFile.empty() && !fs::exists(programFolder / payload.dataFile)) {
        if (auto st = writeText(programFolder / payload.dataFile,
                                "data of " + payload.displayName + " " + payload.version + "\r\n");
            !st)
            return st;
    }
    // The entry is recorded after the files, so a failed file write records no new entry.
    if (auto st = recordEntry(payload.uninstallKey, payload.displayName, payload.version,
                              location.windowsPath, "ZENTORA");
        !st)
        return st;

    bool db = false;
    // The server is handled only when the package offers the task and the switches select it; a
    // failure there fails the whole install.
    if (payload.dbServerTask && switches.taskSelected("fbserver")) {
        if (auto st = installDbServer(&db); !st)
            return st;
    }
    if (report) {
        report->programFolder = programFolder;
        report->dbServerRecorded = db;
    }
    return os::Status::success();
}

fs::path logFile() {
    return os::prefix() / "demo-setup.log";
}

void appendLog(const SetupPayload* payload, const std::vector<std::string>& args,
               const std::string& outcome) {
    // If the local time cannot be had, the time field stays "-".
    char stamp[32] = "-";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local))
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);

    std::string line = std::string(stamp) + "\t" + (payload ? payload->code : "-") + "\t" +
                       (payload ? payload->version : "-") + "\t" + oneLine(outcome) + "\t";
    for (std::size_t i = 0; i < args.size(); ++i)
        line += (i ? " [" : "[") + oneLine(args[i]) + "]";
    line += "\n";

    std::error_code ec;
    // The prefix folder is created so the log can be opened on a fresh prefix. Failures here and
    // in open or write are ignored, so logging never changes a run's outcome.
    fs::create_directories(os::prefix(), ec);
    // One write with O_APPEND keeps lines whole when setups run side by side.
    const int fd = ::open(logFile().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    [[maybe_unused]] const auto written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

}  // namespace qorvel::demo
