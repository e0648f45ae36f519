#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Payload.h"
#include "platform/os/Status.h"

// Prepares a demo prefix the way a machine gets its state: by running earlier setups.
// Each step is one package of the stand-in setup, run with its own switches.
namespace qorvel::demo {

struct SeedStep {
    std::string name;  // the section name, for messages
    SetupPayload payload;
    std::string switches;  // one command line, split by the Windows rules
};

// Sections of an INI file: code, version, key, folder, display, defaultdir, fbserver
// ("0" or "1"), data, switches.
std::optional<std::vector<SeedStep>> readSeedFile(const std::filesystem::path& file,
                                                  std::string* why);

// Builds every step's package from `setupProgram` into `workFolder` and runs it in order,
// waiting for each; stops at the first step that does not exit with 0.
os::Status seedPrefix(const std::filesystem::path& setupProgram, const std::vector<SeedStep>& steps,
                      const std::filesystem::path& workFolder,
                      const std::function<void(const std::string&)>& say = {});

}  // namespace qorvel::demo
