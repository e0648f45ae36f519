#pragma once

#include <string>

namespace qorvel::os {

// The current user's proxy settings, as every Windows program on the machine reads them
// (Internet Settings). The server and bypass texts keep Windows' form: "host:port" or
// "http=host:port;https=host:port", and a ";"-separated bypass list.
struct SystemProxySettings {
    // Where the values come from ("Internet Settings", "environment"); empty when nothing
    // configures a proxy.
    std::string source;
    std::string server;  // empty: no fixed proxy
    std::string bypass;
    std::string autoConfigUrl;  // an auto-config script (PAC) to ask
    bool autoDetect = false;    // the network is to be searched for a script (WPAD)
    std::string why;            // the settings could not be read; nothing else is set
    std::string note;           // something was passed over on the way (for the run log)
};

// Windows: WinHttpGetIEProxyConfigForCurrentUser. The stand-in: the same values of
// HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings in the
// registry file (ProxyEnable, ProxyServer, ProxyOverride, AutoConfigURL, AutoDetect); where
// that key says nothing, the environment (http_proxy, https_proxy, no_proxy).
SystemProxySettings systemProxySettings();

// The proxy an auto-config script gives for one address.
struct AutoConfigProxy {
    bool evaluated = false;  // false: no script was run; `why` says why
    std::string server;      // empty: direct
    std::string bypass;
    std::string why;
};

// Windows: WinHttpGetProxyForUrl with the script's address (or WPAD for `autoDetect`).
// The stand-in runs no script: it says so, and the caller goes direct.
AutoConfigProxy proxyFromAutoConfig(const std::string& url, const std::string& autoConfigUrl,
                                    bool autoDetect);

inline constexpr char kInternetSettingsKey[] =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

}  // namespace qorvel::os
