// The runner's mirror: which package address it asks first, a mirror folder's package copied
// as a transfer, and the step back to the maker's server.
#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

#include "installer/base/HttpReason.h"
#include "installer/list/InstallerClasses.h"
#include "installer/list/MirrorLayout.h"
#include "installer/run/DownloadRunner.h"
#include "installer/site/MirrorSource.h"
#include "platform/HttpCli.h"

bool TDownloadRunner::chooseMirror() {
    mirrorAddress_.clear();
    mirrorMissed_ = false;
    out_.FromMirror = false;
    // The control panel's update service stays the source of a client's packages.
    if (s_.MirrorSource.isEmpty() || controlPanel_) {
        return true;
    }
    // Nothing a mirror hands out is taken unchecked.
    if (expectedHash_.isEmpty()) {
        const QString reason =
            say("yayımlanmış özet yok; yansıdan gelen bir paket doğrulanmalıdır");
        if (s_.MirrorOnly) {
            return fail(DownloadTexts::HashMismatch, reason);
        }
        log(say("yansı: %1; üreticinin sunucusundan alındı").arg(reason));
        return true;
    }
    QString why;
    const std::optional<QString> name = MirrorPackageName(s_.InstallerObject->DownloadAdres, &why);
    if (!name) {
        if (s_.MirrorOnly) {
            return fail(DownloadTexts::UnsafeSetupName,
                        s_.InstallerObject->DownloadAdres + ": " + why);
        }
        log(say("yansı: %1: %2; üreticinin sunucusundan alındı")
                .arg(s_.InstallerObject->DownloadAdres, why));
        return true;
    }
    mirrorAddress_ = MirrorFileAddress(s_.MirrorSource,
                                       QString::fromLatin1(MirrorFiles::Packages) + u'/' + *name);
    requestAddress_ = mirrorAddress_;
    emit LinkChanged(requestAddress_);
    log(say("yansıdan: %1").arg(requestAddress_));
    return true;
}

bool TDownloadRunner::leaveMirror(const QString& why) {
    log(say("yansıda paket yok ya da yansıya ulaşılamıyor (%1: %2); üreticinin sunucusundan "
            "alındı: %3")
            .arg(mirrorAddress_, why, s_.InstallerObject->DownloadAdres));
    mirrorAddress_.clear();
    mirrorMissed_ = false;
    requestAddress_ = s_.InstallerObject->DownloadAdres;
    emit LinkChanged(requestAddress_);
    file_.reset();
    discardPart();
    return createPart();
}

bool TDownloadRunner::leaveDamagedMirror(const QByteArray& actual) {
    // A sync replacing the package, or a damaged file: either way the mirror has not got the
    // build the list names.
    const QString detail =
        say(HttpReasonTexts::Address).arg(requestAddress_) + u'\n' +
        say(DownloadTexts::HashDetail)
            .arg(QString::fromLatin1(actual.toHex()), QString::fromLatin1(expectedHash_.toHex()));
    if (s_.MirrorOnly) {
        return fail(MirrorReadTexts::Damaged, detail);
    }
    return leaveMirror(say("paket özet doğrulamasından geçemedi"));
}

bool TDownloadRunner::copyFromFolder() {
    QPointer<TDownloadRunner> alive(this);
    const QFileInfo info(requestAddress_);
    QFile source(requestAddress_);
    // Only a regular file: a FIFO or a device would hold the run.
    if (!info.isFile() || !source.open(QIODevice::ReadOnly)) {
        const QString why = info.isFile() ? source.errorString() : say("böyle bir dosya yok");
        log(say("yansı: %1: %2").arg(requestAddress_, why));
        file_.reset();
        if (!s_.MirrorOnly) {
            mirrorMissed_ = true;
            return false;
        }
        discardPart();
        return fail(DownloadTexts::DownloadFailed, requestAddress_ + ": " + why);
    }
    // A copy starts from the first byte: nothing of a kept part is joined to it.
    resume_.reset();
    current_.reset();
    QFile::remove(ResumeRecordFile());
    file_->resize(0);
    file_->seek(0);
    hash_.reset();
    base_ = 0;
    appending_ = false;
    const qint64 total = source.size();
    emit DocBegin(total);
    if (!alive) {
        return false;
    }
    qint64 copied = 0;
    lastProgress_ = 0;
    copying_ = true;
    struct TCopying {
        QPointer<TDownloadRunner> runner;
        ~TCopying() {
            if (runner) {
                runner->copying_ = false;
            }
        }
    } copying{alive};
    for (;;) {
        const QByteArray block = source.read(1 << 20);
        if (block.isEmpty()) {
            break;
        }
        hash_.addData(block);
        if (file_->write(block) != block.size()) {
            const bool diskFull = file_->error() == QFileDevice::ResourceError;
            log(file_->errorString());
            file_.reset();
            discardPart();
            return fail(diskFull ? DownloadTexts::DiskFull : DownloadTexts::CannotWrite,
                        say(DownloadTexts::FolderDetail).arg(QFileInfo(partFile_).absolutePath()));
        }
        copied += block.size();
        const std::uint32_t now = s_.TickCount();
        if (static_cast<std::uint32_t>(now - lastProgress_) > 200) {
            lastProgress_ = now;
            emit ProgressChanged(total > 0 ? int(copied * 100 / total) : 100, copied, total);
            if (!alive) {
                return false;
            }
        }
        // The user's cancel reaches a copy as it reaches a transfer.
        QCoreApplication::processEvents();
        if (!alive) {
            return false;
        }
        if (cancelled_) {
            file_.reset();
            discardPart();
            endCancelled(say("kullanıcı iptal etti"));
            return false;
        }
    }
    if (source.error() != QFileDevice::NoError || copied != total) {
        const QString why = source.errorString();
        file_.reset();
        discardPart();
        return fail(DownloadTexts::DownloadFailed, requestAddress_ + ": " + why);
    }
    file_->close();
    file_.reset();
    out_.FromMirror = true;
    log(say("yansıdan kopyalandı: %1, %2 bayt").arg(requestAddress_).arg(copied));
    emit DocEnd(copied);
    return alive;
}
