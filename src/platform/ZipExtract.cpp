#include "platform/ZipExtract.h"

#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/PathText.h"
#include "platform/os/Files.h"

namespace qorvel {

namespace {

constexpr zip_uint64_t BlockSize = 1024 * 1024;
// The Unix file type bits as archives store them (the same on every system we build for).
constexpr zip_uint32_t UnixTypeMask = 0170000;
constexpr zip_uint32_t UnixLink = 0120000;

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct EntryCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// The archive as libzip reads it: through the platform's file layer, never by name.
struct ArchiveSource {
    std::unique_ptr<os::InputFile> file;
    zip_error_t error;

    static zip_int64_t callback(void* state, void* data, zip_uint64_t length,
                                zip_source_cmd_t command) {
        auto* self = static_cast<ArchiveSource*>(state);
        switch (command) {
            case ZIP_SOURCE_OPEN:
                self->file->seek(0);
                return 0;
            case ZIP_SOURCE_READ: {
                const std::int64_t n = self->file->read(data, length);
                if (n < 0) {
                    zip_error_set(&self->error, ZIP_ER_READ, errno);
                }
                return n;
            }
            case ZIP_SOURCE_CLOSE:
                return 0;
            case ZIP_SOURCE_STAT: {
                auto* st = static_cast<zip_stat_t*>(data);
                zip_stat_init(st);
                st->size = static_cast<zip_uint64_t>(self->file->size());
                st->valid |= ZIP_STAT_SIZE;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_SEEK: {
                const zip_int64_t at = zip_source_seek_compute_offset(
                    static_cast<zip_uint64_t>(self->file->position()),
                    static_cast<zip_uint64_t>(self->file->size()), data, length, &self->error);
                return at < 0 || !self->file->seek(at) ? -1 : 0;
            }
            case ZIP_SOURCE_TELL:
                return self->file->position();
            case ZIP_SOURCE_ACCEPT_EMPTY:
                return 0;  // an empty file is no package
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&self->error, data, length);
            case ZIP_SOURCE_FREE:
                zip_error_fini(&self->error);
                delete self;
                return 0;
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(
                    ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                    ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_ACCEPT_EMPTY, ZIP_SOURCE_ERROR,
                    ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
            default:
                zip_error_set(&self->error, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }
};

QString zipErrorText(zip_error_t* error) {
    return QString::fromUtf8(zip_error_strerror(error));
}

// Opens the archive, or says why it cannot be read.
std::unique_ptr<zip_t, ZipCloser> openArchive(const QString& zipFile, QString* why) {
    std::string reason;
    auto file = os::InputFile::open(qorvel::ToPath(zipFile), &reason);
    if (!file) {
        *why = QStringLiteral("%1 cannot be read: %2").arg(zipFile, QString::fromStdString(reason));
        return nullptr;
    }
    auto* state = new ArchiveSource{std::move(file), {}};
    zip_error_init(&state->error);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(&ArchiveSource::callback, state, &error);
    if (source == nullptr) {
        zip_error_fini(&state->error);
        delete state;
    }
    zip_t* zip = source == nullptr
                     ? nullptr
                     : zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (zip == nullptr) {
        *why = QStringLiteral("%1 cannot be read as a zip archive: %2")
                   .arg(zipFile, zipErrorText(&error));
        if (source != nullptr) {
            zip_source_free(source);
        }
    }
    zip_error_fini(&error);
    return std::unique_ptr<zip_t, ZipCloser>(zip);
}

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

}  // namespace

QString FileNameKey(const QString& name) {
    QString key = name;
    for (QChar& c : key) {
        c = c.toUpper();  // simple mapping of one unit: no "SS" for "ß", as on Windows
    }
    return key;
}

ZipExtraction ExtractExeEntries(const QString& zipFile, const QString& folder,
                                const std::function<bool()>& pump) {
    return ExtractExeEntries(zipFile, folder, ZipExtractOptions{.pump = pump});
}

ZipExtraction ExtractExeEntries(const QString& zipFile, const QString& folder,
                                const ZipExtractOptions& options) {
    ZipExtraction result;
    QStringList written;
    QString partial;  // the file being written, removed when it is not finished
    // Every failure leaves the folder as it was found.
    auto failed = [&](const QString& why) {
        result.error = why;
        if (!partial.isEmpty()) {
            written << partial;
        }
        for (const QString& file : written) {
            if (!QFile::remove(file) && QFileInfo::exists(file)) {
                result.error += QStringLiteral("; %1 could not be removed").arg(file);
            }
        }
        return result;
    };
    auto lastPump = std::chrono::steady_clock::now();
    // Pumping costs far more than skipping an entry: at most once per interval.
    auto keepGoing = [&](bool always) {
        if (!options.pump) {
            return true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!always && now - lastPump < options.pumpInterval) {
            return true;
        }
        lastPump = now;
        if (options.pump()) {
            return true;
        }
        result.stopped = true;
        return false;
    };
    const QString stoppedText = QStringLiteral("Unpacking was stopped");

    if (!keepGoing(true)) {
        return failed(stoppedText);
    }
    QString why;
    const auto zip = openArchive(zipFile, &why);
    if (!zip) {
        return failed(why);
    }
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    if (count < 0 || static_cast<zip_uint64_t>(count) > options.maxEntries) {
        return failed(QStringLiteral("%1 holds %2 entries, more than any setup package (%3)")
                          .arg(zipFile)
                          .arg(count)
                          .arg(options.maxEntries));
    }

    const QDir target(folder);
    // Names taken in the folder, as Windows compares them: by files there before, and by
    // the entries written, so the first of two names differing in case wins.
    QSet<QString> taken;
    for (const QString& name :
         target.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        taken.insert(FileNameKey(name));
    }
    std::vector<char> buffer(BlockSize);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        if (!keepGoing(false)) {
            return failed(stoppedText);
        }
        const char* rawName = zip_get_name(zip.get(), index, ZIP_FL_ENC_RAW);
        if (rawName == nullptr) {
            return failed(QStringLiteral("Entry %1 of %2 is damaged: %3")
                              .arg(i)
                              .arg(zipFile, zipErrorText(zip_get_error(zip.get()))));
        }
        const QByteArray base = usableBaseName(rawName);
        if (base.isEmpty() || !matchesExe(base) || isLink(zip.get(), index)) {
            continue;
        }
        // Names are taken as UTF-8, as the archive tools of today write them.
        const QString name = QString::fromUtf8(base);
        const QString key = FileNameKey(name);
        if (taken.contains(key)) {
            continue;  // never overwritten
        }
        taken.insert(key);
        const QString entryName = QString::fromUtf8(rawName);
        zip_stat_t st;
        if (zip_stat_index(zip.get(), index, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0) {
            return failed(QStringLiteral("Entry %1 of %2 has no size").arg(entryName, zipFile));
        }
        std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(zip.get(), index, 0));
        if (!entry) {
            return failed(QStringLiteral("Entry %1 of %2 cannot be read: %3")
                              .arg(entryName, zipFile, zipErrorText(zip_get_error(zip.get()))));
        }
        const QString finalPath = target.filePath(name);
        // NewOnly: never through a link or over a file that appeared meanwhile.
        QFile out(finalPath);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            return failed(
                QStringLiteral("%1 cannot be created: %2").arg(finalPath, out.errorString()));
        }
        partial = finalPath;
        zip_uint64_t total = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(entry.get(), buffer.data(), BlockSize);
            if (n < 0) {
                out.close();
                return failed(
                    QStringLiteral("Entry %1 of %2 is damaged: %3")
                        .arg(entryName, zipFile, zipErrorText(zip_file_get_error(entry.get()))));
            }
            if (n == 0) {
                break;
            }
            total += static_cast<zip_uint64_t>(n);
            // More than declared: damage, and no reason to write on.
            if (total > st.size) {
                break;
            }
            if (out.write(buffer.data(), n) != n) {
                const QString reason = out.errorString();
                out.close();
                return failed(QStringLiteral("%1 cannot be written: %2").arg(finalPath, reason));
            }
            if (!keepGoing(false)) {
                out.close();
                return failed(stoppedText);
            }
        }
        out.close();
        if (total != st.size) {
            return failed(QStringLiteral("Entry %1 of %2 is damaged: it declares %3 bytes, "
                                         "its content has %4%5")
                              .arg(entryName, zipFile)
                              .arg(st.size)
                              .arg(total)
                              .arg(total > st.size ? QStringLiteral(" or more") : QString()));
        }
        if (zip_fclose(entry.release()) != 0) {
            return failed(QStringLiteral("Entry %1 of %2 is damaged").arg(entryName, zipFile));
        }
        if (out.error() != QFileDevice::NoError) {
            return failed(
                QStringLiteral("%1 cannot be written: %2").arg(finalPath, out.errorString()));
        }
        written << finalPath;
        partial.clear();
    }
    // A stop that came during the last stretch is still honoured.
    if (!keepGoing(true)) {
        return failed(stoppedText);
    }
    result.ok = true;
    result.files = written;
    return result;
}

}  // namespace qorvel
