/*
 * Runs the mirror sync from the console and reports it. It loads the settings and builds a sync
 * host whose callbacks write through TConsoleLines, then hands both to SyncMirror. The outcome's
 * end is mapped to qorvel-update's exit code and any error goes out as a "qorvel-update: " line.
 * The items are then written as JSON or as a text table. A settings file that cannot be read ends
 * the sync before the mirror folder is touched.
 */
#include "installer/MirrorSyncConsole.h"

#include <QJsonArray>
#include <QJsonObject>

#include "installer/InstallerSettings.h"
#include "installer/MirrorSync.h"
#include "installer/UpdateConsole.h"

namespace {

// Gives the word for an action, used in both the JSON "action" field and the ACTION column. Remove
// breaks out to the final return, so every path returns a string.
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

// Gives the word for a result; NotReached falls through to the final return, so every path returns
// a string.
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

// Maps how the sync ended onto qorvel-update's exit codes. CannotLock leaves the switch and takes
// the final return, ConsoleExit::CannotLock.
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

// Builds one JSON row per item, in the order the sync produced them. UpdateJson wraps the rows
// with the exit code, the error line and the outcome's warnings.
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

// Puts the header row first, then one row per item. The CURRENT column holds Package.Version, the
// same value JSON calls "availableVersion".
QByteArray SyncTable(const QList<TMirrorItem>& items) {
    QList<QStringList> rows{{"CODE", "FILE", "CURRENT", "ACTION", "RESULT", "ERROR"}};
    for (const TMirrorItem& item : items)
        rows.append({Dash(item.Package.Code), Dash(item.Name), Dash(item.Package.Version),
                     ActionName(item.Action), ResultName(item.Result), Dash(item.Error)});
    return TextTable(rows);
}

}  // namespace

int RunMirrorSync(const TUpdateOptions& options, const TUpdateConsole& console) {
    TConsoleLines lines(console);
    TMirrorSyncOutcome outcome;
    // The settings of the machine that keeps the mirror: the maker's address, its keys, the
    // proxy, the newest list accepted. A mirror is filled from the maker, never from a mirror.
    InstallerSettings settings;
    // A settings load error ends the sync as ListUnavailable (exit 2), and SyncMirror is never
    // called.
    LoadConsoleSettings(options.List, settings);
    if (!settings.LoadError().isEmpty()) {
        outcome.End = TMirrorSyncEnd::ListUnavailable;
        outcome.Error = "cannot read the settings: " + settings.LoadError();
    } else {
        TMirrorSyncHost host;
        // The callbacks capture lines by reference; this works because SyncMirror returns before
        // lines goes out of scope.
        host.Line = [&lines](const QString& text) { lines.Line(text); };
        host.Warning = [&lines](const QString& warning) {
            lines.Line("qorvel-update: warning: " + PrintableText(warning));
        };
        host.Step = [&lines](const QString& code, const QString& step) { lines.Step(code, step); };
        host.TransferBegins = [&lines](qint64 kept) { lines.TransferBegins(kept); };
        host.Progress = [&lines](int percent, qint64 received, qint64 total) {
            lines.Progress(percent, received, total);
        };
        host.TransferEnds = [&lines] { lines.EndRedraw(); };
        // Only the timeout comes from the list options; the retry and speed limits come from the
        // update options themselves.
        const TMirrorSyncSettings sync{.Directory = options.MirrorDirectory,
                                       .TimeoutSeconds = options.List.TimeoutSeconds,
                                       .Retries = options.Retries,
                                       .MinSpeed = options.MinSpeed,
                                       .MinSpeedWindowSeconds = options.MinSpeedWindowSeconds,
                                       .DeadlineSeconds = options.DeadlineSeconds};
        outcome = SyncMirror(sync, settings, host);
    }
    const int code = ExitCode(outcome.End);
    // Usage errors get the option's name as a prefix, so the message shows which argument was
    // wrong.
    const QString error =
        outcome.End == TMirrorSyncEnd::Usage ? "--mirror: " + outcome.Error : outcome.Error;
    if (!error.isEmpty())
        lines.Line("qorvel-update: " + error);
    // JSON is written even when there are no items, so a caller always gets the exit code and
    // error. The table is skipped when it would hold only the header.
    if (options.Json)
        Write(console.Out, SyncJson(outcome, code, error));
    else if (!outcome.Items.isEmpty())
        Write(console.Out, SyncTable(outcome.Items));
    return code;
}
