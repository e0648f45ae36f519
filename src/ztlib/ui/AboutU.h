#pragma once

#include <QDialog>

class QAction;
class QTimer;
class TBevel;
class TImage;
class TImageList;
class TsButton;
class TsLabel;
class TsLabelFX;
class TsMemo;
class TsPanel;

// The about box's window: the program's name and version over the maker's particulars
// (ztlib/AboutParticulars.h), with web links, support e-mail links and OK. TZTAbout fills,
// translates and shows it.
class TAboutF : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(TAboutF)

public:
    explicit TAboutF(QWidget* AOwner = nullptr);
    ~TAboutF() override;

    // In design order.
    TImage* ImageZENTORA;
    TsLabelFX* LabelTitle;
    TsLabelFX* LabelVersion;
    TBevel* Bevel2;
    TImage* Image2;
    TsLabelFX* sLabelFX1;
    TsLabelFX* sLabelFX2;
    TsLabelFX* sLabelFX3;
    TsLabelFX* sLabelFX4;
    TBevel* Bevel4;
    TsLabel* sLabel3;
    TsLabel* sLabel1;
    TsLabel* sLabel4;
    TsLabel* sLabel5;
    TsLabel* sLabel6;
    TsLabel* sLabel2;
    TsLabel* sLabel7;
    TsLabel* sLabel8;
    TsLabel* sLabel9;
    TsLabel* sLabel10;
    TsLabel* sLabel11;
    TBevel* Bevel3;
    TsLabel* sLabel12;
    TsLabel* sLabel13;
    TBevel* Bevel1;
    TImageList* ImageList1;
    TsButton* ButtonTamam;
    TsPanel* PanelUyari;
    TsPanel* PanelTeam;
    TsMemo* MemoTeam;
    TsLabel* LabelTeam;
    QTimer* TimerTeam;
    QAction* Kapat;

    // Hides the support e-mail labels and the call centre labels whose text is "-".
    void FormShow();
    // The two offices either side of the call centre's number, inside the picture, as wide as
    // the number's text leaves room for in the font at hand; their lines end at its foot.
    void PlaceOffices();
    // A web link: the shell opens the label's text as an http address (a bare host name gets
    // "http://"); a text that is no web address opens nothing.
    void sLabel1Click(TsLabel* Sender);
    // A support e-mail link: the shell opens "mailto:" and the label's text when that is one
    // plain address.
    void sLabel8Click(TsLabel* Sender);
    void KapatExecute();

protected:
    void showEvent(QShowEvent* event) override;
};
