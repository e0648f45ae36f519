/*
 * Reads and writes the mirror's manifest, turns a download address into a package file name, and
 * lists the packages a version list names. It also does the file work of a sync: it makes files
 * afresh and readable by all, hashes packages in full, moves staged files in by renames and prunes
 * packages no longer named. MirrorManifestText and ParseMirrorManifest form a pair; the name goes
 * last on a package line so that blanks inside it survive.
 */
#include "installer/list/MirrorLayout.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <filesystem>
#include <system_error>

#include "installer/list/DownloadNames.h"
#include "installer/list/VersionList.h"
#include "platform/PathText.h"
#include "platform/os/Files.h"

namespace {
namespace fs = std::filesystem;

// The heading is compared with the whole first line, so a heading followed by anything else, a CR
// included, is no manifest.
constexpr char ManifestHeading[] = "QorvelMirror 1";

}  // namespace

// This is a linear search with a case-sensitive comparison. The first entry with the name wins,
// and nullptr means there is none.
const TMirrorEntry* TMirrorManifest::Find(const QString& name) const {
    for (const TMirrorEntry& entry : Packages)
        if (entry.Name == name)
            return &entry;
    return nullptr;
}

QByteArray MirrorManifestText(const TMirrorManifest& manifest) {
    QByteArray text = QByteArray(ManifestHeading) + '\n';
    text += "source=" + manifest.Source.toUtf8() + '\n';
    // The time is converted to UTC first, so the ISO text ends in Z whatever the time's own zone.
    text += "synced=" + manifest.Synced.toUTC().toString(Qt::ISODate).toUtf8() + '\n';
    for (const TMirrorEntry& entry : manifest.Packages)
        text += "package=" + entry.Sha256.toHex() + ' ' + QByteArray::number(entry.Size) + ' ' +
                entry.Name.toUtf8() + '\n';
    return text;
}

std::optional<TMirrorManifest> ParseMirrorManifest(const QByteArray& text) {
    // A text that ends in LF gives a last empty element, which has no '=' and is skipped like any
    // other such line.
    const QList<QByteArray> lines = text.split('\n');
    if (lines.isEmpty() || lines.front() != ManifestHeading)
        return std::nullopt;
    TMirrorManifest manifest;
    for (const QByteArray& line : lines.mid(1)) {
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals);
        const QString value = QString::fromUtf8(line.mid(equals + 1));
        if (key == "source") {
            manifest.Source = value;
        } else if (key == "synced") {
            // A value that does not parse leaves Synced invalid instead of rejecting the manifest.
            // A repeated source or synced line overrides the earlier one.
            manifest.Synced = QDateTime::fromString(value, Qt::ISODate);
        } else if (key == "package") {
            const QStringList parts = value.split(u' ');
            // The name is everything after the second blank, joined again with blanks. The split
            // keeps empty parts, so "h 10 a  b" gives the name "a  b". A 64-character field
            // holding non-hex characters decodes to fewer than 32 bytes and is skipped.
            if (parts.size() < 3 || parts[0].size() != 64)
                continue;
            bool ok = false;
            const qint64 size = parts[1].toLongLong(&ok);
            const QByteArray hash = QByteArray::fromHex(parts[0].toLatin1());
            if (!ok || size < 0 || hash.size() != 32)
                continue;
            manifest.Packages.append({parts.mid(2).join(u' '), hash, size});
        }
    }
    return manifest;
}

std::optional<QString> MirrorPackageName(const QString& downloadAddress, QString* why) {
    const QUrl url(downloadAddress);
    // The raw path: a "%2F" that decodes to a separator must be refused, not split on.
    const QString path = url.isValid() ? url.path(QUrl::FullyEncoded) : QString();
    // Only the path is used, so a query or fragment never becomes part of the name. An invalid
    // address gives an empty name, which is left to IsSafeSetupFileName.
    const QString name = QUrl::fromPercentEncoding(path.section(u'/', -1).toUtf8());
    QString reason;
    if (!IsSafeSetupFileName(name, &reason)) {
        if (why)
            *why = reason;
        return std::nullopt;
    }
    if (name.endsWith(QLatin1String(".part"), Qt::CaseInsensitive) ||
        name.endsWith(QLatin1String(".resume"), Qt::CaseInsensitive)) {
        if (why)
            *why = QStringLiteral("the name ends as the mirror's unfinished transfers do");
        return std::nullopt;
    }
    return name;
}

QList<TMirrorPackage> MirrorPackages(const QStringList& versionLines) {
    const TVersionList versions(versionLines);
    QList<TMirrorPackage> packages;
    QSet<QString> seen;
    const QString prefix = QStringLiteral("DOWNLOADLINK_");
    for (const QString& line : versionLines) {
        const qsizetype equals = line.indexOf(u'=');
        // Lines without '=' are skipped, as are lines with an empty code such as
        // "DOWNLOADLINK_=x". The prefix matches in any case.
        if (equals <= prefix.size() || !line.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        const QString code = line.mid(prefix.size(), equals - prefix.size());
        // Codes are compared case-folded, so DOWNLOADLINK_abc after DOWNLOADLINK_ABC counts as the
        // same code and is skipped.
        if (seen.contains(code.toCaseFolded()))
            continue;
        seen.insert(code.toCaseFolded());
        // The address comes from the TVersionList lookup, not from this line's text. An empty
        // address skips the code, but the code stays seen, so a later line with that code is not
        // taken either.
        const QString address = versions.Value(prefix + code);
        if (address.isEmpty())
            continue;
        packages.append({code, versions.Value(QStringLiteral("SURUM_") + code), address,
                         ExpectedSha256(versions, code)});
    }
    return packages;
}

bool WriteServableFile(const QString& path, const QByteArray& bytes, QString& error) {
    std::string why;
    // A failure comes back as a negative descriptor, with the reason in `why`.
    const int fd = qorvel::os::createNewFile(qorvel::ToPath(path), why);
    if (fd < 0) {
        error = QString::fromStdString(why);
        return false;
    }
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        error = path + ": " + file.errorString();
        return false;
    }
    file.close();
    // The mode is set after close. A failure here returns false even though the bytes are already
    // written.
    const qorvel::os::Status readable = qorvel::os::makeReadableByAll(qorvel::ToPath(path));
    if (!readable)
        error = QString::fromStdString(readable.message);
    return bool(readable);
}

std::optional<qint64> VerifiedPackageSize(const QString& path, const QByteArray& sha256) {
    std::error_code ec;
    // symlink_status looks at the name itself, so a link is refused, never followed.
    if (fs::symlink_status(qorvel::ToPath(path), ec).type() != fs::file_type::regular)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 size = 0;
    for (;;) {
        // The file is read in blocks of 1 MiB (1 << 20 bytes). An empty block ends the loop both
        // at the end of the file and on an error; file.error() tells the two apart below.
        const QByteArray block = file.read(1 << 20);
        if (block.isEmpty())
            break;
        hash.addData(block);
        size += block.size();
    }
    // hash.result() is the raw 32-byte digest, so `sha256` must be raw bytes and not hex.
    if (file.error() != QFileDevice::NoError || hash.result() != sha256)
        return std::nullopt;
    return size;
}

bool PublishStaged(const QString& mirror, const QStringList& names, QString& error) {
    const fs::path root = qorvel::ToPath(mirror);
    const fs::path staging = root / MirrorFiles::Staging;
    auto move = [&error](const fs::path& from, const fs::path& to) {
        std::error_code ec;
        // A rename replaces whatever stands at `to`, a link included, as a name.
        fs::rename(from, to, ec);
        if (ec)
            error = qorvel::FromPath(to) + ": " + QString::fromStdString(ec.message());
        return !ec;
    };
    for (const QString& name : names) {
        const fs::path file = qorvel::ToPath(name);
        // Packages are moved first, so the documents moved after them never name a package that is
        // not yet in packages/. A failure stops everything, and renames already done stay done.
        if (!move(staging / MirrorFiles::Packages / file, root / MirrorFiles::Packages / file))
            return false;
    }
    // The list that names the packages last of all, the manifest after it.
    for (const char* document :
         {MirrorFiles::Catalogue, MirrorFiles::VersionList, MirrorFiles::Manifest})
        if (!move(staging / document, root / document))
            return false;
    return true;
}

QStringList RemoveUnnamedPackages(const QString& folder, const QSet<QString>& keep,
                                  QString& error) {
    QStringList removed;
    std::error_code ec;
    const fs::path root = qorvel::ToPath(folder);
    // A link standing as the folder, or a missing folder, is refused here.
    if (fs::symlink_status(root, ec).type() != fs::file_type::directory) {
        error = folder + ": not a folder";
        return removed;
    }
    // The loop stops at the iterator's first error. A failed removal does not stop it.
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        // symlink_status: a link is never followed, nor removed.
        if (it->symlink_status(kind).type() != fs::file_type::regular)
            continue;
        const QString name = qorvel::FromPath(it->path().filename());
        if (keep.contains(name))
            continue;
        std::error_code gone;
        fs::remove(it->path(), gone);
        // Only the first failure is reported. A later failed removal is neither reported nor
        // listed as removed.
        if (gone && error.isEmpty())
            error = qorvel::FromPath(it->path()) + ": " + QString::fromStdString(gone.message());
        else if (!gone)
            removed << name;
    }
    if (ec && error.isEmpty())
        error = folder + ": " + QString::fromStdString(ec.message());
    return removed;
}

bool MirrorIsWebAddress(const QString& source) {
    return source.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           source.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QString MirrorFileAddress(const QString& source, const QString& relative) {
    if (MirrorIsWebAddress(source)) {
        QString base = source;
        // Every trailing '/' is removed, so the join adds exactly one. A source ending "/q//" with
        // "packages/a b.exe" gives "/q/packages/a%20b.exe".
        while (base.endsWith(u'/'))
            base.chop(1);
        // Each segment percent-encoded, the separators kept.
        QStringList segments;
        for (const QString& segment : relative.split(u'/'))
            segments << QString::fromLatin1(QUrl::toPercentEncoding(segment));
        return base + u'/' + segments.join(u'/');
    }
    return QDir(source).filePath(relative);
}
