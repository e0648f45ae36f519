/*
 * Tests how a run for one product ends once the package is downloaded: its setup runs on the
 * runner machine and the product is read back, and each test checks the outcome flags, the signals
 * a Seen recorded, the setup command lines SetupRuns returns and the files left behind. The table
 * tests mostly give each case its own RunnerMachine and reuse the fixture's server_, putting that
 * case's package under the shared name first. Cases cover a setup that damages the registry, an
 * upgrade from the earlier generation, an installer package, the product's state after the run,
 * the reading back of a setup's result, download-only names, letter case in setup names and a
 * setup left undeletable by an earlier run.
 */
#include "DownloadRunnerFixture.h"

namespace {

using namespace runner_test;

// A setup that leaves the registry unreadable: the run fails and says so once, with the
// reason, instead of showing the product as not installed.
TEST_F(DownloadRunnerTest, RegistryDamagedByTheSetupIsReported) {
    // The list is published before configure() reads it.
    versions();
    TInstallerObject product(nullptr);
    assignErp(product, server_.url("/pkg/erp.zip"));
    TRunnerSettings options;
    configure(options, product);
    Seen seen;
    TDownloadRunner runner(options);
    seen.follow(runner);
    // Damaged once the package is here: what the setup finds and leaves behind.
    QObject::connect(&runner, &TDownloadRunner::DocEnd, [this] {
        // This runs when DocEnd fires, after the package has arrived and before the product is
        // read back.
        writeFile(machine_.prefix().registryFile(), "not a registry file\n");
    });
    runner.Run();
    EXPECT_TRUE(runner.Outcome().Error);
    // ASSERT rather than EXPECT, because messages[0] is indexed below; exactly one message means
    // the failure was not reported twice.
    ASSERT_EQ(seen.messages.size(), 1);
    // Only the start is compared, so more text may follow the fixed one.
    EXPECT_TRUE(seen.messages[0].startsWith(QString::fromUtf8(DownloadTexts::RegistryUnreadable)))
        << seen.messages[0].toStdString();
    // Done still fires exactly once although the run failed.
    EXPECT_EQ(seen.done, 1);
}

// An earlier generation's folder is copied over once, marked, and the setup runs twice;
// the next update finds the mark and runs the setup once.
TEST_F(DownloadRunnerTest, UpgradeFromTheOldGenerationHappensOnce) {
    versions();
    // An uninstall entry of the earlier generation at version 7.9.1 pointing to the old folder;
    // this is what makes assignErp mark the product OldInstalled.
    WriteUninstallEntry("ZENTORA Qorvel ERP 7_is1", "7.9.1", "C:\\ZENTORA\\Qorvel7");
    const fs::path oldFolder = machine_.driveC() / "ZENTORA" / "Qorvel7" / "ERP";
    fs::create_directories(oldFolder / "Data");
    // User data that must turn up in the new generation's folder after the copy.
    writeFile(oldFolder / "Data" / "firma.fdb", "user data");

    TInstallerObject product(nullptr);
    assignErp(product, server_.url("/pkg/erp.zip"));
    ASSERT_TRUE(product.OldInstalled);
    {
        TRunnerSettings options;
        configure(options, product);
        TDownloadRunner runner(options);
        runner.Run();
        EXPECT_FALSE(runner.Outcome().Error);
    }
    const fs::path newFolder = machine_.driveC() / "ZENTORA" / "Qorvel8" / "ERP";
    EXPECT_EQ(readFile(newFolder / "Data" / "firma.fdb"), "user data");
    // The mark is a fixed sentence holding today's date and the old version's path, so the
    // expected text is rebuilt from the current date and OldVersionPath.
    const std::string expected = "Bu program " +
                                 QDate::currentDate().toString("dd.MM.yyyy").toStdString() +
                                 " tarihinde " + product.OldVersionPath.toStdString() +
                                 " dizininden upgrade edilmi\xfetir. Bu dosyay\xfd silmeyiniz.";
    EXPECT_EQ(readFile(newFolder / "upgraded.txt"), expected);
    // Two setup runs into the new folder with different switches and switch order, exactly as
    // logged.
    EXPECT_EQ(
        SetupRuns(machine_.prefix()),
        (std::vector<std::string>{
            R"([/RUN=false] [/DIR=C:\ZENTORA\Qorvel8] [/NOCANCEL] [/SILENT])",
            R"([/DIR=C:\ZENTORA\Qorvel8] [/RUN=false] [/NOCANCEL] [/VERYSILENT] [/TASKS=!fbserver])"}));

    // The next update: installed now, marked: one run, no copy over newer data.
    writeFile(newFolder / "Data" / "firma.fdb", "newer data");
    // A newer 8.02.05 package with the setup at the zip's top level, plus a list that offers it.
    server_.put("erp.zip", zipBytes({{"qer8setup.exe", setupBytes(erpPayload("8.02.05"))}}));
    machine_.writeVersions(
        {"SURUM_QER8=8.02.05", "DOWNLOADLINK_QER8=" + server_.url("/pkg/erp.zip")});
    // The product learns that 8.02.05 is offered before configure() builds the settings.
    product.GetWebVersion(LoadVersionFile().value_or(TVersionList()));
    TRunnerSettings options;
    configure(options, product);
    TDownloadRunner again(options);
    again.Run();
    EXPECT_FALSE(again.Outcome().Error);
    // Three runs in all, two from the upgrade and one now; the last carries no /DIR, and the newer
    // data file was not overwritten by a second copy.
    EXPECT_EQ(SetupRuns(machine_.prefix()).size(), 3u);
    EXPECT_EQ(SetupRuns(machine_.prefix()).back(),
              "[/RUN=false] [/NOCANCEL] [/SILENT] [/TASKS=!fbserver]");
    EXPECT_EQ(readFile(newFolder / "Data" / "firma.fdb"), "newer data");
    EXPECT_EQ(product.InstalledVersion, "8.02.05");
}

// A package with the code QIS8 is only unpacked into Temp/setup and flagged UpdateInstaller: no
// setup runs and the row is not refreshed, though Done still fires once.
TEST_F(DownloadRunnerTest, InstallerPackageIsOnlyMadeReady) {
    server_.put("qis.zip", zipBytes({{"qis8setup.exe", "MZ installer"}}));
    TInstallerObject product(nullptr);
    assignErp(product, server_.url("/pkg/qis.zip"), "qis8setup.exe");
    product.ProgramKodu = "QIS8";
    TRunnerSettings options;
    configure(options, product);
    Seen seen;
    TDownloadRunner runner(options);
    seen.follow(runner);
    runner.Run();
    EXPECT_FALSE(runner.Outcome().Error);
    EXPECT_TRUE(runner.Outcome().UpdateInstaller);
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
        // Expected both in the WebVersionDecided signal and in product.RowState after the run.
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
    // Every case brings its own machine and server, so no install of one case is seen by the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunnerMachine machine;
        PackageServer server;
        server.put("erp.zip", zipBytes({{"qer8setup.exe", setupBytes(erpPayload(c.installs))}}));
        machine.writeVersions(
            {"SURUM_QER8=8.02.04", "DOWNLOADLINK_QER8=" + server.url("/pkg/erp.zip")});
        const fs::path downloads = machine.app() / "indir";
        fs::create_directories(downloads);
        TInstallerObject product(nullptr);
        assignErp(product, server.url("/pkg/erp.zip"));
        // The product knows 8.02.04 is offered before the run starts.
        product.GetWebVersion(LoadVersionFile().value_or(TVersionList()));
        TRunnerSettings options;
        configure(options, product);
        // configure() set the fixture server's address; this case's own server replaces it.
        options.WebAddress = server.base();
        options.OnlyDownload = c.onlyDownload;
        options.DownloadDirectory = Q(downloads);
        // Records the order of the product's and the runner's signals: an install run gives
        // decided then refreshed, download-only gives downloaded alone.
        QStringList order;
        QObject::connect(&product, &TInstallerObject::WebVersionDecided,
                         [&](const QString& web, const TRowState& state) {
                             EXPECT_EQ(web, "8.02.04");
                             EXPECT_EQ(state, c.state);
                             order << "decided";
                         });
        TDownloadRunner runner(options);
        QObject::connect(&runner, &TDownloadRunner::RowRefreshed, [&] { order << "refreshed"; });
        QObject::connect(&runner, &TDownloadRunner::RowDownloaded, [&] { order << "downloaded"; });
        runner.Run();
        // The "update still offered" case errs: its setup installs 8.02.03 while 8.02.04 is
        // offered.
        EXPECT_EQ(runner.Outcome().Error, c.error);
        EXPECT_EQ(product.InstalledVersion, c.installed);
        EXPECT_EQ(product.RowState, c.state);
        const QStringList expected =
            c.onlyDownload ? QStringList{"downloaded"} : QStringList{"decided", "refreshed"};
        EXPECT_EQ(order, expected);
    }
}

// A setup is "done" only when the product shows the version offered afterwards; a setup that
// was cancelled, failed at once or installed another version is a failure with its exit code
// and the version found, whatever it exits with.
TEST_F(DownloadRunnerTest, SetupResultIsReadBackTable) {
    // A setup binary with no payload, used for the case that fails at once with exit code 1.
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
        // The setup's window reads its answer from this variable; the cancel case answers cancel.
        ScopedEnv answer("QORVEL_DEMO_SETUP_ANSWER", c.answer);
        ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");  // the setup's own window
        server_.put("erp.zip", zipBytes({{"qer8setup.exe", c.setup}}));
        machine.writeVersions({"SURUM_QER8=8.02.04"});
        TInstallerObject product(nullptr);
        assignErp(product, server_.url("/pkg/erp.zip"));
        TRunnerSettings options;
        // Only the cancel case passes quick as false.
        configure(options, product, c.quick);
        Seen seen;
        TDownloadRunner runner(options);
        seen.follow(runner);
        runner.Run();
        EXPECT_EQ(seen.done, 1);
        // Error and SetupNotApplied move together, true exactly when the product did not end at
        // 8.02.04, and the exit code is kept whether the run failed or not.
        EXPECT_EQ(runner.Outcome().Error, !c.applied);
        EXPECT_EQ(runner.Outcome().SetupNotApplied, !c.applied);
        EXPECT_EQ(runner.Outcome().SetupExitCode, c.exitCode);
        if (c.applied) {
            EXPECT_TRUE(seen.messages.isEmpty());
            continue;
        }
        EXPECT_EQ(seen.messages, QStringList{DownloadTexts::SetupNotApplied});
        // The detail joins the exit code, the installed version and the offered one; e.g. the
        // older-version case gives exit code 0, installed 8.02.03, offered 8.02.04.
        EXPECT_EQ(seen.details.join("|").toStdString(), c.detail);
    }
}

// Download-only: readable names that a file name can hold, no setup, no self-update.
TEST_F(DownloadRunnerTest, DownloadOnlyTable) {
    // A bare exe package, served beside erp.zip for the third case.
    server_.put("qis.exe", "MZ installer");
    const fs::path downloads = machine_.app() / "indir";
    fs::create_directories(downloads);
    // The saved name is ProgramAdi, a space, the offered version and the package's extension; ':',
    // '/' and '?' each become '_' while 'ı' is kept.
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
    // All cases share one machine and one download folder, so their files build up; the count of 3
    // at the end checks that no case overwrote another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TInstallerObject product(nullptr);
        assignErp(product, server_.url(c.path.toStdString()));
        product.ProgramAdi = c.programAdi;
        product.ProgramKodu = c.code;
        TRunnerSettings options;
        configure(options, product);
        options.OnlyDownload = true;
        options.DownloadDirectory = Q(downloads);
        Seen seen;
        TDownloadRunner runner(options);
        seen.follow(runner);
        runner.Run();
        EXPECT_FALSE(runner.Outcome().Error);
        // UpdateInstaller stays false even for the QIS8 package, because only a download was asked
        // for.
        EXPECT_FALSE(runner.Outcome().UpdateInstaller);
        EXPECT_EQ(seen.downloaded, 1);
        EXPECT_EQ(seen.refreshed, 0);
        EXPECT_EQ(readFile(downloads / c.file), c.body);
    }
    EXPECT_TRUE(SetupRuns(machine_.prefix()).empty());
    // No .part file remains anywhere under the folder once the downloads are saved.
    EXPECT_TRUE(partFiles(downloads).empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(downloads), fs::directory_iterator()), 3);
}

// Windows finds a file whatever the letter case of its name, and keeps the first of two names
// that differ only in case.
TEST_F(DownloadRunnerTest, SetupNameLetterCaseTable) {
    // An older setup, so the installed version afterwards shows which of two same-named entries
    // ran.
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunnerMachine machine;
        server_.put("cased.zip", zipBytes(c.entries));
        machine.writeVersions({"SURUM_QER8=8.02.04"});
        TInstallerObject product(nullptr);
        assignErp(product, server_.url("/pkg/cased.zip"));
        TRunnerSettings options;
        configure(options, product);
        Seen seen;
        TDownloadRunner runner(options);
        seen.follow(runner);
        runner.Run();
        // The older setup ran, but the product is not at the version offered.
        const bool current = c.installed == "8.02.04";
        EXPECT_EQ(runner.Outcome().Error, !current);
        EXPECT_EQ(seen.messages,
                  current ? QStringList() : QStringList{DownloadTexts::SetupNotApplied});
        // One setup ran and Temp/setup holds a single file, so the second entry whose name differs
        // only in case was not also unpacked beside the first.
        EXPECT_EQ(SetupRuns(machine.prefix()).size(), 1u);
        EXPECT_EQ(product.InstalledVersion, c.installed);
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
        // An older setup already at the path where the package's setup would be unpacked or saved.
        const fs::path left = machine.temp() / "setup" / "qer8setup.exe";
        fs::create_directories(left.parent_path());
        writeFile(left, setupBytes(erpPayload("8.02.03")));
        // Made undeletable, so the run cannot clear it; the case is skipped where the system
        // refuses the flag.
        const ScopedImmutable locked(left);
        if (!locked.ok())
            GTEST_SKIP() << "this system cannot keep a file from being deleted (needs root)";
        TInstallerObject product(nullptr);
        assignErp(product, server_.url(c.path));
        TRunnerSettings options;
        configure(options, product);
        Seen seen;
        QStringList details;
        TDownloadRunner runner(options);
        QObject::connect(&runner, &TDownloadRunner::MessageRequested,
                         [&](const QString&, const QString& detail) { details << detail; });
        seen.follow(runner);
        runner.Run();
        EXPECT_TRUE(runner.Outcome().Error);
        // The zip package fails as SetupFolderBusy, the exe package as CannotCreate.
        EXPECT_EQ(seen.messages, QStringList{QString::fromUtf8(c.message)});
        ASSERT_EQ(details.size(), 1);
        // The detail names something under setup, the folder or the file that could not be cleared
        // or made.
        EXPECT_TRUE(details[0].contains("setup")) << details[0].toStdString();
        // Nothing ran, neither the old file nor the package's setup, so the product stays
        // uninstalled.
        EXPECT_TRUE(SetupRuns(machine.prefix()).empty());
        EXPECT_FALSE(product.Installed);
    }
}

}  // namespace
