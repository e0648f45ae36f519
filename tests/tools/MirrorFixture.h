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
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "DemoData.h"
#include "DemoServer.h"
#include "ToolsSupport.h"
#include "installer/run/RunLock.h"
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

    std::vector<std::string> syncArgs(const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> args = {
            QORVEL_UPDATE_BIN, "--app-folder", (work_ / "app").string(), "--timeout", "10",
            "--json",          "--mirror",     mirror().string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    Sync sync(const std::vector<std::string>& extra = {}) {
        Sync s;
        s.run = qorvel::test::runCapture(syncArgs(extra));
        s.doc = QJsonDocument::fromJson(QByteArray::fromStdString(s.run.out)).object();
        EXPECT_EQ(s.doc["exitCode"].toInt(-1), s.run.exitCode) << s.run.out << s.run.err;
        return s;
    }

    // What a reader of the mirror can see: every file but the sync's own staging/ and lock, by
    // its path inside the mirror, with the SHA-256 of its bytes.
    std::map<std::string, std::string> readable() const {
        std::map<std::string, std::string> files;
        for (auto it = fs::recursive_directory_iterator(mirror());
             it != fs::recursive_directory_iterator(); ++it) {
            const std::string relative = fs::relative(it->path(), mirror()).generic_string();
            if (relative == "staging")
                it.disable_recursion_pending();
            else if (it->is_regular_file() && relative != "mirror.lock")
                files[relative] = sha256(readFile(it->path()));
        }
        return files;
    }
    static std::string sha256(const std::string& bytes) {
        return QCryptographicHash::hash(QByteArray::fromStdString(bytes),
                                        QCryptographicHash::Sha256)
            .toHex()
            .toStdString();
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

    // Two packages under one file name in different folders of the maker's server: QMH8 as
    // a/setup.zip, listed first, and QER8 as b/setup.zip.
    static void shareFileName(DemoData& d) {
        for (const auto& [code, folder] : {std::pair{"QMH8", "a"}, std::pair{"QER8", "b"}}) {
            auto p = std::find_if(d.packages.begin(), d.packages.end(),
                                  [code = code](const auto& q) { return q.code == code; });
            const fs::path moved = p->file.parent_path() / folder / "setup.zip";
            fs::create_directories(moved.parent_path());
            fs::copy_file(p->file, moved);
            p->file = moved;
            p->webPath = "/programlar/paketler/" + std::string(folder) + "/setup.zip";
        }
        const auto qer8 = std::find_if(d.packages.begin(), d.packages.end(),
                                       [](const auto& q) { return q.code == "QER8"; });
        const auto qmh8 = std::find_if(d.packages.begin(), d.packages.end(),
                                       [](const auto& q) { return q.code == "QMH8"; });
        std::iter_swap(qer8, qmh8);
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
