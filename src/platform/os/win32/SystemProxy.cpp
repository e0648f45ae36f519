/*
 * Reads the current user's Internet Settings proxy configuration through WinHTTP, and separately
 * asks WinHTTP to evaluate an auto-config script for one URL. The autoConfigUrl and autoDetect
 * that systemProxySettings returns are the inputs proxyFromAutoConfig expects. Every string
 * WinHTTP hands back is converted and released by take.
 */
#include "platform/os/SystemProxy.h"

#include <windows.h>
#include <winhttp.h>

#include "platform/os/win32/Wide.h"

namespace qorvel::os {

namespace {

// Takes a string WinHTTP allocated and frees it.
std::string take(LPWSTR text) {
    if (text == nullptr)
        return {};
    std::string out = win32::narrow(text);
    // WinHTTP allocates these strings with GlobalAlloc, so they must be released with GlobalFree.
    GlobalFree(text);
    return out;
}

}  // namespace

SystemProxySettings systemProxySettings() {
    SystemProxySettings settings;
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) {
        const DWORD error = GetLastError();
        // No settings at all for this user (a service account, a fresh profile): direct.
        if (error == ERROR_FILE_NOT_FOUND)
            return settings;
        settings.why = "the Internet Settings cannot be read: " + win32::errorText(error);
        return settings;
    }
    settings.autoDetect = config.fAutoDetect != FALSE;
    settings.autoConfigUrl = take(config.lpszAutoConfigUrl);
    settings.server = take(config.lpszProxy);
    settings.bypass = take(config.lpszProxyBypass);
    // source stays empty when nothing is configured, which the result reports as a direct
    // connection.
    if (!settings.server.empty() || !settings.autoConfigUrl.empty() || settings.autoDetect)
        settings.source = "Internet Settings";
    return settings;
}

AutoConfigProxy proxyFromAutoConfig(const std::string& url, const std::string& autoConfigUrl,
                                    bool autoDetect) {
    AutoConfigProxy result;
    // The session itself uses no proxy, so the script download and the lookup go direct.
    HINTERNET session = WinHttpOpen(L"Qorvel Installer", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                    WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (session == nullptr) {
        result.why = "WinHTTP cannot be opened: " + win32::errorText(GetLastError());
        return result;
    }
    const std::wstring scriptUrl = win32::wide(autoConfigUrl);
    WINHTTP_AUTOPROXY_OPTIONS options{};
    // An explicit script URL wins over auto-detection when both are set. Neither leaves dwFlags at
    // 0, which is reported below without calling WinHTTP.
    if (!autoConfigUrl.empty()) {
        options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = scriptUrl.c_str();
    } else if (autoDetect) {
        options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    // Lets WinHTTP answer a logon challenge from the server that hosts the script.
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info{};
    const std::wstring target = win32::wide(url);
    if (options.dwFlags == 0) {
        result.why = "no auto-config script is configured";
    } else if (WinHttpGetProxyForUrl(session, target.c_str(), &options, &info)) {
        result.evaluated = true;
        result.server = take(info.lpszProxy);
        result.bypass = take(info.lpszProxyBypass);
        // A direct answer clears the server, so evaluated with an empty server means no proxy for
        // this URL.
        if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY)
            result.server.clear();
    } else {
        result.why = "the auto-config script gave no answer: " + win32::errorText(GetLastError());
    }
    // The session is closed on every path once it has been opened.
    WinHttpCloseHandle(session);
    return result;
}

}  // namespace qorvel::os
