/*
 * Runs the mirror sync from the command line and reports what it did. RunMirrorSync loads the
 * console settings into a fresh session. When those settings could not be read, it ends as
 * ListUnavailable. Otherwise it connects the session's sync callbacks to the reporter's lines and
 * calls SyncMirror. ExitCode turns the outcome's end into an exit code, and any error is said
 * once. Then SyncJson or SyncTable writes the items to the console's output. ActionName and
 * ResultName give the fixed JSON words, while ActionText and ResultText give the translated words
 * a person reads in the table.
 */
#include "installer/console/MirrorSyncConsole.h"

#include <QJsonArray>
#include <QJsonObject>

#include "installer/console/UpdateConsole.h"
#include "installer/console/UpdateReporter.h"
#include "installer/session/InstallerSession.h"
#include "installer/session/InstallerSettings.h"
#include "installer/session/MirrorSync.h"

namespace {

// Remove breaks out of the switch, so the return after it serves Remove and also any value the
// cases do not list.
const char* ActionName(TMirrorAction action) {
    switch (action) {
        case TMirrorAction::Download:
            return "download";
        case TMirrorAction::Current:
            return "current";
        case TMirrorAction::LeaveOut:
            return "leaveOut";
        case TMirrorAction::Remove:
            break;
    }
    return "remove";
}

// NotReached shares the return after the switch, so an unlisted value also reads as "notReached".
const char* ResultName(TMirrorResult result) {
    switch (result) {
        case TMirrorResult::Done:
            return "done";
        case TMirrorResult::Failed:
            return "failed";
        case TMirrorResult::Refused:
            return "refused";
        case TMirrorResult::NotReached:
            break;
    }
    return "notReached";
}

// The table's words for a person, in the run's language.
QString ActionText(TMirrorAction action, const TTranslate& translate) {
    // Download and Current reuse the update program's words; only the two sync-only actions take
    // theirs from MirrorConsoleTexts.
    switch (action) {
        case TMirrorAction::Download:
            return translate(QString::fromUtf8(UpdateTexts::ActionDownload));
        case TMirrorAction::Current:
            return translate(QString::fromUtf8(UpdateTexts::ActionCurrent));
        case TMirrorAction::LeaveOut:
            return translate(QString::fromUtf8(MirrorConsoleTexts::LeaveOut));
        case TMirrorAction::Remove:
            break;
    }
    return translate(QString::fromUtf8(MirrorConsoleTexts::Remove));
}

// Refused is the only result worded by MirrorConsoleTexts; the other results share the update
// program's words.
QString ResultText(TMirrorResult result, const TTranslate& translate) {
    switch (result) {
        case TMirrorResult::Done:
            return translate(QString::fromUtf8(UpdateTexts::ResultDone));
        case TMirrorResult::Failed:
            return translate(QString::fromUtf8(UpdateTexts::ResultFailed));
        case TMirrorResult::Refused:
            return translate(QString::fromUtf8(MirrorConsoleTexts::Refused));
        case TMirrorResult::NotReached:
            break;
    }
    return translate(QString::fromUtf8(UpdateTexts::ResultNotReached));
}

// CannotLock is reached through the return after the switch, as is any value the cases do not
// list.
int ExitCode(TMirrorSyncEnd end) {
    switch (end) {
        case TMirrorSyncEnd::Synced:
            return ConsoleExit::Done;
        case TMirrorSyncEnd::Failed:
            return ConsoleExit::Failed;
        case TMirrorSyncEnd::ListUnavailable:
            return ConsoleExit::ListUnavailable;
        case TMirrorSyncEnd::Usage:
            return ConsoleExit::Usage;
        case TMirrorSyncEnd::Busy:
            return ConsoleExit::Busy;
        case TMirrorSyncEnd::CannotLock:
            break;
    }
    return ConsoleExit::CannotLock;
}

// Builds one object per item, in outcome order, with fixed English keys and the action and result
// under their JSON names. UpdateJson then wraps the rows with the exit code, the error and the
// sync's warnings.
QByteArray SyncJson(const TMirrorSyncOutcome& outcome, int exitCode, const QString& error) {
    QJsonArray rows;
    for (const TMirrorItem& item : outcome.Items)
        rows.append(QJsonObject{
            {"code", TextOrNull(item.Package.Code)},
            {"file", TextOrNull(item.Name)},
            {"action", ActionName(item.Action)},
            {"result", ResultName(item.Result)},
            {"availableVersion", TextOrNull(item.Package.Version)},
            {"bytes", item.Bytes},
            {"error", TextOrNull(item.Error)},
        });
    return UpdateJson(exitCode, error, rows, outcome.Warnings);
}

// The third column holds the package's available version under the Current heading. TextTable gets
// no width, so the table is as wide as its widest cells and no cell is cut.
QByteArray SyncTable(const QList<TMirrorItem>& items, const TTranslate& translate) {
    using namespace ConsoleTexts;
    QList<QStringList> rows{
        Headings(translate, {Code, MirrorConsoleTexts::File, Current, Action, Result, Error})};
    for (const TMirrorItem& item : items)
        rows.append({Dash(item.Package.Code), Dash(item.Name), Dash(item.Package.Version),
                     ActionText(item.Action, translate), ResultText(item.Result, translate),
                     Dash(item.Error)});
    return TextTable(rows);
}

}  // namespace

int RunMirrorSync(const TUpdateOptions& options, const TUpdateConsole& console) {
    // The settings of the machine that keeps the mirror: the maker's address, its keys, the
    // proxy and its credentials, the newest list accepted. A mirror is filled from the maker,
    // never from a mirror source.
    TInstallerSession session;
    // The settings are loaded before the reporter is built, so a load error found below is
    // reported through that same reporter.
    LoadConsoleSettings(options.List, session.Settings());
    TUpdateReporter report(console, session, QStringLiteral("qorvel-update"), options.Json);
    TMirrorSyncOutcome outcome;
    // When the settings are unreadable, no sync runs and the outcome has no items. Only the error
    // follows, plus the JSON document when JSON was asked for.
    if (!session.Settings().LoadError().isEmpty()) {
        outcome.End = TMirrorSyncEnd::ListUnavailable;
        outcome.Error =
            session.Say(UpdateTexts::SettingsUnreadable).arg(session.Settings().LoadError());
    } else {
        TConsoleLines& lines = report.Lines();
        TMirrorSyncHost host;
        // The callbacks capture lines and report by reference; both live until this function
        // returns, which covers the whole SyncMirror call.
        host.Line = [&lines](const QString& text) { lines.Line(text); };
        host.Warning = [&report](const QString& warning) { report.Warn({warning}); };
        host.Step = [&lines](const QString& code, const QString& step) { lines.Step(code, step); };
        host.TransferBegins = [&lines](qint64 kept) { lines.TransferBegins(kept); };
        host.Progress = [&lines](int percent, qint64 received, qint64 total) {
            lines.Progress(percent, received, total);
        };
        host.TransferEnds = [&lines] { lines.EndRedraw(); };
        // The silence timeout comes from the list options; retries, speed floor and deadline come
        // from the update options.
        const TMirrorSyncSettings sync{.Directory = options.MirrorDirectory,
                                       .TimeoutSeconds = options.List.TimeoutSeconds,
                                       .Retries = options.Retries,
                                       .MinSpeed = options.MinSpeed,
                                       .MinSpeedWindowSeconds = options.MinSpeedWindowSeconds,
                                       .DeadlineSeconds = options.DeadlineSeconds};
        outcome = session.SyncMirror(sync, host);
    }
    const int code = ExitCode(outcome.End);
    const QString error =
        outcome.End == TMirrorSyncEnd::Usage ? "--mirror: " + outcome.Error : outcome.Error;
    if (!error.isEmpty())
        report.Say(error);
    // In JSON mode the document is written even with no items; the table is left out when there
    // are none.
    if (options.Json)
        Write(console.Out, SyncJson(outcome, code, error));
    else if (!outcome.Items.isEmpty())
        Write(console.Out, SyncTable(outcome.Items, session.Translation()));
    return code;
}
