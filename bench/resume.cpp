// A package cut near its end, then fetched again by the next run: how much of it crosses the
// link a second time, and how long both attempts take against one clean transfer (download-only
// mode, SHA-256 published and checked, a local server that honours Range and If-Range).
// Usage: bench_resume [MiB] [cut MiB] [rounds]     (default 256 230 3)

#include <httplib.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "BenchSupport.h"
#include "installer/base/Genel.h"
#include "installer/list/InstallerClasses.h"
#include "installer/list/VersionList.h"
#include "installer/run/DownloadRunner.h"

namespace {

using bench::block;
using bench::secondsSince;

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Arguments are package MiB, cut point MiB and rounds, with rounds held to at least 1.
    const long long mib = argc > 1 ? std::atoll(argv[1]) : 256;
    const long long cutMib = argc > 2 ? std::atoll(argv[2]) : 230;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    // Sizes are in bytes: 256 MiB is 268435456, and the 230 MiB cut is 241172480.
    const size_t total = static_cast<size_t>(mib) * 1024 * 1024;
    const size_t cutAt = static_cast<size_t>(cutMib) * 1024 * 1024;
    if (cutAt == 0 || cutAt >= total) {
        std::fprintf(stderr, "the cut must lie inside the package\n");
        return 2;
    }

    // The expected SHA-256 is built the way the server produces the body, block() after block()
    // from offset 0. It is then published as SHA256_QBIG.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (size_t done = 0; done < total; done += block().size())
        hash.addData(QByteArrayView(block().data(), static_cast<qsizetype>(block().size())));
    const QString sha = QString::fromLatin1(hash.result().toHex());

    // The body is the block repeated; a range starts inside it wherever it falls.
    std::atomic<size_t> sent{0};
    // cutNext is set by the loop just before the attempt that is to be cut. exchange(false)
    // consumes it, so only the next request is cut.
    std::atomic<bool> cutNext{false};
    httplib::Server server;
    server.Get("/pkg/big.zip", [&](const httplib::Request& req, httplib::Response& res) {
        // httplib's parsed ranges are cleared so it does not slice the response itself. The
        // handler alone decides from Range and If-Range.
        const_cast<httplib::Request&>(req).ranges.clear();  // decided here, with If-Range
        res.set_header("ETag", "\"big-1\"");
        size_t from = 0;
        const std::string range = req.get_header_value("Range");
        const std::string ifRange = req.get_header_value("If-Range");
        // A range is honoured only when If-Range is absent or matches the ETag; otherwise the full
        // body is sent from 0. stoull reads "N" from "bytes=N-" and stops at the dash.
        if (range.starts_with("bytes=") && (ifRange.empty() || ifRange == "\"big-1\"")) {
            from = std::stoull(range.substr(6));
            res.status = 206;
            res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" +
                                                std::to_string(total - 1) + "/" +
                                                std::to_string(total));
        }
        // limit is relative to from, so a cut request always stops at the absolute offset cutAt,
        // whatever its start.
        const size_t limit = cutNext.exchange(false) ? cutAt - from : total - from;
        res.set_content_provider(
            total - from, "application/octet-stream",
            [&sent, from, limit](size_t offset, size_t length, httplib::DataSink& sink) {
                // Returning false ends the stream short of the announced total - from bytes, which
                // leaves the client with a partial package.
                if (offset >= limit)
                    return false;  // the line drops
                // The position inside the block is taken from the absolute offset, so bytes sent
                // after a resume match those a clean transfer would carry.
                const size_t at = (from + offset) % block().size();
                const size_t n = std::min({length, block().size() - at, limit - offset});
                // Only bytes actually written are counted. Because sent is reset before the
                // resumed attempt, it then holds what crossed the link a second time.
                sent += n;
                return sink.write(block().data() + at, n);
            });
    });
    server.Get("/programlar/downsay.php", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("1", "text/plain");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&server] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);

    QTemporaryDir dir;
    SetAppFolder(dir.path());
    // These are the version-list lines for code QBIG: the version, the download link and the
    // published hash.
    const QStringList versions = {"SURUM_QBIG=1.0", "DOWNLOADLINK_QBIG=" + base + "/pkg/big.zip",
                                  "SHA256_QBIG=" + sha};
    TInstallerObject product(nullptr);
    product.AssignPrg("Big", "QBIG", "Big", "Big_is1", "Old_is1", "big.exe", "0");
    product.GetWebVersion(TVersionList(versions));
    const QString saved = dir.filePath("Big 1.0.zip");
    // Each call builds a new download-only runner for the same product and reports success when
    // its outcome carries no error.
    auto run = [&] {
        TRunnerSettings options;
        options.InstallerObject = &product;
        options.OnlyDownload = true;
        options.DownloadDirectory = dir.path();
        options.WebAddress = base;
        options.Versions = TVersionList(versions);
        TDownloadRunner runner(options);
        runner.Run();
        return !runner.Outcome().Error;
    };

    // Rounds alternate the two; each keeps its best time (the machine may be shared).
    double clean = 1e30, both = 1e30, first = 0, second = 0;
    size_t again = 0;
    for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        const bool cleanOk = run();
        const double cleanTime = secondsSince(start);
        clean = std::min(clean, cleanTime);
        // The clean transfer must leave exactly total bytes. The file is then removed so the cut
        // attempt starts with no partial file.
        if (!cleanOk || QFile(saved).size() != static_cast<qint64>(total)) {
            std::fprintf(stderr, "the clean transfer failed\n");
            return 1;
        }
        QFile::remove(saved);

        cutNext = true;
        start = std::chrono::steady_clock::now();
        const bool cutOk = run();
        const double cutTime = secondsSince(start);
        sent = 0;
        start = std::chrono::steady_clock::now();
        const bool resumedOk = run();
        const double resumeTime = secondsSince(start);
        // The cut attempt must fail and the resumed one must leave the full package; anything else
        // ends the bench.
        if (cutOk || !resumedOk || QFile(saved).size() != static_cast<qint64>(total)) {
            std::fprintf(stderr, "the cut transfer did not resume\n");
            return 1;
        }
        std::printf("round %d: clean %.3f s, cut %.3f s + resumed %.3f s\n", round + 1, cleanTime,
                    cutTime, resumeTime);
        // The round with the smallest sum is kept, along with its two parts, so first and second
        // always come from one round.
        if (cutTime + resumeTime < both) {
            both = cutTime + resumeTime;
            first = cutTime;
            second = resumeTime;
        }
        // again is overwritten every round and so reports the last round, not the best one.
        again = sent;
        QFile::remove(saved);
    }
    server.stop();
    thread.join();

    // For example, if the resume fetches the last 26 MiB of 256, the share is 26 / 256 = 10.2 %.
    const double share = static_cast<double>(again) / static_cast<double>(total);
    std::printf("package: %lld MiB, cut at %lld MiB, best of %d rounds, SHA-256 checked\n", mib,
                cutMib, rounds);
    std::printf("crossed the link again:   %.1f MiB = %5.1f %% of the package (at most 12 %%)\n",
                static_cast<double>(again) / 1048576.0, share * 100.0);
    std::printf("one clean transfer:       %7.3f s\n", clean);
    std::printf("cut + resumed transfer:   %7.3f s (%.3f s + %.3f s)\n", both, first, second);
    std::printf("both attempts / clean:    %7.3f (at most 1.2)\n", both / clean);
    return 0;
}
