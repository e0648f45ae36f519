// The installer's requests through Debian's tinyproxy: the list, a package and its resume
// through the proxy, the control panel past it, and each way the proxy can fail.
#include <gtest/gtest.h>

#include <QDir>
#include <QObject>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "installer/base/HttpReason.h"
#include "installer/base/RunLog.h"
#include "installer/list/Catalogue.h"
#include "installer/list/ListLoad.h"
#include "installer/list/VersionList.h"
#include "installer/run/DownloadRunner.h"
#include "installer/site/ProxySetup.h"
#include "platform/HttpCli.h"
#include "platform/os/SystemProxy.h"
#include "support/RunnerFixture.h"
#include "support/ScopedEnv.h"
#include "support/TinyProxy.h"

namespace {

namespace fs = std::filesystem;
using namespace qorvel::test;

// The maker's web server on 127.0.0.1: the two documents, the counter and one package whose
// first transfer breaks halfway; a Range asks for the rest.
class Site {
public:
    // Registers the catalogue, version list, counter and package routes, then starts serving.
    explicit Site(std::string package) : package_(std::move(package)) {
        auto& s = http_.server();
        s.Get(CataloguePath, [](const httplib::Request&, httplib::Response& res) {
            res.set_content("PROGRAM=Qorvel ERP,KODU=QER8,SETUP=qer8setup.exe,DIZIN=ERP",
                            "text/plain");
        });
        s.Get("/musteri/webtarsainterface/versiyonkontrol.php",
              [](const httplib::Request&, httplib::Response& res) {
                  res.set_content("SURUM_QER8=8.02.04", "text/plain");
              });
        s.Get("/programlar/downsay.php", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("1", "text/plain");
        });
        // The first request ever made for the package is cut halfway. Later ones honour "bytes=N-"
        // with 206 and "bytes N-(size−1)/size", and get a whole 200 without a Range. For a
        // 1000-byte package, the retry asks "bytes=500-" and gets "bytes 500-999/1000".
        s.Get("/pkg/erp.zip", [this](const httplib::Request& req, httplib::Response& res) {
            takeOverRanges(req);
            const std::string range = req.get_header_value("Range");
            // exchange returns the old value, so exactly one request takes the broken path, even
            // if handlers run on several threads.
            if (!broken_.exchange(true)) {
                const auto body = std::make_shared<const std::string>(package_);
                res.set_content_provider(body->size(), "application/zip",
                                         [body](size_t offset, size_t, httplib::DataSink& sink) {
                                             // The first call writes the first half at once. The
                                             // next call, at or past the halfway offset, returns
                                             // false, which ends the response short of its
                                             // announced length.
                                             if (offset >= body->size() / 2)
                                                 return false;  // the line breaks halfway
                                             return sink.write(body->data(), body->size() / 2);
                                         });
                return;
            }
            size_t from = 0;
            if (range.starts_with("bytes=")) {
                // stoul stops at the '-', so "bytes=N-" yields N; any end of the range is ignored.
                from = std::stoul(range.substr(6));
                res.status = 206;
                res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" +
                                                    std::to_string(package_.size() - 1) + "/" +
                                                    std::to_string(package_.size()));
            }
            res.set_content(package_.substr(from), "application/zip");
        });
        http_.start();
    }
    QString base() const { return QString::fromStdString(http_.base()); }
    int port() const { return http_.port(); }

private:
    std::string package_;
    std::atomic<bool> broken_{false};
    LocalHttpServer http_;
};

// A server bound to another loopback address, standing in for the control panel on the LAN
// (or, on 127.0.0.1, for a proxy that answers every request with 502).
class OtherServer {
public:
    // Binds to a free port on the given address, records every request's path and answers all
    // paths with the fixed status and body. The constructor polls each millisecond until the
    // listening thread runs, so the port accepts requests once it returns.
    OtherServer(const char* address, int status, std::string body) {
        server_.Get(R"(.*)",
                    [this, status, body](const httplib::Request& req, httplib::Response& res) {
                        std::lock_guard lock(mutex_);
                        paths_.push_back(req.path);
                        res.status = status;
                        res.set_content(body, "application/octet-stream");
                    });
        port_ = server_.bind_to_any_port(address);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~OtherServer() {
        // stop must come first: listen_after_bind returns only after it, and the join would
        // otherwise wait forever.
        server_.stop();
        thread_.join();
    }
    int port() const { return port_; }
    // Returns a copy taken under the lock, because the handler appends from the server's thread.
    std::vector<std::string> paths() {
        std::lock_guard lock(mutex_);
        return paths_;
    }

private:
    httplib::Server server_;
    int port_ = -1;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> paths_;
};

// Open and Basic run tinyproxy, with Basic wanting alice/secret. Down points at a closed loopback
// port, and Answers502 at an OtherServer that answers 502.
enum class Proxy { Open, Basic, Down, Answers502 };

struct RoadCase {
    const char* name;
    Proxy proxy;
    const char* user = "";  // QORVEL_PROXY_USER ("" none)
    const char* password = "";
    bool fromRegistry = false;  // the user's Internet Settings instead of settings.ini
    THttpFailure failure = THttpFailure::None;  // of the catalogue's fetch
    bool loginRefused = false;                  // the reason says the credentials were refused
    // The environment's no_proxy (curl reads it unless told otherwise); nullptr: unset.
    const char* noProxy = nullptr;
};
// Lets gtest print a parameter as its case name.
void PrintTo(const RoadCase& c, std::ostream* os) {
    *os << c.name;
}

class ProxyRoadTest : public ::testing::TestWithParam<RoadCase> {};

// The run log's content, or an empty string while no log file exists.
std::string runLog() {
    const fs::path file = RunLog::FilePath().toStdString();
    return fs::exists(file) ? readFile(file) : std::string();
}

TEST_P(ProxyRoadTest, RequestsFollowTheProxy) {
    const RoadCase& c = GetParam();
    if (TinyProxy::executable().empty())
        GTEST_SKIP() << "tinyproxy is not installed (scripts/deps installs it)";
    // The case's no_proxy value, or nullopt to unset it; both spellings get the same value.
    const auto env = [&c] {
        return c.noProxy ? std::optional<std::string>(c.noProxy) : std::nullopt;
    };
    ScopedEnv noProxy("no_proxy", env());
    ScopedEnv noProxyUpper("NO_PROXY", env());
    RunnerMachine machine;
    const std::string setup = setupBytes(erpPayload());
    const std::string zip = zipBytes({{"ERP/qer8setup.exe", setup}});
    Site site(zip);
    OtherServer controlPanel("127.0.0.2", 200, setup);

    // Credentials are required only in the Basic case.
    TinyProxy tinyproxy(c.proxy == Proxy::Basic ? "alice" : "",
                        c.proxy == Proxy::Basic ? "secret" : "");
    std::unique_ptr<OtherServer> gateway;
    std::string proxyUrl;
    if (c.proxy == Proxy::Open || c.proxy == Proxy::Basic) {
        std::string why;
        ASSERT_TRUE(tinyproxy.start(why)) << why;
        proxyUrl = tinyproxy.url();
    } else if (c.proxy == Proxy::Answers502) {
        gateway = std::make_unique<OtherServer>("127.0.0.1", 502, "Bad Gateway");
        proxyUrl = "http://127.0.0.1:" + std::to_string(gateway->port());
    } else {
        // A loopback port nothing listens on, so the connection is refused.
        proxyUrl = "http://127.0.0.1:" + std::to_string(closedLoopbackPort());
    }
    const std::string bypass = "127.0.0.2;<-loopback>";
    qorvel::ServerConfig server = qorvel::ServerConfig::defaults();
    server.WebAddress = site.base();
    if (c.fromRegistry) {
        writeFile(machine.prefix().registryFile(),
                  "Windows Registry Editor Version 5.00\r\n\r\n[" +
                      std::string(qorvel::os::kInternetSettingsKey) +
                      "]\r\n\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"" +
                      proxyUrl.substr(7) + "\"\r\n\"ProxyOverride\"=\"" + bypass + "\"\r\n");
    } else {
        server.Proxy = QString::fromStdString(proxyUrl);
        server.ProxyBypass = QString::fromStdString(bypass);
    }
    // The state sits behind a shared pointer, so every copy of this config, including the
    // runner's, sees the same credentials and the same failure mark.
    const TProxyConfig proxy{QString(), server.Proxy, server.ProxyBypass,
                             std::make_shared<TProxyState>()};
    // The run log's folder: the proxy's lines are written only where it exists.
    fs::create_directories(machine.temp());
    proxy.State->SetCredentials(c.user, c.password);

    THttpCli http;
    UseProxySettings(http, proxy);
    QString error;
    const auto catalogue =
        FetchDocument(http, CatalogueAddress(site.base()), DefaultFetchTimeoutSeconds, error);
    // The proxy is expected to be reported as used even when it then fails.
    EXPECT_EQ(http.ProxyUsed.toStdString(), proxyUrl);
    if (c.failure != THttpFailure::None) {
        ASSERT_FALSE(catalogue);
        EXPECT_EQ(int(http.Failure), int(c.failure)) << error.toStdString();
        // The reason names the proxy, and never a password.
        EXPECT_NE(error.indexOf(QString::fromStdString(proxyUrl)), -1) << error.toStdString();
        // Only a 407 marks the credentials as failed; a proxy that is down or answers 502 leaves
        // them alone.
        EXPECT_EQ(proxy.State->CredentialsFailed(), c.failure == THttpFailure::ProxyAuth);
        // The "login refused" text is expected only when credentials were sent and rejected, not
        // when none were given.
        if (c.failure == THttpFailure::ProxyAuth) {
            EXPECT_EQ(error.contains(QString::fromUtf8(HttpReasonTexts::ProxyLoginRefused)
                                         .arg(QString::fromStdString(proxyUrl))),
                      c.loginRefused)
                << error.toStdString();
        }
        // The package's request through the same proxy writes the run log: its lines name
        // the failure, never the password.
        TInstallerObject erp(nullptr);
        assignErp(erp, site.base() + "/pkg/erp.zip");
        TRunnerSettings options;
        options.InstallerObject = &erp;
        options.WebAddress = site.base();
        options.Proxy = proxy;
        options.Drive = "C";
        TDownloadRunner runner(options);
        runner.Run();
        EXPECT_TRUE(runner.Outcome().Error);
        const std::string log = runLog();
        EXPECT_NE(log.find("\tQER8\t"), std::string::npos) << "the run wrote no log";
        EXPECT_NE(log.find("için vekil sunucu " + proxyUrl), std::string::npos) << log;
        // Searched only when a password was given, since finding an empty string always succeeds.
        if (*c.password != '\0') {
            EXPECT_EQ(log.find(c.password), std::string::npos) << log;
        }
        return;
    }
    ASSERT_TRUE(catalogue) << error.toStdString();
    EXPECT_TRUE(catalogue->startsWith("PROGRAM=Qorvel ERP"));
    ASSERT_TRUE(
        FetchDocument(http, VersionListAddress(site.base()), DefaultFetchTimeoutSeconds, error))
        << error.toStdString();

    // The package: the first transfer breaks, the second resumes; both through the proxy.
    machine.writeVersions(
        {"SURUM_QER8=8.02.04", QString::fromStdString("SHA256_QER8=" + sha256Hex(zip))});
    TInstallerObject erp(nullptr);
    assignErp(erp, site.base() + "/pkg/erp.zip");
    // Each run builds fresh settings from the current version file and reports whether its outcome
    // was an error.
    auto run = [&](TInstallerObject& p) {
        TRunnerSettings options;
        options.Versions = LoadVersionFile().value_or(TVersionList());
        options.InstallerObject = &p;
        options.WebAddress = site.base();
        options.Proxy = proxy;
        options.Drive = "C";
        options.QuickInstall = [] { return true; };
        TDownloadRunner runner(options);
        runner.Run();
        return runner.Outcome().Error;
    };
    // The site cuts the first transfer, so the first run fails. The second continues from
    // zip.size() / 2, the very offset the site cut at, which the log line must name.
    EXPECT_TRUE(run(erp));
    EXPECT_FALSE(run(erp));
    EXPECT_TRUE(erp.Installed);
    const std::string log = runLog();
    EXPECT_NE(log.find(std::to_string(zip.size() / 2) + " bayttan devam edildi"), std::string::npos)
        << log;
    EXPECT_NE(log.find("için vekil sunucu " + proxyUrl), std::string::npos) << log;
    EXPECT_EQ(log.find("secret"), std::string::npos) << "a password in the run log";

    // A client takes the package from the control panel, which the bypass list sends direct.
    // (The setup program itself, not the zip: no hash of the zip applies to it.)
    machine.writeVersions({"SURUM_QER8=8.02.04"});
    TInstallerObject client(nullptr);
    assignErp(client, site.base() + "/pkg/erp.zip");
    client.InstallerType = itClient;
    client.KontrolPanelAdres = QStringLiteral("http://127.0.0.2:%1").arg(controlPanel.port());
    EXPECT_FALSE(run(client));
    // Exactly one request, for the setup name, reached the control panel, and the proxy saw none
    // for 127.0.0.2.
    EXPECT_EQ(controlPanel.paths(), std::vector<std::string>{"/qer8setup.exe"});

    // What the proxy itself saw. curl asks a proxy that wants credentials once without them
    // first, to learn which scheme it takes.
    const int asked = c.proxy == Proxy::Basic ? 2 : 1;
    const std::string site127 = "127.0.0.1:" + std::to_string(site.port());
    EXPECT_EQ(tinyproxy.requestsFor(site127 + CataloguePath), asked) << tinyproxy.log();
    EXPECT_EQ(tinyproxy.requestsFor(site127 + "/musteri/webtarsainterface/versiyonkontrol.php"),
              asked);
    // The package is asked for twice, once broken and once resumed, so here the count is 2 or 4.
    EXPECT_EQ(tinyproxy.requestsFor(site127 + "/pkg/erp.zip"), 2 * asked) << tinyproxy.log();
    // The counter's exact number of requests is not fixed, only that it went through the proxy.
    EXPECT_GE(tinyproxy.requestsFor(site127 + "/programlar/downsay.php"), 1);
    EXPECT_EQ(tinyproxy.requestsFor("127.0.0.2"), 0) << tinyproxy.log();
}

// The first four cases must complete the whole road. The last four must fail at the catalogue with
// the given failure.
const RoadCase kRoad[] = {
    {.name = "whole road through the proxy", .proxy = Proxy::Open},
    {.name = "whole road through the user's Internet Settings",
     .proxy = Proxy::Open,
     .fromRegistry = true},
    {.name = "whole road with Basic authentication",
     .proxy = Proxy::Basic,
     .user = "alice",
     .password = "secret"},
    // Our own bypass list decides: the environment's no_proxy names the site in vain.
    {.name = "whole road through the proxy with no_proxy naming the site",
     .proxy = Proxy::Open,
     .noProxy = "127.0.0.1,localhost"},
    {.name = "407 without credentials", .proxy = Proxy::Basic, .failure = THttpFailure::ProxyAuth},
    {.name = "407 with wrong credentials",
     .proxy = Proxy::Basic,
     .user = "alice",
     .password = "wrong",
     .failure = THttpFailure::ProxyAuth,
     .loginRefused = true},
    {.name = "proxy down", .proxy = Proxy::Down, .failure = THttpFailure::ProxyUnreachable},
    {.name = "proxy answering 502",
     .proxy = Proxy::Answers502,
     .failure = THttpFailure::ProxyGateway},
};

// no_proxy's most usual value: every loopback name and address, IPv6 written bare.
TEST(ProxyRoadEnvironment, UsualNoProxyListGoesDirectAndKeepsTheProxyForTheRest) {
    if (TinyProxy::executable().empty())
        GTEST_SKIP() << "tinyproxy is not installed (scripts/deps installs it)";
    RunnerMachine machine;
    Site site(std::string("zip"));
    TinyProxy tinyproxy;
    std::string why;
    ASSERT_TRUE(tinyproxy.start(why)) << why;
    // Only the lowercase http_proxy and no_proxy are set; the https and upper-case ones are unset
    // so they cannot interfere.
    ScopedEnv httpProxy("http_proxy", tinyproxy.url());
    ScopedEnv httpsProxy("https_proxy", std::nullopt);
    ScopedEnv httpsProxyUpper("HTTPS_PROXY", std::nullopt);
    ScopedEnv noProxy("no_proxy", "localhost,127.0.0.1,::1");
    ScopedEnv noProxyUpper("NO_PROXY", std::nullopt);
    // A config with no proxy of its own, so the environment's proxy and no_proxy decide.
    const TProxyConfig system{.State = std::make_shared<TProxyState>()};

    THttpCli http;
    UseProxySettings(http, system);
    QString error;
    EXPECT_TRUE(
        FetchDocument(http, CatalogueAddress(site.base()), DefaultFetchTimeoutSeconds, error))
        << error.toStdString();
    EXPECT_EQ(http.ProxyUsed.toStdString(), "");
    EXPECT_EQ(tinyproxy.requestsFor(CataloguePath), 0) << tinyproxy.log();
    // "[::1]" in an address must match the bare "::1" in no_proxy.
    for (const char* loopback : {"http://[::1]:8080/", "http://localhost:8080/"})
        EXPECT_EQ(ProxyRouteText(loopback, system).toStdString(), "direct") << loopback;
    // A host outside no_proxy goes through the environment's proxy, and the route text says where
    // the proxy came from.
    EXPECT_EQ(ProxyRouteText("http://qorvel.example/", system).toStdString(),
              tinyproxy.url() + " (environment)");
}

// A package that the proxy refuses for want of credentials marks the run's credentials as
// failed, as the list does: the console's exit code for it rests on that.
TEST(ProxyRoadPackage, PackageRefusedByTheProxyFailsTheCredentials) {
    if (TinyProxy::executable().empty())
        GTEST_SKIP() << "tinyproxy is not installed (scripts/deps installs it)";
    RunnerMachine machine;
    const std::string zip = zipBytes({{"ERP/qer8setup.exe", setupBytes(erpPayload())}});
    Site site(zip);
    TinyProxy tinyproxy("alice", "secret");
    std::string why;
    ASSERT_TRUE(tinyproxy.start(why)) << why;
    // An empty password means no user at all, and "wrong" means alice with a bad password; both
    // must mark the credentials failed.
    for (const char* password : {"", "wrong"}) {
        SCOPED_TRACE(password);
        auto state = std::make_shared<TProxyState>();
        state->SetCredentials(*password ? "alice" : "", password);
        machine.writeVersions(
            {"SURUM_QER8=8.02.04", QString::fromStdString("SHA256_QER8=" + sha256Hex(zip))});
        TInstallerObject erp(nullptr);
        assignErp(erp, site.base() + "/pkg/erp.zip");
        TRunnerSettings options;
        options.Versions = LoadVersionFile().value_or(TVersionList());
        options.InstallerObject = &erp;
        options.WebAddress = site.base();
        options.Proxy = {QString(), QString::fromStdString(tinyproxy.url()),
                         QStringLiteral("<-loopback>"), state};
        options.Drive = "C";
        options.QuickInstall = [] { return true; };
        TDownloadRunner runner(options);
        runner.Run();
        EXPECT_TRUE(runner.Outcome().Error);
        EXPECT_FALSE(erp.Installed);
        EXPECT_TRUE(state->CredentialsFailed());
    }
}

// gtest accepts only letters, digits and '_' in parameter names, so every other character of the
// case name becomes '_'. The cast to unsigned char keeps isalnum defined for bytes above 127.
INSTANTIATE_TEST_SUITE_P(Table, ProxyRoadTest, ::testing::ValuesIn(kRoad), [](const auto& param) {
    std::string n = param.param.name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

}  // namespace
