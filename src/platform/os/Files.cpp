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

Status forceDirectories(const fs::path& path) {
    if (path.empty())
        return Status::failure("no folder given");
    std::error_code ec;
    fs::create_directories(path, ec);
    if (directoryExists(path))
        return Status::success();
    return Status::failure("cannot create the folder " + path.string() + ": " + ec.message());
}

}  // namespace qorvel::os
