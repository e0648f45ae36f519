#pragma once

#include <QByteArray>
#include <QString>

class TVersionList;

// A setup file name from the server must name a file inside the setup folder or TempFolder:
// no path separator, no drive colon, no "..", nothing Windows refuses or reserves (CON,
// PRN, AUX, NUL, COM1-9, LPT1-9, also with an extension), no control character. False with
// the reason in *why otherwise.
bool IsSafeSetupFileName(const QString& name, QString* why = nullptr);

// A product name made fit for a file name: the characters Windows forbids (and control
// characters) become "_", format characters (bidirectional overrides and the like, which
// make a name look as if it ended otherwise) are dropped, trailing dots and blanks are
// dropped; "_" in front when nothing is left or the name is reserved.
QString FileNameSafe(const QString& name);

// The download-only file name `wanted` (ending in `extension`) for product `code` in
// `folder`. A name another product already saved to that folder in this process is not
// taken again: the code is added ("Name 1.0 (CODE).zip"), so no package overwrites another's.
QString ClaimDownloadName(const QString& folder, const QString& wanted, const QString& code,
                          const QString& extension);

// What the version list says of a product's package hash (the line "SHA256_" + code).
struct TExpectedHash {
    enum Kind {
        NotPublished,  // no line
        Published,     // Sha256 holds the 32 bytes
        Unreadable,    // a line that is not 64 hex digits: the package cannot be checked
    };
    Kind State = NotPublished;
    QByteArray Sha256;
    QString Note;  // why Unreadable, for the run log
};

TExpectedHash ExpectedSha256(const TVersionList& versions, const QString& code);
