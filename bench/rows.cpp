// Builds and shows the main window's list of 1,000 products (offscreen; the catalogue and the
// version list in memory; a registry stand-in with 500 installed entries). Prints the time
// from the start of BuildProductRows to the list shown, the peak RSS, and the resident memory
// after the first and after 20 reloads (a leak across ClearProducts shows there). Then times
// qorvel-status's work on the same machine once the documents are in (RunStatus over the two
// documents as files).
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "installer/base/DocumentLines.h"
#include "installer/console/StatusReport.h"
#include "installer/list/InstallerClasses.h"
#include "installer/list/ListLoad.h"
#include "installer/list/VersionList.h"
#include "installer/session/InstallerSettings.h"
#include "installer/ui/AnaFormU.h"

namespace {

using Clock = std::chrono::steady_clock;
// Codes 0 to 499 get an install folder and a registry entry; codes 500 to 999 are in the catalogue
// only.
constexpr int Products = 1000;
constexpr int Installed = 500;

// Reads the second field of /proc/self/statm, resident pages, and converts it with the page size.
// For example, 25000 pages of 4 KB give 100000 KB. It gives 0 when the file cannot be opened or
// parsed.
long ResidentKb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// On Linux, ru_maxrss is already in kilobytes, so it is returned as is.
long PeakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The number is zero-padded to four digits: 7 gives "QB0007" and 999 gives "QB0999".
QString Code(int i) {
    return QStringLiteral("QB%1").arg(i, 4, 10, QLatin1Char('0'));
}

// One load's work after the fetches: rows, versions, the list on screen.
double ShowList(TAnaFormF& form, const QStringList& catalogue, const TVersionList& versions) {
    // The timed span covers loading products from the catalogue, building rows, applying versions,
    // showing, the event pass and a forced repaint.
    const auto start = Clock::now();
    QString registryError;
    form.BuildProductRows(
        LoadProducts(&form, catalogue, form.Settings->CatalogueSettings(), registryError),
        registryError);
    ApplyVersionList(form.ProductList, versions);
    form.sScrollBox1->show();
    QApplication::processEvents();
    // The repaint makes the painting happen inside the timed span rather than after ShowList
    // returns.
    form.sScrollBox1->viewport()->repaint();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The prefix and app folder are set up before QApplication and the form exist, so both see
    // this machine from the start.
    QTemporaryDir prefix, app;
    setenv("QORVEL_PREFIX", prefix.path().toLocal8Bit().constData(), 1);
    unsetenv("QORVEL_REGISTRY");
    QApplication qapp(argc, argv);
    SetAppFolder(app.path());
    QFile settings(app.filePath("settings.ini"));
    // settings.ini gets a WebAddress on port 9 and install type 1, with CR LF line ends.
    if (!settings.open(QIODevice::WriteOnly) ||
        settings.write("[Server]\r\nWebAddress=http://127.0.0.1:9\r\n\r\n[ZtStored]\r\n"
                       "INSTALLTYPE=1\r\n") < 0)
        return 1;
    settings.close();

    const auto setupStart = Clock::now();
    QByteArray registry = "Windows Registry Editor Version 5.00\r\n\r\n";
    QStringList catalogue, versionLines;
    for (int i = 0; i < Products; ++i) {
        const QString code = Code(i);
        catalogue << QStringLiteral(
                         "PROGRAM=Qorvel Program %1,PROGRAM_EN=Program %1,KODU=%2,"
                         "SETUP=%2.exe,DIZIN=P%1,REGISTRYKEY=ZENTORA %2_is1,KPSETUPVAR=1")
                         .arg(i)
                         .arg(code);
        versionLines << "SURUM_" + code + "=8.02.04"
                     << "DOWNLOADLINK_" + code + "=http://127.0.0.1:9/" + code + ".zip";
        // Odd codes carry 8.02.04, equal to the version list, and even codes carry 8.02.03, one
        // behind. That gives 250 of each among the installed half.
        if (i < Installed) {
            QDir(prefix.path()).mkpath(QStringLiteral("drive_c/ZENTORA/Qorvel8/P%1").arg(i));
            registry +=
                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
                "\\ZENTORA " +
                code.toUtf8() + "_is1]\r\n\"DisplayVersion\"=\"" + (i % 2 ? "8.02.04" : "8.02.03") +
                "\"\r\n\"InstallLocation\"=\"C:\\\\ZENTORA\\\\Qorvel8\"\r\n\r\n";
        }
    }
    QFile registryFile(QDir(prefix.path()).filePath("registry.reg"));
    if (!registryFile.open(QIODevice::WriteOnly) || registryFile.write(registry) < 0)
        return 1;
    registryFile.close();
    const TVersionList versions(versionLines);
    // Line buffering makes each printed line appear as soon as it is written.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("setup (registry with %d entries): %.2f s\n", Installed,
                std::chrono::duration<double>(Clock::now() - setupStart).count());

    TAnaFormF form;
    // The form's load timer is stopped so ShowList is the only thing loading the list during the
    // measurements.
    form.TimerProgramYukle->stop();
    form.show();
    QApplication::processEvents();

    // The first load sets the resident baseline that the 20 reloads are compared against.
    const double first = ShowList(form, catalogue, versions);
    const long afterFirst = ResidentKb();
    std::printf("rows: %lld, list height %d px\n", static_cast<long long>(form.ProductList.size()),
                form.sScrollBox1->Content()->height());
    std::printf("BuildProductRows to list shown, first load: %.3f s\n", first);
    double slowest = first, total = 0;
    for (int i = 0; i < 20; ++i) {
        const double t = ShowList(form, catalogue, versions);
        total += t;
        slowest = std::max(slowest, t);
    }
    const long afterTwenty = ResidentKb();
    std::printf("20 reloads: mean %.3f s, slowest %.3f s\n", total / 20, slowest);
    std::printf("resident after the first load: %ld KB, after 20 reloads: %ld KB (%+.1f %%)\n",
                afterFirst, afterTwenty, 100.0 * (afterTwenty - afterFirst) / afterFirst);
    std::printf("peak RSS: %ld KB\n", PeakKb());
    // The rows are cleared before the status timing, so the form's list is not held while
    // RunStatus works.
    form.ClearProducts();

    QFile catalogueFile(app.filePath("catalogue.txt")), versionsFile(app.filePath("versions.txt"));
    // The status step reads the same catalogue and version lines as the form, written as files
    // with CR LF between lines.
    if (!catalogueFile.open(QIODevice::WriteOnly) || !versionsFile.open(QIODevice::WriteOnly) ||
        catalogueFile.write(catalogue.join("\r\n").toUtf8()) < 0 ||
        versionsFile.write(versionLines.join("\r\n").toUtf8()) < 0)
        return 1;
    catalogueFile.close();
    versionsFile.close();
    TStatusOptions options;
    options.CatalogueFile = catalogueFile.fileName();
    options.VersionsFile = versionsFile.fileName();
    options.AppFolder = app.path();
    double status = 1e30;
    // Any non-zero exit code stops the bench with status 1 and the error text.
    for (int i = 0; i < 3; ++i) {  // the best of three: the machine may be shared
        const auto start = Clock::now();
        const TStatusResult result = RunStatus(options);
        status = std::min(status, std::chrono::duration<double>(Clock::now() - start).count());
        if (result.ExitCode != 0) {
            std::fprintf(stderr, "qorvel-status failed: %s\n", qPrintable(result.Error));
            return 1;
        }
    }
    std::printf("qorvel-status after the fetch, %d products: %.3f s\n", Products, status);
    return 0;
}
