#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "installer/base/ServerConfig.h"
#include "installer/list/KeysDocument.h"
#include "platform/Translate.h"

class TZtStorage;

// The chain of keys documents: from the newest one this machine accepted (keys.txt beside
// settings.ini), else from the root keys it was set up with, each run takes N+1, N+2, ...
// until the server answers "not found". N+1 counts only with a threshold of signatures by
// N's roots and a threshold by its own; the newest must not have expired, and its unexpired
// release keys are the ones that may sign the version list.

namespace KeysChainLimits {
inline constexpr int MaxVersionsPerRun = 32;
}

// [ZtStored] key of the highest keys document version accepted.
inline constexpr char KeysVersionSetting[] = "KEYSVERSION";
inline constexpr char KeysFileName[] = "keys.txt";

struct TKeysFetchAnswer {
    std::optional<QByteArray> Body;
    bool NotFound = false;  // the server answered 404, or the mirror has no such file
    QString Error;          // the address and the reason, when neither
};
// Fetches keys/<version>.txt.
using TKeysFetch = std::function<TKeysFetchAnswer(int version)>;

struct TRootTrust {
    QList<QByteArray> Roots;
    int Threshold = 1;
    int Version = 1;  // the keys document those roots belong to
};

enum class TKeysRefusal {
    None,
    FetchFailed,        // anything but the document or "not found"
    NoDocument,         // the first version to take is not there
    Unreadable,         // TKeysProblem says why
    WrongVersion,       // VERSION is not the one asked for
    TooFewPrevious,     // not enough signatures by the previous roots
    TooFewOwn,          // not enough signatures by its own roots
    RepeatedSignature,  // too few, and one key had signed twice (it counts once)
    Older,              // the newest found is below the highest accepted here before
    Expired,            // the newest has expired
};

struct TKeysWalk {
    TKeysRefusal Refusal = TKeysRefusal::None;
    int Version = 0;          // the document a refusal concerns
    int Asked = 0;            // WrongVersion: the version asked for; Older: the highest accepted
    int Needed = 0, Got = 0;  // signatures, for the Too* refusals
    TKeysProblem Problem = TKeysProblem::None;
    int ProblemLine = 0;
    QString FetchError;
    std::optional<TKeysDocument> Newest;
    QByteArray NewestBytes;
    QList<QByteArray> Taken;  // the documents accepted in this walk, oldest first
    bool BoundReached = false;

    bool Accepted() const { return Refusal == TKeysRefusal::None; }
    // The newest document's release keys unexpired at `now`.
    QList<QByteArray> ReleaseKeys(const QDateTime& now) const;
    QString Detail() const;
    QString Text(const TTranslate& translate) const;
};

struct TKeysWalkInput {
    TRootTrust Trust;
    QByteArray Stored;      // keys.txt; empty: none
    int StoredVersion = 0;  // KEYSVERSION; 0: none
    TKeysFetch Fetch;
    QDateTime Now;
    int Bound = KeysChainLimits::MaxVersionsPerRun;
};

// The walk itself; no I/O but `Fetch`.
TKeysWalk WalkKeysChain(const TKeysWalkInput& input);

// keys.txt beside the settings file.
QString KeysFilePath(const QString& settingsFile);
// KEYSVERSION, read afresh from the file; 0 when none.
int StoredKeysVersion(const QString& settingsFile);

// Keeps the newest accepted document: under the lock on the settings file, when `version`
// is above the KEYSVERSION there, keys.txt is replaced atomically and KEYSVERSION written;
// a lower or equal one changes nothing, so two runs at once never move it back. False with
// the reason in *why when it could not be written.
bool KeepKeysDocument(TZtStorage& settings, const QByteArray& document, int version,
                      QString* why = nullptr);
// Tests: runs inside KeepKeysDocument between the read of the file and its write.
void SetKeepKeysSeam(std::function<void()> seam);

// keys/<version>.txt in the folder of the version list, on the maker's server.
QString KeysDocumentAddress(const QString& webAddress, int version);

// The list load's use of the chain.
struct TKeysCheck {
    bool Failed = false;
    QString Detail;  // for the console and the run log
    QString Text;    // for a person, through the translator
    QList<QByteArray> ReleaseKeys;
    QStringList Warnings;
    TKeysWalk Walk;
};

// Walks the chain for `server` (root keys configured) with the state kept beside
// `settingsFile`; writes what it finds to the run log. `fromRoots`: from the configured roots
// even when keys.txt is newer, so that the walk holds every document since (a mirror).
TKeysCheck CheckKeysChain(const qorvel::ServerConfig& server, const QString& settingsFile,
                          const TKeysFetch& fetch, const TTranslate& translate,
                          bool fromRoots = false);
// Writes every document the walk took to <mirror>/keys/<N>.txt, as the maker serves them.
bool WriteMirrorKeys(const QString& mirrorDirectory, const TKeysWalk& walk, QString& error);
// Keeps the walk's newest document when it is new; false with a warning line in *warning.
bool KeepKeysCheck(TZtStorage& settings, const TKeysCheck& check, QString* warning);

// A fetch of keys/<version>.txt from the mirror when `fromMirror`, else from the maker's
// server, through `fetch` for web addresses.
using TKeysDocumentFetch =
    std::function<std::optional<QByteArray>(const QString& url, int timeoutSeconds, QString&)>;
TKeysFetch KeysFetchFor(const qorvel::ServerConfig& server, bool fromMirror,
                        const TKeysDocumentFetch& fetch, int timeoutSeconds);
