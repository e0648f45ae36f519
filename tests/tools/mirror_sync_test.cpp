// qorvel-update --mirror as the server PC's nightly task runs it: the real binary against
// the demo server on loopback, into a mirror folder that nginx then serves as it is.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "MirrorFixture.h"
#include "support/LocalHttpServer.h"
#include "support/QStringPrinter.h"

namespace {

using namespace mirror_test;

#ifdef QORVEL_UPDATE_BIN

class MirrorSyncTest : public MirrorFixture {};

// The nightly road: an empty folder filled, a second sync that only reads the documents, a
// third after the maker changed one package, which fetches that one and drops what the list
// no longer names.
TEST_F(MirrorSyncTest, FillsThenKeepsThenFetchesOnlyWhatChanged) {
    const Sync first = sync();
    ASSERT_EQ(first.run.exitCode, 0) << first.run.err << first.run.out;
    expectMirrorComplete();
    EXPECT_FALSE(fs::exists(mirror() / "staging"));
    EXPECT_EQ(first.row("QER8")["action"].toString(), "download");
    EXPECT_EQ(first.row("QER8")["result"].toString(), "done");
    // The maker's counter hears of the mirror's fetch, once per package.
    EXPECT_EQ(server_->downloadCount("QER8"), 1);
    qint64 all = 0;
    for (const auto& p : server_->data().packages)
        all += qint64(fs::file_size(p.file));
    EXPECT_EQ(first.bytes(), all);

    // Nothing changed: the two documents, no package, no count.
    const int requestsBefore = packageRequests();
    const Sync second = sync();
    ASSERT_EQ(second.run.exitCode, 0) << second.run.err;
    EXPECT_EQ(packageRequests(), requestsBefore);
    EXPECT_EQ(second.bytes(), 0);
    EXPECT_EQ(second.row("QER8")["action"].toString(), "current");
    EXPECT_EQ(server_->downloadCount("QER8"), 1);

    // The maker publishes a new QER8 (same file name, another build); a stray file the list
    // does not name goes, a link beside the packages stays.
    writeFile(mirror() / "packages" / "withdrawn.zip", "old");
    fs::create_symlink(mirror() / "mirror.txt", mirror() / "packages" / "link.zip");
    startServer({{"QER8", "8.02.09"}}, {});
    const Sync third = sync();
    ASSERT_EQ(third.run.exitCode, 0) << third.run.err;
    expectMirrorComplete();
    EXPECT_EQ(third.row("QER8")["action"].toString(), "download");
    EXPECT_EQ(third.row("QER8")["bytes"].toInteger(), qint64(fs::file_size(package("QER8").file)));
    EXPECT_EQ(third.row("QOK8")["action"].toString(), "current");
    EXPECT_EQ(server_->requestCount(package("QOK8").webPath), 0);
    EXPECT_EQ(third.row("withdrawn.zip")["action"].toString(), "remove");
    EXPECT_FALSE(fs::exists(mirror() / "packages" / "withdrawn.zip"));
    EXPECT_TRUE(fs::is_symlink(mirror() / "packages" / "link.zip"));
}

// A transfer cut halfway: the sync fails, the mirror keeps its old documents (none yet) and
// the part; the next sync asks only for the rest, and fetches nothing that already arrived.
TEST_F(MirrorSyncTest, AnInterruptedSyncKeepsTheOldListAndContinues) {
    Fault cut;
    cut.dropFirstAfter = 100000;
    startServer({}, {}, &cut);
    const Sync broken = sync({"--retries", "0"});
    EXPECT_EQ(broken.run.exitCode, 1) << broken.run.err;
    EXPECT_EQ(broken.row("QER8")["result"].toString(), "failed");
    EXPECT_FALSE(fs::exists(mirror() / "versions.txt"));
    EXPECT_FALSE(fs::exists(mirror() / "catalogue.txt"));
    EXPECT_TRUE(fs::exists(mirror() / "staging" / "packages" / (packageName("QER8") + ".part")));
    EXPECT_FALSE(fs::exists(mirror() / "packages" / packageName("QOK8")));
    EXPECT_NE(broken.doc["error"].toString().indexOf("listeler değiştirilmedi"), -1);

    const Sync again = sync();
    ASSERT_EQ(again.run.exitCode, 0) << again.run.err;
    expectMirrorComplete();
    const qint64 size = qint64(fs::file_size(package("QER8").file));
    EXPECT_EQ(again.row("QER8")["bytes"].toInteger(), size - 100000);
    EXPECT_EQ(again.bytes(), size - 100000);
    EXPECT_FALSE(fs::exists(mirror() / "staging"));
}

// A sync that stops before its last step, however it stops, leaves what a reader sees exactly
// as it was: the old list with the very packages it names, never a new build under an old
// hash. The next sync publishes what the stopped one had fetched without fetching it again.
TEST_F(MirrorSyncTest, ASyncThatStopsLeavesTheMirrorAsItWas) {
    const struct {
        const char* name;
        Fault fault;  // on QMH8, listed after QER8
        bool kill;    // looked at while the sync waits for QMH8, then killed
    } cases[] = {
        {"a server error on a later package", {.status = 500}, false},
        {"still running, then killed", {.delayMs = 8000}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(mirror());
        startServer({}, {});
        ASSERT_EQ(sync().run.exitCode, 0);
        const auto before = readable();

        // New builds of QER8 and QMH8 under the names the mirror already serves.
        startServer({{"QER8", "8.02.09"}, {"QMH8", "8.02.09"}}, {});
        server_->setFault(package("QMH8").webPath, c.fault);
        if (c.kill) {
            qorvel::test::CapturedChild child(syncArgs());
            ASSERT_TRUE(child.started());
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (server_->requestCount(package("QMH8").webPath) == 0 &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ASSERT_EQ(server_->requestCount(package("QMH8").webPath), 1);
            EXPECT_EQ(readable(), before) << "while the sync runs";
            ::kill(child.pid(), SIGKILL);
            EXPECT_EQ(child.finish().exitCode, 128 + SIGKILL);
        } else {
            const Sync cut = sync({"--retries", "0"});
            EXPECT_EQ(cut.run.exitCode, 1) << cut.run.err;
            EXPECT_EQ(cut.row("QER8")["result"].toString().toStdString(), "done");
            EXPECT_EQ(cut.row("QMH8")["result"].toString().toStdString(), "failed");
        }
        EXPECT_EQ(readable(), before);

        server_->clearFaults();
        const Sync again = sync();
        ASSERT_EQ(again.run.exitCode, 0) << again.run.err;
        expectMirrorComplete();
        EXPECT_EQ(again.row("QER8")["action"].toString().toStdString(), "download");
        EXPECT_EQ(again.row("QER8")["bytes"].toInteger(), 0);
        EXPECT_EQ(again.row("QMH8")["bytes"].toInteger(),
                  qint64(fs::file_size(package("QMH8").file)));
    }
}

// One build published under two codes, its names differing in case only, is one file: the
// second code is served by the first one's file, and the manifest names that file once.
TEST_F(MirrorSyncTest, OneBuildUnderTwoCodesIsOneFile) {
    startServer({}, [](DemoData& d) {
        const PublishedPackage qer8 = *d.find("QER8");
        for (auto& p : d.packages) {
            if (p.code != "QMH8")
                continue;
            p.file = qer8.file.parent_path() / "upper" / "QER8SETUP.ZIP";
            fs::create_directories(p.file.parent_path());
            fs::copy_file(qer8.file, p.file);
            p.webPath = "/programlar/paketler/upper/QER8SETUP.ZIP";
            p.sha256 = qer8.sha256;
        }
    });
    const Sync s = sync();
    ASSERT_EQ(s.run.exitCode, 0) << s.run.err << s.run.out;
    EXPECT_EQ(s.row("QMH8")["action"].toString().toStdString(), "current");
    EXPECT_EQ(s.row("QMH8")["file"].toString().toStdString(), packageName("QER8"));
    EXPECT_TRUE(s.doc["warnings"].toArray().isEmpty()) << s.run.out;
    const std::string manifest = readFile(mirror() / "mirror.txt");
    EXPECT_EQ(manifest.find("QER8SETUP.ZIP"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find(" " + packageName("QER8") + "\n"), std::string::npos) << manifest;
}

// A package damaged where it lies, its size and time kept, is no current package: the sync
// finds it by its hash and fetches it again.
TEST_F(MirrorSyncTest, APackageDamagedInPlaceIsFetchedAgain) {
    ASSERT_EQ(sync().run.exitCode, 0);
    const fs::path file = mirror() / "packages" / packageName("QER8");
    const auto time = fs::last_write_time(file);
    std::string bytes = readFile(file);
    bytes[bytes.size() / 2] ^= 0x55;
    writeFile(file, bytes);
    fs::last_write_time(file, time);

    const Sync again = sync();
    ASSERT_EQ(again.run.exitCode, 0) << again.run.err;
    EXPECT_EQ(again.row("QER8")["action"].toString().toStdString(), "download");
    EXPECT_EQ(again.row("QER8")["bytes"].toInteger(), qint64(bytes.size()));
    EXPECT_EQ(again.row("QOK8")["action"].toString().toStdString(), "current");
    expectMirrorComplete();
}

// The folder is served as it is by a web server whose workers run as another user: files
// 0644 and folders 0755 whatever the umask of the sync, and an older mirror's narrower rights
// are widened by the next sync even when nothing changed.
TEST_F(MirrorSyncTest, ServedAsItIsByAWebServerOfAnotherUser) {
    if (qorvel::test::NginxServer::binary().empty())
        GTEST_SKIP() << "nginx is not installed (scripts/deps installs it)";
    struct Umask {
        explicit Umask(mode_t mask) : old(::umask(mask)) {}
        ~Umask() { ::umask(old); }
        mode_t old;
    };
    const struct {
        const char* name;
        std::function<void(MirrorSyncTest&)> before;
    } cases[] = {
        {"a new mirror", [](MirrorSyncTest&) {}},
        {"a mirror an older sync left with 0600 files and 0700 folders",
         [](MirrorSyncTest& t) {
             ASSERT_EQ(t.sync().run.exitCode, 0);
             for (const auto& entry : fs::recursive_directory_iterator(t.mirror()))
                 fs::permissions(entry.path(), entry.is_directory() ? fs::perms::owner_all
                                                                    : fs::perms::owner_read |
                                                                          fs::perms::owner_write);
             fs::permissions(t.mirror(), fs::perms::owner_all);
         }},
    };
    // The way to the mirror is open to every user; what lies inside is the sync's doing.
    fs::permissions(work_.path(), fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(mirror());
        c.before(*this);
        {
            const Umask narrow(077);
            const Sync s = sync();
            ASSERT_EQ(s.run.exitCode, 0) << s.run.err;
        }
        const auto files = readable();
        ASSERT_FALSE(files.empty());
        for (const auto& [name, hash] : files) {
            SCOPED_TRACE(name);
            struct stat st {};
            ASSERT_EQ(::stat((mirror() / name).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0644u);
        }
        for (const fs::path& folder : {mirror(), mirror() / "packages"}) {
            struct stat st {};
            ASSERT_EQ(::stat(folder.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0755u) << folder;
        }
        if (!qorvel::test::NginxServer::canSwitchUser())
            continue;
        qorvel::test::NginxServer nginx(mirror(), "nobody");
        std::string why;
        ASSERT_TRUE(nginx.start(&why)) << why;
        for (const auto& [name, hash] : files) {
            SCOPED_TRACE(name);
            const auto answer = qorvel::test::rawGet(nginx.port(), "/" + name);
            EXPECT_EQ(answer.status, 200) << nginx.accessLog();
            EXPECT_EQ(sha256(answer.body), hash);
        }
    }
    if (!qorvel::test::NginxServer::canSwitchUser())
        GTEST_SKIP() << "the rights were checked; serving them as \"nobody\" needs nginx "
                        "started as root";
}

// What the sync refuses, and what it leaves behind. A package that cannot be mirrored is left
// out and named, its file is not served, and the others are published without it.
TEST_F(MirrorSyncTest, Refusals) {
    const struct {
        const char* name;
        std::function<void(MirrorSyncTest&)> before;
        int exitCode;
        const char* error;  // in the document's error or the refused row's
        bool documents;     // the documents are in the mirror afterwards
    } cases[] = {
        {"a package without a published hash",
         [](MirrorSyncTest& t) {
             ASSERT_EQ(t.sync().run.exitCode, 0);
             t.startServer({}, [](DemoData& d) {
                 for (auto& p : d.packages)
                     if (p.code == "QER8")
                         p.sha256.clear();
             });
         },
         1, "SHA-256 değeri yok", true},
        {"an unsafe package name",
         [](MirrorSyncTest& t) {
             t.startServer({}, [](DemoData& d) {
                 for (auto& p : d.packages)
                     if (p.code == "QER8")
                         p.webPath = "/programlar/paketler/CON.zip";
             });
         },
         1, "dosya adı geçersiz", true},
        {"a file name another package's file takes",
         [](MirrorSyncTest& t) { t.startServer({}, shareFileName); }, 1,
         "başka bir paket kullanıyor", true},
        {"a version list that names no package",
         [](MirrorSyncTest& t) {
             ASSERT_EQ(t.sync().run.exitCode, 0);
             t.startServer({}, [](DemoData& d) { d.packages.clear(); });
         },
         2, "names no package", true},
        {"the maker unreachable", [](MirrorSyncTest& t) { t.setWebAddress("http://127.0.0.1:1"); },
         2, "cannot read the catalogue", false},
        {"another sync holds the mirror",
         [](MirrorSyncTest& t) {
             fs::create_directories(t.mirror());
             t.lock_ = std::make_unique<TRunLock>(
                 QString::fromStdString((t.mirror() / "mirror.lock").string()));
             ASSERT_TRUE(t.lock_->TryLock());
         },
         4, "başka bir eşitleme", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(mirror());
        startServer({}, {});
        c.before(*this);
        const Sync s = sync();
        lock_.reset();
        EXPECT_EQ(s.run.exitCode, c.exitCode) << s.run.err << s.run.out;
        const QString error = s.doc["error"].toString() + s.row("QER8")["error"].toString();
        EXPECT_NE(error.indexOf(QString::fromUtf8(c.error)), -1) << error.toStdString();
        EXPECT_EQ(fs::exists(mirror() / "versions.txt"), c.documents);
        if (c.documents && c.exitCode == 1) {
            EXPECT_EQ(s.row("QER8")["action"].toString().toStdString(), "leaveOut");
            EXPECT_EQ(s.row("QER8")["result"].toString().toStdString(), "refused");
            EXPECT_NE(s.doc["error"].toString().indexOf("QER8"), -1);
            EXPECT_NE(s.run.err.find("QER8"), std::string::npos);
            // What is published is the maker's, QER8's build left out.
            EXPECT_EQ(readFile(mirror() / "versions.txt"), served(VersionListPath));
            for (const auto& p : server_->data().packages) {
                const fs::path file = mirror() / "packages" / p.file.filename();
                if (p.code == "QER8") {
                    // Not QER8's build, and nothing at all when there is no hash to check.
                    EXPECT_FALSE(fs::exists(file) &&
                                 (p.sha256.empty() || sha256(readFile(file)) == p.sha256));
                } else {
                    EXPECT_EQ(sha256(readFile(file)), p.sha256) << p.code;
                }
            }
        } else if (c.documents) {
            // Refused as a whole: what the mirror held stays.
            EXPECT_TRUE(fs::exists(mirror() / "packages" / "qok8setup.exe"));
        }
    }
}

// qorvel-status reads the list from the mirror alone: the maker is out of reach meanwhile.
// A proxy that passes the documents and the counter but wants a login for every package:
// credentials it refused are not asked for again, whatever the retries allow.
class PackageLoginProxy {
public:
    explicit PackageLoginProxy(std::string maker) : maker_(std::move(maker)) {
        http_.server().set_pre_routing_handler(
            [this](const httplib::Request& req, httplib::Response& res) {
                std::string path = req.target;
                if (path.rfind(maker_, 0) == 0)
                    path = path.substr(maker_.size());
                if (path.find("/programlar/paketler/") != std::string::npos) {
                    ++packageRequests_;
                    res.status = 407;
                    res.set_header("Proxy-Authenticate", "Basic realm=\"office\"");
                    return httplib::Server::HandlerResponse::Handled;
                }
                httplib::Client client(maker_);
                if (const auto answer = client.Get(path)) {
                    res.status = answer->status;
                    res.set_content(answer->body, "text/plain");
                } else {
                    res.status = 502;
                }
                return httplib::Server::HandlerResponse::Handled;
            });
        http_.start();
    }
    std::string url() const { return http_.base(); }
    int packageRequests() const { return packageRequests_; }

private:
    std::string maker_;
    std::atomic<int> packageRequests_{0};
    qorvel::test::LocalHttpServer http_;
};

TEST_F(MirrorSyncTest, ARefusedProxyLoginIsNotAskedAgain) {
    PackageLoginProxy proxy(server_->webAddress());
    writeFile(work_ / "app" / "settings.ini",
              "[Server]\r\nWebAddress=" + server_->webAddress() + "\r\nHomePage=127.0.0.1\r\n" +
                  trustedKeys() + "Proxy=" + proxy.url() +
                  "\r\nProxyBypass=<-loopback>\r\n\r\n[ZtStored]\r\nINSTALLTYPE=1\r\n\r\n");
    const Sync refused = sync({"--retries", "2"});
    EXPECT_EQ(refused.run.exitCode, 1) << refused.run.err << refused.run.out;
    EXPECT_EQ(refused.row("QER8")["result"].toString(), "failed");
    // One request for each package the sync tried, none of them again.
    EXPECT_EQ(proxy.packageRequests(), int(server_->data().packages.size())) << refused.run.err;
    EXPECT_FALSE(fs::exists(mirror() / "versions.txt"));
}

TEST_F(MirrorSyncTest, StatusReadsTheListFromTheMirror) {
    ASSERT_EQ(sync().run.exitCode, 0);
    setWebAddress("http://127.0.0.1:1");
    const auto run = qorvel::test::runCapture({QORVEL_STATUS_BIN, "--app-folder",
                                               (work_ / "app").string(), "--json", "--timeout",
                                               "10", "--mirror-source", mirror().string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const QJsonArray rows = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).array();
    bool found = false;
    for (const auto& v : rows) {
        if (v.toObject()["code"].toString() != "QER8")
            continue;
        found = true;
        EXPECT_EQ(v.toObject()["webVersion"].toString().toStdString(), package("QER8").version);
    }
    EXPECT_TRUE(found) << run.out;
}

// The mirror as a static web server carries it: nginx hands out the documents byte for byte.
TEST_F(MirrorSyncTest, NginxServesTheMirrorAsItIs) {
    if (qorvel::test::NginxServer::binary().empty())
        GTEST_SKIP() << "nginx is not installed (scripts/deps installs it)";
    ASSERT_EQ(sync().run.exitCode, 0);
    qorvel::test::NginxServer nginx(mirror());
    std::string why;
    ASSERT_TRUE(nginx.start(&why)) << why;
    EXPECT_EQ(qorvel::test::rawGet(nginx.port(), "/versions.txt").body, served(VersionListPath));
    EXPECT_EQ(qorvel::test::rawGet(nginx.port(), "/packages/" + packageName("QOK8")).body,
              readFile(package("QOK8").file));
}

#endif

}  // namespace
