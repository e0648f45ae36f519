// The run's look-ahead: the next product's package comes in while the product before it is
// set up. It runs inside the setup's wait (the event loop turns there), touches only its own
// part file, and hands its runner over at its product's turn.
#include "installer/ProcessingRunAhead.h"

#include <QFileInfo>
#include <QPointer>
#include <filesystem>

#include "installer/Genel.h"
#include "installer/InstallerClasses.h"
#include "installer/RunLog.h"
#include "platform/HttpCli.h"
#include "platform/PathText.h"

namespace {

qint64 fileSystemSpace(const QString& folder) {
    std::error_code ec;
    const std::filesystem::space_info info = std::filesystem::space(qorvel::ToPath(folder), ec);
    return ec ? -1 : static_cast<qint64>(info.available);
}

}  // namespace

void TProcessingRun::planAhead(TInstallerObject* next) {
    aheadWait_.stop();
    ahead_.reset();
    // The installer's own package is never fetched ahead: the setup it would follow may fail.
    if (!plan_->Policy.LookAhead || plan_->DownloadOnly || next == nullptr ||
        IsInstallerCode(next->ProgramKodu))
        return;
    ahead_ = std::make_unique<TAhead>();
    ahead_->Product = next;
}

void TProcessingRun::startAhead() {
    // Only while the product before it is being set up: never beside another transfer.
    if (!ahead_ || Stopping() || !runner_ || !runner_->SetupStarted())
        return;
    TAhead& a = *ahead_;
    TInstallerObject* p = a.Product;
    const auto freeSpace = [this] {
        return settings_.FreeSpace ? settings_.FreeSpace(TempFolder())
                                   : fileSystemSpace(TempFolder());
    };
    if (a.State == TAhead::TState::Waiting) {
        const qint64 free = freeSpace();
        if (free >= 0 && free - a.Needed < 2 * a.Length)
            return;
        aheadWait_.stop();
        RunLog::Append(p->ProgramKodu,
                       say("önceden aktarım yeniden başlıyor: %1 bayt boş").arg(free));
    } else if (a.State != TAhead::TState::Planned) {
        return;
    }
    a.Runner = makeRunner(p, !a.Counted);
    a.Runner->HoldPackage = true;
    a.Counted = true;
    a.SpaceShort = false;
    a.Text.clear();
    a.Detail.clear();
    TDownloadRunner* runner = a.Runner.get();
    connect(runner, &TDownloadRunner::ProgressChanged, this,
            [this, p](int percent) { emit AheadChanged(p, TAheadState::Transferring, percent); });
    connect(runner, &TDownloadRunner::MessageRequested, this,
            [&a](const QString& text, const QString& detail) {
                a.Text = text;
                a.Detail = detail;
            });
    // Room for the package and twice its size after it, or it waits.
    connect(
        runner, &TDownloadRunner::DocBegin, this, [this, &a, runner, p, freeSpace](qint64 length) {
            if (length <= 0)
                return;
            const qint64 needed = length - runner->KeptBytes();
            const qint64 free = freeSpace();
            if (free < 0 || free - needed >= 2 * length)
                return;
            a.SpaceShort = true;
            a.Needed = needed;
            a.Length = length;
            RunLog::Append(p->ProgramKodu, say("önceden aktarım bekliyor: %1 bayt boş, %2 bayt "
                                               "gelecek, paketin %3 baytının iki katı boş kalmalı")
                                               .arg(free)
                                               .arg(needed)
                                               .arg(length));
            runner->HttpCliDownload->Abort();
        });
    a.State = TAhead::TState::Transferring;
    emit AheadChanged(p, TAheadState::Transferring, 0);
    RunLog::Append(p->ProgramKodu, say("sırasından önce aktarım"));
    QPointer<TDownloadRunner> alive(runner);
    if (a.CancelAsked) {
        runner->Error = true;  // cancelled before a byte was asked for: nothing to take back
        runner->Cancelled = true;
    } else if (runner->Prepare()) {
        runner->Transfer();
    }
    if (!alive || ahead_.get() != &a)
        return;
    TAheadState shown;
    if (runner->PackageHeld) {
        a.State = TAhead::TState::Held;
        shown = TAheadState::Held;
    } else if (a.SpaceShort && !runner->Cancelled) {
        // Tried again when there is room; at its turn it comes in the ordinary way.
        a.State = TAhead::TState::Waiting;
        a.Runner.reset();
        aheadWait_.start();
        shown = TAheadState::Waiting;
    } else if (runner->Cancelled) {
        a.State = TAhead::TState::Cancelled;
        shown = TAheadState::Cancelled;
    } else {
        a.State = TAhead::TState::Failed;
        shown = TAheadState::Failed;
    }
    emit AheadChanged(p, shown, shown == TAheadState::Held ? 100 : 0);
}

bool TProcessingRun::aheadCancellable() const {
    return ahead_ && !ahead_->CancelAsked &&
           (ahead_->State == TAhead::TState::Transferring ||
            ahead_->State == TAhead::TState::Waiting);
}

void TProcessingRun::cancelAhead() {
    if (!ahead_)
        return;
    TAhead& a = *ahead_;
    if (a.State == TAhead::TState::Transferring) {
        a.CancelAsked = true;
        if (a.Runner && a.Runner->Cancellable())
            a.Runner->Cancel();  // its part goes, as a cancelled transfer's does
    } else if (a.State == TAhead::TState::Waiting) {
        aheadWait_.stop();
        a.CancelAsked = true;
        a.State = TAhead::TState::Cancelled;
        // A runner that did nothing stands for the cancelled product at its turn.
        a.Runner = makeRunner(a.Product, false);
        a.Runner->Error = true;
        a.Runner->Cancelled = true;
        RunLog::Append(a.Product->ProgramKodu, say("önceden aktarım beklerken iptal edildi"));
        emit AheadChanged(a.Product, TAheadState::Cancelled, 0);
    } else if (a.State == TAhead::TState::Planned) {
        ahead_.reset();  // nothing came in yet: nothing starts now
    }
}

void TProcessingRun::dropAhead(const QString& why) {
    aheadWait_.stop();
    if (!ahead_)
        return;
    TAhead& a = *ahead_;
    const QString code = a.Product->ProgramKodu;
    if (a.State == TAhead::TState::Held && a.Runner) {
        // A complete package is not a part the resume rules continue: it goes.
        a.Runner->DiscardHeld();
        RunLog::Append(code, say("önceden indirilen paket silindi: sırası gelmeden %1").arg(why));
    } else if (a.State == TAhead::TState::Failed && a.Runner &&
               QFileInfo::exists(a.Runner->ResumeRecordFile())) {
        RunLog::Append(
            code,
            say("önceden indirilen parça devam etmek için saklandı: sırası gelmeden %1").arg(why));
    }
    ahead_.reset();
}
