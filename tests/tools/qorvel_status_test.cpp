// The whole demo machine: a prefix prepared by the demo's earlier setups, the demo server,
// and the installer's status report reading both as the installer's list load does.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <map>
#include <memory>

#include "DemoMachine.h"
#include "ToolsSupport.h"
#include "support/QStringPrinter.h"

using namespace qorvel::demo;
using qorvel::test::ScopedPrefix;
using qorvel::test::TempDir;
using qorvel::test::writeFile;
namespace fs = std::filesystem;

namespace {

#ifdef QORVEL_STATUS_BIN

struct Row {
    std::string state;
    bool ticked = false, locked = false;
    std::string installed, old;
};

class DemoStatusTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(qorvel::test::SeedDemoPrefix(work_.path())); }

    // The install type is given on each command line, never stored.
    void serve(std::map<std::string, std::string> publish = {}) {
        ASSERT_NO_FATAL_FAILURE(qorvel::test::ServeDemo(
            work_.path(), {std::move(publish), {}, {}, /*storeInstallType=*/false}, server_));
    }

    // Runs the report and returns its rows by code, in order in `order`.
    std::map<std::string, QJsonObject> status(int installType, bool english = false) {
        std::vector<std::string> args = {QORVEL_STATUS_BIN, "--json",
                                         "--app-folder",    (work_ / "app").string(),
                                         "--install-type",  std::to_string(installType)};
        if (english) {
            args.push_back("--language");
            args.push_back(std::string(QORVEL_DEMO_SOURCE_DIR) + "/language.lng");
        }
        const auto run = qorvel::test::runCapture(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(run.out));
        EXPECT_TRUE(doc.isArray()) << run.out;
        std::map<std::string, QJsonObject> rows;
        order_.clear();
        for (const auto& v : doc.array()) {
            const QJsonObject o = v.toObject();
            order_.push_back(o["code"].toString().toStdString());
            rows[order_.back()] = o;
        }
        return rows;
    }

    static void expectRows(const std::map<std::string, QJsonObject>& rows,
                           const std::map<std::string, Row>& expected) {
        ASSERT_EQ(rows.size(), expected.size());
        for (const auto& [code, want] : expected) {
            SCOPED_TRACE(code);
            ASSERT_TRUE(rows.count(code));
            const QJsonObject& o = rows.at(code);
            EXPECT_EQ(o["state"].toString().toStdString(), want.state);
            if (want.state == "UpdateOffered" || want.state == "InstallOffered") {
                EXPECT_EQ(o["ticked"].toBool(), want.ticked);
                EXPECT_EQ(o["locked"].toBool(), want.locked);
            }
            EXPECT_EQ(o["installedVersion"].toString().toStdString(), want.installed);
            EXPECT_EQ(o["oldInstalledVersion"].toString().toStdString(), want.old);
        }
    }

    ScopedPrefix prefix_;
    TempDir work_;
    std::unique_ptr<DemoServer> server_;
    std::vector<std::string> order_;
};

TEST_F(DemoStatusTest, ServerInstallationSeesEveryRowState) {
    serve();
    const auto rows = status(1);
    expectRows(rows, {
                         {"QOK8", {"InstallOffered", true, true, "", "7.12.01"}},
                         {"QER8", {"UpdateOffered", true, false, "8.02.03", ""}},
                         {"QMH8", {"InstallOffered", false, false, "", "7.10.02"}},
                         {"QST8", {"Current", false, false, "8.02.04", ""}},
                         {"QBR8", {"UpdateOffered", true, false, "8.02.04.01", ""}},
                         {"QFT8", {"InstallOffered", false, false, "", ""}},
                         {"QTS8", {"InstallOffered", false, false, "", ""}},
                         {"QRM8", {"NoWebVersion", false, false, "", ""}},
                         {"QIS8", {"Current", false, false, "8.02.04", ""}},
                     });
    EXPECT_EQ(order_.front(), "QOK8");
    EXPECT_EQ(order_.back(), "QIS8");
    // Installing QMH8 will find its previous generation's folder to copy.
    const std::string old = rows.at("QMH8")["oldVersionPath"].toString().toStdString();
    EXPECT_TRUE(fs::is_regular_file(fs::path(old) / "QORVEL7.FDB")) << old;
    EXPECT_EQ(rows.at("QER8")["downloadAddress"].toString().toStdString(),
              server_->webAddress() + "/programlar/paketler/qer8setup.zip");
    EXPECT_EQ(rows.at("QST8")["name"].toString(), QStringLiteral("Qorvel Stok"));
}

TEST_F(DemoStatusTest, ClientInstallationTakesKontrolPanelPackagesAndLeavesOutQok) {
    serve();
    const auto rows = status(2);
    expectRows(rows, {
                         {"QER8", {"ServerUpdateOnly", false, false, "8.02.03", ""}},
                         {"QMH8", {"InstallOffered", false, false, "", "7.10.02"}},
                         {"QST8", {"Current", false, false, "8.02.04", ""}},
                         {"QBR8", {"ServerUpdateOnly", false, false, "8.02.04.01", ""}},
                         {"QFT8", {"InstallOffered", false, false, "", ""}},
                         {"QTS8", {"InstallOffered", false, false, "", ""}},
                         {"QRM8", {"NoWebVersion", false, false, "", ""}},
                         {"QIS8", {"Current", false, false, "8.02.04", ""}},
                     });
    const std::string kp = "http://127.0.0.1:" + std::to_string(server_->kpPort());
    EXPECT_EQ(rows.at("QFT8")["kontrolPanelAdres"].toString().toStdString(), kp);
    EXPECT_TRUE(rows.at("QFT8")["kpSetupVar"].toBool());
    EXPECT_FALSE(rows.at("QTS8")["kpSetupVar"].toBool());
}

TEST_F(DemoStatusTest, EnglishLeavesOutTheProductWithoutEnglishName) {
    serve();
    const auto rows = status(3, true);
    EXPECT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows.count("QTS8"), 0u);
    EXPECT_EQ(rows.at("QMH8")["name"].toString(), QStringLiteral("Qorvel Accounting"));
}

TEST_F(DemoStatusTest, NewerInstallerIsOfferedTickedAndLocked) {
    serve({{"QIS8", "8.02.05"}});
    const auto rows = status(2);
    ASSERT_TRUE(rows.count("QIS8"));
    EXPECT_EQ(rows.at("QIS8")["state"].toString(), QStringLiteral("UpdateOffered"));
    EXPECT_TRUE(rows.at("QIS8")["ticked"].toBool());
    EXPECT_TRUE(rows.at("QIS8")["locked"].toBool());
}

#else

TEST(DemoStatus, NeedsTheStatusReport) {
    GTEST_SKIP() << "qorvel-status is not built";
}

#endif

}  // namespace
