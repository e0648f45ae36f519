#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace qorvel {

struct ZipExtraction {
    bool ok = false;
    QString error;      // what was wrong (damaged archive, cannot write, stopped)
    QStringList files;  // full paths of the files written, in archive order
};

// Extracts from `zipFile` every entry whose base name matches "*.exe" (letter case ignored,
// as Windows matches) straight into `folder`:
// - names are split on both "/" and "\"; only the last part is used, so no folder is made
//   and nothing lands outside `folder`; a last part that is empty, "." or ".." or holds a
//   drive colon is skipped;
// - links and folders are never created; a file that already exists is kept;
// - entries are streamed (never held whole in memory) into a temporary name that becomes
//   the final name only when the entry's checksum was right;
// - a damaged archive (bad header, cut, bad CRC) ends the extraction with ok false and
//   leaves no partial file; files finished before stay.
// `pump` runs between entries and during long ones; when it returns false the extraction
// stops with ok false.
ZipExtraction ExtractExeEntries(const QString& zipFile, const QString& folder,
                                const std::function<bool()>& pump = {});

}  // namespace qorvel
