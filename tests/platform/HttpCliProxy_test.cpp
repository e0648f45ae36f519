// THttpCli's proxy choice: asked for every leg of a request, a refused setting sends nothing,
// and without a choice the environment's proxy is not used.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QBuffer>
#include <QStringList>
#include <atomic>
#include <string>

#include "platform/HttpCli.h"
#include "support/LocalHttpServer.h"
#include "support/QStringPrinter.h"
#include "support/ScopedEnv.h"

namespace {

using qorvel::test::LocalHttpServer;
using qorvel::test::ScopedEnv;

// A stand-in proxy: answers every request with what it was asked for, so the test sees
// whether the request came through it.
class EchoProxy {
public:
    EchoProxy() {
        http_.server().Get(R"(.*)", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("proxied " + req.target, "text/plain");
        });
        http_.start();
    }
    std::string url() const { return http_.base(); }

private:
    LocalHttpServer http_;
};

class HttpCliProxyTest : public ::testing::Test {
protected:
    HttpCliProxyTest() {
        server_.server().Get("/jump", [](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", "http://127.0.0.2:1/far");
        });
        server_.server().Get("/doc", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("direct", "text/plain");
        });
        server_.start();
    }
    std::string get(THttpCli& http, const std::string& path) {
        QBuffer body;
        body.open(QIODevice::WriteOnly);
        http.URL = QString::fromStdString(server_.base() + path);
        http.RcvdStream = &body;
        try {
            http.Get();
        } catch (const EHttpCliError&) {
        }
        return body.data().toStdString();
    }
    EchoProxy proxy_;
    LocalHttpServer server_;
};

// The first address goes direct; the redirection's address, another host, is sent through
// the proxy: each leg is decided on its own.
TEST_F(HttpCliProxyTest, EveryLegIsDecided) {
    THttpCli http;
    QStringList asked;
    http.ProxyFor = [&](const QString& url) {
        asked << url;
        return url.contains("127.0.0.2") ? THttpProxy{.Url = QString::fromStdString(proxy_.url())}
                                         : THttpProxy{};
    };
    EXPECT_EQ(get(http, "/jump"), "proxied http://127.0.0.2:1/far");
    EXPECT_EQ(http.StatusCode, 200);
    EXPECT_EQ(http.ProxyUsed.toStdString(), proxy_.url());
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked[0].endsWith("/jump"));
    EXPECT_EQ(asked[1], "http://127.0.0.2:1/far");
}

TEST_F(HttpCliProxyTest, RefusedSettingSendsNothing) {
    THttpCli http;
    http.ProxyFor = [](const QString&) { return THttpProxy{.Error = "no such setting"}; };
    EXPECT_EQ(get(http, "/doc"), "");
    EXPECT_EQ(http.StatusCode, 0);
    EXPECT_EQ(http.Failure, THttpFailure::ProxySetting);
    EXPECT_EQ(http.ReasonPhrase, "no such setting");
}

// Without a choice the request goes direct, whatever the environment names.
TEST_F(HttpCliProxyTest, EnvironmentAloneIsNotAChoice) {
    ScopedEnv http_proxy("http_proxy", proxy_.url());
    THttpCli http;
    EXPECT_EQ(get(http, "/doc"), "direct");
    EXPECT_TRUE(http.ProxyUsed.isEmpty());
}

// A Digest proxy that calls every nonce stale: curl would answer it with fresh credentials
// for as long as it asks. Each try is a failed login to a proxy that counts them.
class StaleDigestProxy {
public:
    StaleDigestProxy() {
        http_.server().set_pre_routing_handler(
            [this](const httplib::Request& req, httplib::Response& res) {
                ++requests_;
                if (req.has_header("Proxy-Authorization"))
                    ++withCredentials_;
                res.status = 407;
                res.set_header("Proxy-Authenticate", "Digest realm=\"q\", qop=\"auth\", nonce=\"n" +
                                                         std::to_string(requests_.load()) +
                                                         "\", stale=true");
                return httplib::Server::HandlerResponse::Handled;
            });
        http_.start();
    }
    std::string url() const { return http_.base(); }
    int requests() const { return requests_; }
    int withCredentials() const { return withCredentials_; }

private:
    std::atomic<int> requests_{0};
    std::atomic<int> withCredentials_{0};
    LocalHttpServer http_;
};

// Plain and tunnelled: the rounds of one request are bounded, and it ends as a login refused.
TEST(HttpCliProxyAuth, ProxyThatKeepsAskingIsRefusingTheCredentials) {
    for (const char* target : {"http://127.0.0.2:1/doc", "https://127.0.0.2:1/doc"}) {
        SCOPED_TRACE(target);
        StaleDigestProxy proxy;
        THttpCli http;
        http.ProxyFor = [&](const QString&) {
            return THttpProxy{
                .Url = QString::fromStdString(proxy.url()), .User = "alice", .Password = "pw"};
        };
        int loginFailures = 0;
        http.OnProxyAuthFailed = [&](THttpCli*) { ++loginFailures; };
        http.URL = QString::fromUtf8(target);
        EXPECT_THROW(http.Get(), EHttpCliError);
        EXPECT_EQ(http.Failure, THttpFailure::ProxyAuth) << http.ReasonPhrase.toStdString();
        EXPECT_TRUE(http.ProxyCredentialsSent);
        EXPECT_EQ(loginFailures, 1);
        EXPECT_GE(proxy.withCredentials(), 1);
        EXPECT_LE(proxy.withCredentials(), 4);
        EXPECT_LE(proxy.requests(), 5);
    }
}

}  // namespace
