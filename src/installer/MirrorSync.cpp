#include "installer/MirrorSync.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "installer/DocumentLines.h"
#include "installer/DownloadRunner.h"
#include "installer/Genel.h"
#include "installer/InstallerClasses.h"
#include "installer/InstallerSettings.h"
#include "installer/KeysChain.h"
#include "installer/ListLoad.h"
#include "installer/MirrorLayout.h"
#include "installer/ProcessingRun.h"
#include "installer/ProxySetup.h"
#include "installer/RunLock.h"
#include "platform/HttpCli.h"
#include "platform/PathText.h"
#include "platform/os/Files.h"
#include "platform/os/StopRequest.h"

namespace {

struct TSyncState {
    const TMirrorSyncSettings& Options;
    const TMirrorSyncHost& Host;
    TTranslate Translate;
    qorvel::ServerConfig Server;  // the maker's
    TProxyConfig Proxy;
    QDeadlineTimer Deadline{QDeadlineTimer::Forever};

    bool Stopping() const { return qorvel::os::stopRequested() || Deadline.hasExpired(); }
    QString Say(const char* text) const { return Translate(QString::fromUtf8(text)); }
    void Line(const QString& text) const {
        if (Host.Line)
            Host.Line(text);
    }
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
    return FetchDocument(http, url, s.Options.TimeoutSeconds, error, s.Translate);
}

// One package into staging/packages/ through the runner in download-only mode, tried again after a
// transfer that did not complete, as qorvel-update tries.
void FetchPackage(TMirrorItem& item, const TSyncState& s, const TVersionList& versions,
                  const QString& staged) {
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
        runner.DownloadDirectory = staged;
        runner.DownloadFileName = item.Name;
        runner.MirrorSource.clear();  // a mirror is filled from the maker, never from a mirror
        runner.WebAddress = s.Server.WebAddress;
        runner.KeysConfigured = s.Server.ListsSigned();
        runner.Proxy = s.Proxy;
        runner.Versions = versions;
        runner.TranslateText = s.Translate;
        // The maker's counter hears of the mirror's fetch; clients that read the mirror
        // count nothing.
        runner.CountDownload = attempt == 0;
        runner.HttpCliDownload->SilenceLimitMs = s.Options.TimeoutSeconds * 1000;
        runner.HttpCliDownload->MinSpeed = s.Options.MinSpeed;
        runner.HttpCliDownload->MinSpeedWindowMs = s.Options.MinSpeedWindowSeconds * 1000;
        QString failedText, message;
        qint64 kept = 0;
        QObject::connect(&runner, &TDownloadRunner::DocBegin, [&](qint64) {
            kept = runner.KeptBytes();
            if (s.Host.TransferBegins)
                s.Host.TransferBegins(kept);
        });
        QObject::connect(&runner, &TDownloadRunner::ProgressChanged,
                         [&](int percent, qint64 received, qint64 total) {
                             if (s.Host.Progress)
                                 s.Host.Progress(percent, received, total);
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
        if (s.Host.Step)
            s.Host.Step(item.Package.Code, s.Say(DownloadTexts::StepDownloading));
        runner.Run();
        stopWatch.stop();
        if (s.Host.TransferEnds)
            s.Host.TransferEnds();
        if (!runner.Error) {
            const QString file = QDir(staged).filePath(item.Name);
            const qorvel::os::Status readable = qorvel::os::makeReadableByAll(qorvel::ToPath(file));
            item.Result = readable ? TMirrorResult::Done : TMirrorResult::Failed;
            item.Size = QFileInfo(file).size();
            item.Error = readable ? QString() : QString::fromStdString(readable.message);
            return;
        }
        item.Result = TMirrorResult::Failed;
        item.Error = s.Stopping() ? s.Say(RunTexts::Stopped) : message;
        s.Line(item.Package.Code + ": " + item.Error);
        const bool transferFailed = failedText == QString::fromUtf8(DownloadTexts::DownloadFailed);
        if (!transferFailed || attempt >= s.Options.Retries || s.Stopping())
            return;
        const int wait = 2 << std::min(attempt, 8);
        s.Line(QString("%1: %2 (%3/%4, %5 s)")
                   .arg(item.Package.Code, s.Say(RunTexts::Retrying))
                   .arg(attempt + 2)
                   .arg(s.Options.Retries + 1)
                   .arg(wait));
        if (!Pause(s, wait))
            return;
    }
}

// Decides each package: its name, whether it can be mirrored, whether the mirror (or a sync
// cut short) already holds the published build. What is kept is hashed, never trusted by its
// name or size: a file damaged in place is fetched again.
QList<TMirrorItem> Plan(const QList<TMirrorPackage>& packages, const QString& kept,
                        const QString& staged, const TSyncState& s) {
    QList<TMirrorItem> items;
    struct TClaim {
        QString Name;  // as the first package spells it
        QByteArray Sha256;
    };
    QHash<QString, TClaim> claimed;  // by the case-folded name
    auto leaveOut = [&s](TMirrorItem& item, const char* why, const QString& detail = {}) {
        item.Action = TMirrorAction::LeaveOut;
        item.Result = TMirrorResult::Refused;
        item.Error = s.Say(why) + (detail.isEmpty() ? QString() : "\n" + detail);
    };
    for (const TMirrorPackage& package : packages) {
        TMirrorItem item{package};
        QString why;
        const std::optional<QString> name = MirrorPackageName(package.Address, &why);
        if (!name) {
            leaveOut(item, MirrorTexts::UnsafeName, package.Address + ": " + why);
        } else if (package.Hash.State != TExpectedHash::Published) {
            item.Name = *name;
            leaveOut(item, MirrorTexts::NoHash);
        } else if (claimed.contains(name->toCaseFolded())) {
            // One name, two builds: a case-blind share would keep only one of them, and a
            // client of the second would get the first's file. The same build under two
            // codes is one file.
            const TClaim first = claimed.value(name->toCaseFolded());
            if (first.Sha256 == package.Hash.Sha256) {
                item.Name = first.Name;
                item.Action = TMirrorAction::Current;
                item.Result = TMirrorResult::Done;
            } else {
                item.Name = *name;
                leaveOut(item, MirrorTexts::NameTaken);
            }
        } else {
            item.Name = *name;
            claimed.insert(name->toCaseFolded(), {*name, package.Hash.Sha256});
            if (s.Stopping()) {
                items << item;
                continue;
            }
            if (const auto size =
                    VerifiedPackageSize(QDir(kept).filePath(*name), package.Hash.Sha256)) {
                item.Action = TMirrorAction::Current;
                item.Result = TMirrorResult::Done;
                item.Size = *size;
            } else if (const auto staging =
                           VerifiedPackageSize(QDir(staged).filePath(*name), package.Hash.Sha256)) {
                // Fetched whole by a sync that stopped before it could publish.
                item.Result = TMirrorResult::Done;
                item.Size = *staging;
            }
        }
        items << item;
    }
    return items;
}

// The folder `path`, made with the parents it lacks, each readable by all; false with the
// reason. A link given as the folder is the user's and left as it is.
bool MakeMirrorFolder(const QString& path, QString& error) {
    QStringList missing;
    for (QFileInfo folder(QDir::cleanPath(QDir(path).absolutePath()));
         !folder.exists() && !folder.isSymLink() && !folder.isRoot();
         folder = QFileInfo(folder.absolutePath()))
        missing.prepend(folder.absoluteFilePath());
    if (!QDir().mkpath(path)) {
        error = "cannot make the folder " + QDir::toNativeSeparators(path);
        return false;
    }
    if (!QFileInfo(path).isSymLink())
        missing << path;
    for (const QString& made : missing) {
        const qorvel::os::Status readable = qorvel::os::makeReadableByAll(qorvel::ToPath(made));
        if (!readable) {
            error = QString::fromStdString(readable.message);
            return false;
        }
    }
    return true;
}

// A folder of the sync's own inside the mirror: a link planted under its name is replaced,
// never followed.
bool MakeOwnMirrorFolder(const QString& path, QString& error) {
    qorvel::os::Status made = qorvel::os::makeOwnFolder(qorvel::ToPath(path));
    if (made)
        made = qorvel::os::makeReadableByAll(qorvel::ToPath(path));
    if (!made)
        error = QString::fromStdString(made.message);
    return bool(made);
}

}  // namespace

TMirrorSyncOutcome SyncMirror(const TMirrorSyncSettings& options, InstallerSettings& settings,
                              const TMirrorSyncHost& host) {
    TMirrorSyncOutcome outcome;
    QStringList& warnings = outcome.Warnings;
    QList<TMirrorItem>& items = outcome.Items;
    auto end = [&outcome](TMirrorSyncEnd how, const QString& error) {
        outcome.End = how;
        outcome.Error = error;
        return outcome;
    };
    TSyncState s{options, host, settings.Translation()};
    s.Server = settings.Server();
    s.Proxy = settings.Proxy();
    if (options.DeadlineSeconds > 0)
        s.Deadline = QDeadlineTimer(qint64(options.DeadlineSeconds) * 1000);
    const qorvel::ServerConfig& server = s.Server;
    warnings += server.UnusableKeys;

    const QDir mirror(options.Directory);
    const QString packages = mirror.filePath(QString::fromLatin1(MirrorFiles::Packages));
    const QString staging = mirror.filePath(QString::fromLatin1(MirrorFiles::Staging));
    const QString staged = QDir(staging).filePath(QString::fromLatin1(MirrorFiles::Packages));
    QString error;
    if (!MakeMirrorFolder(options.Directory, error))
        return end(TMirrorSyncEnd::Usage, error);
    // packages/ may be a folder the user put there, but never a link: what the sync removes
    // from it would be removed wherever the link points.
    if (QFileInfo(packages).isSymLink() || !MakeMirrorFolder(packages, error))
        return end(TMirrorSyncEnd::Usage,
                   "cannot make the folder " + QDir::toNativeSeparators(packages));
    TRunLock lock(mirror.filePath(QString::fromLatin1(MirrorFiles::Lock)));
    if (!lock.TryLock()) {
        if (lock.HeldElsewhere())
            return end(TMirrorSyncEnd::Busy, s.Say(MirrorTexts::Busy));
        return end(
            TMirrorSyncEnd::CannotLock,
            s.Say(RunLockTexts::CannotLock) + " " +
                QDir::toNativeSeparators(mirror.filePath(QString::fromLatin1(MirrorFiles::Lock))) +
                ": " + lock.ErrorString());
    }

    // Both documents as the maker sent them, verified as the window verifies them.
    const auto catalogue = Fetch(s, CatalogueAddress(server.WebAddress), error);
    if (!catalogue)
        return end(s.Stopping() ? TMirrorSyncEnd::Failed : TMirrorSyncEnd::ListUnavailable,
                   s.Stopping() ? s.Say(RunTexts::Stopped) : "cannot read the catalogue: " + error);
    const auto versions = Fetch(s, VersionListAddress(server.WebAddress), error);
    if (!versions)
        return end(
            s.Stopping() ? TMirrorSyncEnd::Failed : TMirrorSyncEnd::ListUnavailable,
            s.Stopping() ? s.Say(RunTexts::Stopped) : "cannot read the version list: " + error);
    // With root keys, every keys document since those roots, verified, goes to the mirror.
    std::optional<TKeysCheck> keys;
    if (!server.RootKeys.isEmpty()) {
        keys = CheckKeysChain(
            server, settings.FileName(),
            KeysFetchFor(
                server, false,
                [&s](const QString& url, int, QString& why) { return Fetch(s, url, why); },
                options.TimeoutSeconds),
            s.Translate, true);
        warnings << keys->Warnings;
        if (keys->Failed)
            return end(TMirrorSyncEnd::ListUnavailable,
                       "cannot read the keys documents: " + keys->Detail);
    }
    if (server.ListsSigned()) {
        const TListVerdict verdict =
            VerifyLists(*catalogue, *versions, keys ? keys->ReleaseKeys : server.TrustedKeys,
                        settings.FileName());
        if (!verdict.Accepted())
            return end(TMirrorSyncEnd::ListUnavailable,
                       QString("cannot read the %1: %2")
                           .arg(verdict.CatalogueRefused() ? "catalogue" : "version list",
                                verdict.Detail()));
        if (!settings.KeepListIssued(verdict.Issued))
            warnings << ListIssuedNotKeptWarning(settings.ErrorString());
        if (QString why; keys && !KeepKeysCheck(settings.Storage(), *keys, &why))
            warnings << why;
    }
    if (host.Warning) {
        for (const QString& warning : warnings)
            host.Warning(warning);
    }

    const QStringList versionLines = DocumentLines(*versions);
    const TVersionList versionList(versionLines);
    const QList<TMirrorPackage> named = MirrorPackages(versionLines);
    // An empty answer (a server in trouble) would empty the mirror of every office client.
    if (named.isEmpty())
        return end(TMirrorSyncEnd::ListUnavailable,
                   "the version list names no package; the mirror is left as it is");
    if (!MakeOwnMirrorFolder(staging, error) || !MakeOwnMirrorFolder(staged, error))
        return end(TMirrorSyncEnd::Usage, error);
    items = Plan(named, packages, staged, s);

    // Everything new goes to staging/ first: until the last step below, a reader sees the
    // old list and the very files it names, whenever this sync stops.
    bool transferFailed = false;
    QStringList leftOut;
    for (TMirrorItem& item : items) {
        if (item.Action == TMirrorAction::LeaveOut) {
            leftOut << item.Package.Code;
            s.Line(item.Package.Code + ": " + item.Error);
            continue;
        }
        if (item.Action == TMirrorAction::Current || item.Result == TMirrorResult::Done)
            continue;
        if (s.Stopping())
            break;
        s.Line(QString("%1: %2 -> %3").arg(item.Package.Code, item.Package.Version, item.Name));
        FetchPackage(item, s, versionList, staged);
        transferFailed = transferFailed || item.Result != TMirrorResult::Done;
    }
    if (s.Stopping())
        return end(TMirrorSyncEnd::Failed, s.Say(RunTexts::Stopped));
    // The new list only once every package it names that can be mirrored is there.
    if (transferFailed)
        return end(TMirrorSyncEnd::Failed, s.Say(MirrorTexts::ListsKept));

    TMirrorManifest manifest{server.WebAddress, QDateTime::currentDateTimeUtc(), {}};
    QSet<QString> keep;
    QStringList publish;
    for (const TMirrorItem& item : items) {
        if (item.Result != TMirrorResult::Done || keep.contains(item.Name))
            continue;
        keep.insert(item.Name);
        if (item.Action == TMirrorAction::Download)
            publish << item.Name;
        manifest.Packages.append({item.Name, item.Package.Hash.Sha256, item.Size});
    }
    // The documents beside the packages in staging/, then the one quick step: renames only,
    // the packages first, the list that names them last.
    const QDir next(staging);
    if ((keys && !WriteMirrorKeys(options.Directory, keys->Walk, error)) ||
        !WriteServableFile(next.filePath(QString::fromLatin1(MirrorFiles::Catalogue)), *catalogue,
                           error) ||
        !WriteServableFile(next.filePath(QString::fromLatin1(MirrorFiles::VersionList)), *versions,
                           error) ||
        !WriteServableFile(next.filePath(QString::fromLatin1(MirrorFiles::Manifest)),
                           MirrorManifestText(manifest), error) ||
        !PublishStaged(options.Directory, publish, error))
        return end(TMirrorSyncEnd::Failed, error);

    // The files the new list no longer names leave only now, and so does what a sync left
    // in staging/. A package kept from an older sync gets the rights of a new one.
    QString removeError;
    for (const QString& name : keep) {
        const qorvel::os::Status readable =
            qorvel::os::makeReadableByAll(qorvel::ToPath(QDir(packages).filePath(name)));
        if (!readable && removeError.isEmpty())
            removeError = QString::fromStdString(readable.message);
    }
    for (const QString& name : RemoveUnnamedPackages(packages, keep, removeError)) {
        TMirrorItem removed;
        removed.Name = name;
        removed.Action = TMirrorAction::Remove;
        removed.Result = TMirrorResult::Done;
        items << removed;
    }
    RemoveUnnamedPackages(staged, {}, removeError);
    std::error_code ignored;
    std::filesystem::remove(qorvel::ToPath(staged), ignored);
    std::filesystem::remove(qorvel::ToPath(staging), ignored);
    if (!removeError.isEmpty())
        warnings << removeError;
    const bool anyFailed = std::any_of(items.begin(), items.end(), [](const TMirrorItem& item) {
        return item.Result == TMirrorResult::Failed;
    });
    // Clients take what was left out from the maker, or (MirrorOnly) fail with its name.
    if (!leftOut.isEmpty())
        return end(TMirrorSyncEnd::Failed, s.Say(MirrorTexts::LeftOut).arg(leftOut.join(", ")));
    if (!anyFailed)
        s.Line(s.Say(MirrorTexts::Synced));
    return end(anyFailed ? TMirrorSyncEnd::Failed : TMirrorSyncEnd::Synced, QString());
}
