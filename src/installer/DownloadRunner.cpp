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
#include "installer/RunLog.h"
#include "installer/SetupCommandLine.h"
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
        const qint64 total = cli->ContentLength < 0 ? -1 : base_ + cli->ContentLength;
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
    step(TRunStep::Preparing);
    log(QStringLiteral("start: %1 %2 -> %3%4")
            .arg(p->ProgramAdi, p->InstalledVersion, p->WebVersion,
                 OnlyDownload ? " (download only to " + DownloadDirectory + ")" : QString()));

    // The download counter: its outcome does not matter, but the user may cancel its wait.
    QPointer<TDownloadRunner> alive(this);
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
        log(QStringLiteral("counter: %1: %2")
                .arg(HttpCliCounter->URL, HttpFailureReason(*HttpCliCounter)));
    }
    if (HttpCliCounter->Tag != 0) {
        HttpCliCounter->Tag = 0;
        log(QStringLiteral("cancelled by the user"));
        finishRun();
        return false;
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
    const QString readableName = FileNameSafe(p->ProgramAdi + u' ' + p->WebVersion);
    controlPanel_ = false;
    requestAddress_ = address;
    if (!installer && p->KPSetupVar && p->InstallerType == itClient && !OnlyDownload) {
        controlPanel_ = true;
        requestAddress_ = ControlPanelPackageAddress(p->KontrolPanelAdres, p->SetupFileName);
        emit LinkChanged(requestAddress_);
        target_ = TempFolder() + p->SetupFileName;
    } else if (address.contains(QLatin1String(".zip")) && OnlyDownload) {
        target_ = downloadFolder + readableName + QStringLiteral(".zip");
    } else if (address.contains(QLatin1String(".zip"))) {
        target_ = ZipFile();
    } else if (address.contains(QLatin1String(".exe")) && OnlyDownload) {
        target_ = downloadFolder + readableName + QStringLiteral(".exe");
    } else if (address.contains(QLatin1String(".exe"))) {
        target_ = SetupFolder() + p->SetupFileName;
        qorvel::os::forceDirectories(toPath(SetupFolder()));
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
    // The body goes to a temporary name beside the target; only a complete, checked
    // transfer gets the final name.
    partFile_ = target_ + QStringLiteral(".part");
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
    if (!record) {
        why = QStringLiteral("the record of the kept part is damaged");
    } else if (record->Address != requestAddress_) {
        why = QStringLiteral("the kept part came from %1").arg(record->Address);
    } else if (record->Sha256 != expectedHash_.toHex()) {
        why = QStringLiteral("the published hash changed");
    } else if (!record->CanResume()) {
        // Without a hash or a validator a mixed file could not be told.
        why = QStringLiteral("neither a hash nor a validator");
    } else {
        std::string reason;
        fd = qorvel::os::openKeptFile(toPath(partFile_), static_cast<std::uint64_t>(record->Kept),
                                      reason);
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
    if (!hashKeptBytes()) {
        resume_.reset();
        file_.reset();
        log(QStringLiteral("started again (the kept part cannot be read)"));
        QFile::remove(ResumeRecordFile());
        return false;
    }
    current_ = record;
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
    if (resume_) {
        QString refused;
        qint64 whole = -1;
        if (cli->StatusCode == 206) {
            const QByteArray etag = cli->ResponseHeader("ETag");
            if (!ContentRangeContinues(cli->ResponseHeader("Content-Range"), resume_->Kept,
                                       resume_->Length, &whole) ||
                (cli->ContentLength >= 0 && cli->ContentLength != whole - resume_->Kept)) {
                refused = QStringLiteral("the server sent another range: %1")
                              .arg(QString::fromLatin1(cli->ResponseHeader("Content-Range")));
            } else if (!resume_->ETag.isEmpty() && !etag.isEmpty() && etag != resume_->ETag) {
                refused = QStringLiteral("the file on the server changed");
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
            current_->Length = whole;
            if (const QByteArray etag = cli->ResponseHeader("ETag"); !etag.isEmpty()) {
                current_->ETag = etag;
            }
            log(QStringLiteral("resumed at %1 bytes").arg(base_));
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
        current_ = TResumeRecord{.Address = requestAddress_,
                                 .Length = cli->ContentLength,
                                 .ETag = cli->ResponseHeader("ETag"),
                                 .LastModified = cli->ResponseHeader("Last-Modified"),
                                 .Sha256 = expectedHash_.toHex(),
                                 .Kept = 0};
    }
    emit DocBegin(cli->ContentLength);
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
    TResumeRecord record = *current_;
    record.Kept = bytesOnDisk;
    const QByteArray bytes = record.Serialise();
    if (bytes.isEmpty()) {
        return false;
    }
    const qorvel::os::Status written =
        qorvel::os::replaceFile(toPath(ResumeRecordFile()), bytes.toStdString());
    if (!written) {
        log(QString::fromStdString(written.message));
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
    if (unpacking_ && !done_) {
        unpackCancelled_ = true;
        Error = true;
        return;
    }
    if (!Transferring()) {
        return;
    }
    THttpCli* cli = HttpCliCounter->State() != THttpState::Ready ? HttpCliCounter : HttpCliDownload;
    cli->Tag = 1;
    Error = true;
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
        try {
            cli->Get();
        } catch (...) {
        }
        if (!alive) {
            return;
        }
        // An answer that refused the resume (not a broken line, not the user's cancel): the
        // whole file is asked for once more.
        if (!resume_ || appending_ || cli->Tag != 0 ||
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
            return;
        }
    }
    cli->RcvdStream = nullptr;
    bool writeFailed = false;
    QString writeReason;
    qint64 bytesOnDisk = 0;
    if (file_) {
        writeFailed = file_->error() != QFileDevice::NoError || !file_->flush();
        writeReason = file_->errorString();
        bytesOnDisk = file_->size();
        file_->close();
        file_.reset();
    }
    const bool received =
        (cli->StatusCode == 200 || (appending_ && cli->StatusCode == 206)) && !writeFailed;
    QString outcome;
    if (cli->Tag != 0) {
        outcome = QStringLiteral("cancelled by the user");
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

    if (!received) {
        // A transfer cut after bytes arrived keeps them for the next run; a cancel does not.
        if (cli->Tag != 0 || !keepPart(bytesOnDisk)) {
            QFile::remove(partFile_);
            QFile::remove(ResumeRecordFile());
        }
        // The target of an earlier run goes too; in download-only mode the file in the
        // user's folder is the user's and stays.
        if (!OnlyDownload) {
            QFile::remove(target_);
        }
        if (cli->Tag != 0) {
            cli->Tag = 0;  // the transfer line above says it was the user's cancel
            finishRun();
            return;
        }
        if (writeFailed) {
            fail(DownloadTexts::CannotWrite, target_ + ": " + writeReason);
        } else {
            // The address tried and why, translated, under the text.
            fail(controlPanel_ ? DownloadTexts::KontrolPanelFailed : DownloadTexts::DownloadFailed,
                 HttpFailureDetail(requestAddress_, *cli, TranslateText));
        }
        return;
    }
    onStatus200();
}

bool TDownloadRunner::onStatus200() {
    const QByteArray actual = expectedHash_.isEmpty() ? QByteArray() : hash_.result();
    if (!expectedHash_.isEmpty()) {
        log(actual == expectedHash_ ? QStringLiteral("hash checked")
                                    : QStringLiteral("hash check failed"));
    }
    QFile::remove(ResumeRecordFile());
    if (actual != expectedHash_) {
        QFile::remove(partFile_);
        return fail(
            controlPanel_ ? DownloadTexts::KontrolPanelOtherBuild : DownloadTexts::HashMismatch,
            QStringLiteral("%1: SHA-256 %2, the version list says %3")
                .arg(requestAddress_, QString::fromLatin1(actual.toHex()),
                     QString::fromLatin1(expectedHash_.toHex())));
    }
    std::error_code ec;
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
    // A file left by an earlier run must never pass for this package's setup.
    const fs::path folder = toPath(SetupFolder());
    if (qorvel::os::directoryExists(folder)) {
        if (const qorvel::os::Status wiped = qorvel::os::deleteDirectoryTree(folder); !wiped) {
            log(QString::fromStdString(wiped.message));
            fail(DownloadTexts::SetupFolderBusy, SetupFolder());
            return {};
        }
    }
    if (const qorvel::os::Status made = qorvel::os::forceDirectories(folder); !made) {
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
    if (alive) {
        finishRun();
    }
}
