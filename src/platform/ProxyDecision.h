#pragma once

#include <QString>

// Which proxy a request takes, decided from the address and a configuration in the form
// Windows keeps it (Internet Settings): no I/O, so every rule can be tried in a table.
struct TProxyRules {
    // One proxy for every scheme ("host:port", "http://host:port") or one per scheme
    // ("http=host:port;https=host:port"); empty: direct.
    QString Server;
    // Addresses that go direct, separated by ";": host names and IP addresses with "*" and
    // "?" wildcards, optionally with a scheme ("http://intranet") or a port ("host:8080");
    // "<local>" is every name without a dot; "<-loopback>" sends loopback addresses through
    // the proxy too (they go direct otherwise).
    QString Bypass;
};

struct TProxyChoice {
    QString Proxy;  // "http://host:port"; empty: direct
    QString Error;  // the configuration was refused; the request must not go out
    bool Direct() const { return Proxy.isEmpty() && Error.isEmpty(); }
};

// The proxy for `url` under `rules`. A configuration that cannot be read (a server entry
// without a host or with a bad port, an unknown scheme, a bypass entry that is no pattern)
// is refused with the reason: it is never taken as "direct".
TProxyChoice DecideProxy(const QString& url, const TProxyRules& rules);

// Why `server` (in TProxyRules::Server's form) cannot be used; empty when it can.
// A SOCKS entry is never used: a request that it alone would carry is refused.
QString ProxyServerProblem(const QString& server);

// `text` with the user information of every address in it ("http://user:password@host",
// "user:password@host") replaced by "***": for whatever shows an address.
QString WithoutUserInfo(const QString& text);
