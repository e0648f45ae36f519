#include "platform/ZipExtract.h"

#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <chrono>
#include <memory>
#include <vector>

namespace qorvel {

namespace {

constexpr zip_uint64_t BlockSize = 1024 * 1024;
// The Unix file type bits as archives store them (the same on every system we build for).
constexpr zip_uint32_t UnixTypeMask = 0170000;
constexpr zip_uint32_t UnixLink = 0120000;
constexpr auto PumpInterval = std::chrono::milliseconds(20);

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct EntryCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// The last part of an entry name, split on both separators; empty when it must be skipped.
QByteArray usableBaseName(const char* rawName) {
    const QByteArray name(rawName);
    const qsizetype cut = std::max(name.lastIndexOf('/'), name.lastIndexOf('\\'));
    const QByteArray base = name.mid(cut + 1);
    if (base.isEmpty() || base == "." || base == ".." || base.contains(':')) {
        return {};
    }
    return base;
}

bool matchesExe(const QByteArray& base) {
    return base.size() >= 4 && base.right(4).toLower() == ".exe";
}

bool isLink(zip_t* zip, zip_uint64_t index) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(zip, index, 0, &opsys, &attributes) != 0) {
        return false;
    }
    return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & UnixTypeMask) == UnixLink;
}

QString zipErrorText(zip_error_t* error) {
    return QString::fromUtf8(zip_error_strerror(error));
}

}  // namespace

ZipExtraction ExtractExeEntries(const QString& zipFile, const QString& folder,
                                const std::function<bool()>& pump) {
    ZipExtraction result;
    auto lastPump = std::chrono::steady_clock::now();
    auto keepGoing = [&](bool always) {
        const auto now = std::chrono::steady_clock::now();
        if (!pump || (!always && now - lastPump < PumpInterval)) {
            return true;
        }
        lastPump = now;
        return pump();
    };

    const QFileInfo source(zipFile);
    if (!source.isFile()) {
        result.error = QStringLiteral("%1 is not a file").arg(zipFile);
        return result;
    }
    int code = 0;
    std::unique_ptr<zip_t, ZipCloser> zip(
        zip_open(QFile::encodeName(zipFile).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!zip) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        result.error = QStringLiteral("%1 cannot be read as a zip archive: %2")
                           .arg(zipFile, zipErrorText(&error));
        zip_error_fini(&error);
        return result;
    }

    const QDir target(folder);
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    std::vector<char> buffer(BlockSize);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        if (!keepGoing(true)) {
            result.error = QStringLiteral("Unpacking was stopped");
            return result;
        }
        const char* rawName = zip_get_name(zip.get(), index, ZIP_FL_ENC_RAW);
        if (rawName == nullptr) {
            result.error = QStringLiteral("Entry %1 of %2 is damaged: %3")
                               .arg(i)
                               .arg(zipFile, zipErrorText(zip_get_error(zip.get())));
            return result;
        }
        const QByteArray base = usableBaseName(rawName);
        if (base.isEmpty() || !matchesExe(base) || isLink(zip.get(), index)) {
            continue;
        }
        // Names are taken as UTF-8, as the archive tools of today write them.
        const QString finalPath = target.filePath(QString::fromUtf8(base));
        if (QFileInfo::exists(finalPath) || QFileInfo(finalPath).isSymLink()) {
            continue;  // never overwritten
        }
        std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(zip.get(), index, 0));
        if (!entry) {
            result.error = QStringLiteral("Entry %1 of %2 cannot be read: %3")
                               .arg(QString::fromUtf8(rawName), zipFile,
                                    zipErrorText(zip_get_error(zip.get())));
            return result;
        }
        // Written under a temporary name and renamed only when complete and checked.
        QSaveFile out(finalPath);
        out.setDirectWriteFallback(false);
        if (!out.open(QIODevice::WriteOnly)) {
            result.error =
                QStringLiteral("%1 cannot be created: %2").arg(finalPath, out.errorString());
            return result;
        }
        for (;;) {
            const zip_int64_t n = zip_fread(entry.get(), buffer.data(), BlockSize);
            if (n < 0) {
                out.cancelWriting();
                result.error = QStringLiteral("Entry %1 of %2 is damaged: %3")
                                   .arg(QString::fromUtf8(rawName), zipFile,
                                        zipErrorText(zip_file_get_error(entry.get())));
                return result;
            }
            if (n == 0) {
                break;
            }
            if (out.write(buffer.data(), n) != n) {
                out.cancelWriting();
                result.error =
                    QStringLiteral("%1 cannot be written: %2").arg(finalPath, out.errorString());
                return result;
            }
            if (!keepGoing(false)) {
                out.cancelWriting();
                result.error = QStringLiteral("Unpacking was stopped");
                return result;
            }
        }
        if (zip_fclose(entry.release()) != 0) {
            out.cancelWriting();
            result.error = QStringLiteral("Entry %1 of %2 is damaged")
                               .arg(QString::fromUtf8(rawName), zipFile);
            return result;
        }
        // Another entry of the same name may have been written meanwhile: the first stays.
        if (QFileInfo::exists(finalPath)) {
            out.cancelWriting();
            continue;
        }
        if (!out.commit()) {
            result.error =
                QStringLiteral("%1 cannot be written: %2").arg(finalPath, out.errorString());
            return result;
        }
        result.files << finalPath;
    }
    result.ok = true;
    return result;
}

}  // namespace qorvel
