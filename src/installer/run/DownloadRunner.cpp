#include "installer/run/DownloadRunner.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "installer/base/Genel.h"
#include "installer/base/HttpReason.h"
#include "installer/base/RunLog.h"
#include "installer/base/VersionCompare.h"
#include "installer/list/DownloadNames.h"
#include "installer/list/InstallerClasses.h"
#include "installer/list/ListLoad.h"
#include "installer/list/MirrorLayout.h"
#include "installer/list/VersionList.h"
#include "installer/run/DownloadRunnerPaths.h"
#include "installer/run/RunLock.h"
#include "installer/run/SetupCommandLine.h"
#include "installer/site/PackageRoute.h"
#include "installer/site/ProxySetup.h"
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

constexpr std::uint32_t ProgressIntervalMs = 200;

}  // namespace

TDownloadRunner::TDownloadRunner(TRunnerSettings settings, QObject* owner)
    : QObject(owner),
      s_(std::move(settings)),
      download_(new THttpCli(this)),
      counter_(new THttpCli(this)) {
    if (!s_.TickCount)
        s_.TickCount = [] { return qorvel::os::tickCount(); };
    // Nobody waits on the counter's answer: a counter that does not answer soon is left.
    counter_->SilenceLimitMs = s_.CounterSilenceLimitMs;
    if (s_.SilenceLimitMs > 0)
        download_->SilenceLimitMs = s_.SilenceLimitMs;
    download_->MinSpeed = s_.MinSpeed;
    download_->MinSpeedWindowMs = s_.MinSpeedWindowMs;

    download_->OnDocBegin = [this](THttpCli* cli) { onBodyBegins(cli); };
    download_->OnDocData = [this](THttpCli* cli, const char* data, qint64 len) {
        if (appending_) {
            hash_.fileWritten(base_ + cli->RcvdCount);  // the hash reads it back from the file
        } else if (!expectedHash_.isEmpty()) {
            hash_.addData(QByteArrayView(data, len));
        }
        // No event loop is run from here: a question opened inside this handler would hold
        // up the transfer until it is answered. The client keeps the windows alive.
        const std::uint32_t now = s_.TickCount();
        if (static_cast<std::uint32_t>(now - lastProgress_) <= ProgressIntervalMs) {
            return;
        }
        lastProgress_ = now;
        // A continued file counts its kept bytes from the start.
        const qint64 received = base_ + cli->RcvdCount;
        const qint64 total = announcedTotal_ >= 0     ? announcedTotal_
                             : cli->ContentLength < 0 ? -1
                                                      : base_ + cli->ContentLength;
        int percent = 0;
        if (total != 0) {
            // Halves go to the even neighbour, as the default rounding does. Without an
            // announced length (-1) the value is minus the bytes times 100: kept inside int,
            // as converting a larger double is undefined.
            const double exact =
                std::nearbyint(static_cast<double>(received) / static_cast<double>(total) * 100.0);
            percent = static_cast<int>(
                std::clamp(exact, static_cast<double>(std::numeric_limits<int>::min()),
                           static_cast<double>(std::numeric_limits<int>::max())));
        }
        emit ProgressChanged(percent, received, total);
    };
    download_->OnDocEnd = [this](THttpCli* cli) { emit DocEnd(base_ + cli->RcvdCount); };
    download_->OnLocationChange = [this](THttpCli* cli) { emit LinkChanged(cli->Location); };
}

TDownloadRunner::~TDownloadRunner() = default;

QString TDownloadRunner::SetupFolder() {
    return TempFolder() + QStringLiteral("setup") + PathDelim();
}

QString TDownloadRunner::ZipFile() {
    return TempFolder() + QStringLiteral("temp.zip");
}

bool TDownloadRunner::quick() const {
    return s_.QuickInstall && s_.QuickInstall();
}

void TDownloadRunner::step(TRunStep step) {
    static const char* const texts[] = {
        DownloadTexts::StepPreparing, DownloadTexts::StepDownloading, DownloadTexts::StepUnpacking,
        DownloadTexts::StepSetup, DownloadTexts::StepCopying};
    // A running setup or a folder copy cannot be stopped halfway.
    const bool cancellable =
        step == TRunStep::Preparing || step == TRunStep::Downloading || step == TRunStep::Unpacking;
    emit StepChanged(step, QString::fromUtf8(texts[static_cast<int>(step)]), cancellable);
}

void TDownloadRunner::log(const QString& text) const {
    RunLog::Append(s_.InstallerObject != nullptr ? s_.InstallerObject->ProgramKodu : QString(),
                   text);
}

QString TDownloadRunner::say(const char* text) const {
    const QString s = QString::fromUtf8(text);
    return Translated(s_.TranslateText, s);
}

bool TDownloadRunner::endCancelled(const QString& why) {
    out_.Error = true;
    out_.Cancelled = true;
    log(why);
    finishRun();
    return false;
}

bool TDownloadRunner::fail(const char* text, const QString& detail, bool detailForUser) {
    out_.Error = true;
    out_.TransferFailure = download_->Failure;
    // In the run's language, as the detail already is: one log never mixes two.
    log(say("hata: %1%2").arg(say(text), detail.isEmpty() ? QString() : " (" + detail + ")"));
    QPointer<TDownloadRunner> alive(this);
    emit MessageRequested(QString::fromUtf8(text), detailForUser ? detail : QString());
    if (alive) {
        finishRun();
    }
    return false;
}

void TDownloadRunner::finishRun() {
    if (done_) {
        return;
    }
    done_ = true;
    emit Done();
}

bool TDownloadRunner::Prepare() {
    TInstallerObject* p = s_.InstallerObject;
    if (p == nullptr) {
        return fail(DownloadTexts::CannotCreate, say("ürün yok"));
    }
    // Both requests follow the proxy settings, the control panel's too (a LAN address is
    // normally in the bypass list).
    UseProxySettings(*download_, s_.Proxy);
    UseProxySettings(*counter_, s_.Proxy);
    installedBefore_ = p->Installed;
    offeredVersion_ = p->WebVersion;
    step(TRunStep::Preparing);
    log(say("başlangıç: %1 %2 -> %3%4")
            .arg(p->ProgramAdi, p->InstalledVersion, p->WebVersion,
                 s_.OnlyDownload
                     ? u' ' + say("(yalnızca %1 klasörüne indirilir)").arg(s_.DownloadDirectory)
                     : QString()));

    // The download counter: its outcome does not matter, but the user may cancel its wait.
    // A retry of the same product in one run counts nothing more.
    QPointer<TDownloadRunner> alive(this);
    // A client that reads a mirror counts nothing: the mirror's own fetch was counted.
    if (s_.CountDownload && s_.MirrorSource.isEmpty()) {
        counter_->URL = CounterAddress(s_.WebAddress, p->ProgramKodu);
        counter_->RcvdStream = nullptr;
        counter_->Tag = 0;
        try {
            counter_->Get();
        } catch (...) {
        }
        if (!alive) {
            return false;
        }
        if (counter_->StatusCode != 200) {
            log(say("sayaç: %1: %2 (%3)")
                    .arg(counter_->URL, HttpFailureReason(*counter_, s_.TranslateText),
                         counter_->ReasonPhrase));
        }
        counter_->Tag = 0;
    }
    if (cancelled_) {
        return endCancelled(say("kullanıcı iptal etti"));
    }

    // A transfer ahead leaves the zip alone: the product before it may still be unpacking.
    if (!s_.HoldPackage) {
        QFile::remove(ZipFile());
    }
    if (!chooseTarget()) {
        return false;
    }
    return openTarget();
}

bool TDownloadRunner::chooseTarget() {
    TInstallerObject* p = s_.InstallerObject;
    const TPackageRoute route =
        RoutePackage(*p, s_.OnlyDownload, s_.DownloadDirectory, TempFolder());
    switch (route.Refusal) {
        case TPackageRoute::TRefusal::UnsafeSetupName:
            return fail(DownloadTexts::UnsafeSetupName, route.Why);
        case TPackageRoute::TRefusal::UnknownPackage:
            return fail(DownloadTexts::CannotCreate, route.Why);
        case TPackageRoute::TRefusal::None:
            break;
    }
    controlPanel_ = route.ControlPanel;
    requestAddress_ = route.RequestAddress;
    target_ = route.Target;
    partFile_ = route.PartFile;
    if (controlPanel_)
        emit LinkChanged(requestAddress_);
    if (s_.OnlyDownload && !s_.DownloadFileName.isEmpty()) {
        // A mirror keeps each package under the name its address gives.
        QString why;
        if (!IsSafeSetupFileName(s_.DownloadFileName, &why)) {
            return fail(DownloadTexts::UnsafeSetupName, s_.DownloadFileName + ": " + why);
        }
        target_ = IncludeTrailingPathDelimiter(s_.DownloadDirectory) + s_.DownloadFileName;
        partFile_ = target_ + QStringLiteral(".part");
    } else if (!route.DownloadName.isEmpty()) {
        // Two products whose names clean to the same file must not overwrite each other.
        const QString folder = IncludeTrailingPathDelimiter(s_.DownloadDirectory);
        const QString name =
            ClaimDownloadName(folder, route.DownloadName, p->ProgramKodu, route.Extension);
        if (name != route.DownloadName) {
            log(say("%1 olarak kaydedildi: %2 bu klasörde başka bir ürünün indirdiği dosya")
                    .arg(name, route.DownloadName));
            target_ = folder + name;
            partFile_ = target_ + QStringLiteral(".part");
        }
    }

    // The published hash holds for the control panel's copy too: it must be the same build.
    expectedHash_.clear();
    const TExpectedHash expected = ExpectedSha256(s_.Versions, p->ProgramKodu);
    if (expected.State == TExpectedHash::Unreadable) {
        return fail(DownloadTexts::HashMismatch, expected.Note, false);
    }
    // With keys configured the signed list vouches for every package: none goes unchecked.
    if (expected.State == TExpectedHash::NotPublished &&
        (s_.KeysConfigured || s_.PublishedHashRequired)) {
        return fail(DownloadTexts::HashMismatch, say("yayımlanmış özet yok"));
    }
    expectedHash_ = expected.Sha256;
    return chooseMirror();
}

bool TDownloadRunner::openTarget() {
    // The body goes to the part file; only a complete, checked transfer gets the final name.
    return openKeptPart() || createPart();
}

bool TDownloadRunner::Transferring() const {
    return !done_ && (counter_->State() != THttpState::Ready ||
                      (transferStarted_ && download_->State() != THttpState::Ready));
}

bool TDownloadRunner::Cancellable() const {
    return Transferring() || ((unpacking_ || copying_) && !done_);
}

void TDownloadRunner::Cancel() {
    // A confirmed cancel holds even when the step it was asked in has ended meanwhile (the
    // question stays open while the transfer runs on): nothing after it starts a setup.
    if (done_ || setupStarted_ || !(transferStarted_ || Transferring() || unpacking_)) {
        return;
    }
    cancelled_ = true;
    out_.Error = true;
    out_.Cancelled = true;
    if (unpacking_) {
        unpackCancelled_ = true;
        return;
    }
    if (!Transferring()) {
        return;
    }
    THttpCli* cli = counter_->State() != THttpState::Ready ? counter_ : download_;
    cli->Tag = 1;
    cli->Abort();
}

void TDownloadRunner::AbortTransfer() {
    download_->Abort();
}

void TDownloadRunner::Run() {
    if (Prepare()) {
        Transfer();
    }
}

void TDownloadRunner::Transfer() {
    if (transferStarted_ || done_ || !file_) {
        return;
    }
    transferStarted_ = true;
    QPointer<TDownloadRunner> alive(this);
    step(TRunStep::Downloading);
    if (!alive) {
        return;
    }
    if (cancelled_) {
        file_.reset();
        discardPart();
        endCancelled(say("kullanıcı iptal etti"));
        return;
    }
    bool retried = false;
    for (;;) {
        if (!fetch()) {
            if (!mirrorMissed_ || !leaveMirror(say("aktarım başarısız oldu"))) {
                return;
            }
            continue;
        }
        const QByteArray actual = expectedHash_.isEmpty() ? QByteArray() : hash_.result();
        if (!expectedHash_.isEmpty()) {
            log(actual == expectedHash_ ? say("özet doğrulandı") : say("özet doğrulanamadı"));
        }
        QFile::remove(ResumeRecordFile());
        if (actual == expectedHash_) {
            break;
        }
        // The kept bytes may be what was damaged: a continued file gets one more try from
        // the start. Only a mismatch of a whole transfer is final.
        const bool wasResumed = appending_;
        QFile::remove(partFile_);
        if (wasResumed && !retried && !cancelled_) {
            retried = true;
            log(say(
                "baştan yeniden başlatıldı (devam ettirilen dosya özet doğrulamasından geçemedi)"));
            if (!createPart()) {
                return;
            }
            continue;
        }
        // What a mirror holds under the name may be another build: one the mirror lacks.
        if (!mirrorAddress_.isEmpty()) {
            if (!leaveDamagedMirror(actual)) {
                return;
            }
            continue;
        }
        // A control panel holding another build is told apart: it wants updating first.
        fail(controlPanel_ ? DownloadTexts::KontrolPanelOtherBuild : DownloadTexts::HashMismatch,
             say(HttpReasonTexts::Address).arg(requestAddress_) + u'\n' +
                 say(DownloadTexts::HashDetail)
                     .arg(QString::fromLatin1(actual.toHex()),
                          QString::fromLatin1(expectedHash_.toHex())));
        return;
    }
    out_.FromMirror = !mirrorAddress_.isEmpty();
    if (s_.HoldPackage) {
        out_.PackageHeld = true;
        log(say("sırası gelene kadar %1 içinde bekletiliyor").arg(partFile_));
        return;
    }
    install();
}

void TDownloadRunner::Install() {
    if (!out_.PackageHeld || done_) {
        return;
    }
    out_.PackageHeld = false;
    install();
}

void TDownloadRunner::DiscardHeld() {
    if (!out_.PackageHeld || done_) {
        return;
    }
    out_.PackageHeld = false;
    discardPart();
    done_ = true;
}

bool TDownloadRunner::fetch() {
    if (!mirrorAddress_.isEmpty() && !MirrorIsWebAddress(s_.MirrorSource)) {
        return copyFromFolder();
    }
    QPointer<TDownloadRunner> alive(this);
    THttpCli* cli = download_;
    for (;;) {
        cli->URL = requestAddress_;
        cli->RequestHeaders.clear();
        if (resume_) {
            cli->RequestHeaders << "Range: bytes=" + QByteArray::number(resume_->Kept) + "-";
            if (const QByteArray validator = resume_->IfRange(); !validator.isEmpty()) {
                cli->RequestHeaders << "If-Range: " + validator;
            }
        }
        restartFromZero_ = false;
        appending_ = false;
        base_ = 0;
        announcedTotal_ = -1;
        try {
            cli->Get();
        } catch (...) {
        }
        if (!alive) {
            return false;
        }
        // An answer that refused the resume (not a broken line, not the user's cancel): the
        // whole file is asked for once more.
        if (!resume_ || appending_ || cancelled_ || cli->Tag != 0 ||
            !(restartFromZero_ || cli->StatusCode != 0)) {
            break;
        }
        log(say("yeniden başlatıldı (%1)")
                .arg(restartFromZero_ ? restartReason_
                                      : say("sunucu %1 %2 yanıtını verdi")
                                            .arg(cli->StatusCode)
                                            .arg(cli->ReasonPhrase)));
        cli->RcvdStream = nullptr;
        file_.reset();
        if (!createPart()) {
            return false;
        }
    }
    cli->RcvdStream = nullptr;
    bool writeFailed = false;
    bool diskFull = false;
    QString writeReason;
    qint64 bytesOnDisk = 0;
    if (file_) {
        writeFailed = file_->error() != QFileDevice::NoError || !file_->flush();
        // Qt reports a full disk (ENOSPC) as a resource error.
        diskFull = file_->error() == QFileDevice::ResourceError;
        writeReason = file_->errorString();
        bytesOnDisk = file_->size();
        file_->close();
        file_.reset();
    }
    bool received =
        (cli->StatusCode == 200 || (appending_ && cli->StatusCode == 206)) && !writeFailed;
    // The whole file is what the answer announced (Content-Range or Content-Length), whatever
    // the line did: an answer that ended early or ran past it is broken, never saved.
    const char* lengthReason = nullptr;
    if (received && announcedTotal_ >= 0 && bytesOnDisk != announcedTotal_) {
        received = false;
        lengthReason =
            bytesOnDisk < announcedTotal_ ? HttpReasonTexts::ClosedEarly : HttpReasonTexts::RanPast;
    }
    QString outcome;
    if (cancelled_) {
        outcome = say("kullanıcı iptal etti");
    } else if (lengthReason != nullptr) {
        outcome = say("eksik: diskte %1 bayt, bildirilen %2").arg(bytesOnDisk).arg(announcedTotal_);
    } else if (!received) {
        outcome = say("tamamlanmadı");
    } else if (expectedHash_.isEmpty()) {
        outcome = say("tamamlandı, yayımlanmış özet yok");
    } else {
        outcome = say("tamamlandı, özet doğrulanacak");
    }
    // A cancel reads as 404: the line also says what the server had answered by then.
    const QString answered =
        cli->AnsweredStatus != 0 && cli->AnsweredStatus != cli->StatusCode
            ? u' ' + say("(sunucu %1 yanıtını vermişti)").arg(cli->AnsweredStatus)
            : QString();
    log(say("aktarım: %1 durum %2 %3%4, %5 bayt, %6")
            .arg(requestAddress_)
            .arg(cli->StatusCode)
            .arg(cli->ReasonPhrase, answered)
            .arg(cli->RcvdCount)
            .arg(outcome));

    if (received && !cancelled_) {
        return true;
    }
    // A transfer cut after bytes arrived keeps them for the next run; a cancel does not, nor
    // an answer that ran past its length.
    if (cancelled_ || lengthReason == HttpReasonTexts::RanPast || !keepPart(bytesOnDisk)) {
        discardPart();
    }
    // The target of an earlier run goes too; in download-only mode the file in the user's
    // folder is the user's and stays.
    if (!s_.OnlyDownload && !s_.HoldPackage) {
        QFile::remove(target_);
    }
    cli->Tag = 0;
    // A mirror that lacks the package or cannot be reached is no failure while the maker's
    // server may be asked.
    if (!cancelled_ && !diskFull && !writeFailed && !mirrorAddress_.isEmpty() && !s_.MirrorOnly) {
        mirrorMissed_ = true;
        return false;
    }
    if (cancelled_) {
        // The transfer line above says it was the user's cancel.
        out_.Error = true;
        out_.Cancelled = true;
        finishRun();
        return false;
    }
    if (diskFull) {
        fail(DownloadTexts::DiskFull,
             say(DownloadTexts::FolderDetail).arg(QFileInfo(partFile_).absolutePath()));
        log(writeReason);
    } else if (writeFailed) {
        fail(DownloadTexts::CannotWrite,
             say(DownloadTexts::FolderDetail).arg(QFileInfo(partFile_).absolutePath()));
        log(writeReason);
    } else if (lengthReason != nullptr) {
        fail(controlPanel_ ? DownloadTexts::KontrolPanelFailed : DownloadTexts::DownloadFailed,
             HttpFailureDetail(requestAddress_, lengthReason, s_.TranslateText));
    } else {
        // The address tried and why, translated, under the text; the library's own words
        // are in the transfer line above.
        fail(controlPanel_ ? DownloadTexts::KontrolPanelFailed : DownloadTexts::DownloadFailed,
             HttpFailureDetail(requestAddress_, *cli, s_.TranslateText));
    }
    return false;
}
