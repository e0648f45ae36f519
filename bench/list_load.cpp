// Times the list load's reading side on a large machine: a registry of 20,000 uninstall
// entries and a catalogue of 1,000 products, read once per load through a snapshot. Also
// times a settings file of 100,000 sections as the installer reads it at start.
#include <QCoreApplication>
#include <QObject>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "installer/base/DocumentLines.h"
#include "installer/base/Genel.h"
#include "installer/base/ServerConfig.h"
#include "installer/list/Catalogue.h"
#include "installer/list/InstallerClasses.h"
#include "installer/list/VersionList.h"
#include "platform/os/Registry.h"
#include "ztlib/ZtStorage.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Binary mode writes the "\r\n" line ends unchanged.
void writeText(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

constexpr int kEntries = 20000;
constexpr int kProducts = 1000;
constexpr int kSections = 100000;

// Entry i is "Product i_is1", installed in C:\Apps\P<i>\Prg; product p points at entry 20p
// and every other product's folder exists.
void makeMachine(const fs::path& prefix) {
    // Writes a registry export with one uninstall key per entry. Folders exist only for entries 0,
    // 40, 80 and so on, so product p, pointing at entry 20p, has a folder only when p is even.
    std::string reg = "Windows Registry Editor Version 5.00\r\n\r\n";
    for (int i = 0; i < kEntries; ++i) {
        const std::string n = std::to_string(i);
        reg +=
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
            "Product " +
            n + "_is1]\r\n\"DisplayName\"=\"Product " + n + "\"\r\n\"DisplayVersion\"=\"8.0." + n +
            "\"\r\n\"InstallLocation\"=\"C:\\\\Apps\\\\P" + n +
            "\\\\\"\r\n\"Publisher\"=\"ZENTORA\"\r\n\"EstimatedSize\"=dword:00001000\r\n\r\n";
        if (i % 40 == 0)
            fs::create_directories(prefix / "drive_c/Apps" / ("P" + n) / "Prg");
    }
    writeText(prefix / "registry.reg", reg);
}

std::string catalogue() {
    std::string text;
    for (int p = 0; p < kProducts; ++p) {
        // The entry index is 20p; for the highest product, 999, that is 19,980, still below
        // kEntries.
        const std::string current = std::to_string((p * 20) % kEntries);
        // Entries are separated by "<br>", as DocumentLines splits them.
        text += "PROGRAM=Product " + std::to_string(p) + ",PROGRAM_EN=Product,KODU=Q" +
                std::to_string(p) + ",SETUP=s.exe,DIZIN=Prg,REGISTRYKEY=Product " + current +
                "_is1,KPSETUPVAR=1<br>";
    }
    return text;
}

std::string versions() {
    std::string text;
    // Every product is offered 8.1.0, while the registry reports 8.0.n.
    for (int p = 0; p < kProducts; ++p)
        text += "SURUM_Q" + std::to_string(p) + "=8.1.0<br>DOWNLOADLINK_Q" + std::to_string(p) +
                "=http://127.0.0.1/x.exe<br>";
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const fs::path prefix = dir.path().toStdString();
    ::setenv("QORVEL_PREFIX", prefix.c_str(), 1);
    ::unsetenv("QORVEL_REGISTRY");
    makeMachine(prefix);
    const QByteArray catalogueBytes = QByteArray::fromStdString(catalogue());
    const QByteArray versionBytes = QByteArray::fromStdString(versions());

    std::printf("list load: %d uninstall entries (%.1f MB registry file), %d products\n", kEntries,
                static_cast<double>(fs::file_size(prefix / "registry.reg")) / 1e6, kProducts);
    for (int run = 0; run < 3; ++run) {
        const auto start = Clock::now();
        QString error;
        // A single snapshot serves every product in this run; a null result ends the benchmark
        // with the error text.
        const auto registry = TakeRegistrySnapshot(error);
        if (!registry) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        const double snapshotMs = msSince(start);
        QObject owner;
        // The products are children of owner and go away with it at the end of each run.
        const auto products = CreateProducts(&owner, DocumentLines(catalogueBytes), {});
        int installed = 0;
        for (TInstallerObject* product : products) {
            product->GetInstalledVersion(*registry);
            product->GetOldInstalledVersion(*registry);
            // Installed is added as a count, so installed ends as the number of installed
            // products.
            installed += product->Installed;
        }
        const TVersionList list(DocumentLines(versionBytes));
        for (TInstallerObject* product : products)
            product->GetWebVersion(list);
        std::printf(
            "  run %d: %.0f ms in all (registry snapshot %.0f ms); %lld products, %d "
            "installed\n",
            run + 1, msSince(start), snapshotMs, static_cast<long long>(products.size()),
            installed);
    }

    // For comparison: each product reading the registry for itself (a snapshot per lookup),
    // for 10 products, scaled to 1,000 (an extrapolation).
    {
        QObject owner;
        const auto products = CreateProducts(&owner, DocumentLines(catalogueBytes), {});
        const auto start = Clock::now();
        for (int i = 0; i < 10; ++i) {
            // These calls get no snapshot, so each one reads the registry for itself.
            products[i]->GetInstalledVersion();
            products[i]->GetOldInstalledVersion();
        }
        // The estimate scales 10 products to kProducts and turns ms into s; 50 ms for 10 gives
        // about 5 s.
        const double ms = msSince(start);
        std::printf(
            "  without the shared snapshot: %.0f ms for 10 products, about %.0f s for "
            "%d (extrapolated)\n",
            ms, ms * kProducts / 10 / 1000, kProducts);
    }

    // The settings file.
    std::string ini = "\xEF\xBB\xBF";
    for (int i = 0; i < kSections; ++i)
        ini += "[Section" + std::to_string(i) + "]\r\nKey=Value " + std::to_string(i) + "\r\n\r\n";
    // The stored section comes after 100,000 others, so the reader has to pass over all of them.
    ini +=
        "[ZtStored]\r\nINSTALLTYPE=2\r\nKPIP=10.0.0.5\r\n\r\n[Server]\r\nWebAddress=http://"
        "127.0.0.1:1/\r\n";
    const fs::path settings = prefix / "settings.ini";
    writeText(settings, ini);
    std::printf("settings file: %d sections (%.1f MB)\n", kSections,
                static_cast<double>(fs::file_size(settings)) / 1e6);
    for (int run = 0; run < 3; ++run) {
        const auto start = Clock::now();
        TZtStorage storage;
        storage.StoredValues().Add("INSTALLTYPE", "-1");
        storage.StoredValues().Add("KPIP", "192.168.0.1");
        if (!storage.SetFileName(QString::fromStdString(settings.string()))) {
            std::fprintf(stderr, "%s\n", qPrintable(storage.ErrorString()));
            return 1;
        }
        const double storeMs = msSince(start);
        // Reads the same file again for its server section; that time is the total minus the store
        // time.
        const auto server = qorvel::ServerConfig::load(QString::fromStdString(settings.string()));
        std::printf(
            "  run %d: %.0f ms (settings store %.0f ms, server section %.0f ms); KPIP=%s "
            "WebAddress=%s\n",
            run + 1, msSince(start), storeMs, msSince(start) - storeMs,
            qPrintable(storage.GetValue("KPIP").toString()), qPrintable(server.WebAddress));
    }
    return 0;
}
