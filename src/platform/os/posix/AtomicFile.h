#pragma once

#include <filesystem>
#include <string_view>

#include "platform/os/Status.h"

namespace qorvel::os::posix {

// Writes `bytes` to a temporary file beside `path`, flushes it to disk and renames it over
// `path`: readers see the old or the new content, never a part. The temporary file is removed
// on failure and the old file is left as it was.
Status replaceFileContents(const std::filesystem::path& path, std::string_view bytes);

}  // namespace qorvel::os::posix
