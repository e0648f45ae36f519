// qorvel-update --mirror as the server PC's nightly task runs it: the real binary against
// the demo server on loopback, into a mirror folder that nginx then serves as it is.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "DemoData.h"
#include "DemoServer.h"
#include "ToolsSupport.h"
#include "installer/RunLock.h"
#include "support/NginxServer.h"

using namespace qorvel::demo;
using qorvel::test::readFile;
using qorvel::test::ScopedPrefix;
using qorvel::test::TempDir;
using qorvel::test::writeFile;
namespace fs = std::filesystem;

namespace {

#ifdef QORVEL_UPDATE_BIN

const std::string VersionListPath = "/musteri/webtarsainterface/versiyonkontrol.php?prg=all";
const std::string CataloguePath = "/musteri/webtarsainterface/installerprg_8.php";

struct Sync {
    qorvel::test::Captured run;
    QJsonObject doc;
    // The row of a code (or of a removed file, by its name).
    QJsonObject row(const QString& key) const {
        for (const auto& v : doc["products"].toArray()) {
            const QJsonObject r = v.toObject();
            if (r["code"].toString() == key || (r["code"].isNull() && r["file"].toString() == key))
                return r;
        }
        return {};
    }
    qint64 bytes() const {
        qint64 total = 0;
        for (const auto& v : doc["products"].toArray())
            total += v.toObject()["bytes"].toInteger();
        return total;
    }
};

class MirrorSyncTest : public ::testing::Test {
public:
    void SetUp() override { startServer({}, {}); }

    // A fresh demo server (the maker) with these versions and changes to what it publishes.
    void startServer(const std::map<std::string, std::string>& publish,
                     const std::function<void(DemoData&)>& change, const Fault* fault = nullptr) {
        server_.reset();
        std::string why;
        const fs::path data = work_ / ("data" + std::to_string(++servers_));
        auto built =
            buildDemoData({QORVEL_DEMO_SOURCE_DIR, data, QORVEL_DEMO_SETUP_BIN, publish}, &why);
        ASSERT_TRUE(built) << why;
        if (change)
            change(*built);
        ServerOptions options;
        options.kpPort = -1;
        if (fault)
            options.faults[built->find("QER8")->webPath] = *fault;
        server_ = std::make_unique<DemoServer>(std::move(*built), data, options);
        ASSERT_TRUE(server_->start(&why)) << why;
        setWebAddress(server_->webAddress());
    }
    void setWebAddress(const std::string& address) {
        writeFile(work_ / "app" / "settings.ini",
                  "[Server]\r\nWebAddress=" + address +
                      "\r\nHomePage=127.0.0.1\r\n\r\n[ZtStored]\r\nINSTALLTYPE=1\r\n\r\n");
    }

    Sync sync(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {
            QORVEL_UPDATE_BIN, "--app-folder", (work_ / "app").string(), "--timeout", "10",
            "--json",          "--mirror",     mirror().string()};
        args.insert(args.end(), extra.begin(), extra.end());
        Sync s;
        s.run = qorvel::test::runCapture(args);
        s.doc = QJsonDocument::fromJson(QByteArray::fromStdString(s.run.out)).object();
        EXPECT_EQ(s.doc["exitCode"].toInt(-1), s.run.exitCode) << s.run.out << s.run.err;
        return s;
    }

    const PublishedPackage& package(const std::string& code) const {
        return *server_->data().find(code);
    }
    std::string packageName(const std::string& code) const {
        return package(code).file.filename().string();
    }
    int packageRequests() const {
        int n = 0;
        for (const auto& p : server_->data().packages)
            n += server_->requestCount(p.webPath);
        return n;
    }
    // What the maker's server sends for a path, byte for byte.
    std::string served(const std::string& target) const {
        return qorvel::test::rawGet(server_->webPort(), target).body;
    }
    fs::path mirror() const { return work_ / "mirror"; }

    // Every package the list names is in the mirror with its published hash, and the
    // documents are the maker's bytes.
    void expectMirrorComplete() {
        EXPECT_EQ(readFile(mirror() / "catalogue.txt"), served(CataloguePath));
        EXPECT_EQ(readFile(mirror() / "versions.txt"), served(VersionListPath));
        for (const auto& p : server_->data().packages) {
            SCOPED_TRACE(p.code);
            const std::string bytes = readFile(mirror() / "packages" / p.file.filename());
            EXPECT_EQ(QCryptographicHash::hash(QByteArray::fromStdString(bytes),
                                               QCryptographicHash::Sha256)
                          .toHex()
                          .toStdString(),
                      p.sha256);
        }
        const std::string manifest = readFile(mirror() / "mirror.txt");
        EXPECT_EQ(manifest.rfind("QorvelMirror 1\nsource=" + server_->webAddress() + "\n", 0), 0u)
            << manifest;
    }

    ScopedPrefix prefix_;
    TempDir work_;
    std::unique_ptr<DemoServer> server_;
    int servers_ = 0;
    std::unique_ptr<TRunLock> lock_;  // another sync, held by this process
};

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
        if (c.documents) {
            EXPECT_EQ(s.row("QER8")["result"].toString(), "failed");
            EXPECT_EQ(s.row("QOK8")["result"].toString(), "done");
        }
    }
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
