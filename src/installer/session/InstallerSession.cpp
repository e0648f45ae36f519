/*
 * Ties the typed settings, the proxy state, the list load, the run plan and the run lock into one
 * session. The constructor shares one proxy state with the settings and sends the run log through
 * the session's translation until destruction. Load fills FList; Plan turns it into plan lines,
 * and RunSettings passes its published versions on. Run then executes a plan and writes each
 * product's result back into the plan's lines. Fetches and runs poll Stopping, which joins an
 * outside stop function with the deadline. Lock is optional before Run, and a lock already held is
 * handed to the run through RunSettings.
 */
#include "installer/session/InstallerSession.h"

#include <QDir>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <algorithm>

#include "installer/base/RunLog.h"
#include "installer/list/InstallerClasses.h"
#include "installer/list/ListLoad.h"
#include "installer/run/RunLock.h"
#include "installer/session/InstallerSettings.h"
#include "installer/site/ProxySetup.h"
#include "platform/HttpCli.h"
#include "platform/os/StopRequest.h"

// In download-only mode a product qualifies by having both a web version and a download address,
// whatever its row state. Otherwise only install-offered and update-offered rows map to an action,
// and every other row kind gives None.
TPlanAction Offered(const TInstallerObject& p, bool downloadOnly) {
    if (downloadOnly)
        return p.WebVersion.isEmpty() || p.DownloadAdres.isEmpty() ? TPlanAction::None
                                                                   : TPlanAction::Download;
    switch (p.RowState.Kind) {
        case TRowKind::InstallOffered:
            return TPlanAction::Install;
        case TRowKind::UpdateOffered:
            return TPlanAction::Update;
        default:
            return TPlanAction::None;
    }
}

TInstallerSession::TInstallerSession(QObject* owner)
    : QObject(owner),
      FSettings(new InstallerSettings(this)),
      FProxy(std::make_shared<TProxyState>()),
      FStopRequested([] { return qorvel::os::stopRequested(); }) {
    // Settings and session now hold the same TProxyState object, so the settings' Proxy() config
    // and the session's Proxy() see the same credentials and proxy answers.
    FSettings->SetProxyState(FProxy);
    // Every line the run log gets while this session lives speaks its language.
    RunLog::SetTranslate(FSettings->Translation());
}

TInstallerSession::~TInstallerSession() {
    // The translation refers to the settings object, which is freed along with the session, so the
    // log must stop calling it first.
    RunLog::SetTranslate({});
}

TProxyState& TInstallerSession::Proxy() const {
    return *FProxy;
}

TTranslate TInstallerSession::Translation() const {
    return FSettings->Translation();
}

QString TInstallerSession::Say(const char* text) const {
    return FSettings->Translate(QString::fromUtf8(text));
}

void TInstallerSession::SetDeadline(int seconds) {
    // A positive value starts a fresh limit counted from now; for example, 90 gives 90000 ms. Zero
    // or a negative value removes any limit. The qint64 cast keeps a large second count from
    // overflowing int when multiplied by 1000.
    FDeadline = seconds > 0 ? QDeadlineTimer(qint64(seconds) * 1000)
                            : QDeadlineTimer(QDeadlineTimer::Forever);
}

bool TInstallerSession::Stopping() const {
    // An empty stop function counts as no request; the deadline is checked either way.
    return (FStopRequested && FStopRequested()) || DeadlinePassed();
}

QString TInstallerSession::StopText() const {
    // When both a stop and the deadline hold, the deadline's wording is chosen.
    return Say(DeadlinePassed() ? SessionTexts::DeadlinePassed : RunTexts::Stopped);
}

void TInstallerSession::SetFetchFloor(int minSpeed, int windowSeconds) {
    FMinSpeed = minSpeed;
    FMinSpeedWindowSeconds = windowSeconds;
}

std::optional<QByteArray> TInstallerSession::Fetch(const QString& url, int timeoutSeconds,
                                                   QString& error) {
    THttpCli http;
    UseProxySettings(http, FSettings->Proxy());
    // A negative floor leaves THttpCli's own minimum-speed settings alone. Example:
    // SetFetchFloor(1000, 30) gives MinSpeed 1000 and a 30000 ms window.
    if (FMinSpeed >= 0) {
        http.MinSpeed = FMinSpeed;
        http.MinSpeedWindowMs = FMinSpeedWindowSeconds * 1000;
    }
    // A stop or the deadline ends the fetch at once, not after its silence limit.
    QTimer stopWatch;
    // Polls every 50 ms. The timer is a local, so it and its connection end when this call
    // returns.
    stopWatch.setInterval(50);
    QObject::connect(&stopWatch, &QTimer::timeout, &http, [this, &http] {
        if (Stopping())
            http.Abort();
    });
    stopWatch.start();
    // A stop already pending returns no document without sending a request, and `error` is left as
    // it was.
    if (Stopping())
        return std::nullopt;
    return FetchDocument(
        http, url, timeoutSeconds, error, Translation(),
        [proxy = FProxy.get()](const THttpCli& client) { return proxy->AskCredentials(client); });
}

const TLoadedList& TInstallerSession::Load(TListRequest request, THttpCli* http) {
    // The previous list is dropped first, so List() reads empty while the load runs.
    FList = TLoadedList{};
    // The ListSession exists only for this call; its three signals are forwarded as the session's
    // own.
    ListSession session(*FSettings, http);
    connect(&session, &ListSession::ProductsMade, this, &TInstallerSession::ProductsMade);
    connect(&session, &ListSession::VersionsArrived, this, &TInstallerSession::VersionsArrived);
    connect(&session, &ListSession::ListIssuedNotKept, this, &TInstallerSession::ListIssuedNotKept);
    // Without a window's client or a fetch of its own, the request fetches through Fetch, which
    // honours the stop and the deadline.
    if (!http && !request.Fetch)
        request.Fetch = [this](const QString& url, int timeoutSeconds, QString& error) {
            return Fetch(url, timeoutSeconds, error);
        };
    // The reasons a fetch failed, in the language the rest of the run speaks.
    if (!request.Translate)
        request.Translate = Translation();
    // Lets CancelLoad reach the local ListSession while Load is still running; it is cleared again
    // before a normal return.
    FLoading = &session;
    // A window that owns the session may be freed while a fetch keeps the event loop going.
    const QPointer<TInstallerSession> alive(this);
    TLoadedList list = session.Load(request);
    // If the session was destroyed during the load, no member may be touched. A static list marked
    // Cancelled is built once and returned by reference instead, so the reference stays valid.
    if (!alive) {
        static const TLoadedList gone = [] {
            TLoadedList cancelled;
            cancelled.Failure = TListFailure::Cancelled;
            return cancelled;
        }();
        return gone;
    }
    FLoading = nullptr;
    FList = std::move(list);
    // Records which proxy route the catalogue address took, for ProxyInUse().
    FProxyInUse =
        ProxyUsedFor(CatalogueAddress(FSettings->Server().WebAddress), FSettings->Proxy());
    return FList;
}

void TInstallerSession::CancelLoad() {
    if (FLoading)
        FLoading->Cancel();
}

QString TInstallerSession::ProxyRouteText() const {
    return ::ProxyRouteText(CatalogueAddress(FSettings->Server().WebAddress), FSettings->Proxy());
}

bool TInstallerSession::ProxyWantsCredentials() const {
    return FProxy->CredentialsFailed();
}

TSessionLock TInstallerSession::Lock() {
    // Asking again while the lock is held returns Held without a new attempt.
    if (FLock && FLock->Held())
        return TSessionLock::Held;
    // Each attempt makes a new TRunLock and drops it on failure, so RunSettings never hands an
    // unheld lock to a run.
    FLock = std::make_unique<TRunLock>();
    if (FLock->TryLock()) {
        FLockError.clear();
        return TSessionLock::Held;
    }
    // Busy means another holder has the lock. Any other failure is reported with the lock file's
    // path in native separators and the lock's own error text.
    const bool busy = FLock->HeldElsewhere();
    FLockError = busy ? Say(RunLockTexts::Busy)
                      : Say(RunLockTexts::CannotLock) + " " +
                            QDir::toNativeSeparators(TRunLock::DefaultFile()) + ": " +
                            FLock->ErrorString();
    FLock.reset();
    return busy ? TSessionLock::Busy : TSessionLock::CannotLock;
}

TRunPlan TInstallerSession::Plan(const TRunSelection& selection) const {
    using TKind = TRunSelection::TKind;
    TRunPlan plan;
    plan.DownloadOnly = selection.DownloadOnly;
    plan.DownloadDirectory = selection.DownloadDirectory;
    plan.Policy = selection.Policy;
    for (TInstallerObject* p : FList.Products) {
        // Each line starts with the action the row offers in the chosen mode.
        TPlanLine line{p, p->ProgramKodu, p->InstalledVersion, Offered(*p, selection.DownloadOnly)};
        switch (selection.Kind) {
            // Ticked copies each product's own box and keeps the offered action as it is, even
            // None, skipping the checks below.
            case TKind::Ticked:
                // A hidden or disabled box counts as it stands; the run decides the rest.
                line.Chosen = p->Chosen();
                if (line.Chosen)
                    plan.Products << p;
                plan.Lines << line;
                continue;
            case TKind::AllOffered:
                // The rows the window ticks by itself, in either mode.
                line.Chosen =
                    p->RowState.Ticked.value_or(false) && Offered(*p, false) != TPlanAction::None;
                break;
            case TKind::Codes:
                // Example: the code "abc" picks a product whose code is "ABC".
                line.Chosen = selection.Codes.contains(p->ProgramKodu, Qt::CaseInsensitive);
                break;
        }
        // Unchosen lines stay in the plan with no action. A chosen current row is Done, and a
        // chosen row with nothing offered fails. Only the remaining rows go into Products.
        if (!line.Chosen) {
            line.Action = TPlanAction::None;
        } else if (line.Action == TPlanAction::None && p->RowState.Kind == TRowKind::Current) {
            // Named and already current: nothing to do is no failure.
            line.Action = TPlanAction::Current;
            line.Result = TProductResult::Done;
        } else if (line.Action == TPlanAction::None) {
            line.Result = TProductResult::Failed;
            line.Error = Say(SessionTexts::NothingOffered);
        } else {
            plan.Products << p;
        }
        plan.Lines << line;
    }
    // Only named codes can be unknown: each code that no line matched becomes a failed line in
    // Unknown. A code named twice gives two such lines, since Unknown itself is not searched.
    if (selection.Kind != TKind::Codes)
        return plan;
    for (const QString& code : selection.Codes) {
        const bool known = std::any_of(plan.Lines.begin(), plan.Lines.end(), [&](const auto& l) {
            return l.Code.compare(code, Qt::CaseInsensitive) == 0;
        });
        if (!known)
            plan.Unknown << TPlanLine{.Code = code,
                                      .Chosen = true,
                                      .Result = TProductResult::Failed,
                                      .Error = Say(SessionTexts::NotInList)};
    }
    return plan;
}

TRunSettings TInstallerSession::RunSettings(const TRunHost& host) const {
    const qorvel::ServerConfig& server = FSettings->Server();
    TRunSettings settings;
    settings.WebAddress = server.WebAddress;
    settings.KeysConfigured = server.ListsSigned();
    settings.Proxy = FSettings->Proxy();
    settings.Mirror = server.Mirror;
    settings.MirrorOnly = server.MirrorOnly;
    settings.Drive = FSettings->Drive();
    // Only a list that was accepted gives published hashes.
    if (FList.Failure == TListFailure::None)
        settings.Versions = FList.Versions;
    settings.Translate = Translation();
    // Held already when a front end had to take it before storing its settings.
    settings.Lock = FLock && FLock->Held() ? FLock.get() : nullptr;
    settings.Host = host;
    // The default stop check holds only a guarded pointer, so a run that outlives the session
    // reads false instead of calling a freed object.
    if (!settings.Host.StopRequested)
        settings.Host.StopRequested = [self = QPointer<const TInstallerSession>(this)] {
            return self && self->Stopping();
        };
    return settings;
}

QString TInstallerSession::FailureText(const TProductRecord& record) const {
    // A stop outranks a timeout. A timeout puts the translated notice above the record's own
    // message, on its own line.
    if (record.Stopped)
        return StopText();
    if (record.SetupTimedOut)
        return Say(SessionTexts::SetupTimedOut) + "\n" + record.Message;
    return record.Message;
}

TRunOutcome TInstallerSession::Run(TRunPlan& plan, const TRunHost& host,
                                   const std::function<void(TProcessingRun&)>& watch) {
    TProcessingRun run(RunSettings(host));
    // Planned products start as NotReached, so a product the run never reports on keeps that
    // result.
    for (TInstallerObject* p : plan.Products)
        if (TPlanLine* line = plan.LineOf(p))
            line->Result = TProductResult::NotReached;
    // The lines are brought up to date before any watcher hears of it.
    connect(&run, &TProcessingRun::ProductDone, this, [this, &plan](const TProductRecord& record) {
        TPlanLine* line = plan.LineOf(record.Product);
        if (!line)
            return;
        // Each report replaces the line's result. Only Failed and Cancelled get an error text; any
        // other result clears an earlier one.
        line->Result = record.Result;
        line->Error.clear();
        if (record.Result == TProductResult::Failed || record.Result == TProductResult::Cancelled)
            line->Error = FailureText(record);
    });
    connect(&run, &TProcessingRun::InstallerSetupStarted, this,
            [this, &plan](const TProductRecord& record) {
                // Its version is installed once this program has ended.
                if (TPlanLine* line = plan.LineOf(record.Product)) {
                    line->Result = TProductResult::Started;
                    line->Note = Say(SessionTexts::SelfUpdateStarted);
                }
            });
    if (watch)
        watch(run);
    // The handlers above write into `plan` during this call through a captured reference, so the
    // plan must outlive it.
    TRunOutcome outcome = run.Run(plan);
    // Why a product was not reached, when the run says (a setup left running).
    for (const TProductRecord& record : outcome.Records) {
        TPlanLine* line = plan.LineOf(record.Product);
        // Only NotReached records that carry a message change a line; others keep what the
        // handlers wrote.
        if (line && record.Result == TProductResult::NotReached && !record.Message.isEmpty())
            line->Error = record.Message;
    }
    return outcome;
}

TMirrorSyncOutcome TInstallerSession::SyncMirror(const TMirrorSyncSettings& options,
                                                 const TMirrorSyncHost& host) {
    // A zero or negative sync deadline keeps whatever deadline the session already has instead of
    // clearing it.
    if (options.DeadlineSeconds > 0)
        SetDeadline(options.DeadlineSeconds);
    // The floor is always applied, so a negative MinSpeed restores the client's default for every
    // later fetch of this session.
    SetFetchFloor(options.MinSpeed, options.MinSpeedWindowSeconds);
    return ::SyncMirror(
        options, *FSettings, host,
        [this](const QString& url, int timeoutSeconds, QString& error) {
            return Fetch(url, timeoutSeconds, error);
        },
        [this] { return Stopping(); });
}
