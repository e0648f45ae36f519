#pragma once

#include <QByteArrayView>

namespace qorvel {

// Ed25519 (RFC 8032) verification by libcrypto. False for a key that is not 32 bytes, a
// signature that is not 64 bytes, or a signature that does not hold.
bool VerifyEd25519(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature);

}  // namespace qorvel
