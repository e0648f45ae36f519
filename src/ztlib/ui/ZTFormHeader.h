#pragma once

#include <QFont>
#include <QPointer>
#include <QString>

#include "platform/controls/Controls.h"
#include "platform/controls/ControlsImages.h"
#include "platform/controls/ControlsPanels.h"
#include "platform/controls/Graphics.h"

// The header bar across the top of every window: a horizontal gradient from StartColor to
// EndColor (only while no skin is active; the skin's "TOOLBAR" section paints it otherwise),
// an icon from ImageList (or, with ElipsCiz, a small circle) at its left end, and Title.
// Labels and pictures of the window may sit on it.
class TZTFormHeader : public TsPanel {
    Q_OBJECT
    Q_DISABLE_COPY(TZTFormHeader)
    Q_PROPERTY(int StartColor READ StartColor WRITE SetStartColor)
    Q_PROPERTY(int EndColor READ EndColor WRITE SetEndColor)
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
    Q_PROPERTY(QFont TitleFont READ TitleFont WRITE SetTitleFont)
    Q_PROPERTY(TImageList* ImageList READ ImageList WRITE SetImageList)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(TMenuItem* MenuItem READ MenuItem WRITE SetMenuItem)
    Q_PROPERTY(QString About READ About WRITE SetAbout)

public:
    static constexpr TColor DefaultStartColor = 13538147;  // red 99, green 147, blue 206
    static constexpr TColor DefaultEndColor = 16773093;    // red 229, green 239, blue 255

    explicit TZTFormHeader(QWidget* AOwner = nullptr);
    ~TZTFormHeader() override;

    TColor StartColor() const { return FStartColor; }
    void SetStartColor(TColor value);
    TColor EndColor() const { return FEndColor; }
    void SetEndColor(TColor value);
    QString Title() const { return FTitle; }
    void SetTitle(const QString& value);
    // The title's font; its colour is TitleFontColor.
    QFont TitleFont() const { return FTitleFont; }
    void SetTitleFont(const QFont& value);
    TColor TitleFontColor() const { return FTitleFontColor; }
    void SetTitleFontColor(TColor value);
    // Not owned. The header hears of the list's changes (and repaints) and of its end (and
    // lets it go).
    TImageList* ImageList() const { return FImageListGuard ? FImageList : nullptr; }
    void SetImageList(TImageList* value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int value);
    // Not owned. Setting it takes its image index and its caption without "&" marks; while it
    // is set, its image index at paint time picks the icon.
    TMenuItem* MenuItem() const { return FMenuItem; }
    void SetMenuItem(TMenuItem* value);
    QString About() const { return QStringLiteral("s1.02"); }
    void SetAbout(const QString&) {}
    bool ElipsCiz() const { return FElipsCiz; }
    // Repaints at once, even when the value is the same.
    void SetElipsCiz(bool value);

    qorvel::TNotifyEvent OnTitleChange;
    qorvel::TNotifyEvent OnImageIndexChange;

    QString GetTanim() const;
    // Takes another header's look: title font colour, the two colours, and with ImageAktar its
    // image list and index as they are (without listening to that list).
    void AssignComponent(TZTFormHeader* AHeader, bool ImageAktar);

    // After the window's design is complete (at the latest when the header is first polished,
    // before it is shown): takes the skin section "TOOLBAR" and offers itself to the
    // configuration hook, the "ZTFormHeaderAyarla" property of the main window or else of its
    // owner. Runs once.
    virtual void Loaded();
    // A component of the window goes away: lets go of the image list or menu item it was.
    virtual void Notification(QObject* AComponent, qorvel::TOperation Operation);

protected:
    void OurPaint(QPainter& canvas) override;
    bool event(QEvent* e) override;

private:
    void imageListChanged();

    TColor FStartColor = DefaultStartColor;
    TColor FEndColor = DefaultEndColor;
    QString FTitle;
    QFont FTitleFont;
    TColor FTitleFontColor = clWhite;
    // The link as set, and a guard so that a list copied by AssignComponent (which sends no
    // removal notice) can never be used after its end.
    TImageList* FImageList = nullptr;
    QPointer<TImageList> FImageListGuard;
    QMetaObject::Connection FChangeLink;
    QMetaObject::Connection FRemovalNotice;
    int FImageIndex = -1;
    QPointer<TMenuItem> FMenuItem;
    bool FElipsCiz = false;
    bool FLoaded = false;
    bool FDestroying = false;
};
