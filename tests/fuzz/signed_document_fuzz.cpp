// The signed version list reader. Any input: never accepted without the key's signature,
// and the verdict does not depend on anything after a refused shape. Signed with the test
// key (when it carries none of the names the signer adds): accepted, and read as the Parts
// read it it still gives every value of the unsigned list. The raw input signed as it is, so
// that the checks after the signature (hash, times, expiry) see every shape: an accepted list
// keeps every rule, and any change to the unsigned tail, the SIGNATURE line, is refused.
#include <QByteArray>
#include <QDateTime>
#include <string>

#include "FuzzCheck.h"
#include "ListSigner.h"
#include "installer/base/DocumentLines.h"
#include "installer/list/SignedDocument.h"
#include "installer/list/VersionList.h"

namespace {

bool EndsInBreak(const std::string& text) {
    return text.ends_with('\n') || text.ends_with('\r') || text.ends_with("<br>");
}

// The raw input as the signed part: a line end added when it lacks one, then the SIGNATURE
// line over those bytes, and a line end after it or not as the input's size says.
void CheckRawSigned(const std::string& input, const qorvel::sign::SigningKey& key,
                    const QByteArray& publicKey, const QByteArray& catalogue,
                    const QDateTime& now) {
    static const char* const kEnds[] = {"\r\n", "\n", "\r", "<br>"};
    const std::string end = kEnds[input.size() % 4];
    std::string signedPart = input;
    if (!EndsInBreak(signedPart))
        signedPart += end;
    std::string tail = "SIGNATURE=ed25519:" + qorvel::sign::base64(key.sign(signedPart));
    if (input.size() % 3 != 0)
        tail += end;
    const QDateTime newestSeen(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    auto verify = [&](const std::string& tailNow) {
        const std::string whole = signedPart + tailNow;
        return VerifySignedList({.VersionList = QByteArrayView(whole),
                                 .Catalogue = catalogue,
                                 .TrustedKeys = {publicKey},
                                 .NewestSeen = newestSeen,
                                 .Now = now});
    };

    const TListVerdict verdict = verify(tail);
    // Signed by the trusted key: the signature itself is never what is refused.
    FUZZ_CHECK(verdict.Refusal != TListRefusal::Unsigned);
    FUZZ_CHECK(verdict.Refusal != TListRefusal::SignatureNotLast);
    FUZZ_CHECK(verdict.Refusal != TListRefusal::BadSignatureValue);
    FUZZ_CHECK(verdict.Refusal != TListRefusal::UnknownSignature);
    FUZZ_CHECK(!verdict.Detail().isEmpty() || verdict.Accepted());
    if (verdict.Accepted()) {
        FUZZ_CHECK(verdict.Issued.isValid());
        FUZZ_CHECK(verdict.Issued >= newestSeen);
        FUZZ_CHECK(verdict.Issued <= now.addSecs(24 * 60 * 60));
        FUZZ_CHECK(!verdict.Expires.isValid() ||
                   now <= verdict.Expires.addSecs(ExpiryAllowanceSeconds));
    }
    if (verdict.Refusal == TListRefusal::TwoSignatures)
        return;  // the input carries a SIGNATURE line of its own: the tail is not the only one

    // One byte of the tail changed: refused, unless it only turned one line end into
    // another (a lone CR into a lone LF, say).
    const size_t value = tail.find(':') + 1;
    const size_t signatureEnd = value + 88;  // the base64 of 64 bytes
    const size_t at = input.size() * 7919 % tail.size();
    const char mask = static_cast<char>(input.empty() ? 1 : input.back() | 1);
    std::string changed = tail;
    changed[at] = static_cast<char>(changed[at] ^ mask);
    const std::string endAfter = changed.substr(signatureEnd);
    const bool stillOneLineEnd =
        at >= signatureEnd && (endAfter == "\n" || endAfter == "\r" || endAfter == "\r\n");
    if (!stillOneLineEnd)
        FUZZ_CHECK(!verify(changed).Accepted());
    // The tail cut inside the signature: refused.
    const size_t keep = value + input.size() % (signatureEnd - value);
    FUZZ_CHECK(!verify(tail.substr(0, keep)).Accepted());
    // Anything but a line end after the tail: refused.
    FUZZ_CHECK(!verify(tail + "X").Accepted());
}

}  // namespace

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

    CheckRawSigned(input, key, publicKey, catalogue, now);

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

    // The new lines are names an older installer does not know.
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
