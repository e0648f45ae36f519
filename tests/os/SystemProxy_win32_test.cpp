// winsock2 before windows.h, which would bring the old winsock in.
#include <winsock2.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/os/SystemProxy.h"

using namespace qorvel::os;

namespace {

// The per-user key holding DefaultConnectionSettings, which the tests overwrite and then restore.
const wchar_t* const kConnections =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

void appendDword(std::vector<BYTE>& blob, DWORD value) {
    const auto* bytes = reinterpret_cast<const BYTE*>(&value);
    blob.insert(blob.end(), bytes, bytes + sizeof value);
}

// A DWORD length followed by the bytes, with no terminator; "10.*;<local>" becomes 4 length bytes
// and then 12 text bytes.
void appendText(std::vector<BYTE>& blob, const std::string& text) {
    appendDword(blob, static_cast<DWORD>(text.size()));
    blob.insert(blob.end(), text.begin(), text.end());
}

// The user's settings as the Internet options store them ("DefaultConnectionSettings"),
// written for one test and put back afterwards.
class ScopedConnectionSettings {
public:
    // The key is opened or created with full access. Any existing value is saved before it is
    // overwritten. The new blob is three DWORDs, then proxy, bypass and script as length-prefixed
    // strings, then 32 zero bytes.
    ScopedConnectionSettings(DWORD flags, const std::string& proxy, const std::string& bypass,
                             const std::string& script) {
        RegCreateKeyExW(HKEY_CURRENT_USER, kConnections, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key_, nullptr);
        DWORD size = 0;
        // Called with a null buffer, this only asks for the size; the second call fills old_ with
        // that many bytes.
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
    // Puts back exactly the bytes read earlier, or deletes the value when there was none, then
    // closes the key.
    ~ScopedConnectionSettings() {
        if (hadOld_)
            RegSetValueExW(key_, L"DefaultConnectionSettings", 0, REG_BINARY, old_.data(),
                           static_cast<DWORD>(old_.size()));
        else
            RegDeleteValueW(key_, L"DefaultConnectionSettings");
        RegCloseKey(key_);
    }
    // Copies are deleted so one saved value is restored once and the handle is closed once.
    ScopedConnectionSettings(const ScopedConnectionSettings&) = delete;
    ScopedConnectionSettings& operator=(const ScopedConnectionSettings&) = delete;

private:
    HKEY key_ = nullptr;
    std::vector<BYTE> old_;
    // Tells a missing value apart from one that was present, so the destructor deletes or rewrites
    // accordingly.
    bool hadOld_ = false;
};

// Bits ORed into the blob's third DWORD; for example kDirect | kProxy is 3 and kDirect | kScript
// is 5.
constexpr DWORD kDirect = 1;
constexpr DWORD kProxy = 2;
constexpr DWORD kScript = 4;

// With the proxy bit set, the server and bypass strings come back unchanged and no script address
// is reported.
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
    // The script bit with empty proxy strings: only the script address is reported.
    ScopedConnectionSettings settings(kDirect | kScript, "", "", "http://127.0.0.1:1/proxy.pac");
    const SystemProxySettings s = systemProxySettings();
    EXPECT_EQ(s.why, "");
    EXPECT_EQ(s.autoConfigUrl, "http://127.0.0.1:1/proxy.pac");
    EXPECT_EQ(s.server, "");
}

// A script that cannot be fetched gives no answer, and says why; nothing reads as a proxy.
TEST(SystemProxyWin32, UnreachableAutoConfigScript) {
    // The script address points at port 1 on loopback, where nothing is expected to listen, so the
    // fetch fails.
    const AutoConfigProxy r =
        proxyFromAutoConfig("http://qorvel.example/", "http://127.0.0.1:1/proxy.pac", false);
    EXPECT_FALSE(r.evaluated);
    EXPECT_EQ(r.server, "");
    EXPECT_FALSE(r.why.empty());
}

// Serves one auto-config script on 127.0.0.1 to the first request that comes.
class ScriptServer {
public:
    explicit ScriptServer(std::string script) : script_(std::move(script)) {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int len = sizeof addr;
        bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(listener_, 4);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // The thread serves one connection. It reads until the blank line that ends the headers,
        // or until the peer stops sending, and ignores what was asked.
        thread_ = std::thread([this] {
            const SOCKET client = accept(listener_, nullptr, nullptr);
            if (client == INVALID_SOCKET)
                return;
            char buffer[4096];
            std::string request;
            while (request.find("\r\n\r\n") == std::string::npos) {
                const int n = recv(client, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<size_t>(n));
            }
            // An HTTP/1.0 answer with Content-Length, so the client reads exactly the script's
            // bytes.
            const std::string answer =
                "HTTP/1.0 200 OK\r\nContent-Type: application/x-ns-proxy-autoconfig\r\n"
                "Content-Length: " +
                std::to_string(script_.size()) + "\r\n\r\n" + script_;
            send(client, answer.data(), static_cast<int>(answer.size()), 0);
            closesocket(client);
        });
    }
    // The order matters. Closing the listener releases the thread before join, and WSACleanup runs
    // only after no socket is in use.
    ~ScriptServer() {
        closesocket(listener_);  // ends an accept still waiting
        thread_.join();
        WSACleanup();
    }
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/proxy.pac"; }

private:
    std::string script_;
    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    std::thread thread_;
};

// WinHTTP fetches the script and runs it for the address asked.
TEST(SystemProxyWin32, AutoConfigScriptIsRun) {
    // The test's host is not "intranet", so the script takes the PROXY branch, and the server
    // reported is the text after "PROXY ".
    ScriptServer server(
        "function FindProxyForURL(url, host) {\n"
        "  if (host == \"intranet\") return \"DIRECT\";\n"
        "  return \"PROXY 10.0.0.5:3128\";\n"
        "}\n");
    const AutoConfigProxy r = proxyFromAutoConfig("http://qorvel.example/", server.url(), false);
    // On failure, why explains what the fetch or run reported.
    EXPECT_TRUE(r.evaluated) << r.why;
    EXPECT_EQ(r.server, "10.0.0.5:3128");
}

}  // namespace
