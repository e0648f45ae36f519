/*
 * Checks a signed version list before any of its content is used. VerifySignedList splits the body
 * into byte lines and requires exactly one SIGNATURE line, placed last. It checks that line's
 * Ed25519 signature over the bytes before it against each key in TrustedKeys. Only then does it
 * read CATALOGUE_SHA256, ISSUED and EXPIRES from the signed bytes, check the times against Now and
 * NewestSeen, and compare the catalogue's SHA-256 last. The first failing check sets Refusal and
 * returns at once. Detail and Text turn that refusal into a log line and a translated message from
 * one table of texts.
 */
#include "installer/list/SignedDocument.h"

#include <vector>

#include "platform/Ed25519.h"
#include "platform/Sha256.h"

namespace {

// A line of the body at byte level, split as the installer splits documents: at CR, LF,
// CR LF and "<br>".
struct ByteLine {
    qsizetype start = 0;
    qsizetype end = 0;   // before its line end
    qsizetype next = 0;  // after its line end
};

// Example: "a\r\nb<br>c" gives {0,1,3}, {3,4,8} and {8,9,9}. A body that ends in a line end gets
// no empty line after it, and an empty body gives no lines at all.
std::vector<ByteLine> ByteLines(QByteArrayView body) {
    std::vector<ByteLine> lines;
    const qsizetype size = body.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        qsizetype next = -1;
        if (body[i] == '\n')
            next = i + 1;
        else if (body[i] == '\r')
            next = i + 1 < size && body[i + 1] == '\n' ? i + 2 : i + 1;
        else if (body[i] == '<' && body.sliced(i).startsWith("<br>"))
            next = i + 4;
        if (next < 0)
            continue;
        lines.push_back({start, i, next});
        start = next;
        // Steps past a CR LF pair or "<br>" so that their later bytes are not taken as line ends
        // again.
        i = next - 1;
    }
    if (start < size)
        lines.push_back({start, size, size});
    return lines;
}

// The value of a line whose name (before its first "=") is `name`, ASCII letters in any case.
std::optional<QByteArrayView> ValueOf(QByteArrayView line, QByteArrayView name) {
    // Example: "signature=x" with name "SIGNATURE" has eq 9, the name's size, and matches in any
    // case, giving "x". "SIGNATURE2=x" fails on eq 10 before any comparison, and a line without
    // "=" gives -1, which no size equals.
    const qsizetype eq = line.indexOf('=');
    if (eq != name.size() || line.first(eq).compare(name, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return line.sliced(eq + 1);
}

// The one line of that name; nullopt when there is none or more than one.
std::optional<QByteArrayView> SoleValue(QByteArrayView body, const std::vector<ByteLine>& lines,
                                        QByteArrayView name) {
    // A repeated name gives nullopt just as a missing one does, so callers refuse both under one
    // reason.
    std::optional<QByteArrayView> found;
    for (const ByteLine& line : lines) {
        if (auto value = ValueOf(body.sliced(line.start, line.end - line.start), name)) {
            if (found)
                return std::nullopt;
            found = value;
        }
    }
    return found;
}

// Empty text counts as all digits; ParseIssued only passes fixed, non-zero lengths.
bool AllDigits(QByteArrayView text) {
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

}  // namespace

QString IssuedText(const QDateTime& time) {
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

std::optional<QDateTime> ParseIssued(QByteArrayView text) {
    // Exactly yyyy-mm-ddThh:mm:ssZ: fixed width, so two texts compare as their times do.
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    // Each field must be plain digits before toInt reads it, so the fixed widths stay exact.
    for (auto [at, length] : {std::pair{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}})
        if (!AllDigits(text.sliced(at, length)))
            return std::nullopt;
    auto number = [&text](qsizetype at, qsizetype length) {
        return text.sliced(at, length).toByteArray().toInt();
    };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2));
    // QDate and QTime reject fields out of range, such as month 13 or second 60.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

TListVerdict VerifySignedList(const TSignedListInput& input) {
    TListVerdict verdict;
    verdict.NewestSeen = input.NewestSeen;
    // The verdict is returned by value with the reason set. Fields filled before the refusal
    // (NewestSeen, Issued, Expires) stay in it for Detail and Text.
    auto refuse = [&verdict](TListRefusal why) {
        verdict.Refusal = why;
        return verdict;
    };
    const QByteArrayView body = input.VersionList;
    const std::vector<ByteLine> lines = ByteLines(body);

    // The signature line: exactly one, and the last.
    const ByteLine* signatureLine = nullptr;
    // Every line is scanned, not just up to the first match, so a second SIGNATURE line anywhere
    // gives TwoSignatures.
    for (const ByteLine& line : lines) {
        if (ValueOf(body.sliced(line.start, line.end - line.start), "SIGNATURE")) {
            if (signatureLine)
                return refuse(TListRefusal::TwoSignatures);
            signatureLine = &line;
        }
    }
    if (!signatureLine)
        return refuse(TListRefusal::Unsigned);
    // At most one line end may follow the signature: a second one makes an empty line after it in
    // ByteLines, which is then the last line.
    if (signatureLine != &lines.back() || signatureLine->next != body.size())
        return refuse(TListRefusal::SignatureNotLast);

    // The dereference holds because the loop above matched this same line.
    const QByteArrayView value = *ValueOf(
        body.sliced(signatureLine->start, signatureLine->end - signatureLine->start), "SIGNATURE");
    const QByteArrayView prefix("ed25519:");
    if (!value.startsWith(prefix))
        return refuse(TListRefusal::BadSignatureValue);
    const QByteArray encoded = value.sliced(prefix.size()).toByteArray();
    const auto decoded =
        QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    // Only the canonical form: padded, no blanks, nothing that decodes the same another way.
    if (!decoded || decoded.decoded.size() != 64 || decoded.decoded.toBase64() != encoded)
        return refuse(TListRefusal::BadSignatureValue);

    // Nothing of the body is read before the signature holds.
    const QByteArrayView signedBytes = body.first(signatureLine->start);
    // Keys are tried in order and || skips the rest after the first match. An empty TrustedKeys
    // gives UnknownSignature.
    bool trusted = false;
    for (const QByteArray& key : input.TrustedKeys)
        trusted = trusted || qorvel::VerifyEd25519(key, signedBytes, decoded.decoded);
    if (!trusted)
        return refuse(TListRefusal::UnknownSignature);

    // The signed part is split again so the names below are looked up only there, never in the
    // SIGNATURE line.
    const std::vector<ByteLine> signedLines = ByteLines(signedBytes);
    const auto hashHex = SoleValue(signedBytes, signedLines, "CATALOGUE_SHA256");
    QByteArray catalogueHash;
    // 64 hex digits make the 32 bytes of a SHA-256.
    if (hashHex && hashHex->size() == 64) {
        const QByteArray hex = hashHex->toByteArray();
        catalogueHash = QByteArray::fromHex(hex);
        // fromHex skips characters that are not hex digits, so encoding back and comparing with
        // the lowercased text catches them; upper-case digits pass.
        if (catalogueHash.toHex() != hex.toLower())
            catalogueHash.clear();  // a character that is no hex digit
    }
    // Catches a missing, repeated or wrong-length line as well as a cleared one.
    if (catalogueHash.size() != 32)
        return refuse(TListRefusal::BadCatalogueHash);
    const auto issuedText = SoleValue(signedBytes, signedLines, "ISSUED");
    const auto issued = issuedText ? ParseIssued(*issuedText) : std::nullopt;
    if (!issued)
        return refuse(TListRefusal::BadIssued);
    verdict.Issued = *issued;
    // Optional; a list without it never expires, as lists signed before it existed.
    std::optional<QDateTime> expires;
    bool expiresSeen = false;
    // EXPIRES has its own loop rather than SoleValue: a repeated line must be refused, while a
    // missing one is accepted.
    for (const ByteLine& line : signedLines) {
        if (auto text = ValueOf(signedBytes.sliced(line.start, line.end - line.start), "EXPIRES")) {
            if (expiresSeen)
                return refuse(TListRefusal::BadExpires);
            expiresSeen = true;
            expires = ParseIssued(*text);
        }
    }
    if (expiresSeen && !expires)
        return refuse(TListRefusal::BadExpires);
    if (expires)
        verdict.Expires = *expires;

    // Example: with Now at 12:00 UTC, ISSUED up to 12:00 the next day passes and anything later is
    // Future.
    if (*issued > input.Now.toUTC().addSecs(24 * 60 * 60))
        return refuse(TListRefusal::Future);
    // A list issued exactly at NewestSeen passes, so the same list can be accepted again.
    if (input.NewestSeen.isValid() && *issued < input.NewestSeen)
        return refuse(TListRefusal::Older);
    // Example: with EXPIRES at 10:00Z and ExpiryAllowanceSeconds of 3600, the list passes until
    // Now is past 11:00.
    if (expires && input.Now.toUTC() > expires->addSecs(ExpiryAllowanceSeconds))
        return refuse(TListRefusal::Expired);

    // The catalogue is hashed only after every check on the list has passed. Its mismatch alone is
    // CatalogueDiffers, which CatalogueRefused tells apart.
    qorvel::Sha256 hash;
    hash.addData(input.Catalogue);
    if (hash.result() != catalogueHash)
        return refuse(TListRefusal::CatalogueDiffers);
    return verdict;
}

namespace {

struct RefusalTexts {
    TListRefusal refusal;
    const char* turkish;  // before translation; the list's own time as %1 where it has one
    const char* english;
};

// Shown after "the list could not be verified", except for an older list, which says so.
const RefusalTexts kRefusalTexts[] = {
    {TListRefusal::Unsigned, "imzasız", "it is not signed"},
    {TListRefusal::SignatureNotLast, "imza satırı son satır değil",
     "the SIGNATURE line is not the last line"},
    {TListRefusal::TwoSignatures, "birden çok imza satırı var",
     "it has more than one SIGNATURE line"},
    {TListRefusal::BadSignatureValue, "imza değeri geçersiz", "the signature value is invalid"},
    {TListRefusal::UnknownSignature, "imza güvenilen anahtarların hiçbiriyle tutmuyor",
     "the signature matches none of the trusted keys"},
    {TListRefusal::BadCatalogueHash, "CATALOGUE_SHA256 satırı eksik ya da geçersiz",
     "the CATALOGUE_SHA256 line is missing or invalid"},
    {TListRefusal::BadIssued, "ISSUED satırı eksik ya da geçersiz",
     "the ISSUED line is missing or invalid"},
    {TListRefusal::Future, "tarihi ileride (%1)", "it is dated in the future (%1)"},
    {TListRefusal::BadExpires, "EXPIRES satırı geçersiz", "the EXPIRES line is invalid"},
    {TListRefusal::Expired, "listenin süresi dolmuş; sunucu eski bir kopyayı sunuyor olabilir",
     "the list has expired; the server may be serving an old copy"},
    {TListRefusal::CatalogueDiffers, "katalog, imzalanan katalogla aynı değil",
     "the catalogue differs from the signed one"},
};

// None and Older have no row and give nullptr, so Detail and Text handle those two before using
// the result.
const RefusalTexts* TextsOf(TListRefusal refusal) {
    for (const RefusalTexts& texts : kRefusalTexts)
        if (texts.refusal == refusal)
            return &texts;
    return nullptr;
}

}  // namespace

QString TListVerdict::Detail() const {
    if (Refusal == TListRefusal::None)
        return {};
    if (Refusal == TListRefusal::Older)
        return QStringLiteral("the list is older than a list already seen (issued %1, seen %2)")
            .arg(IssuedText(Issued), IssuedText(NewestSeen));
    // Each other refusal has a row in kRefusalTexts, which this dereference relies on.
    QString detail = QString::fromUtf8(TextsOf(Refusal)->english);
    // Only Future's text carries %1, the issued time. Expired gets its time appended instead.
    if (Refusal == TListRefusal::Future)
        detail = detail.arg(IssuedText(Issued));
    // The Expired line is returned without the "could not be verified" prefix the others get.
    if (Refusal == TListRefusal::Expired)
        return detail + QStringLiteral(" (expired %1)").arg(IssuedText(Expires));
    return QStringLiteral("the list could not be verified: ") + detail;
}

QString TListVerdict::Text(const TTranslate& translate) const {
    auto tr = [&translate](const QString& text) { return Translated(translate, text); };
    if (Refusal == TListRefusal::None)
        return {};
    if (Refusal == TListRefusal::Older)
        return tr(QStringLiteral("Liste, daha önce görülen bir listeden eski (%1; görülen: %2)."))
            .arg(IssuedText(Issued), IssuedText(NewestSeen));
    // The reason and the frame below are translated separately, and the time is filled in before
    // the reason goes into the frame.
    QString detail = tr(QString::fromUtf8(TextsOf(Refusal)->turkish));
    if (Refusal == TListRefusal::Future)
        detail = detail.arg(IssuedText(Issued));
    if (Refusal == TListRefusal::Expired)
        detail += QStringLiteral(" (%1)").arg(IssuedText(Expires));
    return tr(QStringLiteral("Liste doğrulanamadı: %1.")).arg(detail);
}
