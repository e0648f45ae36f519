/*
 * Carries out the main window's processing run without touching the window itself. RunProcessing
 * gets everything it needs through the TProcessingRunHost callbacks, and RunDownloadWindow is the
 * RunDownload that shows a modal TDownloadF per product. RunSummaryText turns per-product records
 * into one line, and ApplyDownloadMode switches the window's controls through TDownloadModeHost.
 * Every text is a Turkish key passed through the optional translate function before it is shown.
 */
#include "installer/ui/ProcessingRun.h"

#include <QPointer>
#include <algorithm>

#include "installer/DownloadRunner.h"
#include "installer/Genel.h"
#include "installer/InstallerClasses.h"
#include "installer/SelfUpdate.h"
#include "installer/ui/DownloadU.h"
#include "ztlib/ui/ZtGenelU.h"

namespace {

// An empty translate function leaves the text exactly as written.
QString translated(const std::function<QString(const QString&)>& translate, const char* text) {
    const QString s = QString::fromUtf8(text);
    return translate ? translate(s) : s;
}

// With no Genel set, the message is skipped silently.
void inform(const TProcessingRunHost& host, const char* text) {
    if (host.Genel != nullptr) {
        host.Genel->MesajBilgi(translated(host.TranslateText, text), 1, nullptr);
    }
}

}  // namespace

TProcessingOutcome RunProcessing(const TProcessingRunHost& host) {
    QString downloadDirectory;
    // Download mode needs a folder first; without one, no product is touched.
    if (host.DownloadMode) {
        const std::optional<QString> chosen =
            host.SelectDirectory
                ? host.SelectDirectory(translated(host.TranslateText, "İndirme Klasörü Seçiniz"))
                : std::nullopt;
        // A missing SelectDirectory counts as cancelled. A chosen folder must be non-empty and
        // must exist.
        if (!chosen || chosen->isEmpty() || !FolderExists(*chosen)) {
            return TProcessingOutcome::NotStarted;
        }
        downloadDirectory = *chosen;
    }

    bool processed = false;
    // Products are handed over in list order. The processed flag tells an empty list apart from a
    // run that finished.
    for (TInstallerObject* product : host.Ticked) {
        processed = true;
        const TDownloadResult result =
            host.RunDownload(product, !downloadDirectory.isEmpty(), downloadDirectory);
        // The first error ends the run, so the remaining ticked products are never reached.
        if (result.Error) {
            return TProcessingOutcome::Stopped;
        }
        // When the installer's own package is ready, its setup is started and the caller must
        // close the main window. Any products after it are not run.
        if (result.UpdateInstaller) {
            inform(host,
                   "Tamam butonuna bastıktan sonra Qorvel Installer programı kendisini "
                   "güncelleyecek.");
            StartInstallerSetup(*product, host.QuickInstall);
            return TProcessingOutcome::CloseMainWindow;
        }
    }
    if (!processed) {
        inform(host, "Yapılacak herhangi bir yükleme veya güncelleme işlemi bulunamadı.");
        return TProcessingOutcome::NothingToDo;
    }
    return TProcessingOutcome::Completed;
}

TDownloadResult RunDownloadWindow(QWidget* owner, const TDownloadContext& context,
                                  TInstallerObject* product, bool onlyDownload,
                                  const QString& downloadDirectory, int runIndex, int runCount) {
    // QPointer becomes null if the owner deletes the window during exec, so the flags are read
    // only while the window still exists.
    QPointer<TDownloadF> window = new TDownloadF(owner, context);
    window->InstallerObject = product;
    window->RunIndex = runIndex;
    window->RunCount = runCount;
    window->OnlyDownload = onlyDownload;
    window->DownloadDirectory = downloadDirectory;
    window->exec();
    TDownloadResult result;
    if (window) {
        result.Error = window->Error;
        result.UpdateInstaller = window->UpdateInstaller;
        result.Cancelled = window->Cancelled;
        // The window is freed right after its flags are read, rather than when its owner is
        // destroyed.
        delete window.data();
    } else {
        result.Error = true;  // gone with its owner: the program is ending
    }
    return result;
}

QString RunSummaryText(const QList<TInstallerObject*>& ticked, const QList<TRunRecord>& records,
                       bool downloadMode, const std::function<QString(const QString&)>& translate) {
    QStringList done, failed, cancelled, notReached;
    // Each record lands in exactly one list. Cancelled is checked before Error because a confirmed
    // cancel is also reported as an Error.
    for (const TRunRecord& record : records) {
        (record.Cancelled ? cancelled : record.Error ? failed : done) << record.Product->ProgramAdi;
    }
    // A ticked product with no record was never reached because the run stopped early. The lookup
    // is a linear scan per product.
    for (TInstallerObject* product : ticked) {
        const bool ran =
            std::any_of(records.begin(), records.end(),
                        [product](const TRunRecord& r) { return r.Product == product; });
        if (!ran) {
            notReached << product->ProgramAdi;
        }
    }
    QStringList parts;
    // Empty groups add nothing, so the result is empty when there are no records and no unreached
    // products. With done A, B and failed C, and no translator, it gives "Yapılan: A, B.
    // Yapılamayan: C.".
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

// Ticking hides the quick-install box and turns every row into download-only. Unticking shows the
// box again and reloads the product list.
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
