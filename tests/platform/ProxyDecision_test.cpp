/*
 * Checks DecideProxy, which takes a request URL and a settings pair of a proxy Server string and a
 * Bypass list, and returns a TProxyChoice holding a proxy address, an empty proxy meaning direct,
 * or an Error. A table of DecisionCase rows drives one parameterized test. Separate tests check
 * three more things: credentials in either setting are refused and shown masked, WithoutUserInfo
 * masks user information inside free text, and a bypass pattern with many stars is decided within
 * a time bound.
 */
#include "platform/ProxyDecision.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>

namespace {

// One table row, where url, server and bypass are the inputs, and name labels the row in failure
// output and in the generated test name. refused marks rows that must produce an error instead of
// a proxy; it defaults to false, so the valid rows can leave it out.
struct DecisionCase {
    const char* name;
    const char* url;
    const char* server;
    const char* bypass;
    const char* proxy;  // expected; "" for direct
    bool refused = false;
};
// Makes gtest print just the row name for a failing parameter rather than the struct's raw bytes.
void PrintTo(const DecisionCase& c, std::ostream* os) {
    *os << c.name;
}

class ProxyDecisionTest : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(ProxyDecisionTest, DecidesAsWindowsReadsTheSettings) {
    const DecisionCase& c = GetParam();
    const TProxyChoice choice =
        DecideProxy(QString::fromUtf8(c.url),
                    {.Server = QString::fromUtf8(c.server), .Bypass = QString::fromUtf8(c.bypass)});
    // A refused row needs all three checks, because an empty Proxy on its own is also what a
    // direct decision looks like.
    if (c.refused) {
        EXPECT_FALSE(choice.Error.isEmpty());
        EXPECT_TRUE(choice.Proxy.isEmpty());
        EXPECT_FALSE(choice.Direct()) << "garbage must never read as direct";
        return;
    }
    // Comparing as std::string makes any unexpected error appear as readable text in the failure
    // message.
    EXPECT_EQ(choice.Error.toStdString(), "");
    EXPECT_EQ(choice.Proxy.toStdString(), c.proxy);
}

const DecisionCase kCases[] = {
    {"nothing configured", "http://qorvel.example/a", "", "", ""},
    {"one for all", "http://qorvel.example/a", "proxy.corp:3128", "", "http://proxy.corp:3128"},
    {"one for all, https too", "https://qorvel.example/a", "proxy.corp:3128", "",
     "http://proxy.corp:3128"},
    {"written as an address", "http://qorvel.example/", "http://Proxy.Corp:8080/", "",
     "http://proxy.corp:8080"},
    {"no port means 80", "http://qorvel.example/", "proxy.corp", "", "http://proxy.corp:80"},
    {"per scheme, http", "http://qorvel.example/", "http=web:80;https=secure:443", "",
     "http://web:80"},
    {"per scheme, https", "https://qorvel.example/", "http=web:80;https=secure:443", "",
     "http://secure:443"},
    {"per scheme, no entry for https goes direct", "https://qorvel.example/", "http=web:80", "",
     ""},
    {"scheme names in upper case", "HTTPS://Qorvel.Example/", "HTTPS=secure:443", "",
     "http://secure:443"},
    {"blanks around entries", "http://qorvel.example/", "  http = web:80 ;  ", "", "http://web:80"},
    {"an ftp entry is not for http", "http://qorvel.example/", "ftp=f:21", "", ""},
    {"IP address proxy", "http://qorvel.example/", "10.0.0.5:3128", "", "http://10.0.0.5:3128"},
    {"bypass by exact name", "http://intranet.corp/", "p:1", "intranet.corp", ""},
    {"bypass by wildcard", "http://files.corp.example/", "p:1", "*.corp.example", ""},
    {"wildcard needs the dot", "http://corp.example/", "p:1", "*.corp.example", "http://p:1"},
    {"bypass matches in any case", "http://FILES.Corp.Example/", "p:1", "*.CORP.example", ""},
    {"bypass by IP prefix", "http://10.1.2.3:3056/x", "p:1", "10.*", ""},
    {"bypass with question mark", "http://10.1.2.3/", "p:1", "10.1.2.?", ""},
    {"bypass with port matches that port", "http://10.1.2.3:3056/", "p:1", "10.1.2.3:3056", ""},
    {"bypass with port spares another port", "http://10.1.2.3:80/", "p:1", "10.1.2.3:3056",
     "http://p:1"},
    {"bypass with scheme", "http://intranet/", "p:1", "https://intranet", "http://p:1"},
    {"bypass list with blanks and empty entries", "http://b.corp/", "p:1", " a.corp ; ; b.corp ",
     ""},
    {"<local> is a name without a dot", "http://fileserver/x", "p:1", "<local>", ""},
    {"<local> spares dotted names", "http://qorvel.example/", "p:1", "<local>", "http://p:1"},
    {"<local> spares IP addresses", "http://10.0.0.1/", "p:1", "<LOCAL>", "http://p:1"},
    {"loopback goes direct", "http://127.0.0.1:8080/", "p:1", "", ""},
    {"all of 127/8 is loopback", "http://127.0.0.2:8080/", "p:1", "", ""},
    {"localhost is loopback", "http://localhost:8080/", "p:1", "", ""},
    {"IPv6 loopback", "http://[::1]:8080/", "p:1", "", ""},
    {"<-loopback> sends loopback through", "http://127.0.0.1:8080/", "p:1", "<-loopback>",
     "http://p:1"},
    {"<-loopback> with a bypassed loopback address", "http://127.0.0.2:3056/", "p:1",
     "127.0.0.2;<-loopback>", ""},
    {"127 look-alike name is no loopback", "http://127.0.0.1.evil.example/", "p:1", "",
     "http://p:1"},
    {"IPv6 bypass", "http://[fe80::1]:80/", "p:1", "[fe80::*]", ""},
    {"IPv6 bypass without brackets", "http://[fe80::1]:80/", "p:1", "fe80::*", ""},
    {"IPv6 bypass with a port", "http://[fe80::1]:8080/", "p:1", "[fe80::1]:8080", ""},
    {"IPv6 bypass with another port", "http://[fe80::1]:80/", "p:1", "[fe80::1]:8080",
     "http://p:1"},
    {"no_proxy's usual loopback list", "http://qorvel.example/", "p:1",
     "localhost;*.localhost;127.0.0.1;*.127.0.0.1;::1", "http://p:1"},
    {"::1 in the list with <-loopback>", "http://[::1]:8080/", "p:1", "::1;<-loopback>", ""},
    {"<local> spares IPv6 addresses", "http://[fe80::1]/", "p:1", "<local>", "http://p:1"},
    {"SOCKS beside an http proxy", "http://qorvel.example/", "http=web:80;socks=s:1080", "",
     "http://web:80"},
    {"many stars still match", "http://aaaaaaaaaaaaaaab.example/", "p:1", "*a*a*a*a*a*b.example",
     ""},
    {"many stars that fail", "http://aaaaaaaaaaaaaaaa.example/", "p:1", "*a*a*a*a*a*b.example",
     "http://p:1"},
    // Garbage: refused, never direct.
    {"port not a number", "http://a/", "proxy:abc", "", "", true},
    {"port out of range", "http://a/", "proxy:70000", "", "", true},
    {"empty port", "http://a/", "proxy:", "", "", true},
    {"unknown scheme entry", "http://a/", "gopher=x:1", "", "", true},
    {"empty per-scheme entry", "http://a/", "http=", "", "", true},
    {"socks URL", "http://a/", "socks5://x:1080", "", "", true},
    {"SOCKS alone", "http://a/", "socks=127.0.0.1:1080", "", "", true},
    {"SOCKS beside ftp", "http://a/", "socks=s:1080;ftp=f:21", "", "", true},
    {"SOCKS alone for the scheme asked", "https://a/", "http=web:80;socks=s:1080", "", "", true},
    {"SOCKS alone refuses a bypassed address too", "http://intranet/", "socks=s:1080", "<local>",
     "", true},
    {"bypass entry with an unknown scheme", "http://intranet/", "p:1", "ftp://intranet", "", true},
    {"IPv6 bypass with a bad port", "http://a/", "p:1", "[::1]:x", "", true},
    {"bare IPv6 proxy", "http://a/", "fe80::1", "", "", true},
    {"credentials in the address", "http://a/", "http://u:pw@x:1", "", "", true},
    {"blank inside a host", "http://a/", "pro,xy:1", "", "", true},
    {"unknown bypass token", "http://a/", "p:1", "<intranet>", "", true},
    {"bypass entry with a path", "http://a/", "p:1", "a.corp/path", "", true},
    {"bypass entry with a bad port", "http://a/", "p:1", "a.corp:x", "", true},
    {"garbage bypass refuses even a direct-looking request", "http://127.0.0.1/", "p:1", "@@", "",
     true},
};

// A password written into an address is refused, and the reason shows the address masked:
// the reason reaches the JSON, standard error and the run log.
TEST(ProxyDecision, CredentialsInAnAddressAreRefusedAndNeverShown) {
    // Each row hides the fragment zq in a password, placed in the server string or, in the last
    // row, in the bypass list.
    struct Case {
        const char* server;
        const char* bypass;
    };
    // The fourth server has a slash and a second @ inside the password, so masking must cover
    // everything up to the last @ before the host.
    const Case cases[] = {
        {"http://alice:zq9@x:1", ""},         {"alice:zq9@x:1", ""},
        {"http=alice:zq9@x:1;https=y:2", ""}, {"http://alice:zq/9@zq@x:1", ""},
        {"socks5://alice:zq9@x:1080", ""},    {"gopher=alice:zq9@x:1", ""},
        {"socks=alice:zq9@x:1080", ""},       {"p:1", "alice:zq9@intranet"},
    };
    for (const Case& c : cases) {
        const TProxyChoice choice = DecideProxy(
            QStringLiteral("http://qorvel.example/"),
            {.Server = QString::fromUtf8(c.server), .Bypass = QString::fromUtf8(c.bypass)});
        const std::string shown = choice.Error.toStdString();
        EXPECT_FALSE(choice.Direct()) << c.server << " " << c.bypass;
        // Requiring the ***@ mask as well as the absence of zq proves the address was kept in the
        // reason and masked, not simply dropped.
        EXPECT_EQ(shown.find("zq"), std::string::npos) << shown;
        EXPECT_NE(shown.find("***@"), std::string::npos) << shown;
        // ProxyServerProblem sees only the server string, so it is checked only for rows whose
        // credentials sit there rather than in the bypass list.
        if (*c.bypass == '\0') {
            const std::string problem =
                ProxyServerProblem(QString::fromUtf8(c.server)).toStdString();
            EXPECT_NE(problem, "") << c.server;
            EXPECT_EQ(problem.find("zq"), std::string::npos) << problem;
        }
    }
}

TEST(ProxyDecision, UserInformationIsMaskedInAnyText) {
    // Each pair is an input text and its expected result. User information before @ becomes ***
    // whether it follows a scheme, an equals sign or a quote, and text without @ comes back
    // unchanged. For example, Proxy=u:pw@p:3128 becomes Proxy=***@p:3128.
    const std::pair<const char*, const char*> cases[] = {
        {"the mirror http://u:pw@m.example/q cannot be read",
         "the mirror http://***@m.example/q cannot be read"},
        {"https://u:p/w@m.example:8443/", "https://***@m.example:8443/"},
        {"Proxy=u:pw@p:3128", "Proxy=***@p:3128"},
        {"\"u:pw@p:3128\" and http://q:1/", "\"***@p:3128\" and http://q:1/"},
        {"http://m.example/a b", "http://m.example/a b"},
    };
    for (const auto& [text, masked] : cases)
        EXPECT_EQ(WithoutUserInfo(QString::fromUtf8(text)).toStdString(), masked);
}

// Each star used to try every split of the rest: some seconds of CPU for this one request.
TEST(ProxyDecision, ManyStarsCostLittle) {
    // The pattern ends in b.example, but the host is forty a's with no b, so it can never match
    // and the request must still go to the proxy.
    const QString pattern = QStringLiteral("*a*a*a*a*a*a*a*b.example");
    // The long run of a's gives a matcher that retries every split at each star a very large
    // number of combinations to try before failing.
    const QString url = QStringLiteral("http://%1.example/").arg(QString(40, u'a'));
    // steady_clock is used so clock adjustments during the run cannot distort the measured time.
    const auto start = std::chrono::steady_clock::now();
    const TProxyChoice choice = DecideProxy(url, {.Server = "p:1", .Bypass = pattern});
    const auto spent = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(choice.Proxy.toStdString(), "http://p:1");
    // The bound applies to the single DecideProxy call only, not to the whole test.
    EXPECT_LT(spent, std::chrono::milliseconds(500));
}

// Each row name becomes the test name suffix, with every character other than a letter or digit
// turned into an underscore. For example, per scheme, http becomes per_scheme__http. Names must
// therefore stay unique after this mapping, or two instances would collide.
INSTANTIATE_TEST_SUITE_P(Table, ProxyDecisionTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) {
                             std::string n = param.param.name;
                             // The cast to unsigned char keeps isalnum defined for bytes above 127
                             // in UTF-8 names.
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

}  // namespace
