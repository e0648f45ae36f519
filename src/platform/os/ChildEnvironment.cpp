/*
 * Sorts environment variable names for a started program, ignoring case by ASCII folding, and
 * strips the user-info part from proxy addresses.
 */
#include "platform/os/Ascii.h"
#include "platform/os/Process.h"

#include <algorithm>

namespace qorvel::os {

namespace {

std::string lower(std::string text) {
    for (char& c : text)
        c = ascii::toLower(c);
    return text;
}

}  // namespace

bool isCredentialVariable(const std::string& name) {
    const std::string n = lower(name);
    return n == "qorvel_proxy_user" || n == "qorvel_proxy_password";
}

bool isProxyVariable(const std::string& name) {
    const std::string n = lower(name);
    // "http_proxy" matches, but the bare "_proxy" (six characters) and "no_proxy" do not.
    return n.size() > 6 && n.ends_with("_proxy") && n != "no_proxy";
}

std::string withoutUserInfo(const std::string& address) {
    const size_t scheme = address.find("://");
    const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t end = std::min(address.find_first_of("/?#", start), address.size());
    const size_t at = address.substr(start, end - start).rfind('@');
    if (at == std::string::npos)
        return address;
    return address.substr(0, start) + address.substr(start + at + 1);
}

}  // namespace qorvel::os
