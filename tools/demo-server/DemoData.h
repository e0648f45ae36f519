#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Payload.h"

// The demo's products: the catalogue as the maker's server publishes it, and the packages
// built from the description files of the demo folder.
namespace qorvel::demo {

// A catalogue line's value, read as the installer reads it: pairs separated by ",", the key
// before the first "=", matched without regard to ASCII case; the first occurrence counts.
std::string catalogueValue(std::string_view line, std::string_view key);

struct PublishedPackage {
    std::string code;
    std::string version;
    bool zip = false;            // a zip archive holding the setup program, else the program
    std::string setupFile;       // SETUP of the catalogue
    std::string webPath;         // where the web server serves it, e.g. /programlar/paketler/x.zip
    std::filesystem::path file;  // the package in the data folder
    std::filesystem::path controlPanelFile;  // the setup program the control panel hands out
    std::string sha256;                      // of `file`, lower-case hex
    SetupPayload payload;
};

struct DemoData {
    std::vector<std::string> catalogueLines;  // UTF-8, in order, as published
    std::vector<PublishedPackage> packages;   // in the order of packages.ini

    const PublishedPackage* find(std::string_view code) const;
    // The catalogue line whose KODU is `code`, or nullptr.
    const std::string* catalogueLine(std::string_view code) const;
};

struct BuildOptions {
    std::filesystem::path demoFolder;                     // catalogue.txt, packages.ini
    std::filesystem::path dataFolder;                     // packages are written below it
    std::filesystem::path setupProgram;                   // qorvel-demo-setup
    std::map<std::string, std::string> versionOverrides;  // code -> version to publish
};

// Reads the description files and writes every package into the data folder:
// programlar/paketler/ (web packages) and kontrolpanel/ (setup programs).
std::optional<DemoData> buildDemoData(const BuildOptions& options, std::string* why);

// Packs `setupProgram` as `entryName` into a new zip archive `zipFile`, with a small text entry
// beside it (which the installer must not extract).
os::Status writeZipPackage(const std::filesystem::path& setupProgram, const std::string& entryName,
                           const std::filesystem::path& zipFile);

}  // namespace qorvel::demo
