#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "DemoData.h"
#include "ListSigner.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace qorvel::demo {

// A failure to show on one path: a delay before answering, then either another status or a
// connection dropped after a number of body bytes.
struct Fault {
    int status = 0;  // 0 = answer normally
    std::optional<std::uint64_t> dropAfter;
    // Like dropAfter, for the first request of the path only: the next try can resume.
    std::optional<std::uint64_t> dropFirstAfter;
    int delayMs = 0;
};

// "status:503", "drop:4096", "dropfirst:4096", "delay:1500", or several joined by ",".
// A decimal number of at most 18 digits; nullopt for anything else.
std::optional<std::uint64_t> parseNumber(std::string_view text);
std::optional<Fault> parseFault(std::string_view spec, std::string* why);
std::string describeFault(const Fault& fault);

// A request's text as it goes into the log: control characters and backslashes as \xNN, so
// a request cannot forge or break log lines.
std::string logText(std::string_view text);

// The file a request path names: on the web port any path below the data folder, on the control
// panel port a bare file name in its "kontrolpanel" folder. Only a regular file that lies inside
// the data folder once links and ".." are resolved; nullopt for anything else.
std::optional<std::filesystem::path> webFile(const std::filesystem::path& dataFolder,
                                             std::string_view requestPath);
std::optional<std::filesystem::path> controlPanelFile(const std::filesystem::path& dataFolder,
                                                      std::string_view requestPath);

struct ServerOptions {
    std::string bindAddress = "127.0.0.1";
    int webPort = 0;             // 0 = any free port
    int kpPort = 0;              // 0 = any free port, -1 = no control panel service
    std::uint64_t throttle = 0;  // body bytes per second, 0 = as fast as possible
    // Keyed by path ("/x"), path and query ("/x?prg=all"), or "kp:" + path for the control
    // panel service only.
    std::map<std::string, Fault> faults;
    std::function<void(const std::string&)> log;  // one line per request
    // Signs every version list it serves (the catalogue's hash, the time of the request and
    // an expiry this many seconds later; 0: none).
    std::optional<sign::SigningKey> signingKey;
    long signatureLifetime = 7 * 24 * 60 * 60;
    // Further version list lines after the demo's own, "{host}" standing for the request's
    // host (benchmark packages put below the data folder).
    std::vector<std::string> extraVersionLines;
};

// The maker's web server and, on a second port, the control panel's update service,
// serving one demo data set. Both run on their own threads between start() and stop().
class DemoServer {
public:
    DemoServer(DemoData data, std::filesystem::path dataFolder, ServerOptions options);
    ~DemoServer();
    DemoServer(const DemoServer&) = delete;
    DemoServer& operator=(const DemoServer&) = delete;

    bool start(std::string* why);
    void stop();

    int webPort() const { return webPort_; }
    int kpPort() const { return kpPort_; }
    std::string webAddress() const;  // http://<bind address>:<web port>
    std::string kpAddress() const;   // http://<bind address>:<control panel port>

    void setFault(const std::string& key, const Fault& fault);
    void clearFaults();

    int downloadCount(const std::string& code) const;  // reports to downsay.php
    int requestCount(const std::string& path) const;   // requests for a path, both ports
    std::string statusText() const;

    const DemoData& data() const { return data_; }

private:
    enum class Port { Web, ControlPanel };
    void handle(Port port, const httplib::Request& req, httplib::Response& res);
    void handleWeb(const httplib::Request& req, httplib::Response& res, const Fault& fault);
    void handleControlPanel(const httplib::Request& req, httplib::Response& res,
                            const Fault& fault);
    Fault faultFor(Port port, const httplib::Request& req) const;
    void sendBody(httplib::Response& res, std::string body, const std::string& type,
                  const Fault& fault, int status = 200);
    // A file with its validators (ETag, Last-Modified), honouring Range and If-Range.
    bool sendFile(const httplib::Request& req, httplib::Response& res,
                  const std::filesystem::path& file, const Fault& fault);
    std::string versionList(const std::string& host, const std::string& only) const;
    std::string catalogueBody() const;  // as served: Windows code page, lines joined by <br>
    std::string hostFor(const httplib::Request& req) const;

    DemoData data_;
    std::filesystem::path dataFolder_;
    ServerOptions options_;
    std::unique_ptr<httplib::Server> web_, kp_;
    std::thread webThread_, kpThread_;
    int webPort_ = 0, kpPort_ = -1;

    mutable std::mutex mutex_;
    std::map<std::string, int> downloads_;
    std::map<std::string, int> requests_;  // "web /path" or "kp /path"
    std::set<std::string> droppedOnce_;    // paths whose dropfirst fault has acted
};

}  // namespace qorvel::demo
