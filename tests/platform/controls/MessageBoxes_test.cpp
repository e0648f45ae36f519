/*
 * Exercises the program's message-box layer. describeMessageBox turns a sum of flags into a
 * request holding the button set, icon, default button, whether Escape may cancel, and the button
 * captions after translation. messageBox either shows a real QMessageBox or hands the request to a
 * scoped answerer. Each onNextBox callback acts on the box that messageBox opens next. Several
 * tests depend on the box running its own event loop, so key events and zero-delay timers sent
 * from the callback run before messageBox returns. The file also covers applicationTitleFromPath
 * and the guards that end a handler which calls abortSilently.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "platform/SilentAbort.h"
#include "platform/controls/MessageBoxes.h"
#include "support/QStringPrinter.h"
#include "support/qt/NextBox.h"

namespace {

using qorvel::test::onNextBox;

using namespace qorvel::mb;
using qorvel::MessageIcon;

// Each flag sum adds at most one icon, one button set and one default choice. The cases show
// cancellable is true exactly where the set holds Cancel or is Ok alone. The default is the first
// button unless a DefButtonN picks another.
TEST(MessageBoxes, FlagsGiveButtonsIconAndDefault) {
    struct Case {
        int flags;
        QList<int> buttons;
        MessageIcon icon;
        int defaultButton;
        bool cancellable;
    };
    const std::vector<Case> cases{
        {IconInformation + Ok, {IdOk}, MessageIcon::Information, IdOk, true},
        {DefButton2 + IconQuestion + YesNo, {IdYes, IdNo}, MessageIcon::Question, IdNo, false},
        {IconWarning + YesNo, {IdYes, IdNo}, MessageIcon::Warning, IdYes, false},
        {IconError + OkCancel, {IdOk, IdCancel}, MessageIcon::Error, IdOk, true},
        {DefButton3 + YesNoCancel, {IdYes, IdNo, IdCancel}, MessageIcon::None, IdCancel, true},
        {AbortRetryIgnore, {IdAbort, IdRetry, IdIgnore}, MessageIcon::None, IdAbort, false},
        {DefButton2 + RetryCancel, {IdRetry, IdCancel}, MessageIcon::None, IdCancel, true},
        // A default beyond the set falls back to the first button.
        {DefButton3 + YesNo, {IdYes, IdNo}, MessageIcon::None, IdYes, false},
    };
    for (const Case& c : cases) {
        // The trace prints the integer flag sum, so a failing case can be told apart from the
        // others.
        SCOPED_TRACE(c.flags);
        const auto r = qorvel::describeMessageBox("metin", "başlık", c.flags);
        EXPECT_EQ(r.text, "metin");
        EXPECT_EQ(r.caption, "başlık");
        EXPECT_EQ(r.buttons, c.buttons);
        EXPECT_EQ(r.icon, c.icon);
        EXPECT_EQ(r.defaultButton, c.defaultButton);
        EXPECT_EQ(r.cancellable, c.cancellable);
    }
}

// Captions come from the program's own Turkish words, where '&' marks the access letter. A
// translator passed as the fourth argument is applied to each word, so toUpper turns the OkCancel
// pair into TAMAM and İPTAL.
TEST(MessageBoxes, ButtonCaptionsAreTheProgramsOwnThroughTheTranslator) {
    using namespace qorvel::mb;
    EXPECT_EQ(qorvel::describeMessageBox("t", "c", YesNoCancel).buttonTexts,
              QStringList({"&Evet", "&Hayır", "İptal"}));
    EXPECT_EQ(qorvel::describeMessageBox("t", "c", AbortRetryIgnore).buttonTexts,
              QStringList({"Durdur", "Yeniden Dene", "Yoksay"}));
    const auto upper = [](const QString& word) { return word.toUpper(); };
    EXPECT_EQ(qorvel::describeMessageBox("t", "c", OkCancel, upper).buttonTexts,
              QStringList({"TAMAM", "İPTAL"}));
}

// Yes and No carry their letters through the language file ("Evet=&Yes"); a file that gives
// the word without one still leaves the button a letter, its first.
TEST(MessageBoxes, YesAndNoCarryTheirLettersInEitherLanguage) {
    struct Case {
        const char* name;
        TTranslate translate;
        QStringList expected;
    };
    // Maps "&Evet" to "&Yes" and every other word to "&No", so it only stands in for a Yes/No set.
    const auto english = [](const QString& word) {
        return word == "&Evet" ? QStringLiteral("&Yes") : QStringLiteral("&No");
    };
    // Gives the words with no '&'. The expected result still marks the first letter, as in Yes
    // becoming "&Yes".
    const auto bare = [](const QString& word) {
        return word == "&Evet" ? QStringLiteral("Yes") : QStringLiteral("No");
    };
    // The Turkish case passes an empty TTranslate, which leaves the program's own words untouched.
    for (const Case& c :
         {Case{"Turkish", {}, {"&Evet", "&Hayır"}}, Case{"English file", english, {"&Yes", "&No"}},
          Case{"file without letters", bare, {"&Yes", "&No"}}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qorvel::describeMessageBox("t", "c", YesNo, c.translate).buttonTexts, c.expected);
    }
}

// As on Windows, a letter alone or with Alt answers; the default stays on Enter.
TEST(MessageBoxes, LettersAndAltLettersAnswerARealBox) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int expected;
    };
    // E and H are the first letters of Evet and Hayır. Enter yields IdNo because the flags make
    // the second button the default.
    for (const Case& c :
         {Case{"E", Qt::Key_E, Qt::NoModifier, IdYes}, Case{"h", Qt::Key_H, Qt::NoModifier, IdNo},
          Case{"Alt+E", Qt::Key_E, Qt::AltModifier, IdYes},
          Case{"Alt+H", Qt::Key_H, Qt::AltModifier, IdNo},
          Case{"Enter", Qt::Key_Return, Qt::NoModifier, IdNo}}) {
        SCOPED_TRACE(c.name);
        onNextBox([&c](QMessageBox* box) {
            // Letter keys carry their lowercase text, as a real key press would; Enter carries
            // none. QChar(c.key) gives the letter because Qt's key codes for A to Z equal their
            // uppercase ASCII codes.
            const QString text =
                c.key == Qt::Key_Return ? QString() : QString(QChar(c.key)).toLower();
            QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, text);
            // sendEvent delivers the press to the box at once, without waiting for the event loop.
            QApplication::sendEvent(box, &press);
        });
        EXPECT_EQ(qorvel::messageBox("İptal etmek istiyor musunuz.", "başlık",
                                     DefButton2 + IconQuestion + YesNo),
                  c.expected);
    }
}

// The title is never cut: a short text still gets a box as wide as its title needs.
TEST(MessageBoxes, BoxIsWideEnoughForItsTitle) {
    // The text "Evet?" is short, so only the caption can make the box this wide.
    const QString caption = QStringLiteral("qorvel-installer Question, a long title");
    int width = 0, needed = 0;
    onNextBox([&](QMessageBox* box) {
        width = box->width();
        // needed is the caption's advance in the box's own font plus 100 px. It is measured while
        // the box is up, before Yes closes it.
        needed = box->fontMetrics().horizontalAdvance(caption) + 100;
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_EQ(qorvel::messageBox("Evet?", caption, YesNo), IdYes);
    EXPECT_GE(width, needed);
}

// Answerers stack. The inner one answers while it lives, and the outer one takes over again when
// the inner is destroyed. After both scopes end, the value setMessageBoxAnswerer hands back tests
// false, so neither answerer is left installed.
TEST(MessageBoxes, AnswererIsScopedAndNests) {
    std::vector<QString> outer, inner;
    {
        qorvel::ScopedMessageBoxAnswerer a([&](const qorvel::MessageBoxRequest& r) {
            outer.push_back(r.text);
            return int(IdYes);
        });
        {
            qorvel::ScopedMessageBoxAnswerer b([&](const qorvel::MessageBoxRequest& r) {
                inner.push_back(r.text);
                return int(IdNo);
            });
            EXPECT_EQ(qorvel::messageBox("1", "c", YesNo), IdNo);
        }
        EXPECT_EQ(qorvel::messageBox("2", "c", YesNo), IdYes);
    }
    EXPECT_EQ(inner, std::vector<QString>{"1"});
    EXPECT_EQ(outer, std::vector<QString>{"2"});
    EXPECT_FALSE(qorvel::setMessageBoxAnswerer({}));
}

// Escape gives IdOk for Ok alone and IdCancel wherever a Cancel button exists.
TEST(MessageBoxes, EscapeAnswersOnlyWhereTheBoxCanBeCancelled) {
    struct Case {
        const char* name;
        int flags;
        int expected;
    };
    for (const Case& c : {Case{"ok alone", Ok, IdOk}, Case{"ok cancel", OkCancel, IdCancel},
                          Case{"yes no cancel", YesNoCancel, IdCancel}}) {
        SCOPED_TRACE(c.name);
        onNextBox([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
        EXPECT_EQ(qorvel::messageBox("metin", "başlık", c.flags), c.expected);
    }

    // A Yes/No box cannot be cancelled. Neither Escape nor close() hides it, and only the Yes
    // click ends it, so stillUp is read between these steps.
    bool stillUp = false;
    onNextBox([&](QMessageBox* box) {
        QTest::keyClick(box, Qt::Key_Escape);
        box->close();
        stillUp = box->isVisible();
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_EQ(qorvel::messageBox("metin", "başlık", YesNo), IdYes);
    EXPECT_TRUE(stillUp);
}

// Events run while a box is up; one of them may destroy the window that owns the box. The box
// goes with it, and the call returns as if the box had been closed without a choice.
TEST(MessageBoxes, OwnerDestroyedWhileTheBoxIsUp) {
    struct Case {
        const char* name;
        int flags;
        int expected;
    };
    for (const Case& c : {Case{"ok alone", Ok, IdOk}, Case{"ok cancel", OkCancel, IdCancel},
                          Case{"yes no, No default", DefButton2 + YesNo, IdNo}}) {
        SCOPED_TRACE(c.name);
        // The owner is created with new because the zero-delay timer deletes it. Nothing else
        // frees it.
        auto* owner = new QWidget;
        owner->show();
        // The box is parented to the active window, as checked inside the callback.
        QApplication::setActiveWindow(owner);
        ASSERT_EQ(QApplication::activeWindow(), owner);
        QPointer<QMessageBox> seen;
        onNextBox([&](QMessageBox* box) {
            seen = box;
            EXPECT_EQ(box->parentWidget(), owner);
            // The zero-delay timer fires from the box's own event loop after the callback returns,
            // so the owner dies while messageBox is still waiting.
            QTimer::singleShot(0, [owner] { delete owner; });
        });
        // With no choice made, the result is Cancel where the set has it, otherwise the default
        // button (IdOk for Ok alone, IdNo for the DefButton2 case).
        EXPECT_EQ(qorvel::messageBox("metin", "başlık", c.flags), c.expected);
        // A QPointer turns null when its object is destroyed, so this shows the box went away with
        // its owner.
        EXPECT_TRUE(seen.isNull());
    }
}

// Markup in the text must not be rendered. The format is read from the live box before Ok closes
// it.
TEST(MessageBoxes, TextIsShownAsPlainText) {
    Qt::TextFormat format = Qt::AutoText;
    onNextBox([&](QMessageBox* box) {
        format = box->textFormat();
        box->button(QMessageBox::Ok)->click();
    });
    qorvel::messageBox("<b>Ürün</b>", "başlık", Ok);
    EXPECT_EQ(format, Qt::PlainText);
}

// The title is the file name after the last '/' or '\', cut at its first dot, with its first
// letter kept and the rest lowercased. "QorvelInstaller.exe" becomes "Qorvelinstaller",
// "ZTKurulum.v2.exe" becomes "Ztkurulum", and "ÇALIŞAN.EXE" becomes "Çalişan". A name that starts
// with a dot, like ".gizli", gives an empty title.
TEST(ApplicationTitle, ProgramNameCutAtFirstDotRestLowerCase) {
    struct Case {
        const char* path;
        const char* title;
    };
    for (const Case& c :
         {Case{"/usr/bin/qorvel-installer", "qorvel-installer"},
          Case{"C:\\Program Files\\Qorvel\\QorvelInstaller.exe", "Qorvelinstaller"},
          Case{"C:\\eski.klasor\\ZTKurulum.v2.exe", "Ztkurulum"},
          Case{"/opt/q/ÇALIŞAN.EXE", "Çalişan"}, Case{"", ""}, Case{"/opt/.gizli", ""}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(qorvel::applicationTitleFromPath(QString::fromUtf8(c.path)),
                  QString::fromUtf8(c.title));
    }
    // applicationTitle applies the same rule to the running executable's path.
    EXPECT_EQ(qorvel::applicationTitle(),
              qorvel::applicationTitleFromPath(QCoreApplication::applicationFilePath()));
}

class Handler : public QObject {
public:
    int reached = 0;
    QString last;
    // Aborts before recording anything, so reached and last change only for non-empty names.
    void check(const QString& text) {
        if (text.isEmpty())
            qorvel::abortSilently();
        last = text;
        ++reached;
    }
};

TEST(SilentAbort, GuardsEndTheHandlerAndNothingEscapes) {
    QPushButton button;
    int after = 0;
    // guarded wraps the lambda so abortSilently ends only this handler: after stays 0 and the
    // click returns normally.
    QObject::connect(&button, &QPushButton::clicked, &button, qorvel::guarded([&] {
        qorvel::abortSilently();
        ++after;
    }));
    bool checkedArg = true;
    // The second connection still runs after the first one aborted. clicked sends false for a
    // button that is not checkable.
    QObject::connect(&button, &QPushButton::clicked, &button,
                     qorvel::guarded([&](bool checked) { checkedArg = checked; }));
    button.click();
    EXPECT_EQ(after, 0);
    EXPECT_FALSE(checkedArg);  // the handler that takes the signal's argument gets it

    Handler handler;
    QPushButton sender;
    // The member-function form binds the handler object to its method.
    QObject::connect(&sender, &QPushButton::objectNameChanged, &handler,
                     qorvel::guarded(&handler, &Handler::check));
    sender.setObjectName("x");
    // The empty name makes check abort, so reached stays at 1 and last keeps "x".
    sender.setObjectName("");
    EXPECT_EQ(handler.reached, 1);
    EXPECT_EQ(handler.last, "x");

    // runGuarded reports false on a silent abort and true on a normal end. Any other exception
    // passes through to the caller.
    EXPECT_FALSE(qorvel::runGuarded([] { qorvel::abortSilently(); }));
    EXPECT_TRUE(qorvel::runGuarded([] {}));
    EXPECT_THROW(qorvel::runGuarded([] { throw std::runtime_error("not ours"); }),
                 std::runtime_error);
}

}  // namespace
