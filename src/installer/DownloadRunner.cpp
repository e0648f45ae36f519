#include "installer/DownloadRunner.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "installer/DownloadNames.h"
#include "installer/Genel.h"
#include "installer/HttpReason.h"
#include "installer/InstallerClasses.h"
#include "installer/ListLoad.h"
#include "installer/RunLock.h"
#include "installer/RunLog.h"
#include "installer/SetupCommandLine.h"
#include "installer/VersionCompare.h"
#include "installer/VersionList.h"
#include "platform/EventPump.h"
#include "platform/HttpCli.h"
#include "platform/ZipExtract.h"
#include "platform/os/Files.h"
#include "platform/os/Process.h"
#include "platform/os/System.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t ProgressIntervalMs = 200;
constexpr std::uintmax_t MaxResumeRecordSize = 64 * 1024;

// Through UTF-16, so that no narrow code page (Windows' ANSI one) garbles a name.
fs::path toPath(const QString& s) {
    return fs::path(s.toStdU16String());
}

QString withoutTrailingDelimiter(QString path) {
    while (path.size() > 1 && (path.endsWith(u'/') || path.endsWith(u'\\'))) {
        path.chop(1);
    }
    return path;
}

}  // namespace

TDownloadRunner::TDownloadRunner(QObject* owner)
    : QObject(owner), HttpCliDownload(new THttpCli(this)), HttpCliCounter(new THttpCli(this)) {
    TickCount = [] { return qorvel::os::tickCount(); };
    // Nobody waits on the counter's answer: a counter that does not answer soon is left.
    HttpCliCounter->SilenceLimitMs = CounterSilenceLimitMs;

    HttpCliDownload->OnDocBegin = [this](THttpCli* cli) { onBodyBegins(cli); };
    HttpCliDownload->OnDocData = [this](THttpCli* cli, const char* data, qint64 len) {
        if (appending_) {
            hash_.fileWritten(base_ + cli->RcvdCount);  // the hash reads it back from the file
        } else if (!expectedHash_.isEmpty()) {
            hash_.addData(QByteArrayView(data, len));
        }
        // No event loop is run from here: a question opened inside this handler would hold
        // up the transfer until it is answered. The client keeps the windows alive.
        const std::uint32_t now = TickCount();
        if (static_cast<std::uint32_t>(now - LastProgressTime) <= ProgressIntervalMs) {
            return;
        }
        LastProgressTime = now;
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
    HttpCliDownload->OnDocEnd = [this](THttpCli* cli) { emit DocEnd(base_ + cli->RcvdCount); };
    HttpCliDownload->OnLocationChange = [this](THttpCli* cli) { emit LinkChanged(cli->Location); };
}

TDownloadRunner::~TDownloadRunner() = default;

QString TDownloadRunner::SetupFolder() {
    return TempFolder() + QStringLiteral("setup") + PathDelim();
}

QString TDownloadRunner::ZipFile() {
    return TempFolder() + QStringLiteral("temp.zip");
}

bool TDownloadRunner::quick() const {
    return QuickInstall && QuickInstall();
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
    RunLog::Append(InstallerObject != nullptr ? InstallerObject->ProgramKodu : QString(), text);
}

QString TDownloadRunner::say(const char* text) const {
    const QString s = QString::fromUtf8(text);
    return TranslateText ? TranslateText(s) : s;
}

bool TDownloadRunner::endCancelled(const QString& why) {
    Error = true;
    Cancelled = true;
    log(why);
    finishRun();
    return false;
}

bool TDownloadRunner::fail(const char* text, const QString& detail, bool detailForUser) {
    Error = true;
    log(QStringLiteral("error: %1%2")
            .arg(QString::fromUtf8(text), detail.isEmpty() ? QString() : " (" + detail + ")"));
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
    TInstallerObject* p = InstallerObject;
    if (p == nullptr) {
        return fail(DownloadTexts::CannotCreate, QStringLiteral("no product"));
    }
    installedBefore_ = p->Installed;
    offeredVersion_ = p->WebVersion;
    step(TRunStep::Preparing);
    log(QStringLiteral("start: %1 %2 -> %3%4")
            .arg(p->ProgramAdi, p->InstalledVersion, p->WebVersion,
                 OnlyDownload ? " (download only to " + DownloadDirectory + ")" : QString()));

    // The download counter: its outcome does not matter, but the user may cancel its wait.
    // A retry of the same product in one run counts nothing more.
    QPointer<TDownloadRunner> alive(this);
    if (CountDownload) {
        HttpCliCounter->URL = CounterAddress(WebAddress, p->ProgramKodu);
        HttpCliCounter->RcvdStream = nullptr;
        HttpCliCounter->Tag = 0;
        try {
            HttpCliCounter->Get();
        } catch (...) {
        }
        if (!alive) {
            return false;
        }
        if (HttpCliCounter->StatusCode != 200) {
            log(QStringLiteral("counter: %1: %2 (%3)")
                    .arg(HttpCliCounter->URL, HttpFailureReason(*HttpCliCounter),
                         HttpCliCounter->ReasonPhrase));
        }
        HttpCliCounter->Tag = 0;
    }
    if (cancelled_) {
        return endCancelled(QStringLiteral("cancelled by the user"));
    }

    QFile::remove(ZipFile());
    if (!chooseTarget()) {
        return false;
    }
    return openTarget();
}

bool TDownloadRunner::chooseTarget() {
    TInstallerObject* p = InstallerObject;
    const bool installer = ProgramFamily(p->ProgramKodu) == QLatin1String("QIS");
    // Names from the server become file names below: refuse any that would leave the folder.
    if (!OnlyDownload) {
        QString why;
        if (!IsSafeSetupFileName(p->SetupFileName, &why)) {
            return fail(DownloadTexts::UnsafeSetupName, p->SetupFileName + ": " + why);
        }
    }
    const QString address = p->DownloadAdres;
    const QString downloadFolder = IncludeTrailingPathDelimiter(DownloadDirectory);
    // Two products whose names clean to the same file must not overwrite each other.
    auto readableName = [&](const char* extension) {
        const QString ext = QString::fromLatin1(extension);
        const QString wanted = FileNameSafe(p->ProgramAdi + u' ' + p->WebVersion) + ext;
        const QString name = ClaimDownloadName(downloadFolder, wanted, p->ProgramKodu, ext);
        if (name != wanted) {
            log(QStringLiteral("saved as %1: %2 is another product's download in this folder")
                    .arg(name, wanted));
        }
        return name;
    };
    controlPanel_ = false;
    requestAddress_ = address;
    if (!installer && p->KPSetupVar && p->InstallerType == itClient && !OnlyDownload) {
        controlPanel_ = true;
        requestAddress_ = ControlPanelPackageAddress(p->KontrolPanelAdres, p->SetupFileName);
        emit LinkChanged(requestAddress_);
        target_ = TempFolder() + p->SetupFileName;
    } else if (address.contains(QLatin1String(".zip")) && OnlyDownload) {
        target_ = downloadFolder + readableName(".zip");
    } else if (address.contains(QLatin1String(".zip"))) {
        target_ = ZipFile();
    } else if (address.contains(QLatin1String(".exe")) && OnlyDownload) {
        target_ = downloadFolder + readableName(".exe");
    } else if (address.contains(QLatin1String(".exe"))) {
        target_ = SetupFolder() + p->SetupFileName;
    } else {
        return fail(DownloadTexts::CannotCreate,
                    QStringLiteral("the download address \"%1\" names neither a .zip nor an .exe "
                                   "package")
                        .arg(address));
    }

    // The published hash holds for the control panel's copy too: it must be the same build.
    expectedHash_.clear();
    const TExpectedHash expected = ExpectedSha256(Versions, p->ProgramKodu);
    if (expected.State == TExpectedHash::Unreadable) {
        return fail(DownloadTexts::HashMismatch, expected.Note, false);
    }
    // With keys configured the signed list vouches for every package: none goes unchecked.
    if (expected.State == TExpectedHash::NotPublished && !WebServer().TrustedKeys.isEmpty()) {
        const QString reason = QStringLiteral("no hash published");
        return fail(DownloadTexts::HashMismatch, TranslateText ? TranslateText(reason) : reason);
    }
    expectedHash_ = expected.Sha256;
    return true;
}

bool TDownloadRunner::openTarget() {
    // The body goes to a temporary name; only a complete, checked transfer gets the final
    // name. In Temp each product keeps its own, outside the setup folder that an unpack
    // empties, so one product's transfer never takes another's kept part.
    if (OnlyDownload) {
        partFile_ = target_ + QStringLiteral(".part");
    } else {
        partFile_ = TempFolder() + FileNameSafe(InstallerObject->ProgramKodu) +
                    (controlPanel_ ? QStringLiteral(".kp") : QString()) +
                    (requestAddress_.contains(QLatin1String(".zip")) ? QStringLiteral(".zip")
                                                                     : QStringLiteral(".exe")) +
                    QStringLiteral(".part");
    }
    return openKeptPart() || createPart();
}

bool TDownloadRunner::openKeptPart() {
    resume_.reset();
    current_.reset();
    const qorvel::os::FileRead read =
        qorvel::os::readRegularFile(toPath(ResumeRecordFile()), MaxResumeRecordSize);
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
    const fs::file_status partStatus = fs::symlink_status(toPath(partFile_), ec);
    const qint64 kept = fs::is_regular_file(partStatus)
                            ? static_cast<qint64>(fs::file_size(toPath(partFile_), ec))
                            : 0;
    if (!record) {
        why = QStringLiteral("the record of the kept part is damaged");
    } else if (record->Address != requestAddress_) {
        why = QStringLiteral("the kept part came from %1").arg(record->Address);
    } else if (record->Sha256 != expectedHash_.toHex()) {
        why = QStringLiteral("the published hash changed");
    } else if (!record->CanResume()) {
        // Without a hash or a strong validator a mixed file could not be told.
        why = QStringLiteral("neither a hash nor a strong validator");
    } else if (!fs::exists(partStatus) || fs::is_symlink(partStatus) ||
               !fs::is_regular_file(partStatus)) {
        why = QStringLiteral("the kept part changed: %1 is not a file of ours").arg(partFile_);
    } else if (ec || kept <= 0 || (record->Length >= 0 && kept >= record->Length)) {
        why = QStringLiteral("the kept part holds %1 bytes").arg(kept);
    } else {
        std::string reason;
        fd = qorvel::os::openKeptFile(toPath(partFile_), static_cast<std::uint64_t>(kept), reason);
        if (fd < 0) {
            why = QStringLiteral("the kept part changed: %1").arg(QString::fromStdString(reason));
        }
    }
    if (fd >= 0) {
        file_ = std::make_unique<QFile>();
        if (!file_->open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered,
                         QFileDevice::AutoCloseHandle)) {
            why = QStringLiteral("the kept part cannot be opened: %1").arg(file_->errorString());
            file_.reset();
        }
    }
    if (!file_) {
        log(QStringLiteral("started again (%1)").arg(why));
        QFile::remove(ResumeRecordFile());
        return false;
    }
    resume_ = record;
    resume_->Kept = kept;
    if (!hashKeptBytes()) {
        resume_.reset();
        file_.reset();
        log(QStringLiteral("started again (the kept part cannot be read)"));
        QFile::remove(ResumeRecordFile());
        return false;
    }
    current_ = resume_;
    HttpCliDownload->RcvdStream = file_.get();
    return true;
}

bool TDownloadRunner::createPart() {
    resume_.reset();
    current_.reset();
    QFile::remove(ResumeRecordFile());
    // A stale one goes as a name (a link is not followed), and the new one is made afresh,
    // so nothing behind a link planted there is written.
    std::string reason;
    const int fd = qorvel::os::createNewFile(toPath(partFile_), reason);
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
    HttpCliDownload->RcvdStream = file_.get();
    return true;
}

void TDownloadRunner::onBodyBegins(THttpCli* cli) {
    LastProgressTime = 0;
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
                refused = QStringLiteral("the server sent another range: %1")
                              .arg(QString::fromLatin1(cli->ResponseHeader("Content-Range")));
            } else if ((!resume_->ETag.isEmpty() && !etag.isEmpty() && etag != resume_->ETag) ||
                       (!resume_->LastModified.isEmpty() && !lastModified.isEmpty() &&
                        lastModified != resume_->LastModified)) {
                refused = QStringLiteral("the file on the server changed");
            } else if (resume_->Sha256.isEmpty() && !sameStrongETag && !sameLastModified) {
                refused = QStringLiteral("no strong validator says the file is the same");
            } else if (!file_ || !file_->seek(resume_->Kept)) {
                refused = QStringLiteral("the kept part cannot be continued");
            }
        } else if (cli->StatusCode != 200) {
            refused = QStringLiteral("the server answered %1 %2")
                          .arg(cli->StatusCode)
                          .arg(cli->ReasonPhrase);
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
            log(QStringLiteral("resumed at %1 bytes").arg(base_));
            writeRecord();
            emit DocBegin(whole);
            return;
        }
        log(QStringLiteral("started again (the server sent the whole file)"));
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
                        : qorvel::os::replaceFile(toPath(ResumeRecordFile()), bytes.toStdString());
    if (!written) {
        log(QStringLiteral("the record of the part cannot be written: %1")
                .arg(QString::fromStdString(written.message)));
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
        log(QStringLiteral("the kept part cannot be read: %1").arg(QString::fromStdString(why)));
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
    log(QStringLiteral("kept %1 bytes to resume").arg(bytesOnDisk));
    return true;
}

bool TDownloadRunner::Transferring() const {
    return !done_ && (HttpCliCounter->State() != THttpState::Ready ||
                      (transferStarted_ && HttpCliDownload->State() != THttpState::Ready));
}

bool TDownloadRunner::Cancellable() const {
    return Transferring() || (unpacking_ && !done_);
}

void TDownloadRunner::Cancel() {
    // A confirmed cancel holds even when the step it was asked in has ended meanwhile (the
    // question stays open while the transfer runs on): nothing after it starts a setup.
    if (done_ || setupStarted_ || !(transferStarted_ || Transferring() || unpacking_)) {
        return;
    }
    cancelled_ = true;
    Error = true;
    Cancelled = true;
    if (unpacking_) {
        unpackCancelled_ = true;
        return;
    }
    if (!Transferring()) {
        return;
    }
    THttpCli* cli = HttpCliCounter->State() != THttpState::Ready ? HttpCliCounter : HttpCliDownload;
    cli->Tag = 1;
    cli->Abort();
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
        endCancelled(QStringLiteral("cancelled by the user"));
        return;
    }
    bool retried = false;
    for (;;) {
        if (!fetch()) {
            return;
        }
        const QByteArray actual = expectedHash_.isEmpty() ? QByteArray() : hash_.result();
        if (!expectedHash_.isEmpty()) {
            log(actual == expectedHash_ ? QStringLiteral("hash checked")
                                        : QStringLiteral("hash check failed"));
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
            log(
                QStringLiteral("started again from the start (the continued file failed the "
                               "hash check)"));
            if (!createPart()) {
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
    install();
}

bool TDownloadRunner::fetch() {
    QPointer<TDownloadRunner> alive(this);
    THttpCli* cli = HttpCliDownload;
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
        log(QStringLiteral("started again (%1)")
                .arg(restartFromZero_ ? restartReason_
                                      : QStringLiteral("the server answered %1 %2")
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
        outcome = QStringLiteral("cancelled by the user");
    } else if (lengthReason != nullptr) {
        outcome = QStringLiteral("broken: %1 bytes on disk, %2 announced")
                      .arg(bytesOnDisk)
                      .arg(announcedTotal_);
    } else if (!received) {
        outcome = QStringLiteral("not completed");
    } else if (expectedHash_.isEmpty()) {
        outcome = QStringLiteral("complete, no hash published");
    } else {
        outcome = QStringLiteral("complete, hash to be checked");
    }
    log(QStringLiteral("transfer: %1 status %2 %3, %4 bytes, %5")
            .arg(requestAddress_)
            .arg(cli->StatusCode)
            .arg(cli->ReasonPhrase)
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
    if (!OnlyDownload) {
        QFile::remove(target_);
    }
    cli->Tag = 0;
    if (cancelled_) {
        // The transfer line above says it was the user's cancel.
        Error = true;
        Cancelled = true;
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
             HttpFailureDetail(requestAddress_, lengthReason, TranslateText));
    } else {
        // The address tried and why, translated, under the text; the library's own words
        // are in the transfer line above.
        fail(controlPanel_ ? DownloadTexts::KontrolPanelFailed : DownloadTexts::DownloadFailed,
             HttpFailureDetail(requestAddress_, *cli, TranslateText));
    }
    return false;
}

bool TDownloadRunner::install() {
    if (cancelled_) {
        discardPart();
        return endCancelled(QStringLiteral("cancelled by the user; the package is not used"));
    }
    std::error_code ec;
    if (!OnlyDownload && !requestAddress_.contains(QLatin1String(".zip")) && !controlPanel_) {
        if (const qorvel::os::Status made =
                qorvel::os::makeOwnFolder(toPath(withoutTrailingDelimiter(SetupFolder())));
            !made) {
            log(QString::fromStdString(made.message));
        }
    }
    fs::rename(toPath(partFile_), toPath(target_), ec);
    if (ec) {
        QFile::remove(partFile_);
        return fail(DownloadTexts::CannotCreate,
                    target_ + ": " + QString::fromStdString(ec.message()));
    }

    TInstallerObject* p = InstallerObject;
    if (controlPanel_) {
        if (!runSetup(target_, FirstSetupLine({.ControlPanelPackage = true,
                                               .Installed = installedBefore_,
                                               .Drive = Drive,
                                               .Quick = quick(),
                                               .DbServer = DbServerInstalled()}))) {
            return false;
        }
        if (!upgradeStep(target_)) {
            return false;
        }
        refreshRow();
        return true;
    }
    if (OnlyDownload) {
        log(QStringLiteral("saved as %1").arg(target_));
        QPointer<TDownloadRunner> alive(this);
        emit RowDownloaded();
        if (alive) {
            finishRun();
        }
        return true;
    }

    const QString setupFile = unpackSetup();
    if (setupFile.isEmpty()) {
        return false;
    }
    if (ProgramFamily(p->ProgramKodu) == QLatin1String("QIS")) {
        UpdateInstaller = true;
        log(QStringLiteral("installer package ready: %1").arg(setupFile));
        finishRun();
        return true;
    }
    if (!runSetup(setupFile, FirstSetupLine({.ControlPanelPackage = false,
                                             .Installed = installedBefore_,
                                             .Drive = Drive,
                                             .Quick = quick(),
                                             .DbServer = DbServerInstalled()}))) {
        return false;
    }
    if (!upgradeStep(setupFile)) {
        return false;
    }
    refreshRow();
    return true;
}

QString TDownloadRunner::unpackSetup() {
    TInstallerObject* p = InstallerObject;
    if (!requestAddress_.contains(QLatin1String(".zip"))) {
        return target_;  // the .exe package: the file this transfer wrote
    }
    QPointer<TDownloadRunner> alive(this);
    step(TRunStep::Unpacking);
    if (!alive) {
        return {};
    }
    // A file left by an earlier run must never pass for this package's setup. Looked at
    // without following a link (no trailing delimiter): a link planted there goes as a link,
    // and the folder it points to is never emptied.
    const fs::path folder = toPath(withoutTrailingDelimiter(SetupFolder()));
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(folder, ec))) {
        if (const qorvel::os::Status wiped = qorvel::os::deleteDirectoryTree(folder); !wiped) {
            log(QString::fromStdString(wiped.message));
            fail(DownloadTexts::SetupFolderBusy, SetupFolder());
            return {};
        }
    }
    if (const qorvel::os::Status made = qorvel::os::makeOwnFolder(folder); !made) {
        log(QString::fromStdString(made.message));
        fail(DownloadTexts::SetupFolderBusy, SetupFolder());
        return {};
    }
    unpacking_ = true;
    emit UnpackStarted();
    if (!alive) {
        return {};
    }
    const qorvel::ZipExtraction unpacked =
        qorvel::ExtractExeEntries(target_, SetupFolder(), [alive] {
            // The window's cancel arrives through the pump.
            return qorvel::PumpEvents() && alive && !alive->unpackCancelled_;
        });
    if (!alive) {
        return {};
    }
    unpacking_ = false;
    if (unpackCancelled_) {
        QFile::remove(target_);
        log(QStringLiteral("cancelled by the user while unpacking"));
        finishRun();
        return {};
    }
    if (!unpacked.ok) {
        fail(DownloadTexts::Damaged, unpacked.error, false);
        return {};
    }
    // Windows finds the setup whatever the letter case of its name in the archive.
    const QString wanted = qorvel::FileNameKey(p->SetupFileName);
    for (const QString& file : unpacked.files) {
        if (qorvel::FileNameKey(QFileInfo(file).fileName()) == wanted) {
            return file;
        }
    }
    // Without its setup the package serves nothing: what it brought goes.
    for (const QString& file : unpacked.files) {
        QFile::remove(file);
    }
    fail(DownloadTexts::Damaged, QStringLiteral("%1 is not in the package").arg(p->SetupFileName),
         false);
    return {};
}

bool TDownloadRunner::runSetup(const QString& file, const QString& parameters) {
    if (cancelled_) {
        return endCancelled(QStringLiteral("cancelled by the user; no setup started"));
    }
    setupStarted_ = true;
    SetupExitCode = -1;
    qorvel::os::ShellRequest request;
    request.file = file.toStdString();
    request.parameters = parameters.toStdString();
    request.show = qorvel::os::SwShowNormal;
    QPointer<TDownloadRunner> alive(this);
    step(TRunStep::Setup);
    if (!alive) {
        return false;
    }
    bool notAllowed = false;
    const qorvel::os::RunResult result = qorvel::os::runAndWait(request, [&] {
        notAllowed = alive && SetupWaitAllowed && !SetupWaitAllowed();
        return !notAllowed && qorvel::PumpEvents();
    });
    // A setup left running keeps the machine's run lock busy until it ends.
    if (result.abandoned)
        TRunLock::NoteSetupLeftRunning(result.pid);
    if (!alive) {
        return false;
    }
    if (result.abandoned && notAllowed) {
        return fail(DownloadTexts::SetupLeftRunning, file);
    }
    if (!result.started) {
        log(QStringLiteral("setup \"%1\" %2: not started: %3")
                .arg(file, parameters, QString::fromStdString(result.error)));
    } else if (result.abandoned) {
        log(QStringLiteral("setup \"%1\" %2: left running, the program is ending")
                .arg(file, parameters));
        Error = true;
        finishRun();
        return false;
    } else {
        SetupExitCode = static_cast<int>(result.exitCode);
        log(QStringLiteral("setup \"%1\" %2: exit code %3")
                .arg(file, parameters)
                .arg(result.exitCode));
    }
    return true;
}

bool TDownloadRunner::upgradeStep(const QString& setupFile) {
    TInstallerObject* p = InstallerObject;
    p->GetInstalledVersion();
    const QString family = ProgramFamily(p->ProgramKodu);
    if (p->InstalledPath.isEmpty() || family == QLatin1String("QIS") ||
        family == QLatin1String("QOK") || !UpgradeFromOldVersion()) {
        return true;
    }
    log(QStringLiteral("copied %1 into %2").arg(p->OldVersionPath, p->InstalledPath));
    return runSetup(setupFile, SecondSetupLine({.ControlPanelPackage = controlPanel_,
                                                .Installed = installedBefore_,
                                                .Drive = Drive,
                                                .Quick = quick(),
                                                .DbServer = DbServerInstalled()}));
}

bool TDownloadRunner::UpgradeFromOldVersion() {
    TInstallerObject* p = InstallerObject;
    if (p->OldVersionPath.isEmpty() || !FolderExists(p->OldVersionPath)) {
        return false;
    }
    const QString marker = p->InstalledPath + QStringLiteral("upgraded.txt");
    if (QFileInfo::exists(marker)) {
        return false;
    }
    step(TRunStep::Copying);
    const QString newFolder = withoutTrailingDelimiter(p->InstalledPath);
    const QString parent = QFileInfo(newFolder).path();
    qorvel::os::copyFolderInto(toPath(withoutTrailingDelimiter(p->OldVersionPath)), toPath(parent));
    const QString text = QStringLiteral("Bu program ") +
                         QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")) +
                         QStringLiteral(" tarihinde ") + p->OldVersionPath +
                         QStringLiteral(" dizininden upgrade edilmiştir. Bu dosyayı silmeyiniz.");
    qorvel::os::writeAnsiTextFile(toPath(marker), text.toStdString());
    return true;
}

void TDownloadRunner::refreshRow() {
    TInstallerObject* p = InstallerObject;
    p->GetInstalledVersion();
    // A setup that left the registry unreadable must not look like a finished run with
    // nothing installed.
    const QString registryError = p->RegistryError;
    p->GetWebVersion(Versions);
    log(QStringLiteral("installed version now %1")
            .arg(p->InstalledVersion.isEmpty() ? QStringLiteral("(none)") : p->InstalledVersion));
    QPointer<TDownloadRunner> alive(this);
    emit RowRefreshed();
    if (alive && !registryError.isEmpty()) {
        fail(DownloadTexts::RegistryUnreadable, registryError);
        return;
    }
    if (alive && !setupApplied()) {
        return;
    }
    if (alive) {
        finishRun();
    }
}

bool TDownloadRunner::setupApplied() {
    // The result is read back, not assumed: a setup cancelled or failing at once leaves the
    // product as it was, whatever it exits with.
    const TInstallerObject* p = InstallerObject;
    if (p->Installed && InstalledVersionUpToDate(p->InstalledVersion, offeredVersion_)) {
        return true;
    }
    SetupNotApplied = true;
    fail(DownloadTexts::SetupNotApplied,
         say(DownloadTexts::SetupNotAppliedDetail)
             .arg(SetupExitCode < 0 ? QStringLiteral("-") : QString::number(SetupExitCode),
                  p->Installed && !p->InstalledVersion.isEmpty() ? p->InstalledVersion
                                                                 : say(DownloadTexts::NotInstalled),
                  offeredVersion_));
    return false;
}
