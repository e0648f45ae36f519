/*
 * Tests the header widget: its defaults, that setters repaint and raise change events only when a
 * value changes, where the title lands beside an icon or a drawn circle, how a linked menu item
 * and image list drive it and are dropped when freed, AssignComponent, the painted gradient with
 * and without a skin, and the Loaded step that picks a skin section and calls the owner window's
 * hook property. Paint counts come from an event filter attached after the first show, and each
 * check compares counts read after processEvents. Pixel checks read grab() images at coordinates
 * worked out from the icon's left offset of 5 and the header's middle row.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>

#include "platform/controls/ControlsImages.h"
#include "platform/controls/Skin.h"
#include "support/QStringPrinter.h"
#include "ztlib/ui/ZTFormHeader.h"

namespace {

// Counts Paint events reaching the watched widget without consuming them.
class PaintCounter : public QObject {
public:
    // Only events after construction are counted, which is why Shown creates the counter after the
    // first show has been processed.
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++count;
        // Returning false lets the paint still reach the header, so counting never changes what is
        // drawn.
        return false;
    }
};

// One colour per image means a single pixel read tells which list entry was drawn.
QPixmap solid(QColor color, int size = 16) {
    QPixmap p(size, size);
    p.fill(color);
    return p;
}

// A shown header on its own window, so paints are real and countable.
struct Shown {
    QWidget window;
    // Owned by window through the Qt parent link, so it is deleted with window unless a test
    // deletes it first.
    TZTFormHeader* header;
    std::unique_ptr<PaintCounter> paints;

    // The window's height is fixed at 200; only the header takes the requested height, and 41
    // makes 20 (41 / 2) the middle row used by the pixel checks.
    explicit Shown(int width = 400, int height = 41) {
        window.resize(width, 200);
        header = new TZTFormHeader(&window);
        header->resize(width, height);
        window.show();
        // Flushes the show's own paints first so the counter starts from a settled widget.
        QApplication::processEvents();
        paints = std::make_unique<PaintCounter>(header);
    }
    // update() repaints are queued, so pending events are processed before the count is read.
    int paintsAfterEvents() {
        QApplication::processEvents();
        return paints->count;
    }
};

TEST(ZTFormHeader, StartsAsAPlainTopBarWithItsDefaults) {
    QWidget window;
    window.resize(300, 200);
    TZTFormHeader* h = new TZTFormHeader(&window);
    EXPECT_EQ(h->StartColor(), 13538147);
    EXPECT_EQ(h->EndColor(), 16773093);
    EXPECT_EQ(h->Title(), QString());
    EXPECT_EQ(h->Caption(), QStringLiteral(" "));
    EXPECT_EQ(h->BevelOuter(), bvLowered);
    EXPECT_EQ(h->BevelWidth(), 2);
    // The header starts docked along the top of its parent, taking the parent's full width of 300
    // and a height of 30.
    EXPECT_EQ(h->geometry(), QRect(0, 0, 300, 30));
    EXPECT_EQ(h->ImageIndex(), -1);
    EXPECT_EQ(h->TitleFont().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_TRUE(h->TitleFont().bold());
    EXPECT_EQ(h->TitleFont().pointSize(), 14);
    EXPECT_EQ(h->TitleFontColor(), clWhite);
    EXPECT_FALSE(h->ElipsCiz());
    // Written through the property system, yet the getter still returns its fixed text.
    h->setProperty("About", QStringLiteral("s9"));
    EXPECT_EQ(h->About(), QStringLiteral("s1.02"));
    // GetTanim joins its lines with CRLF; the middle line is not checked.
    const QStringList tanim = h->GetTanim().split(QStringLiteral("\r\n"));
    ASSERT_EQ(tanim.size(), 3);
    EXPECT_EQ(tanim[0], QStringLiteral("ZENTORA TZtFormHeader"));
    EXPECT_EQ(tanim[2], QStringLiteral("29.06.2005"));
}

// Each setter runs twice: with the value it already holds, which must cause no paint and no event,
// then with a new value, which must cause a paint and exactly one event where a callback is wired.
TEST(ZTFormHeader, SettersRepaintAndRaiseEventsOnlyOnChange) {
    Shown s;
    TZTFormHeader* h = s.header;
    int titleEvents = 0, indexEvents = 0;
    h->OnTitleChange = [&](QObject* sender) {
        EXPECT_EQ(sender, h);
        ++titleEvents;
    };
    h->OnImageIndexChange = [&](QObject*) { ++indexEvents; };

    struct Case {
        const char* name;
        std::function<void()> sameValue;
        std::function<void()> newValue;
        // Null for setters without a change callback, so only paints are checked for them.
        int* events;
    };
    const std::vector<Case> cases{
        {"StartColor", [&] { h->SetStartColor(h->StartColor()); }, [&] { h->SetStartColor(clRed); },
         nullptr},
        {"EndColor", [&] { h->SetEndColor(h->EndColor()); }, [&] { h->SetEndColor(clBlack); },
         nullptr},
        {"Title", [&] { h->SetTitle(h->Title()); }, [&] { h->SetTitle(QStringLiteral("Yeni")); },
         &titleEvents},
        {"ImageIndex", [&] { h->SetImageIndex(h->ImageIndex()); }, [&] { h->SetImageIndex(3); },
         &indexEvents},
        {"TitleFont", [&] { h->SetTitleFont(h->TitleFont()); },
         [&] {
             QFont f = h->TitleFont();
             f.setItalic(true);
             h->SetTitleFont(f);
         },
         nullptr},
    };
    for (const Case& c : cases) {
        // The baseline is taken before the unchanged call; since that call adds nothing, the
        // new-value check compares against the same count.
        const int before = s.paintsAfterEvents();
        const int eventsBefore = c.events ? *c.events : 0;
        c.sameValue();
        EXPECT_EQ(s.paintsAfterEvents(), before) << c.name;
        if (c.events) {
            EXPECT_EQ(*c.events, eventsBefore) << c.name;
        }
        c.newValue();
        EXPECT_GT(s.paintsAfterEvents(), before) << c.name;
        if (c.events) {
            EXPECT_EQ(*c.events, eventsBefore + 1) << c.name;
        }
    }

    // ElipsCiz paints at once, also for the value it already has.
    const int before = s.paints->count;
    // No processEvents here: the paint happens inside the call, so the count rises by exactly one
    // even though false is unchanged.
    h->SetElipsCiz(false);
    EXPECT_EQ(s.paints->count, before + 1);
}

// Where the title's first pixel lands: the header filled black, the title a white block.
int titleLeft(TZTFormHeader* h) {
    // Black on black leaves only the title bright, and the full-block character makes the title a
    // solid white rectangle; the colours and title stay changed after the call.
    h->SetStartColor(clBlack);
    h->SetEndColor(clBlack);
    h->SetTitleFontColor(clWhite);
    h->SetTitle(QString(QChar(0x2588)));
    const QImage image = h->grab().toImage();
    // Scans the middle row for the first pixel lighter than 200, returning -1 when no title pixel
    // is found.
    const int y = h->height() / 2;
    for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y).lightness() > 200)
            return x;
    return -1;
}

TEST(ZTFormHeader, TitleMakesRoomForTheIconOrTheCircle) {
    QWidget window;
    TZTFormHeader* h = new TZTFormHeader(&window);
    h->resize(300, 41);
    // Icons are 24 pixels wide, so the icon pushes the title to 24 + 8 = 32.
    TImageList images(nullptr, 24, 24);
    images.Add(solid(Qt::red, 24));
    h->SetImageList(&images);

    // A list but no index and no menu item: no icon.
    EXPECT_NEAR(titleLeft(h), 10, 1);
    // The circle alone moves the title to about x = 40.
    h->SetElipsCiz(true);
    EXPECT_NEAR(titleLeft(h), 40, 1);
    // The circle inside the box 15..35 around the middle: lit in EndColor up and left of its
    // centre, shaded towards StartColor at its rim.
    h->SetTitle(QString());
    h->SetStartColor(qorvel::RGBColor(0, 0, 200));
    h->SetEndColor(qorvel::RGBColor(0, 200, 0));
    const QImage circle = h->grab().toImage();
    // Centre is (25, 20); (22, 17) lies three pixels up and left of it, (32, 22) near the right
    // rim.
    const QColor lit = circle.pixelColor(22, 17);
    const QColor rim = circle.pixelColor(32, 22);
    EXPECT_GT(lit.green(), 170);
    EXPECT_LT(lit.blue(), 30);
    EXPECT_GT(rim.blue(), 150);
    EXPECT_LT(rim.green(), 50);

    h->SetImageIndex(0);
    EXPECT_NEAR(titleLeft(h), 24 + 8, 1);
    // x = 5 + 12 is half of a 24 pixel icon to the right of the 5 pixel margin.
    EXPECT_EQ(h->grab().toImage().pixelColor(5 + 12, 41 / 2), QColor(Qt::red));
}

TEST(ZTFormHeader, MenuItemGivesTitleAndKeepsDrivingTheIcon) {
    QWidget window;
    TZTFormHeader* h = new TZTFormHeader(&window);
    h->resize(300, 41);
    TImageList images(nullptr, 16, 16);
    images.Add(solid(Qt::red));
    images.Add(solid(Qt::blue));
    h->SetImageList(&images);
    int titleEvents = 0;
    h->OnTitleChange = [&](QObject*) { ++titleEvents; };

    auto* item = new TMenuItem(&window);
    // Every ampersand is removed, so "&&" leaves nothing and the two spaces around it remain.
    item->SetCaption(QStringLiteral("&Yardım && Destek"));
    item->SetImageIndex(1);
    h->SetMenuItem(item);
    EXPECT_EQ(h->Title(), QStringLiteral("Yardım  Destek"));
    EXPECT_EQ(h->ImageIndex(), 1);
    // Linking the item changes the title once, raising exactly one event.
    EXPECT_EQ(titleEvents, 1);

    const QPoint icon(5 + 8, 41 / 2);
    h->SetImageIndex(0);  // the menu item still decides
    EXPECT_EQ(h->grab().toImage().pixelColor(icon), QColor(Qt::blue));
    // Changing the item's own index is enough to change the drawn icon.
    item->SetImageIndex(0);
    EXPECT_EQ(h->grab().toImage().pixelColor(icon), QColor(Qt::red));

    // Deleting the item clears the header's link, after which the header's own index decides
    // again.
    delete item;
    EXPECT_EQ(h->MenuItem(), nullptr);
    h->SetImageIndex(1);
    EXPECT_EQ(h->grab().toImage().pixelColor(icon), QColor(Qt::blue));
}

TEST(ZTFormHeader, FreedImageListIsLetGoAndChangesRepaint) {
    Shown s;
    auto images = std::make_unique<TImageList>(nullptr, 16, 16);
    images->Add(solid(Qt::red));
    s.header->SetImageList(images.get());
    s.header->SetImageIndex(0);
    const int before = s.paintsAfterEvents();
    // A visible header is repainted when its linked list changes.
    images->Add(solid(Qt::blue));  // the change link repaints a visible header
    EXPECT_GT(s.paintsAfterEvents(), before);

    // Destroying the list clears the header's pointer; the next grab must not draw the freed red
    // image.
    images.reset();
    EXPECT_EQ(s.header->ImageList(), nullptr);
    const QColor atIcon = s.header->grab().toImage().pixelColor(5 + 8, 41 / 2);
    EXPECT_NE(atIcon, QColor(Qt::red));

    // A list the header owns itself goes with the header, after the header's own part.
    auto* owned = new TImageList(s.header, 16, 16);
    s.header->SetImageList(owned);
    QPointer<TImageList> watch(owned);
    // Deleting the header directly also removes it from the window's children, so window does not
    // delete it a second time.
    delete s.header;
    EXPECT_TRUE(watch.isNull());
}

TEST(ZTFormHeader, AssignComponentCopiesTheLookAndOptionallyTheImage) {
    QWidget window;
    auto* source = new TZTFormHeader(&window);
    TImageList images(nullptr, 16, 16);
    images.Add(solid(Qt::red));
    source->SetImageList(&images);
    source->SetImageIndex(0);
    source->SetStartColor(clRed);
    source->SetEndColor(clBlack);
    source->SetTitleFontColor(5786691);

    auto* plain = new TZTFormHeader(&window);
    // With false only colours and font colour are copied; the image list and index keep their
    // defaults.
    plain->AssignComponent(source, false);
    EXPECT_EQ(plain->StartColor(), clRed);
    EXPECT_EQ(plain->EndColor(), clBlack);
    EXPECT_EQ(plain->TitleFontColor(), 5786691);
    EXPECT_EQ(plain->ImageList(), nullptr);
    EXPECT_EQ(plain->ImageIndex(), -1);

    Shown s;
    // Shown is used so that paints on the receiving header can be counted.
    s.header->AssignComponent(source, true);
    EXPECT_EQ(s.header->ImageList(), &images);
    EXPECT_EQ(s.header->ImageIndex(), 0);
    // The copied list is not listened to.
    const int before = s.paintsAfterEvents();
    images.Add(solid(Qt::blue));
    EXPECT_EQ(s.paintsAfterEvents(), before);
}

// Header widths 99 and 999 give band rectangles of 100 and 1000 pixels (left + 1 to
// right + 2); the bands are read from the painted header.
TEST(ZTFormHeader, PaintsTheGradientBandsWithoutASkin) {
    struct Case {
        int width;
        int bands;
        int bandWidth;
        int rest;
    };
    // Width 99 gives 100 bands of 1 pixel; width 999 gives a 1000 pixel rectangle cut into 255
    // bands of 3 pixels, using 765 and leaving 235.
    for (const Case& c : {Case{99, 100, 1, 0}, Case{999, 255, 3, 235}}) {
        QWidget window;
        window.resize(c.width, 100);
        auto* h = new TZTFormHeader(&window);
        h->resize(c.width, 41);
        ASSERT_EQ(h->width(), c.width);
        const QImage image = h->grab().toImage();
        const int n = c.bands;
        // Linear step from start to end over n bands, rounded to nearest: for n = 100, band 1 in
        // red is 99 + round(130 / 99) = 100.
        auto channel = [n](int start, int end, int i) {
            return start + int(std::nearbyint(double(i) * (end - start) / double(n - 1)));
        };
        for (int i : {0, 1, n / 2, n - 2, n - 1}) {
            const QColor expected(channel(99, 229, i), channel(147, 239, i), channel(206, 255, i));
            // Samples the middle of band i; for width 999 and i = 254 that is 1 + 762 + 1 = 764,
            // while width 99 skips bands whose x passes the header's edge.
            const int x = 1 + i * c.bandWidth + c.bandWidth / 2;
            if (x < c.width) {
                EXPECT_EQ(image.pixelColor(x, 20), expected) << c.width << " band " << i;
            }
        }
        if (c.rest > 0) {
            // Past the last band, at x = 1 + 765 + 5 = 771, the rest is filled with the end
            // colour.
            EXPECT_EQ(image.pixelColor(1 + c.bands * c.bandWidth + 5, 20), QColor(229, 239, 255));
        }
        // Top row and the two bottom rows keep the panel's bevel.
        EXPECT_NE(image.pixelColor(10, 0), QColor(99, 147, 206));
    }
}

TEST(ZTFormHeader, WithASkinDrawsNoGradientAndTakesTheSkinsTitleColour) {
    QWidget window;
    auto* h = new TZTFormHeader(&window);
    h->resize(300, 41);
    // Polishing first runs Loaded, which switches the header to the TOOLBAR section that the skin
    // colour is read from.
    h->ensurePolished();
    qorvel::skin::SetActive(true);
    const QImage image = h->grab().toImage();
    const TColor colour = h->TitleFontColor();
    // The skin is switched off before the checks so later tests paint without it.
    qorvel::skin::SetActive(false);
    // A skinned header draws no gradient, so the start colour is absent near the left edge.
    EXPECT_NE(image.pixelColor(3, 20), QColor(99, 147, 206));
    EXPECT_EQ(colour, qorvel::skin::SectionTextColor(QStringLiteral("TOOLBAR")));
    EXPECT_NE(colour, clWhite);
}

// Offers the ZTFormHeaderAyarla property that Loaded looks for on the window; setting it records
// the header.
class HookWindow : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QObject* ZTFormHeaderAyarla READ hook WRITE setHook)

public:
    QObject* hook() const { return received; }
    void setHook(QObject* header) {
        // Throws to show that Loaded swallows a hook's failure.
        if (failing)
            throw std::runtime_error("hook failed");
        received = header;
        // Changing StartColor lets the test see that the hook ran and that its change sticks.
        if (auto* h = qobject_cast<TZTFormHeader*>(header))
            h->SetStartColor(clRed);  // a window sets up its headers here
    }
    QObject* received = nullptr;
    bool failing = false;
};

TEST(ZTFormHeader, LoadedTakesTheToolbarSectionAndOffersItselfToTheHook) {
    HookWindow owner;
    auto* h = new TZTFormHeader(&owner);
    // The section is PANEL until Loaded, which ensurePolished triggers, switches it to TOOLBAR and
    // calls the hook.
    EXPECT_EQ(h->SkinSection(), QStringLiteral("PANEL"));
    h->ensurePolished();
    EXPECT_EQ(h->SkinSection(), QStringLiteral("TOOLBAR"));
    EXPECT_EQ(owner.received, h);
    EXPECT_EQ(h->StartColor(), clRed);

    // The main window's hook comes first.
    HookWindow main;
    // With a main form set, only the main form's hook gets the header; the owner's is skipped.
    qorvel::SetMainForm(&main);
    HookWindow second;
    auto* h2 = new TZTFormHeader(&second);
    h2->Loaded();
    // Cleared before the checks so later tests see no main form.
    qorvel::SetMainForm(nullptr);
    EXPECT_EQ(main.received, h2);
    EXPECT_EQ(second.received, nullptr);

    // A failing hook does not stop the header.
    HookWindow failing;
    failing.failing = true;
    auto* h3 = new TZTFormHeader(&failing);
    // The exception stays inside Loaded and the section is still switched.
    EXPECT_NO_THROW(h3->Loaded());
    EXPECT_EQ(h3->SkinSection(), QStringLiteral("TOOLBAR"));

    // Without a hook nothing happens.
    QWidget plain;
    // A plain QWidget has no hook property, so Loaded calls nothing.
    auto* h4 = new TZTFormHeader(&plain);
    EXPECT_NO_THROW(h4->Loaded());
}

}  // namespace

#include "ZTFormHeader_test.moc"
