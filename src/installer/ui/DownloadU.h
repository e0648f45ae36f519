#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include "platform/Translate.h"

class TProcessingRun;
enum class TLookAheadState;
struct TProductRecord;
class TFileSearch;
class TInstallerObject;
class TsButton;
class TsLabel;
class TsProgressBar;
class TZTFormHeader;
class TZtGenelCmp;

// What the download window takes from the main window: how it looks and asks, nothing of
// the run itself.
struct TDownloadView {
    TZtGenelCmp* Genel = nullptr;       // the cancel question; not owned
    TFileSearch* FileSearch = nullptr;  // translates the window when it is made; not owned
    TTranslate TranslateText;           // run-time texts; none: as they are
};

// The modal window that shows one product of a processing run: its labels, the transfer's
// progress and the step under way. It follows the run's events; its cancel button asks the
// cancel question and hands a confirmed cancel to the run. The run's ProductDone closes it.
class TDownloadF : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(TDownloadF)

public:
    // Follows `run` (none: shows the product only, for a look at the design).
    TDownloadF(QWidget* AOwner, TDownloadView view, TProcessingRun* run = nullptr);
    ~TDownloadF() override;

    TInstallerObject* InstallerObject = nullptr;  // not owned
    bool Error = false;
    bool Cancelled = false;  // the user's cancel took effect (Error too)
    // This product's place in the processing run ("2 / 3"); 0 when it is not told.
    int RunIndex = 0;
    int RunCount = 0;

    TZTFormHeader* ZTFormHeader1 = nullptr;
    TsLabel* LabelProgramAdi = nullptr;
    TsLabel* LabelYukluSurum = nullptr;
    TsLabel* LabelGuncelSurum = nullptr;
    TsLabel* LabelLink = nullptr;
    TsLabel* LabelDosyaBoyutu = nullptr;
    TsLabel* LabelIndirilen = nullptr;
    TsProgressBar* Progress = nullptr;
    TsLabel* LabelAdim = nullptr;     // the step under way
    TsLabel* LabelSonraki = nullptr;  // the next product's package, while it comes ahead
    TsButton* sButton1 = nullptr;

    void FormShow();  // the product's labels
    // The next product's package (`product` names it) coming in while this product's setup
    // runs.
    void ShowLookAhead(TLookAheadState state, int percent, const QString& product);
    void sButton1Click();
    // The run is done with the product: the window closes.
    void Finish(const TProductRecord& record);

protected:
    void reject() override;  // Escape asks the cancel question

private:
    QString translate(const QString& text) const;
    void connectRun();

    TDownloadView view_;
    QPointer<TProcessingRun> run_;
    bool closing_ = false;
};
