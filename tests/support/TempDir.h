#pragma once

#include <filesystem>
#include <string>

#include "support/ScopedEnv.h"

namespace qorvel::test {

// A fresh folder under the system's temporary folder, removed with its content at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Points the registry stand-in and the prefix at a temporary folder for one test and puts
// the environment back afterwards.
class ScopedPrefix {
public:
    ScopedPrefix();
    ~ScopedPrefix();
    ScopedPrefix(const ScopedPrefix&) = delete;
    ScopedPrefix& operator=(const ScopedPrefix&) = delete;

    const std::filesystem::path& path() const { return dir_.path(); }
    std::filesystem::path registryFile() const { return dir_.path() / "registry.reg"; }

private:
    TempDir dir_;
    ScopedEnv prefixEnv_, registryEnv_;
};

std::string readFile(const std::filesystem::path& path);
// The argv-recording child program, as a path this system's programs can start.
std::string argvEcho();
void writeFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace qorvel::test
