/*
 * Holds a Windows lock file through one open handle. tryLock opens or creates the file and takes
 * an exclusive lock over its whole byte range. read and write then go through that same handle,
 * and unlock or the destructor closes it to release the lock. Beside it sit process helpers (id,
 * liveness, a start-time mark) and the common application data folder.
 */
#include "platform/os/FileLock.h"

#include <windows.h>
// after windows.h
#include <shlobj.h>

#include "platform/os/win32/Wide.h"

#include <string>

namespace qorvel::os {

FileLock::~FileLock() {
    unlock();
}

FileLock::State FileLock::tryLock(const std::filesystem::path& file, std::string& error) {
    // A second call while the lock is held returns Taken without opening anything.
    if (held())
        return State::Taken;
    // A link planted under the name is replaced, never followed: the link itself is opened,
    // and removed as a name.
    HANDLE h = INVALID_HANDLE_VALUE;
    // Up to three rounds: whenever the opened name proves to be a reparse point, it is closed,
    // removed as a name, and opened again. A plain file, a failed open or a failed removal ends
    // the loop.
    for (int tries = 0; tries < 3; ++tries) {
        h = CreateFileW(file.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        BY_HANDLE_FILE_INFORMATION info{};
        if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &info) ||
            !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            break;
        CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
        const BOOL gone = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                              ? RemoveDirectoryW(file.wstring().c_str())
                              : DeleteFileW(file.wstring().c_str());
        if (!gone)
            break;
    }
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD why = GetLastError();
        // Another process opened the file without sharing, which counts as the lock being held
        // elsewhere rather than as a failure.
        if (why == ERROR_SHARING_VIOLATION)
            return State::HeldElsewhere;
        error = "cannot open " + file.string() + ": " + win32::errorText(why);
        return State::CannotOpen;
    }
    OVERLAPPED at{};
    // Offset 0 with a length of MAXDWORD in both halves covers every byte the file could have;
    // fail-immediately makes a contended lock return at once.
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                    &at)) {
        const DWORD why = GetLastError();
        CloseHandle(h);
        if (why == ERROR_LOCK_VIOLATION || why == ERROR_IO_PENDING)
            return State::HeldElsewhere;
        error = "cannot lock " + file.string() + ": " + win32::errorText(why);
        return State::CannotOpen;
    }
    handle_ = h;
    return State::Taken;
}

bool FileLock::held() const {
    // handle_ is set only after the lock succeeds, so a non-null handle means the lock is held.
    return handle_ != nullptr;
}

void FileLock::unlock() {
    if (handle_ != nullptr)
        CloseHandle(static_cast<HANDLE>(handle_));  // closing drops the lock
    handle_ = nullptr;
}

std::string FileLock::read() const {
    std::string content;
    if (handle_ == nullptr)
        return content;
    // The lock covers the file: read and write through the handle that holds it.
    OVERLAPPED at{};
    // The reads use 4 KiB steps at explicit offsets and stop at end of file, on an error, or once
    // more than 1 MiB has been gathered. A result can therefore reach 1 MiB plus one buffer.
    char buffer[4096];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(static_cast<HANDLE>(handle_), buffer, sizeof buffer, &n, &at) || n == 0)
            break;
        content.append(buffer, n);
        // The offset in the OVERLAPPED is advanced by hand because each read through it is
        // positional.
        at.Offset += n;
        if (content.size() > (1u << 20))
            break;
    }
    return content;
}

bool FileLock::write(const std::string& content) {
    if (handle_ == nullptr)
        return false;
    HANDLE h = static_cast<HANDLE>(handle_);
    LARGE_INTEGER zero{};
    // The file is truncated to empty first, so shorter content leaves no tail of the old; a failed
    // write afterwards leaves the file short or empty.
    if (!SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) || !SetEndOfFile(h))
        return false;
    OVERLAPPED at{};
    DWORD n = 0;
    // Writes at offset 0 through the OVERLAPPED; empty content counts as written once the
    // truncation has succeeded.
    return content.empty() ||
           (WriteFile(h, content.data(), DWORD(content.size()), &n, &at) && n == content.size());
}

long currentProcessId() {
    return long(GetCurrentProcessId());
}

bool processAlive(long pid) {
    if (pid <= 0)
        return false;
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (h == nullptr)
        return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    CloseHandle(h);
    return running;
}

std::string processStartMark(long pid) {
    if (pid <= 0)
        return {};
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (h == nullptr)
        return {};
    FILETIME created{}, exited{}, kernel{}, user{};
    DWORD code = 0;
    std::string mark;
    if (GetExitCodeProcess(h, &code) && code == STILL_ACTIVE &&
        GetProcessTimes(h, &created, &exited, &kernel, &user))
        mark = std::to_string((ULONGLONG(created.dwHighDateTime) << 32) | created.dwLowDateTime);
    CloseHandle(h);
    return mark;
}

std::filesystem::path commonAppDataFolder() {
    wchar_t path[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK)
        return std::filesystem::path(L"C:\\ProgramData");
    return std::filesystem::path(path);
}

}  // namespace qorvel::os
