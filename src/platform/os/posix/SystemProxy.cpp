// The stand-in reads the user's Internet Settings from the registry file, where regedit's
// export keeps them under HKEY_CURRENT_USER, and falls back on the environment as Unix
// programs use it.
#include "platform/os/SystemProxy.h"

#include <cstdlib>
#include <optional>
#include <sstream>

#include "platform/os/Files.h"
#include "platform/os/System.h"
#include "platform/os/posix/RegFile.h"

namespace qorvel::os {

namespace {

constexpr std::uintmax_t kMaxRegistryFile = 64 * 1024 * 1024;

// A dword value as regedit writes it ("dword:00000001").
std::optional<unsigned long> dwordOf(const regfile::Value* value) {
    if (value == nullptr || value->isString || value->data.rfind("dword:", 0) != 0)
        return std::nullopt;
    try {
        return std::stoul(value->data.substr(6), nullptr, 16);
    } catch (...) {
        return std::nullopt;
    }
}

std::string env(const char* lower, const char* upper) {
    for (const char* name : {lower, upper}) {
        if (name == nullptr)
            continue;
        if (const char* v = std::getenv(name); v != nullptr && *v != '\0')
            return v;
    }
    return {};
}

// no_proxy's entries (a name covers its subdomains, ".corp" only them) in Windows' form.
std::string bypassFromNoProxy(const std::string& noProxy) {
    std::string out;
    std::stringstream in(noProxy);
    std::string entry;
    auto add = [&out](const std::string& pattern) {
        if (!out.empty())
            out += ';';
        out += pattern;
    };
    while (std::getline(in, entry, ',')) {
        const auto first = entry.find_first_not_of(" \t");
        const auto last = entry.find_last_not_of(" \t");
        if (first == std::string::npos)
            continue;
        entry = entry.substr(first, last - first + 1);
        if (entry == "*") {
            add("*");
        } else if (entry[0] == '[' || entry.find(':') != entry.rfind(':')) {
            add(entry);  // an IPv6 address has no subdomains
        } else if (entry[0] == '.') {
            add("*" + entry);
        } else {
            add(entry);
            add("*." + entry);
        }
    }
    return out;
}

}  // namespace

SystemProxySettings systemProxySettings() {
    SystemProxySettings settings;
    const FileRead read = readRegularFile(registryFile(), kMaxRegistryFile);
    // A registry that cannot be read is reported by whatever reads it for its own values;
    // here it says nothing about a proxy, and the environment is asked.
    std::optional<regfile::Document> doc;
    if (read.state == FileRead::State::Refused) {
        settings.note = "the registry file " + read.why;
    } else if (read.state == FileRead::State::Read) {
        std::string reason;
        doc = regfile::parse(read.bytes, &reason);
        if (!doc)
            settings.note =
                "the registry file " + registryFile().string() + " is damaged (" + reason + ")";
    }
    if (doc) {
        if (const regfile::Key* key = doc->find(kInternetSettingsKey)) {
            const auto enabled = dwordOf(key->find("ProxyEnable"));
            const auto stringOf = [key](const char* name) {
                const regfile::Value* v = key->find(name);
                return v ? regfile::stringOf(*v).value_or(std::string()) : std::string();
            };
            settings.autoConfigUrl = stringOf("AutoConfigURL");
            settings.autoDetect = dwordOf(key->find("AutoDetect")).value_or(0) != 0;
            if (enabled.value_or(0) != 0) {
                settings.server = stringOf("ProxyServer");
                settings.bypass = stringOf("ProxyOverride");
            }
            if (enabled || !settings.autoConfigUrl.empty() || settings.autoDetect) {
                settings.source = "Internet Settings";
                return settings;
            }
        }
    }
    const std::string http = env("http_proxy", nullptr);  // never HTTP_PROXY: a CGI header
    const std::string https = env("https_proxy", "HTTPS_PROXY");
    if (http.empty() && https.empty())
        return settings;
    settings.source = "environment";
    if (!http.empty())
        settings.server = "http=" + http;
    if (!https.empty())
        settings.server += (settings.server.empty() ? "https=" : ";https=") + https;
    settings.bypass = bypassFromNoProxy(env("no_proxy", "NO_PROXY"));
    return settings;
}

AutoConfigProxy proxyFromAutoConfig(const std::string&, const std::string& autoConfigUrl,
                                    bool autoDetect) {
    AutoConfigProxy result;
    result.why = autoConfigUrl.empty() && autoDetect
                     ? "the stand-in does not search the network for an auto-config script"
                     : "the stand-in does not run the auto-config script " + autoConfigUrl;
    return result;
}

}  // namespace qorvel::os
