// The main window's design: its controls, their places and the connections of its handlers.
#include "installer/ui/AnaFormU.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QScrollBar>
#include <QWheelEvent>

#include "installer/base/DocumentLines.h"
#include "installer/base/RunLog.h"
#include "installer/base/VersionCompare.h"
#include "installer/list/Catalogue.h"
#include "installer/list/InstallerClasses.h"
#include "installer/list/ListLoad.h"
#include "installer/run/RunLock.h"
#include "installer/session/InstallerSession.h"
#include "installer/session/InstallerSettings.h"
#include "installer/ui/DownloadU.h"
#include "installer/ui/HelpTopics.h"
#include "installer/ui/InstallerPanel.h"
#include "installer/ui/K_KontrolPanelBilgiU.h"
#include "installer/ui/K_KurulumTipU.h"
#include "installer/ui/Pictures.h"
#include "installer/ui/RunView.h"
#include "installer/ui/SelectDirectory.h"
#include "platform/SilentAbort.h"
#include "platform/controls/ControlsAlign.h"
#include "ztlib/WebAddress.h"
#include "ztlib/ui/FormTranslation.h"
#include "ztlib/ui/ZTAbout.h"

namespace {

// Sizes the font in pixels, where the form's own default below is given in points; the headings
// built with it use 21, 13 and 11 pixels, bold.
QFont Tahoma(int pixels, bool bold) {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

}  // namespace

// Creates every control with the form, a panel or the header as its Qt parent, so each is deleted
// with the window, and places it by fixed pixel geometry inside the ClientWidth by ClientHeight
// area. The top bands stack as header 0 to 70, licence warning 70 to 111 and column headings 111
// to 133. The bottom bar takes the last 49 pixels and the result strip the 22 above it. Many
// controls are left hidden here.
void TAnaFormF::BuildDesign() {
    // No maximise hint is among the custom flags, so the title bar offers minimise and close only;
    // the fixed size below also stops resizing.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setProperty("SkinSection", QStringLiteral("FORM"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
    // Every geometry below is derived from ClientWidth and ClientHeight, so changing them moves
    // the logo, the bottom bar and the result strip with the window.
    setFixedSize(ClientWidth, ClientHeight);

    ZTFormHeader1 = new TZTFormHeader(this);
    ZTFormHeader1->setObjectName("ZTFormHeader1");
    // 70 pixels high: the licence panel starts at y = 70 and the column headings at 111 = 70 + 41,
    // so changing this height means moving both.
    ZTFormHeader1->setGeometry(0, 0, ClientWidth, 70);
    ZTFormHeader1->SetAlign(qorvel::alTop);
    sLabelFX1 = new TsLabelFX(ZTFormHeader1);
    sLabelFX1->setObjectName("sLabelFX1");
    sLabelFX1->setFont(Tahoma(21, true));
    sLabelFX1->SetFontColor(TitleColor);
    sLabelFX1->move(20, 22);
    ImageWarning = new TImage(ZTFormHeader1);
    ImageWarning->setObjectName("ImageWarning");
    // The warning and check icons sit side by side, 26 wide each with a 6-pixel gap (560 + 26 + 6
    // = 592), and both start hidden.
    ImageWarning->setGeometry(560, 24, 26, 23);
    ImageWarning->SetPicture(qorvel::pictures::Warning(26, 23));
    ImageWarning->hide();
    ImageCheck = new TImage(ZTFormHeader1);
    ImageCheck->setObjectName("ImageCheck");
    ImageCheck->setGeometry(592, 24, 26, 23);
    ImageCheck->SetPicture(qorvel::pictures::Check(26, 23));
    ImageCheck->hide();
    Image2 = new TImage(ZTFormHeader1);
    Image2->setObjectName("Image2");
    // Flush with the right edge: x = ClientWidth - 65 for a 65-pixel image, 66 high from y = 2 in
    // the 70-pixel header. A click runs Image2Click.
    Image2->setGeometry(ClientWidth - 65, 2, 65, 66);
    Image2->SetPicture(qorvel::pictures::Logo(65, 66));
    Image2->SetCenter(true);
    Image2->setCursor(Qt::PointingHandCursor);
    Image2->SetAlign(qorvel::alRight);
    connect(Image2, &TImage::clicked, this, qorvel::guarded(this, &TAnaFormF::Image2Click));

    PanelLisansUyari = new TsPanel(this);
    PanelLisansUyari->setObjectName("PanelLisansUyari");
    PanelLisansUyari->setGeometry(0, 70, ClientWidth, 41);
    PanelLisansUyari->SetAlign(qorvel::alTop);
    PanelLisansUyari->hide();
    sLabel1 = new TsLabel(PanelLisansUyari);
    sLabel1->setObjectName("sLabel1");
    sLabel1->setFont(Tahoma(13, true));
    sLabel1->SetFontColor(clRed);
    sLabel1->SetWordWrap(true);
    // Off the window's edges: the red text does not touch the frame.
    sLabel1->SetAlign(qorvel::alNone);
    // Automatic sizing is off so the label keeps the geometry set next, 8 pixels in from each side
    // and 35 high inside the 41-pixel panel, and the caption wraps within that width.
    sLabel1->SetAutoSize(false);
    sLabel1->setGeometry(8, 3, ClientWidth - 16, 35);
    sLabel1->SetCaption(QStringLiteral(
        "Kontrol Paneli 8.03.01 sürümü ile lisanslama yapısı değişmiştir. Programları "
        "güncellemeniz lisansınızı yenilemenizi gerektirir."));

    sPanel2 = new TsPanel(this);
    sPanel2->setObjectName("sPanel2");
    sPanel2->setGeometry(0, 111, ClientWidth, 22);
    sPanel2->SetAlign(qorvel::alTop);
    // One row per column heading: the member to fill, the object name, the caption and the x
    // position; the loop writes each new label back through field, so sLabel2 to sLabel4 are set
    // after it.
    struct Heading {
        TsLabel** field;
        const char* name;
        const char16_t* caption;
        int left;
    };
    for (const Heading& h : {Heading{&sLabel2, "sLabel2", u"Program Adı", 6},
                             Heading{&sLabel3, "sLabel3", u"Yüklü Sürüm", 306},
                             Heading{&sLabel4, "sLabel4", u"Güncel Sürüm", 426}}) {
        auto* label = new TsLabel(sPanel2);
        label->setObjectName(h.name);
        label->setFont(Tahoma(13, true));
        label->SetFontColor(TitleColor);
        label->SetCaption(QString::fromUtf16(h.caption));
        label->move(h.left, 3);
        *h.field = label;
    }

    sPanel1 = new TsPanel(this);
    sPanel1->setObjectName("sPanel1");
    // 49 pixels at the very bottom; its 37-pixel buttons at y = 6 leave 6 pixels below them.
    sPanel1->setGeometry(0, ClientHeight - 49, ClientWidth, 49);
    sPanel1->SetAlign(qorvel::alBottom);
    ButtonYardim = new TsButton(sPanel1);
    ButtonYardim->setObjectName("ButtonYardim");
    ButtonYardim->SetCaption(QStringLiteral("Yardım"));
    ButtonYardim->setGeometry(9, 6, 108, 37);
    ButtonInstallType = new TsButton(sPanel1);
    ButtonInstallType->setObjectName("ButtonInstallType");
    ButtonInstallType->setGeometry(124, 6, 174, 37);
    ButtonInstallType->SetHint(QStringLiteral("Kurulum tipini değiştirmek için tıklayınız"));
    ButtonInstallType->SetShowHint(true);
    CheckBoxDownload = new TsCheckBox(sPanel1);
    CheckBoxDownload->setObjectName("CheckBoxDownload");
    CheckBoxDownload->SetCaption(QStringLiteral("Sadece Dosyaları İndir"));
    // Centred vertically from the box's own height: a 17-pixel box gets top (49 - 17) / 2 = 16.
    CheckBoxDownload->move(310, (49 - CheckBoxDownload->height()) / 2);
    CheckBoxHizli = new TsCheckBox(sPanel1);
    CheckBoxHizli->setObjectName("CheckBoxHizli");
    CheckBoxHizli->SetCaption(QStringLiteral("Hızlı Kurulum Yap"));
    CheckBoxHizli->move(473, (49 - CheckBoxHizli->height()) / 2);
    // ImageListButtons holds only the run arrow at index 0, used by ButtonIslem. ImageList1's
    // order matters: 0 logo, 1 connecting, 2 help, and the help windows' header asks for index 2,
    // so inserting before Help changes their icon.
    ImageListButtons = new TImageList(this, 16, 16);
    ImageListButtons->Add(qorvel::pictures::RunArrow(16));
    ImageList1 = new TImageList(this, 32, 32);
    ImageList1->setObjectName("ImageList1");
    ImageList1->Add(qorvel::pictures::Logo(32, 32));
    ImageList1->Add(qorvel::pictures::Connecting(32));
    ImageList1->Add(qorvel::pictures::Help(32));  // the help windows' header icon
    ButtonIslem = new TsButton(sPanel1);
    ButtonIslem->setObjectName("ButtonIslem");
    ButtonIslem->SetCaption(QStringLiteral("İşleme Başla"));
    ButtonIslem->setGeometry(595, 6, 137, 37);
    ButtonIslem->SetImages(ImageListButtons);
    ButtonIslem->SetImageIndex(0);
    ButtonIslem->SetGlyphRight(true);
    for (QWidget* control : std::initializer_list<QWidget*>{
             ButtonYardim, ButtonInstallType, CheckBoxDownload, CheckBoxHizli, ButtonIslem})
        control->hide();
    connect(ButtonYardim, &QPushButton::clicked, this,
            qorvel::guarded(this, &TAnaFormF::ButtonYardimClick));
    connect(ButtonInstallType, &QPushButton::clicked, this,
            qorvel::guarded(this, &TAnaFormF::ButtonInstallTypeClick));
    // QCheckBox::clicked is emitted for user clicks only, not for setChecked calls, so setting the
    // box from code does not run CheckBoxDownloadClick.
    connect(CheckBoxDownload, &QCheckBox::clicked, this,
            qorvel::guarded(this, &TAnaFormF::CheckBoxDownloadClick));
    connect(ButtonIslem, &QPushButton::clicked, this,
            qorvel::guarded(this, &TAnaFormF::ButtonIslemClick));

    PanelSonuc = new TsPanel(this);
    PanelSonuc->setObjectName("PanelSonuc");
    // 22 pixels directly above the bottom bar (ClientHeight - 71 = ClientHeight - 49 - 22), hidden
    // at first; its label keeps 6-pixel margins and ends over-long results with an ellipsis.
    PanelSonuc->setGeometry(0, ClientHeight - 71, ClientWidth, 22);
    PanelSonuc->SetAlign(qorvel::alBottom);
    PanelSonuc->hide();
    LabelSonuc = new TsLabel(PanelSonuc);
    LabelSonuc->setObjectName("LabelSonuc");
    LabelSonuc->setFont(Tahoma(11, true));
    LabelSonuc->SetAutoSize(false);
    LabelSonuc->SetLayout(tlCenter);
    LabelSonuc->SetEllipsisPosition(epEndEllipsis);
    LabelSonuc->setGeometry(6, 0, ClientWidth - 12, 22);

    // Made after the bars so that it takes the room they leave.
    sScrollBox1 = new TsScrollBox(this);
    sScrollBox1->setObjectName("sScrollBox1");
    sScrollBox1->SetAlign(qorvel::alClient);
    // With tracking on, dragging the thumb emits valueChanged at every move rather than only on
    // release.
    sScrollBox1->verticalScrollBar()->setTracking(true);
    sScrollBox1->viewport()->installEventFilter(this);
    sScrollBox1->hide();

    PanelWait = new TsPanel(this);
    PanelWait->setObjectName("PanelWait");
    // 321 by 246 at the top left with no alignment; the image (x = (321 - 128) / 2 = 96), caption
    // (4 + 313 + 4 = 321) and cancel button (x = 119) are centred on that width, so changing it
    // means changing all three.
    PanelWait->setGeometry(0, 0, 321, 246);
    ImageWait = new TImage(PanelWait);
    ImageWait->setObjectName("ImageWait");
    ImageWait->setGeometry((321 - 128) / 2, 16, 128, 128);
    ImageWait->SetPicture(qorvel::pictures::Connecting(128));
    sLabelWait = new TsLabel(PanelWait);
    sLabelWait->setObjectName("sLabelWait");
    sLabelWait->setFont(Tahoma(21, true));
    sLabelWait->SetFontColor(TitleColor);
    sLabelWait->SetAlignment(Qt::AlignHCenter);
    sLabelWait->SetCaption(QStringLiteral("Sunucuya Bağlanıyor..."));
    sLabelWait->SetAutoSize(false);
    sLabelWait->setGeometry(4, 152, 313, 30);
    SpeedButtonConnectCancel = new TsSpeedButton(PanelWait);
    SpeedButtonConnectCancel->setObjectName("SpeedButtonConnectCancel");
    SpeedButtonConnectCancel->SetCaption(QStringLiteral("İptal"));
    SpeedButtonConnectCancel->setGeometry((321 - 83) / 2, 198, 83, 33);
    connect(SpeedButtonConnectCancel, &QToolButton::clicked, this,
            qorvel::guarded(this, &TAnaFormF::SpeedButtonConnectCancelClick));
    PanelWait->hide();

    TimerProgramYukle = new QTimer(this);
    TimerProgramYukle->setObjectName("TimerProgramYukle");
    // Single-shot at 150 ms: each start() runs TimerProgramYukleTimer once, and starting it again
    // before it fires restarts the wait rather than queueing a second run.
    TimerProgramYukle->setInterval(150);
    TimerProgramYukle->setSingleShot(true);
    connect(TimerProgramYukle, &QTimer::timeout, this,
            qorvel::guarded(this, &TAnaFormF::TimerProgramYukleTimer));

    HttpCliWebVersion = new THttpCli(this);
    HttpCliWebVersion->setObjectName("HttpCliWebVersion");
    Session = new TInstallerSession(this);
    Session->setObjectName("Session");
    // Settings points into the session rather than being an object of the form, and FileSearch1 is
    // taken from the settings, so both can be set only after Session is created.
    Settings = &Session->Settings();
    Settings->setObjectName("Settings");
    FileSearch1 = Settings->Translator();
    FileSearch1->SetLngFontName(QStringLiteral("Tahoma"));
    FileSearch1->SetLngFontCharSet(1);
    JvSelectDirectory1 = new TSelectDirectory(this);
    JvSelectDirectory1->setObjectName("JvSelectDirectory1");
    JvSelectDirectory1->SetTitle(QStringLiteral("İndirme Klasörü Seçiniz"));
    ZTAbout1 = new TZTAbout(this);
    ZTAbout1->setObjectName("ZTAbout1");
}
