// The signed version list reader. Any input: never accepted without the key's signature,
// and the verdict does not depend on anything after a refused shape. Signed with the test
// key (when it carries none of the three names): accepted, and read as the Parts read it it
// still gives every value of the unsigned list.
#include <QByteArray>
#include <QDateTime>
#include <string>

#include "FuzzCheck.h"
#include "ListSigner.h"
#include "installer/DocumentLines.h"
#include "installer/SignedDocument.h"
#include "installer/VersionList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto key = *qorvel::sign::SigningKey::fromSeed(std::string(32, 'F'));
    static const QByteArray publicKey = QByteArray::fromStdString(key.publicKey());
    const std::string input(reinterpret_cast<const char*>(data), size);
    const QByteArray catalogue("PROGRAM=Fuzz,KODU=QFZ8");
    const QDateTime now(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);

    const TListVerdict verdict = VerifySignedList({.VersionList = QByteArrayView(input),
                                                   .Catalogue = catalogue,
                                                   .TrustedKeys = {publicKey},
                                                   .NewestSeen = {},
                                                   .Now = now});
    // Nobody forges an Ed25519 signature; a refusal always has its reason.
    FUZZ_CHECK(!verdict.Accepted());
    FUZZ_CHECK(!verdict.Detail().isEmpty());
    FUZZ_CHECK(!verdict.Text({}).isEmpty());

    std::string why;
    const auto signedList = qorvel::sign::signVersionList(key, input, catalogue.toStdString(),
                                                          "2024-06-01T11:00:00Z", &why);
    if (!signedList)
        return 0;
    const QByteArray signedBytes = QByteArray::fromStdString(*signedList);
    const TListVerdict good = VerifySignedList({.VersionList = signedBytes,
                                                .Catalogue = catalogue,
                                                .TrustedKeys = {publicKey},
                                                .NewestSeen = {},
                                                .Now = now});
    FUZZ_CHECK(good.Accepted());
    FUZZ_CHECK(IssuedText(good.Issued) == QLatin1String("2024-06-01T11:00:00Z"));

    // The three new lines are names an older installer does not know.
    const QStringList plainLines = DocumentLines(QByteArrayView(input));
    const TVersionList plain(plainLines);
    const TVersionList read(DocumentLines(signedBytes));
    for (const QString& line : plainLines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0)
            FUZZ_CHECK(read.Value(line.left(eq)) == plain.Value(line.left(eq)));
    }

    // Any signed byte changed is refused.
    QByteArray changed = signedBytes;
    const qsizetype signedPart = changed.lastIndexOf("SIGNATURE=");
    FUZZ_CHECK(signedPart > 0);
    changed[static_cast<qsizetype>(size % static_cast<size_t>(signedPart))] ^= 0x20;
    FUZZ_CHECK(!VerifySignedList({.VersionList = changed,
                                  .Catalogue = catalogue,
                                  .TrustedKeys = {publicKey},
                                  .NewestSeen = {},
                                  .Now = now})
                    .Accepted());
    return 0;
}
