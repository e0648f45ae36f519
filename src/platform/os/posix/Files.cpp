/*
 * Wraps POSIX file calls: bounded reads of regular files; creating, reopening, replacing and
 * appending files; folder creation, rights and removal; a positional input file; and a
 * cross-process update lock. Most functions open first, often with O_NOFOLLOW and O_NONBLOCK, then
 * check the type on the open descriptor with fstat, so what is checked is what is used. Failures
 * come back as "path: reason" text, in a why string or a failed Status. Descriptors returned as
 * int belong to the caller.
 */
#include "platform/os/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// A missing file is not refused: the FileRead comes back in its default state with no reason.
// Other failures set Refused and a reason.
FileRead readRegularFile(const fs::path& path, std::uintmax_t maxBytes) {
    FileRead result;
    auto refuse = [&](const std::string& what) {
        result.state = FileRead::State::Refused;
        result.why = path.string() + ": " + what;
        return result;
    };
    // Non-blocking, so opening a FIFO never waits for a writer; the type is checked on the
    // opened file, so nothing can be swapped in between.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT)
            return result;
        return refuse(std::strerror(errno));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return refuse(std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        return refuse("a folder, not a file");
    if (!S_ISREG(st.st_mode))
        return refuse("not a regular file");
    if (static_cast<std::uintmax_t>(st.st_size) > maxBytes)
        return refuse("larger than " + sizeLimitText(maxBytes));
    // The buffer starts at the size fstat gave and grows by 4096 only when it is full, so the end
    // is found by a zero read rather than by the stat size. Example with maxBytes 10: a 10-byte
    // file fills the buffer, which grows to 4106; the next read returns 0 and 10 bytes are kept.
    // Had the file grown to 15 bytes, done would be 15 and the check after the loop refuses it.
    result.bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    // A file that grows while it is read is cut at the limit and refused.
    for (;;) {
        if (done == result.bytes.size()) {
            // Growth stops once done is past the limit, so a file that keeps growing costs at most
            // the limit plus 4096 bytes of memory.
            if (done > maxBytes)
                return refuse("larger than " + sizeLimitText(maxBytes));
            result.bytes.resize(done + 4096);
        }
        const ssize_t n = ::read(fd, result.bytes.data() + done, result.bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return refuse(std::strerror(errno));
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    result.bytes.resize(done);
    if (done > maxBytes)
        return refuse("larger than " + sizeLimitText(maxBytes));
    result.state = FileRead::State::Read;
    return result;
}

// Removes whatever stands under the name, then creates the file with O_EXCL and O_NOFOLLOW, so a
// file or link that appears in between makes the open fail instead of being written through.
// Returns the descriptor, or -1 with why set.
int createNewFile(const fs::path& path, std::string& why) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        why = path.string() + ": " + std::strerror(errno);
        return -1;
    }
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) {
        why = path.string() + ": " + std::strerror(errno);
    }
    return fd;
}

// Reopens a kept file for reading and writing only if it is a regular file with a single name and
// exactly expectedSize bytes. O_NONBLOCK is then cleared so later I/O blocks normally. On refusal
// the descriptor is closed and -1 is returned with why set.
int openKeptFile(const fs::path& path, std::uint64_t expectedSize, std::string& why) {
    auto refuse = [&](const std::string& what) {
        why = path.string() + ": " + what;
        return -1;
    };
    // Non-blocking, so that a FIFO planted there never waits for a writer.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return refuse(errno == ELOOP ? "a link, not a file" : std::strerror(errno));
    struct stat st {};
    std::string wrong;
    if (::fstat(fd, &st) != 0)
        wrong = std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        wrong = "not a regular file";
    else if (st.st_nlink != 1)
        wrong = "has other names (hard links)";
    else if (static_cast<std::uint64_t>(st.st_size) != expectedSize)
        wrong =
            "holds " + std::to_string(st.st_size) + " bytes, not " + std::to_string(expectedSize);
    else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        wrong = std::strerror(errno);
    if (!wrong.empty()) {
        ::close(fd);
        return refuse(wrong);
    }
    return fd;
}

// Uses the same hidden-temporary-then-rename pattern as posix::replaceFileContents, so readers see
// either the old content or the new; the temporary file is removed on any failure.
Status replaceFile(const fs::path& path, std::string_view bytes) {
    const fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    std::string tmp = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return Status::failure("cannot write " + path.string() + ": " + std::strerror(errno));
    // Not flushed to the disk: that would wait for every file written before it, and what a
    // crash loses here is only read back as "no such file".
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const std::string reason = std::strerror(errno);
            ::close(fd);
            ::unlink(tmp.c_str());
            return Status::failure("cannot write " + path.string() + ": " + reason);
        }
        done += static_cast<size_t>(n);
    }
    // close is checked because a delayed write error can surface there. If close or rename fails,
    // the old file stays as it was.
    if (::close(fd) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        ::unlink(tmp.c_str());
        return Status::failure("cannot write " + path.string() + ": " + reason);
    }
    return Status::success();
}

// Opens a regular file for positional reads and records its size from fstat at open time. On
// refusal it returns null and fills why only when why is given.
std::unique_ptr<InputFile> InputFile::open(const fs::path& path, std::string* why) {
    auto refuse = [&](const std::string& what) {
        if (why != nullptr)
            *why = path.string() + ": " + what;
        return nullptr;
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return refuse(std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const std::string what =
            S_ISDIR(st.st_mode) ? "a folder, not a file" : "not a regular file";
        ::close(fd);
        return refuse(what);
    }
    return std::unique_ptr<InputFile>(new InputFile(fd, st.st_size));
}

// Wraps a duplicate of a descriptor the caller keeps, so the caller's descriptor and the new
// InputFile close independently.
std::unique_ptr<InputFile> InputFile::reopen(int fd, std::string* why) {
    // A duplicate shares the offset, but reads go through pread and never use it.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    struct stat st {};
    if (copy < 0 || ::fstat(copy, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (why != nullptr)
            *why = copy < 0 ? std::strerror(errno) : "not a regular file";
        if (copy >= 0)
            ::close(copy);
        return nullptr;
    }
    return std::unique_ptr<InputFile>(new InputFile(copy, st.st_size));
}

InputFile::~InputFile() {
    ::close(static_cast<int>(handle_));
}

// Reads at position_ with pread, at most 1 GiB per call: a 3 GiB request returns no more than 1
// GiB, so callers loop. Returns the byte count, 0 at end of file or -1 on error, and advances
// position_ only by the bytes read.
std::int64_t InputFile::read(void* buffer, std::uint64_t count) {
    for (;;) {
        const ssize_t n = ::pread(static_cast<int>(handle_), buffer,
                                  static_cast<size_t>(std::min<std::uint64_t>(count, 1u << 30)),
                                  static_cast<off_t>(position_));
        if (n < 0 && errno == EINTR)
            continue;
        if (n > 0)
            position_ += n;
        return n;
    }
}

// Only negative offsets are refused; a position past the end makes later reads return 0.
bool InputFile::seek(std::int64_t offset) {
    if (offset < 0)
        return false;
    position_ = offset;
    return true;
}

// Makes sure a real folder, not a link, stands at path. lstat does not follow links, and anything
// else found there is unlinked. EEXIST from mkdir is accepted because another process may create
// the folder at the same moment; the second lstat then decides.
Status makeOwnFolder(const fs::path& path) {
    auto failed = [&](const char* what) {
        return Status::failure(std::string(what) + " " + path.string() + ": " +
                               std::strerror(errno));
    };
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return Status::success();
        if (::unlink(path.c_str()) != 0)
            return failed("cannot remove what stands at");
    } else if (errno != ENOENT) {
        return failed("cannot look at");
    }
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        return failed("cannot create the folder");
    // Whatever another process put there meanwhile is not taken for ours.
    if (::lstat(path.c_str(), &st) != 0)
        return failed("cannot look at");
    if (!S_ISDIR(st.st_mode))
        return Status::failure("not a folder of ours: " + path.string());
    return Status::success();
}

namespace {

// Why an open with O_NOFOLLOW failed, from errno: a link is named as such.
Status cannotOpen(const fs::path& path) {
    return Status::failure(
        "cannot open " + path.string() + ": " +
        (errno == ELOOP ? std::string("a link, not a file") : std::string(std::strerror(errno))));
}

}  // namespace

// Sets 0755 on a folder or 0644 on a file through the opened descriptor, so a link is refused
// rather than followed.
Status makeReadableByAll(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return cannotOpen(path);
    struct stat st {};
    std::string wrong;
    if (::fstat(fd, &st) != 0)
        wrong = std::strerror(errno);
    else if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        wrong = "neither a file nor a folder";
    else if (::fchmod(fd, S_ISDIR(st.st_mode) ? 0755 : 0644) != 0)
        wrong = std::strerror(errno);
    ::close(fd);
    if (!wrong.empty())
        return Status::failure("cannot change the rights of " + path.string() + ": " + wrong);
    return Status::success();
}

// Creates the file if it is missing; O_APPEND puts each write at the current end even if another
// writer appends meanwhile.
Status appendToFile(const fs::path& path, std::string_view bytes) {
    const int fd = ::open(
        path.c_str(),
        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0)
        return cannotOpen(path);
    struct stat st {};
    std::string wrong;
    if (::fstat(fd, &st) != 0)
        wrong = std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        wrong = "not a regular file";
    for (size_t done = 0; wrong.empty() && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            wrong = std::strerror(errno);
        else
            done += static_cast<size_t>(n);
    }
    ::close(fd);
    if (!wrong.empty())
        return Status::failure("cannot append to " + path.string() + ": " + wrong);
    return Status::success();
}

Status deleteDirectoryTree(const fs::path& path) {
    std::error_code ec;
    // A link to a folder is refused, so its target is never emptied.
    if (!fs::is_directory(fs::symlink_status(path, ec)))
        return Status::failure("not a folder: " + path.string());
    // A read-only folder keeps its entries; make everything writable first.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    // Each folder is made readable and searchable in the loop body before increment descends into
    // it. Links are skipped so their targets keep their rights. An iteration error ends the loop
    // and is cleared, leaving remove_all to report whatever still fails.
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
    // Example: "a/b/" has an empty filename, so src becomes "a/b" and the target is
    // targetParent/b.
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
    // Refuses when the target lies inside the source, as with /x/a copied into /x/a/sub to give
    // /x/a/sub/a. Every component of the source path then prefixes the target path, and copying
    // would descend into its own output.
    if (std::mismatch(from.begin(), from.end(), to.begin(), to.end()).first == from.end())
        return Status::failure("cannot copy the folder " + source.string() + " into itself");
    fs::create_directories(target, ec);
    ec.clear();
    // Links are copied as links, and existing files in the target are overwritten. An error from
    // create_directories is ignored and left for copy to report.
    fs::copy(src, target,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing |
                 fs::copy_options::copy_symlinks,
             ec);
    if (ec)
        return Status::failure(describe("cannot copy the folder", source, ec));
    return Status::success();
}

Status writeAnsiTextFile(const fs::path& path, std::string_view text) {
    // Encodes through the ANSI code page, so characters the page lacks are written as '?', then
    // replaces the file durably with its old mode kept.
    return posix::replaceFileContents(path, encodeAnsi(text));
}

std::unique_ptr<FileUpdateLock> FileUpdateLock::acquire(const fs::path& file, int waitMs,
                                                        std::string& why) {
    fs::path lockPath = file;
    lockPath += ".lock";
    const std::string prefix = "cannot lock " + file.string() + ": ";
    // Polled, so that a holder that hangs costs a bounded wait, never a hung program.
    for (int waited = 0;; waited += 10) {
        const int fd =
            ::open(lockPath.c_str(),
                   O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
        if (fd < 0) {
            why = prefix + lockPath.string() + ": " + std::strerror(errno);
            return nullptr;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            why = prefix + lockPath.string() + " is not a regular file";
            return nullptr;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The holder before removes the name as it lets go: only a lock on the file that
            // still stands under the name counts.
            struct stat named {};
            if (::lstat(lockPath.c_str(), &named) == 0 && named.st_ino == opened.st_ino &&
                named.st_dev == opened.st_dev)
                return std::unique_ptr<FileUpdateLock>(new FileUpdateLock(fd, lockPath.string()));
            ::close(fd);
            // The locked file was unlinked by its previous holder, so the name is opened afresh at
            // once with no sleep.
            continue;
        }
        const int error = errno;
        ::close(fd);
        // EINTR counts as busy and is retried; any other flock error ends the wait.
        if (error != EWOULDBLOCK && error != EINTR) {
            why = prefix + std::strerror(error);
            return nullptr;
        }
        if (waited >= waitMs) {
            why = prefix + "another program holds it";
            return nullptr;
        }
        ::usleep(10000);
    }
}

FileUpdateLock::~FileUpdateLock() {
    // Removed while still held, so that nobody takes the lock on a name about to go.
    ::unlink(path_.c_str());
    ::close(static_cast<int>(handle_));
}

}  // namespace qorvel::os
