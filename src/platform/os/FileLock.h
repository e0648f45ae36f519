#pragma once

#include <filesystem>
#include <string>

namespace qorvel::os {

// An exclusive lock that the operating system keeps on an open file for this process
// (flock on POSIX, LockFileEx on Windows). It goes with the process however the process
// ends, so a crash or a power cut never leaves a lock behind, whatever the file holds. Two
// holders exclude each other even within one process.
class FileLock {
public:
    enum class State { Taken, HeldElsewhere, CannotOpen };

    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens (creating it when missing) and locks `file` without waiting. On CannotOpen,
    // `error` says why.
    State tryLock(const std::filesystem::path& file, std::string& error);
    bool held() const;
    void unlock();

    // The locked file's whole content, and its replacement; only while held.
    std::string read() const;
    bool write(const std::string& content);

private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

// This machine's process id of the running program.
long currentProcessId();

// True while a process with this id runs (a zombie counts as ended).
bool processAlive(long pid);

// A mark of when the running process with this id started, empty when none runs or it cannot
// be told: an id used again later by another process gives another mark.
std::string processStartMark(long pid);

// The machine's common application data folder (ProgramData on Windows); the stand-in keeps
// it in its prefix: <prefix>/drive_c/ProgramData.
std::filesystem::path commonAppDataFolder();

}  // namespace qorvel::os
