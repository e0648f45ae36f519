#include "ztlib/ui/ZTFormHeader.h"

#include <QFontMetrics>
#include <QMetaProperty>
#include <QPainter>
#include <QRadialGradient>

#include "platform/controls/Skin.h"

namespace {

constexpr const char* kHookProperty = "ZTFormHeaderAyarla";

// True when `target` publishes the property (declared in its class, not set at run time).
bool hasPublishedProperty(const QObject* target, const char* name) {
    return target && target->metaObject()->indexOfProperty(name) >= 0;
}

// Hands the header to the hook property: as an object when the property holds one, else as
// the object's address in an integer.
void offerTo(QObject* target, QObject* header) {
    const QMetaProperty property =
        target->metaObject()->property(target->metaObject()->indexOfProperty(kHookProperty));
    if (property.metaType().flags().testFlag(QMetaType::PointerToQObject))
        property.write(target, QVariant::fromValue(header));
    else
        property.write(target, QVariant::fromValue(qlonglong(reinterpret_cast<quintptr>(header))));
}

}  // namespace

TZTFormHeader::TZTFormHeader(QWidget* AOwner) : TsPanel(AOwner) {
    FTitle = Caption();
    SetCaption(QStringLiteral(" "));
    SetBevelOuter(bvLowered);
    SetBevelWidth(2);
    resize(width(), 30);
    SetAlign(qorvel::alTop);
    FTitleFont = QFont(QStringLiteral("MS Sans Serif"));
    FTitleFont.setBold(true);
    FTitleFont.setPointSize(14);
    FTitleFontColor = clWhite;
}

TZTFormHeader::~TZTFormHeader() {
    FDestroying = true;
    // An image list among the header's own children goes after this point, while the
    // connections still stand; its notices must not reach a half-destroyed header.
    disconnect(FChangeLink);
    disconnect(FRemovalNotice);
}

void TZTFormHeader::SetStartColor(TColor value) {
    if (value == FStartColor)
        return;
    FStartColor = value;
    update();
}

void TZTFormHeader::SetEndColor(TColor value) {
    if (value == FEndColor)
        return;
    FEndColor = value;
    update();
}

void TZTFormHeader::SetTitle(const QString& value) {
    if (value == FTitle)
        return;
    FTitle = value;
    update();
    if (OnTitleChange)
        OnTitleChange(this);
}

void TZTFormHeader::SetTitleFont(const QFont& value) {
    if (value == FTitleFont)
        return;
    FTitleFont = value;
    update();
}

void TZTFormHeader::SetTitleFontColor(TColor value) {
    if (value == FTitleFontColor)
        return;
    FTitleFontColor = value;
    update();
}

void TZTFormHeader::SetImageList(TImageList* value) {
    disconnect(FChangeLink);
    disconnect(FRemovalNotice);
    FImageList = value;
    FImageListGuard = value;
    if (value) {
        FChangeLink = connect(value, &TImageList::Change, this, &TZTFormHeader::imageListChanged);
        FRemovalNotice = connect(value, &QObject::destroyed, this,
                                 [this](QObject* gone) { Notification(gone, qorvel::opRemove); });
    }
    if (isVisible())
        update();
}

void TZTFormHeader::imageListChanged() {
    if (isVisible())
        update();
}

void TZTFormHeader::SetImageIndex(int value) {
    if (value == FImageIndex)
        return;
    FImageIndex = value;
    update();
    if (OnImageIndexChange)
        OnImageIndexChange(this);
}

void TZTFormHeader::SetMenuItem(TMenuItem* value) {
    FMenuItem = value;
    if (value) {
        SetImageIndex(value->ImageIndex());
        SetTitle(QString(value->Caption()).remove(u'&'));
    }
}

void TZTFormHeader::SetElipsCiz(bool value) {
    FElipsCiz = value;
    repaint();
}

QString TZTFormHeader::GetTanim() const {
    return QStringLiteral("ZENTORA TZtFormHeader\r\nQorvel Yazılım Ekibi\r\n29.06.2005");
}

void TZTFormHeader::AssignComponent(TZTFormHeader* AHeader, bool ImageAktar) {
    FTitleFontColor = AHeader->TitleFontColor();
    SetStartColor(AHeader->StartColor());
    SetEndColor(AHeader->EndColor());
    if (ImageAktar) {
        FImageList = AHeader->ImageList();
        FImageListGuard = FImageList;
        FImageIndex = AHeader->ImageIndex();
    }
}

void TZTFormHeader::Loaded() {
    if (FLoaded)
        return;
    FLoaded = true;
    SetSkinSection(QStringLiteral("TOOLBAR"));
    try {
        QObject* target = nullptr;
        if (hasPublishedProperty(qorvel::MainForm(), kHookProperty))
            target = qorvel::MainForm();
        else if (hasPublishedProperty(parent(), kHookProperty))
            target = parent();
        if (target)
            offerTo(target, this);
    } catch (...) {
        // A window's hook must not stop the window from loading.
    }
}

void TZTFormHeader::Notification(QObject* AComponent, qorvel::TOperation Operation) {
    if (FDestroying || Operation != qorvel::opRemove || !AComponent)
        return;
    if (AComponent == FImageList)
        SetImageList(nullptr);
    if (FMenuItem && AComponent == FMenuItem.data())
        SetMenuItem(nullptr);
}

bool TZTFormHeader::event(QEvent* e) {
    if (e->type() == QEvent::Polish && !FLoaded)
        Loaded();
    return TsPanel::event(e);
}

void TZTFormHeader::OurPaint(QPainter& canvas) {
    const bool skinned = qorvel::skin::Active();
    // 1. The band, from one pixel inside the top left to two pixels past the right edge.
    if (!skinned) {
        const QRect band(QPoint(1, 1), QPoint(width() + 2 - 1, height() - 2 - 1));
        qorvel::GradientFillRect(canvas, band, FStartColor, FEndColor);
    }
    // 2. The title font, in the skin's text colour for the header while a skin is active.
    if (skinned) {
        const TColor text = qorvel::skin::SectionTextColor(SkinSection());
        if (text != clFuchsia && text != FTitleFontColor)
            FTitleFontColor = text;
    }
    canvas.setFont(FTitleFont);
    canvas.setPen(qorvel::ToQColor(FTitleFontColor));
    // 3. Text height, no background behind the text.
    const QFontMetrics metrics(FTitleFont, this);
    const int h = metrics.height();
    canvas.setBrush(Qt::NoBrush);
    // 4. Which icon, if any.
    TImageList* images = ImageList();
    const int k = FMenuItem ? FMenuItem->ImageIndex() : FImageIndex;
    const bool drawIcon = images && k >= 0;
    // 5. The title.
    const int x = drawIcon ? images->Width() + 8 : FElipsCiz ? 40 : 10;
    const int y = (height() - h) / 2;
    canvas.drawText(QPoint(x, y + metrics.ascent()), FTitle);
    // 6. The icon, or the circle.
    if (drawIcon) {
        images->Draw(canvas, 5, height() / 2 - images->Height() / 2, k, true);
    } else if (FElipsCiz) {
        canvas.save();
        canvas.setRenderHint(QPainter::Antialiasing);
        // A lit ball, shaded from the end colour to the start colour: a flat light disc
        // with a black ring looked like an unticked radio button.
        const int y0 = (height() - 20) / 2;
        const QRectF disc(15.5, y0 + 0.5, 19, 19);
        QRadialGradient shade(disc.center() - QPointF(3, 3), 12);
        shade.setColorAt(0, qorvel::ToQColor(FEndColor));
        shade.setColorAt(1, qorvel::ToQColor(FStartColor));
        canvas.setBrush(shade);
        canvas.setPen(QPen(qorvel::ToQColor(FStartColor).darker(140), 1));
        canvas.drawEllipse(disc);
        canvas.restore();
    }
    TsPanel::OurPaint(canvas);
}
