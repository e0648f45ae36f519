#include "installer/run/ProcessingRun.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "installer/base/Genel.h"
#include "installer/base/RunLog.h"
#include "installer/list/InstallerClasses.h"
#include "installer/run/ProcessingRunAhead.h"
#include "installer/run/RunLock.h"
#include "installer/run/SelfUpdate.h"
#include "platform/HttpCli.h"
#include "platform/PathText.h"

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

qint64 fileSystemSpace(const QString& folder) {
    std::error_code ec;
    const std::filesystem::space_info info = std::filesystem::space(qorvel::ToPath(folder), ec);
    return ec ? -1 : static_cast<qint64>(info.available);
}

}  // namespace

TProcessingRun::TProcessingRun(TRunSettings settings, QObject* owner)
    : QObject(owner), settings_(std::move(settings)) {}

TProcessingRun::~TProcessingRun() = default;

QString TProcessingRun::translated(const QString& text) const {
    return Translated(settings_.Translate, text);
}

QString TProcessingRun::say(const char* text) const {
    return translated(QString::fromUtf8(text));
}

bool TProcessingRun::Stopping() const {
    return stop_ || (settings_.Host.StopRequested && settings_.Host.StopRequested());
}

void TProcessingRun::Stop() {
    stop_ = true;
    if (runner_ && runner_->Cancellable())
        runner_->Cancel();
    cancelLookAhead();
}

bool TProcessingRun::Cancellable() const {
    return (runner_ && runner_->Cancellable()) || lookAheadCancellable();
}

void TProcessingRun::Cancel() {
    // During a setup only the transfer ahead can be cancelled: its product's turn then ends
    // as cancelled, and the policy decides whether the run goes on.
    if (lookAheadCancellable()) {
        cancelLookAhead();
        return;
    }
    if (!runner_)
        return;
    // A confirmed cancel counts even when the product failed meanwhile for another reason.
    cancelAsked_ = true;
    runner_->Cancel();
}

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

TRunOutcome TProcessingRun::finish(TRunOutcome outcome) {
    emit Finished(outcome);
    return outcome;
}

TRunOutcome TProcessingRun::Run(const TRunPlan& plan) {
    TRunOutcome outcome;
    const TRunHost& host = settings_.Host;
    // One processing run at a time on this machine, whichever program runs it.
    TRunLock ownLock;
    if (settings_.Lock == nullptr && !ownLock.TryLock()) {
        outcome.End = ownLock.HeldElsewhere() ? TRunEnd::Busy : TRunEnd::CannotLock;
        outcome.LockError = ownLock.ErrorString();
        if (host.Inform)
            host.Inform(
                say(ownLock.HeldElsewhere() ? RunLockTexts::Busy : RunLockTexts::CannotLock));
        return finish(outcome);
    }

    QString folder;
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

    plan_ = &plan;
    folder_ = folder;
    outcome.End = TRunEnd::Completed;
    for (int i = 0; i < order.size(); ++i) {
        if (Stopping())
            break;
        TInstallerObject* p = order[i];
        // What a transfer ahead left for this product; then the next one may come ahead.
        std::unique_ptr<TLookAhead> ahead;
        if (lookAhead_ && lookAhead_->Product() == p)
            ahead = std::move(lookAhead_);
        planLookAhead(i + 1 < order.size() ? order[i + 1] : nullptr);
        bool installerReady = false;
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
        const bool failed =
            record.Result == TProductResult::Failed || record.Result == TProductResult::Cancelled;
        if (failed && plan.Policy.StopAtFirstError) {
            outcome.End = TRunEnd::Stopped;
            break;
        }
        if (failed && lookAhead_ && lookAhead_->State() == TLookAheadState::Held)
            RunLog::Append(lookAhead_->Product()->ProgramKodu,
                           say("önceden indirilen paket sırası için saklandı (%1 başarısız oldu, "
                               "işlem sürüyor)")
                               .arg(p->ProgramKodu));
    }
    if (Stopping() && outcome.End != TRunEnd::InstallerStarted)
        outcome.End = TRunEnd::Interrupted;
    dropLookAhead(outcome.End == TRunEnd::InstallerStarted
                      ? say("kurulum programının kendi kurulumu işlemi bitiriyor")
                      : say("işlem durdu"));
    plan_ = nullptr;
    return finish(outcome);
}

TRunnerSettings TProcessingRun::runnerSettings(TInstallerObject* p, bool count) {
    const TRunPolicy& policy = plan_->Policy;
    TRunnerSettings runner;
    runner.InstallerObject = p;
    runner.OnlyDownload = plan_->DownloadOnly;
    runner.DownloadDirectory = folder_;
    if (plan_->DownloadOnly && settings_.DownloadFileName)
        runner.DownloadFileName = settings_.DownloadFileName(p);
    runner.WebAddress = settings_.WebAddress;
    runner.KeysConfigured = settings_.KeysConfigured;
    runner.PublishedHashRequired = settings_.PublishedHashRequired;
    runner.Proxy = settings_.Proxy;
    runner.MirrorSource = settings_.Mirror;
    runner.MirrorOnly = settings_.MirrorOnly;
    runner.Drive = settings_.Drive;
    runner.Versions = settings_.Versions;
    runner.QuickInstall = [quick = policy.QuickInstall] { return quick; };
    runner.TranslateText = settings_.Translate;
    runner.CountDownload = count;  // the counter hears of a product once per run
    // Read at the product's own setup, whichever runner brought its package.
    runner.SetupWaitAllowed = [this] {
        setupTimedOut_ = setupDeadline_.hasExpired();
        return !setupTimedOut_ && !Stopping();
    };
    runner.SilenceLimitMs = policy.SilenceLimitSeconds * 1000;
    runner.MinSpeed = policy.MinSpeed;
    runner.MinSpeedWindowMs = policy.MinSpeedWindowSeconds * 1000;
    return runner;
}

TProductRecord TProcessingRun::runProduct(TInstallerObject* p, const TRunPlan& plan,
                                          std::unique_ptr<TLookAhead> ahead, int index, int count,
                                          bool& installerReady) {
    const TRunPolicy& policy = plan.Policy;
    TProductRecord record{p};
    const bool aheadEnded = ahead && ahead->Ended();
    const TLookAheadState aheadState = ahead ? ahead->State() : TLookAheadState::Planned;
    // Its turn: a look-ahead still waiting for room stops, one that ended hands its runner over.
    std::unique_ptr<TDownloadRunner> handed = ahead ? ahead->TakeRunner() : nullptr;
    for (int attempt = 0;; ++attempt) {
        record.Attempts = attempt + 1;
        cancelAsked_ = false;
        const bool fromAhead = attempt == 0 && aheadEnded;
        std::unique_ptr<TDownloadRunner> own = fromAhead ? std::move(handed) : nullptr;
        // A look-ahead cancelled before it had a runner: one that does nothing stands for it.
        if (!own)
            own = std::make_unique<TDownloadRunner>(
                runnerSettings(p, attempt == 0 && !(ahead && ahead->Counted())));
        TDownloadRunner& runner = *own;
        disconnect(&runner, nullptr, this, nullptr);
        runner_ = &runner;
        setupDeadline_ = QDeadlineTimer(QDeadlineTimer::Forever);
        setupTimedOut_ = false;
        QString failedText, message;
        connect(&runner, &TDownloadRunner::StepChanged, this,
                [&](TRunStep step, const QString& text, bool cancellable) {
                    if (step == TRunStep::Setup && policy.SetupTimeoutSeconds > 0)
                        setupDeadline_.setRemainingTime(qint64(policy.SetupTimeoutSeconds) * 1000);
                    emit StepChanged(step, text, cancellable);
                    // The next package comes in while this setup runs; started from the
                    // event loop, so that the setup's wait goes on meanwhile.
                    if (step == TRunStep::Setup && lookAhead_ &&
                        lookAhead_->State() == TLookAheadState::Planned)
                        QTimer::singleShot(0, lookAhead_.get(), &TLookAhead::Start);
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
            if (!runner.Outcome().SetupNotApplied && settings_.Host.ShowFailure)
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
            cancelLookAhead();
        });
        stopWatch.start();
        if (fromAhead && aheadState == TLookAheadState::Held) {
            runner.Install();
        } else if (fromAhead && aheadState == TLookAheadState::Failed) {
            // Held back while the product before it was set up: reported at its own turn.
            RunLog::Append(p->ProgramKodu, say("önceden yapılan aktarım başarısız oldu"));
            onMessage(ahead->FailureText(), ahead->FailureDetail());
        } else if (fromAhead) {
            cancelAsked_ = true;  // the user's cancel reached it ahead of its turn
        } else if (runner.Prepare()) {
            if (policy.TransferDelayMs > 0)
                pause(policy.TransferDelayMs);  // a stop meanwhile cancels the transfer at once
            runner.Transfer();
        }
        stopWatch.stop();
        runner_ = nullptr;
        const TRunnerOutcome& result = runner.Outcome();
        // A look-ahead cancelled before its turn ran nothing here: its product ends cancelled.
        const bool cancelledAhead = fromAhead && aheadState == TLookAheadState::Cancelled;
        if (!result.Error && !cancelledAhead) {
            record.Result = TProductResult::Done;
            record.Message.clear();
            record.FailedText.clear();
            installerReady = result.UpdateInstaller;
            return record;
        }
        record.Result =
            result.Cancelled || cancelAsked_ ? TProductResult::Cancelled : TProductResult::Failed;
        record.Message = message;
        record.FailedText = failedText;
        record.SetupNotApplied = result.SetupNotApplied;
        record.SetupTimedOut = setupTimedOut_;
        record.SetupLeftRunning = result.SetupLeftRunning;
        record.Stopped = Stopping();
        // Credentials a proxy refused are refused again: never asked in a loop.
        const bool retry =
            transferFailed(failedText) && result.TransferFailure != THttpFailure::ProxyAuth;
        if (!retry || attempt >= policy.Retries || Stopping())
            return record;
        const int wait = policy.RetryWaitSeconds * (2 << std::min(attempt, 8));
        emit Retrying(record, attempt + 2, policy.Retries + 1, wait);
        if (!pause(wait * 1000))
            return record;
    }
}

void TProcessingRun::planLookAhead(TInstallerObject* next) {
    lookAhead_.reset();
    // The installer's own package is never fetched ahead: the setup it would follow may fail.
    if (!plan_->Policy.LookAhead || plan_->DownloadOnly || next == nullptr || isInstaller(next))
        return;
    TLookAhead::TDeps deps;
    deps.RunnerSettings = [this](TInstallerObject* p, bool count) {
        return runnerSettings(p, count);
    };
    deps.MayStart = [this] { return !Stopping() && runner_ && runner_->SetupStarted(); };
    deps.FreeSpace = [this] {
        return settings_.FreeSpace ? settings_.FreeSpace(TempFolder())
                                   : fileSystemSpace(TempFolder());
    };
    lookAhead_ = std::make_unique<TLookAhead>(next, std::move(deps));
    connect(lookAhead_.get(), &TLookAhead::Changed, this, &TProcessingRun::LookAheadChanged);
}

bool TProcessingRun::lookAheadCancellable() const {
    return lookAhead_ && lookAhead_->Cancellable();
}

void TProcessingRun::cancelLookAhead() {
    if (!lookAhead_)
        return;
    if (lookAhead_->State() == TLookAheadState::Planned)
        lookAhead_.reset();  // nothing came in yet: nothing starts now
    else
        lookAhead_->Cancel();
}

void TProcessingRun::dropLookAhead(const QString& why) {
    if (lookAhead_)
        lookAhead_->Drop(why);
    lookAhead_.reset();
}
