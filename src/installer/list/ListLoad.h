#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "installer/base/Genel.h"
#include "installer/base/HttpReason.h"
#include "installer/base/ServerConfig.h"
#include "installer/base/SettingKeys.h"
#include "installer/list/Catalogue.h"
#include "installer/list/SignedDocument.h"

class QObject;
namespace qorvel::os {
class RegSnapshot;
}
class THttpCli;
class TInstallerObject;
class TVersionList;
class TZtStorage;

// The steps of the list load (ListSession puts them in order): the fetches with their time
// limit, the products with their installed state, the published versions and the signed
// list's check.

// The web server's base address followed by the catalogue's or the version list's path.
QString CatalogueAddress(const QString& webAddress);
QString VersionListAddress(const QString& webAddress);

// Removes a document an earlier load kept beside the program ("installerprg.txt",
// "version.txt"), so that a failed fetch leaves none behind. Only a regular file is removed;
// a folder of that name is left alone.
void DeleteAppFile(const QString& name);

// A fetch that receives nothing for this long is given up, unless the caller says otherwise.
inline constexpr int DefaultFetchTimeoutSeconds = 60;

// Fetches a document with `http` (its URL and RcvdStream are set here); nullopt with the
// address and the reason (texts through `translate`) when the status is not 200, the transfer
// failed, was aborted or nothing came for `timeoutSeconds`. `http` may be destroyed meanwhile
// (its window closed): then nothing touches it again. A proxy that wants credentials is
// answered through `askCredentials` (true: worth sending again), when given.
using TAskCredentials = std::function<bool(const THttpCli& http)>;
std::optional<QByteArray> FetchDocument(THttpCli& http, const QString& url, int timeoutSeconds,
                                        QString& error, const TTranslate& translate = {},
                                        const TAskCredentials& askCredentials = {});
// The HTTP status of this thread's last FetchDocument, 0 before one answered: a keys
// document's 404 ends its walk, while any other failure fails the load.
void NoteFetchStatus(int status);
int LastFetchStatus();
// The same with a client of its own.
std::optional<QByteArray> FetchWithHttpCli(const QString& url, int timeoutSeconds, QString& error);

// Reads where and in which version each product is installed, also as its previous
// generation, from one look at the registry (`registry`, or a snapshot taken here). A
// registry that cannot be read is not "nothing installed": the reason comes back (empty when
// all went well) and every product stays not installed.
QString ReadInstalledStates(const QList<TInstallerObject*>& products,
                            const qorvel::os::RegSnapshot* registry = nullptr);

// One product per accepted catalogue line, owned by `owner`, with its installed state;
// `registryError` as ReadInstalledStates gives it.
QList<TInstallerObject*> LoadProducts(QObject* owner, const QStringList& catalogueLines,
                                      const TCatalogueSettings& settings, QString& registryError);

// Every product reads its published version and decides its row state.
void ApplyVersionList(const QList<TInstallerObject*>& products, const TVersionList& versions);

inline constexpr const char* ListIssuedSetting = SettingKeys::ListIssued;

// The time kept there, read afresh from the file (another of the installer's programs may
// have accepted a list meanwhile); invalid when there is none.
QDateTime NewestListIssued(const QString& settingsFile);

// With keys configured, both documents are checked before anything is built from either:
// the version list's signature, its time against the newest kept in `settingsFile` (or
// accepted earlier in this run, when that is newer: a file that cannot be written keeps
// nothing) and the clock, and the catalogue's hash.
TListVerdict VerifyLists(const QByteArray& catalogue, const QByteArray& versionList,
                         const QList<QByteArray>& trustedKeys, const QString& settingsFile);

// Keeps an accepted list's time, for this run and in the file: under the lock on the file,
// the later of the time there and `issued` is written, so two runs at once never move it
// back. False with the store's reason (settings.ErrorString()) when the file cannot be
// written; the time still counts for the rest of this run.
bool KeepListIssued(TZtStorage& settings, const QDateTime& issued);

// What the console says when KeepListIssued failed: an older list may be accepted later.
QString ListIssuedNotKeptWarning(const QString& reason);

// Writes a line to the run log for every configured key that is unusable and returns those
// lines, for the console to show as warnings.
QStringList ReportUnusableKeys(const qorvel::ServerConfig& server);

// Tests: runs inside KeepListIssued between the read of the file and its write.
void SetKeepListIssuedSeam(std::function<void()> seam);
// Tests: forgets the lists accepted so far in this process, as a new run would.
void ForgetListsOfThisRun();
