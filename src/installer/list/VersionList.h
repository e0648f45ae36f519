#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/os/Status.h"

// The version list document under the web server's base address.
inline constexpr char VersionListPath[] = "/musteri/webtarsainterface/versiyonkontrol.php?prg=all";

// The version list: lines name "=" value ("SURUM_" + code, "DOWNLOADLINK_" + code). Names
// match without regard to letter case; the first line with a name counts.
class TVersionList {
public:
    TVersionList() = default;
    explicit TVersionList(const QStringList& lines);

    // The value of the first line with this name; empty when there is none.
    QString Value(const QString& name) const;
    bool Contains(const QString& name) const;

private:
    QHash<QString, QString> values_;  // keys case-folded
};

// AppFolder + "version.txt".
QString VersionFilePath();

// Writes the lines as "version.txt" in the ANSI code page, each line ended by CR LF.
qorvel::os::Status SaveVersionFile(const QStringList& lines);

// The most "version.txt" may hold: the lines of a fetched list (at most MaxDocumentSize
// bytes) saved with CR LF can come to twice that; this leaves room and stops a runaway file.
inline constexpr qint64 MaxVersionFileSize = 64 * 1024 * 1024;

// Reads "version.txt"; nullopt when the file does not exist (or is no regular file). A file
// that exists but cannot be read, or holds more than MaxVersionFileSize bytes, gives an
// empty list.
std::optional<TVersionList> LoadVersionFile();
