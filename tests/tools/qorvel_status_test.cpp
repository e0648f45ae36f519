// The whole demo machine: a prefix prepared by the demo's earlier setups, the demo server,
// and the installer's status report reading both as the installer's list load does.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "DemoMachine.h"
#include "OneLanguage.h"
#include "ToolsSupport.h"
#include "support/QStringPrinter.h"
#include "support/ScopedEnv.h"

using namespace qorvel::demo;
using qorvel::test::ScopedEnv;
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
    // Runs before every test, so each test starts from a prefix holding what the demo's earlier
    // setups left. The assertion wrapper stops the test here if seeding failed, before any server
    // is started against a half-made prefix.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(qorvel::test::SeedDemoPrefix(work_.path())); }

    // The install type is given on each command line, never stored.
    void serve(std::map<std::string, std::string> publish = {}) {
        // Only `publish` varies between tests; the two empty members keep their defaults. With the
        // install type left out of the settings, every report call must pass its own
        // `--install-type`.
        ASSERT_NO_FATAL_FAILURE(qorvel::test::ServeDemo(
            work_.path(), {std::move(publish), {}, {}, /*storeInstallType=*/false}, server_));
    }

    // Runs the report and returns its rows by code, in order in `order`.
    std::map<std::string, QJsonObject> status(int installType, bool english = false) {
        // `--json` makes standard output one parseable array. `--app-folder` points the report at
        // the seeded work folder, so it reads the same prefix the server was started beside.
        std::vector<std::string> args = {QORVEL_STATUS_BIN, "--json",
                                         "--app-folder",    (work_ / "app").string(),
                                         "--install-type",  std::to_string(installType)};
        // Without `--language` the report speaks its built-in language (the Turkish texts the
        // language cases expect). The English case loads the demo's language file instead.
        if (english) {
            args.push_back("--language");
            args.push_back(std::string(QORVEL_DEMO_SOURCE_DIR) + "/language.lng");
        }
        // EXPECT rather than ASSERT here, because gtest's ASSERT macros can only be used in
        // functions returning void. A failed run still returns the rows it could read, and
        // `expectRows` then reports the mismatch.
        const auto run = qorvel::test::runCapture(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // Output that is not JSON gives a null document whose array is empty. `rows` then comes
        // back empty and the caller's size check fails with the output attached.
        const auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(run.out));
        EXPECT_TRUE(doc.isArray()) << run.out;
        std::map<std::string, QJsonObject> rows;
        // `order_` is cleared on each call so that it holds only this run's codes, in the order
        // the report printed them.
        order_.clear();
        for (const auto& v : doc.array()) {
            const QJsonObject o = v.toObject();
            // A code printed twice would keep its last object in `rows` but appear twice in
            // `order_`. The size check in `expectRows` counts `rows`, not `order_`.
            order_.push_back(o["code"].toString().toStdString());
            rows[order_.back()] = o;
        }
        return rows;
    }

    // Compares every expected code field by field. The size check comes first, so an extra or
    // missing row fails before any single row is looked at.
    static void expectRows(const std::map<std::string, QJsonObject>& rows,
                           const std::map<std::string, Row>& expected) {
        ASSERT_EQ(rows.size(), expected.size());
        for (const auto& [code, want] : expected) {
            // Labels every failure below with the product code it belongs to.
            SCOPED_TRACE(code);
            ASSERT_TRUE(rows.count(code));
            const QJsonObject& o = rows.at(code);
            EXPECT_EQ(o["state"].toString().toStdString(), want.state);
            // `ticked` and `locked` are only compared for rows the report offers. For states such
            // as Current, ServerUpdateOnly or NoWebVersion, whatever those flags say is not
            // checked.
            if (want.state == "UpdateOffered" || want.state == "InstallOffered") {
                EXPECT_EQ(o["ticked"].toBool(), want.ticked);
                EXPECT_EQ(o["locked"].toBool(), want.locked);
            }
            // An absent field reads as an empty string through `toString()`, so an expected ""
            // accepts both a missing and an empty version.
            EXPECT_EQ(o["installedVersion"].toString().toStdString(), want.installed);
            EXPECT_EQ(o["oldInstalledVersion"].toString().toStdString(), want.old);
        }
    }

    // Declaration order matters: `prefix_` is built before `work_`, and `server_` is destroyed
    // before `work_`. The server is therefore stopped before its folder is removed.
    ScopedPrefix prefix_;
    TempDir work_;
    // Filled by `serve()`; it is null until a test calls `serve()`.
    std::unique_ptr<DemoServer> server_;
    // Codes in the order of the last `status()` call; used to check the report's row order.
    std::vector<std::string> order_;
};

// Install type 1 shows all nine products in the seeded prefix, with one row for each state the
// list load can give.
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
    // Only the two ends of the order are pinned; the rows between them are checked by code, not by
    // position.
    EXPECT_EQ(order_.front(), "QOK8");
    EXPECT_EQ(order_.back(), "QIS8");
    // Installing QMH8 will find its previous generation's folder to copy.
    const std::string old = rows.at("QMH8")["oldVersionPath"].toString().toStdString();
    EXPECT_TRUE(fs::is_regular_file(fs::path(old) / "QORVEL7.FDB")) << old;
    // The download address is the server's own address joined with the package's path, so it
    // follows whatever port the server got.
    EXPECT_EQ(rows.at("QER8")["downloadAddress"].toString().toStdString(),
              server_->webAddress() + "/programlar/paketler/qer8setup.zip");
    // Without a language file the name is the catalogue's default-language name.
    EXPECT_EQ(rows.at("QST8")["name"].toString(), QStringLiteral("Qorvel Stok"));
}

// Install type 2 reports eight rows, with QOK8 gone. QER8 and QBR8, which type 1 offers as
// updates, become ServerUpdateOnly and are neither ticked nor locked.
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
    // The control-panel address is plain HTTP on loopback at the server's separate control-panel
    // port.
    const std::string kp = "http://127.0.0.1:" + std::to_string(server_->kpPort());
    EXPECT_EQ(rows.at("QFT8")["kontrolPanelAdres"].toString().toStdString(), kp);
    // QFT8 and QTS8 are both InstallOffered, yet only QFT8's row says a control-panel setup
    // exists.
    EXPECT_TRUE(rows.at("QFT8")["kpSetupVar"].toBool());
    EXPECT_FALSE(rows.at("QTS8")["kpSetupVar"].toBool());
}

// Install type 3 with the English file drops QTS8 and keeps the other eight rows; the count 8 and
// the missing code are checked separately.
TEST_F(DemoStatusTest, EnglishLeavesOutTheProductWithoutEnglishName) {
    serve();
    const auto rows = status(3, true);
    EXPECT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows.count("QTS8"), 0u);
    // The English name comes from the language file, not from the catalogue's default name.
    EXPECT_EQ(rows.at("QMH8")["name"].toString(), QStringLiteral("Qorvel Accounting"));
}

// Publishing 8.02.05 over the installed 8.02.04 turns QIS8 from Current into an update. That
// update is both ticked and locked even under install type 2.
TEST_F(DemoStatusTest, NewerInstallerIsOfferedTickedAndLocked) {
    serve({{"QIS8", "8.02.05"}});
    const auto rows = status(2);
    ASSERT_TRUE(rows.count("QIS8"));
    EXPECT_EQ(rows.at("QIS8")["state"].toString(), QStringLiteral("UpdateOffered"));
    EXPECT_TRUE(rows.at("QIS8")["ticked"].toBool());
    EXPECT_TRUE(rows.at("QIS8")["locked"].toBool());
}

// The table fits the terminal it is printed on: no line as wide as the terminal, which would
// wrap every row in two; too narrow for columns, each product gets a block of its own.
TEST_F(DemoStatusTest, TableFitsTheTerminalsWidth) {
    // Each width below reruns the same report against the same server; only COLUMNS changes.
    serve();
    const struct {
        const char* columns;
        bool table;  // one line per product
    } cases[] = {{"40", false}, {"80", true}, {"200", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columns);
        // The ScopedEnv sets COLUMNS for the run started inside this iteration and is undone when
        // the iteration ends.
        ScopedEnv columns("COLUMNS", std::string(c.columns));
        // No `--json`, so the human table is printed.
        const auto run = qorvel::test::runCapture(
            {QORVEL_STATUS_BIN, "--app-folder", (work_ / "app").string(), "--install-type", "1"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const QStringList lines = QString::fromStdString(run.out).split(u'\n', Qt::SkipEmptyParts);
        // Strictly less than the width: a line exactly as wide as the terminal would wrap too.
        for (const QString& line : lines)
            EXPECT_LT(line.size(), std::stoi(c.columns)) << line.toStdString();
        // In both layouts each product's code starts exactly one line. In block form the block's
        // other lines must not begin with the code.
        for (const char* code : {"QOK8", "QER8", "QIS8"}) {
            const auto starts = std::count_if(lines.begin(), lines.end(), [&](const QString& l) {
                return l.startsWith(QString::fromLatin1(code));
            });
            EXPECT_EQ(starts, 1) << code << "\n" << run.out;
        }
        if (c.table) {
            // Ten lines is one line for each of the nine products install type 1 reports plus one
            // more. Any block layout must therefore give more than ten.
            EXPECT_EQ(lines.size(), 10) << run.out;
        } else {
            EXPECT_GT(lines.size(), 10) << run.out;
        }
    }
}

// The help is wrapped between words to the terminal's width: the same words at any width.
TEST(ConsoleHelp, WrapsToTheTerminalBetweenWords) {
    // The same check runs for both console programs.
    for (const char* program : {QORVEL_STATUS_BIN, QORVEL_UPDATE_BIN}) {
        auto help = [program](const char* columns) {
            ScopedEnv width("COLUMNS", std::string(columns));
            return qorvel::test::runCapture({program, "--help"});
        };
        // At 200 columns the help gives the reference word sequence that every narrower width must
        // reproduce.
        const auto wide = help("200");
        ASSERT_EQ(wide.exitCode, 0) << wide.err;
        // Splitting on any run of white space makes the line breaks irrelevant: only the words and
        // their order are compared.
        const QStringList words =
            QString::fromStdString(wide.out).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
        // Each narrower width must keep every line under the width. It must also give exactly the
        // reference words, so a word is never cut or dropped to fit.
        for (const char* columns : {"40", "60", "100"}) {
            SCOPED_TRACE(std::string(program) + " at " + columns);
            const auto run = help(columns);
            ASSERT_EQ(run.exitCode, 0) << run.err;
            const QString text = QString::fromStdString(run.out);
            for (const QString& line : text.split(u'\n'))
                EXPECT_LT(line.size(), std::stoi(columns)) << line.toStdString();
            EXPECT_EQ(text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts), words);
        }
    }
}

// A script that asked for JSON gets one object saying why, whatever failed, with the exit
// code qorvel-update gives for the same failure.
TEST(StatusJson, EveryFailureGivesTheFailureObject) {
    // The app folder holds only `settings.ini`. The cases that read it therefore fail at the
    // network or at the file they name, not at missing settings.
    TempDir app;
    // settings.ini points at a loopback port held, but not listened on: a connection is refused.
    const int held = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::getsockname(held, reinterpret_cast<sockaddr*>(&addr), &length), 0);
    // CRLF line ends as in the window's settings file. `INSTALLTYPE=1` is stored, so the "server
    // down" case needs no `--install-type` and fails only at the connection.
    writeFile(app.path() / "settings.ini",
              "[Server]\r\nWebAddress=http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) +
                  "/\r\n\r\n[ZtStored]\r\nINSTALLTYPE=1\r\n");
    const std::string folder = app.path().string();
    // Exit 3 is a mistake in the command line. Exit 2 covers a server or file that cannot be read.
    // `said` is a fragment the error must quote, such as the bad option or the missing path.
    const struct {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        const char* said;  // a part of "error"
    } cases[] = {
        {"bad value", {"--json", "--timeout", "no"}, 3, "--timeout"},
        {"unknown option", {"--frobnicate", "--json"}, 3, "frobnicate"},
        {"stray argument", {"--json", "catalogue.txt"}, 3, "catalogue.txt"},
        {"server down", {"--json", "--app-folder", folder, "--timeout", "5"}, 2, "127.0.0.1"},
        {"no catalogue file",
         {"--json", "--catalogue", "/nonexistent/c.txt", "--app-folder", folder},
         2,
         "/nonexistent/c.txt"},
        {"no language file",
         {"--json", "--language", "/nonexistent/l.lng", "--app-folder", folder},
         2,
         "/nonexistent/l.lng"},
    };
    // Each case is a separate run of the status binary with its own arguments after the program
    // path.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{QORVEL_STATUS_BIN};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = qorvel::test::runCapture(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        // Parsing must succeed with no error at all. Any text before or after the one object, such
        // as a second document or a stray line, makes the parse fail.
        QJsonParseError parsed;
        const QJsonDocument doc =
            QJsonDocument::fromJson(QByteArray::fromStdString(run.out), &parsed);
        ASSERT_EQ(parsed.error, QJsonParseError::NoError) << "one document alone: " << run.out;
        ASSERT_TRUE(doc.isObject()) << run.out;
        // The document repeats the process's exit code, so a script reading only the JSON sees the
        // same outcome.
        EXPECT_EQ(doc["exitCode"].toInt(), c.exitCode);
        EXPECT_NE(doc["error"].toString().indexOf(QString::fromUtf8(c.said)), -1) << run.out;
        // `warnings` is present as an array even when the run failed.
        EXPECT_TRUE(doc["warnings"].isArray()) << run.out;
    }
    ::close(held);
}

// Each console run speaks one language: the fixed texts, the failure reasons (in the JSON
// too), the table's words and the run log, whether the language file is there or not; no line
// of them is in the other language (OneLanguage.h says how that is told).
struct LanguageCase {
    // Used as the gtest parameter name (see the instantiation's name generator), so it must be
    // unique and made only of letters, digits and underscores.
    std::string name;
    bool update = false;  // qorvel-update, else qorvel-status
    bool english = false;
    // Appended after the program, `--app-folder`, `--timeout` and the optional `--language`.
    std::vector<std::string> args;
    // True: the server is stopped before the run. False: only QER8's package answers 503.
    bool serverDown = false;
    int exitCode = 0;
    std::vector<std::string> said;     // in standard output or error, or the run log
    std::vector<std::string> notSaid;  // anywhere of those
    std::string jsonError;             // a part of the JSON document's "error"; empty: none
};

// Lets gtest print a failing parameter by its name instead of its raw bytes.
std::ostream& operator<<(std::ostream& os, const LanguageCase& c) {
    return os << c.name;
}

class ConsoleLanguageTest : public ::testing::TestWithParam<LanguageCase> {
protected:
    // Seeds the prefix and serves the demo with default machine options. Every language case
    // therefore starts from the same machine, and `SpeaksOneLanguage` only breaks the server or
    // one package.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(qorvel::test::SeedDemoPrefix(work_.path()));
        qorvel::test::DemoMachineOptions machine;
        ASSERT_NO_FATAL_FAILURE(qorvel::test::ServeDemo(work_.path(), machine, server_));
    }

    ScopedPrefix prefix_;
    // Set before `work_` and the server exist and kept for the whole test. The demo setups started
    // by an update run read it to answer their window.
    ScopedEnv answer_{"QORVEL_DEMO_SETUP_ANSWER", "install"};
    TempDir work_;
    std::unique_ptr<DemoServer> server_;
};

TEST_P(ConsoleLanguageTest, SpeaksOneLanguage) {
    const LanguageCase& c = GetParam();
    // With the server up, QER8's package request alone fails with 503. A run that tries QER8 then
    // has a failure reason to print and log while the rest works.
    if (c.serverDown)
        server_->stop();
    else  // a package that fails gives its reason in the output and the run log
        server_->setFault(server_->data().find("QER8")->webPath, Fault{.status = 503});
    // `--timeout 10` bounds how long the run waits on the stopped or failing server.
    std::vector<std::string> args = {c.update ? QORVEL_UPDATE_BIN : QORVEL_STATUS_BIN,
                                     "--app-folder", (work_ / "app").string(), "--timeout", "10"};
    if (c.english) {
        args.push_back("--language");
        args.push_back(std::string(QORVEL_DEMO_SOURCE_DIR) + "/language.lng");
    }
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto run = qorvel::test::runCapture(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    // The run log is optional: runs that never reach the log (the server-down cases) give an empty
    // string instead of failing the read.
    const fs::path logFile = work_ / "app" / "Temp" / "installer.log";
    const std::string log = fs::exists(logFile) ? qorvel::test::readFile(logFile) : std::string();
    // Standard output, standard error and the log are searched as one text, so `said` and
    // `notSaid` do not care which of the three carries a message.
    const std::string all = run.out + "\n" + run.err + "\n" + log;
    // Beside the texts each case names: no line at all in the other language.
    const qorvel::test::OneLanguage language(
        QStringLiteral(QORVEL_DEMO_SOURCE_DIR "/language.lng"));
    ASSERT_TRUE(language.loaded());
    // `c.english` says which language is expected; every line judged to be in the other one is
    // listed in the failure message.
    const QStringList wrong = language.wrongLines(all, c.english);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(u'\n').toStdString();
    for (const std::string& text : c.said)
        EXPECT_NE(all.find(text), std::string::npos) << text << "\n" << all;
    for (const std::string& text : c.notSaid)
        EXPECT_EQ(all.find(text), std::string::npos) << text << "\n" << all;
    // Only the JSON cases that fail as a whole set `jsonError`. Their standard output must then be
    // one object whose error carries the same translated reason as standard error.
    if (!c.jsonError.empty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(run.out));
        ASSERT_TRUE(doc.isObject()) << run.out;
        EXPECT_NE(doc["error"].toString().toStdString().find(c.jsonError), std::string::npos)
            << run.out;
        EXPECT_EQ(doc["exitCode"].toInt(), c.exitCode) << run.out;
    }
}

// The same refusal reason in both languages. Each English case lists the Turkish one under
// `notSaid`, so a half-translated message fails.
const std::string RefusedTr = "Sunucu bağlantıyı kabul etmedi";
const std::string RefusedEn = "The server refused the connection";

// The last argument names each instance after its `name`. With the server up, the update runs fail
// on QER8's 503 and so exit 1; the table cases exit 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ConsoleLanguageTest,
    ::testing::Values(
        LanguageCase{.name = "StatusServerDownTurkish",
                     .args = {"--install-type", "1", "--json"},
                     .serverDown = true,
                     .exitCode = 2,
                     .said = {RefusedTr},
                     .jsonError = RefusedTr},
        LanguageCase{.name = "StatusServerDownEnglish",
                     .english = true,
                     .args = {"--install-type", "1", "--json"},
                     .serverDown = true,
                     .exitCode = 2,
                     .said = {RefusedEn},
                     .notSaid = {RefusedTr, "Sunucu"},
                     .jsonError = RefusedEn},
        LanguageCase{.name = "UpdateServerDownTurkish",
                     .update = true,
                     .args = {"--all", "--json"},
                     .serverDown = true,
                     .exitCode = 2,
                     .said = {RefusedTr},
                     .jsonError = RefusedTr},
        LanguageCase{.name = "UpdateServerDownEnglish",
                     .update = true,
                     .english = true,
                     .args = {"--all", "--json"},
                     .serverDown = true,
                     .exitCode = 2,
                     .said = {RefusedEn},
                     .notSaid = {RefusedTr, "Sunucu"},
                     .jsonError = RefusedEn},
        LanguageCase{.name = "StatusTableTurkish",
                     .args = {"--install-type", "1"},
                     .said = {"KOD", "kurulabilir", "seçili, kilitli", "güncelleme var"},
                     .notSaid = {"CODE", "InstallOffered", "ticked", "locked"}},
        LanguageCase{.name = "StatusTableEnglish",
                     .english = true,
                     .args = {"--install-type", "1"},
                     .said = {"CODE", "InstallOffered", "ticked, locked", "UpdateOffered"},
                     .notSaid = {"KOD", "kurulabilir", "seçili"}},
        LanguageCase{.name = "UpdateRunTurkish",
                     .update = true,
                     .args = {"QOK8", "QER8", "--quick", "--retries", "0"},
                     .exitCode = 1,
                     .said = {"Qorvel Kontrol Paneli yüklü değil -> 8.03.01 (kurulum)",
                              "QER8: Qorvel ERP 8.02.03 -> 8.02.04 (güncelleme)", "başarısız",
                              "hata: Kurulum dosyası indirilemedi"},
                     .notSaid = {"(install)", "not installed", "(update)", " - -> "}},
        LanguageCase{
            .name = "UpdateRunEnglish",
            .update = true,
            .english = true,
            .args = {"QOK8", "QER8", "--quick", "--retries", "0"},
            .exitCode = 1,
            .said = {"Qorvel Control Panel not installed -> 8.03.01 (install)",
                     "QER8: Qorvel ERP 8.02.03 -> 8.02.04 (update)", "failed",
                     "error: The setup file could not be downloaded"},
            .notSaid = {"Kurulum dosyası", "yüklü değil", "kurulum)", "başarısız", " - -> "}},
        LanguageCase{.name = "UpdateRunJsonTurkish",
                     .update = true,
                     .args = {"QOK8", "QER8", "--quick", "--retries", "0", "--json"},
                     .exitCode = 1,
                     .said = {"Kurulum dosyası indirilemedi", "\"result\": \"failed\""}},
        LanguageCase{.name = "UpdateRunJsonEnglish",
                     .update = true,
                     .english = true,
                     .args = {"QOK8", "QER8", "--quick", "--retries", "0", "--json"},
                     .exitCode = 1,
                     .said = {"The setup file could not be downloaded", "\"result\": \"failed\""}}),
    [](const ::testing::TestParamInfo<LanguageCase>& param) { return param.param.name; });

#else

// Stands in the test list when the status binary is not part of the build, so the run shows a skip
// instead of no test at all.
TEST(DemoStatus, NeedsTheStatusReport) {
    GTEST_SKIP() << "qorvel-status is not built";
}

#endif

}  // namespace
