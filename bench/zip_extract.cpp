// Two figures for the package extraction:
// 1. one large ".exe" entry, once with ExtractExeEntries and once with the unzip tool
//    (unzip -j -o) on the same archive: both times and their ratio (unzip time / ours;
//    1.0 or more means we are at least as fast);
// 2. many tiny entries named "*.exe" against the same count named "*.txt", with the event
//    pump the download window uses: what one entry costs when it is written and when it
//    is skipped (past the entry bound), and how soon the bound refuses that archive.
// Usage: bench_zip_extract [MiB] [rounds] [tiny entries]; the large archive is made with the
// zip tool, the tiny ones with libzip.

#include <zip.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchSupport.h"
#include "platform/EventPump.h"
#include "platform/ZipExtract.h"

namespace {

using bench::secondsSince;

namespace fs = std::filesystem;

// A setup program compresses a little: text-like runs mixed with noise.
void writeEntry(const fs::path& file, size_t mib) {
    std::ofstream out(file, std::ios::binary);
    std::string block(1024 * 1024, '\0');
    unsigned state = 12345;
    for (size_t m = 0; m < mib; ++m) {
        for (size_t i = 0; i < block.size(); ++i) {
            state = state * 1103515245u + 12345u;
            block[i] = (i / 64) % 2 == 0 ? static_cast<char>('a' + (i % 23))
                                         : static_cast<char>(state >> 24);
        }
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

int run(const std::string& command) {
    return std::system(command.c_str());
}

bool makeTinyZip(const fs::path& file, long count, const char* extension) {
    int err = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (z == nullptr) {
        return false;
    }
    static const char body[] = "tiny";
    for (long i = 0; i < count; ++i) {
        zip_source_t* src = zip_source_buffer(z, body, sizeof body - 1, 0);
        const std::string name = "d/" + std::to_string(i) + extension;
        if (src == nullptr || zip_file_add(z, name.c_str(), src, 0) < 0) {
            zip_discard(z);
            return false;
        }
    }
    return zip_close(z) == 0;
}

int largeEntry(const fs::path& root, size_t mib, int rounds) {
    const fs::path entry = root / "setup.exe";
    const fs::path zip = root / "package.zip";
    std::printf("making a %zu MiB entry and its zip...\n", mib);
    writeEntry(entry, mib);
    if (run("cd '" + root.string() + "' && zip -q -1 package.zip setup.exe") != 0) {
        std::fprintf(stderr, "the zip tool failed\n");
        return 1;
    }
    fs::remove(entry);
    std::printf("archive: %.1f MiB\n", static_cast<double>(fs::file_size(zip)) / 1048576.0);

    double ours = 1e9, unzip = 1e9;
    for (int r = 0; r < rounds; ++r) {
        const fs::path a = root / "ours", b = root / "unzip";
        fs::remove_all(a);
        fs::remove_all(b);
        fs::create_directories(a);
        fs::create_directories(b);

        auto start = std::chrono::steady_clock::now();
        const auto result = qorvel::ExtractExeEntries(QString::fromStdString(zip.string()),
                                                      QString::fromStdString(a.string()));
        const double t1 = secondsSince(start);
        if (!result.ok) {
            std::fprintf(stderr, "extraction failed: %s\n", qPrintable(result.error));
            return 1;
        }
        start = std::chrono::steady_clock::now();
        if (run("unzip -q -j -o '" + zip.string() + "' '*.exe' -d '" + b.string() + "'") != 0) {
            std::fprintf(stderr, "unzip failed\n");
            return 1;
        }
        const double t2 = secondsSince(start);
        if (fs::file_size(a / "setup.exe") != fs::file_size(b / "setup.exe")) {
            std::fprintf(stderr, "the two extractions differ\n");
            return 1;
        }
        std::printf("round %d: ours %.3f s, unzip %.3f s\n", r + 1, t1, t2);
        ours = std::min(ours, t1);
        unzip = std::min(unzip, t2);
    }
    std::printf("best: ours %.3f s (%.0f MiB/s), unzip -j -o %.3f s; ratio unzip/ours %.2f\n", ours,
                static_cast<double>(mib) / ours, unzip, unzip / ours);
    fs::remove(zip);
    return 0;
}

int tinyEntries(const fs::path& root, long count) {
    for (const char* extension : {".txt", ".exe"}) {
        const fs::path zip = root / "tiny.zip";
        const fs::path out = root / "tiny";
        if (!makeTinyZip(zip, count, extension)) {
            std::fprintf(stderr, "cannot make the archive of tiny entries\n");
            return 1;
        }
        fs::remove_all(out);
        fs::create_directories(out);
        long pumps = 0;
        // Past the entry bound, to see what an entry costs.
        qorvel::ZipExtractOptions options{.pump =
                                              [&pumps] {
                                                  ++pumps;
                                                  return qorvel::PumpEvents();
                                              },
                                          .maxEntries = static_cast<std::uint64_t>(count)};
        const auto start = std::chrono::steady_clock::now();
        const auto result = qorvel::ExtractExeEntries(
            QString::fromStdString(zip.string()), QString::fromStdString(out.string()), options);
        const double t = secondsSince(start);
        std::printf(
            "%ld tiny \"*%s\" entries: %.3f s (%.1f us an entry), %ld files, %ld pumps%s%s\n",
            count, extension, t, t * 1e6 / static_cast<double>(count),
            static_cast<long>(result.files.size()), pumps,
            result.ok ? "" : "; failed: ", result.ok ? "" : qPrintable(result.error));
        fs::remove_all(out);
        fs::create_directories(out);
        const auto refuseStart = std::chrono::steady_clock::now();
        const auto refused = qorvel::ExtractExeEntries(QString::fromStdString(zip.string()),
                                                       QString::fromStdString(out.string()));
        std::printf("  the same archive under the default bound of %llu entries: %s in %.3f s\n",
                    static_cast<unsigned long long>(qorvel::MaxPackageEntries),
                    refused.ok ? "unpacked" : "refused", secondsSince(refuseStart));
        fs::remove_all(out);
        fs::remove(zip);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 500;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const long tiny = argc > 3 ? std::atol(argv[3]) : 20000;
    QTemporaryDir work;
    const fs::path root = work.path().toStdString();
    if (mib > 0 && largeEntry(root, mib, rounds) != 0) {
        return 1;
    }
    return tiny > 0 ? tinyEntries(root, tiny) : 0;
}
