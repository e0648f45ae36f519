#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "platform/Translate.h"

// The maker signs the version list, and through it the catalogue: the list ends in
//   CATALOGUE_SHA256=<hex SHA-256 of the catalogue's body>
//   ISSUED=<yyyy-mm-ddThh:mm:ssZ>
//   EXPIRES=<yyyy-mm-ddThh:mm:ssZ>   (optional)
//   SIGNATURE=ed25519:<base64 of the 64-byte signature>
// and the signature covers the list's bytes up to the start of its SIGNATURE line. Older
// installers read the three as names they do not know.

// Why a list is refused; None for an accepted one.
enum class TListRefusal {
    None,
    Unsigned,           // no SIGNATURE line
    SignatureNotLast,   // more than one line end, or anything else, after it
    TwoSignatures,      // more than one SIGNATURE line
    BadSignatureValue,  // not "ed25519:" and the base64 of 64 bytes
    UnknownSignature,   // no trusted key gives this signature over these bytes
    BadCatalogueHash,   // CATALOGUE_SHA256 missing, repeated or not 64 hex digits
    BadIssued,          // ISSUED missing, repeated or no time of the form above
    Older,              // issued before the newest list accepted earlier
    Future,             // issued more than a day ahead of the clock
    BadExpires,         // EXPIRES repeated or no time of the form above
    Expired,            // the clock is past EXPIRES (beyond the allowance)
    CatalogueDiffers,   // the catalogue is not the one whose hash was signed
};

struct TSignedListInput {
    QByteArrayView VersionList;  // the bodies as served
    QByteArrayView Catalogue;
    QList<QByteArray> TrustedKeys;  // raw 32-byte Ed25519 public keys
    QDateTime NewestSeen;           // invalid: none accepted yet
    QDateTime Now;                  // UTC
};

struct TListVerdict {
    TListRefusal Refusal = TListRefusal::None;
    QDateTime Issued;      // once read
    QDateTime Expires;     // once read; invalid when the list sets none
    QDateTime NewestSeen;  // as given, for the reason

    bool Accepted() const { return Refusal == TListRefusal::None; }
    // The catalogue, not the version list, is what failed.
    bool CatalogueRefused() const { return Refusal == TListRefusal::CatalogueDiffers; }
    // One line for logs and qorvel-status.
    QString Detail() const;
    // The reason shown to the user: Turkish texts passed through `translate`.
    QString Text(const TTranslate& translate) const;
};

// How far the clock may run ahead of the maker's before a list counts as expired.
inline constexpr int ExpiryAllowanceSeconds = 60 * 60;

// Reads and checks a signed version list against the catalogue; no I/O.
TListVerdict VerifySignedList(const TSignedListInput& input);

// The ISSUED form, yyyy-mm-ddThh:mm:ssZ, both ways; nullopt for anything else.
QString IssuedText(const QDateTime& time);
std::optional<QDateTime> ParseIssued(QByteArrayView text);
