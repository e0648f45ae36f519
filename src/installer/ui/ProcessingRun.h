#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QWidget;
class TInstallerObject;
class TZtGenelCmp;
struct TDownloadContext;

// What one download window reported when it closed.
struct TDownloadResult {
    bool Error = false;
    bool UpdateInstaller = false;
    bool Cancelled = false;  // Error because the user confirmed the cancel question
};

// What the processing run takes from the main window.
struct TProcessingRunHost {
    QList<TInstallerObject*> Ticked;  // products whose row box is ticked, in list order
    bool DownloadMode = false;        // CheckBoxDownload ticked
    bool QuickInstall = false;        // CheckBoxHizli ticked
    TZtGenelCmp* Genel = nullptr;     // information messages
    std::function<QString(const QString&)> TranslateText;  // none: texts as they are
    // The folder dialog, titled with the (translated) text given; nullopt when cancelled.
    std::function<std::optional<QString>(const QString& title)> SelectDirectory;
    // Makes a TDownloadF for the product, shows it modally, reads its flags and frees it.
    std::function<TDownloadResult(TInstallerObject* product, bool onlyDownload,
                                  const QString& downloadDirectory)>
        RunDownload;
};

enum class TProcessingOutcome {
    NotStarted,       // the folder dialog was cancelled or its folder does not exist
    NothingToDo,      // no ticked product; the user was told
    Completed,        // every ticked product was handed over
    Stopped,          // a product reported Error
    CloseMainWindow,  // the installer's own setup was started: close the main window
};

// ButtonIslemClick without the window: the ticked products one by one through the download
// window, in list order; Error stops the run; the installer's own package ready ends it by
// starting that setup through the shell and asking for the main window to be closed.
TProcessingOutcome RunProcessing(const TProcessingRunHost& host);

// The real download window for RunDownload: made with `owner`, shown modally, freed.
// `runIndex` of `runCount` is the product's place in the run, shown with the step.
TDownloadResult RunDownloadWindow(QWidget* owner, const TDownloadContext& context,
                                  TInstallerObject* product, bool onlyDownload,
                                  const QString& downloadDirectory, int runIndex = 0,
                                  int runCount = 0);

// How each product of a run ended, in the order they ran.
struct TRunRecord {
    TInstallerObject* Product = nullptr;
    bool Error = false;
    bool Cancelled = false;
};

// The one line the main window shows after a run: what was done (or downloaded), what
// failed, and what the run did not reach because it stopped. Empty when nothing ran.
QString RunSummaryText(const QList<TInstallerObject*>& ticked, const QList<TRunRecord>& records,
                       bool downloadMode, const std::function<QString(const QString&)>& translate);

// CheckBoxDownloadClick's part that is not the main window's own controls: what the window
// must do when the box changes.
struct TDownloadModeHost {
    std::function<void(bool visible)> SetQuickInstallVisible;     // CheckBoxHizli
    std::function<void(const QString& caption)> SetIslemCaption;  // ButtonIslem
    std::function<void()> RowsToDownloadOnly;  // every row into DownloadOnly, list order
    std::function<void()> ReloadProducts;
    std::function<QString(const QString&)> TranslateText;
};
void ApplyDownloadMode(bool ticked, const TDownloadModeHost& host);
