#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/SystemProxy.h"

using namespace qorvel::os;

namespace {

const wchar_t* const kConnections =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

void appendDword(std::vector<BYTE>& blob, DWORD value) {
    const auto* bytes = reinterpret_cast<const BYTE*>(&value);
    blob.insert(blob.end(), bytes, bytes + sizeof value);
}

void appendText(std::vector<BYTE>& blob, const std::string& text) {
    appendDword(blob, static_cast<DWORD>(text.size()));
    blob.insert(blob.end(), text.begin(), text.end());
}

// The user's settings as the Internet options store them ("DefaultConnectionSettings"),
// written for one test and put back afterwards.
class ScopedConnectionSettings {
public:
    ScopedConnectionSettings(DWORD flags, const std::string& proxy, const std::string& bypass,
                             const std::string& script) {
        RegCreateKeyExW(HKEY_CURRENT_USER, kConnections, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key_, nullptr);
        DWORD size = 0;
        if (RegQueryValueExW(key_, L"DefaultConnectionSettings", nullptr, nullptr, nullptr,
                             &size) == ERROR_SUCCESS) {
            old_.resize(size);
            RegQueryValueExW(key_, L"DefaultConnectionSettings", nullptr, nullptr, old_.data(),
                             &size);
            hadOld_ = true;
        }
        std::vector<BYTE> blob;
        appendDword(blob, 0x46);  // the format's version
        appendDword(blob, 1);     // a change counter
        appendDword(blob, flags);
        appendText(blob, proxy);
        appendText(blob, bypass);
        appendText(blob, script);
        blob.resize(blob.size() + 32, 0);
        RegSetValueExW(key_, L"DefaultConnectionSettings", 0, REG_BINARY, blob.data(),
                       static_cast<DWORD>(blob.size()));
    }
    ~ScopedConnectionSettings() {
        if (hadOld_)
            RegSetValueExW(key_, L"DefaultConnectionSettings", 0, REG_BINARY, old_.data(),
                           static_cast<DWORD>(old_.size()));
        else
            RegDeleteValueW(key_, L"DefaultConnectionSettings");
        RegCloseKey(key_);
    }
    ScopedConnectionSettings(const ScopedConnectionSettings&) = delete;
    ScopedConnectionSettings& operator=(const ScopedConnectionSettings&) = delete;

private:
    HKEY key_ = nullptr;
    std::vector<BYTE> old_;
    bool hadOld_ = false;
};

constexpr DWORD kDirect = 1;
constexpr DWORD kProxy = 2;
constexpr DWORD kScript = 4;

TEST(SystemProxyWin32, ReadsTheUsersInternetSettings) {
    ScopedConnectionSettings settings(kDirect | kProxy, "http=p:3128;https=p:3129", "10.*;<local>",
                                      "");
    const SystemProxySettings s = systemProxySettings();
    EXPECT_EQ(s.why, "");
    EXPECT_EQ(s.source, "Internet Settings");
    EXPECT_EQ(s.server, "http=p:3128;https=p:3129");
    EXPECT_EQ(s.bypass, "10.*;<local>");
    EXPECT_EQ(s.autoConfigUrl, "");
}

TEST(SystemProxyWin32, ReadsTheAutoConfigAddress) {
    ScopedConnectionSettings settings(kDirect | kScript, "", "", "http://127.0.0.1:1/proxy.pac");
    const SystemProxySettings s = systemProxySettings();
    EXPECT_EQ(s.why, "");
    EXPECT_EQ(s.autoConfigUrl, "http://127.0.0.1:1/proxy.pac");
    EXPECT_EQ(s.server, "");
}

// A script that cannot be fetched gives no answer, and says why; nothing reads as a proxy.
TEST(SystemProxyWin32, UnreachableAutoConfigScript) {
    const AutoConfigProxy r =
        proxyFromAutoConfig("http://qorvel.example/", "http://127.0.0.1:1/proxy.pac", false);
    EXPECT_FALSE(r.evaluated);
    EXPECT_EQ(r.server, "");
    EXPECT_FALSE(r.why.empty());
}

}  // namespace
