/*
 * Turns a seed description into ordered steps and runs them. readSeedFile maps each INI section,
 * in file order, to a SeedStep with defaults filled in. seedPrefix builds each step's package with
 * writePackage, runs it with the step's switches and waits before starting the next, so later
 * setups see what earlier ones recorded.
 */
#include "PrefixSeed.h"

#include "DemoIni.h"
#include "platform/os/Process.h"

namespace qorvel::demo {

namespace fs = std::filesystem;

std::optional<std::vector<SeedStep>> readSeedFile(const fs::path& file, std::string* why) {
    auto sections = readIniFile(file, why);
    if (!sections)
        return std::nullopt;
    std::vector<SeedStep> steps;
    for (const IniSection& s : *sections) {
        SeedStep step;
        step.name = s.name;
        // IniSection::value returns the first value of a repeated name. A missing display falls
        // back to the code, and a missing defaultdir to the struct default.
        step.payload.code = s.value("code");
        step.payload.version = s.value("version");
        step.payload.uninstallKey = s.value("key");
        step.payload.folder = s.value("folder");
        step.payload.displayName = s.value("display", step.payload.code);
        step.payload.defaultDir = s.value("defaultdir", step.payload.defaultDir);
        // fbserver defaults to on; any value other than exactly "1" turns it off.
        step.payload.dbServerTask = s.value("fbserver", "1") == "1";
        step.payload.dataFile = s.value("data");
        step.switches = s.value("switches");
        // Unlike parsePayload, this also requires a version; one bad section fails the whole file.
        if (step.payload.code.empty() || step.payload.uninstallKey.empty() ||
            step.payload.version.empty()) {
            if (why)
                *why = file.string() + ", [" + s.name + "]: code, version and key are required";
            return std::nullopt;
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

os::Status seedPrefix(const fs::path& setupProgram, const std::vector<SeedStep>& steps,
                      const fs::path& workFolder,
                      const std::function<void(const std::string&)>& say) {
    for (const SeedStep& step : steps) {
        // Steps with the same code reuse one file name; they run one at a time, so the names do
        // not clash.
        const fs::path package = workFolder / (step.payload.code + "-seed-setup.exe");
        if (auto st = writePackage(setupProgram, step.payload, package); !st)
            return st;
        if (say)
            say("  " + step.name + ": " + step.payload.code + " " + step.payload.version + " " +
                step.switches);
        os::ShellRequest request;
        request.file = package.string();
        request.parameters = step.switches;
        const os::RunResult run = os::runAndWait(request, {});
        std::error_code ec;
        // The package is deleted before the outcome is checked, so it is gone whether the run
        // failed or not.
        fs::remove(package, ec);
        if (!run.started)
            return os::Status::failure(step.name + ": " + run.error);
        if (run.exitCode != 0)
            return os::Status::failure(step.name + ": the setup ended with exit code " +
                                       std::to_string(run.exitCode) + " (see " +
                                       "demo-setup.log in the prefix)");
    }
    return os::Status::success();
}

}  // namespace qorvel::demo
