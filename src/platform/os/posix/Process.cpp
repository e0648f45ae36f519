// Programs are started with posix_spawn and an argv split by the Windows rules: nothing
// passes through a shell, so no parameter text can change what runs.
#include "platform/os/Process.h"

#include "platform/os/Ascii.h"
#include "platform/os/ShellBackend.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

extern char** environ;

namespace qorvel::os {

namespace {

namespace fs = std::filesystem;

bool endsWithExe(const std::string& file) {
    if (file.size() < 4)
        return false;
    std::string ext = file.substr(file.size() - 4);
    for (char& c : ext)
        c = ascii::toLower(c);
    return ext == ".exe";
}

bool isAddress(const std::string& file) {
    return file.find("://") != std::string::npos || file.rfind("mailto:", 0) == 0;
}

// Windows runs a ".exe" by its name alone; here a downloaded one has no execute bit yet.
void markExecutable(const std::string& file) {
    if (!endsWithExe(file))
        return;
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IXUSR))
        ::chmod(file.c_str(), st.st_mode | S_IXUSR);
}

bool isProgram(const std::string& file) {
    if (isAddress(file))
        return false;
    markExecutable(file);
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(file.c_str(), X_OK) == 0;
}

std::string searchPath(const std::string& program) {
    if (program.find('/') != std::string::npos)
        return program;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        fs::path candidate = fs::path(dirs.substr(start, end - start)) / program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        start = end + 1;
    }
    return {};
}

struct Spawned {
    pid_t pid = -1;
    std::string error;
};

// What a started program inherits of our environment: everything but the proxy credentials.
// Our own credential variables go; a proxy address keeps its host and loses its user part.
std::vector<std::string> childEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        std::string entry = *e;
        const size_t eq = entry.find('=');
        const std::string name = entry.substr(0, eq);
        if (isCredentialVariable(name))
            continue;
        if (eq != std::string::npos && isProxyVariable(name))
            entry = name + "=" + withoutUserInfo(entry.substr(eq + 1));
        env.push_back(std::move(entry));
    }
    return env;
}

Spawned spawn(const std::string& program, const std::vector<std::string>& args,
              const std::string& directory, bool detach) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // Nothing of ours goes with it: standard input, output and error are the null device (a
    // pipe that reads our output ends with us, not with the setup), and every other
    // descriptor is closed, whether or not it was opened close-on-exec.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (detach)
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);

    std::vector<std::string> env = childEnvironment();
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    Spawned result;
    const int rc =
        posix_spawn(&result.pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        result.pid = -1;
        result.error = "cannot start " + program + ": " + std::strerror(rc);
    }
    return result;
}

// A detached program is still our child here: reap it in the background so it leaves no
// zombie, without ever making anyone wait for it. `ended` hears its wait status.
void reapLater(pid_t pid, std::function<void(int status)> ended = {}) {
    std::thread([pid, ended = std::move(ended)] {
        int status = 0;
        pid_t done = -1;
        while ((done = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        if (done == pid && ended)
            ended(status);
    }).detach();
}

// Callers ignore the outcome, as the Windows shell's own failures go unreported: stderr and
// the failure sink say why nothing opened.
void openedNothing(const std::string& file, const std::string& why) {
    std::fprintf(stderr, "qorvel: nothing can open %s: %s\n", file.c_str(), why.c_str());
    backend::reportShellFailure(file, why);
}

bool startDetached(const ShellRequest& request) {
    if (isProgram(request.file)) {
        auto spawned =
            spawn(request.file, splitCommandLine(request.parameters), request.directory, true);
        if (spawned.pid < 0) {
            backend::reportShellFailure(request.file, spawned.error);
            return false;
        }
        reapLater(spawned.pid);
        return true;
    }
    // Addresses and documents go to the desktop's opener.
    const std::string opener = searchPath("xdg-open");
    if (opener.empty()) {
        openedNothing(request.file, "no xdg-open (xdg-utils) on PATH");
        return false;
    }
    auto spawned = spawn(opener, {request.file}, request.directory, true);
    if (spawned.pid < 0) {
        openedNothing(request.file, spawned.error);
        return false;
    }
    // The opener finds no handler, or the handler fails, long after this returns: its exit
    // status is the only word of it.
    reapLater(spawned.pid, [file = request.file](int status) {
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
            openedNothing(file,
                          "xdg-open ended with exit status " + std::to_string(WEXITSTATUS(status)));
        else if (WIFSIGNALED(status))
            openedNothing(file, "xdg-open ended by signal " + std::to_string(WTERMSIG(status)));
    });
    return true;
}

int exitCodeOf(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

bool backend::shellExecute(const ShellRequest& request) {
    return startDetached(request);
}

RunResult runAndWait(const ShellRequest& request, const WaitPump& pump) {
    RunResult result;
    if (!isProgram(request.file)) {
        result.error = "cannot start " + request.file + ": not a program";
        return result;
    }
    auto spawned =
        spawn(request.file, splitCommandLine(request.parameters), request.directory, false);
    if (spawned.pid < 0) {
        result.error = spawned.error;
        return result;
    }
    result.started = true;
    result.pid = long(spawned.pid);

    // Wait in 10 ms slices that end early when the program ends.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, spawned.pid, 0));
    for (;;) {
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            ::poll(&p, 1, 10);
        } else {
            ::usleep(10000);
        }
        int status = 0;
        const pid_t done = ::waitpid(spawned.pid, &status, WNOHANG);
        if (done == spawned.pid) {
            result.exitCode = exitCodeOf(status);
            break;
        }
        if (done < 0 && errno != EINTR) {
            result.error = std::string("lost the program: ") + std::strerror(errno);
            break;
        }
        if (pump && !pump()) {
            result.abandoned = true;
            reapLater(spawned.pid);
            break;
        }
    }
    if (pidfd >= 0)
        ::close(pidfd);
    return result;
}

}  // namespace qorvel::os
