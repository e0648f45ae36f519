#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/os/Status.h"

namespace qorvel::os {

namespace fs = std::filesystem;

bool fileExists(const fs::path& path);       // a regular file (or a link to one)
bool directoryExists(const fs::path& path);  // a folder (or a link to one)

// True when `path` is `folder` or lies below it once links and ".." are resolved; what a
// tool that writes or serves files on someone's behalf checks first.
bool isInsideFolder(const fs::path& path, const fs::path& folder);

// What readRegularFile found: the bytes, no file at all, or a reason it was not read.
struct FileRead {
    enum class State { Read, Missing, Refused };
    State state = State::Missing;
    std::string bytes;
    std::string why;  // for Refused: what was wrong, naming the file
};

// Reads a regular file (or a link to one) of at most `maxBytes`. A folder, a FIFO, a device,
// a file without read right or one that is larger is Refused with the reason; nothing here
// ever waits for a writer or reads without end.
FileRead readRegularFile(const fs::path& path, std::uintmax_t maxBytes);

// A regular file opened for reading by its name as the system spells it (UTF-16 on Windows).
// C libraries read through it, so none of them ever takes a file name in a narrow code page.
class InputFile {
public:
    // Null, with the reason in `why`, when the file cannot be opened or is no regular file.
    static std::unique_ptr<InputFile> open(const fs::path& path, std::string* why);

    // A reader of the file behind `fd`, a descriptor this process holds, with a position of
    // its own: reading never moves where `fd` writes. Null, with the reason in `why`, when none
    // can be had.
    static std::unique_ptr<InputFile> reopen(int fd, std::string* why);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Reads up to `count` bytes at the current position: the count read, 0 at the end, -1
    // on an error.
    std::int64_t read(void* buffer, std::uint64_t count);
    // Moves to `offset` from the start; false when it is negative.
    bool seek(std::int64_t offset);
    std::int64_t position() const { return position_; }
    std::int64_t size() const { return size_; }

private:
    InputFile(std::intptr_t handle, std::int64_t size) : handle_(handle), size_(size) {}
    std::intptr_t handle_;  // a descriptor, or a Windows file handle
    std::int64_t size_;
    std::int64_t position_ = 0;
};

// "16 MiB", "512 KiB" or "100 bytes", for messages about size limits.
std::string sizeLimitText(std::uintmax_t bytes);

// Makes `path` afresh for writing and returns its C file descriptor (Windows: CreateFileW
// with CREATE_NEW, then _open_osfhandle). Whatever stands under the name, a link included,
// is first removed as a name and never followed, so no write lands behind a planted link.
// -1 with the reason in `why` when the file cannot be made.
int createNewFile(const fs::path& path, std::string& why);

// Opens a file that an earlier run left, for reading and writing from its start, by its own
// name only: a link (symbolic or, by its link count, hard), a folder, a device or a file of
// any other size than `expectedSize` is refused, so nothing is ever continued behind a name
// planted there. -1 with the reason in `why` when it is refused or cannot be opened.
int openKeptFile(const fs::path& path, std::uint64_t expectedSize, std::string& why);

// Replaces `path` with `bytes` through a temporary file made afresh beside it and renamed
// over the name: a link standing there is replaced, never written through. Not flushed to
// the disk: for small records whose loss in a crash costs nothing but a fresh start.
Status replaceFile(const fs::path& path, std::string_view bytes);

// An exclusive lock among processes on `file`, taken on `file` + ".lock" beside it, so that it
// holds while `file` itself is replaced by a rename. The lock file is opened without following
// a link; it is removed when the lock ends (Windows: it stays). Held until destroyed; a
// process that dies drops it.
class FileUpdateLock {
public:
    // Null, with the reason in `why`, when the lock is not had within `waitMs` milliseconds
    // or the lock file cannot be opened.
    static std::unique_ptr<FileUpdateLock> acquire(const fs::path& file, int waitMs,
                                                   std::string& why);
    ~FileUpdateLock();
    FileUpdateLock(const FileUpdateLock&) = delete;
    FileUpdateLock& operator=(const FileUpdateLock&) = delete;

private:
    FileUpdateLock(std::intptr_t handle, std::string path)
        : handle_(handle), path_(std::move(path)) {}
    std::intptr_t handle_;  // a descriptor, or a Windows file handle
    std::string path_;      // the lock file
};

// Creates the folder and every missing parent. True when the folder exists afterwards.
Status forceDirectories(const fs::path& path);

// Makes `path` a real folder of ours below an existing parent: a folder standing there is
// kept; a link (to a folder or not), a file or anything else under the name is first removed
// as a name, never followed. Checked without following links.
Status makeOwnFolder(const fs::path& path);

// Gives the regular file `path` mode 0644, or the folder `path` 0755, whatever the umask made
// it, so that a web server running as another user can serve it. The name is opened without
// following a link: a link standing there is refused, never changed through. Windows: nothing
// to do, the rights the folder hands down decide.
Status makeReadableByAll(const fs::path& path);

// Appends `bytes` to the regular file `path`, made when missing. A link standing there is
// refused, never followed, so nothing lands in the file it points to.
Status appendToFile(const fs::path& path, std::string_view bytes);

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
