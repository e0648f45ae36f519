// qorvel-update and qorvel-status behind Debian's tinyproxy: the real programs against the
// demo server on loopback, the proxy given on the command line or in settings.ini, its
// credentials from the environment.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DemoData.h"
#include "DemoServer.h"
#include "OneLanguage.h"
#include "PrefixSeed.h"
#include "ToolsSupport.h"
#include "support/LocalHttpServer.h"
#include "support/ScopedEnv.h"
#include "support/TinyProxy.h"

using namespace qorvel::demo;
using qorvel::test::ScopedEnv;
using qorvel::test::ScopedPrefix;
using qorvel::test::TempDir;
using qorvel::test::TinyProxy;
using qorvel::test::writeFile;
namespace fs = std::filesystem;

namespace {

enum class Where { CommandLine, Settings };

struct ProxyCliCase {
    const char* name;
    bool basicAuth = false;      // the proxy wants alice/secret
    const char* user = nullptr;  // QORVEL_PROXY_USER; nullptr: unset
    const char* password = nullptr;
    Where where = Where::CommandLine;
    bool proxyDown = false;  // the proxy's port has nobody behind it
    int updateExit = 0;
    int statusExit = 0;
    const char* error = "";    // in the JSON document's error ("" none)
    bool throughProxy = true;  // the packages went through the proxy
    bool english = false;      // the demo's English language file; no Turkish text then
};
void PrintTo(const ProxyCliCase& c, std::ostream* os) {
    *os << c.name;
}

class ProxyCliTest : public ::testing::TestWithParam<ProxyCliCase> {
protected:
    void SetUp() override {
        std::string why;
        const auto steps = readSeedFile(fs::path(QORVEL_DEMO_SOURCE_DIR) / "prefix.ini", &why);
        ASSERT_TRUE(steps) << why;
        ASSERT_TRUE(seedPrefix(QORVEL_DEMO_SETUP_BIN, *steps, work_.path()));
        BuildOptions build{QORVEL_DEMO_SOURCE_DIR, work_ / "data", QORVEL_DEMO_SETUP_BIN, {}};
        auto data = buildDemoData(build, &why);
        ASSERT_TRUE(data) << why;
        server_ = std::make_unique<DemoServer>(std::move(*data), work_ / "data", ServerOptions{});
        ASSERT_TRUE(server_->start(&why)) << why;
    }

    void writeSettings(const std::string& proxyLines) {
        writeFile(work_ / "app" / "settings.ini",
                  "[Server]\r\nWebAddress=" + server_->webAddress() + "\r\nHomePage=127.0.0.1\r\n" +
                      proxyLines + "\r\n[ZtStored]\r\nINSTALLTYPE=1\r\nKPIP=127.0.0.1\r\n" +
                      "KPGUNCELLEMEPORT=" + std::to_string(server_->kpPort()) +
                      "\r\nSURUCU=C\r\n\r\n");
    }

    ScopedPrefix prefix_;
    ScopedEnv answer_{"QORVEL_DEMO_SETUP_ANSWER", "install"};
    TempDir work_;
    std::unique_ptr<DemoServer> server_;
};

TEST_P(ProxyCliTest, RunsThroughTheProxy) {
    const ProxyCliCase& c = GetParam();
    if (TinyProxy::executable().empty())
        GTEST_SKIP() << "tinyproxy is not installed (scripts/deps installs it)";
    TinyProxy proxy(c.basicAuth ? "alice" : "", c.basicAuth ? "secret" : "");
    std::string url;
    if (c.proxyDown) {
        url = "http://127.0.0.1:" + std::to_string(qorvel::test::closedLoopbackPort());
    } else {
        std::string why;
        ASSERT_TRUE(proxy.start(why)) << why;
        url = proxy.url();
    }
    // The demo's addresses are loopback ones: only "<-loopback>" sends them to a proxy.
    writeSettings(c.where == Where::Settings ? "Proxy=" + url + "\r\nProxyBypass=<-loopback>\r\n"
                                             : "ProxyBypass=<-loopback>\r\n");
    ScopedEnv user("QORVEL_PROXY_USER", c.user ? std::optional<std::string>(c.user) : std::nullopt);
    ScopedEnv password("QORVEL_PROXY_PASSWORD",
                       c.password ? std::optional<std::string>(c.password) : std::nullopt);
    std::vector<std::string> proxyArgs;
    if (c.where == Where::CommandLine)
        proxyArgs = {"--proxy", url};
    if (c.english) {
        proxyArgs.push_back("--language");
        proxyArgs.push_back(std::string(QORVEL_DEMO_SOURCE_DIR) + "/language.lng");
    }
    const std::string app = (work_ / "app").string();

    std::vector<std::string> status = {QORVEL_STATUS_BIN, "--app-folder", app, "--timeout", "10"};
    status.insert(status.end(), proxyArgs.begin(), proxyArgs.end());
    const qorvel::test::Captured listed = qorvel::test::runCapture(status);
    EXPECT_EQ(listed.exitCode, c.statusExit) << listed.err;
    EXPECT_NE(listed.err.find("qorvel-status: proxy: " + url), std::string::npos) << listed.err;

    std::vector<std::string> update = {
        QORVEL_UPDATE_BIN, "--app-folder", app, "--timeout", "10", "--json", "--all", "--quick"};
    update.insert(update.end(), proxyArgs.begin(), proxyArgs.end());
    const qorvel::test::Captured run = qorvel::test::runCapture(update);
    EXPECT_EQ(run.exitCode, c.updateExit) << run.err;
    const QJsonObject doc = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
    EXPECT_EQ(doc["proxy"].toString().toStdString(), url) << run.out;
    EXPECT_NE(doc["error"].toString().toStdString().find(c.error), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("secret"), std::string::npos) << "a password on the console";
    if (c.english) {
        EXPECT_EQ(listed.err.find("Vekil"), std::string::npos) << listed.err;
        EXPECT_EQ(run.err.find("Vekil"), std::string::npos) << run.err;
    }
    // The run log names the proxy and says why a list load failed, in the run's language;
    // never a password.
    const fs::path logFile = work_ / "app" / "Temp" / "installer.log";
    const std::string log = fs::exists(logFile) ? qorvel::test::readFile(logFile) : "";
    EXPECT_NE(log.find((c.english ? "proxy " : "için vekil sunucu ") + url), std::string::npos)
        << log;
    const std::string notLoaded = c.english ? "the list was not loaded: cannot read the catalogue: "
                                            : "liste yüklenemedi: katalog okunamıyor: ";
    EXPECT_EQ(log.find(notLoaded) != std::string::npos, *c.error != '\0') << log;
    // Through the proxy or refused by it, every line speaks the run's one language.
    const qorvel::test::OneLanguage language(
        QStringLiteral(QORVEL_DEMO_SOURCE_DIR "/language.lng"));
    ASSERT_TRUE(language.loaded());
    const QStringList wrong = language.wrongLines(
        listed.out + '\n' + listed.err + '\n' + run.out + '\n' + run.err + '\n' + log, c.english);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(u'\n').toStdString();
    EXPECT_EQ(log.find("secret"), std::string::npos) << "a password in the run log";
    if (c.proxyDown)
        return;
    EXPECT_EQ(proxy.requestsFor("/programlar/paketler/") > 0, c.throughProxy) << proxy.log();
    if (c.updateExit == 0) {
        // The mirror sync goes the same road with the same credentials: the documents and
        // every package through the proxy.
        const int before = proxy.requestsFor("/programlar/paketler/");
        std::vector<std::string> sync = {QORVEL_UPDATE_BIN,
                                         "--app-folder",
                                         app,
                                         "--timeout",
                                         "10",
                                         "--json",
                                         "--mirror",
                                         (work_ / "mirror").string()};
        sync.insert(sync.end(), proxyArgs.begin(), proxyArgs.end());
        const qorvel::test::Captured synced = qorvel::test::runCapture(sync);
        EXPECT_EQ(synced.exitCode, 0) << synced.err << synced.out;
        EXPECT_GT(proxy.requestsFor("/programlar/paketler/"), before) << proxy.log();
        EXPECT_EQ(synced.err.find("secret"), std::string::npos) << "a password on the console";
    }
    if (!c.throughProxy) {
        // Asked once by each program, never again in a loop: curl's first try without
        // credentials and the one with them.
        EXPECT_LE(proxy.requestsFor("installerprg_8.php"), 4) << proxy.log();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProxyCliTest,
    ::testing::Values(ProxyCliCase{.name = "CommandLine"},
                      ProxyCliCase{.name = "SettingsFile", .where = Where::Settings},
                      ProxyCliCase{.name = "CredentialsFromTheEnvironment",
                                   .basicAuth = true,
                                   .user = "alice",
                                   .password = "secret"},
                      ProxyCliCase{.name = "NoCredentials",
                                   .basicAuth = true,
                                   .updateExit = 6,
                                   .statusExit = 6,
                                   .error = "Vekil sunucu kullanıcı adı ve şifre istiyor",
                                   .throughProxy = false},
                      ProxyCliCase{
                          .name = "WrongCredentials",
                          .basicAuth = true,
                          .user = "alice",
                          .password = "wrong",
                          .where = Where::Settings,
                          .updateExit = 6,
                          .statusExit = 6,
                          .error = "Vekil sunucu kullanıcı adını veya şifreyi kabul etmedi",
                          .throughProxy = false},
                      ProxyCliCase{.name = "ProxyDown",
                                   .proxyDown = true,
                                   .updateExit = 2,
                                   .statusExit = 2,
                                   .error = "Vekil sunucuya bağlanılamadı"},
                      ProxyCliCase{.name = "WrongCredentialsInEnglish",
                                   .basicAuth = true,
                                   .user = "alice",
                                   .password = "wrong",
                                   .updateExit = 6,
                                   .statusExit = 6,
                                   .error = "The proxy refused the user name or password",
                                   .throughProxy = false,
                                   .english = true}),
    [](const auto& param) { return std::string(param.param.name); });

// A proxy setting that cannot be used is refused with its reason, never taken for "direct",
// and a password written into it is shown nowhere.
TEST(ProxyCli, UnusableSettingIsRefused) {
    ScopedPrefix prefix;
    TempDir work;
    std::string why;
    BuildOptions build{QORVEL_DEMO_SOURCE_DIR, work / "data", QORVEL_DEMO_SETUP_BIN, {}};
    auto data = buildDemoData(build, &why);
    ASSERT_TRUE(data) << why;
    DemoServer server(std::move(*data), work / "data", ServerOptions{});
    ASSERT_TRUE(server.start(&why)) << why;
    const std::string app = (work / "app").string();
    struct Case {
        const char* proxy;
        const char* reason;
    };
    const Case cases[] = {
        {"socks=127.0.0.1:1080", "SOCKS"},
        {"http://alice:s3cret@127.0.0.1:1", "***@127.0.0.1:1"},
        {"alice:s3cret@127.0.0.1:1", "***@127.0.0.1:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proxy);
        writeFile(work / "app" / "settings.ini",
                  "[Server]\r\nWebAddress=" + server.webAddress() + "\r\nProxy=" + c.proxy +
                      "\r\nProxyBypass=<-loopback>\r\n\r\n[ZtStored]\r\nINSTALLTYPE=1\r\n\r\n");
        const auto status =
            qorvel::test::runCapture({QORVEL_STATUS_BIN, "--app-folder", app, "--timeout", "10"});
        EXPECT_EQ(status.exitCode, 2) << status.err;
        EXPECT_NE(status.err.find(c.reason), std::string::npos) << status.err;
        const auto update = qorvel::test::runCapture(
            {QORVEL_UPDATE_BIN, "--app-folder", app, "--timeout", "10", "--json", "--all"});
        EXPECT_NE(update.exitCode, 0) << update.err;
        const QJsonObject doc =
            QJsonDocument::fromJson(QByteArray::fromStdString(update.out)).object();
        EXPECT_NE(doc["error"].toString().toStdString().find(c.reason), std::string::npos)
            << update.out;
        // Nothing went direct: the setting was refused, and the JSON says so.
        EXPECT_EQ(doc["proxy"].toString().toStdString(), "refused") << update.out;
        for (const std::string& shown : {status.out, status.err, update.out, update.err})
            EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;
        const fs::path logFile = work / "app" / "Temp" / "installer.log";
        if (fs::exists(logFile)) {
            EXPECT_EQ(qorvel::test::readFile(logFile).find("s3cret"), std::string::npos);
        }
    }
    EXPECT_EQ(server.requestCount("/musteri/webtarsainterface/installerprg_8.php"), 0)
        << "a refused setting sends nothing";
}

// --proxy direct wins over a proxy in settings.ini that cannot be reached.
TEST(ProxyCli, DirectOnTheCommandLineWins) {
    ScopedPrefix prefix;
    ScopedEnv answer("QORVEL_DEMO_SETUP_ANSWER", "install");
    TempDir work;
    std::string why;
    BuildOptions build{QORVEL_DEMO_SOURCE_DIR, work / "data", QORVEL_DEMO_SETUP_BIN, {}};
    auto data = buildDemoData(build, &why);
    ASSERT_TRUE(data) << why;
    DemoServer server(std::move(*data), work / "data", ServerOptions{});
    ASSERT_TRUE(server.start(&why)) << why;
    writeFile(work / "app" / "settings.ini",
              "[Server]\r\nWebAddress=" + server.webAddress() + "\r\nProxy=http://127.0.0.1:" +
                  std::to_string(qorvel::test::closedLoopbackPort()) +
                  "\r\nProxyBypass=<-loopback>\r\n\r\n[ZtStored]\r\nINSTALLTYPE=1\r\n\r\n");
    const std::string app = (work / "app").string();
    const auto direct = qorvel::test::runCapture(
        {QORVEL_STATUS_BIN, "--app-folder", app, "--timeout", "10", "--proxy", "direct"});
    EXPECT_EQ(direct.exitCode, 0) << direct.err;
    EXPECT_EQ(direct.err.find("proxy:"), std::string::npos) << direct.err;
    const auto viaSettings =
        qorvel::test::runCapture({QORVEL_STATUS_BIN, "--app-folder", app, "--timeout", "10"});
    EXPECT_EQ(viaSettings.exitCode, 2) << viaSettings.err;
    const auto garbage = qorvel::test::runCapture(
        {QORVEL_UPDATE_BIN, "--app-folder", app, "--all", "--proxy", "proxy:notaport"});
    EXPECT_EQ(garbage.exitCode, 3) << garbage.err;
    EXPECT_NE(garbage.err.find("--proxy"), std::string::npos) << garbage.err;

    // A proxy setting that cannot be read is refused, never taken for "direct".
    writeFile(work / "app" / "settings.ini",
              "[Server]\r\nWebAddress=" + server.webAddress() +
                  "\r\nProxy=proxy:notaport\r\n\r\n[ZtStored]\r\nINSTALLTYPE=1\r\n\r\n");
    const auto refused =
        qorvel::test::runCapture({QORVEL_STATUS_BIN, "--app-folder", app, "--timeout", "10"});
    EXPECT_EQ(refused.exitCode, 2) << refused.err;
    EXPECT_NE(refused.err.find("Vekil sunucu ayarı kullanılamıyor"), std::string::npos)
        << refused.err;
    EXPECT_EQ(server.requestCount("/musteri/webtarsainterface/installerprg_8.php"), 1);
}

}  // namespace
