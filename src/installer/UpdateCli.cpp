#include "installer/UpdateCli.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "installer/DownloadRunner.h"
#include "installer/Genel.h"
#include "installer/InstallerClasses.h"
#include "installer/ListLoad.h"
#include "installer/MirrorSource.h"
#include "installer/RunLock.h"
#include "installer/SelfUpdate.h"
#include "installer/UpdateConsole.h"
#include "platform/HttpCli.h"
#include "platform/os/StopRequest.h"
#include "ztlib/FileSearch.h"
#include "ztlib/ZtStorage.h"

namespace {
enum class TAction { Install, Update, Download, Current, None };
// Skipped three ways: not asked for, only planned (--dry-run), or the run stopped before it.
enum class TResult { Done, Failed, Started, NotChosen, DryRun, NotReached };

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

const char* ResultName(TResult result) {
    switch (result) {
        case TResult::Done:
            return "done";
        case TResult::Failed:
            return "failed";
        case TResult::Started:
            return "started";
        case TResult::NotChosen:
            return "notChosen";
        case TResult::DryRun:
            return "dryRun";
        case TResult::NotReached:
            break;
    }
    return "notReached";
}

// One line of the plan and, after the run, of the outcome.
struct TItem {
    TInstallerObject* Product = nullptr;  // null for a code that is not in the list
    QString Code;
    TAction Action = TAction::None;
    bool Chosen = false;
    TResult Result = TResult::NotChosen;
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

bool IsInstaller(const TInstallerObject& p) {
    return ProgramFamily(p.ProgramKodu) == QLatin1String("QIS");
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

// Waits while the event loop runs; false when a stop was requested meanwhile.
bool Pause(int seconds) {
    const QDeadlineTimer deadline(qint64(seconds) * 1000);
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(100);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (deadline.hasExpired() || Stopping())
            loop.quit();
    });
    tick.start();
    loop.exec();
    return !Stopping();
}

struct TRunContext {
    const TUpdateOptions& Options;
    const TLoadedList& List;
    QString Drive;
    std::function<QString(const QString&)> Translate;
    TConsoleLines& Console;
};

// One product through the window's runner, tried again after a failed transfer as asked.
// Returns whether the installer's own package is ready.
bool RunProduct(TItem& item, const TRunContext& c) {
    TInstallerObject* p = item.Product;
    const bool onlyDownload = !c.Options.DownloadDirectory.isEmpty();
    for (int attempt = 0;; ++attempt) {
        TDownloadRunner runner;
        runner.InstallerObject = p;
        runner.OnlyDownload = onlyDownload;
        runner.DownloadDirectory = c.Options.DownloadDirectory;
        runner.WebAddress = WebServer().WebAddress;
        runner.Drive = c.Drive;
        runner.Versions = c.List.Versions;
        runner.QuickInstall = [quick = c.Options.Quick] { return quick; };
        runner.TranslateText = c.Translate;
        runner.CountDownload = attempt == 0;  // the counter hears of a product once per run
        runner.HttpCliDownload->SilenceLimitMs = c.Options.List.TimeoutSeconds * 1000;
        runner.HttpCliDownload->MinSpeed = c.Options.MinSpeed;
        runner.HttpCliDownload->MinSpeedWindowMs = c.Options.MinSpeedWindowSeconds * 1000;
        QDeadlineTimer setupDeadline;
        bool setupTimedOut = false;
        runner.SetupWaitAllowed = [&] {
            setupTimedOut = setupDeadline.hasExpired();
            return !setupTimedOut && !Stopping();
        };
        QString message;
        QString failedText;
        QObject::connect(
            &runner, &TDownloadRunner::StepChanged, [&](TRunStep step, const QString& text, bool) {
                if (step == TRunStep::Setup)
                    setupDeadline.setRemainingTime(qint64(c.Options.SetupTimeoutSeconds) * 1000);
                c.Console.Step(item.Code, c.Translate(text));
                // What the setup prints starts on a line of its own.
                if (step == TRunStep::Setup)
                    c.Console.EndRedraw();
            });
        QObject::connect(&runner, &TDownloadRunner::DocBegin,
                         [&](qint64) { c.Console.TransferBegins(runner.KeptBytes()); });
        QObject::connect(&runner, &TDownloadRunner::ProgressChanged,
                         [&](int percent, qint64 received, qint64 total) {
                             c.Console.Progress(percent, received, total);
                         });
        QObject::connect(&runner, &TDownloadRunner::MessageRequested,
                         [&](const QString& text, const QString& detail) {
                             failedText = text;
                             message = c.Translate(text);
                             if (!detail.isEmpty())
                                 message += "\n" + detail;
                         });
        // The stop request reaches a transfer or an unpacking as the window's cancel does.
        QTimer stopWatch;
        stopWatch.setInterval(100);
        QObject::connect(&stopWatch, &QTimer::timeout, [&runner] {
            if (Stopping() && runner.Cancellable())
                runner.Cancel();
        });
        stopWatch.start();
        runner.Run();
        stopWatch.stop();
        c.Console.EndRedraw();

        if (!runner.Error) {
            item.Result = TResult::Done;
            item.Error.clear();
            return runner.UpdateInstaller;
        }
        item.Result = TResult::Failed;
        if (DeadlinePassed()) {
            item.Error = c.Translate(QString::fromUtf8(UpdateTexts::DeadlinePassed));
        } else if (qorvel::os::stopRequested()) {
            item.Error = c.Translate(QString::fromUtf8(UpdateTexts::Stopped));
        } else if (setupTimedOut) {
            item.Error =
                c.Translate(QString::fromUtf8(UpdateTexts::SetupTimedOut)) + "\n" + message;
        } else {
            item.Error = message;
        }
        c.Console.Line(item.Code + ": " + item.Error);
        // Only a transfer that did not complete is worth another try; a package that
        // arrived and failed its check stays refused.
        const bool transferFailed =
            failedText == QString::fromUtf8(DownloadTexts::DownloadFailed) ||
            failedText == QString::fromUtf8(DownloadTexts::KontrolPanelFailed);
        if (!transferFailed || attempt >= c.Options.Retries || Stopping())
            return false;
        const int wait = 2 << std::min(attempt, 8);
        c.Console.Line(QString("%1: %2 (%3/%4, %5 s)")
                           .arg(item.Code, c.Translate(QString::fromUtf8(UpdateTexts::Retrying)))
                           .arg(attempt + 2)
                           .arg(c.Options.Retries + 1)
                           .arg(wait));
        if (!Pause(wait))
            return false;
    }
}

QJsonValue TextOrNull(const QString& text) {
    return text.isEmpty() ? QJsonValue() : QJsonValue(PrintableText(text));
}

}  // namespace

QByteArray UpdateJson(int exitCode, const QString& error, const QJsonArray& products,
                      const QStringList& warnings) {
    QJsonArray printable;
    for (const QString& warning : warnings)
        printable.append(PrintableText(warning));
    return QJsonDocument(QJsonObject{{"exitCode", exitCode},
                                     {"error", TextOrNull(error)},
                                     {"products", products},
                                     {"warnings", printable}})
        .toJson(QJsonDocument::Indented);
}

namespace {

QByteArray JsonDocument(const QList<TItem>& items, int exitCode, const QString& error,
                        const QStringList& warnings) {
    QJsonArray products;
    for (const TItem& item : items) {
        const TInstallerObject* p = item.Product;
        products.append(QJsonObject{
            {"code", PrintableText(item.Code)},
            {"name", p ? QJsonValue(PrintableText(p->ProgramAdi)) : QJsonValue()},
            {"action", ActionName(item.Action)},
            {"result", ResultName(item.Result)},
            {"installedVersion", p ? QJsonValue(PrintableText(p->InstalledVersion)) : QJsonValue()},
            {"availableVersion", p ? TextOrNull(p->WebVersion) : QJsonValue()},
            {"error", TextOrNull(item.Error)},
            {"note", TextOrNull(item.Note)},
        });
    }
    return UpdateJson(exitCode, error, products, warnings);
}

QString Dash(const QString& text) {
    return text.isEmpty() ? QStringLiteral("-") : PrintableText(text).simplified();
}

QByteArray PlanTable(const QList<TItem>& items) {
    QList<QStringList> rows{{"CODE", "NAME", "INSTALLED", "CURRENT", "ACTION"}};
    for (const TItem& item : items) {
        if (!item.Product)
            continue;
        rows.append({Dash(item.Code), Dash(item.Product->ProgramAdi),
                     Dash(item.Product->InstalledVersion), Dash(item.Product->WebVersion),
                     item.Chosen ? ActionName(item.Action) : "none"});
    }
    return TextTable(rows);
}

QByteArray OutcomeTable(const QList<TItem>& items) {
    QList<QStringList> rows{{"CODE", "NAME", "INSTALLED", "CURRENT", "ACTION", "RESULT", "ERROR"}};
    for (const TItem& item : items) {
        if (!item.Chosen)
            continue;
        const TInstallerObject* p = item.Product;
        rows.append({Dash(item.Code), Dash(p ? p->ProgramAdi : QString()),
                     Dash(p ? p->InstalledVersion : QString()), Dash(p ? p->WebVersion : QString()),
                     ActionName(item.Action), ResultName(item.Result),
                     Dash(!item.Error.isEmpty() ? item.Error : item.Note)});
    }
    return TextTable(rows);
}

void Write(std::FILE* file, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file);
    std::fflush(file);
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
    if (!options.List.AppFolder.isEmpty())
        SetAppFolder(options.List.AppFolder);

    // The translation the window uses; the list load below checks that the file is readable.
    TFileSearch language;
    language.SetAyirac(u'=');
    {
        const QString file =
            options.List.LanguageFile.isEmpty() ? LanguageFilePath() : options.List.LanguageFile;
        QString ignored;
        if (LanguageFilePresent(file, ignored).value_or(false) && language.SetFilename(file))
            language.SetCaseSensitive(true);
    }
    const std::function<QString(const QString&)> translate = [&language](const QString& text) {
        return qorvel::lang::TranslateText(&language, text);
    };
    auto say = [&](const char* text) { return translate(QString::fromUtf8(text)); };

    // The install type: the stored one, or the one given, stored as the window's first run
    // stores its dialogs' answers. Nobody can be asked.
    TZtStorage settings;
    AddInstallerSettings(settings);
    if (!settings.SetFileName(SettingsFilePath()))
        return early(UpdateExit::ListUnavailable,
                     "cannot read the settings: " + settings.ErrorString());
    const bool storing = options.List.InstallType || !options.KpIp.isEmpty() || options.KpPort ||
                         !options.Drive.isEmpty();
    if (options.List.InstallType)
        settings.SetValue("INSTALLTYPE", int(*options.List.InstallType));
    if (!options.Drive.isEmpty())
        settings.SetValue("SURUCU", options.Drive);
    if (!options.KpIp.isEmpty())
        settings.SetValue("KPIP", options.KpIp);
    if (options.KpPort)
        settings.SetValue("KPGUNCELLEMEPORT", *options.KpPort);
    const TInstallType type = InstallTypeFromSetting(settings.GetValue("INSTALLTYPE").toString());
    if (type == itNone)
        return early(UpdateExit::Usage, say(UpdateTexts::NoInstallType));
    // A client takes packages from the control panel: never from the built-in placeholder.
    if (type == itClient && options.List.InstallType && options.KpIp.isEmpty())
        return early(UpdateExit::Usage, say(UpdateTexts::NeedKontrolPanel));

    // One processing run at a time on this machine, taken before anything is stored; a plan
    // changes nothing and needs none.
    TRunLock lock;
    if (!options.DryRun && !lock.TryLock()) {
        if (lock.HeldElsewhere())
            return early(UpdateExit::Busy, say(RunLockTexts::Busy));
        return early(UpdateExit::CannotLock, say(RunLockTexts::CannotLock) + " " +
                                                 QDir::toNativeSeparators(TRunLock::DefaultFile()) +
                                                 ": " + lock.ErrorString());
    }
    if (storing && !options.DryRun && !settings.SaveValues())
        return early(UpdateExit::ListUnavailable,
                     say(UpdateTexts::SettingsNotSaved) + " " + settings.ErrorString());

    TStatusOptions listOptions = options.List;
    listOptions.InstallType = type;
    const TLoadedList list = LoadListWithoutWindow(
        listOptions,
        [&options](const QString& url, int timeoutSeconds, QString& error) {
            // A stop or the deadline ends the fetch at once, not after its silence limit.
            THttpCli http;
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
            return FetchDocument(http, url, timeoutSeconds, error);
        },
        !options.DryRun, !options.DryRun);
    warnings = list.Warnings;
    if (!list.FromMirror.isEmpty())
        lines.Line(translate(QString::fromUtf8(MirrorReadTexts::InUse)).arg(list.FromMirror));
    for (const QString& warning : warnings)
        lines.Line("qorvel-update: warning: " + PrintableText(warning));
    if (Stopping()) {
        const QString why =
            say(DeadlinePassed() ? UpdateTexts::DeadlinePassed : UpdateTexts::Stopped);
        return early(UpdateExit::Failed, why);
    }
    if (!list.Error.isEmpty())
        return early(UpdateExit::ListUnavailable, list.Error);

    // The plan: every product in list order; the chosen ones with what their rows offer.
    const bool onlyDownload = !options.DownloadDirectory.isEmpty();
    QList<TItem> items;
    for (TInstallerObject* p : list.Products) {
        TItem item{p, p->ProgramKodu};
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
            item.Result = TResult::Done;
        } else if (item.Action == TAction::None) {
            item.Result = TResult::Failed;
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
            rows << TItem{
                nullptr, code, TAction::None, true, TResult::Failed, say(UpdateTexts::NotInList)};
        const QString error =
            "unknown product code: " + PrintableText(unknown.join(QStringLiteral(", ")));
        lines.Line("qorvel-update: " + error);
        if (options.Json)
            Write(console.Out, JsonDocument(rows, UpdateExit::Usage, error, warnings));
        return UpdateExit::Usage;
    }
    for (const TItem& item : items)
        if (!item.Error.isEmpty())
            lines.Line(item.Code + ": " + item.Error);

    auto finish = [&](int code) {
        if (options.Json)
            Write(console.Out, JsonDocument(items, code, QString(), warnings));
        else if (!options.DryRun)
            Write(console.Out, OutcomeTable(items));
        return code;
    };
    auto anyFailed = [&items] {
        return std::any_of(items.begin(), items.end(),
                           [](const TItem& item) { return item.Result == TResult::Failed; });
    };

    if (options.DryRun) {
        for (TItem& item : items)
            if (item.Chosen && item.Result == TResult::NotChosen)
                item.Result = TResult::DryRun;
        if (!options.Json)
            Write(console.Out, PlanTable(items));
        return finish(anyFailed() ? UpdateExit::Failed : UpdateExit::Done);
    }
    if (onlyDownload && !FolderExists(options.DownloadDirectory))
        return early(UpdateExit::Usage, "--download-only: no such folder: " +
                                            QDir::toNativeSeparators(options.DownloadDirectory));

    // The installer's own package last, wherever the list has it: its setup replaces this
    // program.
    QList<TItem*> order;
    auto runs = [&](const TItem& item) {
        return item.Chosen && item.Product && item.Action != TAction::None &&
               item.Action != TAction::Current;
    };
    for (TItem& item : items)
        if (runs(item) && !(IsInstaller(*item.Product) && !onlyDownload))
            order << &item;
    for (TItem& item : items)
        if (runs(item) && IsInstaller(*item.Product) && !onlyDownload)
            order << &item;
    for (TItem* item : order)
        item->Result = TResult::NotReached;
    if (order.isEmpty()) {
        lines.Line(say(UpdateTexts::NothingToDo));
        return finish(anyFailed() ? UpdateExit::Failed : UpdateExit::Done);
    }

    const TRunContext context{options, list, settings.GetValue("SURUCU").toString(), translate,
                              lines};
    TItem* selfUpdate = nullptr;
    for (TItem* item : order) {
        if (Stopping())
            break;
        lines.Line(QString("%1: %2 %3 -> %4 (%5)")
                       .arg(item->Code, item->Product->ProgramAdi,
                            Dash(item->Product->InstalledVersion), item->Product->WebVersion,
                            ActionName(item->Action)));
        if (RunProduct(*item, context))
            selfUpdate = item;
    }
    if (Stopping()) {
        lines.Line(say(DeadlinePassed() ? UpdateTexts::DeadlinePassed : UpdateTexts::Stopped));
        return finish(UpdateExit::Failed);
    }
    if (selfUpdate) {
        // As the window: the new setup through the shell, not waited for. Its version is
        // installed once this program has ended.
        lines.Line(say(UpdateTexts::SelfUpdate));
        StartInstallerSetup(*selfUpdate->Product, options.Quick);
        selfUpdate->Result = TResult::Started;
        selfUpdate->Note = say(UpdateTexts::SelfUpdateStarted);
        lines.Line(selfUpdate->Code + ": " + selfUpdate->Note);
    }
    return finish(anyFailed() ? UpdateExit::Failed : UpdateExit::Done);
}
