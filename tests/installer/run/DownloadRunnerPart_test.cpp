/*
 * Tests how the runner writes a package body to disk and takes up a cut transfer again: the body
 * goes into a .part file with a .resume record beside it until it is complete. The tests plant
 * links and stale parts, lower the file size limit or mount a small file system, and drive a
 * RangedServer that can cut the line after a number of bytes and answer a Range request in several
 * ways. ResumeTable runs every case twice, a cut run and then a second run, and checks the Range
 * and If-Range the second run sent, that run's log lines, the request count and what is left on
 * disk. Later tests keep a part across other products' runs, plant links in Temp, fill a real disk
 * and make two download names collide.
 */
#include "DownloadRunnerFixture.h"
#include "RangedServer.h"

namespace {

using namespace runner_test;

// A name planted where the body is written: a link to a file of the user's, or a stale
// partial file. The link is replaced, never written through.
TEST_F(DownloadRunnerTest, PartFileIsMadeAfreshNeverThroughALink) {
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
        // The part's name is the final file name plus .part; it is planted before the run, either
        // as a link to the user's file or as leftover bytes.
        const fs::path part = downloads / "Qorvel ERP 8.02.04.exe.part";
        if (c.link)
            fs::create_symlink(precious, part);
        else
            writeFile(part, "old partial bytes");
        TInstallerObject product(nullptr);
        assignErp(product, server_.url(c.path));
        TRunnerSettings options;
        configure(options, product);
        options.OnlyDownload = true;
        options.DownloadDirectory = Q(downloads);
        TDownloadRunner runner(options);
        runner.Run();
        EXPECT_EQ(readFile(precious), "the user's data");
        // symlink_status looks at the entry itself, so a link left behind counts even if its
        // target is gone; the part must be gone after either outcome.
        EXPECT_FALSE(fs::exists(fs::symlink_status(part)));
        const fs::path saved = downloads / "Qorvel ERP 8.02.04.exe";
        // The case served from /cut/ is the one expected to fail; it must leave no final file.
        if (std::string(c.path).starts_with("/cut/")) {
            EXPECT_TRUE(runner.Outcome().Error);
            EXPECT_FALSE(fs::exists(saved));
        } else {
            EXPECT_FALSE(runner.Outcome().Error);
            EXPECT_FALSE(fs::is_symlink(saved));
            EXPECT_EQ(readFile(saved), setup_);
        }
    }
}

TEST_F(DownloadRunnerTest, TargetThatCannotBeCreated) {
    TInstallerObject product(nullptr);
    assignErp(product, server_.url("/pkg/erp.zip"));
    TRunnerSettings options;
    configure(options, product);
    options.OnlyDownload = true;
    // A download folder that was never created.
    options.DownloadDirectory = Q(machine_.app() / "gone");
    Seen seen;
    TDownloadRunner runner(options);
    seen.follow(runner);
    runner.Run();
    EXPECT_TRUE(runner.Outcome().Error);
    EXPECT_EQ(seen.messages, QStringList{DownloadTexts::CannotCreate});
    // The failure is found before any request reaches the server.
    EXPECT_TRUE(server_.requests().empty());
}

// A full disk stands in as a file size limit: the write fails as it would on a full disk.
TEST_F(DownloadRunnerTest, DiskFullDuringTheTransferLeavesNothing) {
    // A 4 MiB body against the 1 MiB file size limit set below.
    std::string big(4 * 1024 * 1024, 'z');
    server_.put("big.exe", big);
    const fs::path downloads = machine_.app() / "indir";
    fs::create_directories(downloads);
    TInstallerObject product(nullptr);
    assignErp(product, server_.url("/pkg/big.exe"));
    TRunnerSettings options;
    configure(options, product);
    options.OnlyDownload = true;
    options.DownloadDirectory = Q(downloads);
    Seen seen;
    TDownloadRunner runner(options);
    seen.follow(runner);
    // The current limits are saved, and SIGXFSZ is ignored so that a write past the limit fails
    // with an error instead of the signal ending the test process.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered; the hard limit stays, so the old soft limit can be set back.
    small.rlim_cur = 1024 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit and the handler are restored right after the run, before any check, so later code
    // writes freely.
    runner.Run();
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(runner.Outcome().Error);
    EXPECT_EQ(seen.messages, QStringList{DownloadTexts::CannotWrite});
    // The folder is left empty: neither a part nor a record survives a write that failed this way.
    EXPECT_EQ(std::distance(fs::directory_iterator(downloads), fs::directory_iterator()), 0);
}

// A transfer cut halfway, then the next run of the same product: what the server, the
// version list or the disk did in between, and how the server answers the resume (some
// answers lie), decides whether it resumes, starts from zero or fails.
TEST_F(DownloadRunnerTest, ResumeTable) {
    using Answer = RangedServer::Answer;
    // The body served is the fixture's erp.zip; other is a different zip with the same setup,
    // served when a case changes the package.
    const std::string body = server_.file("erp.zip");
    const std::string other =
        zipBytes({{"ERP/qer8setup.exe", setup_}, {"notes.txt", "a later build"}});
    // The first run is cut at half the body; e.g. a 1000-byte body is cut after 500 bytes, and a
    // resume asks for "bytes=500-".
    const size_t cut = body.size() / 2;
    constexpr char LastModified[] = "Tue, 01 Jun 2027 10:00:00 GMT";
    // What a between step may touch; lambdas without captures convert to the plain function
    // pointer the cases hold.
    struct Between {
        RangedServer& server;
        fs::path part;
        RunnerMachine& machine;
        const std::string& other;
    };
    // The defaults describe a plain resume: a published hash, a strong ETag, a 206 answer, and a
    // second run that resumes at the cut, sends the ETag as If-Range and makes two requests in
    // total.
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
        // 2 means one request per run; 3 means the second run sent another request after its first
        // answer, e.g. after a 416 or a range that does not match.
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
                 // Same ETag but new bytes, with the published hash changed to match them: only
                 // the hash shows the change, so no Range is sent.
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
                 // Flips one bit of a kept byte without changing the size, so only the hash check
                 // of the joined file can catch it.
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
                 // Moves the kept bytes into a user file and leaves a link under the part's name;
                 // the run must start over rather than resume through it, and the end of the loop
                 // checks that the user file still holds its half.
                 const fs::path precious = b.machine.app() / "precious";
                 writeFile(precious, readFile(b.part));
                 fs::remove(b.part);
                 fs::create_symlink(precious, b.part);
             },
         .onlyDownload = true,
         .askedRange = false,
         .outcome = "yeniden başlatıldı (saklanan parça değişti"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunnerMachine machine;
        RangedServer ranged;
        // Each case has its own server and machine; the server starts with the original body, this
        // case's validators and its answer mode.
        ranged.set(body, c.etag, c.lastModified);
        ranged.answer(c.answer);
        // The hash line is published only when the case asks; the no-hash cases test the
        // validators alone.
        QStringList versionLines{"SURUM_QER8=8.02.04"};
        if (c.hash)
            versionLines << QString::fromStdString("SHA256_QER8=" + sha256Hex(body));
        machine.writeVersions(versionLines);
        const fs::path downloads = machine.app() / "indir";
        fs::create_directories(downloads);
        // Download-only writes into the chosen folder under the product's file name; an install
        // run writes temp.zip in Temp and keeps its part under the product code, as QER8.zip.part.
        const fs::path target =
            c.onlyDownload ? downloads / "Qorvel ERP 8.02.04.zip" : machine.temp() / "temp.zip";
        const fs::path part =
            c.onlyDownload ? fs::path(target.string() + ".part") : machine.temp() / "QER8.zip.part";
        // The record sits beside the part, with .resume appended to its full name.
        const fs::path record = part.string() + ".resume";
        TInstallerObject product(nullptr);
        assignErp(product, ranged.url());
        // Reset before each run: -2 means DocBegin never fired, -1 means no progress has arrived.
        qint64 announced = -2, firstReceived = -1;
        // One run with fresh settings and a fresh runner; it also checks the part and record paths
        // the runner reports, and returns whether the run failed.
        auto run = [&](Seen& seen) {
            announced = -2;
            firstReceived = -1;
            TRunnerSettings options;
            configure(options, product);
            options.OnlyDownload = c.onlyDownload;
            options.DownloadDirectory = Q(downloads);
            TDownloadRunner runner(options);
            seen.follow(runner);
            QObject::connect(&runner, &TDownloadRunner::DocBegin,
                             [&](qint64 length) { announced = length; });
            QObject::connect(&runner, &TDownloadRunner::ProgressChanged,
                             [&](int, qint64 received, qint64) {
                                 // Only the first received count is kept, to see where the
                                 // progress started.
                                 if (firstReceived < 0)
                                     firstReceived = received;
                             });
            runner.Run();
            EXPECT_EQ(runner.PartFile().toStdString(), part.string());
            EXPECT_EQ(runner.ResumeRecordFile().toStdString(), record.string());
            return runner.Outcome().Error;
        };

        // The server is told to drop the line after cut bytes before the first run.
        ranged.dropAfter(cut);
        Seen first;
        EXPECT_TRUE(run(first));
        EXPECT_EQ(first.messages, QStringList{DownloadTexts::DownloadFailed});
        // Whether the cut leaves a part and a record depends on something to check it by: a weak
        // ETag or no validator, without a hash, keeps nothing.
        EXPECT_EQ(fs::exists(part), c.kept);
        EXPECT_EQ(fs::exists(record), c.kept);
        if (c.kept) {
            // The part holds exactly the bytes that arrived, the first half of the body.
            EXPECT_EQ(readFile(part), body.substr(0, cut));
        }
        // The log so far, so that only the second run's lines are searched below.
        const std::string logBefore = runLog();

        Between between{ranged, part, machine, other};
        if (c.between)
            c.between(between);
        Seen second;
        // The second run fails only in the cases that name a reason.
        EXPECT_EQ(run(second), c.fails != nullptr);
        const std::string log = runLog().substr(logBefore.size());
        const auto ranges = ranged.ranges();
        // ranges() holds each request's Range header in order, empty when none was sent; index 1
        // is the second run's first request, since the first run sent one.
        ASSERT_EQ(ranges.size(), c.requests);
        EXPECT_EQ(!ranges[1].empty(), c.askedRange) << ranges[1];
        if (c.askedRange) {
            EXPECT_EQ(ranges[1], "bytes=" + std::to_string(cut + c.resumeAt) + "-");
            // The case's own If-Range when it sets one (empty for a weak ETag with a hash),
            // otherwise the ETag, otherwise Last-Modified.
            EXPECT_EQ(ranged.ifRanges()[1], c.ifRange ? c.ifRange
                                            : *c.etag ? c.etag
                                                      : c.lastModified);
        }
        // A case with no log phrase must not start over at all.
        if (c.outcome)
            EXPECT_NE(log.find(c.outcome), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("yeniden başlatıldı"), std::string::npos) << log;
        if (c.fails) {
            // Never saved: the broken transfer is failed, and kept only when it can go on.
            EXPECT_EQ(second.messages, QStringList{DownloadTexts::DownloadFailed});
            // The detail is the package's address, a line break and the reason.
            EXPECT_EQ(second.details,
                      QStringList{"Adres: " + ranged.url() + "\n" + QString::fromUtf8(c.fails)});
            EXPECT_FALSE(fs::exists(target));
            EXPECT_FALSE(product.Installed);
            // The part and record survive only where the transfer can still go on, as in the 206
            // that ends early.
            EXPECT_EQ(fs::exists(part), c.keptAfter);
            EXPECT_EQ(fs::exists(record), c.keptAfter);
            continue;
        }
        // Nothing is left to resume after the run.
        EXPECT_FALSE(fs::exists(fs::symlink_status(record)));
        EXPECT_FALSE(fs::exists(fs::symlink_status(part)));
        EXPECT_TRUE(second.messages.isEmpty()) << second.messages.join("|").toStdString();
        // A case that changed the package must end with the other body, so the old half was not
        // joined to it.
        EXPECT_EQ(readFile(target), c.servesOther ? other : body);
        EXPECT_EQ(product.Installed, !c.onlyDownload);
        if (std::string_view(c.outcome ? c.outcome : "") == "bayttan devam edildi") {
            // Only the rest crossed the line; the progress counts the whole file.
            EXPECT_EQ(ranged.sent().back(), body.size() - cut);
            EXPECT_EQ(announced, static_cast<qint64>(body.size()));
            EXPECT_GE(firstReceived, static_cast<qint64>(cut));
            // The log names the offset resumed from; e.g. a cut at 500 logs "500 bayttan devam
            // edildi".
            EXPECT_NE(log.find(std::to_string(cut) + " bayttan devam edildi"), std::string::npos)
                << log;
        }
        // Only the planted-link case is download-only with a between step; its user file must keep
        // the first half untouched.
        if (c.onlyDownload && c.between) {
            EXPECT_EQ(readFile(machine.app() / "precious"), body.substr(0, cut));
        }
    }
}

// One product's kept part survives other products' runs in between: its own name in Temp,
// outside the setup folder that an unpack empties; and it is resumable from the moment its
// body began (the record is written then, so a run killed or a full disk keeps it).
TEST_F(DownloadRunnerTest, KeptPartsAcrossProductsTable) {
    // A second product's setup, built from the default payload with its code, uninstall key,
    // folder and name changed.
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
        // Per case, the first product's body is either the bare setup or the zip, served by the
        // ranged server with its hash published.
        const std::string body = c.exe ? setup_ : server_.file("erp.zip");
        ranged.set(body, "\"v1\"", "");
        machine.writeVersions({"SURUM_QER8=8.02.04", "SURUM_QST8=8.02.04",
                               QString::fromStdString("SHA256_QER8=" + sha256Hex(body))});
        TInstallerObject erp(nullptr), stok(nullptr);
        assignErp(erp, ranged.url(c.exe ? "pkg.exe" : "pkg.zip"));
        stok.AssignPrg("Qorvel Stok", "QST8", "Stok", "ZENTORA Qorvel Stok 8_is1",
                       "ZENTORA Qorvel Stok 7_is1", "qst8setup.exe", "1");
        // The second product is set up by hand from the plain server, offered 8.02.04, with its
        // installed version read before its run.
        stok.InstallerType = itServer;
        stok.DownloadAdres = server_.url("/pkg/stok.zip");
        stok.WebVersion = "8.02.04";
        stok.GetInstalledVersion();

        // Becomes true if the resume record exists at any progress signal, that is while the body
        // is still arriving.
        bool recordWhileRunning = false;
        auto run = [&](TInstallerObject& p) {
            TRunnerSettings options;
            configure(options, p);
            TDownloadRunner runner(options);
            QObject::connect(&runner, &TDownloadRunner::ProgressChanged, [&] {
                recordWhileRunning =
                    recordWhileRunning || fs::exists(runner.ResumeRecordFile().toStdString());
            });
            runner.Run();
            return runner.Outcome().Error;
        };
        // The first product is cut at half, the second is installed in full, then the first runs
        // again and must resume from the half.
        ranged.dropAfter(body.size() / 2);
        EXPECT_TRUE(run(erp));
        EXPECT_TRUE(recordWhileRunning) << "the record is there before the line breaks";
        EXPECT_FALSE(run(stok));
        EXPECT_TRUE(stok.Installed);
        const std::string logBefore = runLog();
        EXPECT_FALSE(run(erp));
        EXPECT_TRUE(erp.Installed);
        const std::string log = runLog().substr(logBefore.size());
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
        // The link sits inside the program's folder and points to the outside folder or to its
        // file.
        const fs::path link = machine.app() / c.link;
        fs::create_directories(link.parent_path());
        fs::create_symlink(c.folder ? outside.path() : outside / "keep.txt", link);
        TInstallerObject product(nullptr);
        assignErp(product, server_.url("/pkg/erp.zip"));
        TRunnerSettings options;
        configure(options, product);
        TDownloadRunner runner(options);
        runner.Run();
        EXPECT_FALSE(runner.Outcome().Error);
        EXPECT_TRUE(product.Installed);
        EXPECT_EQ(readFile(outside / "keep.txt"), "mine");
        // The outside folder still holds only its own file, so nothing was written, emptied or
        // removed through the link.
        EXPECT_EQ(filesIn(outside.path()), std::vector<std::string>{"keep.txt"});
        // Temp ends as a real folder, even where Temp itself was the link.
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(machine.temp())));
        // Only folder links are checked to have been replaced.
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
    // A 256 KiB tmpfs on the download folder; mounting needs privileges, so the test is skipped
    // where it fails.
    if (::mount("tmpfs", downloads.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here (needs root)";
    // A lazy unmount on scope exit, which also runs when an ASSERT below returns early.
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{downloads};
    RangedServer ranged;
    // 512 KiB, twice the file system's size, so the write runs out of space partway.
    const std::string body(512 * 1024, 'f');
    ranged.set(body, "\"v1\"", "");
    machine_.writeVersions(
        {"SURUM_QER8=8.02.04", QString::fromStdString("SHA256_QER8=" + sha256Hex(body))});
    TInstallerObject product(nullptr);
    assignErp(product, ranged.url("pkg.exe"));
    auto run = [&](Seen& seen) {
        TRunnerSettings options;
        configure(options, product);
        options.OnlyDownload = true;
        options.DownloadDirectory = Q(downloads);
        TDownloadRunner runner(options);
        seen.follow(runner);
        runner.Run();
        return runner.Outcome().Error;
    };
    Seen first;
    EXPECT_TRUE(run(first));
    EXPECT_EQ(first.messages, QStringList{DownloadTexts::DiskFull});
    // The detail names the folder that filled up.
    EXPECT_EQ(first.details, QStringList{"Klasör: " + Q(downloads)});
    const fs::path part = downloads / "Qorvel ERP 8.02.04.exe.part";
    ASSERT_TRUE(fs::exists(part));
    EXPECT_TRUE(fs::exists(part.string() + ".resume"));
    // How far the first run got; the second run must resume from exactly this offset.
    const auto kept = fs::file_size(part);
    EXPECT_GT(kept, 0u);

    // The remount keeps the files and raises the size to 2 MiB, enough for the whole 512 KiB body.
    ASSERT_EQ(::mount("tmpfs", downloads.c_str(), "tmpfs", MS_REMOUNT, "size=2m"), 0);
    const std::string logBefore = runLog();
    Seen second;
    EXPECT_FALSE(run(second));
    EXPECT_EQ(readFile(downloads / "Qorvel ERP 8.02.04.exe"), body);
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
    // '?' and '*' each clean to '_', so both names give the same file name; the second product's
    // file gets its code in parentheses before the extension.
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
        TRunnerSettings options;
        configure(options, product);
        options.OnlyDownload = true;
        options.DownloadDirectory = Q(downloads);
        TDownloadRunner runner(options);
        runner.Run();
        EXPECT_FALSE(runner.Outcome().Error);
        // p.package + 5 skips "/pkg/", giving the name the server stored, e.g. "a.exe".
        EXPECT_EQ(readFile(downloads / p.file), server_.file(p.package + 5));
    }
    // The run log records that the name was taken by another product's download in this folder.
    EXPECT_NE(runLog().find("bu klasörde başka bir ürünün indirdiği dosya"), std::string::npos);
}

}  // namespace
