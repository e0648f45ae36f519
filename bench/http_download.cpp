// Downloads a 1 GiB body from a local server into a file, once with THttpCli and once with
// the curl command-line tool, and prints both throughputs, their ratio and this process's
// peak memory. Usage: bench_http_download [MiB] [rounds]

#include <httplib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "platform/HttpCli.h"

namespace {

using bench::secondsSince;

// The body is made on the fly from one small block: the server holds no more than that.
void serveBody(httplib::Server& server, size_t total) {
    // Built once and static, so the provider lambda can use it without a capture.
    static const std::string block = [] {
        std::string b(256 * 1024, '\0');
        for (size_t i = 0; i < b.size(); ++i) {
            b[i] = static_cast<char>(i * 31 + 7);
        }
        return b;
    }();
    server.Get("/body.bin", [total](const httplib::Request&, httplib::Response& res) {
        // Each call writes at most one block from its start and ignores the offset. The body is
        // the block repeated, with the announced total length.
        res.set_content_provider(total, "application/octet-stream",
                                 [](size_t offset, size_t length, httplib::DataSink& sink) {
                                     const size_t n = std::min(length, block.size());
                                     (void)offset;
                                     return sink.write(block.data(), n);
                                 });
    });
}

// Any failure ends the process, because a failed download's time would mean nothing. An exception
// is only printed; the status and size check below decides.
double withHttpCli(const QString& url, const QString& target, qint64 expected) {
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(target));
        std::exit(1);
    }
    THttpCli cli;
    cli.URL = url;
    cli.RcvdStream = &file;
    // The clock starts after the file is opened, so creating the file is not timed.
    const auto start = std::chrono::steady_clock::now();
    try {
        cli.Get();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "THttpCli failed: %s\n", e.what());
    }
    file.close();
    const double seconds = secondsSince(start);
    // Success needs status 200 and exactly the expected number of bytes on disk.
    if (cli.StatusCode != 200 || QFile(target).size() != expected) {
        std::fprintf(stderr, "THttpCli: status %d, %lld bytes\n", cli.StatusCode,
                     static_cast<long long>(QFile(target).size()));
        std::exit(1);
    }
    // Removed so that the next download starts with no file left behind.
    QFile::remove(target);
    return seconds;
}

// The timed span includes fork and exec of the curl process.
double withCurlTool(const QString& url, const QString& target, qint64 expected) {
    const QByteArray u = url.toUtf8();
    const QByteArray t = target.toLocal8Bit();
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("curl", "curl", "--http1.0", "-s", "-o", t.constData(), u.constData(),
               static_cast<char*>(nullptr));
        // If curl cannot be started, the child exits with 127, and the check below rejects that
        // status.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = secondsSince(start);
    // Needs a normal exit with code 0 and the full size on disk.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || QFile(target).size() != expected) {
        std::fprintf(stderr, "curl failed (status %d)\n", status);
        std::exit(1);
    }
    QFile::remove(target);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);  // as in the installer: Get pumps a real GUI event loop
    const long long mib = argc > 1 ? std::atoll(argv[1]) : 1024;
    // At least one round, and two by default.
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    const qint64 total = mib * 1024 * 1024;

    httplib::Server server;
    serveBody(server, static_cast<size_t>(total));
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&server] { server.listen_after_bind(); });
    while (!server.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1/body.bin").arg(port);

    QTemporaryDir dir;
    const QString target = dir.filePath("body.bin");
    // Alternate the two so that neither always finds a warmer page cache; keep each best.
    double bestCli = 1e30;
    double bestCurl = 1e30;
    for (int round = 0; round < rounds; ++round) {
        // Even rounds run curl first and odd rounds THttpCli first.
        if (round % 2 == 0) {
            bestCurl = std::min(bestCurl, withCurlTool(url, target, total));
            bestCli = std::min(bestCli, withHttpCli(url, target, total));
        } else {
            bestCli = std::min(bestCli, withHttpCli(url, target, total));
            bestCurl = std::min(bestCurl, withCurlTool(url, target, total));
        }
    }
    server.stop();
    thread.join();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double mb = static_cast<double>(total) / (1024.0 * 1024.0);
    std::printf("body: %lld MiB, best of %d rounds each, target folder %s\n", mib, rounds,
                qPrintable(dir.path()));
    std::printf("THttpCli:              %8.3f s  %9.1f MiB/s\n", bestCli, mb / bestCli);
    std::printf("curl --http1.0 -s -o:  %8.3f s  %9.1f MiB/s\n", bestCurl, mb / bestCurl);
    // Curl's time over THttpCli's time equals THttpCli's throughput over curl's, so a value above
    // 1 means THttpCli was faster.
    std::printf("ratio THttpCli/curl:   %8.3f\n", bestCurl / bestCli);
    // ru_maxrss is in KiB on Linux; this figure also includes the server thread.
    std::printf("peak RSS of this process: %.1f MiB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
