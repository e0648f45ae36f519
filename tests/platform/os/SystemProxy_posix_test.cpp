/*
 * Table-driven tests of systemProxySettings, plus a check that proxyFromAutoConfig does not
 * evaluate a script. Each StandInCase may write a .reg-format file into the prefix's registry file
 * and may set http_proxy and no_proxy. https_proxy, HTTPS_PROXY and NO_PROXY are cleared so that
 * the host's values cannot leak in. The cases expect the user's Internet Settings to win whenever
 * that key is present, even when the proxy is switched off there. The environment is expected to
 * be used only when the key is absent or the file is unreadable.
 */
#include <gtest/gtest.h>

#include "platform/os/SystemProxy.h"
#include "support/TempDir.h"

using namespace qorvel::os;
using qorvel::test::ScopedEnv;
using qorvel::test::ScopedPrefix;
using qorvel::test::writeFile;

namespace {

// One table row: the result's source, server, bypass, autoConfigUrl and note are compared with
// these fields, and autoConfig and note have defaults so that short rows can leave them out.
struct StandInCase {
    const char* name;
    const char* registry;  // the Internet Settings key's lines; nullptr: no registry file
    const char* httpProxy;
    const char* noProxy;
    const char* source;
    const char* server;
    const char* bypass;
    const char* autoConfig = "";
    bool note = false;  // the registry was passed over
};
// Lets gtest print a failing parameter by its case name instead of as raw bytes.
void PrintTo(const StandInCase& c, std::ostream* os) {
    *os << c.name;
}

class SystemProxyStandInTest : public ::testing::TestWithParam<StandInCase> {};

TEST_P(SystemProxyStandInTest, ReadsTheRegistryThenTheEnvironment) {
    const StandInCase& c = GetParam();
    ScopedPrefix prefix;
    ScopedEnv http("http_proxy",
                   c.httpProxy ? std::optional<std::string>(c.httpProxy) : std::nullopt);
    ScopedEnv https("https_proxy", std::nullopt);
    ScopedEnv httpsUpper("HTTPS_PROXY", std::nullopt);
    ScopedEnv no("no_proxy", c.noProxy ? std::optional<std::string>(c.noProxy) : std::nullopt);
    ScopedEnv noUpper("NO_PROXY", std::nullopt);
    // An empty registry text still writes the header, so the file exists but holds no key; this is
    // distinct from nullptr, which writes no file at all.
    if (c.registry)
        writeFile(prefix.registryFile(),
                  std::string("Windows Registry Editor Version 5.00\r\n\r\n") + c.registry);
    const SystemProxySettings s = systemProxySettings();
    EXPECT_EQ(s.why, "");
    EXPECT_EQ(s.source, c.source);
    EXPECT_EQ(s.server, c.server);
    EXPECT_EQ(s.bypass, c.bypass);
    EXPECT_EQ(s.autoConfigUrl, c.autoConfig);
    EXPECT_EQ(!s.note.empty(), c.note) << s.note;
}

const StandInCase kCases[] = {
    {"nothing anywhere", nullptr, nullptr, nullptr, "", "", ""},
    {"the user's Internet Settings",
     "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\r\n"
     "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"http=p:3128;https=p:3129\"\r\n"
     "\"ProxyOverride\"=\"10.*;<local>\"\r\n",
     "http://env:1", nullptr, "Internet Settings", "http=p:3128;https=p:3129", "10.*;<local>"},
    {"proxy switched off there means direct, not the environment",
     "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\r\n"
     "\"ProxyEnable\"=dword:00000000\r\n\"ProxyServer\"=\"p:3128\"\r\n",
     "http://env:1", nullptr, "Internet Settings", "", ""},
    {"an auto-config script",
     "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\r\n"
     "\"AutoConfigURL\"=\"http://wpad.corp/proxy.pac\"\r\n",
     nullptr, nullptr, "Internet Settings", "", "", "http://wpad.corp/proxy.pac"},
    {"the local machine's key is not the user's",
     "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\r\n"
     "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"p:3128\"\r\n",
     nullptr, nullptr, "", "", ""},
    {"the environment where the registry says nothing", "", "http://env:8080/",
     "corp.example, .lan,10.0.0.1", "environment", "http=http://env:8080/",
     "corp.example;*.corp.example;*.lan;10.0.0.1;*.10.0.0.1"},
    {"IPv6 addresses have no subdomains", "", "http://env:8080/",
     "localhost,127.0.0.1,::1,[fe80::1]", "environment", "http=http://env:8080/",
     "localhost;*.localhost;127.0.0.1;*.127.0.0.1;::1;[fe80::1]"},
    {"a damaged registry is passed over", "[HKEY_CURRENT_USER\\broken\r\n\"x\"=\"", "http://env:1",
     nullptr, "environment", "http=http://env:1", "", "", true},
};

// gtest parameter names may hold only letters, digits and '_', so every other character of the
// case name becomes '_', for example "nothing anywhere" becomes "nothing_anywhere".
INSTANTIATE_TEST_SUITE_P(Table, SystemProxyStandInTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) {
                             std::string n = param.param.name;
                             // The cast to unsigned char keeps isalnum defined for bytes above
                             // 127.
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

// The stand-in runs no script: it says so, and nothing is taken from it.
TEST(SystemProxyStandIn, AutoConfigScriptIsNotRun) {
    // The result must report evaluated as false with an empty server, and its why text must name
    // the script's URL.
    const AutoConfigProxy result =
        proxyFromAutoConfig("http://qorvel.example/", "http://wpad.corp/proxy.pac", false);
    EXPECT_FALSE(result.evaluated);
    EXPECT_EQ(result.server, "");
    EXPECT_NE(result.why.find("http://wpad.corp/proxy.pac"), std::string::npos);
}

}  // namespace
