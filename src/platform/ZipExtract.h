#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>

namespace qorvel {

struct ZipExtraction {
    bool ok = false;
    bool stopped = false;  // the pump said stop
    QString error;         // what was wrong (damaged archive, cannot write, stopped)
    QStringList files;     // full paths of the files written, in archive order; empty unless ok
};

// A setup package holds its setup program and perhaps a few notes. A thousand entries leave
// ample room for that, while an archive of a hundred thousand tiny entries, which costs
// minutes to unpack and serves no setup, is refused as damaged before anything is written.
inline constexpr std::uint64_t MaxPackageEntries = 1000;

struct ZipExtractOptions {
    // Runs at the start, at the end, and between and inside entries at most once per
    // `pumpInterval`; when it returns false the extraction stops.
    std::function<bool()> pump;
    std::chrono::milliseconds pumpInterval{20};
    std::uint64_t maxEntries = MaxPackageEntries;
};

// The form under which Windows compares two file names: letter case is ignored, one UTF-16
// unit at a time, as its upper-case table does.
QString FileNameKey(const QString& name);

// Extracts from `zipFile` every entry whose base name matches "*.exe" (letter case ignored,
// as Windows matches) straight into `folder`:
// - the archive is read through the platform's file layer, so its name may hold any letter;
// - names are split on both "/" and "\"; only the last part is used, so no folder is made
//   and nothing lands outside `folder`; a last part that is empty, "." or ".." or holds a
//   drive colon is skipped;
// - links and folders are never created; a file that already exists is kept; of two entries
//   whose names differ only in letter case the first is written, as Windows would keep it;
// - entries are streamed (never held whole in memory); an entry whose content differs from
//   its declared size or checksum is damage;
// - an archive with more than `maxEntries` entries is refused as damaged;
// - on any failure, and when the pump says stop, every file this extraction wrote is removed
//   again: ok false leaves the folder as it was found.
// Files are not flushed to disk one by one: the folder is a scratch area that the next run
// empties, so a crash loses nothing that matters.
ZipExtraction ExtractExeEntries(const QString& zipFile, const QString& folder,
                                const ZipExtractOptions& options);
ZipExtraction ExtractExeEntries(const QString& zipFile, const QString& folder,
                                const std::function<bool()>& pump = {});

}  // namespace qorvel
