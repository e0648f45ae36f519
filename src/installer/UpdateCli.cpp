#include "installer/UpdateCli.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "installer/DownloadRunner.h"
#include "installer/Genel.h"
#include "installer/InstallerClasses.h"
#include "installer/InstallerSettings.h"
#include "installer/ListLoad.h"
#include "installer/MirrorSource.h"
#include "installer/ProcessingRun.h"
#include "installer/ProxySetup.h"
#include "installer/RunLock.h"
#include "installer/UpdateConsole.h"
#include "platform/HttpCli.h"
#include "platform/os/StopRequest.h"

namespace {
enum class TAction { Install, Update, Download, Current, None };

const char* ActionName(TAction action) {
    switch (action) {
        case TAction::Install:
            return "install";
        case TAction::Update:
            return "update";
        case TAction::Download:
            return "download";
        case TAction::Current:
            return "current";
        case TAction::None:
            break;
    }
    return "none";
}

// The action as a person reads it, in the run's language.
QString ActionText(TAction action, const TTranslate& translate) {
    const char* text = UpdateTexts::ActionNone;
    switch (action) {
        case TAction::Install:
            text = UpdateTexts::ActionInstall;
            break;
        case TAction::Update:
            text = UpdateTexts::ActionUpdate;
            break;
        case TAction::Download:
            text = UpdateTexts::ActionDownload;
            break;
        case TAction::Current:
            text = UpdateTexts::ActionCurrent;
            break;
        case TAction::None:
            break;
    }
    return translate(QString::fromUtf8(text));
}

// Skipped three ways: not asked for, only planned (--dry-run), or the run stopped before it.
// Unattended, a cancel is only ever the run's stop: a failure.
const char* ResultName(TProductResult result) {
    switch (result) {
        case TProductResult::Done:
            return "done";
        case TProductResult::Failed:
        case TProductResult::Cancelled:
            return "failed";
        case TProductResult::Started:
            return "started";
        case TProductResult::NotChosen:
            return "notChosen";
        case TProductResult::DryRun:
            return "dryRun";
        case TProductResult::NotReached:
            break;
    }
    return "notReached";
}

QString ResultText(TProductResult result, const TTranslate& translate) {
    const char* text = UpdateTexts::ResultNotReached;
    switch (result) {
        case TProductResult::Done:
            text = UpdateTexts::ResultDone;
            break;
        case TProductResult::Failed:
        case TProductResult::Cancelled:
            text = UpdateTexts::ResultFailed;
            break;
        case TProductResult::Started:
            text = UpdateTexts::ResultStarted;
            break;
        case TProductResult::NotChosen:
            text = UpdateTexts::ResultNotChosen;
            break;
        case TProductResult::DryRun:
            text = UpdateTexts::ResultDryRun;
            break;
        case TProductResult::NotReached:
            break;
    }
    return translate(QString::fromUtf8(text));
}

// One line of the plan and, after the run, of the outcome.
struct TItem {
    TInstallerObject* Product = nullptr;  // null for a code that is not in the list
    QString Code;
    QString InstalledBefore;  // as the list load found it; the run reads the product anew
    TAction Action = TAction::None;
    bool Chosen = false;
    TProductResult Result = TProductResult::NotChosen;
    QString Error;
    QString Note;  // what a person should know besides the result
};

// What the row offers: the window's install and update states, and in download-only mode
// any product that has a package.
TAction Offered(const TInstallerObject& p, bool downloadOnly) {
    if (downloadOnly)
        return p.WebVersion.isEmpty() || p.DownloadAdres.isEmpty() ? TAction::None
                                                                   : TAction::Download;
    switch (p.RowState.Kind) {
        case TRowKind::InstallOffered:
            return TAction::Install;
        case TRowKind::UpdateOffered:
            return TAction::Update;
        default:
            return TAction::None;
    }
}

// The end of the whole run (--deadline); never expires without one.
QDeadlineTimer runDeadline(QDeadlineTimer::Forever);

bool DeadlinePassed() {
    return runDeadline.hasExpired();
}

// A signal (SIGINT, SIGTERM, SIGHUP) or the run's deadline ends the run at its next check.
bool Stopping() {
    return qorvel::os::stopRequested() || DeadlinePassed();
}

// Why a product failed, as `qorvel-update` says it.
QString ErrorOf(const TProductRecord& record, const TTranslate& translate) {
    auto say = [&](const char* text) { return translate(QString::fromUtf8(text)); };
    if (record.Stopped)
        return say(DeadlinePassed() ? UpdateTexts::DeadlinePassed : UpdateTexts::Stopped);
    if (record.SetupTimedOut)
        return say(UpdateTexts::SetupTimedOut) + "\n" + record.Message;
    return record.Message;
}

// `ran`: the run went through its products, so what they hold now was read back after it.
QByteArray JsonDocument(const QList<TItem>& items, int exitCode, const QString& error,
                        const QStringList& warnings, bool ran = false) {
    QJsonArray products;
    for (const TItem& item : items) {
        const TInstallerObject* p = item.Product;
        products.append(QJsonObject{
            {"code", PrintableText(item.Code)},
            {"name", p ? QJsonValue(PrintableText(p->ProgramAdi)) : QJsonValue()},
            {"action", ActionName(item.Action)},
            {"result", ResultName(item.Result)},
            {"installedVersion",
             p ? QJsonValue(PrintableText(item.InstalledBefore)) : QJsonValue()},
            {"versionAfter",
             p && ran ? QJsonValue(PrintableText(p->InstalledVersion)) : QJsonValue()},
            {"availableVersion", p ? TextOrNull(p->WebVersion) : QJsonValue()},
            {"error", TextOrNull(item.Error)},
            {"note", TextOrNull(item.Note)},
        });
    }
    return UpdateJson(exitCode, error, products, warnings);
}

QByteArray PlanTable(const QList<TItem>& items, const TTranslate& translate, int columns) {
    using namespace ConsoleTexts;
    QList<QStringList> rows{Headings(translate, {Code, Name, Installed, Current, Action})};
    for (const TItem& item : items) {
        if (!item.Product)
            continue;
        rows.append({Dash(item.Code), Dash(item.Product->ProgramAdi), Dash(item.InstalledBefore),
                     Dash(item.Product->WebVersion),
                     ActionText(item.Chosen ? item.Action : TAction::None, translate)});
    }
    return TextTable(rows, columns, {1});
}

// INSTALLED is the version before the run, as in the plan.
QByteArray OutcomeTable(const QList<TItem>& items, const TTranslate& translate, int columns) {
    using namespace ConsoleTexts;
    QList<QStringList> rows{
        Headings(translate, {Code, Name, Installed, Current, Action, Result, Error})};
    for (const TItem& item : items) {
        if (!item.Chosen)
            continue;
        const TInstallerObject* p = item.Product;
        rows.append({Dash(item.Code), Dash(p ? p->ProgramAdi : QString()),
                     Dash(item.InstalledBefore), Dash(p ? p->WebVersion : QString()),
                     ActionText(item.Action, translate), ResultText(item.Result, translate),
                     Dash(!item.Error.isEmpty() ? item.Error : item.Note)});
    }
    return TextTable(rows, columns, {6, 1});
}

}  // namespace

int RunUpdate(const TUpdateOptions& options, const TUpdateConsole& console) {
    TConsoleLines lines(console);
    runDeadline = options.DeadlineSeconds > 0
                      ? QDeadlineTimer(qint64(options.DeadlineSeconds) * 1000)
                      : QDeadlineTimer(QDeadlineTimer::Forever);
    QStringList warnings;  // the list load's, also in the JSON document
    // An end before the plan: the document says so with no products.
    auto early = [&](int code, const QString& error) {
        lines.Line("qorvel-update: " + error);
        if (options.Json)
            Write(console.Out, JsonDocument({}, code, error, warnings));
        return code;
    };
    // The settings, with the translation the window uses; the list load below checks that
    // both could be read.
    InstallerSettings settings;
    LoadConsoleSettings(options.List, settings);
    const TTranslate translate = settings.Translation();
    auto say = [&](const char* text) { return translate(QString::fromUtf8(text)); };

    // The install type: the stored one, or the one given, stored as the window's first run
    // stores its dialogs' answers. Nobody can be asked.
    if (!settings.LoadError().isEmpty())
        return early(ConsoleExit::ListUnavailable,
                     "cannot read the settings: " + settings.LoadError());
    // Only what was given is written: the file's other values, and defaults it never held,
    // stay as they are.
    QStringList given;
    if (options.List.InstallType) {
        settings.SetInstallType(int(*options.List.InstallType));
        given << SettingKeys::InstallType;
    }
    if (!options.Drive.isEmpty()) {
        settings.SetDrive(options.Drive);
        given << SettingKeys::Drive;
    }
    if (!options.KpIp.isEmpty()) {
        settings.SetControlPanelIp(options.KpIp);
        given << SettingKeys::ControlPanelIp;
    }
    if (options.KpPort) {
        settings.SetControlPanelPort(*options.KpPort);
        given << SettingKeys::ControlPanelPort;
    }
    const TInstallType type = settings.InstallType();
    if (type == itNone)
        return early(ConsoleExit::Usage, say(UpdateTexts::NoInstallType));
    // A client takes packages from the control panel: never from the built-in placeholder.
    if (type == itClient && options.List.InstallType && options.KpIp.isEmpty())
        return early(ConsoleExit::Usage, say(UpdateTexts::NeedKontrolPanel));

    // One processing run at a time on this machine, taken before anything is stored; a plan
    // changes nothing and needs none.
    TRunLock lock;
    if (!options.DryRun && !lock.TryLock()) {
        if (lock.HeldElsewhere())
            return early(ConsoleExit::Busy, say(RunLockTexts::Busy));
        return early(ConsoleExit::CannotLock,
                     say(RunLockTexts::CannotLock) + " " +
                         QDir::toNativeSeparators(TRunLock::DefaultFile()) + ": " +
                         lock.ErrorString());
    }
    if (!given.isEmpty() && !options.DryRun && !settings.Save(given))
        return early(ConsoleExit::ListUnavailable,
                     say(UpdateTexts::SettingsNotSaved) + " " + settings.ErrorString());

    ListSession session(settings);
    TListRequest request = ListRequestFrom(options.List);
    request.InstallType = type;
    // The reasons a fetch failed, in the language the rest of the run speaks.
    request.Translate = translate;
    request.Fetch = [&options, &translate, proxy = settings.Proxy()](
                        const QString& url, int timeoutSeconds, QString& error) {
        // A stop or the deadline ends the fetch at once, not after its silence limit.
        THttpCli http;
        UseProxySettings(http, proxy);
        http.MinSpeed = options.MinSpeed;
        http.MinSpeedWindowMs = options.MinSpeedWindowSeconds * 1000;
        QTimer stopWatch;
        stopWatch.setInterval(50);
        QObject::connect(&stopWatch, &QTimer::timeout, &http, [&http] {
            if (Stopping())
                http.Abort();
        });
        stopWatch.start();
        if (Stopping())
            return std::optional<QByteArray>();
        return FetchDocument(http, url, timeoutSeconds, error, translate);
    };
    // A plan changes no file.
    request.SaveVersionFile = !options.DryRun;
    request.KeepListIssued = !options.DryRun;
    const TLoadedList list = session.Load(request);
    warnings = list.Warnings;
    RunMirror() = list.FromMirror;
    if (!list.FromMirror.isEmpty())
        lines.Line(translate(QString::fromUtf8(MirrorReadTexts::InUse)).arg(list.FromMirror));
    for (const QString& warning : warnings)
        lines.Line("qorvel-update: warning: " + PrintableText(warning));
    if (Stopping()) {
        const QString why =
            say(DeadlinePassed() ? UpdateTexts::DeadlinePassed : UpdateTexts::Stopped);
        return early(ConsoleExit::Failed, why);
    }
    const QString catalogue = CatalogueAddress(settings.Server().WebAddress);
    RunProxy() = ProxyUsedFor(catalogue, settings.Proxy());
    if (RunProxy() != QLatin1String("direct"))
        lines.Line("qorvel-update: proxy: " + ProxyRouteText(catalogue, settings.Proxy()));
    if (!list.Error.isEmpty())
        return early(
            ProxyCredentialsFailed() ? ConsoleExit::ProxyCredentials : ConsoleExit::ListUnavailable,
            list.Error);

    // The plan: every product in list order; the chosen ones with what their rows offer.
    const bool onlyDownload = !options.DownloadDirectory.isEmpty();
    QList<TItem> items;
    for (TInstallerObject* p : list.Products) {
        TItem item{p, p->ProgramKodu, p->InstalledVersion};
        item.Action = Offered(*p, onlyDownload);
        // --all takes the rows the window ticks by itself, in either mode.
        item.Chosen =
            options.All ? p->RowState.Ticked.value_or(false) && Offered(*p, false) != TAction::None
                        : options.Codes.contains(p->ProgramKodu, Qt::CaseInsensitive);
        if (!item.Chosen) {
            item.Action = TAction::None;
        } else if (item.Action == TAction::None && p->RowState.Kind == TRowKind::Current) {
            // Named and already current: nothing to do is no failure.
            item.Action = TAction::Current;
            item.Result = TProductResult::Done;
        } else if (item.Action == TAction::None) {
            item.Result = TProductResult::Failed;
            item.Error = say(UpdateTexts::NothingOffered);
        }
        items << item;
    }
    QStringList unknown;
    for (const QString& code : options.Codes) {
        const bool known = std::any_of(items.begin(), items.end(), [&](const TItem& item) {
            return item.Product && item.Code.compare(code, Qt::CaseInsensitive) == 0;
        });
        if (!known)
            unknown << code;
    }
    if (!unknown.isEmpty()) {
        // A code the list does not know is a mistake in the command: nothing runs.
        QList<TItem> rows;
        for (const QString& code : unknown)
            rows << TItem{nullptr,
                          code,
                          QString(),
                          TAction::None,
                          true,
                          TProductResult::Failed,
                          say(UpdateTexts::NotInList)};
        const QString error =
            "unknown product code: " + PrintableText(unknown.join(QStringLiteral(", ")));
        lines.Line("qorvel-update: " + error);
        if (options.Json)
            Write(console.Out, JsonDocument(rows, ConsoleExit::Usage, error, warnings));
        return ConsoleExit::Usage;
    }
    for (const TItem& item : items)
        if (!item.Error.isEmpty())
            lines.Line(item.Code + ": " + item.Error);

    auto finish = [&](int code) {
        if (options.Json)
            Write(console.Out, JsonDocument(items, code, QString(), warnings, !options.DryRun));
        else if (!options.DryRun)
            Write(console.Out, OutcomeTable(items, translate, console.TableColumns));
        return code;
    };
    auto anyFailed = [&items] {
        return std::any_of(items.begin(), items.end(),
                           [](const TItem& item) { return item.Result == TProductResult::Failed; });
    };

    if (options.DryRun) {
        for (TItem& item : items)
            if (item.Chosen && item.Result == TProductResult::NotChosen)
                item.Result = TProductResult::DryRun;
        if (!options.Json)
            Write(console.Out, PlanTable(items, translate, console.TableColumns));
        return finish(anyFailed() ? ConsoleExit::Failed : ConsoleExit::Done);
    }
    // The chosen products that have something to do, in list order; the run puts the
    // installer's own package last.
    TRunPlan plan;
    plan.DownloadOnly = onlyDownload;
    plan.DownloadDirectory = options.DownloadDirectory;
    plan.Policy = UpdateRunPolicy(options);
    QHash<TInstallerObject*, TItem*> itemOf;
    for (TItem& item : items) {
        if (item.Chosen && item.Product && item.Action != TAction::None &&
            item.Action != TAction::Current) {
            plan.Products << item.Product;
            itemOf.insert(item.Product, &item);
        }
    }

    TRunSettings runSettings;
    runSettings.WebAddress = list.WebAddress;
    runSettings.KeysConfigured = list.KeysConfigured;
    runSettings.Proxy = settings.Proxy();
    runSettings.Mirror = settings.Server().Mirror;
    runSettings.MirrorOnly = settings.Server().MirrorOnly;
    runSettings.Drive = settings.Drive();
    runSettings.Versions = list.Versions;
    runSettings.Translate = translate;
    runSettings.Lock = &lock;
    runSettings.Host.Inform = [&lines](const QString& text) { lines.Line(text); };
    runSettings.Host.InstallerSetupStarting = [&](TInstallerObject*) {
        lines.Line(say(UpdateTexts::SelfUpdate));
    };
    runSettings.Host.StopRequested = Stopping;
    TProcessingRun run(runSettings);
    TItem* current = nullptr;
    QObject::connect(&run, &TProcessingRun::ProductStarted, [&](TInstallerObject* p) {
        current = itemOf.value(p);
        const QString installed = p->InstalledVersion.isEmpty()
                                      ? say(ConsoleTexts::NotInstalled)
                                      : PrintableText(p->InstalledVersion);
        lines.Line(QString("%1: %2 %3 -> %4 (%5)")
                       .arg(current->Code, p->ProgramAdi, installed, p->WebVersion,
                            ActionText(current->Action, translate)));
    });
    QObject::connect(&run, &TProcessingRun::StepChanged,
                     [&](TRunStep step, const QString& text, bool) {
                         lines.Step(current->Code, translate(text));
                         // What the setup prints starts on a line of its own.
                         if (step == TRunStep::Setup)
                             lines.EndRedraw();
                     });
    QObject::connect(&run, &TProcessingRun::TransferBegins,
                     [&](qint64, qint64 kept) { lines.TransferBegins(kept); });
    QObject::connect(&run, &TProcessingRun::ProgressChanged,
                     [&](int percent, qint64 received, qint64 total) {
                         lines.Progress(percent, received, total);
                     });
    // The transfer ahead gets lines of its own: the setup's output may run meanwhile.
    QHash<TInstallerObject*, int> aheadShown;  // the last quarter printed
    QObject::connect(&run, &TProcessingRun::AheadChanged,
                     [&](TInstallerObject* p, TAheadState state, int percent) {
                         const QString code = itemOf.value(p)->Code + ": ";
                         if (state == TAheadState::Waiting) {
                             lines.Line(code + say(RunTexts::NextPackageWaiting));
                             return;
                         }
                         if (state != TAheadState::Transferring && state != TAheadState::Held)
                             return;  // a failure is told at its turn
                         const int shown = std::clamp(percent, 0, 100);
                         if (aheadShown.contains(p) && aheadShown.value(p) == shown / 25)
                             return;
                         aheadShown.insert(p, shown / 25);
                         lines.Line(code + say(RunTexts::NextPackage).arg(shown));
                     });
    QObject::connect(&run, &TProcessingRun::Retrying,
                     [&](const TProductRecord& failed, int attempt, int attempts, int wait) {
                         lines.EndRedraw();
                         lines.Line(current->Code + ": " + ErrorOf(failed, translate));
                         lines.Line(QString("%1: %2 (%3/%4, %5 s)")
                                        .arg(current->Code, say(UpdateTexts::Retrying))
                                        .arg(attempt)
                                        .arg(attempts)
                                        .arg(wait));
                     });
    QObject::connect(&run, &TProcessingRun::ProductDone, [&](const TProductRecord& record) {
        lines.EndRedraw();
        current->Result = record.Result;
        current->Error.clear();
        if (record.Result == TProductResult::Failed || record.Result == TProductResult::Cancelled) {
            current->Error = ErrorOf(record, translate);
            lines.Line(current->Code + ": " + current->Error);
        }
    });
    QObject::connect(&run, &TProcessingRun::InstallerSetupStarted, [&](const TProductRecord&) {
        // Its version is installed once this program has ended.
        current->Result = TProductResult::Started;
        current->Note = say(UpdateTexts::SelfUpdateStarted);
        lines.Line(current->Code + ": " + current->Note);
    });
    for (TItem* item : itemOf)
        item->Result = TProductResult::NotReached;
    const TRunOutcome outcome = run.Run(plan);
    // Why a product was not reached, when the run says (a setup left running).
    for (const TProductRecord& record : outcome.Records) {
        TItem* item = itemOf.value(record.Product);
        if (item && record.Result == TProductResult::NotReached && !record.Message.isEmpty()) {
            item->Error = record.Message;
            lines.Line(item->Code + ": " + item->Error);
        }
    }
    if (outcome.End == TRunEnd::NotStarted)
        return early(ConsoleExit::Usage, "--download-only: no such folder: " +
                                             QDir::toNativeSeparators(options.DownloadDirectory));
    if (outcome.End == TRunEnd::Interrupted)
        lines.Line(say(DeadlinePassed() ? UpdateTexts::DeadlinePassed : UpdateTexts::Stopped));
    const int code = UpdateExitCode(outcome, anyFailed());
    // Credentials a proxy wanted and did not get have their own code: a retry cannot mend them.
    if (code == ConsoleExit::Failed && ProxyCredentialsFailed())
        return finish(ConsoleExit::ProxyCredentials);
    return finish(code);
}

TRunPolicy UpdateRunPolicy(const TUpdateOptions& options) {
    TRunPolicy policy;
    policy.StopAtFirstError = false;
    policy.InstallerLast = true;  // its setup replaces this program
    policy.Retries = options.Retries;
    policy.RetryWaitSeconds = 1;
    policy.SetupTimeoutSeconds = options.SetupTimeoutSeconds;
    policy.SilenceLimitSeconds = options.List.TimeoutSeconds;
    policy.MinSpeed = options.MinSpeed;
    policy.MinSpeedWindowSeconds = options.MinSpeedWindowSeconds;
    policy.QuickInstall = options.Quick;
    policy.LookAhead = options.Overlap;
    return policy;
}

int UpdateExitCode(const TRunOutcome& outcome, bool planFailed) {
    switch (outcome.End) {
        case TRunEnd::Busy:
            return ConsoleExit::Busy;
        case TRunEnd::CannotLock:
            return ConsoleExit::CannotLock;
        case TRunEnd::NotStarted:
            return ConsoleExit::Usage;
        case TRunEnd::Interrupted:
            return ConsoleExit::Failed;
        default:
            break;
    }
    return planFailed || outcome.AnyFailed() || outcome.AnyCancelled() ? ConsoleExit::Failed
                                                                       : ConsoleExit::Done;
}
