// With keys configured the signed version list vouches for every package: a product without a
// published hash is refused, and a control panel's copy is held to the published hash too.
#include <gtest/gtest.h>

#include <QObject>
#include <filesystem>
#include <fstream>
#include <string>

#include "installer/base/RunLog.h"
#include "installer/run/DownloadRunner.h"
#include "support/InstallerTestSupport.h"
#include "support/RunnerFixture.h"

namespace {

namespace fs = std::filesystem;
using namespace qorvel::test;

// Each case starts a fresh server and machine, serves one setup, writes a version list whose
// SHA256 line is absent, right or wrong, and runs the download. Success must install the listed
// version. A refusal must give exactly one message and detail and leave no setup file in either
// temp location.
TEST(SignedPackages, PublishedHashTable) {
    // OfAnotherBuild hashes the setup with one byte added, so it can never match what is served.
    enum class Hash { None, OfThePackage, OfAnotherBuild };
    const struct {
        const char* name;
        bool keys;            // TrustedKeys configured
        bool controlPanel;    // a client takes the package from the control panel
        Hash hash;            // the SHA256_ line of the list
        const char* message;  // nullptr: installed
        const char* detail;   // part of the detail under the message
    } cases[] = {
        {"KeysAndNoHashRefused", true, false, Hash::None, DownloadTexts::HashMismatch,
         "yayımlanmış özet yok"},
        {"KeysAndNoHashFromTheControlPanelRefused", true, true, Hash::None,
         DownloadTexts::HashMismatch, "yayımlanmış özet yok"},
        {"KeysAndTheHash", true, false, Hash::OfThePackage, nullptr, ""},
        {"NoKeysAndNoHashAsBefore", false, false, Hash::None, nullptr, ""},
        {"NoKeysControlPanelWithoutHashAsBefore", false, true, Hash::None, nullptr, ""},
        {"ControlPanelHoldsTheSameBuild", false, true, Hash::OfThePackage, nullptr, ""},
        {"ControlPanelHoldsAnotherBuild", false, true, Hash::OfAnotherBuild,
         DownloadTexts::KontrolPanelOtherBuild, "sürüm listesindeki değer"},
        {"ControlPanelHoldsAnotherBuildWithKeys", true, true, Hash::OfAnotherBuild,
         DownloadTexts::KontrolPanelOtherBuild, "sürüm listesindeki değer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PackageServer server;
        RunnerMachine machine;
        const std::string setup = setupBytes(erpPayload());
        server.put("qer8setup.exe", setup);
        QStringList lines{"SURUM_QER8=8.02.04",
                          "DOWNLOADLINK_QER8=" + server.url("/pkg/qer8setup.exe")};
        // With Hash::None the list has no SHA256_QER8 line at all.
        if (c.hash != Hash::None)
            lines << QString::fromStdString(
                "SHA256_QER8=" + sha256Hex(c.hash == Hash::OfThePackage ? setup : setup + "x"));
        machine.writeVersions(lines);

        TInstallerObject product(nullptr);
        assignErp(product, server.url("/pkg/qer8setup.exe"));
        // As a client the package is taken from the control panel address, which here is the same
        // server folder.
        if (c.controlPanel) {
            product.InstallerType = itClient;
            product.KontrolPanelAdres = server.url("/pkg");
        }
        TRunnerSettings options;
        options.Versions = TVersionList(lines);
        options.InstallerObject = &product;
        options.WebAddress = server.base();
        options.KeysConfigured = c.keys;
        options.Drive = "C";
        // Quick install is always answered yes, so the run never waits on a question.
        options.QuickInstall = [] { return true; };
        QStringList messages, details;
        TDownloadRunner runner(options);
        // Every message is kept with its detail, so a refusal can be checked for exactly one.
        QObject::connect(&runner, &TDownloadRunner::MessageRequested,
                         [&](const QString& text, const QString& detail) {
                             messages << text;
                             details << detail;
                         });
        runner.Run();

        if (c.message == nullptr) {
            EXPECT_FALSE(runner.Outcome().Error) << messages.join("|").toStdString();
            EXPECT_EQ(product.InstalledVersion, "8.02.04");
            continue;
        }
        // Keys without a hash refuse even a client's copy. Without keys a missing hash is
        // accepted, but a wrong hash on the control panel's copy is still refused.
        EXPECT_TRUE(runner.Outcome().Error);
        EXPECT_EQ(messages, QStringList{QString::fromUtf8(c.message)});
        ASSERT_EQ(details.size(), 1);
        EXPECT_TRUE(details.front().contains(QString::fromUtf8(c.detail)))
            << details.front().toStdString();
        EXPECT_TRUE(product.InstalledVersion.isEmpty()) << "no setup ran";
        EXPECT_FALSE(fs::exists(machine.temp() / "qer8setup.exe"));
        EXPECT_FALSE(fs::exists(machine.temp() / "setup" / "qer8setup.exe"));
    }
}

}  // namespace
