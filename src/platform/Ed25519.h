#pragma once

#include <QByteArrayView>

namespace qorvel {

// What makes a public key unfit to check signatures with. libcrypto checks signatures with
// any 32 bytes it is given: with a small-order point one fixed signature holds for every
// message, so such keys are refused before they are used.
enum class TEd25519Key {
    Usable,
    WrongLength,   // not 32 bytes
    NonCanonical,  // a coordinate of p or more, or a sign bit set where x is 0
    NotOnCurve,    // no point has this y
    SmallOrder,    // one of the eight points of order 1, 2, 4 or 8
};

TEd25519Key CheckEd25519PublicKey(QByteArrayView publicKey);
// A few words for logs: "a small-order point", ...; empty for a usable key.
const char* Ed25519KeyProblem(TEd25519Key check);

// Ed25519 (RFC 8032) verification by libcrypto. False for a key that CheckEd25519PublicKey
// does not find usable, a signature that is not 64 bytes, or a signature that does not hold.
bool VerifyEd25519(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature);

}  // namespace qorvel
