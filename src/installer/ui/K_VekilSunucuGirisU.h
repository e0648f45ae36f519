#pragma once

#include <QDialog>

#include "installer/ui/DialogHost.h"
#include "platform/controls/ControlsButtons.h"
#include "platform/controls/ControlsEdits.h"
#include "platform/controls/ControlsLabels.h"
#include "ztlib/ui/ZTFormHeader.h"

// Asks for the user name and password a proxy wants (it answered 407). The modal result OK
// means a user name was given; nothing is stored: the caller keeps both in memory for this run.
class TK_VekilSunucuGirisF : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(TK_VekilSunucuGirisF)

public:
    // `refused`: the proxy refused the last name and password.
    TK_VekilSunucuGirisF(const TDialogHost& host, const QString& proxy, bool refused);
    ~TK_VekilSunucuGirisF() override;

    TZTFormHeader* ZTFormHeader1;
    TsLabel* sLabelBilgi;
    TsLabel* sLabel1;
    TsEdit* EditKullanici;
    TsLabel* sLabel2;
    TsEdit* EditSifre;
    TsButton* ButtonTamam;
    TsButton* ButtonVazgec;

    void ButtonTamamClick();

    // Shows the dialog modally, with `user` already in its box when given; true with the
    // answers when the user confirmed.
    static bool Ask(const TDialogHost& host, const QString& proxy, bool refused, QString& user,
                    QString& password);
    // Makes this dialog the question of every 407 while the host's main window lives.
    static void UseForProxyLogins(const TDialogHost& host);

private:
    TDialogHost FHost;
};
