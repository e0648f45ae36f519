// A large package through the download runner (download-only mode, SHA-256 published and
// checked) from a local server, against curl --http1.0 -o on the same address; the worst
// lateness of a 10 ms repeating timer during the transfer and during a 3 s setup run; and
// this process's peak memory. Usage: bench_download_runner [MiB] [hash|nohash] [rounds]

#include <httplib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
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
#include "platform/EventPump.h"
#include "platform/os/Process.h"

namespace {

using bench::block;
using bench::secondsSince;

// The worst lateness of a 10 ms repeating timer while it runs.
class LatenessProbe {
public:
    // Each tick compares this tick's time with the last one and keeps the largest excess over the
    // 10 ms interval; ticks at 0 and 13.5 ms record a lateness of 3.5 ms. The first tick after
    // start only records its time, because last_ is still -1.
    LatenessProbe() {
        // A precise timer keeps the requested interval, so the measured lateness comes from a busy
        // event loop and not from timer rounding.
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (last_ >= 0)
                worst_ = std::max(worst_, now - last_ - 10'000'000);
            last_ = now;
        });
    }
    // Resets worst_ and last_ so each measured stretch starts clean. The timer only ticks while
    // the event loop runs, so any stretch in which nothing pumps events shows up as lateness.
    void start() {
        worst_ = 0;
        last_ = -1;
        clock_.start();
        timer_.start();
    }
    // Converts the worst excess from nanoseconds to milliseconds; 3,500,000 ns gives 3.5 ms.
    double stopMs() {
        timer_.stop();
        return static_cast<double>(worst_) / 1e6;
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = -1, worst_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    // The last argument 0 keeps a value the caller already set. Otherwise the offscreen platform
    // lets QApplication start without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // The package size in MiB defaults to 1024, so total is 1 GiB.
    const long long mib = argc > 1 ? std::atoll(argv[1]) : 1024;
    const size_t total = static_cast<size_t>(mib) * 1024 * 1024;

    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Hashes the same 256 KiB block repeated as the server sends it, so the published SHA-256
    // matches the body. One MiB is four blocks, so 1024 MiB hashes 4096 blocks.
    for (size_t done = 0; done < total; done += block().size())
        hash.addData(QByteArrayView(block().data(), static_cast<qsizetype>(block().size())));
    const QString sha = QString::fromLatin1(hash.result().toHex());

    httplib::Server server;
    server.Get("/pkg/big.zip", [total](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(
            total, "application/octet-stream", [](size_t, size_t length, httplib::DataSink& sink) {
                // Each call writes from the start of the block, so the body is the block repeated,
                // the same bytes as the hash above.
                return sink.write(block().data(), std::min(length, block().size()));
            });
    });
    server.Get("/programlar/downsay.php", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("1", "text/plain");
    });
    // Binds first so the port is known before the listening thread starts. The loop below waits
    // until the server runs, so the first request is not refused.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&server] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);

    QTemporaryDir dir;
    SetAppFolder(dir.path());
    // Without "nohash" a SHA256_QBIG entry is published, and the runner checks the package against
    // it.
    const bool hashed = !(argc > 2 && std::string(argv[2]) == "nohash");
    // At least one round, and three by default.
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    QStringList versions = {"SURUM_QBIG=1.0", "DOWNLOADLINK_QBIG=" + base + "/pkg/big.zip"};
    if (hashed)
        versions << "SHA256_QBIG=" + sha;
    const TVersionList list(versions);
    TInstallerObject product(nullptr);
    product.AssignPrg("Big", "QBIG", "Big", "Big_is1", "Old_is1", "big.exe", "0");
    product.GetWebVersion(list);

    LatenessProbe probe;
    const QByteArray url = (base + "/pkg/big.zip").toUtf8();
    const QByteArray target = dir.filePath("curl.bin").toLocal8Bit();
    // Rounds alternate the two; each keeps its best time (the machine may be shared).
    double ours = 1e30, curl = 1e30, transferLateness = 0;
    // Each round runs the runner and then curl on the same address, and keeps the best time of
    // each.
    for (int round = 0; round < rounds; ++round) {
        TRunnerSettings options;
        options.InstallerObject = &product;
        options.OnlyDownload = true;
        options.DownloadDirectory = dir.path();
        options.WebAddress = base;
        options.Versions = list;
        probe.start();
        auto start = std::chrono::steady_clock::now();
        // A new runner each round, built from the same settings, starts from the same state.
        TDownloadRunner runner(options);
        runner.Run();
        ours = std::min(ours, secondsSince(start));
        transferLateness = std::max(transferLateness, probe.stopMs());
        const QString saved = dir.filePath("Big 1.0.zip");
        // A failed or short download ends the benchmark, because its time would mean nothing.
        if (runner.Outcome().Error || QFile(saved).size() != static_cast<qint64>(total)) {
            std::fprintf(stderr, "the runner failed\n");
            return 1;
        }
        // Removed so that the next round downloads the whole package again.
        QFile::remove(saved);

        start = std::chrono::steady_clock::now();
        // The timed span includes fork and exec. If curl cannot be started, the child exits with
        // 127.
        const pid_t pid = fork();
        if (pid == 0) {
            execlp("curl", "curl", "--http1.0", "-s", "-o", target.constData(), url.constData(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        curl = std::min(curl, secondsSince(start));
        QFile::remove(QString::fromLocal8Bit(target));
    }

    // A setup that runs 3 s, awaited as the runner awaits it.
    probe.start();
    // The wait callback pumps events, so the timer ticks only through that pumping. The lateness
    // shows how well the wait keeps the event loop served.
    qorvel::os::runAndWait({"", "/bin/sleep", "3", "", qorvel::os::SwShowNormal},
                           [] { return qorvel::PumpEvents(); });
    const double setupLateness = probe.stopMs();

    server.stop();
    thread.join();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double mb = static_cast<double>(total) / 1048576.0;
    std::printf("package: %lld MiB, best of %d rounds, SHA-256 %s\n", mib, rounds,
                hashed ? "checked while streaming" : "not published (nohash)");
    std::printf("runner (download only):  %7.3f s  %8.1f MiB/s\n", ours, mb / ours);
    std::printf("curl --http1.0 -s -o:    %7.3f s  %8.1f MiB/s\n", curl, mb / curl);
    // Curl's time over the runner's time equals the runner's throughput over curl's, so a value
    // above 1 means the runner was faster.
    std::printf("ratio runner/curl:       %7.3f\n", curl / ours);
    std::printf("10 ms timer, worst lateness: transfer %.1f ms, 3 s setup run %.1f ms\n",
                transferLateness, setupLateness);
    // ru_maxrss is in KiB on Linux, so dividing by 1024 gives MiB.
    std::printf("peak RSS of this process (server thread included): %.1f MiB\n",
                usage.ru_maxrss / 1024.0);
    return 0;
}
