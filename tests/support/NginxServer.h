#pragma once

// Debian's nginx as a static web server in a test: started on 127.0.0.1 with a free port, a
// configuration written here and its own temporary prefix (pid, logs, temporary files),
// serving one folder; stopped when the object goes. With a worker user, nginx starts as it is
// started here (root, for the switch to work) and its worker serves the folder as that user,
// as a web server of a distribution does.
#include <sys/types.h>

#include <filesystem>
#include <string>

#include "support/TempDir.h"

namespace qorvel::test {

class NginxServer {
public:
    // The nginx program, or empty when it is not installed (the test then skips).
    static std::string binary();

    explicit NginxServer(std::filesystem::path root, std::string workerUser = {});
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // Returns once nginx answers on its port; false with the reason (its error log) otherwise.
    bool start(std::string* why);
    void stop();

    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Whether a worker user can be given: nginx changes its workers' user only as root.
    static bool canSwitchUser();

    // One line per request: "<status> <body bytes sent> <uri>".
    std::string accessLog() const;
    // The body bytes sent for requests whose path starts with `prefix`.
    long long bytesSent(const std::string& prefix = "/") const;
    int requestCount(const std::string& prefix) const;

private:
    bool startOnce(std::string* why);

    std::filesystem::path root_;
    std::string workerUser_;  // empty: nginx serves as the test's own user, in one process
    TempDir prefix_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace qorvel::test
