// Extracts one large ".exe" entry from a zip, once with ExtractExeEntries and once with the
// unzip tool (unzip -j -o) on the same archive, and prints both times and their ratio
// (unzip time / ours; 1.0 or more means we are at least as fast).
// Usage: bench_zip_extract [MiB] [rounds]; the archive is made with the zip tool.

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ZipExtract.h"

namespace {

namespace fs = std::filesystem;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 500;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    QTemporaryDir work;
    const fs::path root = work.path().toStdString();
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
    return 0;
}
