// qorvel-demo-setup: a stand-in for the family's setup programs. A package is a copy of this
// program with a product description appended; run, it honours the setup switches the
// installer passes and leaves what a real setup leaves: a program folder and an uninstall
// entry in the registry stand-in.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Payload.h"
#include "PrefixSeed.h"
#include "SetupRun.h"
#include "SetupWindow.h"
#include "platform/os/System.h"

namespace fs = std::filesystem;
using namespace qorvel::demo;

namespace {

const char* const kUsage =
    "usage: a package of qorvel-demo-setup [/RUN=false] [/DIR=C:\\folder] [/NOCANCEL]\n"
    "                                      [/SILENT | /VERYSILENT] [/TASKS=\"!fbserver\"]\n"
    "       qorvel-demo-setup --prepare-prefix FILE   run the setups FILE describes\n"
    "       qorvel-demo-setup --show-package          print this program's package\n"
    "Installs into QORVEL_PREFIX; logs every run to <prefix>/demo-setup.log.\n"
    "QORVEL_DEMO_SETUP_ANSWER=install|cancel answers the window by itself.\n"
    "QORVEL_DEMO_SETUP_DELAY_MS=N takes N ms before anything else; a run that installs\n"
    "then logs its start and end (ms since the epoch).\n";

// Resolves the running executable through the Linux /proc link; readPackage and seedPrefix read
// from this path, and any error yields an empty path.
fs::path selfPath() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self;
}

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A setup as slow as a real one, for measuring runs; 0 when not asked for.
int delayMs() {
    const char* d = std::getenv("QORVEL_DEMO_SETUP_DELAY_MS");
    // atoi gives 0 for text that is not a number and std::max clamps negatives, so "abc" or "-5"
    // both mean no delay.
    return d ? std::max(0, std::atoi(d)) : 0;
}

std::string autoAnswer() {
    const char* a = std::getenv("QORVEL_DEMO_SETUP_ANSWER");
    // An unset variable becomes the empty string, so callers test empty() or compare text instead
    // of checking for null.
    return a ? a : "";
}

// Errors go to standard error and the log; a person running the wizard also gets a box.
int fail(const SetupPayload* payload, const std::vector<std::string>& args,
         const std::string& message, int code, bool showBox) {
    std::cerr << "qorvel-demo-setup: " << message << "\n";
    appendLog(payload, args, "error (exit " + std::to_string(code) + "): " + message);
    // The box appears only when a QApplication exists and no automatic answer is set, so scripted
    // runs never block on a modal box.
    if (showBox && autoAnswer().empty())
        QMessageBox::critical(nullptr, QStringLiteral("Setup"), QString::fromStdString(message));
    return code;
}

// Expects exactly "--prepare-prefix FILE" and returns 64 otherwise. The seed steps run in a
// scratch folder under the prefix, and each progress line is echoed as it arrives.
int prepare(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        std::cerr << kUsage;
        return 64;
    }
    std::string why;
    const auto steps = readSeedFile(args[1], &why);
    if (!steps) {
        std::cerr << "qorvel-demo-setup: " << why << "\n";
        return 1;
    }
    const fs::path work = qorvel::os::prefix() / "seed-packages";
    std::error_code ec;
    fs::create_directories(work, ec);
    std::cout << "Preparing " << qorvel::os::prefix().string() << ":\n";
    const auto st = seedPrefix(selfPath(), *steps, work,
                               [](const std::string& line) { std::cout << line << std::endl; });
    // The scratch folder is removed before the status is checked, so it is also gone after a
    // failed seed; the error_code overload keeps this from throwing.
    fs::remove_all(work, ec);
    if (!st) {
        std::cerr << "qorvel-demo-setup: " << st.message << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Taken before the optional sleep, so the logged "ran from" span includes the delay.
    const std::int64_t startedMs = nowMs();
    qorvel::os::ignoreFileSizeSignal();
    const int delay = delayMs();
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    if (!args.empty() && args[0] == "--prepare-prefix")
        return prepare(args);

    std::string why;
    // The package is read here but failure is reported only by --show-package or further down.
    // --help and --prepare-prefix therefore still work on a binary that carries no package.
    const auto payload = readPackage(selfPath(), &why);
    if (!args.empty() && args[0] == "--show-package") {
        if (!payload) {
            std::cerr << "qorvel-demo-setup: " << why << "\n";
            return 1;
        }
        std::cout << serializePayload(*payload);
        return 0;
    }

    const SetupSwitches switches = parseSwitches(args);
    // The wizard needs the application before any box can be shown.
    std::unique_ptr<QApplication> app;
    // Quiet runs never create the application, so they need no display; `boxes` then stays false
    // for every failure below.
    if (!switches.quiet())
        app = std::make_unique<QApplication>(argc, argv);
    const bool boxes = app != nullptr;

    if (!payload)
        return fail(nullptr, args, why + " (build packages with qorvel-demo-server)",
                    ExitInitFailed, boxes);
    const auto location = resolveInstallLocation(*payload, switches, &why);
    if (!location)
        return fail(&*payload, args, why, ExitInitFailed, boxes);

    if (app) {
        // The folder is shown as typed after /DIR when given, otherwise as the resolved
        // Windows-style path. The window adds a native row when that path differs.
        const QString shown =
            QString::fromStdString(switches.dir ? *switches.dir : location->windowsPath);
        SetupWindow window(*payload, shown, location->folder, switches.noCancel);
        const std::string answer = autoAnswer();
        if (answer == "install" || answer == "cancel") {
            // A zero-delay single shot runs only once exec() has started its event loop. The
            // window is the context object, so the lambda is dropped with it. A "cancel" answer
            // under /NOCANCEL falls back to Install, so an automated run cannot hang.
            QTimer::singleShot(0, &window, [&window, answer] {
                if (answer == "install")
                    window.installButton()->click();
                else if (window.cancelButton()->isEnabled())
                    window.cancelButton()->click();
                else
                    window.installButton()->click();  // /NOCANCEL: cancelling is not offered
            });
        }
        // Any result other than Accepted counts as cancelling: it is logged, and nothing is
        // installed.
        if (window.exec() != QDialog::Accepted) {
            appendLog(&*payload, args, "cancelled (exit 2)");
            return ExitCancelled;
        }
    }

    InstallReport report;
    // Quiet runs reach this point directly; windowed runs reach it only after Install was
    // accepted.
    if (auto st = install(*payload, switches, *location, &report); !st)
        return fail(&*payload, args, st.message, ExitInstallFailed, boxes);

    std::string outcome = "installed in " + report.programFolder.string();
    if (report.dbServerRecorded)
        outcome += ", database server recorded";
    if (switches.runProgram)
        outcome += ", program would start now";
    // The start and end stamps are added only when a delay was requested, as the usage text
    // describes.
    if (delay > 0)
        outcome += ", ran from " + std::to_string(startedMs) + " to " + std::to_string(nowMs());
    appendLog(&*payload, args, outcome);
    // /VERYSILENT suppresses only this console summary; the log line above is still written.
    if (!switches.verySilent)
        std::cout << payload->displayName << " " << payload->version << " installed in "
                  << report.programFolder.string() << "\n";
    return ExitOk;
}
