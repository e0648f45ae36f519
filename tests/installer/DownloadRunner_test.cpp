/*
 * Tests the download runner end to end against local HTTP servers and a prepared machine folder.
 * Most tests publish a version list, point a product at a package and call TDownloadRunner::Run.
 * They then check the signals the runner emitted, the setup runs recorded under the machine's
 * prefix, the files left in Temp and the download folder, and the run log. Seen records signals;
 * partFiles, filesIn and runLog read the disk back; withBadLastChecksum, ScopedImmutable and
 * RangedServer build damaged archives, undeletable files and scripted Range answers. The fixture's
 * configure must follow the test's writeVersions, because it loads the version list from disk into
 * the runner.
 */
#include "installer/DownloadRunner.h"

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

#include "installer/HttpReason.h"
#include "installer/RunLog.h"
#include "platform/HttpCli.h"
#include "platform/ZipExtract.h"
#include "support/InstallerTestSupport.h"
#include "support/RunnerFixture.h"

namespace {

namespace fs = std::filesystem;
using namespace qorvel::test;

// What the runner told its observers.
struct Seen {
    // One entry per MessageRequested, in emission order; details holds the second argument at the
    // same index, so messages[i] and details[i] belong together.
    QStringList messages;
    QStringList details;
    // Counts of the argument-less signals; tests compare them with exact numbers, so one emission
    // too many fails as surely as none.
    int progress = 0, done = 0, refreshed = 0, downloaded = 0;
    QStringList links;
    // The lambdas have no context object, so each connection lives as long as the runner. A Seen
    // is attached to one runner and read after Run returns.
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
        // Every address the runner announces, in order; the control panel and encoding tests
        // compare it with the percent-encoded address it requested.
        QObject::connect(&r, &TDownloadRunner::LinkChanged,
                         [this](const QString& a) { links << a; });
    }
};

// Returns every ".part" file at any depth below root, or nothing when root does not exist. Tests
// run it on the program folder, which holds Temp and the download folders, so a partial file left
// anywhere there is caught.
std::vector<std::string> partFiles(const fs::path& root) {
    std::vector<std::string> found;
    if (!fs::exists(root))
        return found;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.path().extension() == ".part")
            found.push_back(e.path().string());
    return found;
}

// Names only, one level deep, in whatever order the directory lists them; tests compare only sizes
// or single-name lists, so the order never matters. A missing folder counts as empty.
std::vector<std::string> filesIn(const fs::path& dir) {
    std::vector<std::string> names;
    if (fs::exists(dir))
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
    return names;
}

// A zip whose last entry's checksum is wrong (in both of its headers, so that they agree).
std::string withBadLastChecksum(std::string zip) {
    // rfind finds the last central directory header, that is, the last entry's. The EXPECT_NE only
    // reports a missing header; it does not stop the function.
    const size_t central = zip.rfind(std::string("PK\x01\x02", 4));
    EXPECT_NE(central, std::string::npos);
    size_t local = 0;
    // Offset 42 of a central header holds the 4-byte little-endian offset of the entry's local
    // header. Bytes 0x1E 0x00 0x00 0x00 give 30.
    for (size_t i = 0; i < 4; ++i)
        local |= static_cast<size_t>(static_cast<unsigned char>(zip[central + 42 + i])) << (8 * i);
    // Offset 16 of the central header and offset 14 of the local header both hold the entry's
    // CRC-32. XOR with 0x55 on the same byte of each keeps the two headers equal to each other
    // while neither matches the data any more.
    zip[central + 16] = static_cast<char>(zip[central + 16] ^ 0x55);
    zip[local + 14] = static_cast<char>(zip[local + 14] ^ 0x55);
    return zip;
}

// Keeps a file from being deleted, as Windows keeps a file that a running program holds.
// ok() is false where the system refuses the flag (no root rights, or a file system without
// it).
class ScopedImmutable {
public:
    // Tries to set the immutable flag at once; ok_ tells the test whether to go on or skip.
    explicit ScopedImmutable(fs::path file) : file_(std::move(file)) { ok_ = set(true); }
    // Clears the flag only when this object set it, so a file that was immutable before is left as
    // it was when the set failed.
    ~ScopedImmutable() {
        if (ok_)
            set(false);
    }
    // Copying is deleted so that exactly one object clears the flag.
    ScopedImmutable(const ScopedImmutable&) = delete;
    ScopedImmutable& operator=(const ScopedImmutable&) = delete;
    bool ok() const { return ok_; }

private:
    // Reads the current inode flags and changes only the immutable bit before writing them back,
    // keeping any other flag. It returns false when the open or either ioctl fails, and the
    // descriptor is closed on every path once opened.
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

// Returns the whole log file. Tests that look at one run read it before that run and keep only the
// text past that length, which assumes the log is only appended to.
std::string runLog() {
    return readFile(RunLog::FilePath().toStdString());
}

class DownloadRunnerTest : public ::testing::Test {
protected:
    // erp.zip keeps the setup one folder down ("ERP/") beside an unrelated text file, so the
    // runner has to find it below a folder. The same setup bytes are also served bare for the
    // exe-package and control panel paths.
    void SetUp() override {
        setup_ = setupBytes(erpPayload());
        server_.put("erp.zip", zipBytes({{"docs/readme.txt", "r"}, {"ERP/qer8setup.exe", setup_}}));
        server_.put("qer8setup.exe", setup_);
    }
    // Publishes the version and the download link of the package on server_, plus any extra lines,
    // such as a SHA256_ line.
    void versions(const QStringList& extra = {}) {
        machine_.writeVersions(
            QStringList{"SURUM_QER8=8.02.04", "DOWNLOADLINK_QER8=" + server_.url("/pkg/erp.zip")} +
            extra);
    }
    // The list the test just published stands in for the window's list in memory.
    void configure(TDownloadRunner& r, TInstallerObject& p, bool quick = true) {
        // The list is read from disk now, so anything a test writes afterwards does not reach this
        // runner; an unreadable or missing file gives an empty list.
        r.Versions = LoadVersionFile().value_or(TVersionList());
        r.InstallerObject = &p;
        r.WebAddress = server_.base();
        r.Drive = "C";
        // The lambda captures the flag by value, so the answer is fixed for this runner's whole
        // run.
        r.QuickInstall = [quick] { return quick; };
    }

    PackageServer server_;
    RunnerMachine machine_;
    std::string setup_;
};

// The plain zip path: the setup is unpacked from its folder, run once with the first-install
// switches, and the product reads back the offered version.
TEST_F(DownloadRunnerTest, ZipPackageFromTheWebIsInstalled) {
    // The hash is taken over the exact bytes served, so the check passes, and HashChecked below
    // proves it was made rather than skipped.
    versions({QString::fromStdString("SHA256_QER8=" + sha256Hex(server_.file("erp.zip")))});
    TInstallerObject product(nullptr);
    assignErp(product, server_.url("/pkg/erp.zip"));
    TDownloadRunner runner;
    configure(runner, product);
    Seen seen;
    seen.follow(runner);
    runner.Run();

    EXPECT_FALSE(runner.Error);
    EXPECT_FALSE(runner.UpdateInstaller);
    EXPECT_TRUE(seen.messages.isEmpty()) << seen.messages.join("|").toStdString();
    // One counter hit per run, carrying the product code.
    EXPECT_EQ(server_.counterHits(), std::vector<std::string>{"QER8"});
    EXPECT_EQ(seen.done, 1);
    EXPECT_EQ(seen.refreshed, 1);
    EXPECT_GE(seen.progress, 1);
    EXPECT_TRUE(runner.HashChecked());
    // A first installation: the folder switch; the quick switches; no database server yet.
    EXPECT_EQ(SetupRuns(machine_.prefix()),
              std::vector<std::string>{
                  R"([/RUN=false] [/DIR=C:\ZENTORA\Qorvel8] [/NOCANCEL] [/SILENT])"});
    EXPECT_EQ(product.InstalledVersion, "8.02.04");
    EXPECT_TRUE(product.UptoDate);
    // After success the downloaded archive stays as Temp/temp.zip and the setup lies unpacked in
    // Temp/setup, directly and not under its "ERP/" folder.
    EXPECT_TRUE(fs::is_regular_file(machine_.temp() / "temp.zip"));
    EXPECT_TRUE(fs::is_regular_file(machine_.temp() / "setup" / "qer8setup.exe"));
    EXPECT_TRUE(partFiles(machine_.app()).empty());
    const std::string log = runLog();
    EXPECT_NE(log.find("özet doğrulandı"), std::string::npos) << log;
    EXPECT_NE(log.find("çıkış kodu 0"), std::string::npos) << log;
    EXPECT_NE(log.find("yüklü sürüm artık 8.02.04"), std::string::npos) << log;
}

TEST_F(DownloadRunnerTest, ControlPanelPackageOnAClient) {
    versions();
    TInstallerObject product(nullptr);
    assignErp(product, server_.url("/pkg/erp.zip"));
    // A client takes its package from the control panel address joined with the setup file name,
    // not from the published download link.
    product.InstallerType = itClient;
    product.KontrolPanelAdres = server_.url("/pkg");
    TDownloadRunner runner;
    configure(runner, product);
    Seen seen;
    seen.follow(runner);
    runner.Run();

    EXPECT_FALSE(runner.Error);
    EXPECT_EQ(seen.links, QStringList{server_.url("/pkg/qer8setup.exe")});
    // The single request is the bare setup, so the zip is never fetched on this path.
    EXPECT_EQ(server_.requests(), std::vector<std::string>{"/pkg/qer8setup.exe"});
    EXPECT_TRUE(fs::is_regular_file(machine_.temp() / "qer8setup.exe"));
    // Unlike the server's first install above, no /DIR switch is passed.
    EXPECT_EQ(SetupRuns(machine_.prefix()),
              std::vector<std::string>{"[/RUN=false] [/NOCANCEL] [/SILENT]"});
    EXPECT_EQ(product.InstalledVersion, "8.02.04");
}

// Each failure ends in its message and Error, runs no setup and leaves nothing partial.
TEST_F(DownloadRunnerTest, FailureTable) {
    // Packages that each fail at a different stage: transfer, archive reading, hash, or the setup
    // name itself.
    const std::string zip = server_.file("erp.zip");
    // Half the zip's bytes: the transfer succeeds but the archive cannot be read.
    server_.put("cut.zip", zip.substr(0, zip.size() / 2));
    server_.put("nosetup.zip", zipBytes({{"other.exe", "x"}}));
    // The setup entry is intact and comes first; only the entry after it has the wrong checksum,
    // so a reader that stops at the setup would miss the damage.
    server_.put("badtail.zip",
                withBadLastChecksum(
                    zipBytes({{"qer8setup.exe", setup_}, {"tools.exe", std::string(5000, 't')}})));
    // With a limit of N entries this archive holds N+1: the setup plus N notes.
    std::vector<ZipEntry> crowded{{"qer8setup.exe", setup_}};
    for (std::uint64_t i = 0; i < qorvel::MaxPackageEntries; ++i)
        crowded.push_back({"notes/" + std::to_string(i) + ".txt", "n"});
    server_.put("crowded.zip", zipBytes(crowded));
    const struct {
        const char* name;
        std::string path;
        QString setupFile;
        QStringList versionLines;
        const char* message;
    } cases[] = {
        {"404", "/pkg/missing.zip", "qer8setup.exe", {}, DownloadTexts::DownloadFailed},
        {"500", "/status/500?x.zip", "qer8setup.exe", {}, DownloadTexts::DownloadFailed},
        {"body cut short", "/cut/erp.zip", "qer8setup.exe", {}, DownloadTexts::DownloadFailed},
        {"six redirections", "/hop/6/erp.zip", "qer8setup.exe", {}, DownloadTexts::DownloadFailed},
        {"damaged zip", "/pkg/cut.zip", "qer8setup.exe", {}, DownloadTexts::Damaged},
        {"zip without the setup", "/pkg/nosetup.zip", "qer8setup.exe", {}, DownloadTexts::Damaged},
        {"damaged entry after the setup",
         "/pkg/badtail.zip",
         "qer8setup.exe",
         {},
         DownloadTexts::Damaged},
        {"more entries than any package",
         "/pkg/crowded.zip",
         "qer8setup.exe",
         {},
         DownloadTexts::Damaged},
        {"hash mismatch",
         "/pkg/erp.zip",
         "qer8setup.exe",
         {"SHA256_QER8=" + QString(64, u'0')},
         DownloadTexts::HashMismatch},
        {"setup name climbs",
         "/pkg/erp.zip",
         "../qer8setup.exe",
         {},
         DownloadTexts::UnsafeSetupName},
        {"setup name with a drive",
         "/pkg/erp.zip",
         "C:qer8setup.exe",
         {},
         DownloadTexts::UnsafeSetupName},
        {"setup name reserved", "/pkg/erp.zip", "NUL.exe", {}, DownloadTexts::UnsafeSetupName},
    };
    // Each case has its own machine folder, so nothing one case leaves behind can affect the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunnerMachine machine;
        machine.writeVersions(QStringList{"SURUM_QER8=8.02.04"} + c.versionLines);
        TInstallerObject product(nullptr);
        assignErp(product, server_.url(c.path), c.setupFile);
        TDownloadRunner runner;
        configure(runner, product);
        // A language with one entry: the hash detail must come through it like every reason.
        runner.TranslateText = [](const QString& t) {
            return t == QString::fromUtf8(DownloadTexts::HashDetail)
                       ? QStringLiteral("The file's SHA-256 is %1, the list gives %2.")
                       : t;
        };
        Seen seen;
        seen.follow(runner);
        runner.Run();
        EXPECT_TRUE(runner.Error);
        EXPECT_EQ(seen.messages, QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(seen.done, 1);
        EXPECT_TRUE(SetupRuns(machine.prefix()).empty());
        EXPECT_TRUE(partFiles(machine.app()).empty());
        EXPECT_TRUE(filesIn(machine.temp() / "setup").empty());
        EXPECT_FALSE(product.Installed);
        if (QString::fromUtf8(c.message) == DownloadTexts::HashMismatch) {
            EXPECT_NE(runLog().find("özet doğrulanamadı"), std::string::npos) << runLog();
            // The detail begins with the address tried and then gives the translated reason.
            EXPECT_EQ(seen.details,
                      QStringList{"Adres: " + server_.url(c.path) + "\nThe file's SHA-256 is " +
                                  QString::fromStdString(sha256Hex(server_.file("erp.zip"))) +
                                  ", the list gives " + QString(64, u'0') + "."});
        }
        // temp.zip stays only when the transfer ended and the archive was refused afterwards. For
        // transfer failures, a hash mismatch and an unsafe setup name the test expects no temp.zip
        // at all.
        const bool fetched = QString::fromUtf8(c.message) == DownloadTexts::Damaged;
        EXPECT_EQ(fs::exists(machine.temp() / "temp.zip"), fetched);
    }
}

// Failures with a connection-level or HTTP-status reason: the message is a fixed text, and the
// detail gives the address and the reason in the program's own words.
TEST_F(DownloadRunnerTest, RefusedConnectionAndControlPanelFailure) {
    const struct {
        const char* name;
        TInstallType type;
        QString adres, kontrolPanel;
        const char* message;
        QString detail;                       // the address tried and why, under the message
        const char* earlierTarget = nullptr;  // left by an earlier run: deleted with the part
    } cases[] = {
        {"nobody listens", itServer, "http://127.0.0.1:1/erp.zip", "",
         DownloadTexts::DownloadFailed,
         QString::fromUtf8("Adres: http://127.0.0.1:1/erp.zip\nSunucu bağlantıyı kabul etmedi.")},
        {"control panel has no such file", itClient, "http://x/erp.zip", server_.url("/kp"),
         DownloadTexts::KontrolPanelFailed,
         "Adres: " + server_.url("/kp/qer8setup.exe") +
             QString::fromUtf8("\nSunucu 404 Not Found yanıtını verdi."),
         "qer8setup.exe"},
        {"exe package missing", itServer, server_.url("/pkg/missing.exe"), "",
         DownloadTexts::DownloadFailed,
         "Adres: " + server_.url("/pkg/missing.exe") +
             QString::fromUtf8("\nSunucu 404 Not Found yanıtını verdi."),
         "setup/qer8setup.exe"},
    };
    // Each row has its own machine, so earlierTarget is the only thing waiting in Temp.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunnerMachine machine;
        TInstallerObject product(nullptr);
        assignErp(product, c.adres);
        product.InstallerType = c.type;
        product.KontrolPanelAdres = c.kontrolPanel;
        // A file with the target's name is planted first, so the check below shows that a failed
        // transfer deletes it together with the part.
        if (c.earlierTarget != nullptr) {
            fs::create_directories((machine.temp() / c.earlierTarget).parent_path());
            writeFile(machine.temp() / c.earlierTarget, "earlier run");
        }
        TDownloadRunner runner;
        configure(runner, product);
        Seen seen;
        seen.follow(runner);
        runner.Run();
        EXPECT_TRUE(runner.Error);
        EXPECT_EQ(seen.messages, QStringList{QString::fromUtf8(c.message)});
        ASSERT_EQ(seen.details.size(), 1);
        // The reason by kind, translated; the library's own words are in the run log only.
        EXPECT_EQ(seen.details[0], c.detail);
        EXPECT_FALSE(fs::exists(machine.temp() / "qer8setup.exe"));
        if (c.earlierTarget != nullptr) {
            EXPECT_FALSE(fs::exists(machine.temp() / c.earlierTarget));
        }
        EXPECT_TRUE(partFiles(machine.app()).empty());
    }
}

// A hash line that is there but cannot be read refuses the package before any transfer.
TEST_F(DownloadRunnerTest, UnreadableHashLineRefusesThePackage) {
    // Four values, each present but not 64 hex digits: 63 digits with a non-hex last letter, 65
    // digits, a prefixed form, and an empty value.
    for (const QString& value :
         {QString(63, u'a') + "g", QString(65, u'a'),
          "sha256:" + QString::fromStdString(sha256Hex(setup_)), QString()}) {
        // Prints the value so a failing row can be told apart.
        SCOPED_TRACE(value.toStdString());
        RunnerMachine machine;
        machine.writeVersions({"SURUM_QER8=8.02.04", "SHA256_QER8=" + value});
        TInstallerObject product(nullptr);
        assignErp(product, server_.url("/pkg/erp.zip"));
        TDownloadRunner runner;
        configure(runner, product);
        Seen seen;
        seen.follow(runner);
        runner.Run();
        EXPECT_TRUE(runner.Error);
        EXPECT_EQ(seen.messages, QStringList{QString::fromUtf8(DownloadTexts::HashMismatch)});
        EXPECT_TRUE(SetupRuns(machine.prefix()).empty());
        EXPECT_FALSE(product.Installed);
        // No temp.zip: the refusal comes before any body is saved.
        EXPECT_FALSE(fs::exists(machine.temp() / "temp.zip"));
        EXPECT_TRUE(partFiles(machine.app()).empty());
        // The log gives the reason, while the user sees only the hash mismatch text.
        EXPECT_NE(runLog().find("not 64 hex digits"), std::string::npos);
    }
}

// The hash comes from the list handed to the runner: a "version.txt" that could not be
// kept, or one left from an earlier run, changes nothing.
TEST_F(DownloadRunnerTest, HashComesFromTheListInMemory) {
    // Each row crosses the hash in memory with what is on disk, so only the list handed to the
    // runner can explain the verdict.
    const QString good = QString::fromStdString(sha256Hex(server_.file("erp.zip")));
    const QString wrong(64, u'0');
    const struct {
        const char* name;
        QString inMemory;    // the SHA256_ value of the list the runner is given
        const char* onDisk;  // "version.txt" beside the program: none, or a stale hash
        bool error;
    } cases[] = {
        {"no version.txt, good hash", good, nullptr, false},
        {"no version.txt, wrong hash", wrong, nullptr, true},
        {"stale version.txt with a wrong hash", good, "wrong", false},
        {"stale version.txt with the right hash", wrong, "good", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunnerMachine machine;
        // The file on disk holds nothing but a SHA256_ line, so it could not supply the version
        // either.
        if (c.onDisk != nullptr)
            machine.writeVersions(
                {"SHA256_QER8=" + (std::string(c.onDisk) == "good" ? good : wrong)});
        TInstallerObject product(nullptr);
        assignErp(product, server_.url("/pkg/erp.zip"));
        TDownloadRunner runner;
        configure(runner, product);
        // Overrides what configure loaded from disk; the runner is given this list alone.
        runner.Versions = TVersionList({"SURUM_QER8=8.02.04", "SHA256_QER8=" + c.inMemory});
        Seen seen;
        seen.follow(runner);
        runner.Run();
        EXPECT_EQ(runner.Error, c.error);
        // Checked in all four rows: a hash line in memory is always consulted, whatever lies on
        // disk.
        EXPECT_TRUE(runner.HashChecked());
        EXPECT_EQ(seen.messages, c.error
                                     ? QStringList{QString::fromUtf8(DownloadTexts::HashMismatch)}
                                     : QStringList{});
        EXPECT_EQ(product.Installed, !c.error);
    }
}

// A name planted where the body is written: a link to a file of the user's, or a stale
// partial file. The link is replaced, never written through.
TEST_F(DownloadRunnerTest, PartFileIsMadeAfreshNeverThroughALink) {
    // Download-only runs where the part's name in the download folder is taken before the run
    // starts.
    const struct {
        const char* name;
        bool link;
        const char* path;  // served path
    } cases[] = {
        {"link, transfer completes", true, "/pkg/erp.exe"},
        {"link, transfer cut short", true, "/cut/erp.exe"},
        {"stale partial file", false, "/pkg/erp.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunnerMachine machine;
        server_.put("erp.exe", setup_);
        machine.writeVersions({"SURUM_QER8=8.02.04"});
        const fs::path downloads = machine.app() / "indir";
        fs::create_directories(downloads);
        const fs::path precious = machine.app() / "precious.txt";
        writeFile(precious, "the user's data");
        // The part is the saved file's name with ".part" added, in the chosen download folder.
        const fs::path part = downloads / "Qorvel ERP 8.02.04.exe.part";
        // The link points to a file outside the download folder, which must keep its content.
        if (c.link)
            fs::create_symlink(precious, part);
        else
            writeFile(part, "old partial bytes");
        TInstallerObject product(nullptr);
        assignErp(product, server_.url(c.path));
        TDownloadRunner runner;
        configure(runner, product);
        runner.OnlyDownload = true;
        runner.DownloadDirectory = Q(downloads);
        runner.Run();
        EXPECT_EQ(readFile(precious), "the user's data");
        // symlink_status looks at the name itself, so this fails if either the link or a plain
        // file is still there after the run.
        EXPECT_FALSE(fs::exists(fs::symlink_status(part)));
        const fs::path saved = downloads / "Qorvel ERP 8.02.04.exe";
        // A cut transfer fails and saves nothing; a complete one saves the body as a plain file,
        // not as a link.
        if (std::string(c.path).starts_with("/cut/")) {
            EXPECT_TRUE(runner.Error);
            EXPECT_FALSE(fs::exists(saved));
        } else {
            EXPECT_FALSE(runner.Error);
            EXPECT_FALSE(fs::is_symlink(saved));
            EXPECT_EQ(readFile(saved), setup_);
        }
    }
}

// A setup that leaves the registry unreadable: the run fails and says so once, with the
// reason, instead of showing the product as not installed.
TEST_F(DownloadRunnerTest, RegistryDamagedByTheSetupIsReported) {
    versions();
    TInstallerObject product(nullptr);
    assignErp(product, server_.url("/pkg/erp.zip"));
    TDownloadRunner runner;
    configure(runner, product);
    Seen seen;
    seen.follow(runner);
    // Damaged once the package is here: what the setup finds and leaves behind.
    QObject::connect(&runner, &TDownloadRunner::DocEnd, [this] {
        writeFile(machine_.prefix().registryFile(), "not a registry file\n");
    });
    runner.Run();
    EXPECT_TRUE(runner.Error);
    // Exactly one message, checked by prefix because the reason follows the fixed text.
    ASSERT_EQ(seen.messages.size(), 1);
    EXPECT_TRUE(seen.messages[0].startsWith(QString::fromUtf8(DownloadTexts::RegistryUnreadable)))
        << seen.messages[0].toStdString();
    EXPECT_EQ(seen.done, 1);
}

// An earlier generation's folder is copied over once, marked, and the setup runs twice;
// the next update finds the mark and runs the setup once.
TEST_F(DownloadRunnerTest, UpgradeFromTheOldGenerationHappensOnce) {
    versions();
    // An uninstall entry of the earlier generation with its folder makes the product count as
    // installed in the old generation.
    WriteUninstallEntry("ZENTORA Qorvel ERP 7_is1", "7.9.1", "C:\\ZENTORA\\Qorvel7");
    const fs::path oldFolder = machine_.driveC() / "ZENTORA" / "Qorvel7" / "ERP";
    // User data in the old folder, which the upgrade has to carry into the new one.
    fs::create_directories(oldFolder / "Data");
    writeFile(oldFolder / "Data" / "firma.fdb", "user data");

    TInstallerObject product(nullptr);
    assignErp(product, server_.url("/pkg/erp.zip"));
    // OldInstalled is decided while the product is assigned, from the uninstall entry above.
    ASSERT_TRUE(product.OldInstalled);
    {
        TDownloadRunner runner;
        configure(runner, product);
        runner.Run();
        EXPECT_FALSE(runner.Error);
    }
    const fs::path newFolder = machine_.driveC() / "ZENTORA" / "Qorvel8" / "ERP";
    EXPECT_EQ(readFile(newFolder / "Data" / "firma.fdb"), "user data");
    // The marker text is built from today's date in dd.MM.yyyy and the old folder. The file is
    // compared byte for byte, including the two bytes written as escapes.
    const std::string expected = "Bu program " +
                                 QDate::currentDate().toString("dd.MM.yyyy").toStdString() +
                                 " tarihinde " + product.OldVersionPath.toStdString() +
                                 " dizininden upgrade edilmi\xfetir. Bu dosyay\xfd silmeyiniz.";
    EXPECT_EQ(readFile(newFolder / "upgraded.txt"), expected);
    // Two setup runs in the upgrade: the first with /DIR and /SILENT, the second with /VERYSILENT
    // and /TASKS=!fbserver, its switches in a different order.
    EXPECT_EQ(
        SetupRuns(machine_.prefix()),
        (std::vector<std::string>{
            R"([/RUN=false] [/DIR=C:\ZENTORA\Qorvel8] [/NOCANCEL] [/SILENT])",
            R"([/DIR=C:\ZENTORA\Qorvel8] [/RUN=false] [/NOCANCEL] [/VERYSILENT] [/TASKS=!fbserver])"}));

    // The next update: installed now, marked: one run, no copy over newer data.
    writeFile(newFolder / "Data" / "firma.fdb", "newer data");
    // A newer package and list, so that the second runner has an update to apply.
    server_.put("erp.zip", zipBytes({{"qer8setup.exe", setupBytes(erpPayload("8.02.05"))}}));
    machine_.writeVersions(
        {"SURUM_QER8=8.02.05", "DOWNLOADLINK_QER8=" + server_.url("/pkg/erp.zip")});
    // The product learns the newly offered version from the reloaded list before the second runner
    // starts.
    product.GetWebVersion(LoadVersionFile().value_or(TVersionList()));
    TDownloadRunner again;
    configure(again, product);
    again.Run();
    EXPECT_FALSE(again.Error);
    // Three runs in all: the second update ran the setup once, without /DIR, and copied nothing
    // over the newer data.
    EXPECT_EQ(SetupRuns(machine_.prefix()).size(), 3u);
    EXPECT_EQ(SetupRuns(machine_.prefix()).back(),
              "[/RUN=false] [/NOCANCEL] [/SILENT] [/TASKS=!fbserver]");
    EXPECT_EQ(readFile(newFolder / "Data" / "firma.fdb"), "newer data");
    EXPECT_EQ(product.InstalledVersion, "8.02.05");
}

// With code QIS8 the package is only unpacked: UpdateInstaller is set, no setup runs and no row is
// refreshed.
TEST_F(DownloadRunnerTest, InstallerPackageIsOnlyMadeReady) {
    server_.put("qis.zip", zipBytes({{"qis8setup.exe", "MZ installer"}}));
    TInstallerObject product(nullptr);
    assignErp(product, server_.url("/pkg/qis.zip"), "qis8setup.exe");
    product.ProgramKodu = "QIS8";
    TDownloadRunner runner;
    configure(runner, product);
    Seen seen;
    seen.follow(runner);
    runner.Run();
    EXPECT_FALSE(runner.Error);
    EXPECT_TRUE(runner.UpdateInstaller);
    EXPECT_EQ(readFile(machine_.temp() / "setup" / "qis8setup.exe"), "MZ installer");
    EXPECT_TRUE(SetupRuns(machine_.prefix()).empty());
    EXPECT_EQ(seen.refreshed, 0);
    EXPECT_EQ(seen.done, 1);
}

// The product after the run, as the runner alone decides it: its installed version and state
// read again and told to whoever shows it (WebVersionDecided, then RowRefreshed);
// download-only changes neither and says RowDownloaded.
TEST_F(DownloadRunnerTest, ProductStateAfterTheRun) {
    const struct {
        const char* name;
        std::string installs;  // the version the package installs
        bool onlyDownload;
        QString installed;
        TRowState state;
        bool error = false;  // the setup left the product short of the version offered
    } cases[] = {
        {"now current", "8.02.04", false, "8.02.04", {TRowKind::Current, std::nullopt, false}},
        {"update still offered",
         "8.02.03",
         false,
         "8.02.03",
         {TRowKind::UpdateOffered, true, false},
         true},
        {"download only", "8.02.04", true, "", {TRowKind::InstallOffered, std::nullopt, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunnerMachine machine;
        // Each row has its own server because each serves a setup that installs a different
        // version.
        PackageServer server;
        server.put("erp.zip", zipBytes({{"qer8setup.exe", setupBytes(erpPayload(c.installs))}}));
        machine.writeVersions(
            {"SURUM_QER8=8.02.04", "DOWNLOADLINK_QER8=" + server.url("/pkg/erp.zip")});
        const fs::path downloads = machine.app() / "indir";
        fs::create_directories(downloads);
        TInstallerObject product(nullptr);
        assignErp(product, server.url("/pkg/erp.zip"));
        // The product learns the offered version before the run, so the state decided afterwards
        // compares installed with offered.
        product.GetWebVersion(LoadVersionFile().value_or(TVersionList()));
        TDownloadRunner runner;
        configure(runner, product);
        // The counter address follows this row's server instead of the fixture's.
        runner.WebAddress = server.base();
        runner.OnlyDownload = c.onlyDownload;
        runner.DownloadDirectory = Q(downloads);
        QStringList order;
        // The offered version stays 8.02.04 in every row; only the installed version and the state
        // differ.
        QObject::connect(&product, &TInstallerObject::WebVersionDecided,
                         [&](const QString& web, const TRowState& state) {
                             EXPECT_EQ(web, "8.02.04");
                             EXPECT_EQ(state, c.state);
                             order << "decided";
                         });
        QObject::connect(&runner, &TDownloadRunner::RowRefreshed, [&] { order << "refreshed"; });
        QObject::connect(&runner, &TDownloadRunner::RowDownloaded, [&] { order << "downloaded"; });
        runner.Run();
        EXPECT_EQ(runner.Error, c.error);
        EXPECT_EQ(product.InstalledVersion, c.installed);
        EXPECT_EQ(product.RowState, c.state);
        // The decision comes before the refresh. Download-only emits neither of them, only
        // RowDownloaded.
        const QStringList expected =
            c.onlyDownload ? QStringList{"downloaded"} : QStringList{"decided", "refreshed"};
        EXPECT_EQ(order, expected);
    }
}

// A setup is "done" only when the product shows the version offered afterwards; a setup that
// was cancelled, failed at once or installed another version is a failure with its exit code
// and the version found, whatever it exits with.
TEST_F(DownloadRunnerTest, SetupResultIsReadBackTable) {
    // A setup program with no product payload; the test expects it to exit with 1 and to install
    // nothing.
    const std::string noPayload = readFile(QORVEL_DEMO_SETUP_BIN);
    const struct {
        const char* name;
        std::string setup;   // the package's setup program
        const char* answer;  // the stand-in setup's window answer
        bool quick;
        bool applied;
        int exitCode;
        const char* detail;  // under the message
    } cases[] = {
        {"installs the version offered", setupBytes(erpPayload()), "install", true, true, 0, ""},
        {"cancelled in its window", setupBytes(erpPayload()), "cancel", false, false, 2,
         "Kurulum programının çıkış kodu: 2. Kurulu sürüm: Yüklü Değil. Sunulan sürüm: 8.02.04."},
        {"fails at once", noPayload, "install", true, false, 1,
         "Kurulum programının çıkış kodu: 1. Kurulu sürüm: Yüklü Değil. Sunulan sürüm: 8.02.04."},
        {"installs an older version", setupBytes(erpPayload("8.02.03")), "install", true, false, 0,
         "Kurulum programının çıkış kodu: 0. Kurulu sürüm: 8.02.03. Sunulan sürüm: 8.02.04."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunnerMachine machine;
        // The answer the setup gives in its window, set for this row only.
        ScopedEnv answer("QORVEL_DEMO_SETUP_ANSWER", c.answer);
        // Offscreen lets the child's Qt window open without a display.
        ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");  // the setup's own window
        server_.put("erp.zip", zipBytes({{"qer8setup.exe", c.setup}}));
        machine.writeVersions({"SURUM_QER8=8.02.04"});
        TInstallerObject product(nullptr);
        assignErp(product, server_.url("/pkg/erp.zip"));
        TDownloadRunner runner;
        // The cancelling row runs without the quick switches, so the setup's window is the one
        // that answers.
        configure(runner, product, c.quick);
        Seen seen;
        seen.follow(runner);
        runner.Run();
        EXPECT_EQ(seen.done, 1);
        EXPECT_EQ(runner.Error, !c.applied);
        // Error and SetupNotApplied go together; a zero exit code does not make the run a success
        // when the wrong version was installed.
        EXPECT_EQ(runner.SetupNotApplied, !c.applied);
        EXPECT_EQ(runner.SetupExitCode, c.exitCode);
        if (c.applied) {
            EXPECT_TRUE(seen.messages.isEmpty());
            continue;
        }
        EXPECT_EQ(seen.messages, QStringList{DownloadTexts::SetupNotApplied});
        // The detail names the exit code, the version found ("Yüklü Değil" when there is none) and
        // the version offered.
        EXPECT_EQ(seen.details.join("|").toStdString(), c.detail);
    }
}

// Download-only: readable names that a file name can hold, no setup, no self-update.
TEST_F(DownloadRunnerTest, DownloadOnlyTable) {
    server_.put("qis.exe", "MZ installer");
    const fs::path downloads = machine_.app() / "indir";
    fs::create_directories(downloads);
    const struct {
        const char* name;
        QString programAdi, code, path;
        std::string file;
        std::string body;
    } cases[] = {
        {"zip package", "Qorvel ERP", "QER8", "/pkg/erp.zip", "Qorvel ERP 8.02.04.zip",
         server_.file("erp.zip")},
        {"name Windows cannot hold", QString::fromUtf8("Qorvel: Yıl/Sonu?"), "QER8", "/pkg/erp.zip",
         "Qorvel_ Yıl_Sonu_ 8.02.04.zip", server_.file("erp.zip")},
        {"installer saved like any other", "Qorvel Installer", "QIS8", "/pkg/qis.exe",
         "Qorvel Installer 8.02.04.exe", "MZ installer"},
    };
    // All rows share one download folder and one server, so the final count proves that each row
    // added exactly one file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TInstallerObject product(nullptr);
        assignErp(product, server_.url(c.path.toStdString()));
        product.ProgramAdi = c.programAdi;
        product.ProgramKodu = c.code;
        TDownloadRunner runner;
        configure(runner, product);
        runner.OnlyDownload = true;
        runner.DownloadDirectory = Q(downloads);
        Seen seen;
        seen.follow(runner);
        runner.Run();
        EXPECT_FALSE(runner.Error);
        EXPECT_FALSE(runner.UpdateInstaller);
        EXPECT_EQ(seen.downloaded, 1);
        EXPECT_EQ(seen.refreshed, 0);
        EXPECT_EQ(readFile(downloads / c.file), c.body);
    }
    EXPECT_TRUE(SetupRuns(machine_.prefix()).empty());
    EXPECT_TRUE(partFiles(downloads).empty());
    // Three files, one per row: the ":", "/" and "?" of the second name each became "_", and no
    // part is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(downloads), fs::directory_iterator()), 3);
}

TEST_F(DownloadRunnerTest, TargetThatCannotBeCreated) {
    TInstallerObject product(nullptr);
    assignErp(product, server_.url("/pkg/erp.zip"));
    TDownloadRunner runner;
    configure(runner, product);
    runner.OnlyDownload = true;
    // The folder is never created.
    runner.DownloadDirectory = Q(machine_.app() / "gone");
    Seen seen;
    seen.follow(runner);
    runner.Run();
    EXPECT_TRUE(runner.Error);
    EXPECT_EQ(seen.messages, QStringList{DownloadTexts::CannotCreate});
    // No request reached the server: the target is checked before any transfer starts.
    EXPECT_TRUE(server_.requests().empty());
}

// A full disk stands in as a file size limit: the write fails as it would on a full disk.
TEST_F(DownloadRunnerTest, DiskFullDuringTheTransferLeavesNothing) {
    // 4 MiB to send against a 1 MiB limit, so the write fails partway through the body.
    std::string big(4 * 1024 * 1024, 'z');
    server_.put("big.exe", big);
    const fs::path downloads = machine_.app() / "indir";
    fs::create_directories(downloads);
    TInstallerObject product(nullptr);
    assignErp(product, server_.url("/pkg/big.exe"));
    TDownloadRunner runner;
    configure(runner, product);
    runner.OnlyDownload = true;
    runner.DownloadDirectory = Q(downloads);
    Seen seen;
    seen.follow(runner);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ would otherwise end the test process; ignored, the write past the limit returns an
    // error instead.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, so it can be put back without privileges.
    small.rlim_cur = 1024 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The old limit and handler return as soon as Run returns, so only the run itself writes under
    // the limit.
    runner.Run();
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(runner.Error);
    EXPECT_EQ(seen.messages, QStringList{DownloadTexts::CannotWrite});
    // The folder is empty: a write refused this way keeps no part, unlike the full file system
    // further down, which keeps it.
    EXPECT_EQ(std::distance(fs::directory_iterator(downloads), fs::directory_iterator()), 0);
}

// Windows finds a file whatever the letter case of its name, and keeps the first of two names
// that differ only in case.
TEST_F(DownloadRunnerTest, SetupNameLetterCaseTable) {
    // A setup that installs the version before the offered one, so the result shows which of two
    // entries ran.
    const std::string older = setupBytes(erpPayload("8.02.03"));
    const struct {
        const char* name;
        std::vector<ZipEntry> entries;
        QString installed;
    } cases[] = {
        {"only the upper-case name", {{"ERP/QER8SETUP.EXE", setup_}}, "8.02.04"},
        {"upper case first, lower case second",
         {{"QER8SETUP.EXE", setup_}, {"qer8setup.exe", older}},
         "8.02.04"},
        {"lower case first, mixed case second",
         {{"qer8setup.exe", older}, {"Qer8Setup.exe", setup_}},
         "8.02.03"},
    };
    // Each row replaces cased.zip on the shared server and runs in a fresh machine.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunnerMachine machine;
        server_.put("cased.zip", zipBytes(c.entries));
        machine.writeVersions({"SURUM_QER8=8.02.04"});
        TInstallerObject product(nullptr);
        assignErp(product, server_.url("/pkg/cased.zip"));
        TDownloadRunner runner;
        configure(runner, product);
        Seen seen;
        seen.follow(runner);
        runner.Run();
        // The older setup ran, but the product is not at the version offered.
        const bool current = c.installed == "8.02.04";
        EXPECT_EQ(runner.Error, !current);
        EXPECT_EQ(seen.messages,
                  current ? QStringList() : QStringList{DownloadTexts::SetupNotApplied});
        // One run per row: of two names that differ only in letter case, one setup is chosen.
        EXPECT_EQ(SetupRuns(machine.prefix()).size(), 1u);
        EXPECT_EQ(product.InstalledVersion, c.installed);
        // One file in the setup folder, so the second entry of a case-insensitive name is not
        // written beside the first.
        EXPECT_EQ(filesIn(machine.temp() / "setup").size(), 1u);
    }
}

// A setup that an earlier run left and that cannot be deleted is never run in place of the
// package's: the run ends with a message instead.
TEST_F(DownloadRunnerTest, SetupLeftByAnEarlierRunIsNeverRun) {
    const struct {
        const char* name;
        std::string path;
        const char* message;
    } cases[] = {
        {"zip package", "/pkg/erp.zip", DownloadTexts::SetupFolderBusy},
        {"exe package", "/pkg/qer8setup.exe", DownloadTexts::CannotCreate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunnerMachine machine;
        machine.writeVersions({"SURUM_QER8=8.02.04"});
        // An older setup is left where the package's setup will be unpacked or saved.
        const fs::path left = machine.temp() / "setup" / "qer8setup.exe";
        fs::create_directories(left.parent_path());
        writeFile(left, setupBytes(erpPayload("8.02.03")));
        // Made immutable so that the runner cannot delete or replace it.
        const ScopedImmutable locked(left);
        if (!locked.ok())
            GTEST_SKIP() << "this system cannot keep a file from being deleted (needs root)";
        TInstallerObject product(nullptr);
        assignErp(product, server_.url(c.path));
        TDownloadRunner runner;
        configure(runner, product);
        Seen seen;
        QStringList details;
        // Connected before follow so the details can be checked without depending on Seen.
        QObject::connect(&runner, &TDownloadRunner::MessageRequested,
                         [&](const QString&, const QString& detail) { details << detail; });
        seen.follow(runner);
        runner.Run();
        EXPECT_TRUE(runner.Error);
        EXPECT_EQ(seen.messages, QStringList{QString::fromUtf8(c.message)});
        ASSERT_EQ(details.size(), 1);
        // The detail names the path that could not be cleared.
        EXPECT_TRUE(details[0].contains("setup")) << details[0].toStdString();
        EXPECT_TRUE(SetupRuns(machine.prefix()).empty());
        EXPECT_FALSE(product.Installed);
    }
}

// Every wait ends: a counter that never answers is left after its short limit and the
// package comes all the same; a package server gone silent fails the download with the
// reason; the user's cancel acts during the counter's wait too.
TEST_F(DownloadRunnerTest, WaitsEndBySilenceOrCancel) {
    // A socket that never answers; its port becomes the counter's address in two of the rows.
    LoopbackSocket silentCounter(true);
    const QString silentWeb = QStringLiteral("http://127.0.0.1:%1").arg(silentCounter.port());
    const struct {
        const char* name;
        QString web;
        std::string path;
        bool cancelDuringTheCounter;
        bool error;
        const char* message;  // nullptr: none
    } cases[] = {
        {"counter never answers", silentWeb, "/pkg/erp.zip", false, false, nullptr},
        {"package server silent", server_.base(), "/hang/erp.zip", false, true,
         DownloadTexts::DownloadFailed},
        {"cancel while the counter waits", silentWeb, "/pkg/erp.zip", true, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunnerMachine machine;
        const size_t requestsBefore = server_.requests().size();
        TInstallerObject product(nullptr);
        assignErp(product, server_.url(c.path));
        TDownloadRunner runner;
        configure(runner, product);
        runner.WebAddress = c.web;
        // The defaults: the counter's limit is the class constant, at most 10 s, and the
        // download's is 60 s.
        EXPECT_EQ(runner.HttpCliCounter->SilenceLimitMs, TDownloadRunner::CounterSilenceLimitMs);
        EXPECT_LE(TDownloadRunner::CounterSilenceLimitMs, 10000);
        EXPECT_EQ(runner.HttpCliDownload->SilenceLimitMs, 60000);
        // Shortened to 300 ms so the rows end quickly. When the row cancels, the counter's limit
        // is raised to 60 s so that only the cancel can end that wait.
        runner.HttpCliCounter->SilenceLimitMs = c.cancelDuringTheCounter ? 60000 : 300;
        runner.HttpCliDownload->SilenceLimitMs = 300;
        QTimer canceller;
        // Every 10 ms: once the counter's request has left Ready, the runner must report a
        // transfer, and the cancel is sent once.
        QObject::connect(&canceller, &QTimer::timeout, [&] {
            if (runner.HttpCliCounter->State() != THttpState::Ready) {
                EXPECT_TRUE(runner.Transferring());
                runner.Cancel();
                canceller.stop();
            }
        });
        if (c.cancelDuringTheCounter)
            canceller.start(10);
        // The test's own bound: a limit that never fires fails the row instead of hanging.
        bool bounded = false;
        // A 20 s bound that cancels the run itself and marks the row as hung.
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, [&] {
            bounded = true;
            runner.Cancel();
        });
        bound.start(20000);
        Seen seen;
        seen.follow(runner);
        runner.Run();
        bound.stop();
        EXPECT_FALSE(bounded) << "a wait did not end by itself";
        EXPECT_EQ(runner.Error, c.error);
        EXPECT_EQ(seen.done, 1);
        EXPECT_EQ(seen.messages,
                  c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList{});
        if (c.message) {
            // The detail repeats the 300 ms limit as 0.3 seconds.
            EXPECT_EQ(seen.details[0], "Adres: " + server_.url(c.path) +
                                           QString::fromUtf8("\n0.3 saniye boyunca sunucudan "
                                                             "hiçbir veri gelmedi."))
                << seen.details[0].toStdString();
        }
        // The package server sees one request only when the counter wait ended by itself and the
        // package path is not /hang.
        EXPECT_EQ(server_.requests().size() - requestsBefore,
                  c.cancelDuringTheCounter || c.path.rfind("/hang", 0) == 0 ? 0u : 1u);
        EXPECT_EQ(product.Installed, !c.error);
        EXPECT_TRUE(partFiles(machine.app()).empty());
    }
}

// Catalogue values go into addresses percent-encoded: a setup file name with a space reaches
// the control panel, a product code with "&" reaches the counter whole.
TEST_F(DownloadRunnerTest, CatalogueValuesAreEncodedInAddresses) {
    // The server's file name holds a space, so it is found only if the request decodes to it.
    server_.put("qer8 setup.exe", setup_);
    TInstallerObject product(nullptr);
    assignErp(product, server_.url("/pkg/erp.zip"), "qer8 setup.exe");
    product.ProgramKodu = "QER&8 x";
    product.InstallerType = itClient;
    product.KontrolPanelAdres = server_.url("/pkg");
    TDownloadRunner runner;
    configure(runner, product);
    Seen seen;
    seen.follow(runner);
    runner.Run();
    EXPECT_FALSE(runner.Error) << seen.details.join("|").toStdString();
    // The counter received the code whole, "&" and space included.
    EXPECT_EQ(server_.counterHits(), std::vector<std::string>{"QER&8 x"});
    // The server logged the decoded path, while the link announced below keeps the %20.
    EXPECT_EQ(server_.requests(), std::vector<std::string>{"/pkg/qer8 setup.exe"});
    EXPECT_EQ(seen.links, QStringList{server_.url("/pkg/qer8%20setup.exe")});
    EXPECT_EQ(SetupRuns(machine_.prefix()).size(), 1u);
}

// One package that honours Range and If-Range the way a web server does, with switches for
// the answers a resume must survive (some of them lies), and a drop of the line after some
// bytes, once.
class RangedServer {
public:
    // How the next response answers a ranged request; Range is the honest answer.
    enum class Answer {
        Range,
        Whole,
        Status416,
        OtherRange,
        IgnoreIfRange,  // a 206 whatever If-Range says
        BareRange,      // a 206 without ETag or Last-Modified
        ShortNoLength,  // a 206 without Content-Length that ends 100 bytes early
        LongNoLength,   // a 206 without Content-Length that runs 100 bytes past the total
    };

    // One handler serves both names; it runs on the server's thread, so every field it reads is
    // taken under the mutex.
    RangedServer() {
        http_.server().Get(
            R"(/r/pkg\.(zip|exe))", [this](const httplib::Request& req, httplib::Response& res) {
                takeOverRanges(req);
                std::lock_guard lock(mutex_);
                const std::string range = req.get_header_value("Range");
                const std::string ifRange = req.get_header_value("If-Range");
                // Every request is logged, with an empty string when a header is absent, so index
                // 1 is the second request overall.
                ranges_.push_back(range);
                ifRanges_.push_back(ifRange);
                // Bare strips the validators only from ranged answers; the first full response
                // still carries them.
                const bool bare = answer_ == Answer::BareRange && !range.empty();
                if (!etag_.empty() && !bare)
                    res.set_header("ETag", etag_);
                if (!lastModified_.empty() && !bare)
                    res.set_header("Last-Modified", lastModified_);
                // If-Range holds when it is absent or equals the current ETag or Last-Modified; a
                // changed file therefore gets a whole 200, unless the row ignores If-Range.
                const bool validatorHolds = ifRange.empty() || ifRange == etag_ ||
                                            ifRange == lastModified_ ||
                                            answer_ == Answer::IgnoreIfRange;
                size_t from = 0;
                // A 206 needs a "bytes=" Range, a holding validator and an answer other than
                // Whole; anything else is a 200 with the body from byte 0.
                if (range.starts_with("bytes=") && validatorHolds && answer_ != Answer::Whole) {
                    // stoul stops at the "-", so "bytes=1000-" gives 1000.
                    const size_t first = std::stoul(range.substr(6));
                    if (answer_ == Answer::Status416) {
                        res.status = 416;
                        res.set_header("Content-Range", "bytes */" + std::to_string(body_.size()));
                        sent_.push_back(0);
                        return;
                    }
                    // OtherRange starts one byte late while saying so: with Range bytes=1000- on
                    // 2000 bytes the header reads "bytes 1001-1999/2000", which the client has to
                    // reject.
                    from = answer_ == Answer::OtherRange ? first + 1 : first;
                    res.status = 206;
                    res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" +
                                                        std::to_string(body_.size() - 1) + "/" +
                                                        std::to_string(body_.size()));
                } else {
                    res.status = 200;
                }
                // Shared so the provider lambdas, which run after the handler returns, still own
                // the bytes.
                const auto rest = std::make_shared<const std::string>(body_.substr(from));
                if (res.status == 206 &&
                    (answer_ == Answer::ShortNoLength || answer_ == Answer::LongNoLength)) {
                    // With 1000 bytes left the lie is 900 bytes, or 1100 bytes ending in 100 'L's.
                    const auto lie = std::make_shared<const std::string>(
                        answer_ == Answer::ShortNoLength ? rest->substr(0, rest->size() - 100)
                                                         : *rest + std::string(100, 'L'));
                    sent_.push_back(lie->size());
                    // Chunked, so no Content-Length is sent and only the byte count can reveal the
                    // lie; at most 16384 bytes per chunk.
                    res.set_chunked_content_provider(
                        "application/zip", [lie](size_t offset, httplib::DataSink& sink) {
                            if (offset >= lie->size()) {
                                sink.done();
                                return true;
                            }
                            return sink.write(lie->data() + offset,
                                              std::min<size_t>(16384, lie->size() - offset));
                        });
                    return;
                }
                // dropAt_ counts bytes of this response, not of the whole file, and is used once:
                // only the first response after dropAfter is cut.
                const size_t limit = std::min(dropAt_.value_or(rest->size()), rest->size());
                dropAt_.reset();
                sent_.push_back(limit);
                // The full size is announced, but the provider refuses at the limit, so the
                // connection closes short of the announced length.
                res.set_content_provider(
                    rest->size(), "application/zip",
                    [rest, limit](size_t offset, size_t length, httplib::DataSink& sink) {
                        if (offset >= limit)
                            return false;  // the line drops
                        return sink.write(rest->data() + offset, std::min(length, limit - offset));
                    });
            });
        http_.start();
    }

    // The same package under either kind of name.
    QString url(const char* name = "pkg.zip") const {
        // The same package is served under either name; the extension decides how the runner
        // treats it.
        return QString::fromStdString(http_.base() + "/r/" + name);
    }
    void set(std::string body, std::string etag, std::string lastModified) {
        std::lock_guard lock(mutex_);
        body_ = std::move(body);
        etag_ = std::move(etag);
        lastModified_ = std::move(lastModified);
    }
    void answer(Answer a) {
        std::lock_guard lock(mutex_);
        answer_ = a;
    }
    // Counted from the start of the next response's body; a cut of the first, full response
    // therefore leaves exactly that many bytes of the file.
    void dropAfter(size_t bytes) {
        std::lock_guard lock(mutex_);
        dropAt_ = bytes;
    }
    // Per request: the Range and If-Range it carried, the body bytes sent.
    std::vector<std::string> ranges() {
        std::lock_guard lock(mutex_);
        return ranges_;
    }
    std::vector<std::string> ifRanges() {
        std::lock_guard lock(mutex_);
        return ifRanges_;
    }
    std::vector<size_t> sent() {
        std::lock_guard lock(mutex_);
        return sent_;
    }

private:
    std::mutex mutex_;
    std::string body_, etag_, lastModified_;
    Answer answer_ = Answer::Range;
    std::optional<size_t> dropAt_;
    std::vector<std::string> ranges_, ifRanges_;
    std::vector<size_t> sent_;
    LocalHttpServer http_;
};

// A transfer cut halfway, then the next run of the same product: what the server, the
// version list or the disk did in between, and how the server answers the resume (some
// answers lie), decides whether it resumes, starts from zero or fails.
TEST_F(DownloadRunnerTest, ResumeTable) {
    using Answer = RangedServer::Answer;
    // The resumed file is the fixture's zip, so a successful second run also unpacks and installs.
    const std::string body = server_.file("erp.zip");
    // A different package with the same setup, served when a row changes the file between the
    // runs.
    const std::string other =
        zipBytes({{"ERP/qer8setup.exe", setup_}, {"notes.txt", "a later build"}});
    const size_t cut = body.size() / 2;
    constexpr char LastModified[] = "Tue, 01 Jun 2027 10:00:00 GMT";
    // What a between-runs step may change: the server, the part on disk and the machine's version
    // list.
    struct Between {
        RangedServer& server;
        fs::path part;
        RunnerMachine& machine;
        const std::string& other;
    };
    // The defaults describe the plain resume: a published hash, a strong ETag, an honest server, a
    // kept part, then Range at the cut with the ETag as If-Range, in two requests in all.
    struct Case {
        const char* name;
        bool hash = true;  // a SHA256_ line is published
        const char* etag = "\"v1\"";
        const char* lastModified = "";
        Answer answer = Answer::Range;
        void (*between)(Between&) = nullptr;  // after the cut, before the next run
        bool onlyDownload = false;
        // Expected.
        bool kept = true;               // the cut left the ".part" and its record
        bool askedRange = true;         // the next run sent Range
        size_t resumeAt = 0;            // where that Range began; 0: at the cut
        const char* ifRange = nullptr;  // what it sent as If-Range; null: the validator
        const char* outcome = "bayttan devam edildi";  // in the next run's log; null: neither
        size_t requests = 2;                           // in both runs together
        bool servesOther = false;                      // the next run takes the changed package
        const char* fails = nullptr;                   // the next run fails with this reason
        bool keptAfter = false;                        // ... and keeps the part for a later run
    };
    const Case cases[] = {
        {.name = "206 appended, hash over the whole file"},
        {.name = "only Last-Modified, no hash",
         .hash = false,
         .etag = "",
         .lastModified = LastModified},
        {.name = "200 takes the whole",
         .answer = Answer::Whole,
         .outcome = "yeniden başlatıldı (sunucu dosyanın tamamını gönderdi)"},
        {.name = "416 starts again",
         .answer = Answer::Status416,
         .outcome = "yeniden başlatıldı (sunucu 416",
         .requests = 3},
        {.name = "Content-Range that does not match",
         .answer = Answer::OtherRange,
         .outcome = "yeniden başlatıldı (sunucu başka bir aralık gönderdi",
         .requests = 3},
        {.name = "changed ETag",
         .hash = false,
         .between = [](Between& b) { b.server.set(b.other, "\"v2\"", ""); },
         .outcome = "yeniden başlatıldı (sunucu dosyanın tamamını gönderdi)",
         .servesOther = true},
        {.name = "changed hash",
         .between =
             [](Between& b) {
                 // The changed file comes with a list that publishes its new hash.
                 b.server.set(b.other, "\"v1\"", "");
                 b.machine.writeVersions(
                     {"SURUM_QER8=8.02.04",
                      QString::fromStdString("SHA256_QER8=" + sha256Hex(b.other))});
             },
         .askedRange = false,
         .outcome = "yeniden başlatıldı (yayımlanan özet değişti)",
         .servesOther = true},
        {.name = "weak ETag and no hash: nothing is kept",
         .hash = false,
         .etag = "W/\"v1\"",
         .kept = false,
         .askedRange = false,
         .outcome = nullptr},
        {.name = "weak ETag with a hash: no If-Range, the hash decides",
         .etag = "W/\"v1\"",
         .ifRange = ""},
        {.name = "Last-Modified changed on the 206 of a server that ignores If-Range",
         .hash = false,
         .etag = "",
         .lastModified = LastModified,
         .answer = Answer::IgnoreIfRange,
         .between = [](Between& b) { b.server.set(b.other, "", "Wed, 02 Jun 2027 10:00:00 GMT"); },
         .outcome = "yeniden başlatıldı (sunucudaki dosya değişti)",
         .requests = 3,
         .servesOther = true},
        {.name = "ETag changed on the 206 of a server that ignores If-Range",
         .hash = false,
         .answer = Answer::IgnoreIfRange,
         .between = [](Between& b) { b.server.set(b.other, "\"v2\"", ""); },
         .outcome = "yeniden başlatıldı (sunucudaki dosya değişti)",
         .requests = 3,
         .servesOther = true},
        {.name = "no hash, a 206 without a validator",
         .hash = false,
         .answer = Answer::BareRange,
         .outcome =
             "yeniden başlatıldı (dosyanın aynı olduğunu gösteren güçlü bir doğrulayıcı yok)",
         .requests = 3},
        {.name = "no hash, a 206 without length that ends early",
         .hash = false,
         .answer = Answer::ShortNoLength,
         .fails = HttpReasonTexts::ClosedEarly,
         .keptAfter = true},
        {.name = "no hash, a 206 without length that runs past the total",
         .hash = false,
         .answer = Answer::LongNoLength,
         .fails = HttpReasonTexts::RanPast},
        {.name = ".part grew on disk since: read from its size, the hash fails, once from zero",
         .between = [](Between& b) { std::ofstream(b.part, std::ios::app) << "x"; },
         .resumeAt = 1,
         .outcome =
             "baştan yeniden başlatıldı (devam ettirilen dosya özet doğrulamasından geçemedi)",
         .requests = 3},
        {.name = "kept bytes damaged, same size: the hash fails, once from zero",
         .between =
             [](Between& b) {
                 // One bit of byte 10 changes and the size stays the same, so only the hash can
                 // notice the damage.
                 std::string bytes = readFile(b.part);
                 bytes[10] = static_cast<char>(bytes[10] ^ 1);
                 writeFile(b.part, bytes);
             },
         .outcome =
             "baştan yeniden başlatıldı (devam ettirilen dosya özet doğrulamasından geçemedi)",
         .requests = 3},
        {.name = "no hash and no validator: nothing kept",
         .hash = false,
         .etag = "",
         .kept = false,
         .askedRange = false,
         .outcome = nullptr},
        {.name = "download-only resumes into the chosen folder", .onlyDownload = true},
        {.name = "download-only: a link planted for the part",
         .between =
             [](Between& b) {
                 // The kept bytes move to a file outside, and the part's name becomes a link to
                 // it.
                 const fs::path precious = b.machine.app() / "precious";
                 writeFile(precious, readFile(b.part));
                 fs::remove(b.part);
                 fs::create_symlink(precious, b.part);
             },
         .onlyDownload = true,
         .askedRange = false,
         .outcome = "yeniden başlatıldı (saklanan parça değişti"},
    };
    // Each row has a fresh machine and server, so request indexes and log lines belong to this row
    // alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunnerMachine machine;
        RangedServer ranged;
        ranged.set(body, c.etag, c.lastModified);
        ranged.answer(c.answer);
        QStringList versionLines{"SURUM_QER8=8.02.04"};
        if (c.hash)
            versionLines << QString::fromStdString("SHA256_QER8=" + sha256Hex(body));
        machine.writeVersions(versionLines);
        const fs::path downloads = machine.app() / "indir";
        fs::create_directories(downloads);
        // Download-only saves under the product name in the chosen folder; otherwise the target is
        // Temp/temp.zip.
        const fs::path target =
            c.onlyDownload ? downloads / "Qorvel ERP 8.02.04.zip" : machine.temp() / "temp.zip";
        // Download-only keeps the part beside its target; otherwise the part is named by product
        // code in Temp, apart from the shared temp.zip.
        const fs::path part =
            c.onlyDownload ? fs::path(target.string() + ".part") : machine.temp() / "QER8.zip.part";
        // The record beside the part holds what a resume needs; the part is kept only together
        // with it.
        const fs::path record = part.string() + ".resume";
        TInstallerObject product(nullptr);
        assignErp(product, ranged.url());
        // -2 means no DocBegin arrived, -1 no progress yet; both are reset at the start of each
        // run.
        qint64 announced = -2, firstReceived = -1;
        auto run = [&](Seen& seen) {
            announced = -2;
            firstReceived = -1;
            TDownloadRunner runner;
            configure(runner, product);
            runner.OnlyDownload = c.onlyDownload;
            runner.DownloadDirectory = Q(downloads);
            seen.follow(runner);
            QObject::connect(&runner, &TDownloadRunner::DocBegin,
                             [&](qint64 length) { announced = length; });
            QObject::connect(&runner, &TDownloadRunner::ProgressChanged,
                             [&](int, qint64 received, qint64) {
                                 if (firstReceived < 0)
                                     firstReceived = received;
                             });
            runner.Run();
            // Both runs have to agree on the part and record names, or the second run could not
            // find the first run's bytes.
            EXPECT_EQ(runner.PartFile().toStdString(), part.string());
            EXPECT_EQ(runner.ResumeRecordFile().toStdString(), record.string());
            return runner.Error;
        };

        // Only the first run's response is cut; the second's is whole unless the row says
        // otherwise.
        ranged.dropAfter(cut);
        Seen first;
        EXPECT_TRUE(run(first));
        EXPECT_EQ(first.messages, QStringList{DownloadTexts::DownloadFailed});
        EXPECT_EQ(fs::exists(part), c.kept);
        EXPECT_EQ(fs::exists(record), c.kept);
        if (c.kept) {
            EXPECT_EQ(readFile(part), body.substr(0, cut));
        }
        // Everything logged up to here belongs to the first run.
        const std::string logBefore = runLog();

        Between between{ranged, part, machine, other};
        if (c.between)
            c.between(between);
        Seen second;
        EXPECT_EQ(run(second), c.fails != nullptr);
        const std::string log = runLog().substr(logBefore.size());
        const auto ranges = ranged.ranges();
        // ranges[0] is the first run's request and ranges[1] the second run's first request.
        ASSERT_EQ(ranges.size(), c.requests);
        EXPECT_EQ(!ranges[1].empty(), c.askedRange) << ranges[1];
        if (c.askedRange) {
            EXPECT_EQ(ranges[1], "bytes=" + std::to_string(cut + c.resumeAt) + "-");
            // Expected If-Range: the row's value when given, else the ETag when there is one, else
            // Last-Modified. An empty row value means no If-Range was sent.
            EXPECT_EQ(ranged.ifRanges()[1], c.ifRange ? c.ifRange
                                            : *c.etag ? c.etag
                                                      : c.lastModified);
        }
        // Rows without an outcome must log no restart at all.
        if (c.outcome)
            EXPECT_NE(log.find(c.outcome), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("yeniden başlatıldı"), std::string::npos) << log;
        // A failed resume keeps the part only when more can still be fetched: the early end keeps
        // it, the overrun does not.
        if (c.fails) {
            // Never saved: the broken transfer is failed, and kept only when it can go on.
            EXPECT_EQ(second.messages, QStringList{DownloadTexts::DownloadFailed});
            EXPECT_EQ(second.details,
                      QStringList{"Adres: " + ranged.url() + "\n" + QString::fromUtf8(c.fails)});
            EXPECT_FALSE(fs::exists(target));
            EXPECT_FALSE(product.Installed);
            EXPECT_EQ(fs::exists(part), c.keptAfter);
            EXPECT_EQ(fs::exists(record), c.keptAfter);
            continue;
        }
        // Nothing is left to resume after the run.
        EXPECT_FALSE(fs::exists(fs::symlink_status(record)));
        EXPECT_FALSE(fs::exists(fs::symlink_status(part)));
        EXPECT_TRUE(second.messages.isEmpty()) << second.messages.join("|").toStdString();
        EXPECT_EQ(readFile(target), c.servesOther ? other : body);
        EXPECT_EQ(product.Installed, !c.onlyDownload);
        // Only on an honest resume. With 10000 bytes cut at 5000: 5000 bytes are sent, DocBegin
        // announces 10000, and the first progress counts at least 5000.
        if (std::string_view(c.outcome ? c.outcome : "") == "bayttan devam edildi") {
            // Only the rest crossed the line; the progress counts the whole file.
            EXPECT_EQ(ranged.sent().back(), body.size() - cut);
            EXPECT_EQ(announced, static_cast<qint64>(body.size()));
            EXPECT_GE(firstReceived, static_cast<qint64>(cut));
            EXPECT_NE(log.find(std::to_string(cut) + " bayttan devam edildi"), std::string::npos)
                << log;
        }
        // The bytes behind the planted link are untouched: the link was replaced, not written
        // through.
        if (c.onlyDownload && c.between) {
            EXPECT_EQ(readFile(machine.app() / "precious"), body.substr(0, cut));
        }
    }
}

// One product's kept part survives other products' runs in between: its own name in Temp,
// outside the setup folder that an unpack empties; and it is resumable from the moment its
// body began (the record is written then, so a run killed or a full disk keeps it).
TEST_F(DownloadRunnerTest, KeptPartsAcrossProductsTable) {
    // A second product's setup, with its own code, uninstall key, folder and name, so it installs
    // beside the first.
    const std::string stokSetup = [] {
        qorvel::demo::SetupPayload p = erpPayload();
        p.code = "QST8";
        p.uninstallKey = "ZENTORA Qorvel Stok 8_is1";
        p.folder = "Stok";
        p.displayName = "Qorvel Stok";
        return setupBytes(p);
    }();
    server_.put("stok.zip", zipBytes({{"qst8setup.exe", stokSetup}}));
    const struct {
        const char* name;
        bool exe;  // the first product's package is an .exe (kept while others unpack)
    } cases[] = {{"zip kept while another zip runs", false},
                 {"exe kept while another zip unpacks", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunnerMachine machine;
        RangedServer ranged;
        // The exe row keeps a bare setup as its part, the zip row a zip.
        const std::string body = c.exe ? setup_ : server_.file("erp.zip");
        ranged.set(body, "\"v1\"", "");
        machine.writeVersions({"SURUM_QER8=8.02.04", "SURUM_QST8=8.02.04",
                               QString::fromStdString("SHA256_QER8=" + sha256Hex(body))});
        TInstallerObject erp(nullptr), stok(nullptr);
        assignErp(erp, ranged.url(c.exe ? "pkg.exe" : "pkg.zip"));
        stok.AssignPrg("Qorvel Stok", "QST8", "Stok", "ZENTORA Qorvel Stok 8_is1",
                       "ZENTORA Qorvel Stok 7_is1", "qst8setup.exe", "1");
        stok.InstallerType = itServer;
        stok.DownloadAdres = server_.url("/pkg/stok.zip");
        stok.WebVersion = "8.02.04";
        // The second product's installed state is read before its run.
        stok.GetInstalledVersion();

        // Set if the record exists at any progress of either run; the first run must already show
        // it before the line drops.
        bool recordWhileRunning = false;
        auto run = [&](TInstallerObject& p) {
            TDownloadRunner runner;
            configure(runner, p);
            QObject::connect(&runner, &TDownloadRunner::ProgressChanged, [&] {
                recordWhileRunning =
                    recordWhileRunning || fs::exists(runner.ResumeRecordFile().toStdString());
            });
            runner.Run();
            return runner.Error;
        };
        // The first product's transfer is cut at half, so its part and record wait in Temp.
        ranged.dropAfter(body.size() / 2);
        EXPECT_TRUE(run(erp));
        EXPECT_TRUE(recordWhileRunning) << "the record is there before the line breaks";
        // The other product downloads, unpacks and installs between the two runs of the first.
        EXPECT_FALSE(run(stok));
        EXPECT_TRUE(stok.Installed);
        const std::string logBefore = runLog();
        EXPECT_FALSE(run(erp));
        EXPECT_TRUE(erp.Installed);
        const std::string log = runLog().substr(logBefore.size());
        // The resume starts at exactly half, so the kept part survived the other product's run
        // whole.
        EXPECT_NE(log.find(std::to_string(body.size() / 2) + " bayttan devam edildi"),
                  std::string::npos)
            << log;
    }
}

// Temp and its subfolders are the program's own: a link planted there is replaced, never
// followed; what it points to is neither emptied nor written.
TEST_F(DownloadRunnerTest, LinksInTempTable) {
    versions();
    const struct {
        const char* name;
        const char* link;  // below the program's folder, pointing outside
        bool folder;       // the link points to a folder (else to a file)
    } cases[] = {
        {"Temp/setup links to a folder", "Temp/setup", true},
        {"Temp links to a folder", "Temp", true},
        {"the run log links to a file", "Temp/installer.log", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunnerMachine machine;
        TempDir outside;
        writeFile(outside / "keep.txt", "mine");
        const fs::path link = machine.app() / c.link;
        fs::create_directories(link.parent_path());
        // The link points to a folder or file outside the program folder holding keep.txt.
        fs::create_symlink(c.folder ? outside.path() : outside / "keep.txt", link);
        TInstallerObject product(nullptr);
        assignErp(product, server_.url("/pkg/erp.zip"));
        TDownloadRunner runner;
        configure(runner, product);
        runner.Run();
        EXPECT_FALSE(runner.Error);
        EXPECT_TRUE(product.Installed);
        // What the link pointed to was neither emptied, written nor added to.
        EXPECT_EQ(readFile(outside / "keep.txt"), "mine");
        EXPECT_EQ(filesIn(outside.path()), std::vector<std::string>{"keep.txt"});
        // Temp is a real folder again, not a link.
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(machine.temp())));
        if (c.folder) {
            EXPECT_FALSE(fs::is_symlink(fs::symlink_status(link)));
        }
    }
}

// A full disk keeps what arrived (its record was written when the body began) and says that
// the disk is full, naming the folder; the next run goes on from there.
TEST_F(DownloadRunnerTest, FullDiskKeepsThePartAndSaysSo) {
    TempDir dir;
    const fs::path downloads = dir / "small";
    fs::create_directories(downloads);
    // A 256 KiB file system, half the body's size, so the disk fills partway through.
    if (::mount("tmpfs", downloads.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here (needs root)";
    // Detached on every way out of the test, the early ones included.
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{downloads};
    RangedServer ranged;
    const std::string body(512 * 1024, 'f');
    ranged.set(body, "\"v1\"", "");
    machine_.writeVersions(
        {"SURUM_QER8=8.02.04", QString::fromStdString("SHA256_QER8=" + sha256Hex(body))});
    TInstallerObject product(nullptr);
    assignErp(product, ranged.url("pkg.exe"));
    auto run = [&](Seen& seen) {
        TDownloadRunner runner;
        configure(runner, product);
        runner.OnlyDownload = true;
        runner.DownloadDirectory = Q(downloads);
        seen.follow(runner);
        runner.Run();
        return runner.Error;
    };
    Seen first;
    EXPECT_TRUE(run(first));
    EXPECT_EQ(first.messages, QStringList{DownloadTexts::DiskFull});
    // The detail names the folder that is full.
    EXPECT_EQ(first.details, QStringList{"Klasör: " + Q(downloads)});
    const fs::path part = downloads / "Qorvel ERP 8.02.04.exe.part";
    ASSERT_TRUE(fs::exists(part));
    EXPECT_TRUE(fs::exists(part.string() + ".resume"));
    const auto kept = fs::file_size(part);
    EXPECT_GT(kept, 0u);

    // Remounted larger; the kept part and its record stay where they are.
    ASSERT_EQ(::mount("tmpfs", downloads.c_str(), "tmpfs", MS_REMOUNT, "size=2m"), 0);
    const std::string logBefore = runLog();
    Seen second;
    EXPECT_FALSE(run(second));
    EXPECT_EQ(readFile(downloads / "Qorvel ERP 8.02.04.exe"), body);
    // The resume starts at the kept size, so nothing that arrived before the full disk is fetched
    // again.
    EXPECT_NE(
        runLog().substr(logBefore.size()).find(std::to_string(kept) + " bayttan devam edildi"),
        std::string::npos);
}

// Two download-only products whose names clean to one file name: the second gets its code
// added, and the run log says so; neither package is lost.
TEST_F(DownloadRunnerTest, DownloadNamesThatCollideStayApart) {
    server_.put("a.exe", "MZ first");
    server_.put("b.exe", "MZ second");
    const fs::path downloads = machine_.app() / "indir";
    fs::create_directories(downloads);
    const struct {
        const char* code;
        const char* name;
        const char* package;
        const char* file;
    } products[] = {
        {"QER8", "Qorvel ERP?", "/pkg/a.exe", "Qorvel ERP_ 8.02.04.exe"},
        {"QERX", "Qorvel ERP*", "/pkg/b.exe", "Qorvel ERP_ 8.02.04 (QERX).exe"},
    };
    for (const auto& p : products) {
        TInstallerObject product(nullptr);
        assignErp(product, server_.url(p.package));
        product.ProgramKodu = p.code;
        product.ProgramAdi = p.name;
        TDownloadRunner runner;
        configure(runner, product);
        runner.OnlyDownload = true;
        runner.DownloadDirectory = Q(downloads);
        runner.Run();
        EXPECT_FALSE(runner.Error);
        // p.package + 5 skips "/pkg/", leaving the file name that server_ stores.
        EXPECT_EQ(readFile(downloads / p.file), server_.file(p.package + 5));
    }
    // The log tells why the second product's name got its code.
    EXPECT_NE(runLog().find("bu klasörde başka bir ürünün indirdiği dosya"), std::string::npos);
}

// A cancel takes the part away even where a resume would have been possible.
// The user's cancel at each stage of a product's run. "Yes" to the cancel question holds
// whenever it is pressed: the question stays open while the transfer runs on, so the
// transfer may have ended (or the unpacking begun) by then. Every time the run ends as
// cancelled, with no message; no setup starts and nothing is kept for a later run to continue.
TEST_F(DownloadRunnerTest, CancelTable) {
    // When the cancel comes: no answer at all, during the body, during a resumable body, once the
    // body is complete, or while unpacking.
    enum class When { ServerSilent, Transfer, ResumableTransfer, AfterTransferEnded, Unpacking };
    const struct {
        const char* name;
        When when;
        const char* path;    // of the package on server_; null: the ranged server's
        bool cancellable;    // Cancellable() when the user answers
        bool hashChecked;    // the log says the package passed its check before the cancel
        const char* logged;  // a line the run log holds; empty: none required
    } cases[] = {
        {.name = "the package server never answers",
         .when = When::ServerSilent,
         .path = "/hang/erp.zip",
         .cancellable = true,
         .hashChecked = false,
         .logged = "durum 404 Connection aborted on request, 0 bayt, kullanıcı iptal etti"},
        // The cancel's 404 is no answer of the server's: the line says what it had answered.
        {.name = "during the transfer",
         .when = When::Transfer,
         .path = "/slow/slow.zip",
         .cancellable = true,
         .hashChecked = false,
         .logged = "durum 404 Connection aborted on request (sunucu 200 yanıtını vermişti), "},
        {.name = "during a transfer that could be resumed",
         .when = When::ResumableTransfer,
         .path = nullptr,
         .cancellable = true,
         .hashChecked = false,
         .logged = ""},
        {.name = "after the transfer ended, the question still open",
         .when = When::AfterTransferEnded,
         .path = "/slow/erp.zip",
         .cancellable = false,
         .hashChecked = false,
         .logged = ""},
        {.name = "while unpacking",
         .when = When::Unpacking,
         .path = "/slow/many.zip",
         .cancellable = true,
         .hashChecked = true,
         .logged = ""},
    };
    // The setup plus 50 extra entries, so that unpacking lasts long enough to be cancelled.
    std::vector<ZipEntry> entries{{"qer8setup.exe", setup_}};
    for (int i = 0; i < 50; ++i)
        entries.push_back({"tools/" + std::to_string(i) + ".exe", std::string(1000, 't')});
    server_.put("many.zip", zipBytes(entries));
    // 2 MiB served on the slow path, enough transfer for a cancel to land in.
    server_.put("slow.zip", std::string(2 * 1024 * 1024, 's'));
    RangedServer ranged;
    // 3 MiB with a strong ETag, so the first cut would leave a resumable part, had it not been a
    // cancel.
    const std::string body(3 * 1024 * 1024, 'c');
    ranged.set(body, "\"v1\"", "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunnerMachine machine;
        // The hash published: the ranged body, many.zip, none for the silent and plain-transfer
        // rows, else erp.zip.
        const std::string published = c.path == nullptr              ? body
                                      : c.when == When::Unpacking    ? server_.file("many.zip")
                                      : c.when == When::ServerSilent ? std::string()
                                      : c.when == When::Transfer     ? std::string()
                                                                     : server_.file("erp.zip");
        QStringList versions{"SURUM_QER8=8.02.04"};
        if (!published.empty())
            versions << QString::fromStdString("SHA256_QER8=" + sha256Hex(published));
        machine.writeVersions(versions);
        TInstallerObject product(nullptr);
        assignErp(product, c.path == nullptr ? ranged.url() : server_.url(c.path));
        TDownloadRunner runner;
        configure(runner, product);
        Seen seen;
        seen.follow(runner);
        // A cancel before Run sets nothing, and the run that follows still goes ahead.
        runner.Cancel();  // before the transfer: nothing happens
        EXPECT_FALSE(runner.Error);

        std::optional<bool> cancellable;
        // Records whether the runner was cancellable at the moment of the answer, then cancels.
        auto answerYes = [&] {
            cancellable = runner.Cancellable();
            runner.Cancel();
        };
        // Kept to read the client's counters and Tag after the run.
        THttpCli* cli = runner.HttpCliDownload;
        QTimer silent;
        // With no progress to react to, the cancel comes from a timer after 300 ms.
        if (c.when == When::ServerSilent) {
            silent.setSingleShot(true);
            QObject::connect(&silent, &QTimer::timeout, answerYes);
            silent.start(300);
        }
        bool asked = false;
        // Reacts to the first progress only; asked keeps later progress from cancelling twice.
        QObject::connect(&runner, &TDownloadRunner::ProgressChanged, [&] {
            if (asked || c.when == When::Unpacking || c.when == When::ServerSilent)
                return;
            asked = true;
            if (c.when != When::AfterTransferEnded) {
                answerYes();
                return;
            }
            // The button's click arrives through the event loop, as the window's does; the
            // question's own event loop lets the transfer run on to its end meanwhile.
            QTimer::singleShot(0, [&] {
                QEventLoop question;
                QTimer poll;
                QObject::connect(&poll, &QTimer::timeout, [&] {
                    if (cli->RcvdCount >= cli->ContentLength)
                        question.quit();
                });
                poll.start(5);
                QTimer::singleShot(10000, &question, &QEventLoop::quit);
                question.exec();
                EXPECT_EQ(cli->RcvdCount, cli->ContentLength);
                answerYes();
            });
        });
        // Unpacking starts only after the transfer; in that row the cancel is queued so it arrives
        // while unpacking.
        QObject::connect(&runner, &TDownloadRunner::UnpackStarted, [&] {
            EXPECT_FALSE(runner.Transferring());
            if (c.when == When::Unpacking)
                QTimer::singleShot(0, answerYes);
        });
        runner.Run();

        // Every row answered, so a stage that never came would fail here.
        ASSERT_TRUE(cancellable.has_value());
        // A cancel after the body arrived may meet a runner that is no longer cancellable; only
        // the other rows require it.
        if (c.cancellable) {
            EXPECT_TRUE(*cancellable);
        }
        EXPECT_TRUE(runner.Error);
        EXPECT_TRUE(runner.Cancelled);
        EXPECT_TRUE(seen.messages.isEmpty()) << seen.messages.join(" | ").toStdString();
        EXPECT_EQ(seen.done, 1);
        EXPECT_EQ(seen.refreshed, 0);
        EXPECT_FALSE(runner.Cancellable());
        EXPECT_FALSE(runner.Transferring());
        // The client's Tag is back at 0 once the run is over.
        EXPECT_EQ(cli->Tag, 0);
        EXPECT_TRUE(SetupRuns(machine.prefix()).empty());
        EXPECT_FALSE(product.Installed);
        // Nothing kept: no part, no record to resume from, nothing unpacked.
        EXPECT_TRUE(partFiles(machine.app()).empty());
        EXPECT_FALSE(fs::exists(runner.ResumeRecordFile().toStdString()));
        EXPECT_FALSE(fs::exists(machine.temp() / "temp.zip"));
        EXPECT_TRUE(filesIn(machine.temp() / "setup").empty());
        const std::string log = runLog();
        // Only the unpacking row has passed its hash check before the cancel.
        EXPECT_EQ(log.find("özet doğrulandı") != std::string::npos, c.hashChecked) << log;
        if (*c.logged != '\0') {
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        }
    }
}

// Progress refreshes are more than 200 ms apart by the 32-bit tick count, also across its
// wrap; the first block after the body start refreshes at once.
TEST_F(DownloadRunnerTest, ProgressThrottleTable) {
    // No transfer: the client's data handler is called directly with set counts and ticks.
    TDownloadRunner runner;
    std::uint32_t now = 0;
    // The tick source is replaced so every step's time is exact.
    runner.TickCount = [&] { return now; };
    std::vector<int> percents;
    QObject::connect(&runner, &TDownloadRunner::ProgressChanged,
                     [&](int percent, qint64, qint64) { percents.push_back(percent); });
    THttpCli* cli = runner.HttpCliDownload;
    const struct {
        std::uint32_t tick;
        qint64 received, length;
        int percent;  // -100: no refresh
    } steps[] = {
        {0xFFFFFF00u, 10, 1000, 1},                     // first block: compared with 0
        {0xFFFFFF00u + 200, 20, 1000, -100},            // exactly 200 apart: not more
        {0xFFFFFF00u + 201, 1, 8, 12},                  // 12.5 goes to the even neighbour
        {0x00000010u, 3, 8, -100},                      // across the wrap: only 71 apart
        {0x000000D0u, 3, 8, 38},                        // 263 apart across the wrap; 37.5 to even
        {0x00000190u, 5, -1, -100},                     // 192 apart
        {0x000002A0u, 5, -1, -500},                     // no length announced: negative
        {0x000003A0u, 4000000000LL, 8000000000LL, 50},  // past 2 GiB
        {0x000004A0u, 30000000, -1, INT_MIN},           // no length, past 21 MB: bounded
        {0x000005A0u, 3000000000LL, 2, INT_MAX},        // far more than announced: bounded
    };
    // Each step sets the clock and counts and feeds one byte. A refresh happens when the 32-bit
    // difference from the last refresh's tick exceeds 200; the last refresh starts at 0.
    for (const auto& s : steps) {
        now = s.tick;
        cli->RcvdCount = s.received;
        cli->ContentLength = s.length;
        const size_t before = percents.size();
        // Example: 0x2A0 against the last refresh at 0xD0 is 464 apart, since 0x190 did not
        // refresh. Percent is received*100/length rounded half to even; with no length it is
        // -received*100, and the result is bounded to the int range, so 30000000 gives INT_MIN.
        cli->OnDocData(cli, "x", 1);
        if (s.percent == -100) {
            EXPECT_EQ(percents.size(), before) << s.tick;
        } else {
            ASSERT_EQ(percents.size(), before + 1) << s.tick;
            EXPECT_EQ(percents.back(), s.percent) << s.tick;
        }
    }
}

}  // namespace
