#include "installer/session/ListSession.h"

#include <QDir>

#include "installer/base/DocumentLines.h"
#include "installer/base/PrintableText.h"
#include "installer/base/RunLog.h"
#include "installer/base/VersionCompare.h"
#include "installer/list/Catalogue.h"
#include "installer/list/InstallerClasses.h"
#include "installer/list/KeysChain.h"
#include "installer/session/InstallerSettings.h"
#include "installer/site/MirrorSource.h"
#include "platform/HttpCli.h"
#include "platform/os/System.h"

namespace {

// The control panel version from which updating means renewing the licence.
const QString LicenceChangeVersion = QStringLiteral("8.03.01");

}  // namespace

std::optional<bool> LicenceNotice(const QList<TInstallerObject*>& products) {
    for (const TInstallerObject* product : products) {
        if (product->ProgramKodu != QLatin1String(ControlPanelProduct))
            continue;
        return CompareVersionText(product->WebVersion, LicenceChangeVersion) >= 0 &&
               CompareVersionText(product->OldInstalledVersion, LicenceChangeVersion) < 0;
    }
    return std::nullopt;
}

bool IsDeveloperComputer() {
    return QString::fromStdString(qorvel::os::computerName()).toUpper() ==
           QLatin1String("DEVHOST36");
}

ListSession::ListSession(InstallerSettings& settings, THttpCli* http, QObject* parent)
    : QObject(parent), FSettings(settings), FHttp(http) {
    if (!http) {
        FOwnHttp = std::make_unique<THttpCli>();
        FHttp = FOwnHttp.get();
    }
}

ListSession::~ListSession() {
    // The translator may belong to settings that go with this load: the one before it returns.
    if (FLogLanguageSet)
        RunLog::SetTranslate(FLogLanguageBefore);
}

void ListSession::Cancel() {
    FCancelled = true;
    if (FFetching && FHttp)
        FHttp->Abort();
}

std::optional<QByteArray> ListSession::Document(const TListRequest& request, TListDocument which,
                                                QString& error) {
    const bool catalogue = which == TListDocument::Catalogue;
    const QString& file = catalogue ? request.CatalogueFile : request.VersionsFile;
    if (!file.isEmpty())
        return ReadDocumentFile(file, error);
    const QString web = FSettings.Server().WebAddress;
    const QString address = catalogue ? CatalogueAddress(web) : VersionListAddress(web);
    if (!catalogue && FMirrorTried) {
        // Fetched with the catalogue, from the mirror or the maker's server.
        FMirrorTried = false;
        error = FMirrorVersionError;
        return std::exchange(FMirrorVersionList, std::nullopt);
    }
    emit FetchStarted(which, address);
    if (FCancelled)
        return std::nullopt;
    FFetching = true;
    auto fetch = [&](const QString& url, int timeoutSeconds,
                     QString& why) -> std::optional<QByteArray> {
        if (request.Fetch)
            return request.Fetch(url, timeoutSeconds, why);
        if (!FHttp) {
            why = url;
            return std::nullopt;
        }
        UseProxySettings(*FHttp, FSettings.Proxy());
        return FetchDocument(*FHttp, url, timeoutSeconds, why, request.Translate,
                             [&state = FSettings.ProxyState()](const THttpCli& http) {
                                 return state.AskCredentials(http);
                             });
    };
    std::optional<QByteArray> body;
    if (catalogue) {
        FFromMirror.clear();
        FMirrorNotes.clear();
        FMirrorTried = false;
        FMirrorVersionList.reset();
    }
    if (catalogue && !FSettings.Server().Mirror.isEmpty()) {
        // Both documents from the mirror together, or both from the maker's server.
        TListDocuments documents =
            FetchFromMirrorSourceOrMaker(FSettings.Server(), fetch, request.TimeoutSeconds);
        if (!documents.Catalogue)
            error = documents.Error;
        body = std::move(documents.Catalogue);
        FMirrorTried = body.has_value();
        FMirrorVersionError = documents.VersionList ? QString() : documents.Error;
        FMirrorVersionList = std::move(documents.VersionList);
        FFromMirror = documents.FromMirror;
        FMirrorNotes = documents.Notes;
    } else {
        body = fetch(address, request.TimeoutSeconds, error);
    }
    FFetching = false;
    // A client freed meanwhile (its window closed) ends the load as a cancel does.
    if (!FHttp)
        FCancelled = true;
    return body;
}

void ListSession::MakeProducts(const TListRequest& request, const QStringList& catalogueLines,
                               TLoadedList& list) {
    QObject* owner = request.ProductOwner;
    if (!owner) {
        list.Owner = std::make_unique<QObject>();
        owner = list.Owner.get();
    }
    // The registry is read once for every product; one that cannot be read is no answer.
    list.Products =
        LoadProducts(owner, catalogueLines, FSettings.CatalogueSettings(request.InstallType),
                     list.RegistryError);
    emit ProductsMade(list.Products, list.RegistryError);
}

TLoadedList ListSession::Load(const TListRequest& request) {
    TLoadedList list;
    FCancelled = false;
    // Every line of the load and of the run after it speaks the run's language.
    if (!FLogLanguageSet) {
        FLogLanguageBefore = RunLog::CurrentTranslate();
        FLogLanguageSet = true;
    }
    RunLog::SetTranslate(request.Translate);
    auto say = [&request](const char* text) { return Translated(request.Translate, text); };
    const qorvel::ServerConfig& server = FSettings.Server();
    list.WebAddress = server.WebAddress;
    list.KeysConfigured = server.ListsSigned();
    list.DeveloperComputer = IsDeveloperComputer();
    auto fail = [&](TListFailure failure, TListDocument document, const QString& detail,
                    const QString& console) {
        const bool unreachable = failure == TListFailure::CatalogueUnreachable ||
                                 failure == TListFailure::VersionListUnreachable;
        list.Failure = unreachable && FSettings.ProxyState().CredentialsFailed()
                           ? TListFailure::ProxyCredentials
                           : failure;
        list.Document = document;
        list.Detail = detail;
        list.Error = PrintableText(console);
        // Support staff read the run log, not the screen the user saw: a failed load leaves
        // its line there, in the program's Temp folder that a first run may not have made.
        QDir().mkpath(TempFolder());
        RunLog::Append(QString(), say("liste yüklenemedi: %1").arg(list.Error));
        // Products the load owns are of no use after a failure; a front end that owns them
        // keeps them (the developer's computer shows them).
        if (list.Owner) {
            list.Products.clear();
            list.Owner.reset();
        }
        return std::move(list);
    };
    auto cancelled = [&](TListDocument document) {
        list.Failure = TListFailure::Cancelled;
        list.Document = document;
        list.Error = Translated(request.Translate, "liste yüklemesi iptal edildi");
        if (list.Owner) {
            list.Products.clear();
            list.Owner.reset();
        }
        return std::move(list);
    };
    auto clear = [&request](const char* name) {
        if (request.ClearKeptDocuments)
            DeleteAppFile(QString::fromLatin1(name));
    };
    auto refusalText = [&request, this](const TListVerdict& verdict) {
        // A mirror behind a list already accepted needs its sync, not the maker.
        if (!FFromMirror.isEmpty() && verdict.Refusal == TListRefusal::Older)
            return ListRefusalText(verdict, true, request.Translate);
        return request.Translate ? verdict.Text(request.Translate) : verdict.Detail();
    };

    if (request.ReadProblemsFail) {
        if (!FSettings.LoadError().isEmpty())
            return fail(TListFailure::SettingsUnreadable, TListDocument::Catalogue,
                        FSettings.LoadError(),
                        say("ayarlar okunamıyor: %1").arg(FSettings.LoadError()));
        if (FSettings.LanguageState() == TLanguageState::Unreadable)
            return fail(TListFailure::LanguageUnreadable, TListDocument::Catalogue,
                        FSettings.LanguageError(),
                        say("dil dosyası okunamıyor: %1").arg(FSettings.LanguageDetail()));
    }
    list.Warnings += server.UnusableKeys;

    QString error;
    clear("installerprg.txt");
    const std::optional<QByteArray> catalogue = Document(request, TListDocument::Catalogue, error);
    if (FCancelled) {
        clear("installerprg.txt");
        return cancelled(TListDocument::Catalogue);
    }
    if (!catalogue) {
        clear("installerprg.txt");
        return fail(TListFailure::CatalogueUnreachable, TListDocument::Catalogue, error,
                    say("katalog okunamıyor: %1").arg(error));
    }
    list.FromMirror = FFromMirror;
    list.Warnings += FMirrorNotes;
    const QStringList catalogueLines = DocumentLines(*catalogue);
    if (catalogueLines.isEmpty() && request.StopAtEmptyCatalogue)
        return fail(TListFailure::CatalogueEmpty, TListDocument::Catalogue, QString(),
                    say("katalog boş"));
    // Unsigned, the rows come while the version list is fetched; signed, only what the
    // signature vouches for makes a row.
    if (!list.KeysConfigured) {
        MakeProducts(request, catalogueLines, list);
        if (FCancelled)
            return cancelled(TListDocument::VersionList);
    }

    clear("version.txt");
    const std::optional<QByteArray> versions = Document(request, TListDocument::VersionList, error);
    if (FCancelled) {
        clear("version.txt");
        return cancelled(TListDocument::VersionList);
    }
    // After a failed fetch no earlier list is used, even one that could not be deleted.
    auto noVersions = [&](TListFailure failure, const QString& detail, const QString& console) {
        clear("version.txt");
        ApplyVersionList(list.Products, TVersionList());
        list.LicenceNotice = LicenceNotice(list.Products);
        return fail(failure, TListDocument::VersionList, detail,
                    say("sürüm listesi okunamıyor: %1").arg(console));
    };
    if (!versions)
        return noVersions(TListFailure::VersionListUnreachable, error, error);
    // With root keys, the keys documents name the keys that may sign the list.
    std::optional<TKeysCheck> keys;
    if (!server.RootKeys.isEmpty()) {
        auto fetchKeys = [&](const QString& url, int timeoutSeconds,
                             QString& why) -> std::optional<QByteArray> {
            if (request.Fetch)
                return request.Fetch(url, timeoutSeconds, why);
            if (!FHttp || FCancelled) {
                why = url;
                return std::nullopt;
            }
            UseProxySettings(*FHttp, FSettings.Proxy());
            FFetching = true;
            auto body = FetchDocument(*FHttp, url, timeoutSeconds, why, request.Translate);
            FFetching = false;
            return body;
        };
        keys = CheckKeysChain(
            server, FSettings.FileName(),
            KeysFetchFor(server, !FFromMirror.isEmpty(), fetchKeys, request.TimeoutSeconds),
            request.Translate);
        list.Warnings += keys->Warnings;
        if (FCancelled)
            return cancelled(TListDocument::VersionList);
        if (keys->Failed)
            return noVersions(TListFailure::ListRefused,
                              request.Translate ? keys->Text : keys->Detail, keys->Detail);
    }
    if (list.KeysConfigured) {
        // A list that is refused counts as one that did not come; a catalogue that is
        // refused, as a catalogue that did not come.
        const TListVerdict verdict =
            VerifyLists(*catalogue, *versions, keys ? keys->ReleaseKeys : server.TrustedKeys,
                        FSettings.FileName());
        if (verdict.CatalogueRefused()) {
            clear("version.txt");
            clear("installerprg.txt");
            return fail(TListFailure::CatalogueRefused, TListDocument::Catalogue,
                        refusalText(verdict), say("katalog okunamıyor: %1").arg(verdict.Detail()));
        }
        if (!verdict.Accepted())
            return noVersions(TListFailure::ListRefused, refusalText(verdict),
                              !FFromMirror.isEmpty() && verdict.Refusal == TListRefusal::Older
                                  ? ListRefusalText(verdict, true)
                                  : verdict.Detail());
        // A folder without write rights keeps no time; the list is used all the same.
        if (request.KeepListIssued && !FSettings.KeepListIssued(verdict.Issued)) {
            list.Warnings << PrintableText(ListIssuedNotKeptWarning(FSettings.ErrorString()));
            emit ListIssuedNotKept(FSettings.ErrorString());
            if (FCancelled)
                return cancelled(TListDocument::VersionList);
        }
        if (QString why;
            keys && request.KeepListIssued && !KeepKeysCheck(FSettings.Storage(), *keys, &why))
            list.Warnings << PrintableText(why);
    }
    if (list.KeysConfigured) {
        MakeProducts(request, catalogueLines, list);
        if (FCancelled)
            return cancelled(TListDocument::VersionList);
    }
    if (!list.RegistryError.isEmpty() && request.ReadProblemsFail)
        return fail(TListFailure::RegistryUnreadable, TListDocument::Catalogue, list.RegistryError,
                    say("kayıt defteri okunamıyor: %1").arg(list.RegistryError));
    const QStringList versionLines = DocumentLines(*versions);
    // A folder without write rights keeps no "version.txt"; the list in memory still gives
    // every row its version.
    if (request.SaveVersionFile)
        (void)SaveVersionFile(versionLines);
    list.Versions = TVersionList(versionLines);
    emit VersionsArrived();
    if (FCancelled)
        return cancelled(TListDocument::VersionList);
    ApplyVersionList(list.Products, list.Versions);
    list.LicenceNotice = LicenceNotice(list.Products);
    return list;
}
