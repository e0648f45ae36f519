#include "installer/session/MirrorSync.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>

#include "installer/base/DocumentLines.h"
#include "installer/base/Genel.h"
#include "installer/list/InstallerClasses.h"
#include "installer/list/KeysChain.h"
#include "installer/list/ListLoad.h"
#include "installer/list/MirrorLayout.h"
#include "installer/run/DownloadRunner.h"
#include "installer/run/ProcessingRun.h"
#include "installer/run/RunLock.h"
#include "installer/run/RunPlan.h"
#include "installer/session/InstallerSettings.h"
#include "installer/site/MirrorSource.h"
#include "installer/site/ProxySetup.h"
#include "platform/PathText.h"
#include "platform/os/Files.h"

namespace {

struct TSyncState {
    const TMirrorSyncSettings& Options;
    const TMirrorSyncHost& Host;
    TTranslate Translate;
    qorvel::ServerConfig Server;  // the maker's
    TProxyConfig Proxy;
    TMirrorSyncFetch Fetch;
    std::function<bool()> StopRequested;

    bool Stopping() const { return StopRequested && StopRequested(); }
    QString Say(const char* text) const { return Translate(QString::fromUtf8(text)); }
    void Line(const QString& text) const {
        if (Host.Line)
            Host.Line(text);
    }
};

std::optional<QByteArray> Fetch(const TSyncState& s, const QString& url, QString& error) {
    return s.Fetch(url, s.Options.TimeoutSeconds, error);
}

// The packages to fetch into staging/packages/, as a download-only plan of the processing
// run: its retries, its stop, its progress, and its rule never to ask a proxy again for
// credentials it refused. The mirror's own lock stands for the machine's run lock.
void FetchPackages(QList<TMirrorItem*> wanted, const TSyncState& s, const TVersionList& versions,
                   const QString& staged, TRunLock& lock) {
    if (wanted.isEmpty())
        return;
    QObject owner;
    QHash<const TInstallerObject*, TMirrorItem*> itemOf;
    TRunPlan plan;
    plan.DownloadOnly = true;
    plan.DownloadDirectory = staged;
    for (TMirrorItem* item : wanted) {
        auto* product = new TInstallerObject(&owner);
        product->ProgramKodu = item->Package.Code;
        product->ProgramAdi = item->Package.Code;
        product->WebVersion = item->Package.Version;
        product->DownloadAdres = item->Package.Address;
        itemOf.insert(product, item);
        plan.Products << product;
    }
    TRunPolicy& policy = plan.Policy;
    policy.StopAtFirstError = false;
    policy.Retries = s.Options.Retries;
    policy.RetryWaitSeconds = 1;
    policy.SilenceLimitSeconds = s.Options.TimeoutSeconds;
    policy.MinSpeed = s.Options.MinSpeed;
    policy.MinSpeedWindowSeconds = s.Options.MinSpeedWindowSeconds;

    TRunSettings settings;
    settings.WebAddress = s.Server.WebAddress;
    settings.KeysConfigured = s.Server.ListsSigned();
    settings.Proxy = s.Proxy;
    settings.Mirror.clear();  // a mirror is filled from the maker, never from a mirror
    settings.PublishedHashRequired = true;  // its clients check every package against it
    settings.Versions = versions;
    settings.Translate = s.Translate;
    settings.Lock = &lock;
    settings.DownloadFileName = [&itemOf](const TInstallerObject* p) {
        return itemOf.value(p)->Name;
    };
    settings.Host.StopRequested = [&s] { return s.Stopping(); };

    TProcessingRun run(settings);
    const auto item = [&itemOf](const TProductRecord& record) {
        return itemOf.value(record.Product);
    };
    TInstallerObject* current = nullptr;
    qint64 kept = 0;
    QObject::connect(&run, &TProcessingRun::ProductStarted, [&](TInstallerObject* p, int, int) {
        current = p;
        const TMirrorItem& started = *itemOf.value(p);
        s.Line(QString("%1: %2 -> %3")
                   .arg(started.Package.Code, started.Package.Version, started.Name));
    });
    QObject::connect(&run, &TProcessingRun::StepChanged, [&](TRunStep step, const QString& text) {
        if (step == TRunStep::Downloading && current && s.Host.Step)
            s.Host.Step(current->ProgramKodu, s.Translate(text));
    });
    QObject::connect(&run, &TProcessingRun::TransferBegins, [&](qint64, qint64 keptBytes) {
        kept = keptBytes;
        if (s.Host.TransferBegins)
            s.Host.TransferBegins(kept);
    });
    QObject::connect(&run, &TProcessingRun::ProgressChanged,
                     [&](int percent, qint64 received, qint64 total) {
                         if (s.Host.Progress)
                             s.Host.Progress(percent, received, total);
                     });
    QObject::connect(&run, &TProcessingRun::TransferEnded, [&](qint64 received) {
        if (current)
            itemOf.value(current)->Bytes += received - kept;
    });
    // An attempt that failed: its reason, then the wait before the next one.
    const auto failed = [&](const TProductRecord& record) {
        if (s.Host.TransferEnds)
            s.Host.TransferEnds();
        TMirrorItem& failedItem = *item(record);
        failedItem.Result = TMirrorResult::Failed;
        failedItem.Error = s.Stopping() ? s.Say(RunTexts::Stopped) : record.Message;
        s.Line(failedItem.Package.Code + ": " + failedItem.Error);
    };
    QObject::connect(&run, &TProcessingRun::Retrying,
                     [&](const TProductRecord& record, int attempt, int attempts, int wait) {
                         failed(record);
                         s.Line(QString("%1: %2 (%3/%4, %5 s)")
                                    .arg(record.Product->ProgramKodu, s.Say(RunTexts::Retrying))
                                    .arg(attempt)
                                    .arg(attempts)
                                    .arg(wait));
                     });
    QObject::connect(&run, &TProcessingRun::ProductDone, [&](const TProductRecord& record) {
        if (record.Result != TProductResult::Done) {
            failed(record);
            return;
        }
        if (s.Host.TransferEnds)
            s.Host.TransferEnds();
        TMirrorItem& done = *item(record);
        const QString file = QDir(staged).filePath(done.Name);
        const qorvel::os::Status readable = qorvel::os::makeReadableByAll(qorvel::ToPath(file));
        done.Result = readable ? TMirrorResult::Done : TMirrorResult::Failed;
        done.Size = QFileInfo(file).size();
        done.Error = readable ? QString() : QString::fromStdString(readable.message);
    });
    run.Run(plan);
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
                              const TMirrorSyncHost& host, TMirrorSyncFetch fetch,
                              std::function<bool()> stopRequested) {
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
    s.Fetch = std::move(fetch);
    s.StopRequested = std::move(stopRequested);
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
    const TListDocuments documents = FetchMakerDocuments(
        server.WebAddress,
        [&s](const QString& url, int, QString& why) { return Fetch(s, url, why); },
        options.TimeoutSeconds);
    if (!documents.Catalogue || !documents.VersionList)
        return end(s.Stopping() ? TMirrorSyncEnd::Failed : TMirrorSyncEnd::ListUnavailable,
                   s.Stopping() ? s.Say(RunTexts::Stopped)
                                : QString("cannot read the %1: %2")
                                      .arg(documents.Catalogue ? "version list" : "catalogue",
                                           documents.Error));
    const QByteArray& catalogue = *documents.Catalogue;
    const QByteArray& versions = *documents.VersionList;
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
            VerifyLists(catalogue, versions, keys ? keys->ReleaseKeys : server.TrustedKeys,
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

    const QStringList versionLines = DocumentLines(versions);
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
    // old list and the very files it names, whenever this sync stops. What the mirror holds
    // verified already is not fetched again.
    QStringList leftOut;
    QList<TMirrorItem*> wanted;
    for (TMirrorItem& item : items) {
        if (item.Action == TMirrorAction::LeaveOut) {
            leftOut << item.Package.Code;
            s.Line(item.Package.Code + ": " + item.Error);
        } else if (item.Action != TMirrorAction::Current && item.Result != TMirrorResult::Done) {
            wanted << &item;
        }
    }
    if (!s.Stopping())
        FetchPackages(wanted, s, versionList, staged, lock);
    const bool transferFailed =
        std::any_of(wanted.begin(), wanted.end(),
                    [](const TMirrorItem* item) { return item->Result != TMirrorResult::Done; });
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
        !WriteServableFile(next.filePath(QString::fromLatin1(MirrorFiles::Catalogue)), catalogue,
                           error) ||
        !WriteServableFile(next.filePath(QString::fromLatin1(MirrorFiles::VersionList)), versions,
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
