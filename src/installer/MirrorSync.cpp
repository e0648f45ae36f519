#include "installer/MirrorSync.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <algorithm>

#include "installer/DocumentLines.h"
#include "installer/DownloadRunner.h"
#include "installer/Genel.h"
#include "installer/InstallerClasses.h"
#include "installer/InstallerSettings.h"
#include "installer/ListLoad.h"
#include "installer/MirrorLayout.h"
#include "installer/ProxySetup.h"
#include "installer/RunLock.h"
#include "installer/UpdateConsole.h"
#include "platform/HttpCli.h"
#include "platform/os/StopRequest.h"

namespace {

enum class TAction { Download, Current, Remove };
enum class TResult { Done, Failed, NotReached };

struct TMirrorItem {
    TMirrorPackage Package;
    QString Name;  // in packages/
    TAction Action = TAction::Download;
    TResult Result = TResult::NotReached;
    qint64 Bytes = 0;  // what this sync transferred
    QString Error;
};

struct TSyncState {
    const TUpdateOptions& Options;
    TConsoleLines& Lines;
    TTranslate Translate;
    qorvel::ServerConfig Server;  // the maker's
    TProxyConfig Proxy;
    QDeadlineTimer Deadline{QDeadlineTimer::Forever};

    bool Stopping() const { return qorvel::os::stopRequested() || Deadline.hasExpired(); }
    QString Say(const char* text) const { return Translate(QString::fromUtf8(text)); }
};

// Waits while the event loop runs; false when a stop came meanwhile.
bool Pause(const TSyncState& s, int seconds) {
    const QDeadlineTimer wait(qint64(seconds) * 1000);
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(100);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (wait.hasExpired() || s.Stopping())
            loop.quit();
    });
    tick.start();
    loop.exec();
    return !s.Stopping();
}

std::optional<QByteArray> Fetch(const TSyncState& s, const QString& url, QString& error) {
    THttpCli http;
    UseProxySettings(http, s.Proxy);
    http.MinSpeed = s.Options.MinSpeed;
    http.MinSpeedWindowMs = s.Options.MinSpeedWindowSeconds * 1000;
    QTimer stopWatch;
    stopWatch.setInterval(50);
    QObject::connect(&stopWatch, &QTimer::timeout, &http, [&] {
        if (s.Stopping())
            http.Abort();
    });
    stopWatch.start();
    if (s.Stopping())
        return std::nullopt;
    return FetchDocument(http, url, s.Options.List.TimeoutSeconds, error, s.Translate);
}

// One package into packages/ through the runner in download-only mode, tried again after a
// transfer that did not complete, as qorvel-update tries.
void FetchPackage(TMirrorItem& item, const TSyncState& s, const TVersionList& versions,
                  const QString& packages) {
    QObject owner;
    auto* product = new TInstallerObject(&owner);
    product->ProgramKodu = item.Package.Code;
    product->ProgramAdi = item.Package.Code;
    product->WebVersion = item.Package.Version;
    product->DownloadAdres = item.Package.Address;
    for (int attempt = 0;; ++attempt) {
        TDownloadRunner runner;
        runner.InstallerObject = product;
        runner.OnlyDownload = true;
        runner.DownloadDirectory = packages;
        runner.DownloadFileName = item.Name;
        runner.MirrorSource.clear();  // a mirror is filled from the maker, never from a mirror
        runner.WebAddress = s.Server.WebAddress;
        runner.KeysConfigured = !s.Server.TrustedKeys.isEmpty();
        runner.Proxy = s.Proxy;
        runner.Versions = versions;
        runner.TranslateText = s.Translate;
        // The maker's counter hears of the mirror's fetch; clients that read the mirror
        // count nothing.
        runner.CountDownload = attempt == 0;
        runner.HttpCliDownload->SilenceLimitMs = s.Options.List.TimeoutSeconds * 1000;
        runner.HttpCliDownload->MinSpeed = s.Options.MinSpeed;
        runner.HttpCliDownload->MinSpeedWindowMs = s.Options.MinSpeedWindowSeconds * 1000;
        QString failedText, message;
        qint64 kept = 0;
        QObject::connect(&runner, &TDownloadRunner::DocBegin, [&](qint64) {
            kept = runner.KeptBytes();
            s.Lines.TransferBegins(kept);
        });
        QObject::connect(&runner, &TDownloadRunner::ProgressChanged,
                         [&](int percent, qint64 received, qint64 total) {
                             s.Lines.Progress(percent, received, total);
                         });
        QObject::connect(&runner, &TDownloadRunner::DocEnd,
                         [&](qint64 received) { item.Bytes += received - kept; });
        QObject::connect(&runner, &TDownloadRunner::MessageRequested,
                         [&](const QString& text, const QString& detail) {
                             failedText = text;
                             message = s.Translate(text);
                             if (!detail.isEmpty())
                                 message += "\n" + detail;
                         });
        QTimer stopWatch;
        stopWatch.setInterval(100);
        QObject::connect(&stopWatch, &QTimer::timeout, [&] {
            if (s.Stopping() && runner.Cancellable())
                runner.Cancel();
        });
        stopWatch.start();
        s.Lines.Step(item.Package.Code, s.Say(DownloadTexts::StepDownloading));
        runner.Run();
        stopWatch.stop();
        s.Lines.EndRedraw();
        if (!runner.Error) {
            item.Result = TResult::Done;
            item.Error.clear();
            return;
        }
        item.Result = TResult::Failed;
        item.Error = s.Stopping() ? s.Say(UpdateTexts::Stopped) : message;
        s.Lines.Line(item.Package.Code + ": " + item.Error);
        const bool transferFailed = failedText == QString::fromUtf8(DownloadTexts::DownloadFailed);
        if (!transferFailed || attempt >= s.Options.Retries || s.Stopping())
            return;
        const int wait = 2 << std::min(attempt, 8);
        s.Lines.Line(QString("%1: %2 (%3/%4, %5 s)")
                         .arg(item.Package.Code, s.Say(UpdateTexts::Retrying))
                         .arg(attempt + 2)
                         .arg(s.Options.Retries + 1)
                         .arg(wait));
        if (!Pause(s, wait))
            return;
    }
}

const char* ActionName(TAction action) {
    switch (action) {
        case TAction::Download:
            return "download";
        case TAction::Current:
            return "current";
        case TAction::Remove:
            break;
    }
    return "remove";
}

const char* ResultName(TResult result) {
    switch (result) {
        case TResult::Done:
            return "done";
        case TResult::Failed:
            return "failed";
        case TResult::NotReached:
            break;
    }
    return "notReached";
}

QJsonValue TextOrNull(const QString& text) {
    return text.isEmpty() ? QJsonValue() : QJsonValue(PrintableText(text));
}

QByteArray SyncJson(const QList<TMirrorItem>& items, int exitCode, const QString& error,
                    const QStringList& warnings) {
    QJsonArray rows;
    for (const TMirrorItem& item : items)
        rows.append(QJsonObject{
            {"code", TextOrNull(item.Package.Code)},
            {"file", TextOrNull(item.Name)},
            {"action", ActionName(item.Action)},
            {"result", ResultName(item.Result)},
            {"availableVersion", TextOrNull(item.Package.Version)},
            {"bytes", item.Bytes},
            {"error", TextOrNull(item.Error)},
        });
    return UpdateJson(exitCode, error, rows, warnings);
}

QByteArray SyncTable(const QList<TMirrorItem>& items) {
    auto dash = [](const QString& text) {
        return text.isEmpty() ? QStringLiteral("-") : PrintableText(text).simplified();
    };
    QList<QStringList> rows{{"CODE", "FILE", "CURRENT", "ACTION", "RESULT", "ERROR"}};
    for (const TMirrorItem& item : items)
        rows.append({dash(item.Package.Code), dash(item.Name), dash(item.Package.Version),
                     ActionName(item.Action), ResultName(item.Result), dash(item.Error)});
    return TextTable(rows);
}

void Write(std::FILE* file, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file);
    std::fflush(file);
}

// Decides each package: its name, whether it can be verified, whether the mirror has it.
QList<TMirrorItem> Plan(const QList<TMirrorPackage>& packages, const TMirrorManifest& manifest,
                        const QString& folder, const TSyncState& s) {
    QList<TMirrorItem> items;
    QHash<QString, QByteArray> claimed;  // name -> hash
    for (const TMirrorPackage& package : packages) {
        TMirrorItem item{package};
        QString why;
        const std::optional<QString> name = MirrorPackageName(package.Address, &why);
        if (!name) {
            item.Result = TResult::Failed;
            item.Error = s.Say(MirrorTexts::UnsafeName) + "\n" + package.Address + ": " + why;
        } else if (package.Hash.State != TExpectedHash::Published) {
            item.Name = *name;
            item.Result = TResult::Failed;
            item.Error = s.Say(MirrorTexts::NoHash);
        } else if (claimed.contains(name->toCaseFolded())) {
            // One name, two builds: a case-blind share would keep only one of them. The same
            // build under two codes is one file.
            item.Name = *name;
            const bool same = claimed.value(name->toCaseFolded()) == package.Hash.Sha256;
            item.Action = same ? TAction::Current : TAction::Download;
            item.Result = same ? TResult::Done : TResult::Failed;
            if (!same)
                item.Error = s.Say(MirrorTexts::NameTaken);
        } else {
            item.Name = *name;
            claimed.insert(name->toCaseFolded(), package.Hash.Sha256);
            const TMirrorEntry* entry = manifest.Find(*name);
            const QFileInfo file(QDir(folder).filePath(*name));
            if (entry && entry->Sha256 == package.Hash.Sha256 && file.isFile() &&
                !file.isSymLink() && file.size() == entry->Size) {
                item.Action = TAction::Current;
                item.Result = TResult::Done;
            }
        }
        items << item;
    }
    return items;
}

}  // namespace

int RunMirrorSync(const TUpdateOptions& options, const TUpdateConsole& console) {
    TConsoleLines lines(console);
    QStringList warnings;
    QList<TMirrorItem> items;
    auto end = [&](int code, const QString& error) {
        if (!error.isEmpty())
            lines.Line("qorvel-update: " + error);
        if (options.Json)
            Write(console.Out, SyncJson(items, code, error, warnings));
        else if (!items.isEmpty())
            Write(console.Out, SyncTable(items));
        return code;
    };
    // The settings of the machine that keeps the mirror: the maker's address, its keys, the
    // proxy, the newest list accepted. A mirror is filled from the maker, never from a mirror.
    InstallerSettings settings;
    LoadConsoleSettings(options.List, settings);
    if (!settings.LoadError().isEmpty())
        return end(UpdateExit::ListUnavailable,
                   "cannot read the settings: " + settings.LoadError());
    TSyncState s{options, lines, settings.Translation()};
    s.Server = settings.Server();
    s.Proxy = settings.Proxy();
    if (options.DeadlineSeconds > 0)
        s.Deadline = QDeadlineTimer(qint64(options.DeadlineSeconds) * 1000);
    const qorvel::ServerConfig& server = s.Server;
    warnings += server.UnusableKeys;

    const QDir mirror(options.MirrorDirectory);
    const QString packages = mirror.filePath(QString::fromLatin1(MirrorFiles::Packages));
    if (!QDir().mkpath(packages) || QFileInfo(packages).isSymLink())
        return end(UpdateExit::Usage,
                   "--mirror: cannot make the folder " + QDir::toNativeSeparators(packages));
    TRunLock lock(mirror.filePath(QString::fromLatin1(MirrorFiles::Lock)));
    if (!lock.TryLock()) {
        if (lock.HeldElsewhere())
            return end(UpdateExit::Busy, s.Say(MirrorTexts::Busy));
        return end(
            UpdateExit::CannotLock,
            s.Say(RunLockTexts::CannotLock) + " " +
                QDir::toNativeSeparators(mirror.filePath(QString::fromLatin1(MirrorFiles::Lock))) +
                ": " + lock.ErrorString());
    }

    // Both documents as the maker sent them, verified as the window verifies them.
    QString error;
    const auto catalogue = Fetch(s, CatalogueAddress(server.WebAddress), error);
    if (!catalogue)
        return end(
            s.Stopping() ? UpdateExit::Failed : UpdateExit::ListUnavailable,
            s.Stopping() ? s.Say(UpdateTexts::Stopped) : "cannot read the catalogue: " + error);
    const auto versions = Fetch(s, VersionListAddress(server.WebAddress), error);
    if (!versions)
        return end(
            s.Stopping() ? UpdateExit::Failed : UpdateExit::ListUnavailable,
            s.Stopping() ? s.Say(UpdateTexts::Stopped) : "cannot read the version list: " + error);
    if (!server.TrustedKeys.isEmpty()) {
        const TListVerdict verdict =
            VerifyLists(*catalogue, *versions, server.TrustedKeys, settings.FileName());
        if (!verdict.Accepted())
            return end(UpdateExit::ListUnavailable,
                       QString("cannot read the %1: %2")
                           .arg(verdict.CatalogueRefused() ? "catalogue" : "version list",
                                verdict.Detail()));
        if (!settings.KeepListIssued(verdict.Issued))
            warnings << ListIssuedNotKeptWarning(settings.ErrorString());
    }
    for (const QString& warning : warnings)
        lines.Line("qorvel-update: warning: " + PrintableText(warning));

    const QStringList versionLines = DocumentLines(*versions);
    const TVersionList versionList(versionLines);
    QString manifestError;
    const auto manifestBytes = ReadDocumentFile(
        mirror.filePath(QString::fromLatin1(MirrorFiles::Manifest)), manifestError);
    const TMirrorManifest old =
        manifestBytes ? ParseMirrorManifest(*manifestBytes).value_or(TMirrorManifest())
                      : TMirrorManifest();
    const QList<TMirrorPackage> named = MirrorPackages(versionLines);
    // An empty answer (a server in trouble) would empty the mirror of every office client.
    if (named.isEmpty())
        return end(UpdateExit::ListUnavailable,
                   "the version list names no package; the mirror is left as it is");
    items = Plan(named, old, packages, s);

    bool transferFailed = false;
    for (TMirrorItem& item : items) {
        if (item.Result == TResult::Failed) {
            lines.Line(item.Package.Code + ": " + item.Error);
            continue;
        }
        if (item.Action == TAction::Current)
            continue;
        if (s.Stopping())
            break;
        lines.Line(QString("%1: %2 -> %3").arg(item.Package.Code, item.Package.Version, item.Name));
        FetchPackage(item, s, versionList, packages);
        transferFailed = transferFailed || item.Result != TResult::Done;
    }
    if (s.Stopping())
        return end(UpdateExit::Failed, s.Say(UpdateTexts::Stopped));
    // The new list only once every package it names is in place.
    if (transferFailed)
        return end(UpdateExit::Failed, s.Say(MirrorTexts::ListsKept));

    TMirrorManifest manifest{server.WebAddress, QDateTime::currentDateTimeUtc(), {}};
    QSet<QString> keep;
    for (const TMirrorItem& item : items) {
        if (item.Result != TResult::Done || keep.contains(item.Name))
            continue;
        keep.insert(item.Name);
        const QFileInfo file(QDir(packages).filePath(item.Name));
        manifest.Packages.append({item.Name, item.Package.Hash.Sha256, file.size()});
    }
    // The catalogue, then the list that vouches for it, then the manifest.
    if (!ReplaceFileAtomically(mirror.filePath(QString::fromLatin1(MirrorFiles::Catalogue)),
                               *catalogue, error) ||
        !ReplaceFileAtomically(mirror.filePath(QString::fromLatin1(MirrorFiles::VersionList)),
                               *versions, error) ||
        !ReplaceFileAtomically(mirror.filePath(QString::fromLatin1(MirrorFiles::Manifest)),
                               MirrorManifestText(manifest), error))
        return end(UpdateExit::Failed, error);

    QString removeError;
    for (const QString& name : RemoveUnnamedPackages(packages, keep, removeError)) {
        TMirrorItem removed;
        removed.Name = name;
        removed.Action = TAction::Remove;
        removed.Result = TResult::Done;
        items << removed;
    }
    if (!removeError.isEmpty())
        warnings << removeError;
    const bool anyFailed = std::any_of(items.begin(), items.end(), [](const TMirrorItem& item) {
        return item.Result == TResult::Failed;
    });
    if (!anyFailed)
        lines.Line(s.Say(MirrorTexts::Synced));
    return end(anyFailed ? UpdateExit::Failed : UpdateExit::Done, QString());
}
