/*
 * Parses a keys document: a strict list of NAME=value lines, each ending in '\n', in the order
 * VERSION, EXPIRES, THRESHOLD, one or more ROOT, any RELEASE, then SIGNATURE lines. The Stage
 * state machine enforces that order, each value is checked as it is read, and the first fault
 * returns a problem with its line number. The bytes before the first SIGNATURE line are kept as
 * the signed bytes. CountRootSignatures verifies them by Ed25519 against a list of roots, matching
 * signature lines to keys through an 8-byte SHA-256 key id. The problem table gives each fault an
 * English and a translated wording.
 */
#include "installer/list/KeysDocument.h"

#include <QSet>

#include "installer/list/SignedDocument.h"
#include "platform/Ed25519.h"
#include "platform/Sha256.h"

namespace {

// Canonical base64 of exactly `size` bytes, or nothing.
std::optional<QByteArray> Base64Of(QByteArrayView text, qsizetype size) {
    // Re-encoding the decoded bytes must give back the input exactly, so any other spelling of the
    // same bytes, such as missing padding or stray trailing bits, is refused. The size is 32 for
    // keys and 64 for signatures.
    const QByteArray encoded = text.toByteArray();
    const auto decoded =
        QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != size || decoded.decoded.toBase64() != encoded)
        return std::nullopt;
    return decoded.decoded;
}

std::optional<QByteArray> UsableKey(QByteArrayView text) {
    auto key = Base64Of(text, 32);
    // Only 32-byte keys that the Ed25519 check calls Usable are accepted.
    if (!key || qorvel::CheckEd25519PublicKey(*key) != qorvel::TEd25519Key::Usable)
        return std::nullopt;
    return key;
}

// A decimal number without sign or leading zero, within 1..max.
std::optional<int> Number(QByteArrayView text, int max) {
    // At most nine digits keeps value*10 within int, with 999999999 at most. A leading '0' refuses
    // both "0" and "07", and the result is then held to 1..max, e.g. "12" with max 10 is refused.
    if (text.isEmpty() || text.size() > 9 || text[0] == '0')
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > max)
        return std::nullopt;
    return value;
}

bool LowerHex(QByteArrayView text) {
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// The order the names come in; a name may repeat only where the document allows it.
enum Stage { Start, Version, Expires, Threshold, Root, Release, Signature };

}  // namespace

// The first 8 bytes of the key's SHA-256: 16 hex characters, as written on SIGNATURE lines and as
// KeyIdText gives them.
QByteArray KeyId(QByteArrayView publicKey) {
    qorvel::Sha256 hash;
    hash.addData(publicKey);
    return hash.result().first(8);
}

QString KeyIdText(QByteArrayView publicKey) {
    return QString::fromLatin1(KeyId(publicKey).toHex());
}

TKeysRead ReadKeysDocument(QByteArrayView bytes, bool draft) {
    TKeysRead read;
    // Any refusal drops the partly built document, so Document is set only on full success.
    auto refuse = [&read](TKeysProblem problem, int line) {
        read.Problem = problem;
        read.Line = line;
        read.Document.reset();
        return read;
    };
    if (bytes.size() > KeysLimits::MaxDocumentBytes)
        return refuse(TKeysProblem::TooLarge, 0);
    if (bytes.isEmpty())
        return refuse(TKeysProblem::OutOfOrder, 0);
    // With the final '\n' required, every indexOf below finds one, so end is never -1 and each
    // line is whole.
    if (!bytes.endsWith('\n'))
        return refuse(TKeysProblem::BadLineEnd, 0);

    TKeysDocument document;
    QSet<QByteArray> rootIds, releaseIds;
    Stage stage = Start;
    qsizetype start = 0;
    int lineNumber = 0;
    while (start < bytes.size()) {
        ++lineNumber;
        const qsizetype end = bytes.indexOf('\n', start);
        const QByteArrayView line = bytes.sliced(start, end - start);
        const qsizetype lineStart = start;
        start = end + 1;
        // Empty lines, CR-LF endings and NUL bytes are refused.
        if (line.isEmpty() || line.contains('\r') || line.contains('\0'))
            return refuse(TKeysProblem::BadLineEnd, lineNumber);
        const qsizetype eq = line.indexOf('=');
        // Refuses a line with no '=' or with an empty name. The value may be empty and is judged
        // by its own parser.
        if (eq <= 0)
            return refuse(TKeysProblem::UnknownLine, lineNumber);
        const QByteArrayView name = line.first(eq);
        const QByteArrayView value = line.sliced(eq + 1);

        if (name == "VERSION") {
            if (stage != Start)
                return refuse(TKeysProblem::OutOfOrder, lineNumber);
            const auto version = Number(value, KeysLimits::MaxVersion);
            if (!version)
                return refuse(TKeysProblem::BadVersion, lineNumber);
            document.Version = *version;
            stage = Version;
        } else if (name == "EXPIRES") {
            if (stage != Version)
                return refuse(TKeysProblem::OutOfOrder, lineNumber);
            const auto expires = ParseIssued(value);
            if (!expires)
                return refuse(TKeysProblem::BadExpires, lineNumber);
            document.Expires = *expires;
            stage = Expires;
        } else if (name == "THRESHOLD") {
            if (stage != Expires)
                return refuse(TKeysProblem::OutOfOrder, lineNumber);
            const auto threshold = Number(value, KeysLimits::MaxRoots);
            if (!threshold)
                return refuse(TKeysProblem::BadThreshold, lineNumber);
            document.Threshold = *threshold;
            stage = Threshold;
        } else if (name == "ROOT") {
            if (stage != Threshold && stage != Root)
                return refuse(TKeysProblem::OutOfOrder, lineNumber);
            // Counts are checked before each new line of a kind, so exactly the limit is allowed.
            if (document.Roots.size() == KeysLimits::MaxRoots)
                return refuse(TKeysProblem::TooMany, lineNumber);
            const auto key = UsableKey(value);
            if (!key)
                return refuse(TKeysProblem::BadKey, lineNumber);
            // Repeats are found by key id, so two different keys that share an id are refused as
            // repeated too.
            if (rootIds.contains(KeyId(*key)))
                return refuse(TKeysProblem::RepeatedKey, lineNumber);
            rootIds.insert(KeyId(*key));
            document.Roots.append(*key);
            stage = Root;
        } else if (name == "RELEASE") {
            if (stage != Root && stage != Release)
                return refuse(TKeysProblem::OutOfOrder, lineNumber);
            if (document.ReleaseKeys.size() == KeysLimits::MaxReleaseKeys)
                return refuse(TKeysProblem::TooMany, lineNumber);
            // A RELEASE value is a key, one space, then its expiry time.
            const qsizetype blank = value.indexOf(' ');
            if (blank < 0)
                return refuse(TKeysProblem::BadReleaseLine, lineNumber);
            const auto key = UsableKey(value.first(blank));
            if (!key)
                return refuse(TKeysProblem::BadKey, lineNumber);
            const auto expires = ParseIssued(value.sliced(blank + 1));
            if (!expires)
                return refuse(TKeysProblem::BadReleaseLine, lineNumber);
            if (releaseIds.contains(KeyId(*key)))
                return refuse(TKeysProblem::RepeatedKey, lineNumber);
            releaseIds.insert(KeyId(*key));
            document.ReleaseKeys.append({*key, *expires});
            stage = Release;
        } else if (name == "SIGNATURE") {
            if (stage != Root && stage != Release && stage != Signature)
                return refuse(TKeysProblem::OutOfOrder, lineNumber);
            if (stage != Signature) {
                if (document.Threshold > document.Roots.size())
                    return refuse(TKeysProblem::BadThreshold, 3);
                document.SignedBytes = bytes.first(lineStart).toByteArray();
            }
            if (document.Signatures.size() == KeysLimits::MaxSignatures)
                return refuse(TKeysProblem::TooMany, lineNumber);
            const qsizetype blank = value.indexOf(' ');
            // The id must be exactly 16 lowercase hex characters followed by one space; the rest
            // must be a canonical base64 64-byte signature.
            if (blank != 16 || !LowerHex(value.first(16)))
                return refuse(TKeysProblem::BadSignature, lineNumber);
            const auto signature = Base64Of(value.sliced(17), 64);
            if (!signature)
                return refuse(TKeysProblem::BadSignature, lineNumber);
            document.Signatures.append(
                {QByteArray::fromHex(value.first(16).toByteArray()), *signature});
            stage = Signature;
        } else {
            return refuse(TKeysProblem::UnknownLine, lineNumber);
        }
    }
    // With draft, a document that stops after its ROOT or RELEASE lines is accepted unsigned,
    // after the same threshold check, with all its bytes as the signed bytes.
    if (draft && (stage == Root || stage == Release)) {
        if (document.Threshold > document.Roots.size())
            return refuse(TKeysProblem::BadThreshold, 3);
        document.SignedBytes = bytes.toByteArray();
        stage = Signature;
    }
    // Ending after ROOT or RELEASE means the document is unsigned; ending earlier means a required
    // line is missing.
    if (stage != Signature)
        return refuse(
            stage == Root || stage == Release ? TKeysProblem::Unsigned : TKeysProblem::OutOfOrder,
            0);
    read.Document = std::move(document);
    return read;
}

// Each signature line is matched to the first root with its id, and lines by other keys are
// ignored. A key counts once: a later line with an already counted id sets *repeated and adds
// nothing, and a line whose signature does not verify adds nothing either. Example: roots A and B
// with lines A, A, B all valid gives 2, with repeated true. *repeated is never cleared here.
int CountRootSignatures(const TKeysDocument& document, const QList<QByteArray>& roots,
                        bool* repeated) {
    QSet<QByteArray> counted;
    for (const TKeySignature& line : document.Signatures) {
        for (const QByteArray& root : roots) {
            if (KeyId(root) != line.KeyId)
                continue;
            if (counted.contains(line.KeyId)) {
                if (repeated)
                    *repeated = true;
            } else if (qorvel::VerifyEd25519(root, document.SignedBytes, line.Signature)) {
                counted.insert(line.KeyId);
            }
            break;
        }
    }
    return static_cast<int>(counted.size());
}

namespace {

struct ProblemTexts {
    TKeysProblem problem;
    const char* turkish;
    const char* english;
};

// TextsOf looks problems up here; a problem with no entry, such as None, gives empty text.
const ProblemTexts kProblemTexts[] = {
    {TKeysProblem::TooLarge, "belge çok büyük", "the document is too large"},
    {TKeysProblem::BadLineEnd, "satır sonu ya da boş satır geçersiz",
     "a line end is invalid or a line is empty"},
    {TKeysProblem::UnknownLine, "bilinmeyen satır", "unknown line"},
    {TKeysProblem::OutOfOrder, "bir satır eksik, fazla ya da yerinde değil",
     "a line is missing, repeated or out of order"},
    {TKeysProblem::BadVersion, "VERSION satırı geçersiz", "the VERSION line is invalid"},
    {TKeysProblem::BadExpires, "EXPIRES satırı geçersiz", "the EXPIRES line is invalid"},
    {TKeysProblem::BadThreshold, "THRESHOLD satırı geçersiz", "the THRESHOLD line is invalid"},
    {TKeysProblem::BadKey, "anahtar geçersiz", "the key is invalid"},
    {TKeysProblem::RepeatedKey, "aynı anahtar iki kez yazılmış", "the same key is listed twice"},
    {TKeysProblem::BadReleaseLine, "RELEASE satırının süresi geçersiz",
     "the RELEASE line's expiry time is invalid"},
    {TKeysProblem::BadSignature, "SIGNATURE satırı geçersiz", "the SIGNATURE line is invalid"},
    {TKeysProblem::TooMany, "çok fazla satır", "too many lines of this kind"},
    {TKeysProblem::Unsigned, "imzasız", "it is not signed"},
};

const ProblemTexts* TextsOf(TKeysProblem problem) {
    for (const ProblemTexts& texts : kProblemTexts)
        if (texts.problem == problem)
            return &texts;
    return nullptr;
}

}  // namespace

QString TKeysRead::Detail() const {
    const ProblemTexts* texts = TextsOf(Problem);
    if (!texts)
        return {};
    const QString what = QString::fromUtf8(texts->english);
    return Line > 0 ? QStringLiteral("line %1: %2").arg(Line).arg(what) : what;
}

QString TKeysRead::Text(const TTranslate& translate) const {
    const ProblemTexts* texts = TextsOf(Problem);
    if (!texts)
        return {};
    const QString what = Translated(translate, QString::fromUtf8(texts->turkish));
    return Line > 0 ? Translated(translate, QStringLiteral("%1. satır: %2")).arg(Line).arg(what)
                    : what;
}
