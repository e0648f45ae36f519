#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/os/Status.h"

namespace qorvel::os {

namespace fs = std::filesystem;

bool fileExists(const fs::path& path);       // a regular file (or a link to one)
bool directoryExists(const fs::path& path);  // a folder (or a link to one)

// True when `path` is `folder` or lies below it once links and ".." are resolved; what a
// tool that writes or serves files on someone's behalf checks first.
bool isInsideFolder(const fs::path& path, const fs::path& folder);

// Creates the folder and every missing parent. True when the folder exists afterwards.
Status forceDirectories(const fs::path& path);

// Deletes the folder with its whole content, first making every entry writable (Windows:
// resetting attributes to normal). Links are removed, never followed.
Status deleteDirectoryTree(const fs::path& path);

// Copies `source` with its whole content into `targetParent`, so that it lands as
// targetParent/<name of source>; same-named files there are replaced, others are kept.
Status copyFolderInto(const fs::path& source, const fs::path& targetParent);

// Replaces `path` with `text` (UTF-8) encoded in the ANSI code page, no byte-order mark.
// Characters the code page lacks become '?'. Written through a temporary file and renamed.
Status writeAnsiTextFile(const fs::path& path, std::string_view text);

}  // namespace qorvel::os
