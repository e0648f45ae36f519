/*
 * Ties a TProcessingRun to the main window. WindowRunPolicy fixes the run's rules.
 * ShowRunInDownloadWindows opens a download window on each ProductStarted and finishes it on
 * ProductDone, while ShowRunInRows redraws list rows on ProductRefreshed and ProductDownloaded.
 * RunSummaryText condenses the outcome's records into one line, and ApplyDownloadMode switches the
 * window's controls. Each connection ends with its context object: the run for the windows, the
 * list for the rows.
 */
#include "installer/ui/RunView.h"

#include <QPointer>
#include <QStringList>

#include "installer/list/InstallerClasses.h"
#include "installer/run/ProcessingRun.h"
#include "installer/ui/DownloadU.h"
#include "installer/ui/InstallerPanel.h"

namespace {

// A thin wrapper so the texts here pass through Translated.
QString translated(const TTranslate& translate, const char* text) {
    return Translated(translate, text);
}

}  // namespace

// Only QuickInstall varies between calls. The 500 ms delay is the short pause the header describes
// for the download window's first paint.
TRunPolicy WindowRunPolicy(bool quickInstall) {
    TRunPolicy policy;
    policy.StopAtFirstError = true;
    policy.InstallerLast = false;
    policy.Retries = 0;
    policy.TransferDelayMs = 500;
    policy.QuickInstall = quickInstall;
    return policy;
}

void ShowRunInDownloadWindows(QWidget* owner, TProcessingRun& run, const TDownloadView& view) {
    // Shared by the two handlers below. It holds the window of the product now running and is null
    // between products; being a QPointer, it also clears itself if the window is deleted
    // elsewhere.
    auto current = std::make_shared<QPointer<TDownloadF>>();
    QObject::connect(&run, &TProcessingRun::ProductStarted, &run,
                     [owner = QPointer<QWidget>(owner), &run, view, current](
                         TInstallerObject* product, int index, int count) {
                         // owner is held as a QPointer, so a deleted owner is passed as null
                         // rather than as a dangling pointer.
                         auto* window = new TDownloadF(owner, view, &run);
                         window->InstallerObject = product;
                         window->RunIndex = index;
                         window->RunCount = count;
                         window->FormShow();
                         // Application modality blocks input to the rest of the program while the
                         // product runs. show() returns at once, unlike exec(), so the run keeps
                         // going.
                         window->setWindowModality(Qt::ApplicationModal);
                         window->show();
                         *current = window;
                     });
    QObject::connect(&run, &TProcessingRun::ProductDone, &run,
                     [current](const TProductRecord& record) {
                         // A window that is already gone is skipped. deleteLater frees it once
                         // control returns to the event loop, after this signal's handling.
                         if (TDownloadF* window = *current) {
                             window->Finish(record);
                             window->deleteLater();
                         }
                         *current = nullptr;
                     });
}

void ShowRunInRows(TProcessingRun& run, QWidget* list, const TTranslate& translate) {
    // Rows are looked up by product on every signal, so a product with no row in list, or a row
    // without CheckProcess, is ignored.
    QObject::connect(&run, &TProcessingRun::ProductRefreshed, list, [list](TInstallerObject* p) {
        // The run unticked the row; drawn again after that, so a state that ticks its box
        // keeps the tick.
        if (TInstallerPanel* row = RowOf(p, list); row && row->CheckProcess) {
            row->LabelInstalled->SetCaption(p->InstalledVersion);
            row->ShowWebVersion(p->WebVersion, p->RowState);
        }
    });
    QObject::connect(
        &run, &TProcessingRun::ProductDownloaded, list, [list, translate](TInstallerObject* p) {
            if (TInstallerPanel* row = RowOf(p, list); row && row->CheckProcess) {
                // The downloaded product's box is disabled and relabelled, so it cannot be toggled
                // again.
                row->CheckProcess->SetEnabled(false);
                row->CheckProcess->SetCaption(translated(translate, DownloadTexts::Downloaded));
            }
        });
}

QString RunSummaryText(const TRunOutcome& outcome, bool downloadMode, const TTranslate& translate) {
    QStringList done, failed, cancelled, notReached;
    for (const TProductRecord& record : outcome.Records) {
        // Started is reported together with Done, and every result not listed here is reported as
        // not reached.
        switch (record.Result) {
            case TProductResult::Done:
            case TProductResult::Started:
                done << record.Product->ProgramAdi;
                break;
            // A failed name gets the record's message in brackets only when SetupNotApplied is set
            // and the message is non-empty. The message's lines are joined with spaces, so "Disk
            // full\nCode 5" for X shows as "X (Disk full Code 5)".
            case TProductResult::Failed:
                // A setup that left the product as it was showed no box: its reason is here.
                failed << (record.SetupNotApplied && !record.Message.isEmpty()
                               ? QStringLiteral("%1 (%2)").arg(
                                     record.Product->ProgramAdi,
                                     record.Message.split(u'\n').join(u' ').trimmed())
                               : record.Product->ProgramAdi);
                break;
            case TProductResult::Cancelled:
                cancelled << record.Product->ProgramAdi;
                break;
            default:
                notReached << record.Product->ProgramAdi;
                break;
        }
    }
    // Groups are joined with two spaces, always in the order done, failed, cancelled, not reached.
    QStringList parts;
    auto add = [&](const char* text, const QStringList& names) {
        if (!names.isEmpty()) {
            parts << translated(translate, text).arg(names.join(QStringLiteral(", ")));
        }
    };
    add(downloadMode ? "İndirilen: %1." : "Yapılan: %1.", done);
    add("Yapılamayan: %1.", failed);
    add("İptal edilen: %1.", cancelled);
    add("Sırası gelmeyen: %1.", notReached);
    return parts.join(QStringLiteral("  "));
}

// The same switch as in ProcessingRun.cpp, but translating through TTranslate. Download mode hides
// quick install and makes every row download-only; leaving it reloads the list.
void ApplyDownloadMode(bool ticked, const TDownloadModeHost& host) {
    if (ticked) {
        host.SetQuickInstallVisible(false);
        host.SetIslemCaption(translated(host.TranslateText, "İndir"));
        host.RowsToDownloadOnly();
    } else {
        host.SetQuickInstallVisible(true);
        host.SetIslemCaption(translated(host.TranslateText, "İşleme Başla"));
        host.ReloadProducts();
    }
}
