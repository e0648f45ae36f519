/*
 * Replaces a file's contents durably. The bytes go to a hidden temporary file in the same folder,
 * which takes the old file's permission bits, is written in full, flushed with fsync and closed,
 * then renamed over the target. Any failure closes and unlinks the temporary file and returns a
 * failure Status naming the path.
 */
#include "platform/os/posix/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace qorvel::os::posix {

Status replaceFileContents(const std::filesystem::path& path, std::string_view bytes) {
    const std::filesystem::path dir =
        path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    // The temporary file sits in the target's folder so the final rename stays within one
    // filesystem; mkostemp replaces the six X's with a unique suffix.
    std::string tmp = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return Status::failure("cannot write " + path.string() + ": " + std::strerror(errno));

    auto fail = [&](const char* what) {
        // errno is saved first because close and unlink may overwrite it.
        const std::string reason = std::strerror(errno);
        ::close(fd);
        ::unlink(tmp.c_str());
        return Status::failure(std::string(what) + " " + path.string() + ": " + reason);
    };

    // Keep the mode of the file being replaced; a new file gets the usual 0644.
    struct stat st {};
    const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    if (::fchmod(fd, mode) != 0)
        return fail("cannot write");
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail("cannot write");
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0)
        return fail("cannot write");
    if (::close(fd) != 0) {
        const std::string reason = std::strerror(errno);
        ::unlink(tmp.c_str());
        return Status::failure("cannot write " + path.string() + ": " + reason);
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        ::unlink(tmp.c_str());
        return Status::failure("cannot replace " + path.string() + ": " + reason);
    }
    return Status::success();
}

}  // namespace qorvel::os::posix
