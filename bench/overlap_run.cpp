// A run of four products, serial against overlapped (the next package transferred while a
// setup runs), side by side: a local server throttled so that each package takes about
// TRANSFER seconds, the stand-in setup told to take SETUP seconds. Prints both times and the
// ideal: the larger of the two sums plus the smaller single step, as the serial run measured
// them. Usage: bench_overlap_run [TRANSFER] [SETUP]

#include <httplib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "BenchSupport.h"
#include "Payload.h"
#include "installer/base/Genel.h"
#include "installer/list/InstallerClasses.h"
#include "installer/run/ProcessingRun.h"

namespace {

using bench::secondsSince;

// Per-run figures. transfers adds each span from Downloading to Setup, and setups adds each span
// from Setup to ProductDone. total is the wall time of Run. ok turns false when any product ends
// other than Done or the run does not end Completed.
struct TTimes {
    double total = 0;
    double transfers = 0, setups = 0;  // sums
    int products = 0;
    bool ok = true;
};

// One run over a fresh machine (prefix and program folder of its own).
TTimes runOnce(bool overlap, const QString& base, const std::vector<std::string>& codes) {
    // Each call gets its own prefix and program folder, so the overlapped run does not see what
    // the serial run left behind. Both directories are removed when runOnce returns.
    QTemporaryDir prefix, app;
    setenv("QORVEL_PREFIX", prefix.path().toLocal8Bit().constData(), 1);
    unsetenv("QORVEL_REGISTRY");
    SetAppFolder(app.path());
    QObject owner;
    TRunPlan plan;
    for (const std::string& c : codes) {
        // Products are parented to owner, which lives until runOnce returns. The plan holds them
        // only for the length of the run.
        auto* p = new TInstallerObject(&owner);
        const QString code = QString::fromStdString(c);
        p->AssignPrg("Bench " + code, code, code, "Bench " + code + "_is1", "none_is1",
                     code.toLower() + "setup.exe", "1");
        p->InstallerType = itServer;
        p->DownloadAdres = base + "/pkg/" + code + ".exe";
        p->WebVersion = "1.0";
        plan.Products << p;
    }
    plan.Policy.StopAtFirstError = false;
    plan.Policy.QuickInstall = true;
    // LookAhead is the only policy that differs between the two calls. Every other setting is the
    // same in both runs.
    plan.Policy.LookAhead = overlap;
    TRunSettings settings;
    settings.WebAddress = base;
    settings.Drive = "C";
    TProcessingRun run(settings);
    TTimes times;
    // Both handlers share stepStart. Downloading starts a span, Setup closes the transfer span and
    // opens the setup span, and ProductDone closes that one. When transfers overlap setups, the
    // spans get interleaved, which is why main builds the ideal from the serial sums alone.
    std::chrono::steady_clock::time_point stepStart;
    QObject::connect(&run, &TProcessingRun::StepChanged, [&](TRunStep step) {
        if (step == TRunStep::Downloading)
            stepStart = std::chrono::steady_clock::now();
        if (step == TRunStep::Setup) {
            times.transfers += secondsSince(stepStart);
            stepStart = std::chrono::steady_clock::now();
        }
    });
    QObject::connect(&run, &TProcessingRun::ProductDone, [&](const TProductRecord& r) {
        // A product counts toward products and setups even when it failed; the failure is printed
        // and only clears ok.
        times.setups += secondsSince(stepStart);
        ++times.products;
        if (r.Result != TProductResult::Done) {
            std::fprintf(stderr, "%s: %s\n", r.Product->ProgramKodu.toUtf8().constData(),
                         r.Message.toUtf8().constData());
            times.ok = false;
        }
    });
    const auto start = std::chrono::steady_clock::now();
    const TRunOutcome outcome = run.Run(plan);
    times.total = secondsSince(start);
    times.ok = times.ok && outcome.End == TRunEnd::Completed;
    // The global app folder is cleared before app's temporary directory is deleted, so nothing is
    // left pointing at a removed folder.
    SetAppFolder(QString());
    return times;
}

}  // namespace

int main(int argc, char** argv) {
    // With overwrite 0, a QT_QPA_PLATFORM already set by the caller is kept.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const double transferSeconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    const double setupSeconds = argc > 2 ? std::atof(argv[2]) : 3.0;
    setenv("QORVEL_DEMO_SETUP_ANSWER", "install", 1);
    // The delay is passed as whole milliseconds: 3.0 s becomes "3000", and 0.25 s becomes "250".
    setenv("QORVEL_DEMO_SETUP_DELAY_MS", std::to_string(int(setupSeconds * 1000)).c_str(), 1);

    // Four stand-in setup packages, each its own product.
    const std::vector<std::string> codes = {"QB18", "QB28", "QB38", "QB48"};
    // Maps each code to the full bytes of its package, so the server answers from memory and never
    // reads the disk.
    std::map<std::string, std::string> packages;
    QTemporaryDir work;
    for (const std::string& code : codes) {
        qorvel::demo::SetupPayload payload;
        payload.code = code;
        payload.version = "1.0";
        payload.uninstallKey = "Bench " + code + "_is1";
        payload.folder = code;
        payload.displayName = "Bench " + code;
        // Every package is written to the same p.exe path. Its bytes are copied into packages
        // before the next iteration overwrites the file.
        const std::filesystem::path file = work.filePath("p.exe").toStdString();
        if (const auto st = qorvel::demo::writePackage(QORVEL_DEMO_SETUP_BIN, payload, file); !st) {
            std::fprintf(stderr, "package: %s\n", st.message.c_str());
            return 1;
        }
        std::ifstream in(file, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        packages[code] = bytes.str();
    }

    // Throttled as the demo server's --throttle does: 20 slices a second.
    httplib::Server server;
    server.Get(R"(/pkg/(\w+)\.exe)", [&](const httplib::Request& req, httplib::Response& res) {
        // req.matches[1] is the captured code. The body is copied so the content provider can own
        // its own copy.
        const std::string body = packages.at(req.matches[1]);
        // rate is in bytes per second, chosen so the whole body takes transferSeconds. For
        // example, 6291456 bytes over 3 s gives 2097152 B/s.
        const std::size_t rate =
            std::max<std::size_t>(1, std::size_t(body.size() / transferSeconds));
        res.set_content_provider(
            body.size(), "application/octet-stream",
            [body, rate](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                // Each chunk is a twentieth of a second's worth of bytes: 2097152 / 20 = 104857
                // bytes. The last chunk is cut down to what remains, and the floor of 1 byte keeps
                // small bodies moving.
                const std::size_t chunk =
                    std::min(body.size() - offset, std::max<std::size_t>(1, rate / 20));
                // The sleep is proportional to the chunk: 104857 * 1000000 / 2097152 comes to
                // about 49999 us. A short last chunk therefore sleeps less.
                std::this_thread::sleep_for(std::chrono::microseconds(chunk * 1000000 / rate));
                return sink.write(body.data() + offset, chunk);
            });
    });
    server.Get("/programlar/downsay.php", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("1", "text/plain");
    });
    // The server binds a free loopback port, listens on its own thread, and is polled until it
    // runs, so neither run starts before requests can be accepted.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&server] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);

    const TTimes serial = runOnce(false, base, codes);
    const TTimes overlapped = runOnce(true, base, codes);
    // The server is stopped first; otherwise listen_after_bind would not return and join would
    // block.
    server.stop();
    thread.join();
    if (!serial.ok || !overlapped.ok) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    const double n = serial.products;
    // With four products at 3 s transfer and 3 s setup, the serial sums are 12 and 12. The ideal
    // is max(12, 12) + min(3, 3) = 15 s, against about 24 s serial.
    const double ideal = std::max(serial.transfers, serial.setups) +
                         std::min(serial.transfers / n, serial.setups / n);
    // The first package's size is printed as the size for all four.
    std::printf("four products, package %.1f MiB at %.1f s each, setup %.1f s\n",
                double(packages.begin()->second.size()) / 1048576.0, transferSeconds, setupSeconds);
    std::printf("serial: transfers %.2f s, setups %.2f s (measured sums)\n", serial.transfers,
                serial.setups);
    std::printf("serial run:           %7.2f s\n", serial.total);
    std::printf("overlapped run:       %7.2f s\n", overlapped.total);
    std::printf("ideal:                %7.2f s\n", ideal);
    std::printf("overlapped / ideal:   %7.3f\n", overlapped.total / ideal);
    std::printf("overlapped / serial:  %7.3f\n", overlapped.total / serial.total);
    return 0;
}
