/*
 * Shared ground for the download runner tests: a gtest fixture that, before every test, publishes
 * one setup program both inside erp.zip under a subfolder and as a bare qer8setup.exe, plus
 * helpers that record a runner's signals and inspect what it left on disk. A test calls versions()
 * or writeVersions to publish a version list, then configure() to fill the runner settings from
 * that list, then builds a TDownloadRunner, attaches a Seen with follow() and calls Run().
 * Afterwards it checks Outcome(), the Seen counters, the run log and the files on disk.
 */
#pragma once

// What the runner tests share: a package server, a machine, the runner's observer.

#include "installer/run/DownloadRunner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>

#include "installer/base/HttpReason.h"
#include "installer/base/RunLog.h"
#include "platform/HttpCli.h"
#include "platform/ZipExtract.h"
#include "support/InstallerTestSupport.h"
#include "support/RunnerFixture.h"

namespace runner_test {

namespace fs = std::filesystem;
using namespace qorvel::test;

// What the runner told its observers.
struct Seen {
    // Text and detail are appended in the same handler, so index i of both lists belongs to one
    // message.
    QStringList messages;
    QStringList details;
    // Each counter adds one per emission and is never reset, so a Seen that follows two runners
    // sums both runs.
    int progress = 0, done = 0, refreshed = 0, downloaded = 0;
    QStringList links;
    // The lambdas capture this, so the Seen must outlive the runner's emissions; signals emitted
    // before this call are not recorded.
    void follow(TDownloadRunner& r) {
        QObject::connect(&r, &TDownloadRunner::MessageRequested,
                         [this](const QString& text, const QString& detail) {
                             messages << text;
                             details << detail;
                         });
        QObject::connect(&r, &TDownloadRunner::ProgressChanged, [this] { ++progress; });
        QObject::connect(&r, &TDownloadRunner::Done, [this] { ++done; });
        QObject::connect(&r, &TDownloadRunner::RowRefreshed, [this] { ++refreshed; });
        QObject::connect(&r, &TDownloadRunner::RowDownloaded, [this] { ++downloaded; });
        QObject::connect(&r, &TDownloadRunner::LinkChanged,
                         [this](const QString& a) { links << a; });
    }
};

// Returns every path under root, at any depth, whose extension is .part; a missing root gives an
// empty list instead of the error the recursive iterator would raise.
inline std::vector<std::string> partFiles(const fs::path& root) {
    std::vector<std::string> found;
    if (!fs::exists(root))
        return found;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.path().extension() == ".part")
            found.push_back(e.path().string());
    return found;
}

// File names only, without their folder, of the direct entries of dir; the order is whatever the
// iterator yields, so callers compare sizes or search.
inline std::vector<std::string> filesIn(const fs::path& dir) {
    std::vector<std::string> names;
    if (fs::exists(dir))
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
    return names;
}

// A zip whose last entry's checksum is wrong (in both of its headers, so that they agree).
inline std::string withBadLastChecksum(std::string zip) {
    // The last central-directory signature marks the central header of the zip's last entry.
    const size_t central = zip.rfind(std::string("PK\x01\x02", 4));
    EXPECT_NE(central, std::string::npos);
    size_t local = 0;
    // Bytes 42 to 45 of a central header hold, little-endian, the offset of the entry's local
    // header; e.g. bytes 10 00 00 00 give offset 16.
    for (size_t i = 0; i < 4; ++i)
        local |= static_cast<size_t>(static_cast<unsigned char>(zip[central + 42 + i])) << (8 * i);
    // The CRC-32 starts at byte 16 of the central header and byte 14 of the local one; flipping
    // the same bits in both keeps the headers in agreement, so only a check of the data can catch
    // it.
    zip[central + 16] = static_cast<char>(zip[central + 16] ^ 0x55);
    zip[local + 14] = static_cast<char>(zip[local + 14] ^ 0x55);
    return zip;
}

// Keeps a file from being deleted, as Windows keeps a file that a running program holds.
// ok() is false where the system refuses the flag (no root rights, or a file system without
// it).
class ScopedImmutable {
public:
    // ok_ records whether setting the flag worked, and the destructor clears the flag only in that
    // case.
    explicit ScopedImmutable(fs::path file) : file_(std::move(file)) { ok_ = set(true); }
    ~ScopedImmutable() {
        if (ok_)
            set(false);
    }
    ScopedImmutable(const ScopedImmutable&) = delete;
    ScopedImmutable& operator=(const ScopedImmutable&) = delete;
    bool ok() const { return ok_; }

private:
    // Reads the inode flags, turns only the immutable bit on or off and writes them back; returns
    // false when the open or either ioctl fails, and closes the descriptor whenever the open
    // succeeded.
    bool set(bool on) const {
        const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }
    fs::path file_;
    bool ok_ = false;
};

// The whole log at the time of the call; tests cut off the part written before a run to search
// only that run's lines.
inline std::string runLog() {
    return readFile(RunLog::FilePath().toStdString());
}

class DownloadRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The same setup bytes go into erp.zip and into a bare exe, so a test can pick either
        // package shape.
        setup_ = setupBytes(erpPayload());
        server_.put("erp.zip", zipBytes({{"docs/readme.txt", "r"}, {"ERP/qer8setup.exe", setup_}}));
        server_.put("qer8setup.exe", setup_);
    }
    void versions(const QStringList& extra = {}) {
        machine_.writeVersions(
            QStringList{"SURUM_QER8=8.02.04", "DOWNLOADLINK_QER8=" + server_.url("/pkg/erp.zip")} +
            extra);
    }
    // The list the test just published stands in for the window's list in memory.
    void configure(TRunnerSettings& r, TInstallerObject& p, bool quick = true) {
        // Reads the version file at this moment, so the list must be published first; when
        // LoadVersionFile gives no value, an empty list is used.
        r.Versions = LoadVersionFile().value_or(TVersionList());
        r.InstallerObject = &p;
        r.WebAddress = server_.base();
        r.Drive = "C";
        // The callable returns the answer captured here, true unless the caller passes false.
        r.QuickInstall = [quick] { return quick; };
    }

    PackageServer server_;
    RunnerMachine machine_;
    std::string setup_;
};

}  // namespace runner_test
