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

// Reads "version.txt"; nullopt when the file does not exist. A file that exists but cannot
// be read gives an empty list.
std::optional<TVersionList> LoadVersionFile();
