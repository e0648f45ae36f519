/*
 * Walks the chain of keys documents, from the stored keys.txt when it still verifies or else from
 * the configured roots, fetching each next version until the source answers not found, and refuses
 * the whole walk at the first document that fails. CheckKeysChain gathers the inputs and turns the
 * result into log lines and messages. After a successful check, WriteMirrorKeys copies the
 * documents taken to a mirror and KeepKeysCheck stores the newest under the settings-file lock, so
 * a later run starts from it.
 */
#include "installer/list/KeysChain.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "installer/base/DocumentLines.h"
#include "installer/base/Genel.h"
#include "installer/base/RunLog.h"
#include "installer/list/ListLoad.h"
#include "installer/list/MirrorLayout.h"
#include "installer/list/SignedDocument.h"
#include "platform/PathText.h"
#include "platform/os/Files.h"
#include "ztlib/ZtStorage.h"

namespace {

// A document or key is expired only once `now`, in UTC, is more than ExpiryAllowanceSeconds past
// its expiry. The same test serves the newest document and each release key.
bool Expired(const QDateTime& expires, const QDateTime& now) {
    return now.toUTC() > expires.addSecs(ExpiryAllowanceSeconds);
}

// A function-local static, so the hook exists before first use; it stays empty unless
// SetKeepKeysSeam sets it.
std::function<void()>& KeepSeam() {
    static std::function<void()> seam;
    return seam;
}

}  // namespace

// Empty whenever the walk was refused, so a refused chain yields no key to check the version list
// with.
QList<QByteArray> TKeysWalk::ReleaseKeys(const QDateTime& now) const {
    QList<QByteArray> keys;
    if (Accepted() && Newest)
        for (const TReleaseKey& key : Newest->ReleaseKeys)
            if (!Expired(key.Expires, now))
                keys.append(key.Key);
    return keys;
}

TKeysWalk WalkKeysChain(const TKeysWalkInput& input) {
    TKeysWalk walk;
    // Every early return carries what was gathered so far (FetchError, Problem, Needed/Got,
    // Asked), along with the reason and the version concerned.
    auto refuse = [&walk](TKeysRefusal why, int version) {
        walk.Refusal = why;
        walk.Version = version;
        return walk;
    };
    // Trust in a document comes from the roots of the one before it. These start at the configured
    // roots and move to each accepted document's own roots.
    QList<QByteArray> roots = input.Trust.Roots;
    int threshold = input.Trust.Threshold;
    int next = input.Trust.Version;
    // The kept document is ours, written after its walk; one that no longer reads or is
    // behind the configured roots is passed over and the walk starts from those.
    if (!input.Stored.isEmpty()) {
        // The stored document is checked only against its own roots, since its link to the one
        // before was verified when it was accepted. Example: configured version 1 and stored
        // version 5, so fetching starts at 6 with version 5's roots.
        const TKeysRead stored = ReadKeysDocument(input.Stored);
        if (stored.Document && stored.Document->Version >= input.Trust.Version &&
            CountRootSignatures(*stored.Document, stored.Document->Roots) >=
                stored.Document->Threshold) {
            walk.Newest = stored.Document;
            walk.NewestBytes = input.Stored;
            roots = stored.Document->Roots;
            threshold = stored.Document->Threshold;
            next = stored.Document->Version + 1;
        }
    }
    int fetched = 0;
    // The loop stops after Bound accepted documents, past KeysLimits::MaxVersion, or at the first
    // not found. Not found ends the chain without a refusal; any other failure refuses at once.
    for (; fetched < input.Bound && next <= KeysLimits::MaxVersion; ++fetched, ++next) {
        const TKeysFetchAnswer answer = input.Fetch(next);
        if (answer.NotFound)
            break;
        if (!answer.Body) {
            walk.FetchError = answer.Error;
            return refuse(TKeysRefusal::FetchFailed, next);
        }
        const TKeysRead read = ReadKeysDocument(*answer.Body);
        if (!read.Document) {
            walk.Problem = read.Problem;
            walk.ProblemLine = read.Line;
            return refuse(TKeysRefusal::Unreadable, next);
        }
        const TKeysDocument& document = *read.Document;
        // Refused with the document's own VERSION in Version and the version asked for in Asked,
        // e.g. asked 6, got 4.
        if (document.Version != next) {
            walk.Asked = next;
            return refuse(TKeysRefusal::WrongVersion, document.Version);
        }
        // The previous roots must reach the previous threshold, which is what links the documents,
        // and the document's own roots must reach its own threshold; those roots then judge the
        // next document. repeated is shared by both counts and only chooses the refusal's kind.
        bool repeated = false;
        const int previous = CountRootSignatures(document, roots, &repeated);
        if (previous < threshold) {
            walk.Needed = threshold;
            walk.Got = previous;
            return refuse(repeated ? TKeysRefusal::RepeatedSignature : TKeysRefusal::TooFewPrevious,
                          next);
        }
        const int own = CountRootSignatures(document, document.Roots, &repeated);
        if (own < document.Threshold) {
            walk.Needed = document.Threshold;
            walk.Got = own;
            return refuse(repeated ? TKeysRefusal::RepeatedSignature : TKeysRefusal::TooFewOwn,
                          next);
        }
        walk.Newest = document;
        walk.NewestBytes = *answer.Body;
        walk.Taken.append(*answer.Body);
        roots = document.Roots;
        threshold = document.Threshold;
    }
    // True only when Bound documents were accepted with no not found, e.g. 32 of 32, so the server
    // may hold more. A run that stops on not found leaves it false.
    walk.BoundReached = fetched == input.Bound;
    if (!walk.Newest)
        return refuse(TKeysRefusal::NoDocument, next);
    // Refuses going below KEYSVERSION. Example: keys.txt is lost, so the walk restarts at the
    // roots; if the server's chain ends at 4 while 6 was accepted before, the walk is refused with
    // Asked 6.
    if (walk.Newest->Version < input.StoredVersion) {
        walk.Asked = input.StoredVersion;
        return refuse(TKeysRefusal::Older, walk.Newest->Version);
    }
    if (Expired(walk.Newest->Expires, input.Now))
        return refuse(TKeysRefusal::Expired, walk.Newest->Version);
    return walk;
}

QString TKeysWalk::Detail() const {
    const QString n = QString::number(Version);
    switch (Refusal) {
        case TKeysRefusal::None:
            return {};
        case TKeysRefusal::FetchFailed:
            return QStringLiteral("keys document %1 could not be fetched: %2").arg(n, FetchError);
        case TKeysRefusal::NoDocument:
            return QStringLiteral("the server publishes no keys document %1").arg(n);
        case TKeysRefusal::Unreadable: {
            TKeysRead read;
            read.Problem = Problem;
            read.Line = ProblemLine;
            return QStringLiteral("keys document %1 is invalid: %2").arg(n, read.Detail());
        }
        case TKeysRefusal::WrongVersion:
            return QStringLiteral(
                       "keys document %1 says it is version %2: a gap, a replay or "
                       "an older document")
                .arg(QString::number(Asked), n);
        case TKeysRefusal::TooFewPrevious:
            return QStringLiteral(
                       "keys document %1 has %2 of the %3 signatures needed by the "
                       "previous root keys")
                .arg(n, QString::number(Got), QString::number(Needed));
        case TKeysRefusal::TooFewOwn:
            return QStringLiteral(
                       "keys document %1 has %2 of the %3 signatures needed by its "
                       "own root keys")
                .arg(n, QString::number(Got), QString::number(Needed));
        case TKeysRefusal::RepeatedSignature:
            return QStringLiteral(
                       "keys document %1 has too few root signatures: a key that "
                       "signed twice counts once (%2 of %3)")
                .arg(n, QString::number(Got), QString::number(Needed));
        case TKeysRefusal::Older:
            return QStringLiteral(
                       "the newest keys document found (%1) is older than one "
                       "already accepted (%2)")
                .arg(n, QString::number(Asked));
        case TKeysRefusal::Expired:
            return QStringLiteral("keys document %1 has expired (%2)")
                .arg(n, IssuedText(Newest->Expires));
    }
    return {};
}

QString TKeysWalk::Text(const TTranslate& translate) const {
    auto tr = [&translate](const char* text) { return Translated(translate, text); };
    const QString n = QString::number(Version);
    QString detail;
    switch (Refusal) {
        case TKeysRefusal::None:
            return {};
        case TKeysRefusal::FetchFailed:
            detail = tr("%1 numaralı anahtar belgesi alınamadı: %2").arg(n, FetchError);
            break;
        case TKeysRefusal::NoDocument:
            detail = tr("sunucuda %1 numaralı anahtar belgesi yok").arg(n);
            break;
        case TKeysRefusal::Unreadable: {
            TKeysRead read;
            read.Problem = Problem;
            read.Line = ProblemLine;
            detail = tr("%1 numaralı anahtar belgesi geçersiz: %2").arg(n, read.Text(translate));
            break;
        }
        case TKeysRefusal::WrongVersion:
            detail = tr("%1 numaralı anahtar belgesi kendini %2 numaralı olarak tanıtıyor "
                        "(eksik, yinelenen ya da eski bir belge)")
                         .arg(QString::number(Asked), n);
            break;
        case TKeysRefusal::TooFewPrevious:
            detail = tr("%1 numaralı anahtar belgesinde önceki kök anahtarlardan gereken %3 "
                        "imzanın yalnızca %2 tanesi var")
                         .arg(n, QString::number(Got), QString::number(Needed));
            break;
        case TKeysRefusal::TooFewOwn:
            detail = tr("%1 numaralı anahtar belgesinde kendi kök anahtarlarından gereken %3 "
                        "imzanın yalnızca %2 tanesi var")
                         .arg(n, QString::number(Got), QString::number(Needed));
            break;
        case TKeysRefusal::RepeatedSignature:
            detail = tr("%1 numaralı anahtar belgesinde kök imzaları yetersiz; aynı anahtarın "
                        "iki imzası bir sayılır (%2 / %3)")
                         .arg(n, QString::number(Got), QString::number(Needed));
            break;
        case TKeysRefusal::Older:
            detail = tr("bulunan en yeni anahtar belgesi (%1), daha önce kabul edilenden (%2) "
                        "eski")
                         .arg(n, QString::number(Asked));
            break;
        case TKeysRefusal::Expired:
            detail = tr("%1 numaralı anahtar belgesinin süresi dolmuş (%2)")
                         .arg(n, IssuedText(Newest->Expires));
            break;
    }
    return tr("Anahtar zinciri doğrulanamadı: %1.").arg(detail);
}

QString KeysFilePath(const QString& settingsFile) {
    return QFileInfo(settingsFile).dir().filePath(QString::fromLatin1(KeysFileName));
}

// Gives 0 when the file cannot be read, the key is absent, or the value is not a positive integer,
// e.g. "-3" or "x".
int StoredKeysVersion(const QString& settingsFile) {
    QString error;
    const auto bytes = qorvel::readSettingsFile(settingsFile, error);
    if (!bytes)
        return 0;
    const auto kept = qorvel::IniDocument::parseUtf8(*bytes).value(
        QString::fromLatin1(TZtStorage::SectionName), QString::fromLatin1(KeysVersionSetting));
    bool ok = false;
    const int version = kept ? kept->trimmed().toInt(&ok) : 0;
    return ok && version > 0 ? version : 0;
}

void SetKeepKeysSeam(std::function<void()> seam) {
    KeepSeam() = std::move(seam);
}

bool KeepKeysDocument(TZtStorage& settings, const QByteArray& document, int version, QString* why) {
    const QString keysFile = KeysFilePath(settings.FileName());
    QString writeError;
    // The callback gets the KEYSVERSION found under the lock. Returning nullopt leaves the setting
    // unchanged; returning a number writes it.
    const bool stored = settings.UpdateFileValue(
        QString::fromLatin1(KeysVersionSetting),
        [&](const std::optional<QString>& kept) -> std::optional<QString> {
            if (KeepSeam())
                KeepSeam()();
            bool ok = false;
            const int keptVersion = kept ? kept->trimmed().toInt(&ok) : 0;
            // When an equal or higher version is already kept, nothing is written, and the call
            // still returns true because writeError stays empty.
            if (ok && keptVersion >= version)
                return std::nullopt;
            // The document first: a KEYSVERSION never names a keys.txt that was not written.
            QSaveFile file(keysFile);
            // QSaveFile writes beside keys.txt and only commit replaces it, so a failed write
            // leaves the old keys.txt whole; returning nullopt then leaves KEYSVERSION unchanged
            // too.
            if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size() ||
                !file.commit()) {
                writeError = QStringLiteral("%1: %2").arg(keysFile, file.errorString());
                return std::nullopt;
            }
            return QString::number(version);
        });
    // If the update ran, why gets the keys.txt write error, which is empty when the file was
    // written or nothing was newer. If the update did not run, why gets the storage's own error.
    if (why)
        *why = stored ? writeError : settings.ErrorString();
    return stored && writeError.isEmpty();
}

// Keeps the version list address up to its last '/', e.g. ".../a/list.txt" with 7 gives
// ".../a/keys/7.txt".
QString KeysDocumentAddress(const QString& webAddress, int version) {
    const QString list = VersionListAddress(webAddress);
    return list.left(list.lastIndexOf(QLatin1Char('/')) + 1) +
           QStringLiteral("keys/%1.txt").arg(version);
}

TKeysCheck CheckKeysChain(const qorvel::ServerConfig& server, const QString& settingsFile,
                          const TKeysFetch& fetch, const TTranslate& translate, bool fromRoots) {
    TKeysCheck check;
    QDir().mkpath(TempFolder());
    // TrustedKeys are not merged in; the note goes both to the run log and to the caller's
    // warnings.
    if (!server.TrustedKeys.isEmpty()) {
        const QString note = QStringLiteral(
            "TrustedKeys adds no keys while root keys are configured: the version list is "
            "checked with the release keys of the keys documents");
        RunLog::Append(QString(), note);
        check.Warnings << note;
    }
    TKeysWalkInput input;
    input.Trust = {server.RootKeys, server.RootThreshold, server.RootKeysVersion};
    QFile stored(KeysFilePath(settingsFile));
    // One byte past the limit is read so that an oversized keys.txt still reads as too large and
    // is passed over, rather than being cut short. With fromRoots the file is not read at all, but
    // KEYSVERSION still is, so the walk must still reach that version.
    if (!fromRoots && stored.open(QIODevice::ReadOnly))
        input.Stored = stored.read(KeysLimits::MaxDocumentBytes + 1);
    input.StoredVersion = StoredKeysVersion(settingsFile);
    input.Fetch = fetch;
    // One instant serves both the walk's expiry test and the release key filter below.
    input.Now = QDateTime::currentDateTimeUtc();
    check.Walk = WalkKeysChain(input);
    if (!check.Walk.Accepted()) {
        check.Failed = true;
        check.Detail = check.Walk.Detail();
        check.Text = check.Walk.Text(translate);
        return check;
    }
    check.ReleaseKeys = check.Walk.ReleaseKeys(input.Now);
    RunLog::Append(QString(),
                   QStringLiteral("keys document %1 is the newest (%2 new in this run, %3 "
                                  "release keys unexpired)")
                       .arg(check.Walk.Newest->Version)
                       .arg(check.Walk.Taken.size())
                       .arg(check.ReleaseKeys.size()));
    if (check.Walk.BoundReached)
        RunLog::Append(QString(), QStringLiteral("more keys documents may follow; the next run "
                                                 "goes on from this one"));
    return check;
}

bool WriteMirrorKeys(const QString& mirrorDirectory, const TKeysWalk& walk, QString& error) {
    if (walk.Taken.isEmpty() || !walk.Newest)
        return true;
    const QDir mirror(mirrorDirectory);
    // The sync's own folder: a link planted under its name is replaced, never followed.
    const auto folder = qorvel::ToPath(mirror.filePath(QStringLiteral("keys")));
    qorvel::os::Status made = qorvel::os::makeOwnFolder(folder);
    if (made)
        made = qorvel::os::makeReadableByAll(folder);
    if (!made) {
        error = QString::fromStdString(made.message);
        return false;
    }
    // Taken holds consecutive versions ending at Newest: Newest 7 with 3 taken gives 5, 6, 7. A
    // failed file stops the loop and leaves the earlier ones written.
    int version = walk.Newest->Version - static_cast<int>(walk.Taken.size()) + 1;
    for (const QByteArray& document : walk.Taken) {
        const QString path = mirror.filePath(QStringLiteral("keys/%1.txt").arg(version++));
        if (!WriteServableFile(path, document, error))
            return false;
    }
    return true;
}

bool KeepKeysCheck(TZtStorage& settings, const TKeysCheck& check, QString* warning) {
    // A failed check, or one that took nothing new, has nothing to store and counts as success.
    if (check.Failed || check.Walk.Taken.isEmpty() || !check.Walk.Newest)
        return true;
    QString why;
    if (KeepKeysDocument(settings, check.Walk.NewestBytes, check.Walk.Newest->Version, &why))
        return true;
    if (warning)
        *warning = QStringLiteral("the accepted keys document %1 was not stored: %2")
                       .arg(check.Walk.Newest->Version)
                       .arg(why);
    return false;
}

TKeysFetch KeysFetchFor(const qorvel::ServerConfig& server, bool fromMirror,
                        const TKeysDocumentFetch& fetch, int timeoutSeconds) {
    return [server, fromMirror, fetch, timeoutSeconds](int version) {
        TKeysFetchAnswer answer;
        const QString name = QStringLiteral("keys/%1.txt").arg(version);
        // A mirror given as a local path is read from disk, and a missing file counts as not
        // found. A read failure leaves Body empty with the reason in Error, which the walk refuses
        // as a fetch failure.
        if (fromMirror && !MirrorIsWebAddress(server.Mirror)) {
            const QString path = MirrorFileAddress(server.Mirror, name);
            if (!QFileInfo::exists(path)) {
                answer.NotFound = true;
                return answer;
            }
            answer.Body = ReadDocumentFile(path, answer.Error);
            return answer;
        }
        const QString url = fromMirror ? MirrorFileAddress(server.Mirror, name)
                                       : KeysDocumentAddress(server.WebAddress, version);
        // The status is reset before each fetch so that a 404 left from an earlier fetch is not
        // taken as this one's. Only a missing body together with a 404 counts as not found.
        NoteFetchStatus(0);
        answer.Body = fetch(url, timeoutSeconds, answer.Error);
        answer.NotFound = !answer.Body && LastFetchStatus() == 404;
        return answer;
    };
}
