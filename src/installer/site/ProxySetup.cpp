/*
 * Decides for each http request whether it goes direct or through a proxy, and which one. The
 * command line comes first, then settings.ini, then the system's settings, where an auto-config
 * script's answer replaces the fixed ones. One shared TProxyState caches the system settings and
 * the proxy credentials, whether those credentials were refused, and a deduplicated log.
 * UseProxySettings binds that state into an THttpCli's callbacks, so every request from that
 * client shares it.
 */
#include "installer/site/ProxySetup.h"

#include <QSet>
#include <QUrl>
#include <optional>
#include <utility>

#include "installer/base/Genel.h"
#include "installer/base/RunLog.h"
#include "platform/HttpCli.h"
#include "platform/os/SystemProxy.h"

TProxyState::TProxyState() = default;
TProxyState::~TProxyState() = default;

// FUser stays unset until first asked for. After that, neither the environment nor anything but
// SetCredentials changes the pair, so a prompted answer is not overwritten.
void TProxyState::ReadEnvironmentCredentials() {
    if (FUser)
        return;
    FUser = qEnvironmentVariable("QORVEL_PROXY_USER");
    FPassword = qEnvironmentVariable("QORVEL_PROXY_PASSWORD");
}

void TProxyState::SetCredentials(const QString& user, const QString& password) {
    FUser = user;
    FPassword = password;
}

bool TProxyState::HaveCredentials() {
    return !User().isEmpty();
}

QString TProxyState::User() {
    ReadEnvironmentCredentials();
    return *FUser;
}

QString TProxyState::Password() {
    ReadEnvironmentCredentials();
    return FPassword;
}

// Reacts only to a proxy-authentication failure. Without a prompt, or when the user declines or
// gives no name, the failed flag stays set and false is returned; otherwise the new pair is stored
// and the flag cleared.
bool TProxyState::AskCredentials(const THttpCli& http) {
    if (http.Failure != THttpFailure::ProxyAuth)
        return false;
    FCredentialsFailed = true;
    if (!FPrompt)
        return false;
    QString user;
    QString password;
    if (!FPrompt(http.ProxyUsed, http.ProxyCredentialsSent, user, password) || user.isEmpty())
        return false;
    SetCredentials(user, password);
    FCredentialsFailed = false;
    return true;
}

// The system's proxy settings are read once per state and reused for every later URL.
const qorvel::os::SystemProxySettings& TProxyState::SystemSettings() {
    if (!FSystem)
        FSystem =
            std::make_unique<qorvel::os::SystemProxySettings>(qorvel::os::systemProxySettings());
    return *FSystem;
}

// The log's folder is never made for it: a run that writes nothing else (qorvel-status, a
// dry run) leaves the folder as it was.
void TProxyState::LogOnce(const QString& line) {
    // A line already logged or queued is dropped; a new one waits in FPending.
    if (!FLogged.contains(line)) {
        FLogged.insert(line);
        FPending << line;
    }
    // Queued lines are flushed in order only once the Temp folder exists; until then they stay
    // pending for a later call.
    if (FPending.isEmpty() || !FolderExists(AppFolder() + QStringLiteral("Temp")))
        return;
    for (const QString& pending : std::exchange(FPending, {}))
        RunLog::Append(QString(), pending);
}

namespace {

// The state a request without a session's takes: its own.
std::shared_ptr<TProxyState> StateOf(const TProxyConfig& config) {
    // A fresh state per call means no cached system settings and no log deduplication across
    // calls.
    return config.State ? config.State : std::make_shared<TProxyState>();
}

QString HostOf(const QString& url) {
    const QUrl parsed(url);
    // A URL with an explicit port 8080 gives host:8080; without one, just the host.
    return parsed.port() < 0 ? parsed.host()
                             : QStringLiteral("%1:%2").arg(parsed.host()).arg(parsed.port());
}

TProxyRoute FromSystem(const QString& url, TProxyState& state) {
    const qorvel::os::SystemProxySettings& system = state.SystemSettings();
    TProxyRoute route;
    route.Source = QString::fromStdString(system.source);
    if (!system.note.empty())
        state.LogOnce(
            RunLog::Text("vekil sunucu: sistemin ayarları kayıt defteri olmadan okundu: %1",
                         {QString::fromStdString(system.note)}));
    // An unreadable system setting becomes an error, so the request is refused rather than
    // silently sent direct.
    if (!system.why.empty()) {
        route.Choice.Error = RunLog::Text("sistemin vekil sunucu ayarları okunamıyor: %1",
                                          {QString::fromStdString(system.why)});
        return route;
    }
    TProxyRules rules{QString::fromStdString(system.server), QString::fromStdString(system.bypass)};
    if (!system.autoConfigUrl.empty() || system.autoDetect) {
        const qorvel::os::AutoConfigProxy script = qorvel::os::proxyFromAutoConfig(
            url.toStdString(), system.autoConfigUrl, system.autoDetect);
        // When the script cannot be evaluated, the fixed server and bypass stay. For example, a
        // fixed server plus a failing script logs "sabit vekil sunucu kullanılıyor" and uses the
        // fixed server.
        if (script.evaluated) {
            rules = {QString::fromStdString(script.server), QString::fromStdString(script.bypass)};
            route.Source += RunLog::Text(", otomatik yapılandırma betiği");
        } else {
            state.LogOnce(RunLog::Text(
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

// An empty value is an error, "direct" in any case is accepted, and anything else must pass as a
// proxy server address.
QString ProxyOptionProblem(const QString& value) {
    const QString v = value.trimmed();
    if (v.isEmpty())
        return QStringLiteral("--proxy takes a proxy address (host:port) or \"direct\"");
    if (v.compare(QLatin1String("direct"), Qt::CaseInsensitive) == 0)
        return {};
    const QString problem = ProxyServerProblem(v);
    return problem.isEmpty() ? QString() : QStringLiteral("--proxy: ") + problem;
}

TProxyRoute ProxyRouteFor(const QString& url, const TProxyConfig& config) {
    const QString direct = QStringLiteral("direct");
    const QString override = config.Override.trimmed();
    TProxyRoute route;
    if (!override.isEmpty()) {
        route.Source = RunLog::Text("komut satırı");
        // An override of "direct" keeps the empty choice, meaning no proxy, yet still names the
        // command line as its source.
        if (override.compare(direct, Qt::CaseInsensitive) != 0)
            route.Choice = DecideProxy(url, {override, config.Bypass});
        return route;
    }
    const QString configured = config.Proxy.trimmed();
    if (configured.compare(direct, Qt::CaseInsensitive) == 0)
        return route;
    // An empty Proxy setting means the same as "system"; the system's own bypass list is used
    // then, not config.Bypass.
    if (configured.isEmpty() ||
        configured.compare(QLatin1String("system"), Qt::CaseInsensitive) == 0)
        return FromSystem(url, *StateOf(config));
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

void UseProxySettings(THttpCli& http, const TProxyConfig& given) {
    TProxyConfig config = given;
    // One state is shared by both callbacks below and by every request of this client.
    config.State = StateOf(given);
    // Whoever sent the request (the list, a package, the sync): the run ends with the
    // credentials' own reason, which a retry cannot mend.
    http.OnProxyAuthFailed = [state = config.State](THttpCli*) { state->SetCredentialsFailed(); };
    // Runs per request URL, so a bypassed host goes direct while others use the proxy.
    http.ProxyFor = [config](const QString& url) {
        TProxyState& state = *config.State;
        const TProxyRoute route = ProxyRouteFor(url, config);
        THttpProxy proxy;
        proxy.Url = route.Choice.Proxy;
        proxy.Error = route.Choice.Error;
        if (!proxy.Error.isEmpty()) {
            state.LogOnce(RunLog::Text("vekil sunucu ayarı reddedildi: %1", {proxy.Error}));
        } else if (!proxy.Url.isEmpty()) {
            // Credentials are attached only when a proxy is actually used.
            proxy.User = state.User();
            proxy.Password = state.Password();
            // Never the password: only whether there is a name.
            state.LogOnce(RunLog::Text(
                "%3 için vekil sunucu %1 (%2)%4",
                {proxy.Url, route.Source, HostOf(url),
                 proxy.User.isEmpty() ? QString()
                                      : RunLog::Text(", kullanıcı: %1", {proxy.User})}));
        }
        return proxy;
    };
}
