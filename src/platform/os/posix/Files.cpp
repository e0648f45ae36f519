#include "platform/os/Files.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "platform/os/CodePage.h"
#include "platform/os/posix/AtomicFile.h"

namespace qorvel::os {

namespace {
std::string describe(const std::string& what, const fs::path& path, const std::error_code& ec) {
    return what + " " + path.string() + ": " + ec.message();
}
}  // namespace

Status deleteDirectoryTree(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(path, ec)))
        return Status::failure("not a folder: " + path.string());
    // A read-only folder keeps its entries; make everything writable first.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(path, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code ignored;
        if (!it->is_symlink(ignored))
            fs::permissions(
                it->path(),
                fs::perms::owner_read | fs::perms::owner_write |
                    (it->is_directory(ignored) ? fs::perms::owner_exec : fs::perms::none),
                fs::perm_options::add, ignored);
    }
    ec.clear();
    fs::remove_all(path, ec);
    if (ec)
        return Status::failure(describe("cannot delete the folder", path, ec));
    return Status::success();
}

Status copyFolderInto(const fs::path& source, const fs::path& targetParent) {
    fs::path src = source;
    if (!src.has_filename())
        src = src.parent_path();  // "dir/" names the folder "dir"
    if (!directoryExists(src))
        return Status::failure("no such folder: " + source.string());
    const fs::path target = targetParent / src.filename();
    std::error_code ec;
    if (fs::equivalent(src, target, ec))
        return Status::success();  // copying a folder onto itself changes nothing
    const fs::path from = fs::weakly_canonical(src, ec);
    const fs::path to = fs::weakly_canonical(target, ec);
    if (std::mismatch(from.begin(), from.end(), to.begin(), to.end()).first == from.end())
        return Status::failure("cannot copy the folder " + source.string() + " into itself");
    fs::create_directories(target, ec);
    ec.clear();
    fs::copy(src, target,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing |
                 fs::copy_options::copy_symlinks,
             ec);
    if (ec)
        return Status::failure(describe("cannot copy the folder", source, ec));
    return Status::success();
}

Status writeAnsiTextFile(const fs::path& path, std::string_view text) {
    return posix::replaceFileContents(path, encodeAnsi(text));
}

}  // namespace qorvel::os
