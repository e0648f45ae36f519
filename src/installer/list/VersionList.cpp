/*
 * Keeps the version list as a map from case-folded names to values, and stores a copy as
 * "version.txt" in the application folder. SaveVersionFile writes the lines in the ANSI code page,
 * and LoadVersionFile reads them back with the same line splitting into a TVersionList.
 */
#include "installer/list/VersionList.h"

#include <filesystem>

#include "installer/base/DocumentLines.h"
#include "installer/base/Genel.h"
#include "platform/PathText.h"
#include "platform/os/Files.h"

TVersionList::TVersionList(const QStringList& lines) {
    values_.reserve(lines.size());
    for (const QString& line : lines) {
        // Only the first "=" splits, so a value may itself hold "=". Lines without one are
        // skipped.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        QString name = line.left(eq).toCaseFolded();
        // Example: "SURUM_X=1" then "surum_x=2" gives Value("Surum_X") == "1".
        if (!values_.contains(name))
            values_.insert(name, line.mid(eq + 1));
    }
}

QString TVersionList::Value(const QString& name) const {
    return values_.value(name.toCaseFolded());
}

bool TVersionList::Contains(const QString& name) const {
    return values_.contains(name.toCaseFolded());
}

QString VersionFilePath() {
    return AppFolder() + "version.txt";
}

qorvel::os::Status SaveVersionFile(const QStringList& lines) {
    return qorvel::os::writeAnsiTextFile(qorvel::ToPath(VersionFilePath()),
                                         JoinTextLines(lines).toStdString());
}

std::optional<TVersionList> LoadVersionFile() {
    const QString path = VersionFilePath();
    if (!qorvel::os::fileExists(qorvel::ToPath(path)))
        return std::nullopt;
    // A regular file of bounded size, never a FIFO or a device.
    const auto read = qorvel::os::readRegularFile(qorvel::ToPath(path), MaxVersionFileSize);
    if (read.state != qorvel::os::FileRead::State::Read)
        return TVersionList();
    return TVersionList(SplitTextLines(
        AnsiToText(QByteArrayView(read.bytes.data(), static_cast<qsizetype>(read.bytes.size())))));
}
