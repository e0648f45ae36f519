/*
 * Declares the help notes dialog, whose controls are public pointers filled in by its constructor.
 */
#pragma once

#include <QDialog>

#include "installer/ui/HelpHost.h"

class QAction;
class TsButton;
class TsLabel;
class TsMemo;
class TsPanel;
class TZTFormHeader;

// The help text window: fixed notes about installing the family's programs.
class TYardimF : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(TYardimF)

public:
    explicit TYardimF(const THelpHost& Host, QWidget* AOwner = nullptr);
    ~TYardimF() override;

    TZTFormHeader* ZTFormHeader1;
    TsLabel* LabelBaslik;
    TsMemo* Memo1;
    TsPanel* PanelAlt;
    TsButton* ButtonTamam;
    QAction* Kapat;

    // Sets the title and centres the dialog; showEvent calls it for shows the program requests.
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    THelpHost FHost;
};
