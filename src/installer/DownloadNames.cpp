/*
 * Checks and repairs file names against Windows rules, and reads a product's expected SHA-256 from
 * the version list. IsSafeSetupFileName refuses a bad name and gives the reason. FileNameSafe
 * repairs a name instead of refusing it. Both use the same forbidden-character and reserved-device
 * checks. ExpectedSha256 returns empty both when the line is missing and when it is malformed;
 * only a malformed value sets *note.
 */
#include "installer/DownloadNames.h"

#include "installer/VersionList.h"

namespace {

bool isForbidden(QChar c) {
    // Code units below 32 are control characters.
    return c.unicode() < 32 || QStringLiteral("<>:\"/\\|?*").contains(c);
}

bool isReservedDeviceName(const QString& name) {
    // Only the text before the first dot counts, trimmed and upper-cased, so "Com1 .log" gives
    // "COM1" and is reserved.
    const QString stem = name.section(u'.', 0, 0).trimmed().toUpper();
    static const QStringList plain = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (plain.contains(stem)) {
        return true;
    }
    // Only a single digit from 1 to 9 matches, so "COM0" and "COM10" pass.
    return stem.size() == 4 &&
           (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT"))) &&
           stem.at(3) >= u'1' && stem.at(3) <= u'9';
}

bool isHex(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

}  // namespace

bool IsSafeSetupFileName(const QString& name, QString* why) {
    auto refuse = [why](const QString& reason) {
        if (why != nullptr) {
            *why = reason;
        }
        return false;
    };
    // The first failing check decides the reason: "a/b" reports a separator, not a forbidden
    // character.
    if (name.trimmed().isEmpty()) {
        return refuse(QStringLiteral("the name is empty"));
    }
    if (name.contains(u'/') || name.contains(u'\\')) {
        return refuse(QStringLiteral("the name holds a path separator"));
    }
    if (name.contains(u':')) {
        return refuse(QStringLiteral("the name holds a drive colon"));
    }
    if (name.contains(QLatin1String(".."))) {
        return refuse(QStringLiteral("the name holds \"..\""));
    }
    for (const QChar c : name) {
        if (isForbidden(c)) {
            return refuse(QStringLiteral("the name holds a character Windows forbids"));
        }
    }
    if (name.endsWith(u'.') || name.endsWith(u' ')) {
        return refuse(QStringLiteral("the name ends in a dot or a blank"));
    }
    if (isReservedDeviceName(name)) {
        return refuse(QStringLiteral("the name is reserved by Windows"));
    }
    return true;
}

QString FileNameSafe(const QString& name) {
    QString out = name;
    for (QChar& c : out) {
        if (isForbidden(c)) {
            c = u'_';
        }
    }
    // "Tool 1.0. " becomes "Tool 1.0".
    while (!out.isEmpty() && (out.endsWith(u'.') || out.endsWith(u' '))) {
        out.chop(1);
    }
    // "..." trims to empty and becomes "_"; "CON" becomes "_CON".
    if (out.isEmpty() || isReservedDeviceName(out)) {
        out.prepend(u'_');
    }
    return out;
}

QByteArray ExpectedSha256(const TVersionList& versions, const QString& code, QString* note) {
    const QString name = QStringLiteral("SHA256_") + code;
    if (!versions.Contains(name)) {
        // A missing line leaves *note untouched.
        return {};
    }
    const QString value = versions.Value(name).trimmed();
    bool hex = value.size() == 64;
    for (const QChar c : value) {
        hex = hex && isHex(c);
    }
    if (!hex) {
        if (note != nullptr) {
            *note = QStringLiteral("the version list's %1 is not 64 hex digits; no hash checked")
                        .arg(name);
        }
        return {};
    }
    // Exactly 64 hex digits give 32 bytes.
    return QByteArray::fromHex(value.toLatin1());
}
