#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "installer/list/InstallerClasses.h"
#include "installer/run/ProcessingRun.h"
#include "installer/run/RunPlan.h"
#include "installer/session/ListSession.h"
#include "installer/session/MirrorSync.h"

class InstallerSettings;
class THttpCli;
class TProxyState;
class TRunLock;

// The session's own texts, before translation.
namespace SessionTexts {
inline constexpr char NotInList[] = "Bu kod listede yok.";
inline constexpr char NothingOffered[] = "Bu program için yapılacak bir işlem yok.";
inline constexpr char DeadlinePassed[] = "İşlem için verilen süre doldu.";
inline constexpr char SetupTimedOut[] = "Kurulum programı süresi içinde bitmedi.";
inline constexpr char SelfUpdateStarted[] =
    "Qorvel Installer programının yeni kurulumu başlatıldı; yeni sürümü bir sonraki "
    "çalıştırmada görünür.";
}  // namespace SessionTexts

// What a front end chooses: the window's ticks, everything the window would tick by itself,
// or named codes; in either mode.
struct TRunSelection {
    enum class TKind { Ticked, AllOffered, Codes };
    TKind Kind = TKind::Ticked;
    QStringList Codes;  // TKind::Codes, compared case-blind
    bool DownloadOnly = false;
    QString DownloadDirectory;  // download-only: empty asks the run's host for one
    TRunPolicy Policy;
};

enum class TSessionLock { Held, Busy, CannotLock };

// One installer session: the typed settings with their language, the proxy state of the
// run, the loaded list with its mirror source and proxy, the run's stop and deadline, and the
// machine's run lock. The window, qorvel-status, qorvel-update and the mirror sync only
// choose and watch; the order of things and their rules live here.
class TInstallerSession : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(TInstallerSession)

public:
    explicit TInstallerSession(QObject* owner = nullptr);
    ~TInstallerSession() override;

    InstallerSettings& Settings() const { return *FSettings; }
    TProxyState& Proxy() const;
    TTranslate Translation() const;
    QString Say(const char* text) const;

    // The whole run's limit (0: none) and what else stops it (a signal); both end a fetch at
    // once and the run at its next check.
    void SetDeadline(int seconds);
    void SetStopRequested(std::function<bool()> stop) { FStopRequested = std::move(stop); }
    bool Stopping() const;
    bool DeadlinePassed() const { return FDeadline.hasExpired(); }
    // Why the run stopped, in its language.
    QString StopText() const;
    // The speed floor of the session's own fetches; below 0: the client's default.
    void SetFetchFloor(int minSpeed, int windowSeconds);

    // The list load; the document fetches go through `http` when given (a window's, that
    // closing it ends), else through the session's stop-aware client, unless the request
    // brings its own fetch.
    const TLoadedList& Load(TListRequest request, THttpCli* http = nullptr);
    // Ends the load under way (its fetch at once).
    void CancelLoad();
    bool Loading() const { return FLoading != nullptr; }
    const TLoadedList& List() const { return FList; }
    // The mirror source the documents came from; empty: the maker's server.
    QString MirrorSourceInUse() const { return FList.FromMirror; }
    // The proxy the load took to the web server ("direct", "refused"); empty before a load.
    QString ProxyInUse() const { return FProxyInUse; }
    // "http://host:port (settings.ini)" or "direct".
    QString ProxyRouteText() const;
    // A proxy wanted credentials it did not get, or refused them, in this session.
    bool ProxyWantsCredentials() const;

    // The machine's run lock, for a front end that must hold it before it stores anything;
    // Run takes it by itself otherwise. LockError() says why it was not taken.
    TSessionLock Lock();
    QString LockError() const { return FLockError; }

    // Which products, in which mode: the plan's lines follow the rules of what a row offers.
    TRunPlan Plan(const TRunSelection& selection) const;
    // What a run takes besides its plan, with `host` answering its questions.
    TRunSettings RunSettings(const TRunHost& host) const;
    // Runs the plan's products on a TProcessingRun; `watch` connects to it before it starts.
    // The plan's lines get their results.
    TRunOutcome Run(TRunPlan& plan, const TRunHost& host,
                    const std::function<void(TProcessingRun&)>& watch = {});
    // Why a product failed, as the session says it.
    QString FailureText(const TProductRecord& record) const;

    // A mirror sync from the maker's server with the session's settings and proxy state.
    TMirrorSyncOutcome SyncMirror(const TMirrorSyncSettings& options, const TMirrorSyncHost& host);

signals:
    void ProductsMade(const QList<TInstallerObject*>& products, const QString& registryError);
    void VersionsArrived();
    void ListIssuedNotKept(const QString& reason);

private:
    std::optional<QByteArray> Fetch(const QString& url, int timeoutSeconds, QString& error);

    InstallerSettings* FSettings;
    std::shared_ptr<TProxyState> FProxy;
    TLoadedList FList;
    QString FProxyInUse;
    ListSession* FLoading = nullptr;
    QDeadlineTimer FDeadline{QDeadlineTimer::Forever};
    std::function<bool()> FStopRequested;
    int FMinSpeed = -1;
    int FMinSpeedWindowSeconds = 60;
    std::unique_ptr<TRunLock> FLock;
    QString FLockError;
};

// What a row offers: the window's install and update states, and in download-only mode any
// product that has a package.
TPlanAction Offered(const TInstallerObject& product, bool downloadOnly);
