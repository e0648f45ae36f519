/*
 * Builds a fixed-size about dialog from the maker's particulars: logo, title, a picture with the
 * offices and call centre over it, web and mail links, legal lines and an OK button. Each control
 * carries its design name. Clicks on the links go to two handlers, which check the caption before
 * the shell opens it, either as a web address or as a mailto: address. On each show the program
 * requests, FormShow hides captions set to "-". PlaceOffices then fits the two office texts on
 * either side of the call-centre number.
 */
#include "ztlib/ui/AboutU.h"

#include <QAction>
#include <QGuiApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <optional>

#include "platform/controls/ControlsButtons.h"
#include "platform/controls/ControlsEdits.h"
#include "platform/controls/ControlsImages.h"
#include "platform/controls/ControlsLabels.h"
#include "platform/controls/ControlsPanels.h"
#include "platform/controls/Skin.h"
#include "platform/os/Process.h"
#include "ztlib/WebAddress.h"
#include "ztlib/ui/AboutParticulars.h"

namespace {

constexpr TColor kLinkColor = 3484708;  // red 36, green 44, blue 53

// A control of the design under its design name.
template <class T>
T* named(T* control, const char* name) {
    // Qt's findChild and style-sheet "#name" selectors find a control by its object name, so each
    // control keeps its design name.
    control->setObjectName(QLatin1String(name));
    return control;
}

QFont tahoma(int pixels, bool bold) {
    QFont font(QStringLiteral("Tahoma"));
    // Pixel sizes keep the text in proportion to the fixed pixel coordinates used for every
    // control.
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// By default the text is 13 px bold; the legal lines pass 11 px regular.
template <class Label = TsLabel>
Label* plainLabel(QWidget* form, const QString& text, QPoint at, int pixels = 13,
                  bool bold = true) {
    auto* label = new Label(form);
    label->setFont(tahoma(pixels, bold));
    label->SetFontColor(kLinkColor);
    label->SetCaption(text);
    label->move(at);
    return label;
}

// Reached with Tab and opened with Enter or Space as with a click; a dotted frame shows the
// focus. The label's own URL stays empty: its click handler decides what may open.
TsLabel* linkLabel(QWidget* form, const QString& text, QPoint at) {
    TsWebLabel* label = plainLabel<TsWebLabel>(form, text, at);
    QFont font = label->font();
    // The font plainLabel set is kept; only the underline is added.
    font.setUnderline(true);
    label->setFont(font);
    return label;
}

TsLabelFX* effectLabel(QWidget* form, const QString& text, const QRect& bounds, int pixels) {
    // Auto-sizing is off, so the given bounds fix the label's area and the text is centred across
    // it.
    auto* label = new TsLabelFX(form);
    label->SetShadow(false);
    label->SetAutoSize(false);
    label->SetAlignment(Qt::AlignHCenter);
    label->setFont(tahoma(pixels, true));
    label->SetFontColor(clBlack);
    label->SetCaption(text);
    label->setGeometry(bounds);
    return label;
}

TBevel* topLine(QWidget* form, int left, int top, int width) {
    auto* bevel = new TBevel(form);
    bevel->SetShape(bsTopLine);
    bevel->SetStyle(bsRaised);
    bevel->setGeometry(left, top, width, 2);
    return bevel;
}

// The OK button's glyph.
QPixmap okGlyph() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x2e, 0x9d, 0x5b));
    p.setPen(Qt::NoPen);
    // A 26 px disc inset 3 px within the 32 px image, with a white tick drawn over it.
    p.drawEllipse(QRectF(3, 3, 26, 26));
    p.setPen(QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(10, 16.5), QPointF(14.5, 21), QPointF(22.5, 11.5)}));
    return pixmap;
}

// A support label must hold one plain mailbox: a query part or a list would let a hostile
// language file add recipients, a body or an attachment to the mail.
bool isMailbox(const QString& text) {
    static const QRegularExpression mailbox(
        QStringLiteral("^[A-Za-z0-9._+'-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$"));
    return mailbox.match(text).hasMatch();
}

void shellOpen(const QString& file) {
    qorvel::os::ShellRequest request;
    request.verb = "open";
    request.file = file.toStdString();
    request.show = qorvel::os::SwShow;
    qorvel::os::shellExecute(request);  // a failure is not reported
}

}  // namespace

TAboutF::TAboutF(QWidget* AOwner) : QDialog(AOwner) {
    const qorvel::about::TMakerParticulars& maker = qorvel::about::MakerParticulars();
    setObjectName(QStringLiteral("AboutF"));
    setWindowTitle(QStringLiteral("AboutF"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The size is fixed, and every position below is an absolute pixel coordinate inside it.
    setFixedSize(531, 570);
    setFont(tahoma(13, true));
    setProperty("SkinSection", QStringLiteral("FORM"));

    ImageZENTORA = named(new TImage(this), "ImageZENTORA");
    ImageZENTORA->SetAutoSize(true);
    ImageZENTORA->SetTransparent(true);
    ImageZENTORA->move(13, 4);
    ImageZENTORA->SetPicture(qorvel::about::MakerLogo());

    LabelTitle =
        named(effectLabel(this, QStringLiteral("Program Adı"), QRect(83, -17, 366, 94), 24),
              "LabelTitle");
    LabelTitle->SetShadow(true);
    LabelTitle->SetLayout(tlCenter);
    LabelVersion =
        named(effectLabel(this, QStringLiteral("s7.01.01.01"), QRect(83, 22, 366, 72), 13),
              "LabelVersion");
    LabelVersion->SetLayout(tlCenter);

    Bevel2 = named(topLine(this, 10, 70, 513), "Bevel2");

    Image2 = named(new TImage(this), "Image2");
    Image2->setGeometry(13, 73, 502, 241);
    Image2->SetPicture(qorvel::about::MakerPicture());

    // These office bounds are only first positions; PlaceOffices sets both again on show.
    sLabelFX1 = named(effectLabel(this, maker.Office1, QRect(-4, 276, 194, 105), 11), "sLabelFX1");
    sLabelFX1->SetWordWrap(true);
    sLabelFX1->SetLayout(tlBottom);
    sLabelFX2 = named(effectLabel(this, maker.Office2, QRect(346, 285, 194, 87), 11), "sLabelFX2");
    sLabelFX2->SetWordWrap(true);
    sLabelFX2->SetLayout(tlBottom);
    sLabelFX3 =
        named(effectLabel(this, QStringLiteral("ÇAĞRI MERKEZİ"), QRect(140, 242, 249, 89), 11),
              "sLabelFX3");
    sLabelFX4 =
        named(effectLabel(this, maker.CallCentreNumber, QRect(140, 270, 249, 89), 21), "sLabelFX4");

    Bevel4 = named(topLine(this, 8, 353, 515), "Bevel4");

    sLabel3 = named(plainLabel(this, QStringLiteral("Web"), {13, 369}), "sLabel3");
    // QStringList::value returns empty text past the end of the list, so a shorter list leaves
    // labels blank rather than failing.
    sLabel1 = named(linkLabel(this, maker.WebAddresses.value(0), {96, 369}), "sLabel1");
    sLabel4 = named(linkLabel(this, maker.WebAddresses.value(1), {96, 385}), "sLabel4");
    sLabel5 = named(linkLabel(this, maker.WebAddresses.value(2), {96, 401}), "sLabel5");
    sLabel6 = named(plainLabel(this, QStringLiteral("Destek"), {285, 369}), "sLabel6");
    sLabel2 = named(linkLabel(this, maker.SupportMails.value(0), {358, 369}), "sLabel2");
    sLabel7 = named(linkLabel(this, maker.SupportMails.value(1), {358, 385}), "sLabel7");
    sLabel8 = named(linkLabel(this, maker.SupportMails.value(2), {358, 401}), "sLabel8");
    sLabel9 = named(linkLabel(this, maker.SupportMails.value(3), {358, 417}), "sLabel9");
    sLabel10 = named(plainLabel(this, QStringLiteral("Faks"), {13, 417}), "sLabel10");
    sLabel11 = named(plainLabel(this, maker.Fax, {96, 417}), "sLabel11");

    Bevel3 = named(topLine(this, 8, 443, 515), "Bevel3");
    sLabel12 = named(plainLabel(this, maker.RightsLine, {13, 456}, 11, false), "sLabel12");
    sLabel13 = named(plainLabel(this, maker.RegistrationLine, {13, 472}, 11, false), "sLabel13");
    Bevel1 = named(topLine(this, 8, 494, 515), "Bevel1");

    ImageList1 = named(new TImageList(this, 32, 32), "ImageList1");
    ImageList1->Add(okGlyph());
    ButtonTamam = named(new TsButton(this), "ButtonTamam");
    ButtonTamam->setGeometry(424, 507, 99, 36);
    ButtonTamam->SetImages(ImageList1);
    ButtonTamam->SetImageIndex(0);
    ButtonTamam->SetCaption(QStringLiteral("Tamam"));
    ButtonTamam->SetModalResult(mrOk);
    // The links come before it in the Tab order, yet the box opens on its button.
    ButtonTamam->setFocus();
    if (qorvel::skin::Active())  // the skin's wide padding leaves no room for "Tamam"
        ButtonTamam->setStyleSheet(QStringLiteral("padding: 3px 4px;"));

    PanelUyari = named(new TsPanel(this), "PanelUyari");
    PanelUyari->setFont(tahoma(11, true));
    PanelUyari->SetSkinSection(QStringLiteral("PANEL"));
    PanelUyari->resize(531, 20);
    // Docked along the bottom edge at 20 px tall.
    PanelUyari->SetAlign(qorvel::alBottom);

    // The credits: designed, never shown here.
    PanelTeam = named(new TsPanel(this), "PanelTeam");
    PanelTeam->setGeometry(8, 369, 515, 70);
    PanelTeam->SetVisible(false);
    MemoTeam = named(new TsMemo(PanelTeam), "MemoTeam");
    MemoTeam->setGeometry(0, 0, 515, 70);
    MemoTeam->SetReadOnly(true);
    MemoTeam->SetLines(maker.TeamLines);
    LabelTeam = named(linkLabel(this, QStringLiteral("Yazılım Ekibi"), {13, 513}), "LabelTeam");
    LabelTeam->SetVisible(false);
    TimerTeam = named(new QTimer(this), "TimerTeam");

    Kapat = named(new QAction(QStringLiteral("Kapat"), this), "Kapat");
    // With the window shortcut context, Escape reaches KapatExecute whenever any control in the
    // dialog has focus.
    Kapat->setShortcut(QKeySequence(Qt::Key_Escape));
    Kapat->setShortcutContext(Qt::WindowShortcut);
    addAction(Kapat);
    connect(Kapat, &QAction::triggered, this, &TAboutF::KapatExecute);

    // Each lambda carries its own label, so one handler serves all three web labels and another
    // serves all four mail labels, each reading the clicked caption.
    for (TsLabel* web : {sLabel1, sLabel4, sLabel5})
        connect(web, &TsLabel::clicked, this, [this, web] { sLabel1Click(web); });
    for (TsLabel* mail : {sLabel2, sLabel7, sLabel8, sLabel9})
        connect(mail, &TsLabel::clicked, this, [this, mail] { sLabel8Click(mail); });

    // Centres the form on the primary screen's usable area; without a primary screen the form
    // keeps its default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TAboutF::~TAboutF() = default;

void TAboutF::FormShow() {
    // Only the mail labels and the call-centre caption and number can be hidden. A web label set
    // to "-" stays visible, and clicking it opens nothing.
    const std::initializer_list<TsLabel*> hideable = {sLabel2, sLabel7,   sLabel8,
                                                      sLabel9, sLabelFX3, sLabelFX4};
    for (TsLabel* label : hideable)
        if (label->Caption().trimmed() == QLatin1String("-"))
            label->SetVisible(false);
    // Runs after the hiding, because it checks whether the number is still visible.
    PlaceOffices();
}

void TAboutF::PlaceOffices() {
    constexpr int Margin = 4;  // from the picture's edges
    constexpr int Gap = 8;     // from the call centre's number
    const QRect picture = Image2->geometry();
    // With the number hidden, both offices meet at the picture's centre, x 263 for a picture at
    // (13, 73) sized 502 x 241. The first office then spans x 17 to 255 and the second x 271 to
    // 510.
    int numberLeft = picture.center().x();
    int numberRight = numberLeft;
    // isVisibleTo judges visibility relative to the form, so it gives the right answer while the
    // form itself is still being shown.
    if (sLabelFX4->isVisibleTo(this)) {
        const int width = sLabelFX4->fontMetrics().horizontalAdvance(sLabelFX4->Caption());
        // Centres the measured caption width on the label's centre: centre 264 and width 121 give
        // left 203 and right 324.
        numberLeft = sLabelFX4->geometry().center().x() - (width + 1) / 2;
        numberRight = numberLeft + width;
    }
    // From the call centre's caption down to the picture's foot: room for a few lines.
    const int top = sLabelFX3->y();
    const int bottom = picture.bottom() - Margin;
    // A telephone number breaks between lines as a whole.
    static const QRegularExpression inNumber(QStringLiteral("(?<=[0-9)]) (?=[0-9(])"));
    for (TsLabelFX* office : {sLabelFX1, sLabelFX2})
        office->SetCaption(QString(office->Caption()).replace(inNumber, QString(QChar(0x00A0))));
    sLabelFX1->setGeometry(
        QRect(QPoint(picture.left() + Margin, top), QPoint(numberLeft - Gap, bottom)));
    sLabelFX2->setGeometry(
        QRect(QPoint(numberRight + Gap, top), QPoint(picture.right() - Margin, bottom)));
}

void TAboutF::sLabel1Click(TsLabel* Sender) {
    if (const std::optional<QString> address = qorvel::WebAddressOf(Sender->Caption()))
        shellOpen(*address);
}

void TAboutF::sLabel8Click(TsLabel* Sender) {
    const QString mailbox = Sender->Caption();
    // A caption that is not a single mailbox, such as "-", opens nothing.
    if (isMailbox(mailbox))
        shellOpen(QStringLiteral("mailto:") + mailbox);
}

void TAboutF::KapatExecute() {
    close();
}

void TAboutF::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; only a show the program asks for runs FormShow.
    if (!event->spontaneous())
        FormShow();
    // The base handler runs after the layout has been placed.
    QDialog::showEvent(event);
}
