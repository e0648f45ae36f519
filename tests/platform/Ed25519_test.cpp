/*
 * Runs VerifyEd25519 over a table of key, message and signature rows and compares each answer with
 * the row's expectation. Two known-good signatures must verify. A changed message, key or
 * signature, a key or signature one byte short, and a forgery built on the identity point as key
 * must all be refused.
 */
#include "platform/Ed25519.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace {

// RFC 8032 section 7.1, tests 1 and 2; then what must never verify.
TEST(Ed25519, KnownAnswersAndRefusals) {
    const QByteArray key1 =
        QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const QByteArray sig1 = QByteArray::fromHex(
        "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e397"
        "01cf9b46bd25bf5f0595bbe24655141438e7a100b");
    const QByteArray key2 =
        QByteArray::fromHex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
    const QByteArray sig2 = QByteArray::fromHex(
        "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f36"
        "13d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");
    const QByteArray msg2 = QByteArray::fromHex("72");
    struct Case {
        const char* name;
        QByteArray key, message, signature;
        bool good;
    };
    // With the identity point as the key, R = identity and S = 0 hold for every message.
    const QByteArray identity =
        QByteArray::fromHex("0100000000000000000000000000000000000000000000000000000000000000");
    // The forgery is the 32-byte identity encoding as R, followed by 32 zero bytes as S, for 64
    // bytes in all, the length of a real signature.
    const QByteArray forged = identity + QByteArray(32, '\0');
    QByteArray flipped = sig2;
    // Byte 10 lies in the R half (bytes 0 to 31). Flipping its lowest bit keeps the length at 64
    // and changes only the content.
    flipped[10] = char(flipped[10] ^ 1);
    for (const Case& c : {
             Case{"Rfc8032Test1", key1, {}, sig1, true},
             Case{"Rfc8032Test2", key2, msg2, sig2, true},
             Case{"OtherMessage", key2, QByteArray("s"), sig2, false},
             Case{"OtherKey", key1, msg2, sig2, false},
             Case{"SignatureChanged", key2, msg2, flipped, false},
             Case{"ShortKey", key2.left(31), msg2, sig2, false},
             Case{"ShortSignature", key2, msg2, sig2.left(63), false},
             Case{"IdentityKeyForgery", identity, QByteArray("any list at all"), forged, false},
             Case{"IdentityKeyForgeryEmpty", identity, {}, forged, false},
         }) {
        // The trace names the row in any failure message, since all rows share one EXPECT.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qorvel::VerifyEd25519(c.key, c.message, c.signature), c.good);
    }
}

}  // namespace
