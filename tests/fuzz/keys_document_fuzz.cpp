// The keys document reader. Any input: read within its bounds or refused with a reason, never
// a crash. A document read is all it says it is: version, threshold and counts in range, its
// signed part a prefix of the input. An input that reads as a draft, signed by the test key,
// reads again with exactly that part signed and the signature counted once, however often its
// line is repeated.
#include <QByteArray>
#include <string>

#include "FuzzCheck.h"
#include "ListSigner.h"
#include "installer/list/KeysDocument.h"

namespace {

void CheckRead(const QByteArray& input, const TKeysRead& read) {
    if (!read.Document) {
        FUZZ_CHECK(read.Problem != TKeysProblem::None);
        FUZZ_CHECK(!read.Detail().isEmpty());
        return;
    }
    const TKeysDocument& d = *read.Document;
    FUZZ_CHECK(input.size() <= KeysLimits::MaxDocumentBytes);
    FUZZ_CHECK(d.Version >= 1 && d.Version <= KeysLimits::MaxVersion);
    FUZZ_CHECK(d.Threshold >= 1 && d.Threshold <= d.Roots.size());
    FUZZ_CHECK(d.Roots.size() <= KeysLimits::MaxRoots);
    FUZZ_CHECK(d.ReleaseKeys.size() <= KeysLimits::MaxReleaseKeys);
    FUZZ_CHECK(d.Signatures.size() <= KeysLimits::MaxSignatures);
    FUZZ_CHECK(input.startsWith(d.SignedBytes));
    FUZZ_CHECK(d.Expires.isValid());
    for (const QByteArray& root : d.Roots)
        FUZZ_CHECK(root.size() == 32);
    for (const TKeySignature& s : d.Signatures)
        FUZZ_CHECK(s.KeyId.size() == 8 && s.Signature.size() == 64);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const TKeysRead read = ReadKeysDocument(input);
    CheckRead(input, read);
    if (read.Document)
        FUZZ_CHECK(read.Document->SignedBytes.size() < input.size());

    const TKeysRead draft = ReadKeysDocument(input, true);
    CheckRead(input, draft);
    if (!draft.Document || !draft.Document->Signatures.isEmpty())
        return 0;
    static const auto key = *qorvel::sign::SigningKey::fromSeed(std::string(32, 'F'));
    const QByteArray publicKey = QByteArray::fromStdString(key.publicKey());
    const std::string line = "SIGNATURE=" + KeyId(publicKey).toHex().toStdString() + " " +
                             qorvel::sign::base64(key.sign(input.toStdString())) + "\n";
    QByteArray signedDocument = input + QByteArray::fromStdString(line);
    if (size % 2)
        signedDocument += QByteArray::fromStdString(line);
    const TKeysRead again = ReadKeysDocument(signedDocument);
    if (signedDocument.size() > KeysLimits::MaxDocumentBytes) {
        FUZZ_CHECK(again.Problem == TKeysProblem::TooLarge);
        return 0;
    }
    CheckRead(signedDocument, again);
    FUZZ_CHECK(again.Document);
    FUZZ_CHECK(again.Document->SignedBytes == input);
    FUZZ_CHECK(CountRootSignatures(*again.Document, {publicKey}) == 1);
    FUZZ_CHECK(CountRootSignatures(*again.Document, again.Document->Roots) ==
               (again.Document->Roots.contains(publicKey) ? 1 : 0));
    return 0;
}
