/*
 * Chooses where the catalogue and version list come from. A configured mirror comes first: a web
 * address is read through the given fetch, and anything else is read as a file. The maker's web
 * address comes after it. A mirror failure either ends the attempt (MirrorOnly) or is logged and
 * noted, and then both documents are fetched again from the maker. FromMirror is set only when
 * both documents came from the mirror. ListRefusalText turns a verification refusal into a message
 * and gives an older list from a mirror its own text.
 */
#include "installer/MirrorSource.h"

#include "installer/Catalogue.h"
#include "installer/DocumentLines.h"
#include "installer/Genel.h"
#include "installer/ListLoad.h"
#include "installer/MirrorLayout.h"
#include "installer/ProxyDecision.h"
#include "installer/RunLog.h"
#include "installer/VersionList.h"

#include <QDir>

namespace {

std::optional<QByteArray> ReadFromMirror(const QString& mirror, const char* file,
                                         const TMirrorDocumentFetch& fetch, int timeoutSeconds,
                                         QString& error) {
    const QString address = MirrorFileAddress(mirror, QString::fromLatin1(file));
    // Any mirror that is not a web address is read as a path, for example a shared folder.
    if (MirrorIsWebAddress(mirror))
        return fetch(address, timeoutSeconds, error);
    return ReadDocumentFile(address, error);
}

}  // namespace

TListDocuments FetchListDocuments(const qorvel::ServerConfig& server,
                                  const TMirrorDocumentFetch& fetch, int timeoutSeconds) {
    TListDocuments documents;
    QString error;
    if (!server.Mirror.isEmpty()) {
        documents.Catalogue =
            ReadFromMirror(server.Mirror, MirrorFiles::Catalogue, fetch, timeoutSeconds, error);
        // The version list is read only after the catalogue succeeds, so error describes whichever
        // document failed first.
        if (documents.Catalogue)
            documents.VersionList = ReadFromMirror(server.Mirror, MirrorFiles::VersionList, fetch,
                                                   timeoutSeconds, error);
        if (documents.Catalogue && documents.VersionList) {
            documents.FromMirror = WithoutUserInfo(server.Mirror);  // shown, never used
            return documents;
        }
        const QString what = RunLog::Text(documents.Catalogue ? "sürüm listesi" : "katalog");
        if (server.MirrorOnly) {
            documents.Error = RunLog::Text("yansının %1 dosyası: %2", {what, error});
            return documents;
        }
        const QString note =
            RunLog::Text("%1 yansısı okunamıyor (%2: %3); üreticinin sunucusu kullanılıyor",
                         {WithoutUserInfo(server.Mirror), what, error});
        QDir().mkpath(TempFolder());
        RunLog::Append(QString(), note);
        documents.Notes << note;
        // Both are dropped so a mirror's catalogue is never paired with the maker's version list.
        documents.Catalogue.reset();
        documents.VersionList.reset();
        // Cleared so that a failure at the maker reports only its own text.
        error.clear();
    }
    documents.Catalogue = fetch(CatalogueAddress(server.WebAddress), timeoutSeconds, error);
    if (!documents.Catalogue) {
        documents.Error = error;
        return documents;
    }
    documents.VersionList = fetch(VersionListAddress(server.WebAddress), timeoutSeconds, error);
    // After a version list failure, the catalogue stays filled while Error is set, so callers must
    // check Error and not only the catalogue.
    if (!documents.VersionList)
        documents.Error = error;
    return documents;
}

QString ListRefusalText(const TListVerdict& verdict, bool fromMirror, const TTranslate& translate) {
    const QString what = verdict.CatalogueRefused() ? "catalogue" : "version list";
    // Only an older list from a mirror gets its own text, translated when a translator is given.
    // Every other refusal, and every refusal of the maker's lists, gets the generic English text.
    if (fromMirror && verdict.Refusal == TListRefusal::Older) {
        const QString text = QString::fromUtf8(MirrorReadTexts::Older);
        return (translate ? translate(text) : text) + " (" + verdict.Detail() + ")";
    }
    return QString("cannot read the %1: %2").arg(what, verdict.Detail());
}
