// The session's proxy state: the credentials of one session reach every request it sends,
// a proxy that wants them is a typed failure of the load, and nothing is shared between
// sessions.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "installer/session/InstallerSession.h"
#include "installer/session/InstallerSettings.h"
#include "installer/site/ProxySetup.h"
#include "platform/HttpCli.h"
#include "support/InstallerTestSupport.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/TinyProxy.h"
#include "support/WebStandIn.h"

namespace {

using qorvel::test::ScopedEnv;
using qorvel::test::TinyProxy;

// One product only, so a load that succeeds must yield exactly one.
const std::string Catalogue =
    "PROGRAM=Qorvel Muhasebe,PROGRAM_EN=Qorvel Accounting,KODU=QMH8,SETUP=qmh8setup.exe,"
    "DIZIN=Muhasebe,REGISTRYKEY=ZENTORA QMH8_is1,KPSETUPVAR=1<br>";
const std::string Versions = "SURUM_QMH8=8.02.04\r\n";

// Who holds the proxy credentials when the load runs: nobody, this session, a second session, or a
// login prompt asked on demand.
enum class Credentials { None, GivenToTheSession, GivenToAnotherSession, AnsweredByThePrompt };

// loaded is the expected outcome of the load; questions is how often the prompt must have been
// asked.
struct SessionProxyCase {
    const char* name;
    Credentials credentials;
    bool loaded;
    int questions = 0;  // the prompt's
};
// Lets gtest print a case by its name.
void PrintTo(const SessionProxyCase& c, std::ostream* os) {
    *os << c.name;
}

class SessionProxyTest : public ::testing::TestWithParam<SessionProxyCase> {
protected:
    qorvel::test::ScopedPrefix prefix;
    qorvel::test::TempDir app;
    qorvel::test::ScopedAppFolder appFolder{app.path()};
    qorvel::test::WebStandIn web;
    ScopedEnv user{"QORVEL_PROXY_USER", std::nullopt};
    ScopedEnv password{"QORVEL_PROXY_PASSWORD", std::nullopt};
};

TEST_P(SessionProxyTest, CredentialsAreTheSessionsOwn) {
    const SessionProxyCase& c = GetParam();
    // Skips rather than fails when the proxy program cannot be found.
    if (TinyProxy::executable().empty())
        GTEST_SKIP() << "tinyproxy is not installed (scripts/deps installs it)";
    // The proxy accepts only this name and secret.
    TinyProxy proxy("alice", "secret");
    std::string why;
    ASSERT_TRUE(proxy.start(why)) << why;
    web.set({Catalogue, 200}, {Versions, 200});
    qorvel::test::writeFile(
        app.path() / "settings.ini",
        "[Server]\r\nWebAddress=" + web.base() + "\r\nProxy=" + proxy.url() +
            "\r\nProxyBypass=<-loopback>\r\n\r\n[ZtStored]\r\nINSTALLTYPE=1\r\n");

    // Another session of the same process, as a test or a second front end makes.
    TInstallerSession other;
    TInstallerSession session;
    ASSERT_TRUE(session.Settings().Load());
    int questions = 0;
    switch (c.credentials) {
        case Credentials::None:
            break;
        case Credentials::GivenToTheSession:
            session.Proxy().SetCredentials("alice", "secret");
            break;
        case Credentials::GivenToAnotherSession:
            other.Proxy().SetCredentials("alice", "secret");
            break;
        case Credentials::AnsweredByThePrompt:
            session.Proxy().SetLoginPrompt(
                [&questions](const QString&, bool, QString& name, QString& secret) {
                    ++questions;
                    name = "alice";
                    secret = "secret";
                    return true;
                });
            break;
    }
    const TLoadedList& list = session.Load(TListRequest{});
    EXPECT_EQ(list.Failure, c.loaded ? TListFailure::None : TListFailure::ProxyCredentials)
        << list.Error.toStdString();
    // The session flags missing credentials exactly when the load failed.
    EXPECT_EQ(session.ProxyWantsCredentials(), !c.loaded);
    EXPECT_EQ(session.ProxyInUse().toStdString(), proxy.url());
    EXPECT_EQ(questions, c.questions);
    if (c.loaded) {
        EXPECT_EQ(list.Products.size(), 1);
        // What a first request established serves every later one of the session: the run's
        // and the mirror sync's clients take the same state.
        THttpCli http;
        // A new client set up only from the settings' proxy must not meet the credential demand.
        // Any error from the request is swallowed, because only the kind of failure matters.
        UseProxySettings(http, session.Settings().Proxy());
        http.URL = QString::fromStdString(web.base()) + "/";
        try {
            http.Get();
        } catch (const EHttpCliError&) {
        }
        EXPECT_NE(http.Failure, THttpFailure::ProxyAuth);
        // Compares addresses: the run settings point at the session's own proxy state, not a copy
        // of it.
        EXPECT_TRUE(session.RunSettings({}).Proxy.State.get() == &session.Proxy());
    }
    // Checked in every case, including the one that gave the credentials to other.
    EXPECT_FALSE(other.ProxyWantsCredentials()) << "one session's failure is not another's";
}

INSTANTIATE_TEST_SUITE_P(
    Table, SessionProxyTest,
    ::testing::Values(SessionProxyCase{.name = "NoCredentials",
                                       .credentials = Credentials::None,
                                       .loaded = false},
                      SessionProxyCase{.name = "GivenToTheSession",
                                       .credentials = Credentials::GivenToTheSession,
                                       .loaded = true},
                      SessionProxyCase{.name = "GivenToAnotherSessionOnly",
                                       .credentials = Credentials::GivenToAnotherSession,
                                       .loaded = false},
                      SessionProxyCase{.name = "AnsweredByThePrompt",
                                       .credentials = Credentials::AnsweredByThePrompt,
                                       .loaded = true,
                                       .questions = 1}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
