/*
 * Decides, for each request, whether it goes direct, goes through a proxy or is refused, and gives
 * THttpCli that decision together with this run's proxy credentials. All of it shares one static
 * TProxyState: the credentials (taken from the environment on first need unless set before), the
 * window's login prompt, whether credentials failed, the system's settings read once, and the
 * proxy lines for the run log. ProxyRouteFor takes the command line's override first, then
 * settings.ini's Proxy=, then the system's settings. UseProxySettings installs it as the client's
 * ProxyFor, so every address the client asks for is decided again. ResetProxySettings puts the
 * whole state back to its start.
 */
#include "installer/ProxySetup.h"

#include <QSet>
#include <QUrl>
#include <optional>
#include <utility>

#include "installer/Genel.h"
#include "installer/RunLog.h"
#include "platform/HttpCli.h"
#include "platform/os/SystemProxy.h"

namespace {

// Lives for the whole process through State(); only ResetProxySettings empties it.
struct TProxyState {
    std::optional<QString> User;  // nullopt: not yet read from the environment
    QString Password;
    TProxyLoginPrompt Prompt;
    // Set by a proxy-authentication failure, seen either by AskProxyCredentials or by the client's
    // OnProxyAuthFailed; only a prompt that answers with a name clears it.
    bool CredentialsFailed = false;
    // Read at most once per state, so a change to the system's proxy during a run is not seen
    // until ResetProxySettings.
    std::optional<qorvel::os::SystemProxySettings> System;
    // Every line ever queued, so a repeat is dropped even after the first one was written.
    QSet<QString> Logged;
    QStringList Pending;  // not yet in the run log
};

TProxyState& State() {
    static TProxyState state;
    return state;
}

// The environment is read only while User is unset. After SetProxyCredentials, or after a first
// read that found the variable empty, it is not read again, and the password is read only together
// with the name.
void ReadEnvironmentCredentials() {
    TProxyState& s = State();
    if (s.User)
        return;
    s.User = qEnvironmentVariable("QORVEL_PROXY_USER");
    s.Password = qEnvironmentVariable("QORVEL_PROXY_PASSWORD");
}

const qorvel::os::SystemProxySettings& SystemSettings() {
    TProxyState& s = State();
    if (!s.System)
        s.System = qorvel::os::systemProxySettings();
    return *s.System;
}

// Each line once. The log's folder is never made for it: a run that writes nothing else
// (qorvel-status, a dry run) leaves the folder as it was; the lines wait for the folder.
void LogOnce(const QString& line) {
    TProxyState& s = State();
    if (!s.Logged.contains(line)) {
        s.Logged.insert(line);
        s.Pending << line;
    }
    // Lines stay queued until the Temp folder under AppFolder() exists. The next LogOnce after it
    // appears writes all of them in order, with an empty product code.
    if (s.Pending.isEmpty() || !FolderExists(AppFolder() + QStringLiteral("Temp")))
        return;
    for (const QString& pending : std::exchange(s.Pending, {}))
        RunLog::Append(QString(), pending);
}

QString HostOf(const QString& url) {
    const QUrl parsed(url);
    return parsed.port() < 0 ? parsed.host()
                             : QStringLiteral("%1:%2").arg(parsed.host()).arg(parsed.port());
}

TProxyRoute FromSystem(const QString& url) {
    const qorvel::os::SystemProxySettings& system = SystemSettings();
    TProxyRoute route;
    route.Source = QString::fromStdString(system.source);
    if (!system.note.empty())
        LogOnce(RunLog::Text("vekil sunucu: sistemin ayarları kayıt defteri olmadan okundu: %1",
                             {QString::fromStdString(system.note)}));
    // When the settings cannot be read, the route carries an error, so the request is refused
    // rather than sent direct; a note alone does not stop their use.
    if (!system.why.empty()) {
        route.Choice.Error = RunLog::Text("sistemin vekil sunucu ayarları okunamıyor: %1",
                                          {QString::fromStdString(system.why)});
        return route;
    }
    TProxyRules rules{QString::fromStdString(system.server), QString::fromStdString(system.bypass)};
    // A configuration script or auto-detection is evaluated for this very URL. When it gives no
    // answer, the fixed server and bypass stay in force, and an empty server then means direct.
    if (!system.autoConfigUrl.empty() || system.autoDetect) {
        const qorvel::os::AutoConfigProxy script = qorvel::os::proxyFromAutoConfig(
            url.toStdString(), system.autoConfigUrl, system.autoDetect);
        if (script.evaluated) {
            rules = {QString::fromStdString(script.server), QString::fromStdString(script.bypass)};
            route.Source += RunLog::Text(", otomatik yapılandırma betiği");
        } else {
            LogOnce(RunLog::Text(
                "vekil sunucu: %1; %2",
                {QString::fromStdString(script.why),
                 RunLog::Text(rules.Server.isEmpty() ? "doğrudan bağlanılıyor"
                                                     : "sabit vekil sunucu kullanılıyor")}));
        }
    }
    route.Choice = DecideProxy(url, rules);
    return route;
}

}  // namespace

QString ProxyOptionProblem(const QString& value) {
    const QString v = value.trimmed();
    if (v.isEmpty())
        return QStringLiteral("--proxy takes a proxy address (host:port) or \"direct\"");
    if (v.compare(QLatin1String("direct"), Qt::CaseInsensitive) == 0)
        return {};
    const QString problem = ProxyServerProblem(v);
    return problem.isEmpty() ? QString() : QStringLiteral("--proxy: ") + problem;
}

// Replaces whatever the environment gave. An empty user makes HaveProxyCredentials false and
// leaves proxy.User empty for later requests.
void SetProxyCredentials(const QString& user, const QString& password) {
    State().User = user;
    State().Password = password;
}

// True only with a non-empty name; a password alone does not count.
bool HaveProxyCredentials() {
    ReadEnvironmentCredentials();
    return !State().User->isEmpty();
}

void SetProxyLoginPrompt(TProxyLoginPrompt prompt) {
    State().Prompt = std::move(prompt);
}

// Only a proxy-authentication failure counts, and it marks the run's credentials as failed. Only a
// prompt that answers true with a non-empty name stores the answer and clears the mark, so no
// prompt, a decline or an empty name all leave ProxyCredentialsFailed true.
bool AskProxyCredentials(const THttpCli& http) {
    if (http.Failure != THttpFailure::ProxyAuth)
        return false;
    TProxyState& s = State();
    s.CredentialsFailed = true;
    if (!s.Prompt)
        return false;
    QString user;
    QString password;
    if (!s.Prompt(http.ProxyUsed, http.ProxyCredentialsSent, user, password) || user.isEmpty())
        return false;
    SetProxyCredentials(user, password);
    s.CredentialsFailed = false;
    return true;
}

bool ProxyCredentialsFailed() {
    return State().CredentialsFailed;
}

TProxyRoute ProxyRouteFor(const QString& url, const TProxyConfig& config) {
    const QString direct = QStringLiteral("direct");
    const QString override = config.Override.trimmed();
    TProxyRoute route;
    // A non-empty --proxy wins over everything. "direct" in any case gives an empty Choice, which
    // means direct, yet keeps the command line as Source; any other value is decided with
    // settings.ini's bypass list.
    if (!override.isEmpty()) {
        route.Source = RunLog::Text("komut satırı");
        if (override.compare(direct, Qt::CaseInsensitive) != 0)
            route.Choice = DecideProxy(url, {override, config.Bypass});
        return route;
    }
    const QString configured = config.Proxy.trimmed();
    // Proxy=direct gives an empty route with an empty Source, while an empty Proxy= counts as
    // "system".
    if (configured.compare(direct, Qt::CaseInsensitive) == 0)
        return route;
    if (configured.isEmpty() ||
        configured.compare(QLatin1String("system"), Qt::CaseInsensitive) == 0)
        return FromSystem(url);
    route.Source = QStringLiteral("settings.ini");
    route.Choice = DecideProxy(url, {configured, config.Bypass});
    return route;
}

QString ProxyUsedFor(const QString& url, const TProxyConfig& config) {
    const TProxyRoute route = ProxyRouteFor(url, config);
    if (!route.Choice.Error.isEmpty())
        return QStringLiteral("refused");  // nothing was sent, neither direct nor through it
    return route.Choice.Proxy.isEmpty() ? QStringLiteral("direct") : route.Choice.Proxy;
}

QString ProxyRouteText(const QString& url, const TProxyConfig& config) {
    const TProxyRoute route = ProxyRouteFor(url, config);
    if (!route.Choice.Error.isEmpty())
        return QStringLiteral("refused (%1)").arg(route.Choice.Error);
    if (route.Choice.Proxy.isEmpty())
        return QStringLiteral("direct");
    return QStringLiteral("%1 (%2)").arg(route.Choice.Proxy, route.Source);
}

void UseProxySettings(THttpCli& http, const TProxyConfig& config) {
    // Whoever sent the request (the list, a package, the sync): the run ends with the
    // credentials' own reason, which a retry cannot mend.
    http.OnProxyAuthFailed = [](THttpCli*) { State().CredentialsFailed = true; };
    // config is copied into the function, so the client keeps its rules after the caller's config
    // is gone. Each call works out the route again, so a system configuration script is evaluated
    // for every address.
    http.ProxyFor = [config](const QString& url) {
        const TProxyRoute route = ProxyRouteFor(url, config);
        THttpProxy proxy;
        proxy.Url = route.Choice.Proxy;
        proxy.Error = route.Choice.Error;
        if (!proxy.Error.isEmpty()) {
            LogOnce(RunLog::Text("vekil sunucu ayarı reddedildi: %1", {proxy.Error}));
        } else if (!proxy.Url.isEmpty()) {
            // Credentials are read at each call, so a name the prompt gave after a refusal is sent
            // with the retried request.
            ReadEnvironmentCredentials();
            proxy.User = *State().User;
            proxy.Password = State().Password;
            // Never the password: only whether there is a name.
            LogOnce(RunLog::Text(
                "%3 için vekil sunucu %1 (%2)%4",
                {proxy.Url, route.Source, HostOf(url),
                 proxy.User.isEmpty() ? QString()
                                      : RunLog::Text(", kullanıcı: %1", {proxy.User})}));
        }
        return proxy;
    };
}

void ResetProxySettings() {
    // Replaces the whole state, including the cached system settings and the lines already logged
    // or still pending, so queued lines are dropped.
    State() = TProxyState{};
}
