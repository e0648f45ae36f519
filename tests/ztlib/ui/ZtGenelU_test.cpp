/*
 * Tests the general helper component, whose message calls build a caption from the application
 * title plus a caption word passed through the linked language file, then show a box or, for info
 * kinds other than 1, a balloon tip. Boxes are caught by MessageBoxRecorder, which records each
 * request and returns an answer, or shown for real and driven through onNextBox, which acts on the
 * next QMessageBox. MesajBilgiExit first brings the control's page forward and focuses it, then
 * shows the box and throws SilentAbort, which qorvel::guarded catches so a slot simply ends.
 * Further cases cover SetFocus, the parent walk of ComponentParentBulClass, WebTo, GetMachine, the
 * two translation paths, ControlDilYukle and AccellTemizle.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <vector>

#include "platform/SilentAbort.h"
#include "platform/controls/ControlsLabels.h"
#include "platform/controls/MessageBoxes.h"
#include "platform/os/Process.h"
#include "platform/os/Registry.h"
#include "platform/os/System.h"
#include "support/QStringPrinter.h"
#include "support/ScopedShellHook.h"
#include "support/TempDir.h"
#include "support/qt/MessageBoxRecorder.h"
#include "support/qt/NextBox.h"
#include "ztlib/ui/ZtGenelU.h"

namespace {

using qorvel::test::MessageBoxRecorder;
using qorvel::test::onNextBox;

using qorvel::MessageBoxRequest;
using qorvel::MessageIcon;
using qorvel::test::TempDir;
using qorvel::test::writeFile;

// A language file that translates the caption words.
struct English {
    // Writes a language file into a temporary directory: a language name line, then key=value
    // lines in which ^M stands for a line break and ^T for an apostrophe, as the translation cases
    // show.
    TempDir dir;
    TFileSearch search;
    English() {
        // "Don't" appears both as written and with ^T, so the two translation paths can be told
        // apart by which entry they find.
        writeFile(dir / "language.lng",
                  "English\r\n"
                  "Bilgi=Information\r\n"
                  "Soru=Question\r\n"
                  "Evet=Yes\r\n"
                  "Hayır=No\r\n"
                  "Tamam=OK\r\n"
                  "Yardım=Help\r\n"
                  "Kur dosyası açılırken hata meydana geldi.^MDosya bozulmuş olabilir.="
                  "The setup file failed to open.^MIt may be damaged.\r\n"
                  "Don't=Do not (as written)\r\n"
                  "Don^Tt=Do not (coded)\r\n"
                  "Kaydet=Save^MNow\r\n"
                  "Can^Tt=Can^Tt\r\n");
        // Asserted, since an unopened file would leave every key untranslated and hide the real
        // failure.
        EXPECT_TRUE(search.SetFilename(QString::fromStdString((dir / "language.lng").string())));
    }
};

// A window with two tab pages; the second holds a field inside a group box.
struct TabbedForm {
    QDialog form;
    // Members start in declaration order; the pages have no parent until addTab moves them into
    // the tab widget's stack.
    QTabWidget* tabs = new QTabWidget(&form);
    QWidget* page1 = new QWidget;
    QWidget* page2 = new QWidget;
    QLineEdit* first = new QLineEdit(page1);
    QGroupBox* group = new QGroupBox("Sunucu", page2);
    QLineEdit* field = new QLineEdit(group);
    TabbedForm() {
        (new QVBoxLayout(&form))->addWidget(tabs);
        (new QVBoxLayout(page1))->addWidget(first);
        (new QVBoxLayout(page2))->addWidget(group);
        (new QVBoxLayout(group))->addWidget(field);
        tabs->addTab(page1, "Genel");
        tabs->addTab(page2, "Kontrol Paneli");
    }
    // Focus only follows setFocus in an active window, so the wait comes first; an ASSERT here
    // returns from this helper only, not from the test.
    void showActive() {
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        first->setFocus();
        ASSERT_EQ(form.focusWidget(), first);
    }
};

struct BoxCase {
    const char* name;
    // Info calls return nothing, so their lambdas return 0 and the answer is checked only for
    // yes/no boxes.
    std::function<int(TZtGenelCmp&, QWidget* control)> call;
    // Holds the separator too: " - " for information, a single space for questions.
    QString captionWord;  // after the title and its separator
    MessageIcon icon;
    QList<int> buttons;
    int defaultButton;
};

TEST(ZtGenelCmp, BoxesShowCaptionIconButtonsAndAnswer) {
    using namespace qorvel::mb;
    // The info caption joins with " - ", the question caption with just a space.
    const QString info = " - Bilgi", question = " Soru";
    // Fails the test if a tip is shown, proving the box path was taken.
    auto noBalloon = [](QWidget*, const QString&, const QString&, int) {
        ADD_FAILURE() << "balloon tip shown";
    };
    const std::vector<BoxCase> cases{
        {"info without control",
         [](TZtGenelCmp& g, QWidget*) {
             g.MesajBilgi("Sunucuya bağlanılamadı.\r\nDaha sonra deneyiniz.", 1, nullptr);
             return 0;
         },
         info,
         MessageIcon::Information,
         {IdOk},
         IdOk},
        {"info of kind 1 ignores the control",
         [&](TZtGenelCmp& g, QWidget* control) {
             // Kind 1 always gives a box, even with a tip handler and a control.
             g.BalloonHint = noBalloon;
             g.MesajBilgi("Sunucuya bağlanılamadı.\r\nDaha sonra deneyiniz.", 1, control);
             return 0;
         },
         info,
         MessageIcon::Information,
         {IdOk},
         IdOk},
        {"other kind without a balloon component",
         [](TZtGenelCmp& g, QWidget* control) {
             // Kind 2 with a control but no tip handler falls back to a box.
             g.MesajBilgi("Sunucuya bağlanılamadı.\r\nDaha sonra deneyiniz.", 2, control);
             return 0;
         },
         info,
         MessageIcon::Information,
         {IdOk},
         IdOk},
        {"other kind without a control",
         [&](TZtGenelCmp& g, QWidget*) {
             // Kind 2 with a tip handler but no control also falls back to a box.
             g.BalloonHint = noBalloon;
             g.MesajBilgi("Sunucuya bağlanılamadı.\r\nDaha sonra deneyiniz.", 2, nullptr);
             return 0;
         },
         info,
         MessageIcon::Information,
         {IdOk},
         IdOk},
        {"question with No as default",
         [](TZtGenelCmp& g, QWidget*) {
             // The cases expect flags 256 with 32 to give a No default and a question icon, and 0
             // with 48 a Yes default and a warning icon.
             return g.MesajYESNO("Sunucuya bağlanılamadı.\r\nDaha sonra deneyiniz.", 256, 32);
         },
         question,
         MessageIcon::Question,
         {IdYes, IdNo},
         IdNo},
        {"warning question with Yes as default",
         [](TZtGenelCmp& g, QWidget*) {
             return g.MesajYESNO("Sunucuya bağlanılamadı.\r\nDaha sonra deneyiniz.", 0, 48);
         },
         question,
         MessageIcon::Warning,
         {IdYes, IdNo},
         IdYes},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        TZtGenelCmp g;
        QLineEdit control;
        // A fresh recorder per case, so shown holds only that case's box.
        MessageBoxRecorder boxes;
        const int answer = c.call(g, &control);
        ASSERT_EQ(boxes.shown.size(), 1u);
        const MessageBoxRequest& box = boxes.shown[0];
        EXPECT_EQ(box.caption, qorvel::applicationTitle() + c.captionWord);
        EXPECT_EQ(box.text, QString("Sunucuya bağlanılamadı.\r\nDaha sonra deneyiniz."));
        EXPECT_EQ(box.icon, c.icon);
        EXPECT_EQ(box.buttons, c.buttons);
        EXPECT_EQ(box.defaultButton, c.defaultButton);
        // With no answer set the recorder is expected to return the default button.
        if (c.buttons.size() > 1) {
            EXPECT_EQ(answer, c.defaultButton);
        }
    }
}

TEST(ZtGenelCmp, QuestionReturnsThePressedButton) {
    TZtGenelCmp g;
    MessageBoxRecorder boxes;
    for (int pressed : {qorvel::mb::IdYes, qorvel::mb::IdNo}) {
        // Set before each call, so the box returns exactly the pressed button.
        boxes.answer = pressed;
        EXPECT_EQ(g.MesajYESNO("İndirme iptal edilsin mi?", 256, 32), pressed);
    }
}

TEST(ZtGenelCmp, CaptionWordsGoThroughTheLanguageFile) {
    English english;
    TZtGenelCmp g;
    g.FileSearch = &english.search;
    MessageBoxRecorder boxes;
    g.MesajBilgi("x", 1, nullptr);
    g.MesajYESNO("y", 256, 32);
    ASSERT_EQ(boxes.shown.size(), 2u);
    // Only the caption words are translated; separators and the application title stay as they
    // are.
    EXPECT_EQ(boxes.shown[0].caption, qorvel::applicationTitle() + " - Information");
    EXPECT_EQ(boxes.shown[1].caption, qorvel::applicationTitle() + " Question");
}

// The real boxes' buttons speak the window's language: the program's Turkish words without
// a language file, the file's with one.
TEST(ZtGenelCmp, BoxButtonsSpeakTheLanguage) {
    English english;
    for (const bool withFile : {false, true}) {
        SCOPED_TRACE(withFile ? "language file" : "no language file");
        TZtGenelCmp g;
        if (withFile)
            g.FileSearch = &english.search;
        QStringList question, information;
        // Reads the real button texts and then clicks No so the modal call returns.
        onNextBox([&](QMessageBox* box) {
            question = {box->button(QMessageBox::Yes)->text(),
                        box->button(QMessageBox::No)->text()};
            box->button(QMessageBox::No)->click();
        });
        g.MesajYESNO("İndirme iptal edilsin mi?", 256, 32);
        onNextBox([&](QMessageBox* box) {
            information = {box->button(QMessageBox::Ok)->text()};
            box->button(QMessageBox::Ok)->click();
        });
        g.MesajBilgi("Kurulum tamamlandı.", 1, nullptr);
        // Each with its letter: the file's "Evet=Yes" gives none, the button still gets one.
        EXPECT_EQ(question,
                  withFile ? QStringList({"&Yes", "&No"}) : QStringList({"&Evet", "&Hayır"}));
        EXPECT_EQ(information, QStringList{withFile ? "OK" : "Tamam"});
    }
}

// Kind 2 with both a control and a tip handler shows no box; the tip gets the untranslated text,
// the translated caption word as header and 5000 ms.
TEST(ZtGenelCmp, LinkedBalloonTipTakesOtherKindsAtAControl) {
    English english;
    TZtGenelCmp g;
    g.FileSearch = &english.search;
    QLineEdit control;
    struct Tip {
        QWidget* control;
        QString text, header;
        int ms;
    };
    std::vector<Tip> tips;
    g.BalloonHint = [&](QWidget* c, const QString& text, const QString& header, int ms) {
        tips.push_back({c, text, header, ms});
    };
    MessageBoxRecorder boxes;
    g.MesajBilgi("Port giriniz", 2, &control);
    EXPECT_TRUE(boxes.shown.empty());
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0].control, &control);
    EXPECT_EQ(tips[0].text, "Port giriniz");
    EXPECT_EQ(tips[0].header, "Information");
    EXPECT_EQ(tips[0].ms, 5000);
}

TEST(ZtGenelCmp, RealQuestionBoxIsOwnedByTheActiveWindowAndEnterAnswersNo) {
    TabbedForm window;
    window.showActive();
    TZtGenelCmp g;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* owner = nullptr;
    bool modal = false;
    QMessageBox::StandardButtons buttons;
    QAbstractButton* defaultButton = nullptr;
    QAbstractButton* noButton = nullptr;
    onNextBox([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        owner = box->parentWidget();
        modal = box->windowModality() == Qt::ApplicationModal;
        buttons = box->standardButtons();
        defaultButton = box->defaultButton();
        noButton = box->button(QMessageBox::No);
        // Escape is ignored; Return then presses the default button, which is No.
        QTest::keyClick(box, Qt::Key_Escape);  // a yes/no box cannot be dismissed
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(g.MesajYESNO("İndirme iptal edilsin mi?\r\nDosya silinecek.", 256, 32),
              qorvel::mb::IdNo);
    EXPECT_EQ(title, qorvel::applicationTitle() + " Soru");
    // The box shows the CRLF text with plain line breaks.
    EXPECT_EQ(text, "İndirme iptal edilsin mi?\nDosya silinecek.");
    EXPECT_EQ(icon, QMessageBox::Question);
    // The box is parented to the active window and is application modal, and the window stays
    // visible after it closes.
    EXPECT_EQ(owner, &window.form);
    EXPECT_TRUE(modal);
    EXPECT_EQ(buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(defaultButton, noButton);
    EXPECT_TRUE(window.form.isVisible());
}

// With no active window the information box still shows, with a single OK button that Return
// presses.
TEST(ZtGenelCmp, RealInformationBoxClosesWithEnter) {
    TZtGenelCmp g;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    onNextBox([&](QMessageBox* box) {
        title = box->windowTitle();
        icon = box->icon();
        buttons = box->standardButtons();
        QTest::keyClick(box, Qt::Key_Return);
    });
    g.MesajBilgi("Kurulum tamamlandı.", 1, nullptr);
    EXPECT_EQ(title, qorvel::applicationTitle() + " - Bilgi");
    EXPECT_EQ(icon, QMessageBox::Information);
    EXPECT_EQ(buttons, QMessageBox::Ok);
}

TEST(ZtGenelCmp, MesajBilgiExitWithFalseConditionDoesNothing) {
    TabbedForm window;
    window.showActive();
    TZtGenelCmp g;
    MessageBoxRecorder boxes;
    // A false condition shows no box, throws nothing, and leaves the tab page and focus as they
    // were.
    EXPECT_NO_THROW(g.MesajBilgiExit(false, "Port giriniz", 1, window.field));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(window.tabs->currentIndex(), 0);
    EXPECT_EQ(window.form.focusWidget(), window.first);
}

TEST(ZtGenelCmp, MesajBilgiExitWithoutControlLeavesFocusAlone) {
    TabbedForm window;
    window.showActive();
    TZtGenelCmp g;
    MessageBoxRecorder boxes;
    // Without a control the box is still shown and SilentAbort still thrown, with page and focus
    // untouched.
    EXPECT_THROW(g.MesajBilgiExit(true, "Port giriniz", 1, nullptr), qorvel::SilentAbort);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Port giriniz");
    EXPECT_EQ(window.tabs->currentIndex(), 0);
    EXPECT_EQ(window.form.focusWidget(), window.first);
}

TEST(ZtGenelCmp, MesajBilgiExitFocusesTheFieldOnItsHiddenPageBeforeTheBox) {
    TabbedForm window;
    window.showActive();
    TZtGenelCmp g;
    MessageBoxRecorder boxes;
    int pageWhileUp = -1;
    QWidget* focusWhileUp = nullptr;
    // whileUp runs while the box is up, so it sees the page and focus chosen before the box
    // opened.
    boxes.whileUp = [&](const MessageBoxRequest& box) {
        pageWhileUp = window.tabs->currentIndex();
        focusWhileUp = window.form.focusWidget();
        EXPECT_EQ(box.owner, &window.form);
    };
    EXPECT_THROW(g.MesajBilgiExit(true, "Port giriniz", 1, window.field), qorvel::SilentAbort);
    EXPECT_EQ(pageWhileUp, 1);
    EXPECT_EQ(focusWhileUp, window.field);
}

// The input check of a dialog's OK button: the handler stops at the box, the dialog stays.
TEST(ZtGenelCmp, MesajBilgiExitEndsTheGuardedHandlerAndKeepsTheWindow) {
    TabbedForm window;
    QPushButton* ok = new QPushButton("Tamam", &window.form);
    window.showActive();
    TZtGenelCmp g;
    MessageBoxRecorder boxes;
    int accepted = 0;
    // guarded catches the SilentAbort, so the slot stops after the box and accepted is not
    // counted.
    QObject::connect(ok, &QPushButton::clicked, &window.form, qorvel::guarded([&] {
                         g.MesajBilgiExit(window.field->text().trimmed().isEmpty(), "Adres giriniz",
                                          1, window.field);
                         ++accepted;
                     }));
    // Whitespace only counts as empty through trimmed().
    window.field->setText("   ");
    ok->click();
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(accepted, 0);
    EXPECT_TRUE(window.form.isVisible());
    EXPECT_EQ(window.form.focusWidget(), window.field);

    // Valid text passes the check: no new box, and the handler runs to the end.
    window.field->setText("127.0.0.1");
    ok->click();
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(accepted, 1);
}

TEST(ZtGenelCmp, SetFocusBringsThePageForwardAndFocusesOnlyOnAUsableForm) {
    enum class Form { Visible, Hidden, Disabled };
    struct Case {
        const char* name;
        Form state;
        bool focused;
    };
    // SetFocus always switches to the control's page; focus moves only when the form is visible
    // and enabled.
    for (const Case& c :
         {Case{"visible form", Form::Visible, true}, Case{"hidden form", Form::Hidden, false},
          Case{"disabled form", Form::Disabled, false}}) {
        SCOPED_TRACE(c.name);
        TabbedForm window;
        if (c.state != Form::Hidden)
            window.showActive();
        if (c.state == Form::Disabled)
            window.form.setEnabled(false);
        TZtGenelCmp g;
        g.SetFocus(window.field);
        EXPECT_EQ(window.tabs->currentIndex(), 1);
        EXPECT_EQ(window.form.focusWidget() == window.field, c.focused);
    }
    TZtGenelCmp g;
    // A null control must simply be ignored.
    g.SetFocus(nullptr);
}

TEST(ZtGenelCmp, ComponentParentBulClassWalksUpToTheFirstForm) {
    TabbedForm w;
    // A non-widget child of the field tests a walk that starts from a plain QObject.
    QObject* helper = new QTimer(w.field);  // a non-widget component on the field
    QObject orphan;
    QWidget* stack = w.page2->parentWidget();
    // After addTab the page sits in the tab widget's internal QStackedWidget, which derives from
    // QFrame; the "derived classes count" case depends on this.
    ASSERT_NE(qobject_cast<QStackedWidget*>(stack), nullptr);
    struct Case {
        const char* name;
        QObject* start;
        const QMetaObject& cls;
        QObject* expected;
    };
    // The walk starts at the start's parent and stops after testing the first form, returning null
    // when nothing matched; the start itself is never tested.
    const std::vector<Case> cases{
        {"nearest group box", w.field, QGroupBox::staticMetaObject, w.group},
        {"nearest widget", w.field, QWidget::staticMetaObject, w.group},
        {"tab widget above the page", w.field, QTabWidget::staticMetaObject, w.tabs},
        {"derived classes count", w.field, QFrame::staticMetaObject, stack},
        {"the form itself is tested", w.field, QDialog::staticMetaObject, &w.form},
        {"no such parent", w.field, QPushButton::staticMetaObject, nullptr},
        {"start is not tested", w.group, QGroupBox::staticMetaObject, nullptr},
        {"start on a form", &w.form, QWidget::staticMetaObject, nullptr},
        {"non-widget start", helper, QLineEdit::staticMetaObject, w.field},
        {"no parent at all", &orphan, QObject::staticMetaObject, nullptr},
        {"no start", nullptr, QObject::staticMetaObject, nullptr},
    };
    TZtGenelCmp g;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(g.ComponentParentBulClass(c.start, c.cls), c.expected);
    }
}

TEST(ZtGenelCmp, WebToHandsTheAddressToTheShellUnchanged) {
    // The hook makes the shell report failure, and WebTo must stay quiet about it.
    qorvel::test::ScopedShellHook shell(false);  // a failing shell is not reported
    TZtGenelCmp g;
    g.WebTo("qorvel.example");
    g.WebTo("http://127.0.0.1:1/bilgibankasi?id=5&x=ş");
    const auto& opened = shell.requests;
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].verb, "OPEN");
    EXPECT_EQ(opened[0].file, "qorvel.example");
    EXPECT_EQ(opened[0].parameters, "");
    EXPECT_EQ(opened[0].directory, "");
    EXPECT_EQ(opened[0].show, qorvel::os::SwShowNormal);
    // The address reaches the shell byte for byte, query characters and non-ASCII letters
    // included.
    EXPECT_EQ(opened[1].file, "http://127.0.0.1:1/bilgibankasi?id=5&x=ş");
}

TEST(ZtGenelCmp, GetMachinePrefersTheRegistrysConfiguredName) {
    qorvel::test::ScopedPrefix prefix;
    TZtGenelCmp g;
    // With no configured value the system's computer name is used.
    EXPECT_EQ(g.GetMachine(), QString::fromStdString(qorvel::os::systemComputerName()));
    auto key = qorvel::os::RegKey::create(
        "SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName");
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->writeString("ComputerName", "Yeni-Sunucu"));
    // Once the registry key holds ComputerName, that value is returned instead.
    EXPECT_EQ(g.GetMachine(), "Yeni-Sunucu");
}

TEST(ZtGenelCmp, TranslationOfMessageTexts) {
    English english;
    TZtGenelCmp g;
    struct Case {
        const char* text;
        const char* viaUnderscore;     // _ with the language file
        const char* viaTranslateText;  // TranslateText with the same file
    };
    // _ looks the key up in its coded form and decodes the result, while TranslateText looks the
    // text up as written; "Don't" thus finds different entries, and a lone \n is read as \r\n.
    const std::vector<Case> cases{
        {"&Yardım", "Help", "Help"},
        {"&Kapat", "Kapat", "Kapat"},
        {"Kur dosyası açılırken hata meydana geldi.\r\nDosya bozulmuş olabilir.",
         "The setup file failed to open.\r\nIt may be damaged.",
         "The setup file failed to open.\r\nIt may be damaged."},
        {"Kur dosyası açılırken hata meydana geldi.\nDosya bozulmuş olabilir.",
         "The setup file failed to open.\r\nIt may be damaged.",
         "The setup file failed to open.\r\nIt may be damaged."},
        {"Don't", "Do not (coded)", "Do not (as written)"},
        {"Can't", "Can't", "Can't"},
        {"Kaydet", "Save\r\nNow", "Save\r\nNow"},
        {"a^Tb", "a'b", "a^Tb"},
        {"", "", ""},
    };
    // Linked after the table is built; each case then runs both paths against the same file.
    g.FileSearch = &english.search;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(g._(text), QString::fromUtf8(c.viaUnderscore));
        EXPECT_EQ(qorvel::lang::TranslateText(&english.search, text),
                  QString::fromUtf8(c.viaTranslateText));
    }
}

TEST(ZtGenelCmp, WithoutLanguageComponentUnderscoreOnlyDecodes) {
    TZtGenelCmp g;
    // With nothing linked _ makes no lookup and keeps the ampersand, but still decodes ^M and ^T.
    EXPECT_EQ(g._("&Kapat"), "&Kapat");
    EXPECT_EQ(g._("a^Mb^Tc"), "a\r\nb'c");
    TFileSearch empty;  // linked, but no file: the key comes back, coded and decoded
    g.FileSearch = &empty;
    // Linked to a component with no file, the key is echoed back without its ampersand and with \n
    // turned into \r\n.
    EXPECT_EQ(g._("&Kapat"), "Kapat");
    EXPECT_EQ(g._("a\nb"), "a\r\nb");
}

TEST(ZtGenelCmp, LinkToADestroyedLanguageComponentIsDropped) {
    TZtGenelCmp g;
    {
        TFileSearch search;
        // search is destroyed at the end of this block, and the dropped link makes _ behave as if
        // nothing were linked.
        g.FileSearch = &search;
    }
    EXPECT_EQ(g._("&Kapat"), "&Kapat");
}

TEST(ZtGenelCmp, ControlDilYukleTranslatesThroughTheLinkedComponentWithoutBackup) {
    TZtGenelCmp g;
    QWidget window;
    auto* label = new TsLabel(&window);
    label->SetCaption(QStringLiteral("Kapat"));
    g.ControlDilYukle(&window);  // nothing linked: nothing happens
    EXPECT_EQ(label->Caption(), "Kapat");
    TFileSearch search;
    const QString text = QStringLiteral("\r\nKapat=Close\r\n");
    // Loads the language data from memory; the leading CRLF takes the place of the language name
    // line.
    search.SetData(text.constData(), static_cast<int>(text.size()));
    g.FileSearch = &search;
    g.ControlDilYukle(&window);
    EXPECT_EQ(label->Caption(), "Close");
    // Translation replaces the caption in place and creates no TranslatedObject1 child to hold the
    // original text.
    EXPECT_EQ(window.findChild<QObject*>(QStringLiteral("TranslatedObject1")), nullptr)
        << "no backup of the source texts";
}

TEST(ZtGenelCmp, AccellTemizleRemovesEveryAmpersand) {
    TZtGenelCmp g;
    // Every ampersand goes, "&&" included, so the two spaces around it remain.
    EXPECT_EQ(g.AccellTemizle("&Kaydet && Çık"), "Kaydet  Çık");
    EXPECT_EQ(g.AccellTemizle("Çık"), "Çık");
}

}  // namespace
