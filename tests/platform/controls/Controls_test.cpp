/*
 * Tests the Ts control classes built on Qt widgets. Each test builds controls under a plain
 * QWidget or dialog, which deletes its children. It drives them through setters, properties, Qt
 * events or QTest input, and checks geometry, property values, painted pixels or the shell
 * requests recorded by ScopedShellHook. Alignment is expected to take effect as soon as a
 * control's align, size or visibility changes, so the layout tests check positions right after
 * each change. Skin state is global to the application, so tests that turn it on turn it off again
 * before they end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QKeyEvent>
#include <QMetaProperty>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/controls/ControlsAlign.h"
#include "platform/controls/ControlsButtons.h"
#include "platform/controls/ControlsEdits.h"
#include "platform/controls/ControlsImages.h"
#include "platform/controls/ControlsLabels.h"
#include "platform/controls/ControlsMisc.h"
#include "platform/controls/ControlsPanels.h"
#include "platform/controls/Graphics.h"
#include "platform/controls/Skin.h"
#include "platform/os/Process.h"
#include "support/QStringPrinter.h"
#include "support/ScopedShellHook.h"
#include "support/TempDir.h"

namespace {

using qorvel::alBottom;
using qorvel::alClient;
using qorvel::alLeft;
using qorvel::alTop;

// The window translation and the windows find these by name; a missing or misspelt one
// silently drops a text.
TEST(Controls, PublishTheNamedPropertiesTheirWindowsLookUp) {
    // owner parents every control below and deletes them with itself.
    QWidget owner;
    struct Case {
        QObject* control;
        std::vector<const char*> names;
    };
    const std::vector<Case> cases{
        {new TsPanel(&owner), {"Caption", "Hint", "Tag", "Visible", "Enabled", "Align"}},
        {new TsLabel(&owner), {"Caption", "Hint", "AutoSize", "Visible"}},
        {new TsWebLabel(&owner), {"Caption", "Hint", "URL"}},
        {new TsCheckBox(&owner), {"Caption", "Hint", "Checked", "AutoSize", "Tag"}},
        {new TsButton(&owner), {"Caption", "Hint", "Tag", "ModalResult", "Enabled"}},
        {new TsSpeedButton(&owner), {"Caption", "Hint", "Tag"}},
        {new TsEdit(&owner), {"Text", "TextHint", "BoundLabel", "Hint"}},
        {new TsNumberEdit(&owner), {"Text", "Value", "Hint"}},
        {new TsMemo(&owner), {"Text", "Lines", "Hint"}},
        {new TsComboBox(&owner), {"Items", "ItemIndex", "Text", "Hint"}},
        {new TsStatusBar(&owner), {"SimpleText", "Hint"}},
        {new TsProgressBar(&owner), {"Position", "Min", "Max", "Hint"}},
        {new TImage(&owner), {"Hint", "Visible"}},
        {new TMenuItem(&owner), {"Caption", "ImageIndex"}},
    };
    // indexOfProperty returns -1 for a name the meta-object lacks, so each missing name fails with
    // the class that lacks it.
    for (const Case& c : cases)
        for (const char* name : c.names)
            EXPECT_GE(c.control->metaObject()->indexOfProperty(name), 0)
                << c.control->metaObject()->className() << " lacks " << name;
}

TEST(Controls, VisibleAndEnabledAreTheControlsOwnFlags) {
    QWidget owner;
    auto* panel = new TsPanel(&owner);
    auto* button = new TsButton(panel);
    // Hiding the owner and disabling the panel must not touch the button's own flags, although
    // Qt's isEnabled follows the disabled parent.
    owner.hide();
    panel->SetEnabled(false);
    EXPECT_TRUE(button->Visible());
    EXPECT_TRUE(button->Enabled());
    EXPECT_FALSE(button->isEnabled());
    // Setting the published Visible property hides the button itself.
    button->setProperty("Visible", false);
    EXPECT_TRUE(button->isHidden());
}

TEST(Controls, HintShowsAsTooltipOnlyWhileShowHintIsOn) {
    TsButton button;
    // The text before the bar becomes the tooltip, and only once ShowHint is on; Hint() still
    // returns the whole string.
    button.SetHint(QStringLiteral("Kısa|Uzun açıklama"));
    EXPECT_TRUE(button.toolTip().isEmpty());
    button.SetShowHint(true);
    EXPECT_EQ(button.toolTip(), QStringLiteral("Kısa"));
    EXPECT_EQ(button.Hint(), QStringLiteral("Kısa|Uzun açıklama"));
}

// Places w at x 0 with the given size and top, and returns it so the call can wrap a new
// expression.
QWidget* sized(QWidget* w, int width, int height, int top = 0) {
    w->setGeometry(0, top, width, height);
    return w;
}

TEST(Align, TopRowsStackByTheirTopAndANewRowGoesBelowTheOthers) {
    QWidget parent;
    parent.resize(300, 400);
    std::vector<TsPanel*> rows;
    for (int i = 0; i < 3; ++i) {
        // All rows start at y 5000 with equal tops, so creation order decides the stacking, each
        // new row below the others: row i lands at 50 × i with the parent's full width of 300.
        auto* row = static_cast<TsPanel*>(sized(new TsPanel(&parent), 100, 50, 5000));
        row->SetAlign(alTop);
        rows.push_back(row);
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rows[size_t(i)]->geometry(), QRect(0, 50 * i, 300, 50)) << i;

    // Moving a row above the others puts it first; hiding one closes its gap. (Qt reports
    // moves and resizes of a hidden window's controls only when it is shown.)
    parent.show();
    QApplication::processEvents();
    // A top of -1 is above every other row: row 2 moves to 0 and pushes row 0 to 50, with row 1 at
    // 100.
    rows[2]->move(0, -1);
    EXPECT_EQ(rows[2]->y(), 0);
    EXPECT_EQ(rows[0]->y(), 50);
    // With row 0 hidden, row 1 closes the gap and rises from 100 to 50.
    rows[0]->hide();
    EXPECT_EQ(rows[1]->y(), 50);
    // A taller row pushes the ones below it.
    rows[2]->resize(300, 80);
    EXPECT_EQ(rows[1]->y(), 80);
}

TEST(Align, BottomLeftAndClientShareWhatTopLeaves) {
    QWidget parent;
    parent.resize(400, 300);
    auto* header = new TsPanel(&parent);
    header->resize(10, 70);
    header->SetAlign(alTop);
    auto* bar = new TsPanel(&parent);
    bar->resize(10, 49);
    bar->SetAlign(alBottom);
    auto* side = new TsPanel(&parent);
    side->resize(120, 10);
    side->SetAlign(alLeft);
    auto* rest = new TsPanel(&parent);
    rest->SetAlign(alClient);
    auto* loose = new TsPanel(&parent);
    loose->setGeometry(7, 8, 9, 10);

    // The header takes the top 70 of 300, and the bar the bottom 49, at 300 − 49 = 251. The side
    // panel and the client share the 181 left between them; the client gets 400 − 120 = 280 in
    // width. The loose panel has no alignment and keeps its geometry.
    EXPECT_EQ(header->geometry(), QRect(0, 0, 400, 70));
    EXPECT_EQ(bar->geometry(), QRect(0, 251, 400, 49));
    EXPECT_EQ(side->geometry(), QRect(0, 70, 120, 181));
    EXPECT_EQ(rest->geometry(), QRect(120, 70, 280, 181));
    EXPECT_EQ(loose->geometry(), QRect(7, 8, 9, 10));

    parent.show();
    parent.resize(500, 400);
    QApplication::processEvents();
    // After growing to 500 × 400, the bar sits at 351, and the client spans 500 − 120 = 380 by 400
    // − 70 − 49 = 281.
    EXPECT_EQ(bar->geometry(), QRect(0, 351, 500, 49));
    EXPECT_EQ(rest->geometry(), QRect(120, 70, 380, 281));
}

TEST(Align, ChildrenSitInsideAPanelsBevels) {
    TsPanel panel;
    panel.resize(200, 100);
    panel.SetBevelOuter(bvLowered);
    panel.SetBevelWidth(2);
    auto* inner = new TsPanel(&panel);
    inner->SetAlign(alClient);
    // A bevel width of 2 insets the client area by 2 on each side: 200 − 4 = 196 by 100 − 4 = 96.
    EXPECT_EQ(inner->geometry(), QRect(2, 2, 196, 96));
}

TEST(ScrollBox, ContentGrowsWithItsRowsAndScrolls) {
    TsScrollBox box;
    box.resize(300, 120);
    box.show();
    for (int i = 0; i < 5; ++i) {
        auto* row = new TsPanel(box.Content());
        row->setGeometry(0, 5000, 10, 50);
        row->SetAlign(alTop);
    }
    QApplication::processEvents();
    // Five rows of 50 make content 250 high and as wide as the viewport, so the scroll range is
    // whatever exceeds the viewport's height.
    EXPECT_EQ(box.Content()->height(), 250);
    EXPECT_EQ(box.Content()->width(), box.viewport()->width());
    EXPECT_EQ(box.VertScrollBar()->maximum(), 250 - box.viewport()->height());
}

TEST(ScrollBox, RowsAddedInABatchArePlacedWhenTheLastBatchEnds) {
    TsScrollBox box;
    box.resize(300, 120);
    box.show();
    QApplication::processEvents();
    // The height is captured after the first layout, so the check inside the batch compares with a
    // settled value.
    const int emptyHeight = box.Content()->height();
    {
        TAlignBatch outer(box.Content());
        {
            TAlignBatch inner(box.Content());
            for (int i = 0; i < 4; ++i) {
                auto* row = new TsPanel(box.Content());
                row->setGeometry(0, 1000 + 60 * i, 10, 50);
                row->SetAlign(alTop);
                row->show();
            }
        }
        // The inner batch has ended, but placement waits for the outermost batch.
        EXPECT_EQ(box.Content()->height(), emptyHeight) << "placed before the outer batch ended";
    }
    // Four rows of 50 give 200, stacked in creation order because their starting tops rise with i.
    EXPECT_EQ(box.Content()->height(), 200);
    int i = 0;
    for (QWidget* row : box.Content()->findChildren<TsPanel*>(Qt::FindDirectChildrenOnly))
        EXPECT_EQ(row->geometry(), QRect(0, 50 * i++, box.viewport()->width(), 50));
}

TEST(Label, AutoSizeFollowsTheTextAndEllipsisCutsAFixedOne) {
    TsLabel label;
    label.SetCaption(QStringLiteral("Yüklü Değil"));
    const QSize natural = label.size();
    EXPECT_GT(natural.width(), 0);
    // At least a line; more where the marks of the capitals rise above the ascent.
    EXPECT_GE(natural.height(), label.fontMetrics().height());
    label.SetCaption(QStringLiteral("Yüklü Değil ve daha uzun bir metin"));
    EXPECT_GT(label.width(), natural.width());

    // An empty caption still takes one line's height.
    label.SetCaption(QString());
    EXPECT_EQ(label.height(), natural.height());

    TsLabel fixed;
    fixed.SetAutoSize(false);
    fixed.resize(60, 20);
    fixed.SetCaption(QStringLiteral("Programı sunucu bilgisayardan güncelleyebilirsiniz."));
    // With AutoSize off, the size is kept even when the text does not fit.
    EXPECT_EQ(fixed.size(), QSize(60, 20));
    EXPECT_EQ(fixed.DisplayText(), fixed.Caption());
    fixed.SetEllipsisPosition(epEndEllipsis);
    // The end ellipsis ends the display text with U+2026 and keeps it within the 60-pixel width.
    EXPECT_TRUE(fixed.DisplayText().endsWith(QChar(0x2026)));
    EXPECT_LE(fixed.fontMetrics().horizontalAdvance(fixed.DisplayText()), 60);
}

TEST(Label, AcceleratorMarkTakesNoRoom) {
    TsLabel marked, plain;
    marked.SetCaption(QStringLiteral("&Dosya"));
    plain.SetCaption(QStringLiteral("Dosya"));
    // The & only marks the accelerator and is not drawn; with ShowAccelChar off, it is drawn as a
    // character and widens the label.
    EXPECT_EQ(marked.width(), plain.width());
    marked.SetShowAccelChar(false);
    EXPECT_GT(marked.width(), plain.width());
}

TEST(WebLabel, ClickOpensItsAddressAndAnEmptyAddressDoesNothing) {
    qorvel::test::ScopedShellHook shell;
    TsWebLabel label;
    label.SetCaption(QStringLiteral("Bu program hakkında daha çok bilgi"));
    label.show();
    int clicks = 0;
    QObject::connect(&label, &TsLabel::clicked, [&] { ++clicks; });

    QTest::mouseClick(&label, Qt::LeftButton);
    // With no address set, a click sends no shell request, but it still counts as a click, as the
    // total of 2 below shows.
    EXPECT_TRUE(shell.requests.empty());

    label.SetURL(QStringLiteral("http://127.0.0.1:1/programlar/prg.php?id=QMH8"));
    QTest::mouseClick(&label, Qt::LeftButton);
    // Exactly one open request is sent, for the address as given.
    ASSERT_EQ(shell.requests.size(), 1u);
    EXPECT_EQ(shell.requests[0].verb, "open");
    EXPECT_EQ(shell.requests[0].file, "http://127.0.0.1:1/programlar/prg.php?id=QMH8");
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
}

// A release without its press is no click: the press may have closed a window that lay over
// the control (the header's logo sits under the dialogs' close boxes), and the home page
// opened on closing it.
TEST(Controls, AReleaseWithoutItsPressIsNoClick) {
    qorvel::test::ScopedShellHook shell;
    QWidget window;
    auto* logo = new TImage(&window);
    logo->resize(65, 66);
    auto* link = new TsWebLabel(&window);
    link->move(0, 80);
    link->SetCaption(QStringLiteral("Yapılan güncellemeler"));
    link->SetURL(QStringLiteral("http://127.0.0.1:1/programlar/guncelhaber_n.php?id=QMH8"));
    window.show();
    int logoClicks = 0, linkClicks = 0;
    QObject::connect(logo, &TImage::clicked, [&] { ++logoClicks; });
    QObject::connect(link, &TsLabel::clicked, [&] { ++linkClicks; });
    // A release alone, with no press first, on each control.
    for (QWidget* control : {static_cast<QWidget*>(logo), static_cast<QWidget*>(link)})
        QTest::mouseRelease(control, Qt::LeftButton);
    EXPECT_EQ(logoClicks + linkClicks, 0);
    EXPECT_TRUE(shell.requests.empty());
    for (QWidget* control : {static_cast<QWidget*>(logo), static_cast<QWidget*>(link)})
        QTest::mouseClick(control, Qt::LeftButton);
    EXPECT_EQ(logoClicks, 1);
    EXPECT_EQ(linkClicks, 1);
    // Only the link has an address, so the two clicks send one request.
    EXPECT_EQ(shell.requests.size(), 1u);
}

// The links of a row are tab stops and open with Enter or Space, as a click does.
TEST(WebLabel, TabReachesItAndEnterOrSpaceOpensIt) {
    qorvel::test::ScopedShellHook shell;
    QWidget window;
    auto* before = new TsButton(&window);
    auto* link = new TsWebLabel(&window);
    link->move(0, 40);
    link->SetCaption(QStringLiteral("Yapılan güncellemeler"));
    link->SetURL(QStringLiteral("http://127.0.0.1:1/programlar/guncelhaber_n.php?id=QMH8"));
    window.show();
    QApplication::setActiveWindow(&window);
    before->setFocus();
    // Tab from the button must reach the link, so the link takes the focus by Tab.
    QTest::keyClick(&window, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), link);
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
        QTest::keyClick(link, key);
    // Return, keypad Enter and Space each send one request, three in total.
    ASSERT_EQ(shell.requests.size(), 3u);
    EXPECT_EQ(shell.requests[2].file, link->URL().toStdString());
}

// Enter on a focused button clicks it, in a plain window as in a dialog whose buttons are no
// default buttons; a button without the focus is not clicked by it.
TEST(Button, EnterClicksTheFocusedButton) {
    for (bool inDialog : {false, true}) {
        SCOPED_TRACE(inDialog ? "dialog" : "window");
        std::unique_ptr<QWidget> window(inDialog ? new QDialog : new QWidget);
        auto* first = new TsButton(window.get());
        auto* second = new TsButton(window.get());
        second->move(0, 40);
        // With autoDefault off, no button is a default button, so only the focused button can
        // answer Enter.
        first->setAutoDefault(false);
        second->setAutoDefault(false);
        int firstClicks = 0, secondClicks = 0;
        QObject::connect(first, &QPushButton::clicked, [&] { ++firstClicks; });
        QObject::connect(second, &QPushButton::clicked, [&] { ++secondClicks; });
        window->show();
        QApplication::setActiveWindow(window.get());
        second->setFocus();
        QTest::keyClick(second, Qt::Key_Return);
        // Keypad Enter carries KeypadModifier, so it is tested apart from Return.
        QTest::keyClick(second, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(secondClicks, 2);
        EXPECT_EQ(firstClicks, 0);
    }
}

// Every control kind that takes the keyboard shows where it is: the same control looks
// different with the focus than without it.
TEST(Controls, EveryKindThatTakesTheFocusShowsIt) {
    qorvel::skin::SetActive(true);
    QWidget window;
    window.resize(400, 400);
    auto* anchor = new TsEdit(&window);
    // The anchor edit takes the focus away, so each control can be grabbed without it.
    anchor->setGeometry(0, 360, 100, 24);
    struct Case {
        const char* name;
        QWidget* control;
    };
    auto* button = new TsButton(&window);
    button->SetCaption(QStringLiteral("İşleme Başla"));
    auto* check = new TsCheckBox(&window);
    check->SetCaption(QStringLiteral("Hızlı Kurulum Yap"));
    auto* link = new TsWebLabel(&window);
    link->SetCaption(QStringLiteral("Bu program hakkında daha çok bilgi"));
    auto* edit = new TsEdit(&window);
    edit->resize(120, 24);
    auto* number = new TsNumberEdit(&window);
    number->resize(80, 24);
    auto* combo = new TsComboBox(&window);
    combo->SetItems({QStringLiteral("C:"), QStringLiteral("D:")});
    auto* memo = new TsMemo(&window);
    memo->resize(120, 60);
    memo->SetReadOnly(true);
    auto* speed = new TsSpeedButton(&window);
    speed->SetCaption(QStringLiteral("İptal"));
    speed->resize(83, 33);
    // The speed button is given StrongFocus so that setFocus can reach it.
    speed->setFocusPolicy(Qt::StrongFocus);
    const std::vector<Case> cases{{"button", button}, {"check box", check},    {"web label", link},
                                  {"edit", edit},     {"number edit", number}, {"combo box", combo},
                                  {"memo", memo},     {"speed button", speed}};
    window.show();
    QApplication::setActiveWindow(&window);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        anchor->setFocus();
        QApplication::processEvents();
        const QImage without = c.control->grab().toImage();
        c.control->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(c.control->hasFocus());
        // The grabs with and without the focus must differ in at least one pixel.
        EXPECT_NE(c.control->grab().toImage(), without);
    }
    qorvel::skin::SetActive(false);
}

TEST(Button, ModalResultClosesItsDialogAndCancelAnswersEscape) {
    QDialog dialog;
    auto* ok = new TsButton(&dialog);
    ok->SetModalResult(mrOk);
    auto* cancel = new TsButton(&dialog);
    cancel->SetModalResult(mrCancel);
    cancel->SetCancel(true);
    int cancelClicks = 0;
    QObject::connect(cancel, &QPushButton::clicked, [&] { ++cancelClicks; });

    // The zero-time timer fires once exec's event loop runs; the click ends exec with the button's
    // modal result.
    QTimer::singleShot(0, ok, &QAbstractButton::click);
    EXPECT_EQ(dialog.exec(), mrOk);

    // Escape clicks the button marked Cancel exactly once, and exec returns that button's result.
    QTimer::singleShot(0, &dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
    EXPECT_EQ(dialog.exec(), mrCancel);
    EXPECT_EQ(cancelClicks, 1);
}

TEST(Button, ImageComesFromItsListAndFollowsListChanges) {
    TImageList images(nullptr, 16, 16);
    QPixmap red(16, 16);
    red.fill(Qt::red);
    images.Add(red);
    TsButton button;
    button.SetImages(&images);
    // Setting the list alone gives no icon. Index 1 does not exist while the list holds one image,
    // so the icon stays null.
    EXPECT_TRUE(button.icon().isNull());
    button.SetImageIndex(1);
    EXPECT_TRUE(button.icon().isNull());
    QPixmap blue(16, 16);
    blue.fill(Qt::blue);
    // Adding the second image fills index 1, and the button picks it up without being set again.
    images.Add(blue);
    ASSERT_FALSE(button.icon().isNull());
    EXPECT_EQ(button.icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::blue));
}

TEST(CheckBox, AutoSizeFollowsTheCaptionUnlessSwitchedOff) {
    TsCheckBox box;
    box.SetCaption(QStringLiteral("Yükle"));
    const int shortWidth = box.width();
    box.SetCaption(QStringLiteral("Sadece Dosyaları İndir"));
    EXPECT_GT(box.width(), shortWidth);

    // With AutoSize off, the caption no longer changes the size set by resize.
    box.SetAutoSize(false);
    box.resize(120, 20);
    box.SetCaption(QStringLiteral("Programı sunucu bilgisayardan güncelleyebilirsiniz."));
    EXPECT_EQ(box.size(), QSize(120, 20));
}

TEST(ComboBox, NewItemsLeaveNothingSelectedAndTextSelectsAnEntry) {
    TsComboBox combo;
    combo.SetItems({QStringLiteral("Sunucu"), QStringLiteral("İstemci")});
    EXPECT_EQ(combo.ItemIndex(), -1);
    combo.SetText(QStringLiteral("İstemci"));
    EXPECT_EQ(combo.ItemIndex(), 1);
    // Text selects only an entry equal to it in case too; otherwise the index is -1.
    combo.SetText(QStringLiteral("istemci"));
    EXPECT_EQ(combo.ItemIndex(), -1);
    // Setting the index through the property name also sets Text to that entry.
    combo.setProperty("ItemIndex", 0);
    EXPECT_EQ(combo.Text(), QStringLiteral("Sunucu"));
}

TEST(DriveComboBox, ListsTheFixedDrivesAndSelectsByLetter) {
    qorvel::test::ScopedPrefix prefix;
    std::filesystem::create_directories(prefix.path() / "drive_d");
    std::filesystem::create_directories(prefix.path() / "drive_e");
    TDriveComboBox drives;
    // With folders drive_d and drive_e under the prefix, the list holds C:, D: and E:, and C: is
    // chosen first.
    EXPECT_EQ(drives.Items(), (QStringList{"C:", "D:", "E:"}));
    EXPECT_EQ(drives.Drive(), QChar(u'C'));
    // The letter is matched in either case; an unknown letter returns false and leaves the choice
    // unchanged.
    EXPECT_TRUE(drives.SetDrive(u'd'));
    EXPECT_EQ(drives.Drive(), QChar(u'D'));
    EXPECT_FALSE(drives.SetDrive(u'Z'));
    EXPECT_EQ(drives.Drive(), QChar(u'D'));

    // Translation writes the entries back: the drive pictures stay.
    ASSERT_FALSE(drives.itemIcon(0).isNull());
    // Writing back the same texts must keep each entry's icon.
    drives.SetItems(drives.Items());
    for (int i = 0; i < drives.count(); ++i)
        EXPECT_FALSE(drives.itemIcon(i).isNull()) << i;
    EXPECT_EQ(drives.Items(), (QStringList{"C:", "D:", "E:"}));
}

TEST(Memo, TextJoinsLinesWithCrLfWhateverLineEndsCameIn) {
    TsMemo memo;
    // CRLF, LF and a lone CR all end a line; Text joins the four lines with CRLF.
    memo.SetText(QStringLiteral("bir\r\niki\nüç\rdört"));
    EXPECT_EQ(memo.Lines(), (QStringList{"bir", "iki", "üç", "dört"}));
    EXPECT_EQ(memo.Text(), QStringLiteral("bir\r\niki\r\nüç\r\ndört"));
    memo.SetLines({QStringLiteral("tek")});
    EXPECT_EQ(memo.Text(), QStringLiteral("tek"));
    memo.SetText(QString());
    // Empty text means no lines at all, not one empty line.
    EXPECT_TRUE(memo.Lines().isEmpty());
}

TEST(NumberEdit, ValueIsZeroWhenEmptyAndDisplayFormatLimitsTheDigits) {
    TsNumberEdit edit;
    // Five # places allow at most five digits, and an empty edit has the value 0.
    edit.SetDisplayFormat(QStringLiteral("#####"));
    EXPECT_EQ(edit.Value(), 0);
    edit.SetValue(3056);
    EXPECT_EQ(edit.Text(), QStringLiteral("3056"));
    EXPECT_EQ(edit.Value(), 3056);
    edit.setText(QString());
    edit.show();
    edit.setFocus();
    // The sixth digit and the x are refused, leaving 12345.
    QTest::keyClicks(&edit, "123456x");
    EXPECT_EQ(edit.Text(), QStringLiteral("12345"));
}

TEST(ProgressBar, PositionStaysWithinTheRange) {
    TsProgressBar bar;
    bar.SetMax(100);
    bar.SetPosition(40);
    EXPECT_EQ(bar.Position(), 40);
    // Values below the minimum clamp to 0, and those above the maximum clamp to 100.
    bar.SetPosition(-3);  // an unknown length gives a negative percentage: no progress
    EXPECT_EQ(bar.Position(), 0);
    bar.SetPosition(250);
    EXPECT_EQ(bar.Position(), 100);
}

TEST(EditBoundLabel, CaptionIsAPartOfTheEditNotAChildObject) {
    QWidget owner;
    auto* edit = new TsEdit(&owner);
    edit->setGeometry(150, 40, 120, 22);
    auto* bound = qobject_cast<TsBoundLabel*>(edit->property("BoundLabel").value<QObject*>());
    ASSERT_NE(bound, nullptr);
    // The bound label has no QObject parent; a QLabel among owner's children shows its caption.
    EXPECT_EQ(bound->parent(), nullptr);
    bound->SetCaption(QStringLiteral("Kontrol Panel IP"));
    bound->SetActive(true);
    QLabel* shown = nullptr;
    for (QLabel* l : owner.findChildren<QLabel*>())
        if (l->text() == bound->Caption())
            shown = l;
    ASSERT_NE(shown, nullptr);
    // The caption sits wholly to the left of the edit, which starts at x 150.
    EXPECT_LT(shown->geometry().right(), edit->x());
}

TEST(StatusBar, SimpleTextShowsUntilThereArePanels) {
    TsStatusBar bar;
    bar.SetSimpleText(QStringLiteral("Hazır"));
    EXPECT_EQ(bar.currentMessage(), QStringLiteral("Hazır"));
    TStatusPanel* panel = bar.AddPanel(100);
    panel->SetText(QStringLiteral("Sunucu"));
    // Once a panel exists, the simple text is hidden until SetSimplePanel shows it again.
    EXPECT_TRUE(bar.currentMessage().isEmpty());
    bar.SetSimplePanel(true);
    EXPECT_EQ(bar.currentMessage(), QStringLiteral("Hazır"));
    ASSERT_EQ(bar.Panels().size(), 1u);
    // Deleting the panel also removes it from Panels().
    delete panel;
    EXPECT_TRUE(bar.Panels().empty());
}

// Band colours as the gradient rule gives them for one channel.
int bandChannel(int start, int end, int i, int n) {
    // Band i of n moves i steps of (end − start)/(n − 1) from start, rounded to nearest; band 0 is
    // start and band n − 1 is end. For example, start 99, end 229, i 1 and n 100 gives 99 +
    // round(1.31) = 100.
    return start + int(std::nearbyint(double(i) * (end - start) / double(n - 1)));
}

TEST(Gradient, BandsForWidthsOneHundredAndThousand) {
    const TColor start = qorvel::RGBColor(99, 147, 206);
    const TColor end = qorvel::RGBColor(229, 239, 255);
    struct Case {
        int width;
        int bands;
        int bandWidth;
        int rest;
    };
    // Width 1 gives n = 2, and its one pixel is the end colour. Width 100 gives 100 bands of 1
    // pixel. Width 1000 gives n = 255 bands of 1000/255 = 3 pixels, covering 765, with the other
    // 235 pixels in the end colour.
    for (const Case& c : {Case{1, 0, 0, 1}, Case{100, 100, 1, 0}, Case{1000, 255, 3, 235}}) {
        QImage image(c.width + 20, 12, QImage::Format_RGB32);
        image.fill(Qt::black);
        {
            QPainter p(&image);
            qorvel::GradientFillRect(p, QRect(10, 1, c.width, 10), start, end);
        }
        // The pixels left of, right of and above the rectangle stay black, so the fill keeps
        // inside it.
        EXPECT_EQ(image.pixelColor(9, 5), QColor(Qt::black)) << c.width;
        EXPECT_EQ(image.pixelColor(10 + c.width, 5), QColor(Qt::black)) << c.width;
        EXPECT_EQ(image.pixelColor(10, 0), QColor(Qt::black)) << c.width;
        const int n = std::max(2, std::min(255, c.width));
        for (int i = 0; i < c.bands; ++i) {
            const QColor expected(bandChannel(99, 229, i, n), bandChannel(147, 239, i, n),
                                  bandChannel(206, 255, i, n));
            for (int x = 0; x < c.bandWidth; ++x)
                ASSERT_EQ(image.pixelColor(10 + i * c.bandWidth + x, 5), expected)
                    << "width " << c.width << " band " << i;
        }
        for (int x = c.width - c.rest; x < c.width; ++x)
            ASSERT_EQ(image.pixelColor(10 + x, 5), QColor(229, 239, 255)) << c.width << " " << x;
    }
}

TEST(Gradient, EqualColoursFillAndTwoNonesDrawNothing) {
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    // clNone at both ends draws nothing.
    qorvel::GradientFillRect(p, QRect(0, 0, 20, 10), clNone, clNone);
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::black));
    qorvel::GradientFillRect(p, QRect(0, 0, 20, 10), clRed, clRed);
    // Equal colours fill the whole rectangle, down to its last pixel at (19, 9).
    EXPECT_EQ(image.pixelColor(19, 9), QColor(Qt::red));
}

TEST(Skin, SwitchesTheStyleSheetAndKnowsItsSections) {
    EXPECT_FALSE(qorvel::skin::Active());
    qorvel::skin::SetActive(true);
    EXPECT_TRUE(qorvel::skin::Active());
    // Turning the skin on installs an application style sheet with the TOOLBAR section; turning it
    // off empties the sheet.
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("TOOLBAR")));
    qorvel::skin::SetActive(false);
    EXPECT_TRUE(qApp->styleSheet().isEmpty());

    // HasSection answers while the skin is off too. An unknown section's text colour falls back to
    // the general one.
    EXPECT_TRUE(qorvel::skin::HasSection(QStringLiteral("TOOLBAR")));
    EXPECT_FALSE(qorvel::skin::HasSection(QStringLiteral("NOSUCH")));
    EXPECT_EQ(qorvel::skin::SectionTextColor(QStringLiteral("NOSUCH")),
              qorvel::skin::GeneralTextColor());
}

TEST(Skin, PanelTakesItsSectionsLook) {
    TsPanel panel;
    panel.resize(60, 30);
    panel.SetColor(clRed);
    panel.SetBevelOuter(bvNone);
    // Without the skin, the panel's own colour fills its centre.
    EXPECT_EQ(panel.grab().toImage().pixelColor(30, 15), QColor(Qt::red));
    qorvel::skin::SetActive(true);
    panel.SetSkinSection(QStringLiteral("FORM"));
    const QColor skinned = panel.grab().toImage().pixelColor(30, 15);
    qorvel::skin::SetActive(false);
    // With the skin on and section FORM, the skin's look replaces the panel's red, and the test
    // expects white.
    EXPECT_EQ(skinned, QColor(Qt::white));
}

}  // namespace
