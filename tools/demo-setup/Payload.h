#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/Status.h"

// What one demo package installs. The stand-in setup program carries it appended to its own
// executable, as self-extracting setups carry their archive, so one binary serves every
// package.
namespace qorvel::demo {

struct SetupPayload {
    std::string code;          // product code, e.g. QER8
    std::string version;       // recorded as DisplayVersion
    std::string uninstallKey;  // uninstall key name, e.g. "ZENTORA Qorvel ERP 8_is1"
    std::string folder;        // program sub-folder inside the install location; may be empty
    std::string displayName;
    std::string defaultDir = "C:\\ZENTORA\\Qorvel8";  // used without /DIR= and earlier install
    bool dbServerTask = true;  // offers the "fbserver" task (the database server)
    std::string dataFile;      // written once and never replaced: stands in for user data
};

// "name=value" lines. Values are single lines; parse fails on a missing code or key.
std::string serializePayload(const SetupPayload& payload);
std::optional<SetupPayload> parsePayload(std::string_view text, std::string* why = nullptr);

// Copies `program` (without any payload it already carries) to `target` with `payload`
// appended, and makes the copy executable.
os::Status writePackage(const std::filesystem::path& program, const SetupPayload& payload,
                        const std::filesystem::path& target);

// The payload appended to `executable`. nullopt when there is none (`why` says so) or it is
// damaged.
std::optional<SetupPayload> readPackage(const std::filesystem::path& executable,
                                        std::string* why = nullptr);

}  // namespace qorvel::demo
