// The runner's resumable part file: the kept bytes, their record, and what an answer does
// to them.
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <filesystem>

#include "installer/base/Genel.h"
#include "installer/base/HttpReason.h"
#include "installer/base/RunLog.h"
#include "installer/base/VersionCompare.h"
#include "installer/list/DownloadNames.h"
#include "installer/list/InstallerClasses.h"
#include "installer/list/ListLoad.h"
#include "installer/list/VersionList.h"
#include "installer/run/DownloadRunner.h"
#include "installer/run/DownloadRunnerPaths.h"
#include "installer/run/RunLock.h"
#include "installer/run/SetupCommandLine.h"
#include "platform/EventPump.h"
#include "platform/HttpCli.h"
#include "platform/PathText.h"
#include "platform/ZipExtract.h"
#include "platform/os/Files.h"
#include "platform/os/Process.h"
#include "platform/os/System.h"

namespace {
namespace fs = std::filesystem;
using qorvel::ToPath;
using runner_detail::withoutTrailingDelimiter;
constexpr std::uintmax_t MaxResumeRecordSize = 64 * 1024;
}  // namespace

bool TDownloadRunner::openKeptPart() {
    resume_.reset();
    current_.reset();
    const qorvel::os::FileRead read =
        qorvel::os::readRegularFile(ToPath(ResumeRecordFile()), MaxResumeRecordSize);
    if (read.state == qorvel::os::FileRead::State::Missing) {
        return false;
    }
    const std::optional<TResumeRecord> record =
        read.state == qorvel::os::FileRead::State::Read
            ? TResumeRecord::Parse(QByteArray::fromStdString(read.bytes))
            : std::nullopt;
    QString why;
    int fd = -1;
    // The bytes kept are what the part holds now (a run killed halfway wrote more than it
    // could record); the hash over the whole file still decides.
    std::error_code ec;
    const fs::file_status partStatus = fs::symlink_status(ToPath(partFile_), ec);
    const qint64 kept = fs::is_regular_file(partStatus)
                            ? static_cast<qint64>(fs::file_size(ToPath(partFile_), ec))
                            : 0;
    if (!record) {
        why = say("saklanan parçanın kaydı bozuk");
    } else if (record->Address != requestAddress_) {
        why = say("saklanan parça %1 adresinden geldi").arg(record->Address);
    } else if (record->Sha256 != expectedHash_.toHex()) {
        why = say("yayımlanan özet değişti");
    } else if (!record->CanResume()) {
        // Without a hash or a strong validator a mixed file could not be told.
        why = say("ne özet ne de güçlü bir doğrulayıcı var");
    } else if (!fs::exists(partStatus) || fs::is_symlink(partStatus) ||
               !fs::is_regular_file(partStatus)) {
        why = say("saklanan parça değişti: %1 bizim dosyamız değil").arg(partFile_);
    } else if (ec || kept <= 0 || (record->Length >= 0 && kept >= record->Length)) {
        why = say("saklanan parçada %1 bayt var").arg(kept);
    } else {
        std::string reason;
        fd = qorvel::os::openKeptFile(ToPath(partFile_), static_cast<std::uint64_t>(kept), reason);
        if (fd < 0) {
            why = say("saklanan parça değişti: %1").arg(QString::fromStdString(reason));
        }
    }
    if (fd >= 0) {
        file_ = std::make_unique<QFile>();
        if (!file_->open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered,
                         QFileDevice::AutoCloseHandle)) {
            why = say("saklanan parça açılamıyor: %1").arg(file_->errorString());
            file_.reset();
        }
    }
    if (!file_) {
        log(say("yeniden başlatıldı (%1)").arg(why));
        QFile::remove(ResumeRecordFile());
        return false;
    }
    resume_ = record;
    resume_->Kept = kept;
    if (!hashKeptBytes()) {
        resume_.reset();
        file_.reset();
        log(say("yeniden başlatıldı (saklanan parça okunamıyor)"));
        QFile::remove(ResumeRecordFile());
        return false;
    }
    current_ = resume_;
    download_->RcvdStream = file_.get();
    return true;
}

bool TDownloadRunner::createPart() {
    resume_.reset();
    current_.reset();
    QFile::remove(ResumeRecordFile());
    // A stale one goes as a name (a link is not followed), and the new one is made afresh,
    // so nothing behind a link planted there is written.
    std::string reason;
    const int fd = qorvel::os::createNewFile(ToPath(partFile_), reason);
    if (fd < 0) {
        return fail(DownloadTexts::CannotCreate, partFile_ + ": " + QString::fromStdString(reason));
    }
    file_ = std::make_unique<QFile>();
    if (!file_->open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                     QFileDevice::AutoCloseHandle)) {
        const QString why = file_->errorString();
        file_.reset();
        QFile::remove(partFile_);
        return fail(DownloadTexts::CannotCreate, partFile_ + ": " + why);
    }
    download_->RcvdStream = file_.get();
    return true;
}

void TDownloadRunner::onBodyBegins(THttpCli* cli) {
    lastProgress_ = 0;
    base_ = 0;
    appending_ = false;
    announcedTotal_ = -1;
    if (resume_) {
        QString refused;
        qint64 whole = -1;
        if (cli->StatusCode == 206) {
            const QByteArray etag = cli->ResponseHeader("ETag");
            const QByteArray lastModified = cli->ResponseHeader("Last-Modified");
            // Ranges of two answers are joined only when they are of one file: the same
            // strong validator on both, or a published hash that checks the whole at the end.
            // Any validator that differs means another build, whatever the server claims.
            const bool sameStrongETag = !resume_->ETag.isEmpty() &&
                                        !resume_->ETag.startsWith("W/") && etag == resume_->ETag;
            const bool sameLastModified =
                !resume_->LastModified.isEmpty() && lastModified == resume_->LastModified;
            if (!ContentRangeContinues(cli->ResponseHeader("Content-Range"), resume_->Kept,
                                       resume_->Length, &whole) ||
                (cli->ContentLength >= 0 && cli->ContentLength != whole - resume_->Kept)) {
                refused = say("sunucu başka bir aralık gönderdi: %1")
                              .arg(QString::fromLatin1(cli->ResponseHeader("Content-Range")));
            } else if ((!resume_->ETag.isEmpty() && !etag.isEmpty() && etag != resume_->ETag) ||
                       (!resume_->LastModified.isEmpty() && !lastModified.isEmpty() &&
                        lastModified != resume_->LastModified)) {
                refused = say("sunucudaki dosya değişti");
            } else if (resume_->Sha256.isEmpty() && !sameStrongETag && !sameLastModified) {
                refused = say("dosyanın aynı olduğunu gösteren güçlü bir doğrulayıcı yok");
            } else if (!file_ || !file_->seek(resume_->Kept)) {
                refused = say("saklanan parçaya devam edilemiyor");
            }
        } else if (cli->StatusCode != 200) {
            refused =
                say("sunucu %1 %2 yanıtını verdi").arg(cli->StatusCode).arg(cli->ReasonPhrase);
        }
        if (!refused.isEmpty()) {
            // Not a byte of this answer goes into the kept part; the whole is asked for again.
            restartFromZero_ = true;
            restartReason_ = refused;
            cli->Abort();
            return;
        }
        if (cli->StatusCode == 206) {
            appending_ = true;
            base_ = resume_->Kept;
            announcedTotal_ = whole;
            current_->Length = whole;
            log(say("%1 bayttan devam edildi").arg(base_));
            writeRecord();
            emit DocBegin(whole);
            return;
        }
        log(say("yeniden başlatıldı (sunucu dosyanın tamamını gönderdi)"));
        resume_.reset();
    }
    // Only the body of the final response stays in the file.
    if (file_) {
        file_->resize(0);
        file_->seek(0);
    }
    hash_.reset();
    current_.reset();
    if (cli->StatusCode == 200) {
        announcedTotal_ = cli->ContentLength;
        current_ = TResumeRecord{.Address = requestAddress_,
                                 .Length = cli->ContentLength,
                                 .ETag = cli->ResponseHeader("ETag"),
                                 .LastModified = cli->ResponseHeader("Last-Modified"),
                                 .Sha256 = expectedHash_.toHex(),
                                 .Kept = 0};
        // Written now, not when the line breaks: a full disk or a killed run then still
        // leaves what the next run needs.
        writeRecord();
    }
    emit DocBegin(cli->ContentLength);
}

bool TDownloadRunner::writeRecord() {
    if (!current_ || !current_->CanResume()) {
        QFile::remove(ResumeRecordFile());
        return false;
    }
    const QByteArray bytes = current_->Serialise();
    const qorvel::os::Status written =
        bytes.isEmpty() ? qorvel::os::Status::failure("a value holds a line end")
                        : qorvel::os::replaceFile(ToPath(ResumeRecordFile()), bytes.toStdString());
    if (!written) {
        log(say("parçanın kaydı yazılamıyor: %1").arg(QString::fromStdString(written.message)));
        return false;
    }
    return true;
}

void TDownloadRunner::discardPart() {
    QFile::remove(partFile_);
    QFile::remove(ResumeRecordFile());
}

bool TDownloadRunner::hashKeptBytes() {
    // The hash covers the whole file as it is on disk: the kept bytes are read back from the
    // open file on the hash's own thread, from before the request on, and the rest follows.
    hash_.reset();
    if (expectedHash_.isEmpty()) {
        return true;
    }
    std::string why;
    std::unique_ptr<qorvel::os::InputFile> reader =
        qorvel::os::InputFile::reopen(file_->handle(), &why);
    if (!reader) {
        log(say("saklanan parça okunamıyor: %1").arg(QString::fromStdString(why)));
        return false;
    }
    hash_.followFile(std::move(reader), resume_->Kept);
    return true;
}

bool TDownloadRunner::keepPart(qint64 bytesOnDisk) {
    if (!current_ || !current_->CanResume() || bytesOnDisk <= 0 ||
        (current_->Length >= 0 && bytesOnDisk >= current_->Length)) {
        return false;
    }
    // The record was written when the body began; once more in case that failed.
    if (!QFileInfo::exists(ResumeRecordFile()) && !writeRecord()) {
        return false;
    }
    log(say("devam etmek için %1 bayt saklandı").arg(bytesOnDisk));
    return true;
}
