#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "installer/base/Genel.h"
#include "installer/base/HttpReason.h"
#include "installer/list/ListLoad.h"
#include "installer/list/VersionList.h"

class InstallerSettings;
class THttpCli;
class TInstallerObject;

// Why a list load did not give a list.
enum class TListFailure {
    None,
    SettingsUnreadable,
    LanguageUnreadable,
    CatalogueUnreachable,    // not fetched or not read: status, transfer, time or size limit
    CatalogueEmpty,          // only when the request stops there
    VersionListUnreachable,  // as above
    CatalogueRefused,        // the signed version list does not vouch for it
    ListRefused,             // the signed version list itself is refused
    RegistryUnreadable,      // only when read problems fail the load
    Cancelled,
    // A document did not come because the proxy wants credentials it was not given, or
    // refused the ones it got: a retry cannot mend it.
    ProxyCredentials,
};

// The two documents of a load.
enum class TListDocument { Catalogue, VersionList };

// Fetches a document over HTTP; nullopt with the reason when the status is not 200, the
// transfer failed or no answer came in time.
using TDocumentFetch = std::function<std::optional<QByteArray>(const QString& url,
                                                               int timeoutSeconds, QString& error)>;

// What a front end asks of a load: the same steps, its own policy values.
struct TListRequest {
    QString CatalogueFile;                            // empty: fetched from the server
    QString VersionsFile;                             // empty: fetched from the server
    std::optional<TInstallType> InstallType;          // nullopt: the stored one
    int TimeoutSeconds = DefaultFetchTimeoutSeconds;  // a fetch silent this long is given up
    TDocumentFetch Fetch;                             // empty: the session's own client
    TTranslate Translate;             // for the reasons shown to a person; empty: as they are
    QObject* ProductOwner = nullptr;  // null: the result owns the products
    // Unreadable settings, language file or registry fail the load, before anything is
    // written (the window says each to the user and goes on).
    bool ReadProblemsFail = true;
    // The documents an earlier load kept beside the program ("installerprg.txt",
    // "version.txt") are removed before each fetch and after a failure, so none outlives it.
    bool ClearKeptDocuments = false;
    bool StopAtEmptyCatalogue = false;  // the version list is not asked for then
    bool SaveVersionFile = false;       // as "version.txt" beside the program
    bool KeepListIssued = true;         // the signed list's time in settings.ini
};

// The list as a load gave it.
struct TLoadedList {
    TListFailure Failure = TListFailure::None;
    TListDocument Document = TListDocument::Catalogue;  // the one a failure concerns
    QString Detail;                     // why, for a person (through the request's Translate)
    QString Error;                      // one line for the console; empty when the list was loaded
    std::unique_ptr<QObject> Owner;     // of the products, unless the request named one
    QList<TInstallerObject*> Products;  // in list order
    TVersionList Versions;              // the version list of this load, in memory
    QStringList Warnings;               // the list was loaded, but something is not as it should be
    QString RegistryError;
    // Whether the licence notice shows; nullopt: no control panel in the list, it stays.
    std::optional<bool> LicenceNotice;
    // The developer's computer shows the list even without a version list.
    bool DeveloperComputer = false;
    QString WebAddress;           // the server the list came from
    bool KeysConfigured = false;  // the list was checked, and so will every package be
    QString FromMirror;           // the mirror the documents came from; empty: the maker's
};

// The one list load of the window, qorvel-status and qorvel-update: settings, catalogue,
// version list, signed check, products with installed states, published versions, licence
// notice. Without signing keys the products are made as soon as the catalogue is in;
// with keys, only once both documents are checked.
class ListSession : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(ListSession)

public:
    // Fetches with `http` when given (it may be freed meanwhile: the load then ends as
    // cancelled), else with a client of its own.
    explicit ListSession(InstallerSettings& settings, THttpCli* http = nullptr,
                         QObject* parent = nullptr);
    ~ListSession() override;

    TLoadedList Load(const TListRequest& request);
    // Ends a fetch that runs at once; the load ends as Cancelled at its next step.
    void Cancel();
    bool Fetching() const { return FFetching; }

signals:
    // A document is being fetched (not when read from a file).
    void FetchStarted(TListDocument document, const QString& address);
    // The products are made, with the registry's trouble if any: the rows can be built.
    void ProductsMade(const QList<TInstallerObject*>& products, const QString& registryError);
    // Both documents are in and accepted: the products' versions are applied next, so a
    // view can show its list first and draw each row's state in place.
    void VersionsArrived();
    // The accepted list's time could not be kept; the list is used all the same.
    void ListIssuedNotKept(const QString& reason);

private:
    std::optional<QByteArray> Document(const TListRequest& request, TListDocument which,
                                       QString& error);
    void MakeProducts(const TListRequest& request, const QStringList& catalogueLines,
                      TLoadedList& list);

    InstallerSettings& FSettings;
    QPointer<THttpCli> FHttp;
    std::unique_ptr<THttpCli> FOwnHttp;
    // A mirror gives both documents at once: the version list waits here for its turn.
    bool FMirrorTried = false;
    std::optional<QByteArray> FMirrorVersionList;
    QString FMirrorVersionError;
    QString FFromMirror;
    QStringList FMirrorNotes;  // the mirror could not be read: the maker's server was used
    bool FFetching = false;
    // The run log's language before the first load, given back when this session ends.
    bool FLogLanguageSet = false;
    TTranslate FLogLanguageBefore;
    bool FCancelled = false;
};

// The control panel's licence notice: shown when its published version starts the licence
// change and the previous generation's is older; nullopt without a control panel product.
std::optional<bool> LicenceNotice(const QList<TInstallerObject*>& products);

// This computer is the developer's, whose list shows even without a version list.
bool IsDeveloperComputer();
