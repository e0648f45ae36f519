// The runner's install after the transfer: unpacking, the setup runs, the earlier
// generation's folder and the refresh of the product.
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
}  // namespace

// Renames the checked part file to the target, then takes one of three paths: a Control Panel
// package is itself the setup, a download-only run stops once the file is saved, and any other
// package is unpacked (or used as the .exe) and run. False means the run already ended. True means
// finishRun or refreshRow took over, and refreshRow can still fail the run.
bool TDownloadRunner::install() {
    // A cancel that came after the body was complete still wins here: the checked part goes and no
    // setup starts.
    if (cancelled_) {
        discardPart();
        return endCancelled(say("kullanıcı iptal etti; paket kullanılmadı"));
    }
    std::error_code ec;
    // Only an .exe package outside download-only and Control Panel gets the setup folder made
    // here; a .zip gets it in unpackSetup after the folder is emptied. A failure is only logged
    // and the run goes on to the rename.
    if (!s_.OnlyDownload && !requestAddress_.contains(QLatin1String(".zip")) && !controlPanel_) {
        if (const qorvel::os::Status made =
                qorvel::os::makeOwnFolder(ToPath(withoutTrailingDelimiter(SetupFolder())));
            !made) {
            log(QString::fromStdString(made.message));
        }
    }
    // On failure the part file is removed and the run fails with the target's name and the
    // system's reason.
    fs::rename(ToPath(partFile_), ToPath(target_), ec);
    if (ec) {
        QFile::remove(partFile_);
        return fail(DownloadTexts::CannotCreate,
                    target_ + ": " + QString::fromStdString(ec.message()));
    }

    TInstallerObject* p = s_.InstallerObject;
    // The Control Panel's file is run as it stands with the first command line, and may run a
    // second time in upgradeStep.
    if (controlPanel_) {
        if (!runSetup(target_, FirstSetupLine({.ControlPanelPackage = true,
                                               .Installed = installedBefore_,
                                               .Drive = s_.Drive,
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
    if (s_.OnlyDownload) {
        log(say("%1 olarak kaydedildi").arg(target_));
        // A handler of RowDownloaded may destroy the runner; finishRun is then skipped, since it
        // would touch freed members.
        QPointer<TDownloadRunner> alive(this);
        emit RowDownloaded();
        if (alive) {
            finishRun();
        }
        return true;
    }

    const QString setupFile = unpackSetup();
    // An empty name means unpackSetup has already ended the run or the runner is gone, so nothing
    // here may touch it again.
    if (setupFile.isEmpty()) {
        return false;
    }
    // The installer's own package is not run here: UpdateInstaller tells the caller the setup file
    // is ready, and the run ends without error.
    if (IsInstallerCode(p->ProgramKodu)) {
        out_.UpdateInstaller = true;
        log(say("kurulum programının paketi hazır: %1").arg(setupFile));
        finishRun();
        return true;
    }
    if (!runSetup(setupFile, FirstSetupLine({.ControlPanelPackage = false,
                                             .Installed = installedBefore_,
                                             .Drive = s_.Drive,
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

// Returns the setup to run. For a request without ".zip" that is the target itself. For a .zip,
// the setup folder is emptied and made again, the .exe entries are extracted into it, and the one
// named SetupFileName is chosen.
QString TDownloadRunner::unpackSetup() {
    TInstallerObject* p = s_.InstallerObject;
    if (!requestAddress_.contains(QLatin1String(".zip"))) {
        return target_;  // the .exe package: the file this transfer wrote
    }
    // The runner can be destroyed by the Step handler, by the UnpackStarted handler, or by events
    // pumped during extraction, so alive is checked after each.
    QPointer<TDownloadRunner> alive(this);
    step(TRunStep::Unpacking);
    if (!alive) {
        return {};
    }
    // A file left by an earlier run must never pass for this package's setup. Looked at
    // without following a link (no trailing delimiter): a link planted there goes as a link,
    // and the folder it points to is never emptied.
    const fs::path folder = ToPath(withoutTrailingDelimiter(SetupFolder()));
    std::error_code ec;
    // If emptying fails, the reason goes to the log and the user sees SetupFolderBusy with the
    // folder as detail; no setup runs.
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
    // Called during extraction: it pumps events so the window's Cancel can arrive. A false return
    // stops the extraction, and that happens when the pump says to stop, the runner is gone, or
    // unpackCancelled_ was set.
    const qorvel::ZipExtraction unpacked =
        qorvel::ExtractExeEntries(target_, SetupFolder(), [alive] {
            // The window's cancel arrives through the pump.
            return qorvel::PumpEvents() && alive && !alive->unpackCancelled_;
        });
    if (!alive) {
        return {};
    }
    unpacking_ = false;
    // After a cancel the zip goes too, and the run ends through finishRun, so the user sees no
    // message.
    if (unpackCancelled_) {
        QFile::remove(target_);
        log(say("paket açılırken kullanıcı iptal etti"));
        finishRun();
        return {};
    }
    if (!unpacked.ok) {
        // The extractor's error goes only to the log; the user sees Damaged.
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
    fail(DownloadTexts::Damaged, say("%1 pakette yok").arg(p->SetupFileName), false);
    return {};
}

// Starts one setup and waits for it while pumping events. Returns true when the setup was waited
// for to its end, or could not start at all (only logged). Returns false when the run ended: a
// cancel, a destroyed runner, or a setup left running.
bool TDownloadRunner::runSetup(const QString& file, const QString& parameters) {
    if (cancelled_) {
        return endCancelled(say("kullanıcı iptal etti; kurulum başlatılmadı"));
    }
    setupStarted_ = true;
    // Reset so a setup that does not start, or is not waited for, reports -1 rather than an
    // earlier run's exit code.
    out_.SetupExitCode = -1;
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
    // In each slice the callback asks SetupWaitAllowed first. notAllowed records a refusal, to
    // tell the time limit's stop apart from a wait ended by the pump. Once the runner is gone,
    // only the pump decides.
    const qorvel::os::RunResult result = qorvel::os::runAndWait(request, [&] {
        notAllowed = alive && s_.SetupWaitAllowed && !s_.SetupWaitAllowed();
        return !notAllowed && qorvel::PumpEvents();
    });
    // A setup left running keeps the machine's run lock busy until it ends.
    if (result.abandoned)
        TRunLock::NoteSetupLeftRunning(result.pid);
    if (!alive) {
        return false;
    }
    if (result.abandoned)
        out_.SetupLeftRunning = true;
    // A stop through SetupWaitAllowed fails with a message naming the file. Otherwise the pump
    // ended the wait: the log records it and the run ends with Error and no message.
    if (result.abandoned && notAllowed) {
        return fail(DownloadTexts::SetupLeftRunning, file);
    }
    // A setup that could not start does not end the run here; setupApplied later finds the offered
    // version missing and shows "-" as the exit code.
    if (!result.started) {
        log(say("kurulum \"%1\" %2: başlatılamadı: %3")
                .arg(file, parameters, QString::fromStdString(result.error)));
    } else if (result.abandoned) {
        log(say("kurulum \"%1\" %2: çalışır durumda bırakıldı, program kapanıyor")
                .arg(file, parameters));
        out_.Error = true;
        finishRun();
        return false;
    } else {
        out_.SetupExitCode = static_cast<int>(result.exitCode);
        log(say("kurulum \"%1\" %2: çıkış kodu %3").arg(file, parameters).arg(result.exitCode));
    }
    return true;
}

bool TDownloadRunner::upgradeStep(const QString& setupFile) {
    TInstallerObject* p = s_.InstallerObject;
    // Reads the state the first setup left. Only a product with an install folder, that is neither
    // the installer nor the Control Panel, and whose earlier folder was just copied, runs its
    // setup again with the second command line.
    p->GetInstalledVersion();
    if (p->InstalledPath.isEmpty() || IsInstallerCode(p->ProgramKodu) ||
        IsControlPanelCode(p->ProgramKodu) || !UpgradeFromOldVersion()) {
        return true;
    }
    log(say("%1, %2 içine kopyalandı").arg(p->OldVersionPath, p->InstalledPath));
    return runSetup(setupFile, SecondSetupLine({.ControlPanelPackage = controlPanel_,
                                                .Installed = installedBefore_,
                                                .Drive = s_.Drive,
                                                .Quick = quick(),
                                                .DbServer = DbServerInstalled()}));
}

bool TDownloadRunner::UpgradeFromOldVersion() {
    TInstallerObject* p = s_.InstallerObject;
    if (p->OldVersionPath.isEmpty() || !FolderExists(p->OldVersionPath)) {
        return false;
    }
    // InstalledPath is taken to end with a delimiter: the marker name is appended directly, and
    // withoutTrailingDelimiter strips the delimiter before the parent is taken.
    const QString marker = p->InstalledPath + QStringLiteral("upgraded.txt");
    if (QFileInfo::exists(marker)) {
        return false;
    }
    step(TRunStep::Copying);
    const QString newFolder = withoutTrailingDelimiter(p->InstalledPath);
    const QString parent = QFileInfo(newFolder).path();
    // The old folder is copied into the parent of the new folder. The marker is then written, so
    // later runs skip the copy.
    qorvel::os::copyFolderInto(ToPath(withoutTrailingDelimiter(p->OldVersionPath)), ToPath(parent));
    const QString text = QStringLiteral("Bu program ") +
                         QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")) +
                         QStringLiteral(" tarihinde ") + p->OldVersionPath +
                         QStringLiteral(" dizininden upgrade edilmiştir. Bu dosyayı silmeyiniz.");
    qorvel::os::writeAnsiTextFile(ToPath(marker), text.toStdString());
    return true;
}

void TDownloadRunner::refreshRow() {
    TInstallerObject* p = s_.InstallerObject;
    p->GetInstalledVersion();
    // A setup that left the registry unreadable must not look like a finished run with
    // nothing installed.
    const QString registryError = p->RegistryError;
    p->GetWebVersion(s_.Versions);
    log(say("yüklü sürüm artık %1")
            .arg(p->InstalledVersion.isEmpty() ? say("(yok)") : p->InstalledVersion));
    QPointer<TDownloadRunner> alive(this);
    emit RowRefreshed();
    // Each later step checks alive, because a RowRefreshed handler may destroy the runner. An
    // unreadable registry fails the run before the version check, which would otherwise report the
    // product as not installed.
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
    const TInstallerObject* p = s_.InstallerObject;
    // With exit code 0, installed version 1.2 and offered version 1.3, a rejected check gives the
    // detail 0, 1.2 and 1.3. A setup that never started shows "-", and a product not installed
    // shows the NotInstalled text.
    if (p->Installed && InstalledVersionUpToDate(p->InstalledVersion, offeredVersion_)) {
        return true;
    }
    out_.SetupNotApplied = true;
    fail(
        DownloadTexts::SetupNotApplied,
        say(DownloadTexts::SetupNotAppliedDetail)
            .arg(out_.SetupExitCode < 0 ? QStringLiteral("-") : QString::number(out_.SetupExitCode),
                 p->Installed && !p->InstalledVersion.isEmpty() ? p->InstalledVersion
                                                                : say(DownloadTexts::NotInstalled),
                 offeredVersion_));
    return false;
}
