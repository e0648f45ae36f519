// The install type and control panel dialogs, driven by their buttons.
#include <QKeyEvent>
#include <QScopeGuard>

#include "UiTestSupport.h"
#include "installer/session/InstallerSettings.h"
#include "installer/ui/K_KontrolPanelBilgiU.h"
#include "installer/ui/K_KurulumTipU.h"
#include "platform/controls/Skin.h"

namespace {

using namespace qorvel::test;

// Each test gets a freshly built main form, because dialogs take their host and title from it. The
// form's program-list timer is stopped at once, so no list load runs while a dialog is driven.
class DialogTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        form = std::make_unique<TAnaFormF>();
        form->TimerProgramYukle->stop();  // no list load here
    }
};

// One way of leaving the install type dialog, with the InstallRes it must leave behind; 0 means no
// role was chosen.
struct ChoiceCase {
    const char* name;
    int button;  // 1-3 the roles, 4 "Vazgeç", 5 Escape, 6 the close box
    int installRes;
};
// Lets gtest print a case by its name instead of its raw bytes when a test fails.
void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.name;
}

class InstallTypeTest : public DialogTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(InstallTypeTest, GivesTheChosenRole) {
    const ChoiceCase& c = GetParam();
    TK_KurulumTipF dialog(form->DialogHost());
    EXPECT_EQ(dialog.windowTitle(), form->windowTitle());
    // exec() blocks, so the dialog is driven from a callback that runs once it is up as the modal
    // window.
    OnNextModal([&c](QWidget* w) {
        auto* d = static_cast<TK_KurulumTipF*>(w);
        TsButton* buttons[] = {d->sButton1, d->sButton2, d->sButton3, d->sButton4};
        // Buttons 1 to 4 index the array at button - 1, so "Both" (3) clicks sButton3. Case 5
        // sends a key press to the dialog, and case 6 goes through close(), as the close box does.
        if (c.button <= 4) {
            buttons[c.button - 1]->click();
        } else if (c.button == 5) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(d, &escape);
        } else {
            d->close();
        }
    });
    dialog.exec();
    EXPECT_EQ(dialog.InstallRes, c.installRes);
    // A chosen role also sets SelectedDrive, which is C here. A dialog left without a choice is
    // not checked for a drive.
    if (c.installRes) {
        EXPECT_EQ(dialog.SelectedDrive, "C");
    }
}

// The name generator gives each instance its case name, e.g.
// Cases/InstallTypeTest.GivesTheChosenRole/Escape.
INSTANTIATE_TEST_SUITE_P(Cases, InstallTypeTest,
                         ::testing::Values(ChoiceCase{"Server", 1, 1}, ChoiceCase{"Client", 2, 2},
                                           ChoiceCase{"Both", 3, 3}, ChoiceCase{"GiveUp", 4, 0},
                                           ChoiceCase{"Escape", 5, 0},
                                           ChoiceCase{"CloseBox", 6, 0}),
                         [](const auto& p) { return std::string(p.param.name); });

// Escape on the open drive list closes the list only, whether the key reaches the list or,
// as under X, the window that has the input focus.
TEST_F(DialogTest, EscapeOnTheOpenDriveListClosesOnlyTheList) {
    qorvel::skin::SetActive(true);
    // The guard turns the skin off again even when an assertion ends the test early.
    const auto skinOff = qScopeGuard([] { qorvel::skin::SetActive(false); });
    // The first pass sends Escape to the popup list itself; the second sends it to the dialog's
    // window handle.
    for (const bool toWindow : {false, true}) {
        SCOPED_TRACE(toWindow ? "key to the dialog's window" : "key to the list");
        TK_KurulumTipF dialog(form->DialogHost());
        bool listWasOpen = false;
        bool dialogStayed = false;
        OnNextModal([&](QWidget* w) {
            auto* d = static_cast<TK_KurulumTipF*>(w);
            d->JvDriveCombo1->setFocus();
            d->JvDriveCombo1->showPopup();
            QWidget* list = QApplication::activePopupWidget();
            // If the popup never opened, no key is sent and the false flag fails the test below.
            listWasOpen = list != nullptr;
            if (list && toWindow)
                QTest::keyClick(d->windowHandle(), Qt::Key_Escape);
            else if (list)
                QTest::keyClick(list, Qt::Key_Escape);
            // Lets the Escape be handled before the dialog and popup state are read.
            QApplication::processEvents();
            dialogStayed = d->isVisible() && QApplication::activePopupWidget() == nullptr;
            // Only a dialog that survived can be ended with sButton2, so InstallRes 2 shows it was
            // still live. reject() still ends exec() when it was not, so the loop cannot hang.
            if (dialogStayed)
                d->sButton2->click();
            else
                d->reject();
        });
        dialog.exec();
        EXPECT_TRUE(listWasOpen);
        EXPECT_TRUE(dialogStayed);
        EXPECT_EQ(dialog.InstallRes, 2);
    }
}

TEST_F(DialogTest, StoredDriveIsSelectedOnlyWhenItIsOneLetter) {
    // Only drive_d is created, so D is the one extra drive. "D" and "d" both select D, while "DD",
    // "" and "Q" fall back to C.
    fs::create_directory(prefix.path() / "drive_d");
    struct Case {
        const char* stored;
        QChar selected;
    };
    for (const Case& c :
         {Case{"D", 'D'}, Case{"d", 'D'}, Case{"DD", 'C'}, Case{"", 'C'}, Case{"Q", 'C'}}) {
        SCOPED_TRACE(c.stored);
        // The stored drive is set before each dialog is built, since the combo's selection is
        // checked straight after construction.
        form->Settings->SetDrive(QString(c.stored));
        TK_KurulumTipF dialog(form->DialogHost());
        EXPECT_EQ(dialog.JvDriveCombo1->Drive(), c.selected);
    }
}

TEST_F(DialogTest, InstallTypeTextsAreTranslated) {
    // The file has a language name line, then CRLF-separated source=translation pairs. The form is
    // rebuilt after writing it so the dialog's texts come from this file, and its timer is stopped
    // again.
    writeFile(
        app / "language.lng",
        "English\r\nKurulum Şeklini Seçiniz=Choose the Installation Type\r\nVazgeç=Cancel\r\n");
    form = std::make_unique<TAnaFormF>();
    form->TimerProgramYukle->stop();
    TK_KurulumTipF dialog(form->DialogHost());
    EXPECT_EQ(dialog.ZTFormHeader1->Title(), "Choose the Installation Type");
    EXPECT_EQ(dialog.sButton4->Caption(), "Cancel");
}

// An entered IP and port, the one message expected, and the values settings.ini must then hold;
// the stored fields are empty for rejected cases.
struct PanelCase {
    const char* name;
    const char* ip;
    const char* port;
    const char* message;  // nullptr: accepted
    const char* storedIp;
    const char* storedPort;
};
void PrintTo(const PanelCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr const char* kBadAddress =
    "IP adresi geçersiz. Bir IPv4 adresi (örneğin 192.168.1.10) ya da bilgisayar adı giriniz.";

class ControlPanelTest : public DialogTest, public ::testing::WithParamInterface<PanelCase> {};

TEST_P(ControlPanelTest, ChecksThenSaves) {
    const PanelCase& c = GetParam();
    // Snapshot of the settings file, compared after a rejected entry to prove nothing was written.
    const std::string before = readFile(app / "settings.ini");
    int result = -1;
    QString focusedAtMessage;
    TK_KontrolPanelBilgiF dialog(form->DialogHost());
    // Runs while a message box is up, to record which field holds focus. A message starting with
    // "IP" must leave EditIP focused; any other must leave EditPORT focused.
    boxes.whileUp = [&](const qorvel::MessageBoxRequest&) {
        // The dialog's own focus: an offscreen window may not be the active one yet.
        if (QWidget* focus = dialog.focusWidget())
            focusedAtMessage = focus->objectName();
    };
    // The hook captures the dialog by reference, so it is cleared before the dialog is destroyed.
    const auto stopWatching = qScopeGuard([this] { boxes.whileUp = nullptr; });
    OnNextModal([&](QWidget*) {
        EXPECT_EQ(dialog.EditIP->Text(), "127.0.0.1");
        EXPECT_EQ(dialog.EditPORT->Value(), 3056);
        dialog.EditIP->SetText(QString::fromUtf8(c.ip));
        dialog.EditPORT->SetText(QString::fromUtf8(c.port));
        dialog.ButtonTamam->click();
        // A rejected entry leaves the dialog open after Tamam, so Vazgeç ends exec() with
        // mrCancel.
        if (c.message)
            dialog.ButtonVazgec->click();
    });
    result = dialog.exec();
    if (c.message) {
        EXPECT_EQ(messages, QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(focusedAtMessage,
                  QString::fromUtf8(c.message).startsWith("IP") ? "EditIP" : "EditPORT");
        EXPECT_EQ(result, int(mrCancel));
        EXPECT_EQ(readFile(app / "settings.ini"), before);
    } else {
        EXPECT_TRUE(messages.isEmpty());
        EXPECT_EQ(result, int(mrOk));
        const std::string saved = readFile(app / "settings.ini");
        EXPECT_NE(saved.find(std::string("KPIP=") + c.storedIp + "\r\n"), std::string::npos)
            << saved;
        EXPECT_NE(saved.find(std::string("KPGUNCELLEMEPORT=") + c.storedPort), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ControlPanelTest,
    ::testing::Values(
        PanelCase{"Accepted", "10.0.0.5", "4000", nullptr, "10.0.0.5", "4000"},
        PanelCase{"HostName", "kp-sunucu.local", "65535", nullptr, "kp-sunucu.local", "65535"},
        // Stored as checked: blanks around it would end up in the request address.
        PanelCase{"SpacesTrimmed", " 10.0.0.5 ", "4000", nullptr, "10.0.0.5", "4000"},
        PanelCase{"PortAboveRange", "host", "99999",
                  "Güncelleme portu 1 ile 65535 arasında bir sayı olmalıdır.", "", ""},
        PanelCase{"OctetAbove255", "300.1.2.3", "4000", kBadAddress, "", ""},
        PanelCase{"ThreeNumbers", "300.1.2", "4000", kBadAddress, "", ""},
        PanelCase{"BlankInside", "10.0.0 .5", "4000", kBadAddress, "", ""},
        PanelCase{"HyphenAtLabelEnd", "kp-.local", "4000", kBadAddress, "", ""},
        PanelCase{"Underscore", "kp_sunucu", "4000", kBadAddress, "", ""},
        PanelCase{"IpOnlySpaces", "   ", "4000", "IP adresini giriniz", "", ""},
        PanelCase{"IpEmpty", "", "4000", "IP adresini giriniz", "", ""},
        PanelCase{"PortZero", "10.0.0.5", "0", "Güncelleme port numarasını giriniz", "", ""},
        PanelCase{"PortEmpty", "10.0.0.5", "", "Güncelleme port numarasını giriniz", "", ""}),
    [](const auto& p) { return std::string(p.param.name); });

// The window system is told exactly which title-bar buttons a window has: the dialogs only
// the close box, the main window the system menu and minimise, never maximise.
TEST_F(DialogTest, TitleBarsCarryOnlyTheirButtons) {
    TK_KurulumTipF installType(form->DialogHost());
    TK_KontrolPanelBilgiF controlPanel(form->DialogHost());
    struct Case {
        const char* name;
        QWidget* window;
        bool minimise;
    };
    for (const Case& c :
         {Case{"install type", &installType, false}, Case{"control panel", &controlPanel, false},
          Case{"main window", form.get(), true}}) {
        SCOPED_TRACE(c.name);
        const Qt::WindowFlags flags = c.window->windowFlags();
        // CustomizeWindowHint is what makes the window system use only the button hints that are
        // set. Minimise is expected on the main window alone.
        EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
        EXPECT_EQ(bool(flags & Qt::WindowMinimizeButtonHint), c.minimise);
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    }
}

TEST_F(DialogTest, EscapeCancelsTheControlPanelDialog) {
    TK_KontrolPanelBilgiF dialog(form->DialogHost());
    OnNextModal([&](QWidget*) {
        // From the address box, which leaves Escape to its window.
        QTest::keyClick(dialog.EditIP, Qt::Key_Escape);
    });
    EXPECT_EQ(dialog.exec(), int(mrCancel));
}

}  // namespace
