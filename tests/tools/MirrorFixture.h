#pragma once

// What the mirror's tests share: the demo server as the maker, a mirror folder synced from it
// by the real qorvel-update, and the maker's bytes to compare with. Defines
// QORVEL_UPDATE_BIN-dependent helpers only where that program is built.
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

namespace mirror_test {

using namespace qorvel::demo;
using qorvel::test::readFile;
using qorvel::test::ScopedPrefix;
using qorvel::test::TempDir;
using qorvel::test::writeFile;
namespace fs = std::filesystem;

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

class MirrorFixture : public ::testing::Test {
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
        options.signingKey = signingKey;
        if (fault)
            options.faults[built->find("QER8")->webPath] = *fault;
        server_ = std::make_unique<DemoServer>(std::move(*built), data, options);
        ASSERT_TRUE(server_->start(&why)) << why;
        setWebAddress(server_->webAddress());
    }
    void setWebAddress(const std::string& address) {
        writeFile(work_ / "app" / "settings.ini", "[Server]\r\nWebAddress=" + address +
                                                      "\r\nHomePage=127.0.0.1\r\n" + trustedKeys() +
                                                      "\r\n[ZtStored]\r\nINSTALLTYPE=1\r\n\r\n");
    }
    std::string trustedKeys() const {
        return signingKey ? "TrustedKeys=" + qorvel::sign::base64(signingKey->publicKey()) + "\r\n"
                          : std::string();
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

    // The maker's signing key, when the lists are signed.
    std::optional<qorvel::sign::SigningKey> signingKey;

    ScopedPrefix prefix_;
    TempDir work_;
    std::unique_ptr<DemoServer> server_;
    int servers_ = 0;
    std::unique_ptr<TRunLock> lock_;  // another sync, held by this process
};

}  // namespace mirror_test
