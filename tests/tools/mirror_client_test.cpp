// A client PC updating from the office's mirror: the real qorvel-update, the mirror synced
// from the demo server (the maker) and served by nginx or read as a plain folder, the
// stand-in setups as its children.
#include <QDateTime>
#include <cctype>

#include "MirrorFixture.h"
#include "PrefixSeed.h"
#include "support/ScopedEnv.h"

namespace {

using namespace mirror_test;
using qorvel::test::NginxServer;

const std::string MirrorDamaged = "yansı şu anda güncelleniyor ya da bozulmuş";
const std::string DownloadFailed = "Kurulum dosyası indirilemedi";

class MirrorClientTest;

struct ClientCase {
    std::string name;
    enum class Source { Nginx, Folder, Unreachable } source = Source::Nginx;
    bool option = false;  // --mirror-source instead of [Server] Mirror=
    bool mirrorOnly = false;
    bool signedLists = false;
    std::function<void(MirrorClientTest&)> before;  // what happened to the mirror or the client
    int exitCode = 0;
    std::string result = "done";  // QER8's row; empty: the list was refused
    std::string error;            // in the document's error or QER8's row
    bool fromMaker = false;       // the maker's server handed out the package
    std::string log;              // in the client's run log
};

std::ostream& operator<<(std::ostream& os, const ClientCase& c) {
    return os << c.name;
}

class MirrorClientTest : public MirrorFixture, public ::testing::WithParamInterface<ClientCase> {
public:
    void SetUp() override {
        if (NginxServer::binary().empty())
            GTEST_SKIP() << "nginx is not installed (scripts/deps installs it)";
        if (GetParam().signedLists)
            signingKey = qorvel::sign::SigningKey::fromSeed(std::string(32, 'M'));
        MirrorFixture::SetUp();
        const Sync first = sync();
        ASSERT_EQ(first.run.exitCode, 0) << first.run.err;
        std::string why;
        const auto steps = readSeedFile(fs::path(QORVEL_DEMO_SOURCE_DIR) / "prefix.ini", &why);
        ASSERT_TRUE(steps) << why;
        const auto seeded = seedPrefix(QORVEL_DEMO_SETUP_BIN, *steps, work_ / "seed");
        ASSERT_TRUE(seeded) << seeded.message;
        nginx_ = std::make_unique<NginxServer>(mirror());
        ASSERT_TRUE(nginx_->start(&why)) << why;
    }

    std::string source() const {
        switch (GetParam().source) {
            case ClientCase::Source::Nginx:
                return nginx_->base();
            case ClientCase::Source::Folder:
                return mirror().string();
            case ClientCase::Source::Unreachable:
                break;
        }
        return "http://127.0.0.1:1";
    }
    fs::path client() const { return work_ / "client"; }
    void writeClientSettings(const std::string& stored = {}) {
        const ClientCase& c = GetParam();
        writeFile(client() / "settings.ini",
                  "[Server]\r\nWebAddress=" + server_->webAddress() + "\r\nHomePage=127.0.0.1\r\n" +
                      trustedKeys() + (c.option ? "" : "Mirror=" + source() + "\r\n") +
                      (c.mirrorOnly ? "MirrorOnly=1\r\n" : "") +
                      "\r\n[ZtStored]\r\nINSTALLTYPE=1\r\nSURUCU=C\r\n" + stored + "\r\n");
    }
    qorvel::test::Captured update() {
        std::vector<std::string> args = {QORVEL_UPDATE_BIN,
                                         "--app-folder",
                                         client().string(),
                                         "--timeout",
                                         "10",
                                         "--json",
                                         "--retries",
                                         "0",
                                         "--quick",
                                         "QER8"};
        if (GetParam().option) {
            args.push_back("--mirror-source");
            args.push_back(source());
        }
        return qorvel::test::runCapture(args);
    }
    fs::path mirroredPackage() const { return mirror() / "packages" / packageName("QER8"); }

    std::unique_ptr<NginxServer> nginx_;
    qorvel::test::ScopedEnv answer_{"QORVEL_DEMO_SETUP_ANSWER", "install"};
};

TEST_P(MirrorClientTest, Update) {
    const ClientCase& c = GetParam();
    writeClientSettings();
    if (c.before)
        c.before(*this);
    // The sync fetched and counted every package once; only what the client does counts now.
    const int counted = server_->downloadCount("QER8");
    const int fetched = server_->requestCount(package("QER8").webPath);
    const qorvel::test::Captured run = update();
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err << run.out;
    const QJsonObject doc = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
    QJsonObject row;
    for (const auto& v : doc["products"].toArray())
        if (v.toObject()["code"].toString() == "QER8")
            row = v.toObject();
    if (c.result.empty()) {
        EXPECT_TRUE(row.isEmpty()) << run.out;
    } else {
        EXPECT_EQ(row["result"].toString().toStdString(), c.result) << run.out << run.err;
    }
    const std::string error = (doc["error"].toString() + row["error"].toString()).toStdString();
    if (c.error.empty()) {
        EXPECT_TRUE(row["error"].isNull()) << error;
    } else {
        EXPECT_NE(error.find(c.error), std::string::npos) << error << run.err;
    }
    EXPECT_EQ(server_->requestCount(package("QER8").webPath) > fetched, c.fromMaker);
    // A client that reads the mirror does not count a download; the maker's own road does.
    if (!c.fromMaker) {
        EXPECT_EQ(server_->downloadCount("QER8"), counted);
    }
    // The document says where the list came from.
    if (c.source != ClientCase::Source::Unreachable && c.result == "done") {
        EXPECT_EQ(doc["mirror"].toString().toStdString(), source());
    } else if (c.source == ClientCase::Source::Unreachable) {
        EXPECT_TRUE(doc["mirror"].isNull()) << run.out;
    }
    if (c.source == ClientCase::Source::Nginx) {
        EXPECT_EQ(nginx_->requestCount("/versions.txt"), 1) << nginx_->accessLog();
        if (!c.fromMaker && c.result == "done") {
            EXPECT_EQ(nginx_->bytesSent("/packages/"),
                      static_cast<long long>(fs::file_size(package("QER8").file)));
        }
    }
    if (!c.log.empty()) {
        const std::string log = readFile(client() / "Temp" / "installer.log");
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
    }
}

void removePackage(MirrorClientTest& t) {
    fs::remove(t.mirroredPackage());
}

void tamperPackage(MirrorClientTest& t) {
    std::string bytes = readFile(t.mirroredPackage());
    bytes[bytes.size() / 2] ^= 0x55;
    writeFile(t.mirroredPackage(), bytes);
}

// The maker serves QER8 under the file name of QMH8's package, from another folder; the
// sync leaves QER8 out.
void fileNameShared(MirrorClientTest& t) {
    t.startServer({}, MirrorFixture::shareFileName);
    const Sync s = t.sync();
    EXPECT_EQ(s.row("QER8")["action"].toString().toStdString(), "leaveOut") << s.run.out;
    t.writeClientSettings();
}

// The client accepted a list newer than the mirror's (it read the maker's meanwhile).
void newerListSeen(MirrorClientTest& t) {
    t.writeClientSettings(
        "LISTISSUED=" +
        QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODate).toStdString() + "\r\n");
}

using S = ClientCase::Source;

INSTANTIATE_TEST_SUITE_P(
    Cases, MirrorClientTest,
    ::testing::Values(
        ClientCase{.name = "over nginx", .log = "yansıdan: http://127.0.0.1:"},
        ClientCase{.name = "over nginx, given on the command line", .option = true},
        ClientCase{.name = "signed lists over nginx", .signedLists = true},
        ClientCase{
            .name = "from a plain folder", .source = S::Folder, .log = "yansıdan kopyalandı"},
        // A package that fails its hash is one the mirror lacks: a sync may be replacing it.
        ClientCase{.name = "a tampered package comes from the maker",
                   .before = tamperPackage,
                   .fromMaker = true,
                   .log = "paket özet doğrulamasından geçemedi"},
        ClientCase{.name = "a tampered package in a folder comes from the maker",
                   .source = S::Folder,
                   .before = tamperPackage,
                   .fromMaker = true,
                   .log = "paket özet doğrulamasından geçemedi"},
        ClientCase{.name = "a tampered package with MirrorOnly fails, naming the mirror",
                   .mirrorOnly = true,
                   .before = tamperPackage,
                   .exitCode = 1,
                   .result = "failed",
                   .error = MirrorDamaged},
        ClientCase{.name = "a package left out for its file name comes from the maker",
                   .before = fileNameShared,
                   .fromMaker = true,
                   .log = "paket özet doğrulamasından geçemedi"},
        ClientCase{.name = "a missing package comes from the maker",
                   .before = removePackage,
                   .fromMaker = true,
                   .log = "yansıda paket yok"},
        ClientCase{.name = "a missing package in a folder comes from the maker",
                   .source = S::Folder,
                   .before = removePackage,
                   .fromMaker = true,
                   .log = "yansıda paket yok"},
        ClientCase{.name = "a missing package with MirrorOnly fails",
                   .mirrorOnly = true,
                   .before = removePackage,
                   .exitCode = 1,
                   .result = "failed",
                   .error = DownloadFailed},
        ClientCase{.name = "the mirror unreachable: the maker's server",
                   .source = S::Unreachable,
                   .fromMaker = true,
                   .log = "yansısı okunamıyor"},
        ClientCase{.name = "the mirror unreachable with MirrorOnly",
                   .source = S::Unreachable,
                   .mirrorOnly = true,
                   .exitCode = 2,
                   .result = "",
                   .error = "katalog okunamıyor: yansının katalog dosyası"},
        ClientCase{.name = "a mirror older than a list already accepted",
                   .signedLists = true,
                   .before = newerListSeen,
                   .exitCode = 2,
                   .result = "",
                   .error = "Yansıyı güncelleyiniz"}),
    [](const ::testing::TestParamInfo<ClientCase>& param) {
        std::string name;
        for (const char ch : param.param.name)
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

}  // namespace
