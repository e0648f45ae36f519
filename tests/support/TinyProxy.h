#pragma once

// Debian's tinyproxy, started by a test on 127.0.0.1 with a free port and a configuration the
// test writes into its own folder; stopped when the object goes. Its log shows what went
// through it.
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace qorvel::test {

class TinyProxy {
public:
    // The program, or empty when tinyproxy is not installed (the test then skips).
    static std::string executable();

    // `user` non-empty: Basic authentication with that user and password.
    explicit TinyProxy(std::string user = {}, std::string password = {});
    ~TinyProxy();
    TinyProxy(const TinyProxy&) = delete;
    TinyProxy& operator=(const TinyProxy&) = delete;

    // Starts it and returns once it takes connections; false with the reason otherwise.
    bool start(std::string& why);
    void stop();

    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Its log as it stands.
    std::string log() const;
    // How many requests for an address that contains `fragment` it logged.
    int requestsFor(const std::string& fragment) const;

private:
    std::filesystem::path dir_;
    std::string user_, password_;
    int port_ = -1;
    pid_t pid_ = -1;
};

}  // namespace qorvel::test
