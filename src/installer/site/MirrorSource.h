#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "installer/base/ServerConfig.h"
#include "installer/list/SignedDocument.h"
#include "platform/Translate.h"

// Reading the maker's documents from a mirror (settings.ini [Server] Mirror=, or
// --mirror-source): a folder or an http(s):// address laid out as MirrorLayout.h says. What
// comes from a mirror is checked exactly as what comes from the maker.

namespace MirrorReadTexts {
inline constexpr char Older[] =
    "Yansıdaki sürüm listesi, bu bilgisayarın daha önce kabul ettiği listeden eski. Yansıyı "
    "güncelleyiniz.";
inline constexpr char InUse[] = "Yansı: %1";
inline constexpr char Damaged[] =
    "Yansıdaki kurulum dosyası sürüm listesindeki ile aynı değil: yansı şu anda güncelleniyor ya "
    "da bozulmuş. Eşitleme bittikten sonra tekrar deneyiniz.";
}  // namespace MirrorReadTexts

struct TListDocuments {
    std::optional<QByteArray> Catalogue;
    std::optional<QByteArray> VersionList;
    // Why the catalogue, or the version list, could not be had (the address and the reason);
    // empty when both came.
    QString Error;
    QString FromMirror;  // the mirror they came from; empty: the maker's server
    QStringList Notes;   // the mirror could not be read and the maker's server was used
};

using TMirrorDocumentFetch = std::function<std::optional<QByteArray>(
    const QString& url, int timeoutSeconds, QString& error)>;

// Both documents from the mirror source `mirror` (a folder or an http(s):// address) only;
// Error names the one that could not be read.
TListDocuments ReadMirrorSourceDocuments(const QString& mirror, const TMirrorDocumentFetch& fetch,
                                         int timeoutSeconds);

// Both documents from the maker's server at `webAddress` only.
TListDocuments FetchMakerDocuments(const QString& webAddress, const TMirrorDocumentFetch& fetch,
                                   int timeoutSeconds);

// Both documents: from the mirror source when one is set, else (or when it cannot be read and
// MirrorOnly is not set) from the maker's server. `fetch` makes the http requests. A fallback
// is written to the run log and noted.
TListDocuments FetchFromMirrorSourceOrMaker(const qorvel::ServerConfig& server,
                                            const TMirrorDocumentFetch& fetch, int timeoutSeconds);

// The reason a refused list is shown with: a mirror's list older than one already accepted
// asks for the mirror to be updated; anything else is the verdict's own detail.
QString ListRefusalText(const TListVerdict& verdict, bool fromMirror,
                        const TTranslate& translate = {});
