#pragma once

#include <QString>
#include <functional>

#include "platform/ProxyDecision.h"

class THttpCli;

// Where each request's proxy comes from, first match wins: the command line's --proxy, then
// settings.ini [Server] Proxy= (a proxy, "direct" or "system", the default), then the
// system's settings (the user's Internet Settings; on the stand-in, then the environment).
// Without any of them every request goes direct, as it always did.

// What decides the route of a request: --proxy for this run ("direct" or a proxy; empty:
// none given), then settings.ini's [Server] Proxy= and ProxyBypass=.
struct TProxyConfig {
    QString Override;
    QString Proxy;
    QString Bypass;
};

// Why a --proxy value cannot be used; empty when it can.
QString ProxyOptionProblem(const QString& value);

// Credentials for the proxy, for this run only: kept in memory, never written or logged.
// Initially QORVEL_PROXY_USER and QORVEL_PROXY_PASSWORD of the environment.
void SetProxyCredentials(const QString& user, const QString& password);
bool HaveProxyCredentials();

// The window's question after a proxy asked for credentials: true with a name and a
// password to try, false when the user declines. `refused`: the last ones were refused.
using TProxyLoginPrompt =
    std::function<bool(const QString& proxy, bool refused, QString& user, QString& password)>;
void SetProxyLoginPrompt(TProxyLoginPrompt prompt);
// After a request through `http` failed for want of credentials: asks the prompt (when one
// is set) and keeps its answer. True when the request is worth sending again.
bool AskProxyCredentials(const THttpCli& http);
// Whether a proxy has asked for credentials that it did not get or refused, in this run.
bool ProxyCredentialsFailed();

struct TProxyRoute {
    TProxyChoice Choice;
    QString Source;  // "command line", "settings.ini", the system's source; empty: direct
};
// The route of a request to `url` under `config`.
TProxyRoute ProxyRouteFor(const QString& url, const TProxyConfig& config);
// "http://host:port (settings.ini)" or "direct", for the console and the run log.
QString ProxyRouteText(const QString& url, const TProxyConfig& config);
// Just the proxy's address, "direct", or "refused" when the setting cannot be used.
QString ProxyUsedFor(const QString& url, const TProxyConfig& config);

// Gives `http` the route of every address it asks (each redirection too) under `config`, with
// the credentials of this run; the run log names each proxy the first time it is chosen.
void UseProxySettings(THttpCli& http, const TProxyConfig& config);

// Tests: forgets the credentials, the prompt and what was read of the system.
void ResetProxySettings();
