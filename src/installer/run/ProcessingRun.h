#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "installer/list/VersionList.h"
#include "installer/run/DownloadRunner.h"
#include "installer/run/ProcessingRunAhead.h"
#include "installer/run/RunPlan.h"
#include "platform/Translate.h"

class TRunLock;

// The texts of the run itself, before translation.
namespace RunTexts {
inline constexpr char NothingToDo[] =
    "Yapılacak herhangi bir yükleme veya güncelleme işlemi bulunamadı.";
inline constexpr char DownloadFolderTitle[] = "İndirme Klasörü Seçiniz";
// The console's line while the next product's package comes in: its percent, written the
// Turkish way ("%23").
inline constexpr char NextPackage[] = "sonraki paket: %%1";
// A product the run did not start because an earlier product's setup still runs.
inline constexpr char NotReachedSetupRunning[] =
    "Önceki ürünün kurulum programı hâlâ çalıştığı için bu ürüne geçilmedi.";
inline constexpr char NextPackageWaiting[] = "sonraki paket: diskte yer bekleniyor";
// A run or a sync stopped by a signal or by its caller.
inline constexpr char Stopped[] = "İşlem durduruldu.";
// A transfer that did not complete, tried again.
inline constexpr char Retrying[] = "Tekrar deneniyor";
}  // namespace RunTexts

// What the run asks of the one who drives it. A window answers with its dialogs and message
// boxes; an unattended run leaves what it cannot answer empty.
struct TRunHost {
    // A notice of the run (nothing to do, the machine busy), translated.
    std::function<void(const QString& text)> Inform;
    // A product's failure while it runs: the message (translated) and its detail.
    std::function<void(TInstallerObject* product, const QString& text, const QString& detail)>
        ShowFailure;
    // The installer's own setup starts next and replaces this program.
    std::function<void(TInstallerObject* installer)> InstallerSetupStarting;
    // The download-only folder when the plan names none; nullopt when the user cancelled.
    std::function<std::optional<QString>(const QString& title)> SelectDirectory;
    // Polled while the run goes on: true ends it as soon as it can (a signal, a deadline).
    std::function<bool()> StopRequested;
};

// What a run takes besides its plan.
struct TRunSettings {
    QString WebAddress;                  // the web server's base address, no trailing "/"
    QString Drive;                       // the settings value "SURUCU"
    bool KeysConfigured = false;         // every package is held to the signed list
    bool PublishedHashRequired = false;  // a package the list gives no hash for is refused
    TProxyConfig Proxy;
    // The office mirror the packages come from first (settings.ini's Mirror=); empty: none.
    QString Mirror;
    bool MirrorOnly = false;
    // The list load's version list, held in memory: the published hashes come from it.
    TVersionList Versions;
    TTranslate Translate;  // none: texts as they are
    // The machine's run lock when the caller holds it already; none: the run takes it. A
    // mirror sync gives its mirror's own lock: the machine's stays free for its own updates.
    TRunLock* Lock = nullptr;
    // Download-only: the name of a product's file in the folder (a mirror keeps its own
    // names); none or empty: the product's name and version.
    std::function<QString(const TInstallerObject* product)> DownloadFileName;
    TRunHost Host;
    // The bytes free on the drive of a folder, -1 when unknown; none: the file system's.
    std::function<qint64(const QString& folder)> FreeSpace;
};

// One processing run: takes the machine's lock, carries the plan's products one by one
// through a TDownloadRunner in the plan's order and policy, starts the installer's own
// setup, and decides one outcome. The window and `qorvel-update` drive it alike and follow
// it through its signals; it never touches a widget.
class TProcessingRun : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(TProcessingRun)

public:
    explicit TProcessingRun(TRunSettings settings, QObject* owner = nullptr);
    ~TProcessingRun() override;

    // Runs the plan to its end (the event loop turns meanwhile); Finished carries the same.
    TRunOutcome Run(const TRunPlan& plan);

    // True while the product under way can be cancelled (its transfer or its unpacking).
    bool Cancellable() const;
    // The user's cancel of the product under way; the policy decides whether the run goes on.
    void Cancel();
    // Ends the run at its next check: the transfer under way is cancelled, a running setup
    // is left running, nothing further starts.
    void Stop();
    bool Stopping() const;

    // The runner of the product under way; null between products.
    TDownloadRunner* Runner() const { return runner_; }
    static QList<TInstallerObject*> RunOrder(const TRunPlan& plan);

signals:
    void ProductStarted(TInstallerObject* product, int index, int count);
    void StepChanged(TRunStep step, const QString& text, bool cancellable);
    // A body starts: its announced length and the bytes kept from an earlier run.
    void TransferBegins(qint64 contentLength, qint64 kept);
    void ProgressChanged(int percent, qint64 received, qint64 total);
    void TransferEnded(qint64 received);
    void LinkChanged(const QString& address);
    // The product's state was read again after its setup / its package was saved.
    void ProductRefreshed(TInstallerObject* product);
    void ProductDownloaded(TInstallerObject* product);
    // A transfer failed and is tried again after `waitSeconds`: attempt `attempt` of `attempts`.
    void Retrying(const TProductRecord& failed, int attempt, int attempts, int waitSeconds);
    void ProductDone(const TProductRecord& record);
    // The installer's own setup was started (after its product's ProductDone).
    void InstallerSetupStarted(const TProductRecord& record);
    void Finished(const TRunOutcome& outcome);
    // The next product's package while the product before it is set up (the policy's
    // LookAhead); never with TLookAheadState::Planned.
    void LookAheadChanged(TInstallerObject* product, TLookAheadState state, int percent);

private:
    TRunnerSettings runnerSettings(TInstallerObject* product, bool count);
    // The next product whose package may come ahead; none ends any earlier one.
    void planLookAhead(TInstallerObject* next);
    bool lookAheadCancellable() const;
    void cancelLookAhead();
    // The run ends before the product fetched ahead: what its package leaves, in the log.
    void dropLookAhead(const QString& why);

    // One product, tried again as the policy allows; `installerReady` when its package is the
    // installer's own, ready to be set up.
    TProductRecord runProduct(TInstallerObject* product, const TRunPlan& plan,
                              std::unique_ptr<TLookAhead> ahead, int index, int count,
                              bool& installerReady);
    // Waits while the event loop turns; false when the run was stopped meanwhile.
    bool pause(int ms);
    QString translated(const QString& text) const;
    QString say(const char* text) const;
    TRunOutcome finish(TRunOutcome outcome);

    TRunSettings settings_;
    const TRunPlan* plan_ = nullptr;  // during Run
    QString folder_;
    std::unique_ptr<TLookAhead> lookAhead_;
    QPointer<TDownloadRunner> runner_;
    // The setup time limit of the product under way, and whether it passed.
    QDeadlineTimer setupDeadline_{QDeadlineTimer::Forever};
    bool setupTimedOut_ = false;
    bool stop_ = false;
    bool cancelAsked_ = false;
};
