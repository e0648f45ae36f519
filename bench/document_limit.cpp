// Times a hostile catalogue: a 1 GiB body ("A" repeated, and "=<br>" repeated) fetched the way
// the list load fetches a document, with the 16 MiB document limit, then turned into lines.
// For comparison the same path without a limit on a 64 MiB body, scaled to 1 GiB (labelled as
// an extrapolation). Each case runs in a child process of its own so its peak memory is its own.
#include <httplib.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QBuffer>
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "installer/base/DocumentLines.h"
#include "installer/console/StatusReport.h"
#include "platform/HttpCli.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The measuring side: fetch, split, print one line.
int measure(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString url = QString::fromUtf8(argv[2]);
    const qint64 limit = std::atoll(argv[3]);
    const auto start = Clock::now();
    THttpCli http;
    QByteArray body;
    bool stopped = false;
    {
        QBuffer buffer(&body);
        buffer.open(QIODevice::WriteOnly);
        http.URL = url;
        http.RcvdStream = &buffer;
        http.MaxBodySize = limit;
        try {
            http.Get();
        } catch (const EHttpCliError& e) {
            std::printf("stopped: \"%s\"; ", e.what());
            stopped = true;
        }
    }
    // As in the list load: a document that failed is not turned into lines.
    const qsizetype lines = stopped ? 0 : DocumentLines(body).size();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.1f MiB received, %lld lines, %.2f s, peak memory %.0f MiB\n",
                static_cast<double>(body.size()) / (1024 * 1024), static_cast<long long>(lines),
                seconds, static_cast<double>(usage.ru_maxrss) / 1024);
    return 0;
}

void runCase(const char* self, const std::string& label, const std::string& url, qint64 limit) {
    std::printf("%-62s ", label.c_str());
    std::fflush(stdout);
    const std::string limitText = std::to_string(limit);
    std::vector<char*> argv{const_cast<char*>(self), const_cast<char*>("measure"),
                            const_cast<char*>(url.c_str()), const_cast<char*>(limitText.c_str()),
                            nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self, nullptr, nullptr, argv.data(), environ) != 0) {
        std::printf("cannot start\n");
        return;
    }
    waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "measure")
        return measure(argc, argv);

    // /<unit>/<bytes>[/chunked]: the unit repeated up to that many bytes, with its length
    // announced or streamed without one.
    httplib::Server server;
    server.Get(R"(/(A|br)/(\d+)(/chunked)?)", [](const httplib::Request& req,
                                                 httplib::Response& res) {
        const std::string unit = req.matches[1] == "A" ? "A" : "=<br>";
        const size_t size = std::stoull(req.matches[2]);
        std::string block;
        while (block.size() < 256 * 1024)
            block += unit;
        if (req.matches[3].length() == 0) {
            res.set_content_provider(size, "text/html",
                                     [block, size](size_t offset, size_t, httplib::DataSink& sink) {
                                         const size_t n = std::min(block.size(), size - offset);
                                         return sink.write(block.data(), n);
                                     });
            return;
        }
        res.set_chunked_content_provider(
            "text/html", [block, size](size_t offset, httplib::DataSink& sink) {
                if (offset >= size) {
                    sink.done();
                    return true;
                }
                return sink.write(block.data(), std::min(block.size(), size - offset));
            });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    const qint64 gib = qint64(1) << 30, small = qint64(64) << 20;

    std::printf("document limit %lld MiB\n", THttpCli::DocumentSizeLimit >> 20);
    for (const char* unit : {"A", "br"}) {
        const std::string name = std::string("1 GiB of \"") + (*unit == 'A' ? "A" : "=<br>") + "\"";
        runCase(argv[0],
                name + ", length announced, limit:", base + "/" + unit + "/" + std::to_string(gib),
                THttpCli::DocumentSizeLimit);
        runCase(argv[0], name + ", streamed, limit:",
                base + "/" + unit + "/" + std::to_string(gib) + "/chunked",
                THttpCli::DocumentSizeLimit);
    }
    runCase(argv[0], "64 MiB of \"A\", streamed, no limit (x16 for 1 GiB):",
            base + "/A/" + std::to_string(small) + "/chunked", -1);
    runCase(argv[0], "64 MiB of \"=<br>\", streamed, no limit (x16 for 1 GiB):",
            base + "/br/" + std::to_string(small) + "/chunked", -1);
    server.stop();
    thread.join();
    return 0;
}
