/*
 * Runs a plan of products one after another, each through its own TDownloadRunner, under a run
 * lock that allows one run per machine. While one product's setup runs, the next product's package
 * can be fetched ahead (TAhead) and handed over at that product's turn. Stops and cancels are
 * polled from timers and nested event loops, so signals keep flowing during waits. A failed
 * transfer is retried with a growing wait. The run ends when every product is done, when a setup
 * is left running, when the installer's own setup starts, or when the policy or a stop request
 * ends it.
 */
#include "installer/ProcessingRun.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

#include "installer/Genel.h"
#include "installer/InstallerClasses.h"
#include "installer/ProcessingRunAhead.h"
#include "installer/RunLock.h"
#include "installer/RunLog.h"
#include "installer/SelfUpdate.h"
#include "platform/HttpCli.h"

// True if any record ended Failed; records the loop never reached keep the result a TProductRecord
// starts with.
bool TRunOutcome::AnyFailed() const {
    return std::any_of(Records.begin(), Records.end(),
                       [](const TProductRecord& r) { return r.Result == TProductResult::Failed; });
}

bool TRunOutcome::AnyCancelled() const {
    return std::any_of(Records.begin(), Records.end(), [](const TProductRecord& r) {
        return r.Result == TProductResult::Cancelled;
    });
}

namespace {

bool isInstaller(const TInstallerObject* p) {
    return IsInstallerCode(p->ProgramKodu);
}

// Only a transfer that did not complete is worth another try; a package that arrived and
// failed its check stays refused.
bool transferFailed(const QString& failedText) {
    return failedText == QString::fromUtf8(DownloadTexts::DownloadFailed) ||
           failedText == QString::fromUtf8(DownloadTexts::KontrolPanelFailed);
}

}  // namespace

TProcessingRun::TProcessingRun(TRunSettings settings, QObject* owner)
    : QObject(owner), settings_(std::move(settings)) {
    // Every 500 ms, while this timer runs, it tries to start the transfer ahead.
    aheadWait_.setInterval(500);
    connect(&aheadWait_, &QTimer::timeout, this, &TProcessingRun::startAhead);
}

TProcessingRun::~TProcessingRun() = default;

QString TProcessingRun::translated(const QString& text) const {
    return Translated(settings_.Translate, text);
}

QString TProcessingRun::say(const char* text) const {
    return translated(QString::fromUtf8(text));
}

// Combines this run's own flag with the host's request, so a stop from outside is seen by every
// poll (pause, the stop watch, the loop in Run).
bool TProcessingRun::Stopping() const {
    return stop_ || (settings_.Host.StopRequested && settings_.Host.StopRequested());
}

// Sets the flag first: a runner that cannot be cancelled right now, such as one in a setup, still
// stops at the next poll of Stopping.
void TProcessingRun::Stop() {
    stop_ = true;
    if (runner_ && runner_->Cancellable())
        runner_->Cancel();
    cancelAhead();
}

bool TProcessingRun::Cancellable() const {
    return (runner_ && runner_->Cancellable()) || aheadCancellable();
}

// Unlike Stop, this leaves stop_ unset, so only the current product ends cancelled.
void TProcessingRun::Cancel() {
    // During a setup only the transfer ahead can be cancelled: its product's turn then ends
    // as cancelled, and the policy decides whether the run goes on.
    if (aheadCancellable()) {
        cancelAhead();
        return;
    }
    if (!runner_)
        return;
    // A confirmed cancel counts even when the product failed meanwhile for another reason.
    cancelAsked_ = true;
    runner_->Cancel();
}

// With InstallerLast set, outside download-only runs, installer products move to the end and each
// group keeps its order. For example, [A, I, B] becomes [A, B, I]. This matters because starting
// the installer's setup ends the run (see Run).
QList<TInstallerObject*> TProcessingRun::RunOrder(const TRunPlan& plan) {
    if (!plan.Policy.InstallerLast || plan.DownloadOnly)
        return plan.Products;
    QList<TInstallerObject*> order;
    for (TInstallerObject* p : plan.Products)
        if (!isInstaller(p))
            order << p;
    for (TInstallerObject* p : plan.Products)
        if (isInstaller(p))
            order << p;
    return order;
}

// Waits in a nested event loop so signals and timers are still served. The tick is min(ms, 100):
// 30 ms ticks every 30 ms, 5000 ms every 100 ms. If the deadline has already expired or a stop is
// pending, the loop is skipped. Returns false when a stop was requested.
bool TProcessingRun::pause(int ms) {
    const QDeadlineTimer deadline(ms);
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(std::min(ms, 100));
    connect(&tick, &QTimer::timeout, &loop, [&] {
        if (deadline.hasExpired() || Stopping())
            loop.quit();
    });
    tick.start();
    if (!deadline.hasExpired() && !Stopping())
        loop.exec();
    return !Stopping();
}

// Each return from Run goes through here, so Finished is emitted exactly once per Run.
TRunOutcome TProcessingRun::finish(TRunOutcome outcome) {
    emit Finished(outcome);
    return outcome;
}

TRunOutcome TProcessingRun::Run(const TRunPlan& plan) {
    TRunOutcome outcome;
    const TRunHost& host = settings_.Host;
    // One processing run at a time on this machine, whichever program runs it.
    TRunLock ownLock;
    // A non-null settings_.Lock means the caller already holds the lock. Otherwise ownLock is
    // taken here and lives until Run returns.
    if (settings_.Lock == nullptr && !ownLock.TryLock()) {
        outcome.End = ownLock.HeldElsewhere() ? TRunEnd::Busy : TRunEnd::CannotLock;
        outcome.LockError = ownLock.ErrorString();
        if (host.Inform)
            host.Inform(
                say(ownLock.HeldElsewhere() ? RunLockTexts::Busy : RunLockTexts::CannotLock));
        return finish(outcome);
    }

    QString folder;
    // A download-only run needs a folder: the plan's own folder, or else the host's folder dialog.
    // No choice, or a folder that does not exist, returns before any record is made.
    if (plan.DownloadOnly) {
        std::optional<QString> chosen = plan.DownloadDirectory;
        if (chosen->isEmpty())
            chosen = host.SelectDirectory ? host.SelectDirectory(say(RunTexts::DownloadFolderTitle))
                                          : std::nullopt;
        if (!chosen || chosen->isEmpty() || !FolderExists(*chosen))
            return finish(outcome);  // NotStarted
        folder = *chosen;
    }

    const QList<TInstallerObject*> order = RunOrder(plan);
    for (TInstallerObject* p : order)
        outcome.Records << TProductRecord{p};
    if (order.isEmpty()) {
        outcome.End = TRunEnd::NothingToDo;
        if (host.Inform)
            host.Inform(say(RunTexts::NothingToDo));
        return finish(outcome);
    }

    // makeRunner reads plan_ and folder_; both point at this plan only while the loop runs and are
    // cleared at the end.
    plan_ = &plan;
    folder_ = folder;
    outcome.End = TRunEnd::Completed;
    for (int i = 0; i < order.size(); ++i) {
        if (Stopping())
            break;
        TInstallerObject* p = order[i];
        // What a transfer ahead left for this product; then the next one may come ahead.
        std::unique_ptr<TAhead> ahead;
        if (ahead_ && ahead_->Product == p)
            ahead = std::move(ahead_);
        // Plans the next product before this one runs, so its transfer can begin as soon as this
        // product's setup step starts.
        planAhead(i + 1 < order.size() ? order[i + 1] : nullptr);
        bool installerReady = false;
        // Records were created in the same order as order, so index i is this product's record.
        TProductRecord& record = outcome.Records[i];
        record = runProduct(p, plan, std::move(ahead), i + 1, int(order.size()), installerReady);
        emit ProductDone(record);
        if (record.SetupLeftRunning && !Stopping()) {
            // That setup may still read its folder and write the registry: no other setup
            // starts beside it, and nothing it may use is emptied or replaced.
            for (int j = i + 1; j < order.size(); ++j) {
                TProductRecord& skipped = outcome.Records[j];
                skipped.FailedText = QString::fromUtf8(RunTexts::NotReachedSetupRunning);
                skipped.Message = say(RunTexts::NotReachedSetupRunning);
                RunLog::Append(skipped.Product->ProgramKodu,
                               say("sıra gelmedi: %1 kurulumu hâlâ çalışıyor").arg(p->ProgramKodu));
            }
            outcome.End = TRunEnd::Stopped;
            break;
        }
        if (installerReady && !Stopping()) {
            // The new setup through the shell, not waited for: it replaces this program, whose
            // run ends here.
            if (host.InstallerSetupStarting)
                host.InstallerSetupStarting(p);
            StartInstallerSetup(*p, plan.Policy.QuickInstall);
            record.Result = TProductResult::Started;
            outcome.End = TRunEnd::InstallerStarted;
            emit InstallerSetupStarted(record);
            break;
        }
        // A cancelled product counts as failed here, so StopAtFirstError also ends the run after a
        // cancel.
        const bool failed =
            record.Result == TProductResult::Failed || record.Result == TProductResult::Cancelled;
        if (failed && plan.Policy.StopAtFirstError) {
            outcome.End = TRunEnd::Stopped;
            break;
        }
        if (failed && ahead_ && ahead_->State == TAhead::TState::Held)
            RunLog::Append(ahead_->Product->ProgramKodu,
                           say("önceden indirilen paket sırası için saklandı (%1 başarısız oldu, "
                               "işlem sürüyor)")
                               .arg(p->ProgramKodu));
    }
    // A stop during the run reports Interrupted, unless the installer's setup has already taken
    // over.
    if (Stopping() && outcome.End != TRunEnd::InstallerStarted)
        outcome.End = TRunEnd::Interrupted;
    // Discards any transfer ahead that is left, with the reason the run ended.
    dropAhead(outcome.End == TRunEnd::InstallerStarted
                  ? say("kurulum programının kendi kurulumu işlemi bitiriyor")
                  : say("işlem durdu"));
    plan_ = nullptr;
    return finish(outcome);
}

// count decides whether the download counter hears of this transfer. Run passes true only for a
// product's first attempt when no transfer ahead has already counted it.
std::unique_ptr<TDownloadRunner> TProcessingRun::makeRunner(TInstallerObject* p, bool count) const {
    const TRunPolicy& policy = plan_->Policy;
    auto runner = std::make_unique<TDownloadRunner>();
    runner->InstallerObject = p;
    runner->OnlyDownload = plan_->DownloadOnly;
    runner->DownloadDirectory = folder_;
    runner->WebAddress = settings_.WebAddress;
    runner->KeysConfigured = settings_.KeysConfigured;
    runner->Proxy = settings_.Proxy;
    runner->MirrorSource = settings_.Mirror;
    runner->MirrorOnly = settings_.MirrorOnly;
    runner->Drive = settings_.Drive;
    runner->Versions = settings_.Versions;
    runner->QuickInstall = [quick = policy.QuickInstall] { return quick; };
    runner->TranslateText = settings_.Translate;
    runner->CountDownload = count;  // the counter hears of a product once per run
    // A silence limit of zero or less keeps the download's own default; the speed window is
    // converted from seconds to milliseconds.
    if (policy.SilenceLimitSeconds > 0)
        runner->HttpCliDownload->SilenceLimitMs = policy.SilenceLimitSeconds * 1000;
    runner->HttpCliDownload->MinSpeed = policy.MinSpeed;
    runner->HttpCliDownload->MinSpeedWindowMs = policy.MinSpeedWindowSeconds * 1000;
    return runner;
}

TProductRecord TProcessingRun::runProduct(TInstallerObject* p, const TRunPlan& plan,
                                          std::unique_ptr<TAhead> ahead, int index, int count,
                                          bool& installerReady) {
    const TRunPolicy& policy = plan.Policy;
    TProductRecord record{p};
    // A transfer ahead is used only if it has ended (held, failed or cancelled). A planned or
    // still running one is ignored, and this product gets a fresh runner.
    const bool aheadEnded =
        ahead && ahead->Runner &&
        (ahead->State == TAhead::TState::Held || ahead->State == TAhead::TState::Failed ||
         ahead->State == TAhead::TState::Cancelled);
    for (int attempt = 0;; ++attempt) {
        record.Attempts = attempt + 1;
        cancelAsked_ = false;
        // Only the first attempt takes the runner from ahead; every retry builds a fresh runner
        // that is not counted.
        const bool fromAhead = attempt == 0 && aheadEnded;
        std::unique_ptr<TDownloadRunner> own =
            fromAhead ? std::move(ahead->Runner)
                      : makeRunner(p, attempt == 0 && !(ahead && ahead->Counted));
        TDownloadRunner& runner = *own;
        // Drops any connections this object made to the runner earlier, so the handlers below are
        // not attached twice.
        disconnect(&runner, nullptr, this, nullptr);
        runner_ = &runner;
        // There is no setup deadline until the Setup step begins; then it becomes
        // SetupTimeoutSeconds. For example, 600 gives 600000 ms.
        QDeadlineTimer setupDeadline(QDeadlineTimer::Forever);
        bool setupTimedOut = false;
        // The runner asks this while it waits for a setup. A false answer ends the wait, and
        // setupTimedOut records whether the deadline caused it.
        runner.SetupWaitAllowed = [&] {
            setupTimedOut = setupDeadline.hasExpired();
            return !setupTimedOut && !Stopping();
        };
        // failedText keeps the raw text for the retry decision; message holds the translated text
        // plus detail for display.
        QString failedText, message;
        connect(
            &runner, &TDownloadRunner::StepChanged, this,
            [&](TRunStep step, const QString& text, bool cancellable) {
                if (step == TRunStep::Setup && policy.SetupTimeoutSeconds > 0)
                    setupDeadline.setRemainingTime(qint64(policy.SetupTimeoutSeconds) * 1000);
                emit StepChanged(step, text, cancellable);
                // The next package comes in while this setup runs; started from the
                // event loop, so that the setup's wait goes on meanwhile.
                if (step == TRunStep::Setup && ahead_ && ahead_->State == TAhead::TState::Planned)
                    QTimer::singleShot(0, this, &TProcessingRun::startAhead);
            });
        connect(&runner, &TDownloadRunner::DocBegin, this,
                [&](qint64 length) { emit TransferBegins(length, runner.KeptBytes()); });
        connect(&runner, &TDownloadRunner::ProgressChanged, this, &TProcessingRun::ProgressChanged);
        connect(&runner, &TDownloadRunner::DocEnd, this, &TProcessingRun::TransferEnded);
        connect(&runner, &TDownloadRunner::LinkChanged, this, &TProcessingRun::LinkChanged);
        connect(&runner, &TDownloadRunner::RowRefreshed, this, [this, p] {
            p->SetChosen(false);
            emit ProductRefreshed(p);
        });
        connect(&runner, &TDownloadRunner::RowDownloaded, this, [this, p] {
            p->SetChosen(false);
            emit ProductDownloaded(p);
        });
        const auto onMessage = [&](const QString& text, const QString& detail) {
            failedText = text;
            message = translated(text);
            if (!detail.isEmpty())
                message += u'\n' + detail;
            // A setup that left the product as it was has no box of its own: the
            // run's summary lists the product as not done.
            if (!runner.SetupNotApplied && settings_.Host.ShowFailure)
                settings_.Host.ShowFailure(p, translated(text), detail);
        };
        connect(&runner, &TDownloadRunner::MessageRequested, this, onMessage);
        if (attempt == 0)
            emit ProductStarted(p, index, count);  // its runner is set up: Runner() shows it
        // A stop reaches a transfer or an unpacking as the user's cancel does.
        QTimer stopWatch;
        stopWatch.setInterval(100);
        connect(&stopWatch, &QTimer::timeout, this, [&runner, this] {
            if (!Stopping())
                return;
            if (runner.Cancellable())
                runner.Cancel();
            cancelAhead();
        });
        stopWatch.start();
        // A held package is installed at once, and a failed one is reported now. A cancelled one
        // counts as cancelled. Without a transfer ahead, the runner prepares and then transfers.
        if (fromAhead && ahead->State == TAhead::TState::Held) {
            runner.Install();
        } else if (fromAhead && ahead->State == TAhead::TState::Failed) {
            // Held back while the product before it was set up: reported at its own turn.
            RunLog::Append(p->ProgramKodu, say("önceden yapılan aktarım başarısız oldu"));
            onMessage(ahead->Text, ahead->Detail);
        } else if (fromAhead) {
            cancelAsked_ = true;  // the user's cancel reached it ahead of its turn
        } else if (runner.Prepare()) {
            if (policy.TransferDelayMs > 0)
                pause(policy.TransferDelayMs);  // a stop meanwhile cancels the transfer at once
            runner.Transfer();
        }
        stopWatch.stop();
        runner_ = nullptr;
        // On success the record is cleared of earlier attempts' messages. installerReady tells Run
        // to start the installer's own setup.
        if (!runner.Error) {
            record.Result = TProductResult::Done;
            record.Message.clear();
            record.FailedText.clear();
            installerReady = runner.UpdateInstaller;
            return record;
        }
        // Cancelled wins over Failed when either the runner or a confirmed cancel says so.
        record.Result =
            runner.Cancelled || cancelAsked_ ? TProductResult::Cancelled : TProductResult::Failed;
        record.Message = message;
        record.FailedText = failedText;
        record.SetupNotApplied = runner.SetupNotApplied;
        record.SetupTimedOut = setupTimedOut;
        record.SetupLeftRunning = runner.SetupLeftRunning;
        record.Stopped = Stopping();
        // Credentials a proxy refused are refused again: never asked in a loop.
        const bool retry = transferFailed(failedText) &&
                           runner.HttpCliDownload->Failure != THttpFailure::ProxyAuth;
        // Retries counts extra attempts, so a product gets at most Retries + 1 attempts.
        if (!retry || attempt >= policy.Retries || Stopping())
            return record;
        // The wait doubles with each attempt: attempt 0 waits RetryWaitSeconds × 2, attempt 1 × 4,
        // attempt 2 × 8. The factor stops growing at 2 << 8 = 512.
        const int wait = policy.RetryWaitSeconds * (2 << std::min(attempt, 8));
        // Passes the next attempt's 1-based number and the total number of attempts allowed.
        emit Retrying(record, attempt + 2, policy.Retries + 1, wait);
        // A stop during the wait ends this product with the record of the attempt that just
        // failed.
        if (!pause(wait * 1000))
            return record;
    }
}
