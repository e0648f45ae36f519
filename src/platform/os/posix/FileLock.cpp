#include "platform/os/FileLock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/os/System.h"

namespace qorvel::os {

FileLock::~FileLock() {
    unlock();
}

FileLock::State FileLock::tryLock(const std::filesystem::path& file, std::string& error) {
    if (held())
        return State::Taken;
    // Not inherited: a setup started meanwhile must not keep the lock by accident. A link
    // planted under the name is replaced, never followed, so that it cannot lock everyone out
    // or send our writes elsewhere.
    int fd = -1;
    for (int tries = 0; tries < 3; ++tries) {
        fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
        struct stat st {};
        if (fd < 0 && errno == ELOOP && ::lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
            ::unlink(file.c_str()) == 0)
            continue;
        break;
    }
    if (fd < 0) {
        error = "cannot open " + file.string() + ": " + std::strerror(errno);
        return State::CannotOpen;
    }
    // flock, not fcntl: its lock belongs to this open file, so two holders in one process
    // exclude each other too, and closing another descriptor of the file keeps it.
    int rc = 0;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        const int why = errno;
        ::close(fd);
        if (why == EWOULDBLOCK)
            return State::HeldElsewhere;
        error = "cannot lock " + file.string() + ": " + std::strerror(why);
        return State::CannotOpen;
    }
    fd_ = fd;
    return State::Taken;
}

bool FileLock::held() const {
    return fd_ >= 0;
}

void FileLock::unlock() {
    if (fd_ >= 0)
        ::close(fd_);  // closing drops the process's lock
    fd_ = -1;
}

std::string FileLock::read() const {
    std::string content;
    if (fd_ < 0)
        return content;
    char buffer[4096];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd_, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || content.size() > (1u << 20))
            break;
        content.append(buffer, size_t(n));
        at += n;
    }
    return content;
}

bool FileLock::write(const std::string& content) {
    if (fd_ < 0 || ::ftruncate(fd_, 0) != 0)
        return false;
    for (size_t done = 0; done < content.size();) {
        const ssize_t n = ::pwrite(fd_, content.data() + done, content.size() - done, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

long currentProcessId() {
    return long(::getpid());
}

bool processAlive(long pid) {
    if (pid <= 0)
        return false;
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return false;
    // A process that ended but was not reaped yet is no longer running.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;  // no /proc: kill's answer stands
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

std::string processStartMark(long pid) {
    if (!processAlive(pid))
        return {};
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return {};
    // After the name in parentheses: state is field 3, the start time field 22.
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return {};
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i == 22)
            return field;
    }
    return {};
}

std::filesystem::path commonAppDataFolder() {
    return prefix() / "drive_c" / "ProgramData";
}

}  // namespace qorvel::os
