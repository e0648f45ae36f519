#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "installer/list/VersionList.h"
#include "installer/run/ResumeRecord.h"
#include "installer/site/ProxySetup.h"
#include "platform/HashPipe.h"
#include "platform/HttpCli.h"
#include "platform/Translate.h"

class THttpCli;
class TInstallerObject;

// The texts the runner shows, before translation.
namespace DownloadTexts {
inline constexpr char KontrolPanelFailed[] =
    "Kurulum dosyası Kontrol Panel den alınamadı. Yüklemek istediğiniz programın sunucu "
    "bilgisayarda yüklü olduğundan emin olunuz.";
inline constexpr char DownloadFailed[] =
    "Kurulum dosyası indirilemedi. Daha sonra tekrar deneyiniz.";
inline constexpr char Damaged[] =
    "Kur dosyası açılırken hata meydana geldi. Dosya bozulmuş olabilir.";
inline constexpr char HashMismatch[] =
    "İndirilen kurulum dosyası doğrulanamadı. Dosya bozuk ya da değiştirilmiş olabilir; "
    "kullanılmadı.";
inline constexpr char KontrolPanelOtherBuild[] =
    "Kontrol Panel'deki kurulum dosyası, sunucunun yayımladığından farklı bir sürüme ait; "
    "kullanılmadı. Önce Kontrol Panel'i güncelleyiniz.";
inline constexpr char UnsafeSetupName[] =
    "Sunucunun bildirdiği kurulum dosyası adı geçersiz. Bu program için işlem yapılmadı.";
inline constexpr char SetupFolderBusy[] =
    "Kurulum klasörü boşaltılamadı. Klasördeki dosyaları kullanan programları kapatıp tekrar "
    "deneyiniz.";
inline constexpr char CannotCreate[] = "Dosya oluşturulamadı.";
inline constexpr char CannotWrite[] = "İndirilen dosya diske yazılamadı.";
inline constexpr char DiskFull[] = "Diskte yer kalmadı; indirilen dosya yazılamadı.";
inline constexpr char FolderDetail[] = "Klasör: %1";
inline constexpr char HashDetail[] =
    "İndirilen dosyanın SHA-256 değeri %1, sürüm listesindeki değer %2.";
inline constexpr char SetupNotApplied[] =
    "Kurulum programı bitti, ancak program sunulan sürüme geçmedi.";
inline constexpr char SetupNotAppliedDetail[] =
    "Kurulum programının çıkış kodu: %1. Kurulu sürüm: %2. Sunulan sürüm: %3.";
inline constexpr char NotInstalled[] = "Yüklü Değil";
inline constexpr char Downloaded[] = "İndirildi";
inline constexpr char SetupLeftRunning[] =
    "Kurulum programının bitmesi beklenmedi; program çalışır durumda bırakıldı.";
// The steps of a run, as the download window names them.
inline constexpr char StepPreparing[] = "Hazırlanıyor";
inline constexpr char StepDownloading[] = "İndiriliyor";
inline constexpr char StepUnpacking[] = "Kurulum dosyası açılıyor";
inline constexpr char StepSetup[] = "Kurulum programının bitmesi bekleniyor";
inline constexpr char StepCopying[] = "Önceki sürümün verileri kopyalanıyor";
inline constexpr char RegistryUnreadable[] =
    "Kayıt defteri okunamadı; kurulu sürümler gösterilemiyor.";
}  // namespace DownloadTexts

enum class TRunStep { Preparing, Downloading, Unpacking, Setup, Copying };

// What one runner is given: the product, where its package goes and how it is fetched.
struct TRunnerSettings {
    TInstallerObject* InstallerObject = nullptr;  // not owned
    bool OnlyDownload = false;
    QString DownloadDirectory;
    // Download-only: the file's name in DownloadDirectory, as a mirror keeps it; empty: the
    // product's name and version.
    QString DownloadFileName;
    QString WebAddress;  // the web server's base address, no trailing "/"
    QString Drive;       // the settings value "SURUCU"
    // Signing keys are configured: the signed list vouches for every package, none goes
    // unchecked.
    bool KeysConfigured = false;
    TProxyConfig Proxy;  // the route of both requests
    // The version list of this list load, held in memory: the published hashes come from
    // it, never from a "version.txt" that may be stale or could not be written.
    TVersionList Versions;
    std::function<bool()> QuickInstall;        // the quick-install box, read when a line is built
    std::function<std::uint32_t()> TickCount;  // the system tick count; none: the system's
    // Translates the reasons put under a failure message (address, status); none: as they are.
    TTranslate TranslateText;
    // Asked between the slices of a setup's wait; false leaves the setup running and fails
    // the product (an unattended run's time limit or stop). None: wait to the end.
    std::function<bool()> SetupWaitAllowed;
    // False when this run already told the download counter of the product (a retry).
    bool CountDownload = true;
    // A mirror to take the package from (an http(s):// address or a folder; the settings'
    // unless changed): the package must have a published hash, the counter is not told, and
    // one the mirror lacks or cannot give comes from DownloadAdres unless MirrorOnly. Empty:
    // the maker's server only.
    QString MirrorSource;
    bool MirrorOnly = false;
    // A transfer ahead of its product's turn: it touches no shared file (the temporary zip,
    // the setup folder) and stops once the package is checked, held in its part file until
    // Install is called; a failure ends it as any other (Error, message, Done).
    bool HoldPackage = false;
    // No package without a published hash, keys or none (a mirror keeps only what its
    // clients can check).
    bool PublishedHashRequired = false;
    // The package's transfer gives up after this much silence; 0: the client's default (60 s).
    int SilenceLimitMs = 0;
    // A transfer slower than MinSpeed bytes a second over the window fails; 0: no floor.
    int MinSpeed = 0;
    int MinSpeedWindowMs = 60000;
    // The counter's request: nobody waits on its answer, so one that does not come soon is left.
    static constexpr int DefaultCounterSilenceLimitMs = 5000;
    int CounterSilenceLimitMs = DefaultCounterSilenceLimitMs;
};

// How one runner ended.
struct TRunnerOutcome {
    bool Error = false;
    bool UpdateInstaller = false;
    bool Cancelled = false;  // the user's cancel (Error too); no setup started after it
    // A setup ran but the product does not show the version offered (Error too). The window
    // shows no message for it; its run summary lists the product as not done.
    bool SetupNotApplied = false;
    bool PackageHeld = false;  // HoldPackage: the checked package waits in PartFile()
    // A setup was not waited for to its end: it may still use the setup folder and its
    // package, so nothing of this run may start another setup or empty them.
    bool SetupLeftRunning = false;
    int SetupExitCode = -1;   // of the last setup run; -1 when none ran or it was not waited for
    bool FromMirror = false;  // the package on disk came from the mirror
    // Why the package's request failed, when it did: a proxy that refused its credentials is
    // not asked again.
    THttpFailure TransferFailure = THttpFailure::None;
};

// Carries one product through download, unpacking and setup without any window: the
// download counter, the choice of source and target, the transfer with throttled progress
// and the package's SHA-256, unpacking, the setup runs, the copy of an earlier generation's
// folder and the refresh of the product's state. A window (TDownloadF) or a command-line
// run drives it and follows it through its signals; it takes its settings once and gives
// its outcome back.
//
// Every wait (HTTP, unpacking, a running setup) keeps the Qt event loop running, so the
// runner may be destroyed by an event handler meanwhile; it then stops without touching
// itself again.
class TDownloadRunner : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(TDownloadRunner)

public:
    explicit TDownloadRunner(TRunnerSettings settings, QObject* owner = nullptr);
    ~TDownloadRunner() override;

    const TRunnerSettings& Settings() const { return s_; }
    const TRunnerOutcome& Outcome() const { return out_; }
    TInstallerObject* InstallerObject() const { return s_.InstallerObject; }
    // The clients of the package's and the counter's requests (owned), to watch them.
    THttpCli* DownloadClient() const { return download_; }
    THttpCli* CounterClient() const { return counter_; }
    static constexpr int CounterSilenceLimitMs = TRunnerSettings::DefaultCounterSilenceLimitMs;

    // The first show: labels come from the product; the download counter is told, the
    // source and the target are chosen and the target is created. False when the run has
    // already ended (Error set, Done emitted).
    bool Prepare();
    // The transfer and everything after it; ends with Done. Runs once.
    void Transfer();
    // Prepare, then Transfer: a run without a window.
    void Run();
    // A held package's turn: its rename to the target and everything after it; ends with Done.
    void Install();
    // A held package that will not be installed: its part goes.
    void DiscardHeld();

    // True while a request runs (the counter's or the package's): as the transfer, one of the times
    // Cancel acts.
    bool Transferring() const;
    // True while the transfer or the unpacking runs: the only times Cancel acts.
    bool Cancellable() const;
    // Stops the transfer or the unpacking as the user's cancel: Error, and no further
    // message; an unpacking takes back every file it wrote.
    void Cancel();
    // Breaks the package's transfer off as a failed one (not the user's cancel).
    void AbortTransfer();

    QString RequestAddress() const { return requestAddress_; }
    QString TargetFile() const { return target_; }
    // What receives the body until it is complete and checked: a name of the product's own
    // in TempFolder() (outside the setup folder an unpack empties), beside the target in
    // download-only mode.
    QString PartFile() const { return partFile_; }
    // Beside the ".part" file, written when a body starts: what the next run needs to ask
    // only for the rest.
    QString ResumeRecordFile() const { return partFile_ + QStringLiteral(".resume"); }
    // The bytes a continued transfer kept from before; 0 for a transfer from the start. Known
    // from DocBegin on: speed and time left count only what arrives after them.
    qint64 KeptBytes() const { return base_; }
    bool ControlPanelPackage() const { return controlPanel_; }
    // A setup of this run was started (it may have ended since).
    bool SetupStarted() const { return setupStarted_; }
    bool HashChecked() const { return !expectedHash_.isEmpty(); }

    static QString SetupFolder();  // TempFolder() + "setup" + delimiter
    static QString ZipFile();      // TempFolder() + "temp.zip"

    // Copies the earlier generation's folder into the new one once, marked by
    // "upgraded.txt". True when the copy was made (the setup then runs a second time).
    bool UpgradeFromOldVersion();

signals:
    void DocBegin(qint64 contentLength);
    // At most one per 200 ms; percent is negative when no length was announced.
    void ProgressChanged(int percent, qint64 received, qint64 total);
    // The body is complete: `received` bytes in all, a continued file's kept bytes included.
    void DocEnd(qint64 received);
    // A new step began; `text` is one of the DownloadTexts Step texts (translate it).
    // `cancellable`: whether Cancel acts during it (a running setup cannot be stopped).
    void StepChanged(TRunStep step, const QString& text, bool cancellable);
    void UnpackStarted();
    void LinkChanged(const QString& address);
    // A message for the user: `text` is one of DownloadTexts (translate it), `detail` names
    // the file or the reason and is shown as it stands (may be empty).
    void MessageRequested(const QString& text, const QString& detail);
    // Download-only: the package is saved; a row shows it as DownloadTexts::Downloaded.
    void RowDownloaded();
    // The product's installed version and state were read again after its setup (the
    // product's own WebVersionDecided has told the row).
    void RowRefreshed();
    void Done();  // every end; the window closes

private:
    // Error, the message, Done. A detail not for the user goes to the run log only.
    bool fail(const char* text, const QString& detail, bool detailForUser = true);
    QString say(const char* text) const;  // a text of its own, translated
    // The user's cancel took effect: what the transfer left goes, nothing further runs.
    bool endCancelled(const QString& why);
    // One request and what follows from its end; true when the whole body is on disk.
    bool fetch();
    // The package is on disk and checked: rename, unpack, setup.
    bool install();
    // The mirror's package instead of the maker's, when one is set; false when the run ended.
    bool chooseMirror();
    // A package of a mirror folder copied into the part file, hashed on the way.
    bool copyFromFolder();
    // The mirror could not give the package: the maker's address from here on.
    bool leaveMirror(const QString& why);
    // The mirror's package failed its hash check: the maker's address from here on, as for a
    // package the mirror lacks; with MirrorOnly the run ends. False when the run ended.
    bool leaveDamagedMirror(const QByteArray& actual);
    // Writes the record of what the ".part" holds; false when it cannot be written.
    bool writeRecord();
    void discardPart();
    void finishRun();
    bool chooseTarget();
    bool openTarget();
    // Continues the ".part" of an earlier run when its record still fits; false otherwise.
    bool openKeptPart();
    bool createPart();
    // The body of a response starts: append to the kept bytes, take the whole, or refuse.
    void onBodyBegins(THttpCli* cli);
    // Starts hashing the kept bytes; false when they cannot be read.
    bool hashKeptBytes();
    // After a broken transfer: keeps the ".part" with its record when it can be continued.
    bool keepPart(qint64 bytesOnDisk);
    // The failure of a transfer that did not bring the whole body.
    void failTransfer(bool writeFailed, const QString& writeReason, bool diskFull,
                      const char* ownReason);
    // After a setup: "done" only when the product now shows the version offered.
    bool setupApplied();
    // The setup file this run wrote (the package itself, or found among the unpacked files);
    // empty when the run has ended.
    QString unpackSetup();
    bool runSetup(const QString& file, const QString& parameters);
    bool upgradeStep(const QString& setupFile);
    void refreshRow();
    bool quick() const;
    void log(const QString& text) const;
    void step(TRunStep step);

    TRunnerSettings s_;
    TRunnerOutcome out_;
    THttpCli* download_ = nullptr;  // owned
    THttpCli* counter_ = nullptr;   // owned
    std::uint32_t lastProgress_ = 0;
    QString requestAddress_;
    QString target_;    // final name
    QString partFile_;  // what receives the body until it is complete and checked
    bool controlPanel_ = false;
    bool installedBefore_ = false;  // decides the folder switch of both runs
    bool transferStarted_ = false;
    bool unpacking_ = false;
    bool unpackCancelled_ = false;
    bool done_ = false;
    std::unique_ptr<QFile> file_;
    std::optional<TResumeRecord> resume_;   // the kept part this request continues
    std::optional<TResumeRecord> current_;  // what the ".part" holds, once a body arrives
    qint64 base_ = 0;                       // bytes kept before this response's body
    bool appending_ = false;
    bool restartFromZero_ = false;  // the answer refused the resume: ask for the whole file
    QString restartReason_;
    qint64 announcedTotal_ = -1;  // the whole file's length the final answer announced
    bool cancelled_ = false;
    bool setupStarted_ = false;  // from here on nothing can be cancelled
    QString offeredVersion_;     // what the list offered when the run began
    qorvel::HashPipe hash_;
    QByteArray expectedHash_;
    QString mirrorAddress_;  // the package on the mirror, while it is the one asked for
    bool mirrorMissed_ = false;
    bool copying_ = false;  // a mirror folder's package is being copied
};
