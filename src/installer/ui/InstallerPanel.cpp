#include "installer/ui/InstallerPanel.h"

#include <algorithm>

#include <QFont>

#include "installer/base/Genel.h"
#include "installer/list/InstallerClasses.h"
#include "installer/list/ListLoad.h"
#include "ztlib/ui/ZtGenelU.h"

QPointer<TImage> WarningPicture;
QPointer<TImage> CheckPicture;

namespace {

constexpr int H = TInstallerPanel::RowHeight;

QFont TahomaPoints(int points, bool bold) {
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

// The face of the row's normal font, its size kept.
QFont TahomaFace(const QWidget* control) {
    QFont font = control->font();
    font.setFamily(QStringLiteral("Tahoma"));
    return font;
}

// A label made with automatic sizing on, so that its own height is the natural one for its
// font and caption; the caller turns sizing off when it sets the bounds.
template <class Label>
Label* NewLabel(QWidget* parent, const QFont& font, const QString& caption) {
    auto* label = new Label(parent);
    label->setFont(font);
    label->SetCaption(caption);
    return label;
}

QPixmap PictureOf(const QPointer<TImage>& image) {
    return image ? image->Picture() : QPixmap();
}

}  // namespace

TInstallerPanel::TInstallerPanel(QWidget* AOwner) : TsPanel(AOwner) {}

TInstallerPanel::~TInstallerPanel() {
    // Each field is cleared before its control goes, so nothing reaches a freed control.
    auto release = [](auto*& field) {
        auto* control = field;
        field = nullptr;
        delete control;
    };
    release(LabelProgramAdi);
    release(LabelInstalled);
    release(LabelLatest);
    release(LabelBilgi);
    release(LabelGuncel);
    release(CheckProcess);
    release(WarningImage);
    InstallerObject = nullptr;
}

QString TInstallerPanel::Translated(const QString& text) const {
    return ZtGenel ? ZtGenel->_(text) : text;
}

void TInstallerPanel::InitPanel() {
    const TInstallerObject& p = *InstallerObject;
    const QString& web = WebAddress;

    LabelProgramAdi = NewLabel<TsLabel>(this, TahomaPoints(12, true), p.ProgramAdi);
    // A name with line breaks or control characters would draw over the next row.
    LabelProgramAdi->SetShowAccelChar(false);
    LabelProgramAdi->SetEllipsisPosition(epEndEllipsis);
    const int nameHeight = LabelProgramAdi->height();
    LabelProgramAdi->SetAutoSize(false);
    LabelProgramAdi->setGeometry(10, (H - nameHeight) / 2 - 10, 300, 20);
    if (IsInstallerCode(p.ProgramKodu))
        LabelProgramAdi->setGeometry(10, (H - 20) / 2, 300, 20);

    LabelInstalled =
        NewLabel<TsLabel>(this, TahomaPoints(12, false),
                          p.InstalledVersion.isEmpty() ? Translated(QStringLiteral("Yüklü Değil"))
                                                       : p.InstalledVersion);
    LabelInstalled->SetShowAccelChar(false);
    LabelInstalled->SetEllipsisPosition(epEndEllipsis);
    LabelInstalled->SetAutoSize(false);
    LabelInstalled->setGeometry(320, (H - LabelProgramAdi->height()) / 2, 110, 20);

    LabelLatest = NewLabel<TsLabel>(this, TahomaPoints(12, false), QStringLiteral("..."));
    LabelLatest->SetShowAccelChar(false);
    LabelLatest->SetEllipsisPosition(epEndEllipsis);
    LabelLatest->SetAutoSize(false);
    LabelLatest->setGeometry(440, 15, 110, 20);

    LabelBilgi = NewLabel<TsWebLabel>(
        this, TahomaFace(this), Translated(QStringLiteral("Bu program hakkında daha çok bilgi")));
    const int bilgiHeight = LabelBilgi->height();
    LabelBilgi->SetAutoSize(false);
    LabelBilgi->setGeometry(10, H - bilgiHeight - 8, 200, 20);
    LabelBilgi->SetURL(ProductPageAddress(web, p.ProgramKodu, LanguageTrailer));
    if (IsInstallerCode(p.ProgramKodu))
        LabelBilgi->hide();

    CheckProcess = new TsCheckBox(this);
    CheckProcess->SetCaption(QStringLiteral("..."));
    CheckProcess->setGeometry(560, (H - CheckProcess->height()) / 2, 120, 20);
    CheckProcess->SetAutoSize(true);
    CheckProcess->hide();
    // The box shows the product's chosen mark and sets it, whoever ticks it.
    CheckProcess->SetChecked(InstallerObject->Chosen());
    connect(CheckProcess, &QAbstractButton::toggled, InstallerObject, &TInstallerObject::SetChosen);
    connect(InstallerObject, &TInstallerObject::ChosenChanged, CheckProcess,
            &TsCheckBox::SetChecked);

    WarningImage = new TImage(this);
    WarningImage->setGeometry(670, (H - 24) / 2, 24, 24);
    WarningImage->SetPicture(PictureOf(WarningPicture));
    WarningImage->SetTransparent(true);
    // The window's pictures are 26 x 23: scaled into the 24 x 24 mark instead of cut off.
    WarningImage->SetStretch(true);
    WarningImage->SetProportional(true);
    WarningImage->SetCenter(true);
    WarningImage->hide();

    LabelGuncel = NewLabel<TsWebLabel>(this, TahomaFace(this),
                                       Translated(QStringLiteral("Yapılan güncellemeler")));
    const int guncelHeight = LabelGuncel->height();
    LabelGuncel->SetAutoSize(false);
    LabelGuncel->setGeometry(560, H - guncelHeight - 8, 150, 20);
    LabelGuncel->SetWordWrap(true);
    LabelGuncel->SetURL(ProductNewsAddress(web, p.ProgramKodu, LanguageTrailer));
    // With a wider font than the design's the link reaches the mark; the mark stays whole.
    WarningImage->raise();
}

void TInstallerPanel::ShowCheckBox(const QString& caption, int top) {
    CheckProcess->SetCaption(caption);
    CheckProcess->show();
    CheckProcess->setGeometry(560, top, 120, 20);
    CheckProcess->SetAutoSize(true);  // the final size follows the caption
}

void TInstallerPanel::ShowWebVersion(const QString& WebVersion, const TRowState& State) {
    if (!CheckProcess)
        return;  // InitPanel has not run
    LabelLatest->SetCaption(WebVersion.isEmpty() ? Translated(QStringLiteral("Alınamadı."))
                                                 : WebVersion);
    CheckProcess->hide();
    LabelGuncel->hide();
    WarningImage->hide();
    auto showMark = [this](const QPointer<TImage>& picture) {
        WarningImage->SetPicture(PictureOf(picture));
        // A translation of the link longer than the design's room pushes the mark along
        // instead of running under it.
        int left = 670;
        if (LabelGuncel->isVisibleTo(this) && LabelGuncel->width() >= 150) {
            const int textEnd =
                LabelGuncel->x() +
                LabelGuncel->fontMetrics().horizontalAdvance(LabelGuncel->Caption()) + 4;
            left = std::max(left, std::min(textEnd, width() - WarningImage->width()));
        }
        WarningImage->move(left, WarningImage->y());
        WarningImage->show();
    };
    auto offerUpdate = [&] {
        ShowCheckBox(Translated(QStringLiteral("Güncelle")), (H - CheckProcess->height()) / 2 - 10);
        if (State.Ticked)
            CheckProcess->SetChecked(*State.Ticked);
        if (State.Locked)
            CheckProcess->SetEnabled(false);
    };
    switch (State.Kind) {
        case TRowKind::NoWebVersion:
            break;
        case TRowKind::Current:
            showMark(CheckPicture);
            break;
        case TRowKind::UpdateOffered:
            offerUpdate();
            LabelGuncel->show();
            showMark(WarningPicture);
            break;
        case TRowKind::ServerUpdateOnly:
            offerUpdate();
            CheckProcess->hide();
            CheckProcess->SetChecked(false);
            LabelGuncel->setGeometry(560, 10, 150, 20);
            LabelGuncel->setGeometry(560, (H - CheckProcess->height()) / 2 - 10, 100, H - 10);
            LabelGuncel->SetCaption(
                Translated(QStringLiteral("Programı sunucu bilgisayardan güncelleyebilirsiniz.")));
            FitNoticeHeight();
            LabelGuncel->SetURL(QString());
            LabelGuncel->show();
            showMark(WarningPicture);
            break;
        case TRowKind::InstallOffered:
            // Position unchanged; the control panel is always installed with the rest.
            CheckProcess->SetCaption(Translated(QStringLiteral("Yükle")));
            CheckProcess->show();
            if (State.Locked)
                CheckProcess->SetEnabled(false);
            if (State.Ticked)
                CheckProcess->SetChecked(*State.Ticked);
            break;
    }
}

void TInstallerPanel::FitNoticeHeight() {
    // The design's bounds hold three lines of the notice; a translation that wraps to more
    // takes the row's height, centred, rather than losing its end.
    const QRect needed = LabelGuncel->fontMetrics().boundingRect(
        QRect(0, 0, LabelGuncel->width(), H), Qt::TextWordWrap, LabelGuncel->Caption());
    if (needed.height() <= LabelGuncel->height())
        return;
    const int height = std::min(needed.height(), H);
    LabelGuncel->setGeometry(LabelGuncel->x(), (H - height) / 2, LabelGuncel->width(), height);
}

void TInstallerPanel::ShowDownloadOnly() {
    if (!CheckProcess)
        return;
    WarningImage->hide();
    LabelGuncel->hide();
    CheckProcess->hide();
    ShowCheckBox(Translated(QStringLiteral("İndir")), (H - CheckProcess->height()) / 2);
    CheckProcess->SetEnabled(true);
    if (InstallerObject && InstallerObject->WebVersion.isEmpty())
        CheckProcess->SetEnabled(false);
    CheckProcess->SetChecked(false);
}

TInstallerPanel* AddProductRow(TInstallerObject& product, QWidget* list, const QString& webAddress,
                               TZtGenelCmp* translator) {
    if (auto* box = qobject_cast<TsScrollBox*>(list))
        list = box->Content();
    auto* row = new TInstallerPanel();
    // The row lives in the list, but it is the product's: it goes with the product.
    QObject::connect(&product, &QObject::destroyed, row, [row] { delete row; });
    QObject::connect(&product, &TInstallerObject::WebVersionDecided, row,
                     &TInstallerPanel::ShowWebVersion);
    row->ZtGenel = translator;
    row->LanguageTrailer = product.LanguageTrailer;
    row->WebAddress = webAddress;
    row->setParent(list);
    // Aligned rows stack by their top (equal tops in the order they came): a new row starts
    // below every row there can be, so a long list keeps the catalogue's order.
    row->setGeometry(0, QWIDGETSIZE_MAX, list ? list->width() : 0, TInstallerPanel::RowHeight);
    row->SetAlign(qorvel::alTop);
    row->InstallerObject = &product;
    row->InitPanel();
    row->show();
    return row;
}

TInstallerPanel* RowOf(const TInstallerObject* product, QWidget* list) {
    if (list == nullptr || product == nullptr)
        return nullptr;
    for (TInstallerPanel* row : list->findChildren<TInstallerPanel*>())
        if (row->InstallerObject == product)
            return row;
    return nullptr;
}
