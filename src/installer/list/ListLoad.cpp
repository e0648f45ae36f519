/*
 * Fetches documents over HTTP, reads every product's installed state from one registry snapshot,
 * and keeps the newest accepted version-list time for VerifyLists to check against. FetchDocument
 * records each answer's status per thread, and LastFetchStatus reads it back. The newest time is
 * kept in two places that VerifyLists combines: the settings file, which is read again on every
 * call, and a process-wide value. KeepListIssued raises that value before it writes the file, so a
 * failed write still counts for the rest of this run.
 */
#include "installer/list/ListLoad.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QPointer>

#include "installer/base/DocumentLines.h"
#include "installer/base/HttpReason.h"
#include "installer/base/RunLog.h"
#include "installer/list/InstallerClasses.h"
#include "installer/list/VersionList.h"
#include "platform/HttpCli.h"
#include "platform/os/Registry.h"
#include "ztlib/ZtStorage.h"

namespace {
// Each thread has its own value, so a fetch on one thread never changes what LastFetchStatus
// reports on another.
thread_local int LastStatus = 0;
}  // namespace

void NoteFetchStatus(int status) {
    LastStatus = status;
}

int LastFetchStatus() {
    return LastStatus;
}

std::optional<QByteArray> FetchDocument(THttpCli& http, const QString& url, int timeoutSeconds,
                                        QString& error, const TTranslate& translate,
                                        const TAskCredentials& askCredentials) {
    QBuffer body;
    body.open(QIODevice::WriteOnly);
    // This turns null if `http` is destroyed while Get or the credentials question runs, so later
    // code can tell before it touches the client again.
    QPointer<THttpCli> client(&http);
    http.URL = url;
    http.RcvdStream = &body;
    http.MaxBodySize = MaxDocumentSize;
    // Counts silence: a slow link that keeps sending is waited for.
    http.SilenceLimitMs = timeoutSeconds * 1000;
    // A proxy that asks for credentials is answered (by the window's question) a few times
    // at most, never in a loop.
    for (int ask = 0; ask < 3; ++ask) {
        // Each try starts empty: a proxy that refuses credentials may send a page of its own
        // (tinyproxy's 401), which is no part of the document.
        body.buffer().clear();
        // The position also goes back to 0, so the next answer is written from the buffer's start
        // and not at the old end.
        body.seek(0);
        // A client error is dropped here, and the outcome is judged by StatusCode alone below.
        try {
            http.Get();
        } catch (const EHttpCliError&) {
        }
        // askCredentials is asked after every Get, a successful one included, so it must answer
        // false when nothing should be sent again. Each true answer repeats the Get, up to three
        // Gets in all.
        if (!client || !askCredentials || !askCredentials(http))
            break;
    }
    if (!client) {
        error = url;
        return std::nullopt;
    }
    // The client must stop pointing at the local buffer, which goes away on return.
    http.RcvdStream = nullptr;
    NoteFetchStatus(http.StatusCode);  // a keys document's 404 ends its walk
    if (http.StatusCode != 200) {
        error = HttpFailureDetail(url, http, translate);
        return std::nullopt;
    }
    return body.data();
}

std::optional<QByteArray> FetchWithHttpCli(const QString& url, int timeoutSeconds, QString& error) {
    THttpCli http;
    return FetchDocument(http, url, timeoutSeconds, error);
}

QString ReadInstalledStates(const QList<TInstallerObject*>& products,
                            const qorvel::os::RegSnapshot* registry) {
    QString error;
    std::unique_ptr<qorvel::os::RegSnapshot> own;
    // With no snapshot given, one is taken here and owned until return. If that fails, `error`
    // holds its reason and every product is reset below.
    if (!registry) {
        own = TakeRegistrySnapshot(error);
        registry = own.get();
    }
    for (TInstallerObject* product : products) {
        if (registry) {
            product->GetInstalledVersion(*registry);
            product->GetOldInstalledVersion(*registry);
            // Only the first reason is kept: the snapshot's, or else that of the first product
            // that reports one.
            if (error.isEmpty())
                error = product->RegistryError;
        } else {
            product->Installed = product->OldInstalled = false;
            product->InstalledVersion.clear();
            product->OldInstalledVersion.clear();
        }
    }
    return error;
}

QList<TInstallerObject*> LoadProducts(QObject* owner, const QStringList& catalogueLines,
                                      const TCatalogueSettings& settings, QString& registryError) {
    const QList<TInstallerObject*> products = CreateProducts(owner, catalogueLines, settings);
    registryError = ReadInstalledStates(products);
    return products;
}

QDateTime NewestListIssued(const QString& settingsFile) {
    QString error;
    const auto bytes = qorvel::readSettingsFile(settingsFile, error);
    // An unreadable file, a missing value or a value ParseIssued rejects each give an invalid
    // time, and the read's error is dropped.
    if (!bytes)
        return {};
    const auto kept = qorvel::IniDocument::parseUtf8(*bytes).value(
        QString::fromLatin1(TZtStorage::SectionName), QString::fromLatin1(ListIssuedSetting));
    if (!kept)
        return {};
    return ParseIssued(kept->toLatin1()).value_or(QDateTime());
}

namespace {

// The newest ISSUED accepted by this process, whether or not the file kept it.
QDateTime& NewestThisRun() {
    // There is one value for the whole process, unlike the per-thread fetch status.
    static QDateTime newest;
    return newest;
}

std::function<void()>& KeepSeam() {
    static std::function<void()> seam;
    return seam;
}

}  // namespace

void SetKeepListIssuedSeam(std::function<void()> seam) {
    KeepSeam() = std::move(seam);
}

void ForgetListsOfThisRun() {
    NewestThisRun() = QDateTime();
}

TListVerdict VerifyLists(const QByteArray& catalogue, const QByteArray& versionList,
                         const QList<QByteArray>& trustedKeys, const QString& settingsFile) {
    QDateTime newest = NewestListIssued(settingsFile);
    // The later of the two counts. A file value of 10:00 and a value of 11:00 from this run give
    // 11:00; an invalid file value leaves this run's value.
    if (NewestThisRun().isValid() && (!newest.isValid() || NewestThisRun() > newest))
        newest = NewestThisRun();
    return VerifySignedList({.VersionList = versionList,
                             .Catalogue = catalogue,
                             .TrustedKeys = trustedKeys,
                             .NewestSeen = newest,
                             .Now = QDateTime::currentDateTimeUtc()});
}

bool KeepListIssued(TZtStorage& settings, const QDateTime& issued) {
    // The value is raised before the file is touched, so the time still counts for this run when
    // the write fails.
    if (!NewestThisRun().isValid() || issued > NewestThisRun())
        NewestThisRun() = issued;
    return settings.UpdateFileValue(
        QString::fromLatin1(ListIssuedSetting),
        [&issued](const std::optional<QString>& stored) -> std::optional<QString> {
            if (KeepSeam())
                KeepSeam()();
            // An unparsable stored value counts as none and is replaced. A stored 12:00 with
            // `issued` 11:00 gives nullopt, so 12:00 is not replaced by the earlier time.
            const auto kept = stored ? ParseIssued(stored->toLatin1()) : std::nullopt;
            if (kept && *kept >= issued)
                return std::nullopt;
            return IssuedText(issued);
        });
}

QString ListIssuedNotKeptWarning(const QString& reason) {
    return QStringLiteral(
               "the time of the accepted version list was not stored, so an older list may be "
               "accepted in a later run: %1")
        .arg(reason);
}

QStringList ReportUnusableKeys(const qorvel::ServerConfig& server) {
    // The log lives in the program's Temp folder, which a first run may not have made yet.
    if (!server.UnusableKeys.isEmpty())
        QDir().mkpath(TempFolder());
    for (const QString& line : server.UnusableKeys)
        RunLog::Append(QString(), line);
    return server.UnusableKeys;
}

void ApplyVersionList(const QList<TInstallerObject*>& products, const TVersionList& versions) {
    for (TInstallerObject* product : products)
        product->GetWebVersion(versions);
}

QString CatalogueAddress(const QString& webAddress) {
    return webAddress + CataloguePath;
}

QString VersionListAddress(const QString& webAddress) {
    return webAddress + VersionListPath;
}

void DeleteAppFile(const QString& name) {
    const QString path = AppFolder() + name;
    if (QFileInfo(path).isFile())
        QFile::remove(path);
}
