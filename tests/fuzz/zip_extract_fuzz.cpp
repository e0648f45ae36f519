// The extraction of a downloaded package. Whatever the archive holds, every file written lies
// directly in the target folder, is a regular file named "*.exe", and nothing else appears
// there or beside it: no folder, no link, no left-over temporary file; a failed extraction
// leaves the folder empty.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "FuzzCheck.h"
#include "platform/ZipExtract.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QTemporaryDir root;
    FUZZ_CHECK(root.isValid());
    const QDir top(root.path());
    FUZZ_CHECK(top.mkpath("in") && top.mkpath("out"));
    const QString zip = top.filePath("in/package.zip");
    {
        QFile file(zip);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly));
        FUZZ_CHECK(file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) ==
                   static_cast<qint64>(size));
    }
    const QString out = top.filePath("out");
    const qorvel::ZipExtraction result = qorvel::ExtractExeEntries(zip, out);
    FUZZ_CHECK(result.ok || !result.error.isEmpty());

    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    // Nothing beside the two folders.
    FUZZ_CHECK(top.entryList(all).size() == 2);
    FUZZ_CHECK(QDir(top.filePath("in")).entryList(all) == QStringList{"package.zip"});
    const QFileInfoList written = QDir(out).entryInfoList(all);
    FUZZ_CHECK(written.size() == result.files.size());
    FUZZ_CHECK(result.ok || written.isEmpty());
    for (const QFileInfo& file : written) {
        FUZZ_CHECK(file.isFile() && !file.isSymLink());
        FUZZ_CHECK(file.fileName().endsWith(".exe", Qt::CaseInsensitive));
        FUZZ_CHECK(result.files.contains(file.absoluteFilePath()));
    }
    return 0;
}
