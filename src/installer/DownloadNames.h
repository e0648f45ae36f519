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
// characters) become "_", trailing dots and blanks are dropped; "_" when nothing is left.
QString FileNameSafe(const QString& name);

// The expected SHA-256 of a product's package from the version list line "SHA256_" + code:
// 32 bytes, or empty when there is no line. A line that is not 64 hex digits counts as no
// line, and *note says why (for the run log).
QByteArray ExpectedSha256(const TVersionList& versions, const QString& code,
                          QString* note = nullptr);
