// qorvel-update --mirror as the server PC's nightly task runs it: the real binary against
// the demo server on loopback, into a mirror folder that nginx then serves as it is.
#include "MirrorFixture.h"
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
// the part; the next sync asks only for the rest.
TEST_F(MirrorSyncTest, AnInterruptedSyncKeepsTheOldListAndContinues) {
    Fault cut;
    cut.dropFirstAfter = 100000;
    startServer({}, {}, &cut);
    const Sync broken = sync({"--retries", "0"});
    EXPECT_EQ(broken.run.exitCode, 1) << broken.run.err;
    EXPECT_EQ(broken.row("QER8")["result"].toString(), "failed");
    EXPECT_FALSE(fs::exists(mirror() / "versions.txt"));
    EXPECT_FALSE(fs::exists(mirror() / "catalogue.txt"));
    EXPECT_TRUE(fs::exists(mirror() / "packages" / (packageName("QER8") + ".part")));
    EXPECT_NE(broken.doc["error"].toString().indexOf("listeler değiştirilmedi"), -1);

    const Sync again = sync();
    ASSERT_EQ(again.run.exitCode, 0) << again.run.err;
    expectMirrorComplete();
    const qint64 size = qint64(fs::file_size(package("QER8").file));
    EXPECT_EQ(again.row("QER8")["bytes"].toInteger(), size - 100000);
    EXPECT_FALSE(fs::exists(mirror() / "packages" / (packageName("QER8") + ".part")));
}

// What the sync refuses, and what it leaves behind.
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
            EXPECT_EQ(s.row("QER8")["result"].toString(), "failed");
            EXPECT_EQ(s.row("QOK8")["result"].toString(), "done");
        } else if (c.documents) {
            // Refused as a whole: what the mirror held stays.
            EXPECT_TRUE(fs::exists(mirror() / "packages" / "qok8setup.exe"));
        }
    }
}

// qorvel-status reads the list from the mirror alone: the maker is out of reach meanwhile.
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
