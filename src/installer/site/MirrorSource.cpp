/*
 * Gets the signed catalogue and version list from a mirror folder, a mirror web address or the
 * maker's server. It can fall back from an unreadable mirror to the maker, and it words a refused
 * list for display. Each fetcher fills one TListDocuments in order: catalogue first, then version
 * list. Error holds the reason for whichever one failed first. Only FromMirror and Notes record
 * where the documents came from.
 */
#include "installer/site/MirrorSource.h"

#include "installer/base/DocumentLines.h"
#include "installer/base/Genel.h"
#include "installer/base/RunLog.h"
#include "installer/list/Catalogue.h"
#include "installer/list/ListLoad.h"
#include "installer/list/MirrorLayout.h"
#include "installer/list/VersionList.h"
#include "platform/ProxyDecision.h"

#include <QDir>

namespace {

std::optional<QByteArray> ReadFromMirror(const QString& mirror, const char* file,
                                         const TMirrorDocumentFetch& fetch, int timeoutSeconds,
                                         QString& error) {
    // A web mirror goes through the caller's fetch, with its timeout and proxy handling; a folder
    // mirror is read straight from disk, so the timeout does not apply.
    const QString address = MirrorFileAddress(mirror, QString::fromLatin1(file));
    if (MirrorIsWebAddress(mirror))
        return fetch(address, timeoutSeconds, error);
    return ReadDocumentFile(address, error);
}

}  // namespace

TListDocuments ReadMirrorSourceDocuments(const QString& mirror, const TMirrorDocumentFetch& fetch,
                                         int timeoutSeconds) {
    TListDocuments documents;
    QString error;
    documents.Catalogue =
        ReadFromMirror(mirror, MirrorFiles::Catalogue, fetch, timeoutSeconds, error);
    // The version list is asked for only once the catalogue came, so a bad mirror costs one failed
    // read, and `error` holds only that first reason.
    if (documents.Catalogue)
        documents.VersionList =
            ReadFromMirror(mirror, MirrorFiles::VersionList, fetch, timeoutSeconds, error);
    if (documents.Catalogue && documents.VersionList)
        documents.FromMirror = WithoutUserInfo(mirror);  // shown, never used
    else
        documents.Error = error;
    return documents;
}

TListDocuments FetchMakerDocuments(const QString& webAddress, const TMirrorDocumentFetch& fetch,
                                   int timeoutSeconds) {
    TListDocuments documents;
    QString error;
    documents.Catalogue = fetch(CatalogueAddress(webAddress), timeoutSeconds, error);
    if (!documents.Catalogue) {
        documents.Error = error;
        return documents;
    }
    // Both fetches share `error`; if the version list fails, its reason replaces nothing, because
    // the catalogue fetch left no error.
    documents.VersionList = fetch(VersionListAddress(webAddress), timeoutSeconds, error);
    if (!documents.VersionList)
        documents.Error = error;
    return documents;
}

TListDocuments FetchFromMirrorSourceOrMaker(const qorvel::ServerConfig& server,
                                            const TMirrorDocumentFetch& fetch, int timeoutSeconds) {
    if (server.Mirror.isEmpty())
        return FetchMakerDocuments(server.WebAddress, fetch, timeoutSeconds);
    TListDocuments read = ReadMirrorSourceDocuments(server.Mirror, fetch, timeoutSeconds);
    // An empty Error means both documents arrived, so the mirror copy is used as is.
    if (read.Error.isEmpty())
        return read;
    // A present catalogue means the version list is the one that failed; otherwise the catalogue
    // did.
    const QString what = RunLog::Text(read.Catalogue ? "sürüm listesi" : "katalog");
    // With MirrorOnly there is no fallback: the mirror's failure, naming the document, is the
    // result.
    if (server.MirrorOnly) {
        read.Error = RunLog::Text("yansının %1 dosyası: %2", {what, read.Error});
        return read;
    }
    const QString note =
        RunLog::Text("%1 yansısı okunamıyor (%2: %3); üreticinin sunucusu kullanılıyor",
                     {WithoutUserInfo(server.Mirror), what, read.Error});
    // The log folder is made first so the fallback note can be appended to the run log.
    QDir().mkpath(TempFolder());
    RunLog::Append(QString(), note);
    TListDocuments documents = FetchMakerDocuments(server.WebAddress, fetch, timeoutSeconds);
    // The note is prepended on top of whatever the maker fetch put in Notes. FromMirror stays
    // empty, which marks these as the maker's documents.
    documents.Notes.prepend(note);
    return documents;
}

QString ListRefusalText(const TListVerdict& verdict, bool fromMirror, const TTranslate& translate) {
    const QString what = verdict.CatalogueRefused() ? "catalogue" : "version list";
    // Only a mirror's list older than the accepted one gets the translated "update the mirror"
    // text with the verdict's detail appended; every other refusal gets the untranslated English
    // reason.
    if (fromMirror && verdict.Refusal == TListRefusal::Older) {
        const QString text = QString::fromUtf8(MirrorReadTexts::Older);
        return (translate ? translate(text) : text) + " (" + verdict.Detail() + ")";
    }
    return QString("cannot read the %1: %2").arg(what, verdict.Detail());
}
