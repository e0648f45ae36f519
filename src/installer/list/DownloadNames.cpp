/*
 * Guards the names under which setup packages are saved. IsSafeSetupFileName judges a name from
 * the server and gives a reason when it refuses. FileNameSafe rewrites a product name into one
 * Windows accepts. ClaimDownloadName keeps two products from saving to the same name in one
 * folder. ExpectedSha256 reads the package hash a version list publishes and tells a missing line
 * from a malformed one. The check and the rewrite share the forbidden-character and reserved-name
 * helpers.
 */
#include "installer/list/DownloadNames.h"

#include <QHash>
#include <QMutex>

#include "installer/list/VersionList.h"
#include "platform/ZipExtract.h"

namespace {

// Code points below 32 are the control characters; the listed ones are those Windows refuses in
// file names.
bool isForbidden(QChar c) {
    return c.unicode() < 32 || QStringLiteral("<>:\"/\\|?*").contains(c);
}

bool isReservedDeviceName(const QString& name) {
    // Only the part before the first dot counts, trimmed and upper-cased, so "con.txt" and "Com1
    // .log" are both reserved.
    const QString stem = name.section(u'.', 0, 0).trimmed().toUpper();
    static const QStringList plain = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (plain.contains(stem)) {
        return true;
    }
    // COM and LPT are reserved only with exactly one digit after them: "COM0" and "COM10" are
    // ordinary names.
    if (stem.size() != 4 ||
        !(stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT")))) {
        return false;
    }
    // Windows also reserves the superscript digits one to three.
    const QChar digit = stem.at(3);
    return (digit >= u'1' && digit <= u'9') || digit == QChar(0x00B9) || digit == QChar(0x00B2) ||
           digit == QChar(0x00B3);
}

bool isHex(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

}  // namespace

bool IsSafeSetupFileName(const QString& name, QString* why) {
    // The reason is stored only when a pointer is given; the first check that fails decides which
    // reason that is.
    auto refuse = [why](const QString& reason) {
        if (why != nullptr) {
            *why = reason;
        }
        return false;
    };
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
    // Windows strips a trailing dot or blank from a file name, so such a name would not stay as
    // checked.
    if (name.endsWith(u'.') || name.endsWith(u' ')) {
        return refuse(QStringLiteral("the name ends in a dot or a blank"));
    }
    if (isReservedDeviceName(name)) {
        return refuse(QStringLiteral("the name is reserved by Windows"));
    }
    return true;
}

QString FileNameSafe(const QString& name) {
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // Whole code points, so that a format character outside the basic plane goes too.
        const char32_t code =
            (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate())
                ? QChar::surrogateToUcs4(c, name.at(i + 1))
                : c.unicode();
        // A valid surrogate pair is one code point over two units; a lone surrogate stays a single
        // unit.
        const qsizetype units = code > 0xFFFF ? 2 : 1;
        // Format characters such as the right-to-left override are dropped whole, both units when
        // they lie outside the basic plane.
        if (QChar::category(code) == QChar::Other_Format) {
            i += units - 1;
            continue;
        }
        // A lone surrogate becomes "_" like a forbidden character, so the result holds no broken
        // pair.
        if (units == 1 && (isForbidden(c) || c.isSurrogate())) {
            out += u'_';
            continue;
        }
        out += name.mid(i, units);
        i += units - 1;
    }
    // Example: "A:B. " becomes "A_B. " and then "A_B". A name of "..." is chopped to nothing and
    // ends up as "_".
    while (!out.isEmpty() && (out.endsWith(u'.') || out.endsWith(u' '))) {
        out.chop(1);
    }
    if (out.isEmpty() || isReservedDeviceName(out)) {
        out.prepend(u'_');
    }
    return out;
}

TExpectedHash ExpectedSha256(const TVersionList& versions, const QString& code) {
    TExpectedHash result;
    const QString name = QStringLiteral("SHA256_") + code;
    // Checking Contains first separates a missing line from a present one, so a line with an empty
    // value counts as Unreadable rather than NotPublished.
    if (!versions.Contains(name)) {
        return result;
    }
    const QString value = versions.Value(name).trimmed();
    // Exactly 64 hex digits are needed after trimming; once hex is false, the loop can never set
    // it back to true.
    bool hex = value.size() == 64;
    for (const QChar c : value) {
        hex = hex && isHex(c);
    }
    // A line that is there but unreadable must not switch the check off.
    if (!hex) {
        result.State = TExpectedHash::Unreadable;
        result.Note = QStringLiteral("the version list's %1 is not 64 hex digits (\"%2\")")
                          .arg(name, value.left(80));
        return result;
    }
    result.State = TExpectedHash::Published;
    result.Sha256 = QByteArray::fromHex(value.toLatin1());
    return result;
}

QString ClaimDownloadName(const QString& folder, const QString& wanted, const QString& code,
                          const QString& extension) {
    // Both statics live for the whole process and are shared by every caller; the mutex serializes
    // claims made from several threads.
    static QMutex mutex;
    static QHash<QString, QString> owners;  // folder and name as Windows compares them -> code
    const QMutexLocker lock(&mutex);
    auto claim = [&](const QString& name) {
        const QString key = qorvel::FileNameKey(folder + name);
        const auto it = owners.constFind(key);
        // The same code claiming its own name again gets it back, so a repeated download keeps its
        // file name.
        if (it != owners.constEnd() && *it != code) {
            return false;
        }
        owners.insert(key, code);
        return true;
    };
    if (claim(wanted)) {
        return wanted;
    }
    // This expects wanted to end in extension. For example, "Name 1.0.zip" with ".zip" and code
    // "B" gives "Name 1.0 (B).zip".
    const QString stem = wanted.left(wanted.size() - extension.size());
    const QString distinct = FileNameSafe(stem + QStringLiteral(" (") + code + u')') + extension;
    claim(distinct);
    return distinct;
}
