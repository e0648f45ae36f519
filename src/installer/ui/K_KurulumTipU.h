#pragma once

#include <QDialog>
#include <QString>

#include "installer/ui/DialogHost.h"
#include "platform/controls/ControlsButtons.h"
#include "platform/controls/ControlsEdits.h"
#include "platform/controls/ControlsLabels.h"
#include "ztlib/ui/ZTFormHeader.h"

// Asks whether this computer is a server, a client or both, and the drive of first installs.
// Read InstallRes (0: nothing chosen) and SelectedDrive after it has closed.
class TK_KurulumTipF : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(TK_KurulumTipF)

public:
    explicit TK_KurulumTipF(const TDialogHost& host);
    ~TK_KurulumTipF() override;

    int InstallRes = 0;
    QString SelectedDrive;

    TZTFormHeader* ZTFormHeader1;
    TsLabel* sLabel1;
    TDriveComboBox* JvDriveCombo1;
    TsButton* sButton1;
    TsButton* sButton2;
    TsButton* sButton3;
    TsButton* ButtonYardim;
    TsButton* sButton4;

    void FormCreate();
    // The role and cancel buttons: the button's tag is the choice.
    void sButton1Click(TsButton* Sender);
    void ButtonYardimClick();

private:
    TDialogHost FHost;
};
