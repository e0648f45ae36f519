#pragma once

#include <QString>
#include <functional>

#include "installer/run/RunPlan.h"
#include "platform/Translate.h"

class QWidget;
class TProcessingRun;
struct TDownloadView;

// The window's policy: the first failure or cancel stops the run, the installer's own
// package where the list has it, no retries and no time limits, a short pause after the
// counter for the download window's first paint.
TRunPolicy WindowRunPolicy(bool quickInstall);

// Shows each product of `run` in a download window made with `owner`, modal while the
// product runs and closed when it is done; its cancel button cancels the run's product.
void ShowRunInDownloadWindows(QWidget* owner, TProcessingRun& run, const TDownloadView& view);

// Keeps the rows in `list` up to date with what the run does to their products: a product
// set up shows its new state, a downloaded one its translated "İndirildi".
void ShowRunInRows(TProcessingRun& run, QWidget* list, const TTranslate& translate);

// The one line the main window shows after a run: what was done (or downloaded), what
// failed, and what the run did not reach because it stopped. Empty when nothing ran.
QString RunSummaryText(const TRunOutcome& outcome, bool downloadMode, const TTranslate& translate);

// CheckBoxDownloadClick's part that is not the main window's own controls: what the window
// must do when the box changes.
struct TDownloadModeHost {
    std::function<void(bool visible)> SetQuickInstallVisible;     // CheckBoxHizli
    std::function<void(const QString& caption)> SetIslemCaption;  // ButtonIslem
    std::function<void()> RowsToDownloadOnly;  // every row into DownloadOnly, list order
    std::function<void()> ReloadProducts;
    TTranslate TranslateText;
};
void ApplyDownloadMode(bool ticked, const TDownloadModeHost& host);
