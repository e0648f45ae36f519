/*
 * Runs a tinyproxy process for proxy tests and reads back its log. The constructor only makes a
 * private temporary folder. start() writes a configuration there, spawns the program in the
 * foreground and polls the port until it accepts, retrying with a new port when the process dies
 * first. stop() ends the process, first with SIGTERM and then with SIGKILL. The destructor calls
 * stop() before removing the folder, which also holds the log that log() and requestsFor() read.
 */
#include "support/TinyProxy.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "support/LoopbackPort.h"
#include "support/TempDir.h"

// Passed to posix_spawn so the proxy inherits this process's environment.
extern char** environ;

namespace qorvel::test {

namespace fs = std::filesystem;

namespace {

// mkdtemp needs a writable, NUL-terminated buffer ending in XXXXXX and fills in the name; on
// failure the path stays empty and start() reports no temporary folder.
fs::path freshDir() {
    std::string pattern = (fs::temp_directory_path() / "qorvel-tinyproxy-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const char* made = ::mkdtemp(buffer.data());
    return made ? fs::path(made) : fs::path();
}

}  // namespace

std::string TinyProxy::executable() {
    for (const char* candidate : {"/usr/bin/tinyproxy", "/usr/sbin/tinyproxy"})
        if (::access(candidate, X_OK) == 0)
            return candidate;
    return {};
}

TinyProxy::TinyProxy(std::string user, std::string password)
    : dir_(freshDir()), user_(std::move(user)), password_(std::move(password)) {}

TinyProxy::~TinyProxy() {
    stop();
    std::error_code ec;
    if (!dir_.empty())
        fs::remove_all(dir_, ec);
}

bool TinyProxy::start(std::string& why) {
    const std::string program = executable();
    if (program.empty() || dir_.empty()) {
        why = program.empty() ? "tinyproxy is not installed" : "no temporary folder";
        return false;
    }
    // A port found free may be taken by another test before tinyproxy binds it: try again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = closedLoopbackPort();
        std::ostringstream conf;
        conf << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\n"
             << "LogFile \"" << (dir_ / "tinyproxy.log").string() << "\"\nLogLevel Info\n"
             << "PidFile \"" << (dir_ / "tinyproxy.pid").string() << "\"\n";
        if (!user_.empty())
            conf << "BasicAuth " << user_ << " " << password_ << "\n";
        writeFile(dir_ / "tinyproxy.conf", conf.str());
        const std::string confPath = (dir_ / "tinyproxy.conf").string();
        // -d keeps tinyproxy in the foreground, so pid_ is the proxy itself and waitpid can watch
        // it.
        std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>("-d"),
                                const_cast<char*>("-c"), const_cast<char*>(confPath.c_str()),
                                nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Its own chatter on the terminal would only clutter the test's output.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            pid_ = -1;
            why = "tinyproxy cannot be started: " + std::string(std::strerror(rc));
            return false;
        }
        // Each attempt waits up to 20 s for the port to accept; if the process exits first, the
        // attempt ends early and the next one uses another port.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (acceptsOnLoopback(port_))
                return true;
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;  // it ended: most likely the port was taken meanwhile
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Reaps or kills whatever this attempt started; stop() does nothing once pid_ is -1.
        stop();
    }
    // After five attempts, the log is attached to the reason.
    why = "tinyproxy did not start listening; its log: " + log();
    return false;
}

void TinyProxy::stop() {
    // Returns at once when no process is running, so stop() may run twice, as the destructor does
    // after a test's own call.
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls for up to 10 s after SIGTERM; past that, SIGKILL and a blocking wait reap the process.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
}

std::string TinyProxy::log() const {
    std::ifstream in(dir_ / "tinyproxy.log", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Counts log lines that hold both the request marker and the fragment; a missing log counts 0.
int TinyProxy::requestsFor(const std::string& fragment) const {
    std::istringstream lines(log());
    std::string line;
    int count = 0;
    while (std::getline(lines, line))
        if (line.find("Request (file descriptor") != std::string::npos &&
            line.find(fragment) != std::string::npos)
            ++count;
    return count;
}

}  // namespace qorvel::test
