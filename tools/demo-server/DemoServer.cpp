/*
 * Runs the demo's two HTTP servers: one answers as the vendor's web site, the other serves
 * control-panel setup programs, and both send each request to handle. handle counts the request
 * and looks up a fault for its path, then applies delay, status, or drop faults before passing on
 * to handleWeb or handleControlPanel. Those answer from DemoData and from the data folder through
 * sendFile and sendBody. Faults, counters and requests_ are shared across worker threads and are
 * guarded by mutex_. start must run before the addresses mean anything, and stop, which the
 * destructor also calls, joins both listener threads.
 */
#include "DemoServer.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/os/CodePage.h"
#include "platform/os/Files.h"

namespace qorvel::demo {

namespace fs = std::filesystem;

namespace {

// These paths are compared against the decoded request path exactly, with case significant.
constexpr std::string_view kCataloguePath = "/musteri/webtarsainterface/installerprg_8.php";
constexpr std::string_view kVersionListPath = "/musteri/webtarsainterface/versiyonkontrol.php";
constexpr std::string_view kCounterPath = "/programlar/downsay.php";
constexpr std::string_view kProductPath = "/programlar/prg.php";
constexpr std::string_view kNewsPath = "/programlar/guncelhaber_n.php";
constexpr std::string_view kKnowledgeBase = "/bilgibankasi";

std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string html(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + html(title) +
           "</title></head>\n<body style=\"font-family: Tahoma, sans-serif\">\n<h1>" + html(title) +
           "</h1>\n" + body + "\n</body></html>\n";
}

std::string rawQuery(const httplib::Request& req) {
    const auto q = req.target.find('?');
    return q == std::string::npos ? std::string() : req.target.substr(q + 1);
}

// Only plain paths inside the served tree: no "..", no encoded slashes or backslashes.
bool safeTarget(const httplib::Request& req) {
    // Encoded slashes, backslashes and NUL are looked for in the raw target, lower-cased so that
    // "%2F" is caught as well, because the decoded req.path no longer shows whether a "/" was sent
    // encoded.
    const std::string raw = lower(req.target.substr(0, req.target.find('?')));
    if (raw.empty() || raw.front() != '/')
        return false;
    for (std::string_view bad : {"%2f", "%5c", "%00", "\\"}) {
        if (raw.find(bad) != std::string::npos)
            return false;
    }
    if (req.path.find('\0') != std::string::npos || req.path.find('\\') != std::string::npos)
        return false;
    // Every segment after the leading "/" is a plain name ("/" alone is the index page).
    std::size_t start = 1;
    // Empty, "." and ".." segments are refused, so "/a//b" and "/a/../b" fail, while a trailing
    // slash as in "/a/" passes because the loop ends as soon as start reaches the size.
    while (start < req.path.size()) {
        std::size_t end = req.path.find('/', start);
        if (end == std::string::npos)
            end = req.path.size();
        const std::string_view segment(req.path.data() + start, end - start);
        if (segment.empty() || segment == ".." || segment == ".")
            return false;
        start = end + 1;
    }
    return true;
}

// Chosen by the lower-cased extension alone, so "X.ZIP" is also served as application/zip; unknown
// extensions get application/octet-stream.
std::string contentType(const fs::path& file) {
    const std::string ext = lower(file.extension().string());
    if (ext == ".zip")
        return "application/zip";
    if (ext == ".exe")
        return "application/x-msdownload";
    if (ext == ".html" || ext == ".htm")
        return "text/html; charset=utf-8";
    if (ext == ".txt" || ext == ".ini" || ext == ".lng")
        return "text/plain; charset=utf-8";
    if (ext == ".pdf")
        return "application/pdf";
    return "application/octet-stream";
}

// The ANSI documents name the code page their bytes are in.
std::string ansiType() {
    // The code maps code page 65001 to utf-8 and any other page to "windows-<number>", to match
    // the bytes that encodeAnsi produces.
    const unsigned cp = os::ansiCodePage();
    return cp == 65001 ? "text/html; charset=utf-8"
                       : "text/html; charset=windows-" + std::to_string(cp);
}

// An address as it stands in a URL: IPv6 literals in brackets.
std::string urlHost(const std::string& address) {
    return address.find(':') != std::string::npos && !address.starts_with("[") ? "[" + address + "]"
                                                                               : address;
}

// Enough workers that a handful of clients sending a byte now and then (each holding one
// worker until its read timeout) leave the others free to answer.
constexpr std::size_t kWorkers = 64;
constexpr auto kReadTimeout = std::chrono::seconds(5);

// Only one listener per port: the library's default socket options add SO_REUSEPORT, which
// lets a second server share a port in use and answer every other request.
void exclusiveSocket(socket_t sock) {
    // Only SO_REUSEADDR is set, and SO_REUSEPORT is not.
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

// "Tue, 01 Jun 2027 10:00:00 GMT", whatever the locale.
std::string httpDate(std::time_t t) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    // gmtime_r and the fixed name tables keep the text independent of the time zone and the
    // locale, as HTTP dates require.
    gmtime_r(&t, &tm);
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[tm.tm_wday],
                  tm.tm_mday, months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return text;
}

}  // namespace

DemoServer::DemoServer(DemoData data, fs::path dataFolder, ServerOptions options)
    : data_(std::move(data)), dataFolder_(std::move(dataFolder)), options_(std::move(options)) {}

DemoServer::~DemoServer() {
    stop();
}

std::string DemoServer::webAddress() const {
    return "http://" + urlHost(options_.bindAddress) + ":" + std::to_string(webPort_);
}

std::string DemoServer::kpAddress() const {
    return "http://" + urlHost(options_.bindAddress) + ":" + std::to_string(kpPort_);
}

// Starts the web server first and, when kpPort is zero or more, the control-panel server; a port
// of 0 asks the system for a free one, and the bound number is stored in webPort_ or kpPort_.
bool DemoServer::start(std::string* why) {
    auto listen = [&](std::unique_ptr<httplib::Server>& server, std::thread& thread, int wanted,
                      Port port, int* bound) {
        server = std::make_unique<httplib::Server>();
        server->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
        server->set_socket_options(exclusiveSocket);
        server->set_read_timeout(kReadTimeout);
        server->set_write_timeout(std::chrono::seconds(10));
        server->Get(".*", [this, port](const httplib::Request& req, httplib::Response& res) {
            handle(port, req, res);
        });
        *bound = wanted == 0 ? server->bind_to_any_port(options_.bindAddress)
                             : (server->bind_to_port(options_.bindAddress, wanted) ? wanted : -1);
        if (*bound <= 0) {
            if (why)
                *why = "cannot listen on " + options_.bindAddress + ":" + std::to_string(wanted) +
                       (wanted ? " (is the port in use?)" : "");
            server.reset();
            return false;
        }
        httplib::Server* s = server.get();
        thread = std::thread([s] { s->listen_after_bind(); });
        // stop() only reaches a server that already runs its accept loop.
        while (!s->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    };
    if (!listen(web_, webThread_, options_.webPort, Port::Web, &webPort_))
        return false;
    // A negative kpPort leaves the control-panel server off; if it fails to start, stop() also
    // takes down the web server that is already running.
    if (options_.kpPort >= 0 &&
        !listen(kp_, kpThread_, options_.kpPort, Port::ControlPanel, &kpPort_)) {
        stop();
        return false;
    }
    return true;
}

void DemoServer::stop() {
    // Each server is stopped before its thread is joined, since listen_after_bind returns only
    // after stop. Resetting the pointers means a second call finds nothing left to stop.
    for (auto pair : {std::pair{&web_, &webThread_}, std::pair{&kp_, &kpThread_}}) {
        if (*pair.first)
            (*pair.first)->stop();
        if (pair.second->joinable())
            pair.second->join();
        pair.first->reset();
    }
}

void DemoServer::setFault(const std::string& key, const Fault& fault) {
    std::lock_guard lock(mutex_);
    options_.faults[key] = fault;
}

void DemoServer::clearFaults() {
    std::lock_guard lock(mutex_);
    options_.faults.clear();
}

int DemoServer::downloadCount(const std::string& code) const {
    std::lock_guard lock(mutex_);
    auto it = downloads_.find(code);
    return it == downloads_.end() ? 0 : it->second;
}

// Adds the counts for both ports, using the same "web " and "kp " prefixes that handle puts in
// front of the path.
int DemoServer::requestCount(const std::string& path) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const char* port : {"web ", "kp "}) {
        if (auto it = requests_.find(port + path); it != requests_.end())
            n += it->second;
    }
    return n;
}

std::string DemoServer::statusText() const {
    std::lock_guard lock(mutex_);
    std::ostringstream out;
    out << "qorvel-demo-server\n"
        << "web server:    " << webAddress() << "/\n";
    if (kpPort_ > 0)
        out << "control panel: " << kpAddress() << "/\n";
    out << "data folder:   " << dataFolder_.string() << "\n"
        << "throttle:      "
        << (options_.throttle ? std::to_string(options_.throttle) + " bytes/s" : "none") << "\n";
    for (const auto& [key, fault] : options_.faults)
        out << "fault:         " << key << " " << describeFault(fault) << "\n";
    out << "\npackages:\n";
    for (const auto& p : data_.packages)
        out << "  " << p.code << " " << p.version << " " << p.webPath << " sha256 " << p.sha256
            << "\n";
    out << "\ndownload counter (downsay.php):\n";
    for (const auto& [code, n] : downloads_)
        out << "  " << code << " " << n << "\n";
    out << "\nrequests:\n";
    for (const auto& [path, n] : requests_)
        out << "  " << path << " " << n << "\n";
    return out.str();
}

// Keys are tried from most to least specific. On the control-panel port that order is
// "kp:path?query", "kp:path", "path?query", "path", so a fault set under "/x.exe" hits both ports
// unless a "kp:" key overrides it for the control panel.
Fault DemoServer::faultFor(Port port, const httplib::Request& req) const {
    std::lock_guard lock(mutex_);
    const std::string query = rawQuery(req);
    std::vector<std::string> keys;
    if (port == Port::ControlPanel) {
        if (!query.empty())
            keys.push_back("kp:" + req.path + "?" + query);
        keys.push_back("kp:" + req.path);
    }
    if (!query.empty())
        keys.push_back(req.path + "?" + query);
    keys.push_back(req.path);
    for (const auto& key : keys) {
        if (auto it = options_.faults.find(key); it != options_.faults.end())
            return it->second;
    }
    return {};
}

// Echoes the client's Host header into download links when it has only host-name, IPv6 and port
// characters and fewer than 256 bytes; otherwise it falls back to the bind address and the web
// port.
std::string DemoServer::hostFor(const httplib::Request& req) const {
    const std::string host = req.get_header_value("Host");
    const bool plain =
        !host.empty() && host.size() < 256 && std::all_of(host.begin(), host.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' ||
                   c == ':' || c == '[' || c == ']';
        });
    return plain ? host : urlHost(options_.bindAddress) + ":" + std::to_string(webPort_);
}

void DemoServer::handle(Port port, const httplib::Request& req, httplib::Response& res) {
    {
        std::lock_guard lock(mutex_);
        // Counted before any fault or refusal, so requests that end in a fault or a 403 also
        // appear in requestCount.
        ++requests_[(port == Port::Web ? "web " : "kp ") + req.path];
    }
    // The library would answer Range by itself and knows no If-Range: ranges are decided here
    // (sendFile), and every other document is sent whole. The request behind the const
    // reference is the library's own, not a const object.
    const_cast<httplib::Request&>(req).ranges.clear();
    Fault fault = faultFor(port, req);
    // Only the first request for a port and path gets the dropfirst limit; once that key is in
    // droppedOnce_, later requests keep the fault's own dropAfter, if there is one.
    if (fault.dropFirstAfter) {
        std::lock_guard lock(mutex_);
        if (droppedOnce_.insert((port == Port::Web ? "web " : "kp ") + req.path).second)
            fault.dropAfter = fault.dropFirstAfter;
    }
    if (fault.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(fault.delayMs));
    // The order matters: the delay applies to every answer, and a status fault is sent even for
    // targets that safeTarget would refuse.
    if (fault.status) {
        sendBody(res, "demo fault: status " + std::to_string(fault.status) + "\n",
                 "text/plain; charset=utf-8", fault, fault.status);
    } else if (!safeTarget(req)) {
        sendBody(res, "forbidden\n", "text/plain; charset=utf-8", {}, 403);
    } else if (port == Port::Web) {
        handleWeb(req, res, fault);
    } else {
        handleControlPanel(req, res, fault);
    }
    if (options_.log) {
        // "kp  " carries two spaces so that its lines line up with "web ", and the client's
        // method, target and Range header pass through logText first.
        options_.log((port == Port::Web ? "web " : "kp  ") + std::to_string(res.status) + " " +
                     logText(req.method) + " " + logText(req.target) +
                     (fault.status || fault.dropAfter || fault.delayMs
                          ? " (fault " + describeFault(fault) + ")"
                          : "") +
                     (req.has_header("Range")
                          ? " (range " + logText(req.get_header_value("Range")) + ")"
                          : ""));
    }
}

// Lines are joined by <br> with no trailing separator, then converted from UTF-8 to the ANSI code
// page.
std::string DemoServer::catalogueBody() const {
    // The maker's server sends the catalogue in the Windows code page, lines joined by <br>.
    std::string body;
    for (std::size_t i = 0; i < data_.catalogueLines.size(); ++i)
        body += (i ? "<br>" : "") + data_.catalogueLines[i];
    return os::encodeAnsi(body);
}

std::string DemoServer::versionList(const std::string& host, const std::string& only) const {
    std::vector<std::string> lines;
    for (const auto& p : data_.packages) {
        if (only != "all" && only != p.code)
            continue;
        lines.push_back("SURUM_" + p.code + "=" + p.version);
        lines.push_back("DOWNLOADLINK_" + p.code + "=http://" + host + p.webPath);
        lines.push_back("SHA256_" + p.code + "=" + p.sha256);
    }
    if (only == "all") {
        // Extra lines are added only to the full list, and every "{host}" in them is replaced by
        // the host that the links use.
        for (std::string line : options_.extraVersionLines) {
            for (auto at = line.find("{host}"); at != std::string::npos; at = line.find("{host}"))
                line.replace(at, 6, host);
            lines.push_back(line);
        }
    }
    std::string body;
    for (std::size_t i = 0; i < lines.size(); ++i)
        body += (i ? "<br>" : "") + lines[i];
    return body;
}

void DemoServer::handleWeb(const httplib::Request& req, httplib::Response& res,
                           const Fault& fault) {
    const std::string& path = req.path;
    const std::string code = req.get_param_value("id");
    const bool english = req.get_param_value("lang") == "en_EN";
    auto productName = [&](const std::string& c) {
        const std::string* line = data_.catalogueLine(c);
        if (!line)
            return std::string();
        const std::string en = catalogueValue(*line, "PROGRAM_EN");
        return english && !en.empty() ? en : catalogueValue(*line, "PROGRAM");
    };

    if (path == kCataloguePath) {
        sendBody(res, catalogueBody(), ansiType(), fault);
    } else if (path == kVersionListPath) {
        const std::string only = req.has_param("prg") ? req.get_param_value("prg") : "all";
        std::string body = os::encodeAnsi(versionList(hostFor(req), only));
        // The signature covers the encoded version list together with the catalogue body. An
        // expiry is given only when signatureLifetime is positive; otherwise an empty text is
        // passed.
        if (options_.signingKey) {
            std::string why;
            const std::time_t now = std::time(nullptr);
            const std::string expires = options_.signatureLifetime > 0
                                            ? sign::issuedText(now + options_.signatureLifetime)
                                            : std::string();
            auto signedBody = sign::signVersionList(*options_.signingKey, body, catalogueBody(),
                                                    sign::issuedText(now), &why, expires);
            // A signing failure answers 500 without the fault, so a drop or throttle never hides
            // it.
            if (!signedBody) {
                sendBody(res, "cannot sign the version list: " + why + "\n",
                         "text/plain; charset=utf-8", {}, 500);
                return;
            }
            body = std::move(*signedBody);
        }
        sendBody(res, std::move(body), ansiType(), fault);
    } else if (path == kCounterPath) {
        // Every request with a non-empty "say" raises the count for that text, whether or not a
        // package has that code.
        const std::string counted = req.get_param_value("say");
        if (counted.empty()) {
            sendBody(res, "no product code\n", "text/plain; charset=utf-8", fault, 400);
            return;
        }
        {
            std::lock_guard lock(mutex_);
            ++downloads_[counted];
        }
        sendBody(res, "OK", "text/html; charset=utf-8", fault);
    } else if (path == kProductPath || path == kNewsPath) {
        // The page requires a catalogue line; the package is optional, so a catalogue product
        // without a package still gets a page with no version or link.
        const std::string name = productName(code);
        if (name.empty()) {
            sendBody(res, page("?", "<p>No product " + html(code) + ".</p>"),
                     "text/html; charset=utf-8", fault, 404);
            return;
        }
        const PublishedPackage* p = data_.find(code);
        std::string body;
        if (path == kProductPath) {
            body = english ? "<p>" + html(name) + " is a demo product of the Qorvel family.</p>"
                           : "<p>" + html(name) + " Qorvel ailesinin bir demo programıdır.</p>";
            if (p)
                body += "<p>" + std::string(english ? "Current version: " : "Güncel sürüm: ") +
                        html(p->version) + " &middot; <a href=\"" + html(p->webPath) + "\">" +
                        html(p->file.filename().string()) + "</a></p>";
        } else {
            body = std::string(english ? "<h2>Updates</h2>" : "<h2>Yapılan güncellemeler</h2>") +
                   "<ul><li>" + html(p ? p->version : "-") +
                   (english ? ": demo release notes." : ": demo sürüm notları.") + "</li></ul>";
        }
        sendBody(res, page(name, body), "text/html; charset=utf-8", fault);
    } else if (path == kKnowledgeBase || path.starts_with(std::string(kKnowledgeBase) + "/")) {
        // The topic is the raw, undecoded query up to its first "/", with dashes turned into
        // spaces, so "?kurulum-hatasi/12" shows "kurulum hatasi".
        std::string topic = rawQuery(req);
        topic = topic.substr(0, topic.find('/'));
        std::replace(topic.begin(), topic.end(), '-', ' ');
        sendBody(res,
                 page("ZENTORA Bilgi Bankası",
                      topic.empty() ? "<p>Demo bilgi bankası.</p>"
                                    : "<h2>" + html(topic) + "</h2><p>Demo makale.</p>"),
                 "text/html; charset=utf-8", fault);
    } else if (path == "/status") {
        sendBody(res, statusText(), "text/plain; charset=utf-8", fault);
    } else if (path == "/") {
        std::string body = "<p>Demo web server of the Qorvel installer.</p><ul>";
        for (const auto& line : data_.catalogueLines) {
            const std::string c = catalogueValue(line, "KODU");
            if (!c.empty())
                body += "<li><a href=\"" + std::string(kProductPath) + "?id=" + html(c) + "\">" +
                        html(catalogueValue(line, "PROGRAM")) + "</a></li>";
        }
        body += "</ul><p><a href=\"/status\">status</a></p>";
        sendBody(res, page("ZENTORA", body), "text/html; charset=utf-8", fault);
    } else if (const auto file = webFile(dataFolder_, path);
               !file || !sendFile(req, res, *file, fault)) {
        // Any other path is looked up as a file under the data folder; a path that is not a
        // regular file inside it gets 404.
        sendBody(res, "not found\n", "text/plain; charset=utf-8", fault, 404);
    }
}

void DemoServer::handleControlPanel(const httplib::Request& req, httplib::Response& res,
                                    const Fault& fault) {
    // GET "/" + setup file name: the setup program of a product the server has.
    if (req.path == "/") {
        sendBody(res, "Qorvel control panel update service (demo)\n", "text/plain; charset=utf-8",
                 fault);
        return;
    }
    const auto file = controlPanelFile(dataFolder_, req.path);
    if (!file || !sendFile(req, res, *file, fault))
        sendBody(res, "not found\n", "text/plain; charset=utf-8", fault, 404);
}

// Returns a path only for a regular file that os::isInsideFolder places within dataFolder.
std::optional<fs::path> webFile(const fs::path& dataFolder, std::string_view requestPath) {
    if (!requestPath.starts_with('/'))
        return std::nullopt;
    const fs::path file = dataFolder / requestPath.substr(1);
    std::error_code ec;
    if (!os::isInsideFolder(file, dataFolder) || !fs::is_regular_file(file, ec))
        return std::nullopt;
    return file;
}

std::optional<fs::path> controlPanelFile(const fs::path& dataFolder, std::string_view requestPath) {
    if (!requestPath.starts_with('/'))
        return std::nullopt;
    const std::string_view name = requestPath.substr(1);
    // Only one plain name is accepted, such as "/abc.exe", and it is mapped into kontrolpanel/;
    // "/" alone and nested paths are refused.
    if (name.empty() || name.find('/') != std::string_view::npos)
        return std::nullopt;
    return webFile(dataFolder, "/kontrolpanel/" + std::string(name));
}

// Returns false only when the file cannot be opened, so the caller can answer 404; every other
// outcome has already been sent.
bool DemoServer::sendFile(const httplib::Request& req, httplib::Response& res, const fs::path& file,
                          const Fault& fault) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Validators as a web server derives them: size and time of the file.
    std::error_code ec;
    const auto written = std::chrono::file_clock::to_sys(fs::last_write_time(file, ec));
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(written.time_since_epoch()).count();
    // The ETag joins the byte count and the write time in the clock's native ticks, so it changes
    // when the file is rewritten even within the same second.
    const std::string etag = "\"" + std::to_string(bytes.size()) + "-" +
                             std::to_string(written.time_since_epoch().count()) + "\"";
    const std::string lastModified = httpDate(static_cast<std::time_t>(seconds));
    res.set_header("ETag", etag);
    res.set_header("Last-Modified", lastModified);
    res.set_header("Accept-Ranges", "bytes");
    // One range "bytes=FIRST-" or "bytes=FIRST-LAST"; with If-Range only while the validator
    // still names this file, else the whole file.
    const std::string range = req.get_header_value("Range");
    const std::string ifRange = req.get_header_value("If-Range");
    std::optional<std::uint64_t> first, last;
    // "bytes=100-" sets last to UINT64_MAX, meaning up to the end. A suffix form such as
    // "bytes=-500" leaves first unset, and a list with a comma is ignored; both fall back to the
    // whole file.
    if (range.starts_with("bytes=") && range.find(',') == std::string::npos) {
        const std::string spec = range.substr(6);
        const auto dash = spec.find('-');
        if (dash != std::string::npos) {
            first = parseNumber(spec.substr(0, dash));
            last = spec.size() > dash + 1 ? parseNumber(spec.substr(dash + 1))
                                          : std::optional<std::uint64_t>(UINT64_MAX);
        }
    }
    // If-Range must equal the ETag or the Last-Modified text exactly; a stale validator, or a
    // range with last before first, gets a 200 with the whole file.
    const bool validatorHolds = ifRange.empty() || ifRange == etag || ifRange == lastModified;
    if (!first || !last || *last < *first || !validatorHolds) {
        sendBody(res, std::move(bytes), contentType(file), fault);
        return true;
    }
    const std::uint64_t size = bytes.size();
    if (*first >= size) {
        res.set_header("Content-Range", "bytes */" + std::to_string(size));
        sendBody(res, "", "text/plain; charset=utf-8", {}, 416);
        return true;
    }
    // The end is clamped to the file: with 1000 bytes and "bytes=900-2000", this gives bytes
    // 900-999, a 100-byte body and "Content-Range: bytes 900-999/1000".
    const std::uint64_t end = std::min<std::uint64_t>(*last, size - 1);
    res.set_header("Content-Range", "bytes " + std::to_string(*first) + "-" + std::to_string(end) +
                                        "/" + std::to_string(size));
    sendBody(res, bytes.substr(*first, end - *first + 1), contentType(file), fault, 206);
    return true;
}

void DemoServer::sendBody(httplib::Response& res, std::string body, const std::string& type,
                          const Fault& fault, int status) {
    res.status = status;
    const std::uint64_t throttle = options_.throttle;
    // Without throttling or a drop fault the body goes out in one piece; otherwise a content
    // provider sends it in chunks.
    if (!throttle && !fault.dropAfter) {
        res.set_content(std::move(body), type.c_str());
        return;
    }
    // The full length is announced; a drop fault then ends the connection early.
    auto shared = std::make_shared<const std::string>(std::move(body));
    // The limit is the drop point capped at the body size: for a 1000-byte body with drop:300,
    // Content-Length says 1000, and the connection ends after 300 bytes.
    const std::uint64_t limit =
        std::min<std::uint64_t>(fault.dropAfter.value_or(shared->size()), shared->size());
    res.set_content_provider(
        shared->size(), type,
        [shared, limit, throttle](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            // Returning false stops the provider, which ends the response before the announced
            // length.
            if (offset >= limit)
                return false;
            std::uint64_t chunk = std::min<std::uint64_t>(length, limit - offset);
            if (throttle) {
                // Chunks are at most a twentieth of the rate, and each one sleeps for its share of
                // a second. At 20000 bytes/s that means 1000-byte chunks with 50 ms sleeps, about
                // 20 per second; rates below 20 send one byte at a time.
                chunk = std::min<std::uint64_t>(chunk, std::max<std::uint64_t>(1, throttle / 20));
                std::this_thread::sleep_for(std::chrono::microseconds(chunk * 1000000 / throttle));
            } else {
                chunk = std::min<std::uint64_t>(chunk, 64 * 1024);
            }
            return sink.write(shared->data() + offset, static_cast<std::size_t>(chunk));
        });
}

}  // namespace qorvel::demo
