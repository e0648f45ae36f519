/*
 * Loads and checks the installer's lists. It keeps the web server in one process-wide value, seeds
 * the default settings, and fetches documents over HTTP with a timeout that counts silence. It
 * reads installed states for all products from one registry snapshot. It verifies signed lists
 * against the newest issue time kept in the settings file. ApplyVersionList must follow
 * LoadProducts, because each web-version decision uses the installed state read there.
 */
#include "installer/ListLoad.h"

#include <QBuffer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>

#include "installer/DocumentLines.h"
#include "installer/InstallerClasses.h"
#include "installer/VersionList.h"
#include "platform/HttpCli.h"
#include "platform/os/Registry.h"
#include "ztlib/ZtStorage.h"

namespace {

qorvel::ServerConfig& CurrentWebServer() {
    // Made from the defaults on first use; SetWebServer overwrites it for every later WebServer
    // call.
    static qorvel::ServerConfig server = qorvel::ServerConfig::defaults();
    return server;
}

}  // namespace

const qorvel::ServerConfig& WebServer() {
    return CurrentWebServer();
}

void SetWebServer(const qorvel::ServerConfig& server) {
    CurrentWebServer() = server;
}

void AddInstallerSettings(TZtStorage& settings) {
    // A new file lists them in this order.
    settings.StoredValues().Add("INSTALLTYPE", "-1");
    settings.StoredValues().Add("KPGUNCELLEMEPORT", "3056");
    settings.StoredValues().Add("KPIP", "192.168.0.1");
    settings.StoredValues().Add("SURUCU", "C");
}

QString SettingsFilePath() {
    return AppFolder() + "settings.ini";
}

QString LanguageFilePath() {
    return AppFolder() + "language.lng";
}

TCatalogueSettings CatalogueSettingsFrom(const TZtStorage& settings,
                                         std::optional<TInstallType> installType,
                                         bool turkishTexts) {
    TCatalogueSettings catalogueSettings;
    // An explicit install type wins over the stored INSTALLTYPE setting.
    catalogueSettings.InstallType =
        installType.value_or(InstallTypeFromSetting(settings.GetValue("INSTALLTYPE").toString()));
    catalogueSettings.KPIP = settings.GetValue("KPIP").toString();
    catalogueSettings.KPGUNCELLEMEPORT = settings.GetValue("KPGUNCELLEMEPORT").toString();
    catalogueSettings.TurkishTexts = turkishTexts;
    return catalogueSettings;
}

std::optional<QByteArray> FetchDocument(THttpCli& http, const QString& url, int timeoutSeconds,
                                        QString& error) {
    QBuffer body;
    body.open(QIODevice::WriteOnly);
    // The guard lets the error path and the restorer see that a handler destroyed the client
    // during Get, instead of touching a dead object.
    QPointer<THttpCli> client(&http);
    http.URL = url;
    http.RcvdStream = &body;
    http.MaxBodySize = MaxDocumentSize;
    // Get keeps the event loop running, so the timer can end a request nobody answers. It
    // counts silence: a slow link that keeps sending is waited for.
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &http, [&http, &timedOut] {
        timedOut = true;
        http.Abort();
    });
    const auto limit = std::chrono::seconds(timeoutSeconds);
    timer.start(limit);
    // Every byte restarts the count; the caller's own handlers still run and are given back
    // however the request ends.
    struct EventsRestore {
        QPointer<THttpCli> client;
        THttpNotifyEvent onBegin;
        THttpDataEvent onData;
        // Runs on every way out, the exception path included, so the client never keeps the
        // wrappers that point at this frame's timer.
        ~EventsRestore() {
            if (client) {
                client->OnDocBegin = onBegin;
                client->OnDocData = onData;
            }
        }
    } restore{client, http.OnDocBegin, http.OnDocData};
    // The caller's handlers are captured by value, so the wrappers still reach them after the
    // client's own slots are replaced.
    http.OnDocBegin = [&timer, limit, onBegin = restore.onBegin](THttpCli* cli) {
        timer.start(limit);
        if (onBegin)
            onBegin(cli);
    };
    http.OnDocData = [&timer, limit, onData = restore.onData](THttpCli* cli, const char* data,
                                                              qint64 len) {
        timer.start(limit);
        if (onData)
            onData(cli, data, len);
    };
    try {
        http.Get();
    } catch (const EHttpCliError& e) {
        // Oversize keeps the client's message with the URL in parentheses. A timeout names the
        // silence instead: with 30 this gives "url: nothing received for 30 s".
        if (client && client->BodyTooLarge)
            error = QString::fromStdString(e.what()) + " (" + url + ")";
        else
            error = url + ": " +
                    (timedOut ? QString("nothing received for %1 s").arg(timeoutSeconds)
                              : QString::fromStdString(e.what()));
        if (client)
            client->RcvdStream = nullptr;
        return std::nullopt;
    }
    http.RcvdStream = nullptr;
    // Any other status, even another 2xx such as 204, is reported as a failure.
    if (http.StatusCode != 200) {
        error = url + ": HTTP status " + QString::number(http.StatusCode) + " " + http.ReasonPhrase;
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
    // Without a caller's snapshot, one is taken for all products. If that fails, every product is
    // marked as not installed.
    if (!registry) {
        own = TakeRegistrySnapshot(error);
        registry = own.get();
    }
    for (TInstallerObject* product : products) {
        if (registry) {
            product->GetInstalledVersion(*registry);
            product->GetOldInstalledVersion(*registry);
            // Only the first error is returned: a snapshot error wins, then the first product's
            // RegistryError.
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
    // An unreadable file, a missing value and an unparsable value all give an invalid QDateTime.
    if (!bytes)
        return {};
    const auto kept = qorvel::IniDocument::parseUtf8(*bytes).value(
        QString::fromLatin1(TZtStorage::SectionName), QString::fromLatin1(ListIssuedSetting));
    if (!kept)
        return {};
    return ParseIssued(kept->toLatin1()).value_or(QDateTime());
}

TListVerdict VerifyLists(const QByteArray& catalogue, const QByteArray& versionList,
                         const QList<QByteArray>& trustedKeys, const QString& settingsFile) {
    // NewestSeen is invalid when nothing has been kept yet.
    return VerifySignedList({.VersionList = versionList,
                             .Catalogue = catalogue,
                             .TrustedKeys = trustedKeys,
                             .NewestSeen = NewestListIssued(settingsFile),
                             .Now = QDateTime::currentDateTimeUtc()});
}

bool KeepListIssued(TZtStorage& settings, const QDateTime& issued) {
    const QDateTime kept = NewestListIssued(settings.FileName());
    // Only a newer issue time is written; an equal or older one counts as kept, so the stored time
    // never moves back.
    if (kept.isValid() && kept >= issued)
        return true;
    return settings.SaveFileValue(QString::fromLatin1(ListIssuedSetting), IssuedText(issued));
}

void ApplyVersionList(const QList<TInstallerObject*>& products, const TVersionList& versions) {
    for (TInstallerObject* product : products)
        product->GetWebVersion(versions);
}
