#pragma once

#include <QDialog>

#include "installer/ui/HelpHost.h"

class QAction;
class TsButton;
class TsLabel;
class TZTFormHeader;

// The help topics window: six topics as wide buttons. It only records the chosen one in
// Durum (the button's tag; -1 when closed without a choice); the main window carries it out.
class TYardimPopup : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(TYardimPopup)

public:
    explicit TYardimPopup(const THelpHost& Host, QWidget* AOwner = nullptr);
    ~TYardimPopup() override;

    int Durum = -1;

    TZTFormHeader* ZTFormHeader1;
    TsLabel* LabelBaslik;
    // From top to bottom; their tags are 1, 2, 3, 6, 4, 5.
    TsButton* ButtonYardim;
    TsButton* ButtonwolYardim;
    TsButton* sButton1;
    TsButton* sButton4;
    TsButton* sButton2;
    TsButton* sButton3;
    QAction* Kapat;

    void FormShow();
    void ButtonYardimClick(TsButton* Sender);

protected:
    void showEvent(QShowEvent* event) override;

private:
    THelpHost FHost;
};
