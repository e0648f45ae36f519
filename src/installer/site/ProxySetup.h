#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "platform/ProxyDecision.h"

class THttpCli;
namespace qorvel::os {
struct SystemProxySettings;
}
class TProxyState;

// Where each request's proxy comes from, first match wins: the command line's --proxy, then
// settings.ini [Server] Proxy= (a proxy, "direct" or "system", the default), then the
// system's settings (the user's Internet Settings; on the stand-in, then the environment).
// Without any of them every request goes direct, as it always did.

// What decides the route of a request: --proxy for this run ("direct" or a proxy; empty:
// none given), then settings.ini's [Server] Proxy= and ProxyBypass=.
// `State`: the credentials and what was asked of this run (the session's); none: a state of
// the request's own, with the environment's credentials.
struct TProxyConfig {
    QString Override;
    QString Proxy;
    QString Bypass;
    std::shared_ptr<TProxyState> State;
};

// Why a --proxy value cannot be used; empty when it can.
QString ProxyOptionProblem(const QString& value);

// The window's question after a proxy asked for credentials: true with a name and a
// password to try, false when the user declines. `refused`: the last ones were refused.
using TProxyLoginPrompt =
    std::function<bool(const QString& proxy, bool refused, QString& user, QString& password)>;

// The proxy's side of one run: the credentials, kept in memory only (never written or
// logged; initially QORVEL_PROXY_USER and QORVEL_PROXY_PASSWORD of the environment), the
// question that asks for them, whether a proxy wanted credentials it did not get, the
// system's settings once read, and the run log's proxy lines already written.
class TProxyState {
public:
    TProxyState();
    ~TProxyState();
    TProxyState(const TProxyState&) = delete;
    TProxyState& operator=(const TProxyState&) = delete;

    void SetCredentials(const QString& user, const QString& password);
    bool HaveCredentials();
    QString User();
    QString Password();
    void SetLoginPrompt(TProxyLoginPrompt prompt) { FPrompt = std::move(prompt); }
    // After a request through `http` failed for want of credentials: asks the prompt (when
    // one is set) and keeps its answer. True when the request is worth sending again.
    bool AskCredentials(const THttpCli& http);
    // Whether a proxy has asked for credentials that it did not get or refused, in this run.
    bool CredentialsFailed() const { return FCredentialsFailed; }
    void SetCredentialsFailed() { FCredentialsFailed = true; }

    const qorvel::os::SystemProxySettings& SystemSettings();
    // Each line once; the lines wait until the run log's folder exists.
    void LogOnce(const QString& line);

private:
    void ReadEnvironmentCredentials();

    std::optional<QString> FUser;  // nullopt: not yet read from the environment
    QString FPassword;
    TProxyLoginPrompt FPrompt;
    bool FCredentialsFailed = false;
    std::unique_ptr<qorvel::os::SystemProxySettings> FSystem;
    QSet<QString> FLogged;
    QStringList FPending;  // not yet in the run log
};

struct TProxyRoute {
    TProxyChoice Choice;
    QString Source;  // "command line", "settings.ini", the system's source; empty: direct
};
// The route of a request to `url` under `config` (a system's setting read into its state).
TProxyRoute ProxyRouteFor(const QString& url, const TProxyConfig& config);
// "http://host:port (settings.ini)" or "direct", for the console and the run log.
QString ProxyRouteText(const QString& url, const TProxyConfig& config);
// Just the proxy's address, "direct", or "refused" when the setting cannot be used.
QString ProxyUsedFor(const QString& url, const TProxyConfig& config);

// Gives `http` the route of every address it asks (each redirection too) under `config`, with
// the credentials of this run; the run log names each proxy the first time it is chosen.
void UseProxySettings(THttpCli& http, const TProxyConfig& config);
