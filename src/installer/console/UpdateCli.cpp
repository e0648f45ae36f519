/*
 * Runs the update program from the command line: it reads the settings, prepares the machine,
 * loads the list, plans the chosen products, and then runs the plan or only reports it. RunUpdate
 * first calls PrepareMachine, which stores values given on the command line once the session's
 * lock is held. It then calls session.Load, session.Plan and session.Run in that order. Whenever a
 * step ends the run, it returns early through the reporter with an exit code. UpdateRunPolicy
 * turns the options into the run's retry, timeout and speed rules, and UpdateExitCode folds the
 * run's end and the plan's failures into the final code.
 */
#include "installer/console/UpdateCli.h"

#include <QDir>

#include "installer/run/ProcessingRun.h"
#include "installer/session/InstallerSession.h"
#include "installer/session/InstallerSettings.h"
#include "installer/site/MirrorSource.h"

namespace {

// The values given for this machine (install type, drive, control panel), set on the
// settings; the keys that were given, for a save of only those.
QStringList GiveSettings(const TUpdateOptions& options, InstallerSettings& settings) {
    // Each value is applied only when given, and its key is collected so that Save writes just
    // those keys. For example, giving only a drive yields a one-key list.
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
    return given;
}

// The settings and the machine before the list: the values given stored (the machine's lock
// taken first; a plan changes nothing and needs none). An exit code when the run ends here.
std::optional<int> PrepareMachine(const TUpdateOptions& options, TInstallerSession& session,
                                  TUpdateReporter& report) {
    InstallerSettings& settings = session.Settings();
    auto say = [&session](const char* text) { return session.Say(text); };
    // Unreadable settings stop the run here, before anything is set or stored.
    if (!settings.LoadError().isEmpty())
        return report.Early(ConsoleExit::ListUnavailable,
                            say(UpdateTexts::SettingsUnreadable).arg(settings.LoadError()));
    // Stored as the window's first run stores its dialogs' answers: nobody can be asked.
    const QStringList given = GiveSettings(options, settings);
    // The type is read after GiveSettings, so a type given on the command line overrides the
    // stored one.
    const TInstallType type = settings.InstallType();
    if (type == itNone)
        return report.Early(ConsoleExit::Usage, say(UpdateTexts::NoInstallType));
    // A client takes packages from the control panel: never from the built-in placeholder.
    if (type == itClient && options.List.InstallType && options.KpIp.isEmpty())
        return report.Early(ConsoleExit::Usage, say(UpdateTexts::NeedKontrolPanel));
    // A dry run returns before the lock, so given values are set in memory but never saved.
    if (options.DryRun)
        return std::nullopt;
    const TSessionLock lock = session.Lock();
    // A Busy lock and any other failed lock end with different exit codes, with the session's own
    // message.
    if (lock != TSessionLock::Held)
        return report.Early(
            lock == TSessionLock::Busy ? ConsoleExit::Busy : ConsoleExit::CannotLock,
            session.LockError());
    // Save is skipped when nothing was given. A failed save ends the run as ListUnavailable with
    // the settings' error text appended.
    if (!given.isEmpty() && !settings.Save(given))
        return report.Early(ConsoleExit::ListUnavailable,
                            say(UpdateTexts::SettingsNotSaved) + " " + settings.ErrorString());
    return std::nullopt;
}

}  // namespace

int RunUpdate(const TUpdateOptions& options, const TUpdateConsole& console) {
    TInstallerSession session;
    // The deadline and the speed floor are set on the session before any fetch starts.
    session.SetDeadline(options.DeadlineSeconds);
    session.SetFetchFloor(options.MinSpeed, options.MinSpeedWindowSeconds);
    LoadConsoleSettings(options.List, session.Settings());
    TUpdateReporter report(console, session, QStringLiteral("qorvel-update"), options.Json);
    auto say = [&session](const char* text) { return session.Say(text); };
    if (const std::optional<int> ended = PrepareMachine(options, session, report))
        return *ended;

    TListRequest request = ListRequestFrom(options.List);
    // The type comes from the settings rather than the options, so a type stored earlier counts as
    // well as one just given.
    request.InstallType = session.Settings().InstallType();
    request.SaveVersionFile = !options.DryRun;  // a plan changes no file
    request.KeepListIssued = !options.DryRun;
    const TLoadedList& list = session.Load(request);
    if (!list.FromMirror.isEmpty())
        report.Lines().Line(say(MirrorReadTexts::InUse).arg(list.FromMirror));
    report.Warn(list.Warnings);
    // A stop request during the load ends the run as Failed with the session's stop text.
    if (session.Stopping())
        return report.Early(ConsoleExit::Failed, session.StopText());
    // The proxy route is said before the failure check, so it appears even when the load then
    // fails.
    if (session.ProxyInUse() != QLatin1String("direct"))
        report.Say(say(UpdateTexts::Proxy) + ": " + session.ProxyRouteText());
    if (list.Failure != TListFailure::None)
        return report.Early(list.Failure == TListFailure::ProxyCredentials
                                ? ConsoleExit::ProxyCredentials
                                : ConsoleExit::ListUnavailable,
                            list.Error);

    // With All set, every offered product is chosen whatever Codes holds. A non-empty download
    // directory makes the run download only.
    TRunSelection selection{
        .Kind = options.All ? TRunSelection::TKind::AllOffered : TRunSelection::TKind::Codes,
        .Codes = options.Codes,
        .DownloadOnly = !options.DownloadDirectory.isEmpty(),
        .DownloadDirectory = options.DownloadDirectory,
        .Policy = UpdateRunPolicy(options)};
    TRunPlan plan = session.Plan(selection);
    // A code the list does not know is a mistake in the command: nothing runs.
    if (!plan.Unknown.isEmpty()) {
        QStringList codes;
        for (const TPlanLine& line : plan.Unknown)
            codes << line.Code;
        return report.Finish(ConsoleExit::Usage, plan.Unknown, false,
                             say(UpdateTexts::UnknownCodes).arg(PrintableText(codes.join(", "))));
    }
    // A line with a planning error is only reported here; it does not stop the run.
    for (const TPlanLine& line : plan.Lines)
        if (!line.Error.isEmpty())
            report.Lines().Line(line.Code + ": " + line.Error);
    if (options.DryRun) {
        // Only chosen lines still marked NotChosen become DryRun, so a result set during planning
        // is kept.
        for (TPlanLine& line : plan.Lines)
            if (line.Chosen && line.Result == TProductResult::NotChosen)
                line.Result = TProductResult::DryRun;
        report.Plan(plan);
        // A dry run ends as Failed when any plan line failed, and as Done otherwise.
        return report.Finish(plan.AnyLineFailed() ? ConsoleExit::Failed : ConsoleExit::Done,
                             plan.Lines, false);
    }

    TRunHost host;
    host.Inform = [&report](const QString& text) { report.Lines().Line(text); };
    host.InstallerSetupStarting = [&](TInstallerObject*) {
        report.Lines().Line(say(UpdateTexts::SelfUpdate));
    };
    // Watch receives the run and the same plan, so progress is reported against the plan lines
    // that Finish later prints.
    const TRunOutcome outcome =
        session.Run(plan, host, [&](TProcessingRun& run) { report.Watch(run, plan); });
    // NotStarted is reported as a missing download folder, shown with the platform's separators.
    if (outcome.End == TRunEnd::NotStarted)
        return report.Early(ConsoleExit::Usage,
                            say(UpdateTexts::NoSuchFolder)
                                .arg(QDir::toNativeSeparators(options.DownloadDirectory)));
    if (outcome.End == TRunEnd::Interrupted)
        report.Lines().Line(session.StopText());
    // Only a Failed code is rechecked for proxy credentials, so Busy, CannotLock and Usage keep
    // their codes.
    const int code = UpdateExitCode(outcome, plan.AnyLineFailed());
    // Credentials a proxy wanted and did not get have their own code: a retry cannot mend them.
    if (code == ConsoleExit::Failed && session.ProxyWantsCredentials())
        return report.Finish(ConsoleExit::ProxyCredentials, plan.Lines, true);
    return report.Finish(code, plan.Lines, true);
}

// StopAtFirstError is off, so one failing product does not stop the rest. The retry wait is fixed
// at 1 second, and the list's fetch timeout doubles as the silence limit.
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

// Busy, CannotLock, NotStarted and Interrupted map straight to codes. Any other end gives Failed
// when the plan, or any product of the run, failed or was cancelled, and Done otherwise.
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
