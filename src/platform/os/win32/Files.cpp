/*
 * Implements the Windows file primitives: bounded whole-file reads, exclusive creation, and
 * reopening a kept file after checking what it is. It also replaces files through a temporary name
 * and a rename, appends, creates, removes and copies folders, reads positionally and locks a
 * companion .lock file. Several operations open reparse points themselves and refuse links and
 * folders, or delete whatever stands at a name as a name, so a link never redirects a write.
 * Descriptors handed out come from _open_osfhandle, which takes over the handle. InputFile and
 * FileUpdateLock keep a raw handle in an integer and close it in their destructors.
 */
#include "platform/os/Files.h"

#include <windows.h>
// after windows.h
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <fstream>
#include <system_error>

#include "platform/os/CodePage.h"
#include "platform/os/win32/Wide.h"

namespace qorvel::os {

FileRead readRegularFile(const fs::path& path, std::uintmax_t maxBytes) {
    FileRead result;
    auto refuse = [&](const std::string& what) {
        result.state = FileRead::State::Refused;
        result.why = path.string() + ": " + what;
        return result;
    };
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    // Checked before ec, because status also reports a missing file through ec; a missing file
    // returns the default-constructed result with no reason.
    if (st.type() == fs::file_type::not_found)
        return result;
    if (ec)
        return refuse(ec.message());
    if (st.type() == fs::file_type::directory)
        return refuse("a folder, not a file");
    if (st.type() != fs::file_type::regular)
        return refuse("not a regular file");
    const std::uintmax_t size = fs::file_size(path, ec);
    // A size that cannot be read leaves ec set and refuses nothing here; the read below is then
    // bounded by maxBytes alone.
    if (!ec && size > maxBytes)
        return refuse("larger than " + sizeLimitText(maxBytes));
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return refuse("cannot open the file");
    // One byte more than allowed is asked for, so a file that grew past the limit after the size
    // check is caught by gcount. For example, maxBytes 10 and size 4 allocate 5, and reading stops
    // at 4.
    result.bytes.resize(static_cast<size_t>(std::min(ec ? maxBytes : size, maxBytes)) + 1);
    in.read(result.bytes.data(), static_cast<std::streamsize>(result.bytes.size()));
    // Only bad() counts as failure: stopping at end of file before the buffer fills sets eof and
    // fail, which is expected here.
    if (in.bad())
        return refuse("cannot read the file");
    // Shrinks the buffer to what was actually read.
    result.bytes.resize(static_cast<size_t>(in.gcount()));
    if (result.bytes.size() > maxBytes)
        return refuse("larger than " + sizeLimitText(maxBytes));
    result.state = FileRead::State::Read;
    return result;
}

int createNewFile(const fs::path& path, std::string& why) {
    auto failed = [&](DWORD code) {
        why = win32::narrow(path.wstring()) + ": " + win32::errorText(code);
        return -1;
    };
    // A symbolic link is deleted itself, never its target.
    if (!DeleteFileW(path.c_str())) {
        const DWORD code = GetLastError();
        // A missing file or a missing folder on the way is fine; any other failure, such as a file
        // in use, ends the call.
        if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND)
            return failed(code);
    }
    // CREATE_NEW fails if something took the name after the delete, so any file returned was
    // created by this call.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return failed(GetLastError());
    // On success the descriptor owns the handle, and closing the descriptor closes it; on failure
    // the handle is closed here and -1 returned.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        why = win32::narrow(path.wstring()) + ": no file descriptor for the handle";
    }
    return fd;
}

int openKeptFile(const fs::path& path, std::uint64_t expectedSize, std::string& why) {
    auto refuse = [&](const std::string& what) {
        why = win32::narrow(path.wstring()) + ": " + what;
        return -1;
    };
    // The reparse point itself is opened, never what it points to.
    HANDLE h =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return refuse(win32::errorText(GetLastError()));
    BY_HANDLE_FILE_INFORMATION info{};
    std::string wrong;
    // The checks run in order: a disk file, not a link or folder, exactly one name, then the size
    // the caller recorded. The first check that fails gives the reason.
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info))
        wrong = "not a regular file";
    else if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
        wrong = "a link or a folder, not a file";
    else if (info.nNumberOfLinks != 1)
        wrong = "has other names (hard links)";
    else if ((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow) !=
             expectedSize)
        wrong = "not the size recorded";
    if (!wrong.empty()) {
        CloseHandle(h);
        return refuse(wrong);
    }
    // From here the read-write descriptor owns the handle.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        return refuse("no file descriptor for the handle");
    }
    return fd;
}

Status replaceFile(const fs::path& path, std::string_view bytes) {
    // The temporary sits beside the target (data.reg gives data.reg.tmp~), so the rename stays
    // within one folder.
    fs::path tmp = path;
    tmp += L".tmp~";
    // Not flushed to the disk: what a crash loses here is only read back as "no such file".
    // Made afresh: whatever stood under the temporary name, a link included, goes as a name.
    DeleteFileW(tmp.c_str());
    // With share mode 0 nobody else opens the temporary while it is written, and CREATE_NEW fails
    // rather than reuse one the delete above could not remove.
    HANDLE file = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Status::failure("cannot write " + win32::narrow(path.wstring()) + ": " +
                               win32::errorText(GetLastError()));
    DWORD written = 0;
    const BOOL ok =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size();
    // The error is captured before CloseHandle, which may overwrite it.
    const DWORD error = GetLastError();
    CloseHandle(file);
    // The target's name moves to the new content only once it has been fully written; with
    // REPLACE_EXISTING an old file there is overwritten.
    if (!ok || !MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        // Reports the write's error if the write failed, otherwise the rename's; the temporary is
        // removed in both cases.
        const DWORD moveError = ok ? GetLastError() : error;
        DeleteFileW(tmp.c_str());
        return Status::failure("cannot write " + win32::narrow(path.wstring()) + ": " +
                               win32::errorText(moveError));
    }
    return Status::success();
}

std::unique_ptr<InputFile> InputFile::open(const fs::path& path, std::string* why) {
    auto refuse = [&](const std::string& what) {
        if (why != nullptr)
            *why = win32::narrow(path.wstring()) + ": " + what;
        return nullptr;
    };
    // Others may read and even delete it meanwhile, as they may with a file read in one go.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return refuse(win32::errorText(GetLastError()));
    LARGE_INTEGER size{};
    // Pipes, consoles and devices are refused; the size is taken once, at open.
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size)) {
        CloseHandle(file);
        return refuse("not a regular file");
    }
    return std::unique_ptr<InputFile>(
        new InputFile(reinterpret_cast<std::intptr_t>(file), size.QuadPart));
}

std::unique_ptr<InputFile> InputFile::reopen(int fd, std::string* why) {
    // A handle of its own on the same open file (no name is looked up again), with its own
    // file pointer.
    const auto original = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    // For a bad descriptor _get_osfhandle gives INVALID_HANDLE_VALUE, and ReOpenFile is then
    // skipped.
    HANDLE file = original == INVALID_HANDLE_VALUE
                      ? INVALID_HANDLE_VALUE
                      : ReOpenFile(original, GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    LARGE_INTEGER size{};
    if (file == INVALID_HANDLE_VALUE || !GetFileSizeEx(file, &size)) {
        if (why != nullptr)
            *why = win32::errorText(GetLastError());
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        return nullptr;
    }
    return std::unique_ptr<InputFile>(
        new InputFile(reinterpret_cast<std::intptr_t>(file), size.QuadPart));
}

InputFile::~InputFile() {
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::int64_t InputFile::read(void* buffer, std::uint64_t count) {
    HANDLE file = reinterpret_cast<HANDLE>(handle_);
    // Each read seeks to position_ first, so reads never depend on the handle's own pointer, and
    // seek only records an offset.
    LARGE_INTEGER at{};
    at.QuadPart = position_;
    DWORD n = 0;
    if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) ||
        !ReadFile(file, buffer, static_cast<DWORD>(std::min<std::uint64_t>(count, 1u << 30)), &n,
                  nullptr))
        return -1;
    position_ += n;
    return n;
}

bool InputFile::seek(std::int64_t offset) {
    // Offsets past the end are accepted; the next read there returns 0.
    if (offset < 0)
        return false;
    position_ = offset;
    return true;
}

Status makeOwnFolder(const fs::path& path) {
    auto failed = [&](const char* what) {
        return Status::failure(std::string(what) + " " + win32::narrow(path.wstring()) + ": " +
                               win32::errorText(GetLastError()));
    };
    constexpr DWORD LinkOrFolder = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // Only a real folder, with the directory bit and no reparse bit, is kept as it is.
        if ((attributes & LinkOrFolder) == FILE_ATTRIBUTE_DIRECTORY)
            return Status::success();
        // A junction or a folder link goes as the link itself, never its target's content.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        const BOOL gone = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(path.c_str())
                                                                  : DeleteFileW(path.c_str());
        if (!gone)
            return failed("cannot remove what stands at");
    }
    // An existing folder is tolerated because the name may have been taken between the removal and
    // here; the check below decides whether it is acceptable.
    if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return failed("cannot create the folder");
    attributes = GetFileAttributesW(path.c_str());
    // Read again, so a link or file that took the name in the meantime is refused.
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & LinkOrFolder) != FILE_ATTRIBUTE_DIRECTORY)
        return Status::failure("not a folder of ours: " + win32::narrow(path.wstring()));
    return Status::success();
}

Status makeReadableByAll(const fs::path&) {
    // On this platform nothing is changed and success is reported.
    return Status::success();
}

Status appendToFile(const fs::path& path, std::string_view bytes) {
    auto failed = [&](const std::string& what) {
        return Status::failure("cannot append to " + win32::narrow(path.wstring()) + ": " + what);
    };
    // The reparse point itself is opened, never what it points to.
    HANDLE h =
        CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return failed(win32::errorText(GetLastError()));
    BY_HANDLE_FILE_INFORMATION info{};
    std::string wrong;
    // A failed type or information query is reported the same way as a link or a folder.
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
        wrong = "a link or a folder, not a file";
    DWORD written = 0;
    if (wrong.empty() &&
        (!WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
         written != bytes.size()))
        wrong = win32::errorText(GetLastError());
    // The handle is closed on every path: refused, failed or written.
    CloseHandle(h);
    if (!wrong.empty())
        return failed(wrong);
    return Status::success();
}

Status deleteDirectoryTree(const fs::path& path) {
    std::error_code ec;
    // With symlink_status, a symbolic link to a folder has the type symlink and is refused rather
    // than followed.
    if (!fs::is_directory(fs::symlink_status(path, ec)))
        return Status::failure("not a folder: " + path.string());
    // Read-only, hidden and system files refuse deletion until their attributes are reset.
    for (auto it = fs::recursive_directory_iterator(path, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    // ec may still hold an iteration error, and is cleared so only remove_all's outcome is judged.
    ec.clear();
    fs::remove_all(path, ec);
    if (ec)
        return Status::failure("cannot delete the folder " + path.string() + ": " + ec.message());
    return Status::success();
}

Status copyFolderInto(const fs::path& source, const fs::path& targetParent) {
    fs::path src = source;
    if (!src.has_filename())
        src = src.parent_path();
    if (!directoryExists(src))
        return Status::failure("no such folder: " + source.string());
    std::error_code ec;
    // Both sides are resolved, so different spellings of one place compare equal.
    const fs::path from = fs::weakly_canonical(src, ec);
    const fs::path to = fs::weakly_canonical(targetParent / src.filename(), ec);
    // Copying a folder onto itself succeeds without doing anything.
    if (from == to)
        return Status::success();
    // If from is a prefix of to, for example from C:\a and to C:\a\x\a, the target lies inside the
    // source and the copy is refused.
    if (std::mismatch(from.begin(), from.end(), to.begin(), to.end()).first == from.end())
        return Status::failure("cannot copy the folder " + source.string() + " into itself");

    // The shell's copy takes lists of paths ended by an extra NUL.
    std::wstring fromList = src.wstring() + L'\0';
    // Each list holds one path; the string's own terminator supplies the second NUL.
    std::wstring toList = targetParent.wstring() + L'\0';
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_COPY;
    op.pFrom = fromList.c_str();
    op.pTo = toList.c_str();
    // The copy runs without prompts, confirmations or a progress window.
    op.fFlags = FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_SILENT | FOF_ALLOWUNDO;
    const int rc = SHFileOperationW(&op);
    // fAnyOperationsAborted catches a copy the shell stopped partway even when rc is 0.
    if (rc != 0 || op.fAnyOperationsAborted)
        return Status::failure("cannot copy the folder " + source.string() + " (shell error " +
                               std::to_string(rc) + ")");
    return Status::success();
}

Status writeAnsiTextFile(const fs::path& path, std::string_view text) {
    // Characters missing from the code page become '?'.
    const std::string bytes = encodeAnsi(text);
    fs::path tmp = path;
    tmp += L".tmp~";
    // Unlike replaceFile, CREATE_ALWAYS reuses a leftover temporary. The data is flushed, and the
    // rename is written through, so the new content is on disk when success is reported.
    HANDLE file = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Status::failure("cannot write " + path.string() + ": " +
                               win32::errorText(GetLastError()));
    DWORD written = 0;
    const BOOL ok =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size() && FlushFileBuffers(file);
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!ok || !MoveFileExW(tmp.c_str(), path.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD moveError = ok ? GetLastError() : error;
        DeleteFileW(tmp.c_str());
        return Status::failure("cannot write " + path.string() + ": " +
                               win32::errorText(moveError));
    }
    return Status::success();
}

std::unique_ptr<FileUpdateLock> FileUpdateLock::acquire(const fs::path& file, int waitMs,
                                                        std::string& why) {
    fs::path lockPath = file;
    // The lock is taken on a companion file (registry.reg gives registry.reg.lock); the file
    // itself is never opened here.
    lockPath += ".lock";
    // The reparse point itself is opened, never what it points to.
    HANDLE h =
        CreateFileW(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        why = "cannot lock " + win32::narrow(file.wstring()) + ": " +
              win32::errorText(GetLastError());
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        CloseHandle(h);
        why = "cannot lock " + win32::narrow(file.wstring()) +
              ": the lock file is not a regular file";
        return nullptr;
    }
    // Polls every 10 ms: a waitMs of 0 tries once, and 100 tries eleven times, at 0 through 100.
    // Any error other than contention ends the loop at once.
    for (int waited = 0;; waited += 10) {
        OVERLAPPED at{};
        // Every acquire locks the same single byte at offset 0, so that byte alone decides who
        // holds the lock.
        if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
            return std::unique_ptr<FileUpdateLock>(
                new FileUpdateLock(reinterpret_cast<std::intptr_t>(h), std::string()));
        const DWORD code = GetLastError();
        if (code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) {
            why = "cannot lock " + win32::narrow(file.wstring()) + ": " + win32::errorText(code);
            break;
        }
        if (waited >= waitMs) {
            why = "cannot lock " + win32::narrow(file.wstring()) + ": another program holds it";
            break;
        }
        Sleep(10);
    }
    CloseHandle(h);
    return nullptr;
}

FileUpdateLock::~FileUpdateLock() {
    CloseHandle(reinterpret_cast<HANDLE>(handle_));  // drops the lock
}

}  // namespace qorvel::os
