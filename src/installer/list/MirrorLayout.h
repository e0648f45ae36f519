#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "installer/list/DownloadNames.h"

// A mirror folder: the maker's two documents byte for byte, the packages they name and a
// small manifest. Any web server or a plain folder (a share, a USB stick) can carry it.
//
//   catalogue.txt         the catalogue as the maker's server sent it
//   versions.txt          the version list as sent, signature lines included
//   mirror.txt            the manifest (MirrorManifestText)
//   mirror.lock           the lock a sync holds while it runs
//   packages/<name>       each package under the last path segment of its DOWNLOADLINK_
//   staging/              what a sync under way has fetched, laid out as the mirror itself;
//                         no reader looks there
//
// Every file is written 0644 and every folder 0755, so that a web server running as another
// user serves the folder as it is.
namespace MirrorFiles {
inline constexpr char Catalogue[] = "catalogue.txt";
inline constexpr char VersionList[] = "versions.txt";
inline constexpr char Manifest[] = "mirror.txt";
inline constexpr char Lock[] = "mirror.lock";
inline constexpr char Packages[] = "packages";
inline constexpr char Staging[] = "staging";
}  // namespace MirrorFiles

// What the manifest says of one package on the mirror: it was stored with this hash and size.
struct TMirrorEntry {
    QString Name;
    QByteArray Sha256;  // 32 bytes
    qint64 Size = 0;
};

// The manifest: UTF-8, lines ended by LF. The first line is "QorvelMirror 1"; then
// "source=" the maker's address, "synced=" the time of the last sync (UTC,
// yyyy-MM-ddTHH:mm:ssZ), and one "package=" line per package: 64 hex digits, a blank, the
// size in bytes, a blank, the file name (to the end of the line).
struct TMirrorManifest {
    QString Source;
    QDateTime Synced;
    QList<TMirrorEntry> Packages;

    const TMirrorEntry* Find(const QString& name) const;
};

QByteArray MirrorManifestText(const TMirrorManifest& manifest);
// nullopt for a text that is no manifest; unknown lines are skipped.
std::optional<TMirrorManifest> ParseMirrorManifest(const QByteArray& text);

// The name a package gets in packages/: the last path segment of its address, decoded.
// nullopt with the reason when that is no safe file name (empty, "..", a separator, a
// control character, a name Windows reserves) or clashes with the sync's own ".part" and
// ".resume" files.
std::optional<QString> MirrorPackageName(const QString& downloadAddress, QString* why = nullptr);

// One package the version list names.
struct TMirrorPackage {
    QString Code;
    QString Version;  // SURUM_
    QString Address;  // DOWNLOADLINK_ as published
    TExpectedHash Hash;
};

// Every DOWNLOADLINK_ line of the version list, in list order; the first line of a code counts.
QList<TMirrorPackage> MirrorPackages(const QStringList& versionLines);

// Makes `path` afresh (a link standing there goes as a name, never followed), writes
// `bytes` and gives it the mode every reader may read. False with the reason.
bool WriteServableFile(const QString& path, const QByteArray& bytes, QString& error);

// The size of `path` when it is a regular file, not a link, whose SHA-256 is `sha256`;
// nullopt for anything else. What the mirror keeps is read whole, never taken on trust.
std::optional<qint64> VerifiedPackageSize(const QString& path, const QByteArray& sha256);

// The last step of a sync, renames only: each of `names` from staging/packages/ into
// packages/, then the staged documents over the mirror's (catalogue, version list, manifest,
// in that order). False with the reason at the first rename that failed.
bool PublishStaged(const QString& mirror, const QStringList& names, QString& error);

// Removes the regular files of `folder` that `keep` does not name. Links and folders are left
// alone, and nothing is done when `folder` itself is a link. Returns the names removed;
// `error` gets the first failure.
QStringList RemoveUnnamedPackages(const QString& folder, const QSet<QString>& keep, QString& error);

// The address of a file of the mirror: `source` is an http(s):// address or a folder path.
QString MirrorFileAddress(const QString& source, const QString& relative);
bool MirrorIsWebAddress(const QString& source);
