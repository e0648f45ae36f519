#pragma once

#include <QPointer>
#include <QString>

#include "installer/list/RowState.h"
#include "platform/controls/ControlsButtons.h"
#include "platform/controls/ControlsImages.h"
#include "platform/controls/ControlsLabels.h"
#include "platform/controls/ControlsPanels.h"

class TInstallerObject;
class TZtGenelCmp;

// The row marks, set by the main window when it is created; a row copies the picture.
extern QPointer<TImage> WarningPicture;
extern QPointer<TImage> CheckPicture;

// One product's row in the main window's list: name, installed and current version, the
// information and updates links, the check box of the processing run and the mark.
class TInstallerPanel : public TsPanel {
    Q_OBJECT
    Q_DISABLE_COPY(TInstallerPanel)

public:
    static constexpr int RowHeight = 50;

    explicit TInstallerPanel(QWidget* AOwner = nullptr);
    ~TInstallerPanel() override;

    TsLabel* LabelProgramAdi = nullptr;
    TsLabel* LabelInstalled = nullptr;
    TsLabel* LabelLatest = nullptr;
    TsWebLabel* LabelBilgi = nullptr;
    TsWebLabel* LabelGuncel = nullptr;
    TsCheckBox* CheckProcess = nullptr;
    TImage* WarningImage = nullptr;
    TInstallerObject* InstallerObject = nullptr;  // not owned
    TZtGenelCmp* ZtGenel = nullptr;               // not owned
    QString LanguageTrailer;
    QString WebAddress;  // the maker's web server, for the product's pages

    // Makes the row's controls for InstallerObject.
    void InitPanel();
    // Shows the current version and what the row offers, as GetWebVersion decided.
    void ShowWebVersion(const QString& WebVersion, const TRowState& State);
    // The client notice's label grown to hold every line of its caption.
    void FitNoticeHeight();
    // The processing run only downloads: every row offers "İndir".
    void ShowDownloadOnly();

private:
    QString Translated(const QString& text) const;
    void ShowCheckBox(const QString& caption, int top);
};

// Makes the product's row below the rows in `list` (a scroll box or any container): it shows
// every state the product decides from now on, and it goes with the product. Its pages are on
// the web server at `webAddress`; `translator` translates the row's own texts (none: as they
// are).
TInstallerPanel* AddProductRow(TInstallerObject& product, QWidget* list, const QString& webAddress,
                               TZtGenelCmp* translator = nullptr);

// The row that shows `product` among the rows in `list`; null when none does.
TInstallerPanel* RowOf(const TInstallerObject* product, QWidget* list);
