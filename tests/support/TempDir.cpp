/*
 * Implements the tests' temporary folders, the environment scope for a prefix, and whole-file
 * reads and writes that throw on failure.
 */
#include "support/TempDir.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace qorvel::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::random_device random;
    // create_directory fails on a name that already exists, so a random collision just tries
    // another; after 100 misses it throws.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate =
            fs::temp_directory_path() / ("qorvel-test-" + std::to_string(random()));
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // Entries a test made read-only must not survive the run.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Owner rights are added so remove_all can enter and delete read-only folders; links are
        // skipped so that no target outside the folder is changed.
        if (!it->is_symlink())
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

std::string argvEcho() {
    std::string path = QORVEL_ARGV_ECHO;
#ifdef _WIN32
    // Built on the host: under wine its Unix path lives on drive Z.
    if (!path.empty() && path.front() == '/') {
        for (char& c : path)
            if (c == '/')
                c = '\\';
        // For example, /opt/echo becomes Z:\opt\echo.
        path = "Z:" + path;
    }
#endif
    return path;
}

// dir_ is declared before the two ScopedEnv members, so its path exists when QORVEL_PREFIX is set;
// QORVEL_REGISTRY is removed for the scope.
ScopedPrefix::ScopedPrefix()
    : prefixEnv_("QORVEL_PREFIX", dir_.path().string()),
      registryEnv_("QORVEL_REGISTRY", std::nullopt) {}

ScopedPrefix::~ScopedPrefix() = default;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const fs::path& path, const std::string& bytes) {
    // Missing parent folders are made first, and any old content is truncated.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

}  // namespace qorvel::test
