#pragma once

// Helpers of the demo kit's tests: exact HTTP requests over loopback (no client library
// rewrites the path) and child programs whose output is kept.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/LoopbackPort.h"
#include "support/TempDir.h"

extern char** environ;

namespace qorvel::test {

struct RawResponse {
    int status = 0;  // 0 when no status line came back
    std::string headers;
    std::string body;
    std::string header(const std::string& name) const {
        const std::string key = "\r\n" + name + ": ";
        const auto at = headers.find(key);
        if (at == std::string::npos)
            return {};
        const auto start = at + key.size();
        return headers.substr(start, headers.find("\r\n", start) - start);
    }
};

// Sends "GET <target> HTTP/1.0" as written and reads until the server closes.
// `headers`: further request lines, each ending in CR LF.
inline RawResponse rawGet(int port, const std::string& target, const std::string& headers = {}) {
    RawResponse r;
    const int fd = connectLoopback(port);
    if (fd < 0)
        return r;
    timeval timeout{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const std::string request = "GET " + target +
                                " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" +
                                headers + "\r\n";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0) {
        ::close(fd);
        return r;
    }
    std::string all;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        all.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    const auto end = all.find("\r\n\r\n");
    if (all.rfind("HTTP/1.", 0) != 0 || end == std::string::npos)
        return r;
    r.status = std::atoi(all.c_str() + 9);
    r.headers = all.substr(0, end + 2);
    r.body = all.substr(end + 4);
    return r;
}

struct Captured {
    int exitCode = -1;
    std::string out, err;
};

// A child started with its standard output and error kept in files of a folder of its own.
class CapturedChild {
public:
    explicit CapturedChild(const std::vector<std::string>& args) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (dir_ / "out").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~CapturedChild() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }
    CapturedChild(const CapturedChild&) = delete;
    CapturedChild& operator=(const CapturedChild&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Reaps the child and reads what it wrote.
    Captured finish() {
        Captured c;
        if (pid_ > 0)
            c.exitCode = wait();
        c.out = readFile(dir_ / "out");
        c.err = readFile(dir_ / "err");
        return c;
    }

private:
    int wait() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    TempDir dir_;
    pid_t pid_ = -1;
};

// Runs argv[0] with argv and waits for it.
inline Captured runCapture(const std::vector<std::string>& args) {
    return CapturedChild(args).finish();
}

}  // namespace qorvel::test
