#include "installer/UpdateCli.h"

#include <QDeadlineTimer>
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
#include "installer/RunLock.h"
#include "installer/SelfUpdate.h"
#include "installer/UpdateConsole.h"
#include "platform/HttpCli.h"
#include "platform/os/StopRequest.h"
#include "ztlib/FileSearch.h"
#include "ztlib/ZtStorage.h"

namespace {
enum class TAction { Install, Update, Download, None };
enum class TResult { Done, Failed, Skipped };

const char* ActionName(TAction action) {
    switch (action) {
        case TAction::Install:
            return "install";
        case TAction::Update:
            return "update";
        case TAction::Download:
            return "download";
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
        case TResult::Skipped:
            break;
    }
    return "skipped";
}

// One line of the plan and, after the run, of the outcome.
struct TItem {
    TInstallerObject* Product = nullptr;  // null for a code that is not in the list
    QString Code;
    TAction Action = TAction::None;
    bool Chosen = false;
    TResult Result = TResult::Skipped;
    QString Error;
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

// Waits while the event loop runs; false when a stop was requested meanwhile.
bool Pause(int seconds) {
    const QDeadlineTimer deadline(qint64(seconds) * 1000);
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(100);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (deadline.hasExpired() || qorvel::os::stopRequested())
            loop.quit();
    });
    tick.start();
    loop.exec();
    return !qorvel::os::stopRequested();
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
        runner.HttpCliDownload->SilenceLimitMs = c.Options.List.TimeoutSeconds * 1000;
        QDeadlineTimer setupDeadline;
        bool setupTimedOut = false;
        runner.SetupWaitAllowed = [&] {
            setupTimedOut = setupDeadline.hasExpired();
            return !setupTimedOut && !qorvel::os::stopRequested();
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
                         [&](qint64) { c.Console.TransferBegins(); });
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
            if (qorvel::os::stopRequested() && runner.Cancellable())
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
        if (qorvel::os::stopRequested()) {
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
        if (!transferFailed || attempt >= c.Options.Retries || qorvel::os::stopRequested())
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

QByteArray JsonDocument(const QList<TItem>& items, int exitCode, const QStringList& warnings) {
    QJsonArray products;
    for (const TItem& item : items) {
        products.append(QJsonObject{
            {"code", item.Code},
            {"name", item.Product ? QJsonValue(item.Product->ProgramAdi) : QJsonValue()},
            {"action", ActionName(item.Action)},
            {"result", ResultName(item.Result)},
            {"installedVersion",
             item.Product ? QJsonValue(item.Product->InstalledVersion) : QJsonValue()},
            {"error", item.Error.isEmpty() ? QJsonValue() : QJsonValue(item.Error)},
        });
    }
    return QJsonDocument(QJsonObject{{"exitCode", exitCode},
                                     {"products", products},
                                     {"warnings", QJsonArray::fromStringList(warnings)}})
        .toJson(QJsonDocument::Indented);
}

QString Dash(const QString& text) {
    return text.isEmpty() ? QStringLiteral("-") : text.simplified();
}

QByteArray PlanTable(const QList<TItem>& items) {
    QList<QStringList> rows{{"CODE", "NAME", "INSTALLED", "CURRENT", "ACTION"}};
    for (const TItem& item : items) {
        if (!item.Product)
            continue;
        rows.append({item.Code, Dash(item.Product->ProgramAdi),
                     Dash(item.Product->InstalledVersion), Dash(item.Product->WebVersion),
                     item.Chosen ? ActionName(item.Action) : "none"});
    }
    return TextTable(rows);
}

QByteArray OutcomeTable(const QList<TItem>& items) {
    QList<QStringList> rows{{"CODE", "ACTION", "RESULT", "INSTALLED", "ERROR"}};
    for (const TItem& item : items) {
        if (!item.Chosen)
            continue;
        rows.append({item.Code, ActionName(item.Action), ResultName(item.Result),
                     Dash(item.Product ? item.Product->InstalledVersion : QString()),
                     Dash(item.Error)});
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
    QStringList warnings;  // the list load's, also in the JSON document
    // An end before the plan: the document says so with no products.
    auto early = [&](int code) {
        if (options.Json)
            Write(console.Out, JsonDocument({}, code, warnings));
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
    if (!settings.SetFileName(SettingsFilePath())) {
        lines.Line("qorvel-update: cannot read the settings: " + settings.ErrorString());
        return early(UpdateExit::ListUnavailable);
    }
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
    if (type == itNone) {
        lines.Line("qorvel-update: " + say(UpdateTexts::NoInstallType));
        return early(UpdateExit::Usage);
    }
    // A client takes packages from the control panel: never from the built-in placeholder.
    if (type == itClient && options.List.InstallType && options.KpIp.isEmpty()) {
        lines.Line("qorvel-update: " + say(UpdateTexts::NeedKontrolPanel));
        return early(UpdateExit::Usage);
    }
    if (storing && !options.DryRun && !settings.SaveValues()) {
        lines.Line("qorvel-update: " + say(UpdateTexts::SettingsNotSaved) + " " +
                   settings.ErrorString());
        return early(UpdateExit::ListUnavailable);
    }

    // One processing run at a time on this machine; a plan changes nothing and needs none.
    TRunLock lock;
    if (!options.DryRun && !lock.TryLock()) {
        lines.Line("qorvel-update: " +
                   say(lock.HeldElsewhere() ? RunLockTexts::Busy : RunLockTexts::CannotLock));
        return early(UpdateExit::Busy);
    }

    TStatusOptions listOptions = options.List;
    listOptions.InstallType = type;
    const TLoadedList list = LoadListWithoutWindow(
        listOptions,
        [](const QString& url, int timeoutSeconds, QString& error) {
            return FetchWithHttpCli(url, timeoutSeconds, error);
        },
        true);
    warnings = list.Warnings;
    for (const QString& warning : warnings)
        lines.Line("qorvel-update: warning: " + warning);
    if (!list.Error.isEmpty()) {
        lines.Line("qorvel-update: " + list.Error);
        return early(UpdateExit::ListUnavailable);
    }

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
        if (!item.Chosen)
            item.Action = TAction::None;
        else if (item.Action == TAction::None) {
            item.Result = TResult::Failed;
            item.Error = say(UpdateTexts::NothingOffered);
        }
        items << item;
    }
    for (const QString& code : options.Codes) {
        const bool known = std::any_of(items.begin(), items.end(), [&](const TItem& item) {
            return item.Product && item.Code.compare(code, Qt::CaseInsensitive) == 0;
        });
        if (!known)
            items << TItem{
                nullptr, code, TAction::None, true, TResult::Failed, say(UpdateTexts::NotInList)};
    }
    for (const TItem& item : items)
        if (!item.Error.isEmpty())
            lines.Line(item.Code + ": " + item.Error);

    auto finish = [&](int code) {
        if (options.Json)
            Write(console.Out, JsonDocument(items, code, warnings));
        else if (!options.DryRun)
            Write(console.Out, OutcomeTable(items));
        return code;
    };
    auto anyFailed = [&items] {
        return std::any_of(items.begin(), items.end(),
                           [](const TItem& item) { return item.Result == TResult::Failed; });
    };

    if (options.DryRun) {
        if (!options.Json)
            Write(console.Out, PlanTable(items));
        return finish(anyFailed() ? UpdateExit::Failed : UpdateExit::Done);
    }
    if (onlyDownload && !FolderExists(options.DownloadDirectory)) {
        lines.Line("qorvel-update: --download-only: no such folder: " + options.DownloadDirectory);
        return early(UpdateExit::Usage);
    }

    // The installer's own package last: its setup replaces this program.
    QList<TItem*> order;
    for (TItem& item : items)
        if (item.Chosen && item.Product && item.Action != TAction::None &&
            !(IsInstaller(*item.Product) && !onlyDownload))
            order << &item;
    for (TItem& item : items)
        if (item.Chosen && item.Product && item.Action != TAction::None &&
            IsInstaller(*item.Product) && !onlyDownload)
            order << &item;
    if (order.isEmpty()) {
        lines.Line(say(UpdateTexts::NothingToDo));
        return finish(anyFailed() ? UpdateExit::Failed : UpdateExit::Done);
    }

    const TRunContext context{options, list, settings.GetValue("SURUCU").toString(), translate,
                              lines};
    TInstallerObject* selfUpdate = nullptr;
    for (TItem* item : order) {
        if (qorvel::os::stopRequested()) {
            item->Result = TResult::Skipped;
            continue;
        }
        lines.Line(QString("%1: %2 %3 -> %4 (%5)")
                       .arg(item->Code, item->Product->ProgramAdi,
                            Dash(item->Product->InstalledVersion), item->Product->WebVersion,
                            ActionName(item->Action)));
        if (RunProduct(*item, context))
            selfUpdate = item->Product;
    }
    if (qorvel::os::stopRequested()) {
        lines.Line(say(UpdateTexts::Stopped));
        return finish(UpdateExit::Failed);
    }
    if (selfUpdate) {
        // As the window: the new setup through the shell, not waited for.
        lines.Line(say(UpdateTexts::SelfUpdate));
        StartInstallerSetup(*selfUpdate, options.Quick);
    }
    return finish(anyFailed() ? UpdateExit::Failed : UpdateExit::Done);
}
