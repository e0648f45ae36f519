/*
 * Folder helpers built on the error_code overloads of std::filesystem, so none of them throws and
 * a failed query reads as false.
 */
#include "platform/os/Files.h"

#include <system_error>

// The parts of the folder operations that the standard library does the same way everywhere.
namespace qorvel::os {

bool fileExists(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool directoryExists(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool isInsideFolder(const fs::path& path, const fs::path& folder) {
    std::error_code ec1, ec2;
    const fs::path p = fs::weakly_canonical(path, ec1);
    const fs::path f = fs::weakly_canonical(folder, ec2);
    if (ec1 || ec2)
        return false;
    const fs::path rel = p.lexically_relative(f);
    // An empty result means no relative path exists, as across roots, and a leading ".." means
    // outside. The folder itself gives "." and so counts as inside.
    return !rel.empty() && *rel.begin() != "..";
}

std::string sizeLimitText(std::uintmax_t bytes) {
    // Takes the largest unit that divides exactly: 3145728 gives "3 MiB", but 1536 gives "1536
    // bytes".
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return std::to_string(bytes / (1024 * 1024)) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0)
        return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes) + " bytes";
}

Status forceDirectories(const fs::path& path) {
    if (path.empty())
        return Status::failure("no folder given");
    std::error_code ec;
    fs::create_directories(path, ec);
    // Judged by the result, not by ec, so a folder that was already there counts as made.
    if (directoryExists(path))
        return Status::success();
    return Status::failure("cannot create the folder " + path.string() + ": " + ec.message());
}

}  // namespace qorvel::os
