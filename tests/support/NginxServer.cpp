/*
 * Runs nginx for a test. start makes up to five startOnce attempts. Each attempt picks a closed
 * loopback port, writes an nginx.conf that puts the pid file, logs and temporary paths under
 * prefix_, spawns nginx and polls until the port accepts a connection, nginx exits, or 20 seconds
 * pass. stop sends SIGTERM and reaps the child. accessLog, bytesSent and requestCount read the
 * access log written in the "counted" format.
 */
#include "support/NginxServer.h"

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

#include "support/LoopbackPort.h"

// Passed to posix_spawn so that nginx gets the test's environment.
extern char** environ;

namespace qorvel::test {
namespace fs = std::filesystem;

std::string NginxServer::binary() {
    // Returns the first executable candidate, or empty when neither exists.
    for (const char* candidate : {"/usr/sbin/nginx", "/usr/local/sbin/nginx"})
        if (::access(candidate, X_OK) == 0)
            return candidate;
    return {};
}

bool NginxServer::canSwitchUser() {
    return ::geteuid() == 0;
}

NginxServer::NginxServer(fs::path root, std::string workerUser)
    : root_(std::move(root)), workerUser_(std::move(workerUser)) {}

NginxServer::~NginxServer() {
    stop();
}

// Each failed attempt leaves pid_ at -1 and its reason in why, so after five failures why holds
// the reason from the last attempt.
bool NginxServer::start(std::string* why) {
    // The free port may be taken between our look and nginx's bind: try a few.
    for (int attempt = 0; attempt < 5; ++attempt)
        if (startOnce(why))
            return true;
    return false;
}

bool NginxServer::startOnce(std::string* why) {
    // Picked fresh on each attempt, because the port picked last time may have been taken.
    port_ = closedLoopbackPort();
    const fs::path p = prefix_.path();
    fs::create_directories(p / "temp");
    // The old log is removed so that a reported reason belongs to this attempt.
    fs::remove(p / "error.log");
    const std::string prefix = p.string();
    // One process and no user switch (the test may run as root), unless a worker user is asked
    // for: the user directive takes effect only with a master process. Nothing outside the
    // prefix either way.
    std::string processes = "master_process off;\n";
    if (!workerUser_.empty()) {
        // With its own primary group: nginx would look for a group named as the user.
        const passwd* user = ::getpwnam(workerUser_.c_str());
        // getgrgid runs only when the user exists; a missing user or group ends the attempt before
        // anything is spawned.
        const group* primary = user ? ::getgrgid(user->pw_gid) : nullptr;
        if (!primary) {
            if (why)
                *why = "no such user or group: " + workerUser_;
            return false;
        }
        // For example, user u with primary group g gives "user u g;".
        processes = "master_process on;\nuser " + workerUser_ + " " + primary->gr_name + ";\n";
    }
    // "daemon off" keeps nginx in the foreground as the spawned process, so pid_ is the process
    // that is polled, killed and reaped.
    writeFile(p / "nginx.conf",
              "daemon off;\n" + processes +
                  "worker_processes 1;\n"
                  "pid " +
                  prefix + "/nginx.pid;\nerror_log " + prefix +
                  "/error.log warn;\n"
                  "events { worker_connections 64; }\n"
                  "http {\n"
                  "  log_format counted '$status $body_bytes_sent $request_uri';\n"
                  "  access_log " +
                  prefix +
                  "/access.log counted;\n"
                  "  client_body_temp_path " +
                  prefix +
                  "/temp/body;\n"
                  "  proxy_temp_path " +
                  prefix +
                  "/temp/proxy;\n"
                  "  fastcgi_temp_path " +
                  prefix +
                  "/temp/fastcgi;\n"
                  "  uwsgi_temp_path " +
                  prefix +
                  "/temp/uwsgi;\n"
                  "  scgi_temp_path " +
                  prefix +
                  "/temp/scgi;\n"
                  "  default_type application/octet-stream;\n"
                  "  server {\n"
                  "    listen 127.0.0.1:" +
                  std::to_string(port_) +
                  ";\n"
                  "    root " +
                  root_.string() +
                  ";\n"
                  "  }\n"
                  "}\n");
    const std::string program = binary();
    // -p sets the prefix (with its trailing slash) and -c the configuration just written.
    std::vector<std::string> args = {program, "-p", prefix + "/", "-c", prefix + "/nginx.conf"};
    std::vector<char*> argv;
    // The argv pointers point into args' strings, which stay alive until after the spawn.
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    if (program.empty() ||
        posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
        if (why)
            *why = "nginx could not be started";
        return false;
    }
    // A bounded wait for the port to answer, or for nginx to give up.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        // WNOHANG returns at once. If nginx has already exited it is reaped here, and its error
        // log becomes the reason.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            if (why)
                *why = "nginx ended: " + readFile(p / "error.log");
            return false;
        }
        if (acceptsOnLoopback(port_))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // On timeout the still-running nginx is stopped and reaped before the attempt is reported as
    // failed.
    stop();
    if (why)
        *why = "nginx did not answer: " + readFile(p / "error.log");
    return false;
}

void NginxServer::stop() {
    // A pid_ of -1 means nothing is running, so the destructor and repeated calls do nothing.
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // waitpid is retried when a signal interrupts it, so the child is always reaped.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

std::string NginxServer::accessLog() const {
    return readFile(prefix_.path() / "access.log");
}

long long NginxServer::bytesSent(const std::string& prefix) const {
    std::istringstream lines(accessLog());
    long long total = 0;
    int status = 0;
    long long bytes = 0;
    std::string uri;
    // Each line parses as "status bytes uri", and rfind(prefix, 0) == 0 tests whether uri starts
    // with prefix. For example, "200 512 /a/x" and "206 100 /b" with prefix "/a" give 512. Reading
    // stops at the first line that does not parse.
    while (lines >> status >> bytes >> uri)
        if (uri.rfind(prefix, 0) == 0)
            total += bytes;
    return total;
}

int NginxServer::requestCount(const std::string& prefix) const {
    std::istringstream lines(accessLog());
    int count = 0;
    int status = 0;
    long long bytes = 0;
    std::string uri;
    // Counts requests the same way bytesSent sums bytes, with the same starts-with test and the
    // same stop at an unparsable line.
    while (lines >> status >> bytes >> uri)
        if (uri.rfind(prefix, 0) == 0)
            ++count;
    return count;
}

}  // namespace qorvel::test
