#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "platform/Translate.h"

// The maker's keys document, keys/<N>.txt beside the version list: which root keys vouch for
// the next document and which release keys sign the version list. UTF-8 without a BOM, every
// line ended by one LF (no CR, no empty line), names in capitals, in this order:
//
//   VERSION=<N: 1 to 999999999, no leading zero>
//   EXPIRES=<yyyy-mm-ddThh:mm:ssZ>
//   THRESHOLD=<root signatures needed: 1 to the number of ROOT lines>
//   ROOT=<base64 of a 32-byte Ed25519 public key>                  (1 to 16 lines)
//   RELEASE=<base64 of a 32-byte Ed25519 public key> <expiry time>  (0 to 64 lines)
//   SIGNATURE=<key id> <base64 of the 64-byte signature>            (1 to 16 lines)
//
// A key id is the first 8 bytes of the SHA-256 of the public key, 16 lower-case hex digits.
// The signatures cover every byte before the first character of the first SIGNATURE line (the
// LF before it included); only SIGNATURE lines follow it.

namespace KeysLimits {
inline constexpr qsizetype MaxDocumentBytes = 64 * 1024;
inline constexpr int MaxRoots = 16;
inline constexpr int MaxReleaseKeys = 64;
inline constexpr int MaxSignatures = 16;
inline constexpr int MaxVersion = 999999999;
}  // namespace KeysLimits

// Why a document cannot be read; None for one that can.
enum class TKeysProblem {
    None,
    TooLarge,        // more than MaxDocumentBytes
    BadLineEnd,      // a CR, a NUL, an empty line or a last line without its LF
    UnknownLine,     // a name that is not one of the six, or no "="
    OutOfOrder,      // a line missing, repeated or not where it belongs
    BadVersion,      // VERSION not a number in range
    BadExpires,      // EXPIRES not of the form above
    BadThreshold,    // THRESHOLD not 1 to the number of roots
    BadKey,          // a ROOT or RELEASE key that is no usable Ed25519 key
    RepeatedKey,     // a key (by its key id) listed twice among the roots or the release keys
    BadReleaseLine,  // RELEASE without its expiry time, or a bad one
    BadSignature,    // SIGNATURE not "<16 hex digits> <base64 of 64 bytes>"
    TooMany,         // more ROOT, RELEASE or SIGNATURE lines than the limits
    Unsigned,        // no SIGNATURE line
};

struct TReleaseKey {
    QByteArray Key;  // raw 32 bytes
    QDateTime Expires;
};

struct TKeySignature {
    QByteArray KeyId;      // 8 bytes
    QByteArray Signature;  // 64 bytes
};

struct TKeysDocument {
    int Version = 0;
    QDateTime Expires;
    int Threshold = 0;
    QList<QByteArray> Roots;  // raw 32 bytes each
    QList<TReleaseKey> ReleaseKeys;
    QList<TKeySignature> Signatures;
    QByteArray SignedBytes;  // what the signatures cover
};

struct TKeysRead {
    std::optional<TKeysDocument> Document;
    TKeysProblem Problem = TKeysProblem::None;
    int Line = 0;  // 1-based, the line the problem is on; 0 for the whole document

    // "line 4: the THRESHOLD line is invalid", for logs.
    QString Detail() const;
    // The same through `translate` (Turkish texts).
    QString Text(const TTranslate& translate) const;
};

// Reads a keys document; no I/O, no signature is checked here. `draft`: the maker's draft,
// which may end before its first SIGNATURE line.
TKeysRead ReadKeysDocument(QByteArrayView bytes, bool draft = false);

// The first 8 bytes of SHA-256 of the key.
QByteArray KeyId(QByteArrayView publicKey);
QString KeyIdText(QByteArrayView publicKey);

// How many distinct keys of `roots` give a signature of `document` that holds. A signature
// line by a key outside `roots` counts nothing; two lines by one key count once, and
// *repeated is set when that happened among `roots`.
int CountRootSignatures(const TKeysDocument& document, const QList<QByteArray>& roots,
                        bool* repeated = nullptr);
