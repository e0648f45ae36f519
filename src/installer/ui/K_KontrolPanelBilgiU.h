#pragma once

#include <QDialog>

#include "installer/ui/DialogHost.h"
#include "platform/controls/ControlsButtons.h"
#include "platform/controls/ControlsEdits.h"
#include "platform/controls/ControlsLabels.h"
#include "ztlib/ui/ZTFormHeader.h"

// Asks a client for the control panel server's address and update port and saves them.
// The modal result OK means both were valid and have been stored.
class TK_KontrolPanelBilgiF : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(TK_KontrolPanelBilgiF)

public:
    explicit TK_KontrolPanelBilgiF(const TDialogHost& host);
    ~TK_KontrolPanelBilgiF() override;

    TZTFormHeader* ZTFormHeader1;
    TsLabel* sLabel1;
    TsEdit* EditIP;
    TsLabel* sLabel2;
    TsNumberEdit* EditPORT;
    TsLabel* sLabel3;
    TsButton* ButtonTamam;
    TsButton* ButtonVazgec;

    void FormShow();
    void ButtonTamamClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TDialogHost FHost;
    bool FShown = false;
};
