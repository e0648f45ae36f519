#pragma once

// A cpp-httplib server on 127.0.0.1 in a thread of the test process, on a free port.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/LoopbackPort.h"

namespace qorvel::test {

// The owner registers its routes on server() and then calls start(). Declare it after every
// member its routes use: it stops (and waits for its thread) first when the owner goes.
class LocalHttpServer {
public:
    // `server` may be an https server; plain http by default.
    explicit LocalHttpServer(std::unique_ptr<httplib::Server> server = nullptr)
        : server_(server ? std::move(server) : std::make_unique<httplib::Server>()) {}
    ~LocalHttpServer() { stop(); }
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    httplib::Server& server() { return *server_; }

    // Binds a free loopback port and returns once the server listens.
    void start() {
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ < 0)
            throw std::runtime_error("no free loopback port for the test server");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Routes that wait or stream without end watch stopping() so that stop() does not hang.
    void stop() {
        stopping_ = true;
        if (thread_.joinable()) {
            server_->stop();
            thread_.join();
        }
    }
    bool stopping() const { return stopping_; }

    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    std::unique_ptr<httplib::Server> server_;
    int port_ = -1;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
};

// cpp-httplib answers a Range header by itself and knows no If-Range: a route that decides
// for itself takes the parsed ranges away first. The request behind the const reference is the
// library's own, not a const object, so changing it is allowed.
inline void takeOverRanges(const httplib::Request& req) {
    const_cast<httplib::Request&>(req).ranges.clear();
}

// A loopback socket that is bound: listening (the kernel takes connections that nobody
// answers) or not (connections are refused).
class LoopbackSocket {
public:
    explicit LoopbackSocket(bool listening) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        if (listening)
            ::listen(fd_, 8);
    }
    ~LoopbackSocket() { ::close(fd_); }
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace qorvel::test
