/*
 * Downloads one product's package ahead of its turn while the product before it is set up. Start
 * builds a TDownloadRunner from the TDeps settings with HoldPackage set, then maps the runner's
 * outcome onto a TLookAheadState. When the drive lacks room it waits, and a 500 ms timer calls
 * Start again. At the product's turn the run takes the runner with TakeRunner; if the run ends
 * first, Drop disposes of it.
 */
#include "installer/run/ProcessingRunAhead.h"

#include <QFileInfo>
#include <QPointer>

#include "installer/base/RunLog.h"
#include "installer/list/InstallerClasses.h"

TLookAhead::TLookAhead(TInstallerObject* product, TDeps deps, QObject* owner)
    : QObject(owner), product_(product), deps_(std::move(deps)) {
    // Each timeout calls Start, which returns at once unless MayStart allows it and the drive has
    // room again.
    wait_.setInterval(500);
    connect(&wait_, &QTimer::timeout, this, &TLookAhead::Start);
}

TLookAhead::~TLookAhead() = default;

bool TLookAhead::Ended() const {
    return state_ == TLookAheadState::Held || state_ == TLookAheadState::Failed ||
           state_ == TLookAheadState::Cancelled;
}

void TLookAhead::enter(TLookAheadState state, int percent) {
    state_ = state;
    emit Changed(product_, state, percent);
}

void TLookAhead::Start() {
    // Only while the product before it is being set up: never beside another transfer.
    if (deps_.MayStart && !deps_.MayStart())
        return;
    const auto freeSpace = [this] { return deps_.FreeSpace ? deps_.FreeSpace() : qint64(-1); };
    if (state_ == TLookAheadState::Waiting) {
        const qint64 free = freeSpace();
        // This is the same rule the DocBegin check applies. Example: a 100 MB package with 40 MB
        // kept needs 60 MB. With 250 MB free, 190 < 200 and it keeps waiting; with 260 MB free,
        // 200 is enough and it starts.
        if (free >= 0 && free - needed_ < 2 * length_)
            return;
        wait_.stop();
        RunLog::Append(product_->ProgramKodu, "önceden aktarım yeniden başlıyor: %1 bayt boş",
                       {QString::number(free)});
    } else if (state_ != TLookAheadState::Planned) {
        return;
    }
    // The counter hears of the product only at the first start, so a restart after waiting does
    // not count it twice.
    TRunnerSettings settings = deps_.RunnerSettings(product_, !counted_);
    settings.HoldPackage = true;
    runner_ = std::make_unique<TDownloadRunner>(std::move(settings));
    counted_ = true;
    spaceShort_ = false;
    text_.clear();
    detail_.clear();
    TDownloadRunner* runner = runner_.get();
    TInstallerObject* p = product_;
    connect(runner, &TDownloadRunner::ProgressChanged, this,
            [this, p](int percent) { emit Changed(p, TLookAheadState::Transferring, percent); });
    connect(runner, &TDownloadRunner::MessageRequested, this,
            [this](const QString& text, const QString& detail) {
                text_ = text;
                detail_ = detail;
            });
    // Room for the package and twice its size after it, or it waits.
    connect(runner, &TDownloadRunner::DocBegin, this, [this, runner, p, freeSpace](qint64 length) {
        if (length <= 0)
            return;
        const qint64 needed = length - runner->KeptBytes();
        const qint64 free = freeSpace();
        if (free < 0 || free - needed >= 2 * length)
            return;
        spaceShort_ = true;
        needed_ = needed;
        length_ = length;
        RunLog::Append(p->ProgramKodu,
                       "önceden aktarım bekliyor: %1 bayt boş, %2 bayt gelecek, paketin %3 "
                       "baytının iki katı boş kalmalı",
                       {QString::number(free), QString::number(needed), QString::number(length)});
        // The shortage is recorded before the abort, so that after Transfer returns, Start moves
        // to Waiting instead of Failed.
        runner->AbortTransfer();
    });
    enter(TLookAheadState::Transferring, 0);
    RunLog::Append(p->ProgramKodu, "sırasından önce aktarım");
    // enter has just emitted Changed, and a handler of that signal may already have called Cancel.
    if (cancelAsked_) {
        // Cancelled before a byte was asked for: nothing to take back.
        enter(TLookAheadState::Cancelled, 0);
        return;
    }
    // Prepare and Transfer turn the event loop. Meanwhile this object or the runner may be
    // destroyed, or TakeRunner or Drop may replace runner_; then nothing here is touched.
    QPointer<TLookAhead> self(this);
    QPointer<TDownloadRunner> alive(runner);
    if (runner->Prepare())
        runner->Transfer();
    if (!self || !alive || runner_.get() != runner)
        return;
    const TRunnerOutcome& outcome = runner->Outcome();
    // An abort for space leaves spaceShort_ set and leads to Waiting unless the outcome says
    // Cancelled. Any other package that was not held ends as Failed.
    if (outcome.PackageHeld) {
        enter(TLookAheadState::Held, 100);
    } else if (spaceShort_ && !outcome.Cancelled) {
        // Tried again when there is room; at its turn it comes in the ordinary way.
        runner_.reset();
        wait_.start();
        enter(TLookAheadState::Waiting, 0);
    } else if (outcome.Cancelled) {
        enter(TLookAheadState::Cancelled, 0);
    } else {
        enter(TLookAheadState::Failed, 0);
    }
}

bool TLookAhead::Cancellable() const {
    return !cancelAsked_ &&
           (state_ == TLookAheadState::Transferring || state_ == TLookAheadState::Waiting);
}

void TLookAhead::Cancel() {
    // A transferring look-ahead keeps its state here; Start enters Cancelled once it reads the
    // cancelled outcome. Planned and ended states ignore a cancel.
    if (state_ == TLookAheadState::Transferring) {
        cancelAsked_ = true;
        if (runner_ && runner_->Cancellable())
            runner_->Cancel();  // its part goes, as a cancelled transfer's does
    } else if (state_ == TLookAheadState::Waiting) {
        wait_.stop();
        cancelAsked_ = true;
        RunLog::Append(product_->ProgramKodu, "önceden aktarım beklerken iptal edildi");
        enter(TLookAheadState::Cancelled, 0);
    }
}

std::unique_ptr<TDownloadRunner> TLookAhead::TakeRunner() {
    // Stopping the timer and cutting the runner's connections keep a Waiting recheck, or the
    // lambdas that capture this, from reporting after the runner has moved on.
    wait_.stop();
    if (runner_)
        disconnect(runner_.get(), nullptr, this, nullptr);
    return std::move(runner_);
}

void TLookAhead::Drop(const QString& why) {
    wait_.stop();
    const QString code = product_->ProgramKodu;
    // A held package is discarded. A Failed part with a resume record beside it is only logged and
    // left for a later transfer to continue.
    if (state_ == TLookAheadState::Held && runner_) {
        // A complete package is not a part the resume rules continue: it goes.
        runner_->DiscardHeld();
        RunLog::Append(code, "önceden indirilen paket silindi: sırası gelmeden %1", {why});
    } else if (state_ == TLookAheadState::Failed && runner_ &&
               QFileInfo::exists(runner_->ResumeRecordFile())) {
        RunLog::Append(
            code, "önceden indirilen parça devam etmek için saklandı: sırası gelmeden %1", {why});
    }
    runner_.reset();
}
