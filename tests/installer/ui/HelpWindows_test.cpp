// The help topics window, the help text window and what the main window's help button does
// with each topic; addresses and files go to the recording shell.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "installer/base/Genel.h"
#include "installer/base/RunLog.h"
#include "installer/ui/HelpTopics.h"
#include "installer/ui/YardimPopupU.h"
#include "installer/ui/YardimU.h"
#include "platform/controls/ControlsButtons.h"
#include "platform/controls/ControlsEdits.h"
#include "platform/controls/ControlsImages.h"
#include "platform/controls/ControlsLabels.h"
#include "platform/controls/ControlsPanels.h"
#include "platform/os/Process.h"
#include "support/QStringPrinter.h"
#include "support/ScopedShellHook.h"
#include "support/TempDir.h"
#include "support/qt/NextModal.h"
#include "ztlib/FileSearch.h"
#include "ztlib/ui/AboutParticulars.h"
#include "ztlib/ui/AboutU.h"
#include "ztlib/ui/ZTAbout.h"
#include "ztlib/ui/ZtGenelU.h"

namespace {

// Caption each help window is expected to copy from the main form; the fixture's VersionText is
// the same "s8.02.04", so a wrong source for the title would still be caught by the about box
// checks below.
const QString kMainCaption = QStringLiteral("ZENTORA Qorvel Installer s8.02.04");
// Base of every expected online topic address; each case appends a path to it, and the recording
// shell hook receives the result, so the test opens nothing at this address.
const QString kWeb = QStringLiteral("http://127.0.0.1:9");

// The main window's parts the help button uses.
class HelpFixture {
public:
    // An empty languageFile leaves the file search without a file, giving the untranslated texts;
    // a path makes every window built from this context load that language.
    explicit HelpFixture(const QString& languageFile = QString()) {
        mainForm.setWindowTitle(kMainCaption);
        for (int i = 0; i < 3; ++i) {
            // Three icons of distinct hues (0, 100 and 200) so the image list holds indexes 0 to
            // 2.
            QPixmap icon(32, 32);
            icon.fill(QColor::fromHsv(i * 100, 160, 200));
            images.Add(icon);
        }
        search.SetFilename(languageFile);
        // The general component finds its language file through this search, so SetFilename above
        // decides the language of every window built here.
        genel.FileSearch = &search;
        // AppFolder is process-wide state: it is set to this fixture's temporary folder here and
        // cleared in the destructor, so one test's folder never leaks into the next.
        SetAppFolder(QString::fromStdString(appDir.path().string()));
        // Windows are built from Host alone, as in TYardimF form(f.context.Host), so they share
        // this main form, language search and icon list.
        context.Host = {&mainForm, &search, &images};
        context.ZTAbout1 = &about;
        context.GenelComponent = &genel;
        context.WebAddress = kWeb;
        context.ProgramName = QStringLiteral("ZENTORA Qorvel Installer");
        context.VersionText = QStringLiteral("s8.02.04");
    }
    // The destructor body runs before the members are destroyed, so AppFolder is cleared while
    // appDir still exists.
    ~HelpFixture() { SetAppFolder(QString()); }

    // Declared first, so it is built before the constructor body reads its path and destroyed
    // after every other member.
    qorvel::test::TempDir appDir;
    QWidget mainForm;
    TImageList images{nullptr, 32, 32};
    TFileSearch search;
    TZtGenelCmp genel;
    // mainForm is declared earlier, so it already exists when the about component is given it as
    // owner.
    TZTAbout about{&mainForm};
    // Holds raw pointers into the members above; it is only valid while this fixture lives.
    THelpTopicsContext context;
};

// The buttons of a window from top to bottom.
std::vector<TsButton*> buttonsTopDown(QWidget* form) {
    // findChildren gives no screen order; sorting by y turns the buttons into the top-to-bottom
    // order the popup shows. Buttons with equal y keep no defined order.
    auto list = form->findChildren<TsButton*>();
    std::vector<TsButton*> buttons(list.begin(), list.end());
    std::sort(buttons.begin(), buttons.end(),
              [](TsButton* a, TsButton* b) { return a->y() < b->y(); });
    return buttons;
}

// How the topics window is left: a topic button by its tag, Escape or the close box.
constexpr int kEscape = 0;
// Neither 0 nor -1 is a topic tag; tags run 1 to 6, so these values can never click a button.
constexpr int kCloseBox = -1;

// One way of leaving the topics window and what must follow it: a shell request for opened, a
// modal of type window, or nothing when both are empty.
struct TopicCase {
    const char* name;
    int press;
    // Example: "%APP%qorvelkurulum.pdf" becomes AppFolder() followed directly by
    // "qorvelkurulum.pdf", the same joining the run log test uses.
    std::optional<QString> opened;        // "%APP%" stands for AppFolder
    const QMetaObject* window = nullptr;  // the window the topic shows
};

// Prints only the name, so gtest's messages for a failing case show its name instead of the
// struct's bytes.
void PrintTo(const TopicCase& c, std::ostream* os) {
    *os << c.name;
}

class Topics : public ::testing::TestWithParam<TopicCase> {};

// Runs the help button handler with a handler queued for each modal it shows; each handler runs
// inside that modal's loop and must close it for ButtonYardimClick to return.
TEST_P(Topics, ButtonYardimClick) {
    const TopicCase& c = GetParam();
    HelpFixture f;
    qorvel::test::ScopedShellHook shell;
    bool popupSeen = false, windowSeen = false;
    // Queued before the call, since ButtonYardimClick does not return until the popup's modal loop
    // ends.
    qorvel::test::onNextModal<TYardimPopup>([&](TYardimPopup* popup) {
        popupSeen = true;
        EXPECT_EQ(popup->windowTitle(), kMainCaption);
        // The popup starts with Durum at -1, the no-topic value; OtherTopicValuesDoNothing shows
        // CarryOutTopic does nothing for it.
        EXPECT_EQ(popup->Durum, -1);
        std::vector<int> tags;
        for (TsButton* b : buttonsTopDown(popup))
            tags.push_back(b->Tag());
        // Topic 6 sits between topics 3 and 4 on screen, so tags do not follow the layout order.
        EXPECT_EQ(tags, (std::vector<int>{1, 2, 3, 6, 4, 5}));
        if (c.press == kEscape) {
            QTest::keyClick(popup, Qt::Key_Escape);
        } else if (c.press == kCloseBox) {
            popup->close();
        } else {
            for (TsButton* b : buttonsTopDown(popup))
                if (b->Tag() == c.press)
                    QTest::mouseClick(b, Qt::LeftButton);
        }
        // Every way of leaving hides the popup before its topic's window or shell request follows.
        EXPECT_FALSE(popup->isVisible());
    });
    if (c.window) {
        // The window type comes from the case as a QMetaObject, so this overload matches it at run
        // time rather than by template argument.
        qorvel::test::onNextModal(*c.window, [&](QDialog* window) {
            windowSeen = true;
            EXPECT_EQ(window->windowTitle(), kMainCaption);
            // By the time a topic's window is up no shell request has been made, so window topics
            // open no file or address as well.
            EXPECT_TRUE(shell.requests.empty());
            if (auto* about = qobject_cast<TAboutF*>(window)) {
                EXPECT_EQ(about->LabelTitle->Caption(), QStringLiteral("ZENTORA Qorvel Installer"));
                EXPECT_EQ(about->LabelVersion->Caption(), QStringLiteral("s8.02.04"));
            }
            QTest::keyClick(window, Qt::Key_Escape);
        });
    }
    qorvel::help::ButtonYardimClick(f.context);
    EXPECT_TRUE(popupSeen);
    EXPECT_EQ(windowSeen, c.window != nullptr);
    // No modal may be left open after the handler returns, whichever way the popup was left.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    if (!c.opened) {
        EXPECT_TRUE(shell.requests.empty());
        return;
    }
    // Exactly one request per file topic, with empty verb and parameters and a normal window.
    ASSERT_EQ(shell.requests.size(), 1u);
    QString expected = *c.opened;
    // The placeholder is expanded only now, because AppFolder is known only after the fixture has
    // set it.
    expected.replace(QStringLiteral("%APP%"), AppFolder());
    EXPECT_EQ(QString::fromStdString(shell.requests[0].file), expected);
    EXPECT_EQ(shell.requests[0].verb, "");
    EXPECT_EQ(shell.requests[0].parameters, "");
    EXPECT_EQ(shell.requests[0].show, qorvel::os::SwShowNormal);
}

INSTANTIATE_TEST_SUITE_P(
    Help, Topics,
    ::testing::Values(
        TopicCase{.name = "HelpText", .press = 1, .window = &TYardimF::staticMetaObject},
        TopicCase{.name = "InstallOnline",
                  .press = 2,
                  .opened = kWeb + QStringLiteral("/bilgibankasi/index.php?"
                                                  "qorvel-programi-kurulum-talimati/190/m")},
        TopicCase{
            .name = "InstallPdf", .press = 3, .opened = QStringLiteral("%APP%qorvelkurulum.pdf")},
        TopicCase{
            .name = "KnowledgeBase", .press = 4, .opened = kWeb + QStringLiteral("/bilgibankasi")},
        TopicCase{.name = "Contact", .press = 5, .window = &TAboutF::staticMetaObject},
        TopicCase{
            .name = "Upgrade",
            .press = 6,
            .opened = kWeb +
                      QStringLiteral("/bilgibankasi/index.php?qorvel-8-upgrade-islemleri/604/m")},
        TopicCase{.name = "Escape", .press = kEscape},
        TopicCase{.name = "CloseBox", .press = kCloseBox}),
    [](const ::testing::TestParamInfo<TopicCase>& p) { return std::string(p.param.name); });

// The manual missing beside the program shows nothing, as on Windows, but the run log says
// what was not opened.
TEST(Help, AMissingManualIsWrittenToTheRunLog) {
    HelpFixture f;
    qorvel::test::ScopedShellHook shell;
    // Topic 3 asks for the PDF in the fixture's fresh folder, which holds no such file.
    qorvel::help::CarryOutTopic(3, f.context);
    QFile log(RunLog::FilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll())
                    .contains("nothing opened " + AppFolder() + "qorvelkurulum.pdf: no such file"));
    // The request still goes to the shell; the missing file shows only in the run log line.
    EXPECT_EQ(shell.requests.size(), 1u);
}

TEST(Help, OtherTopicValuesDoNothing) {
    HelpFixture f;
    qorvel::test::ScopedShellHook shell;
    // Values just outside the 1 to 6 tag range (0 and 7), the popup's starting -1 and a far value:
    // none asks the shell or leaves a modal.
    for (int durum : {-1, 0, 7, 100})
        qorvel::help::CarryOutTopic(durum, f.context);
    EXPECT_TRUE(shell.requests.empty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(Help, TextLinesExactly) {
    const QStringList expected = {
        u"ZENTORA Installer programını kullanırken aşağıdaki hususlara dikkat ediniz."_qs,
        u""_qs,
        u"1- Qorvel programları isterseniz Firebird isterseniz MSSQL server ile çalışabilecek"_qs,
        u"şekilde yapılandırılmıştır. Öncelikle hangi veritabanı sistemini kullanmak"_qs,
        u"istediğinize karar veriniz."_qs,
        u""_qs,
        u"2- Eğer Firebird kullanmak isterseniz bunun için ek olarak bir işlem yapmanıza"_qs,
        u"gerek yoktur. Firebird otomatik olarak yüklenecektir."_qs,
        u""_qs,
        u"3- MSSQL veritabanı kullanmak için MSSQL veritabanını indirip yüklemeniz"_qs,
        u"gerekmektedir. MSSQL in Express sürümü ücretsizdir fakat veritabanı boyutu ve"_qs,
        u"işlemci kullanımı ile ilgili sınırlamaları vardır. MSSQL veritabanı kullanmak için"_qs,
        u"\"\""_qs,
        u""_qs,
        u"4- Installer programı 3 şekilde çalışmaktadır."_qs,
        u""_qs,
        u"   -Sunucu"_qs,
        u"   -İstemci"_qs,
        u"   -Sunucu ve İstemci (Tek bilgisayar kullanımı)"_qs,
        u""_qs,
        u"5- \"Sunucu\" ve \"Sunucu-İstemci\" tipi kurulumlarda Kontrol Paneli programı ve"_qs,
        u"diğer kullanılacak programların kurulumu yapılır."_qs,
        u""_qs,
        u"5- \"İstemci\" tipi kurulumlarda sadece istemcide çalışacak olan programları"_qs,
        u"kurunuz. İstemci bilgisayarda çalışacak programlar sunucuya daha önce kurulmuş"_qs,
        u"olmalıdır. Programlar Kontrol Paneli programı üzerinden kurulur ve güncellenir."_qs,
        u"Bu nedenle Kontrol Paneli programının IP ve portunu (bu port numarası"_qs,
        u"\"Güncelleme Portu\" olarak Kontrol Panelinde belirtilir) belirtmeniz istenecektir."_qs,
        u""_qs,
        u"6- \"İstemci\" tip kurulumda güncelleme gerektiren programlarda \"Programı sunucu"_qs,
        u"bilgisayardan güncelleyebilirsiniz\" şeklinde uyarı alırsınız. Bu durumda"_qs,
        u"kullandığınız programı (Örn : ERP) sunucu bilgisayarda güncelleyiniz ve istemci"_qs,
        u"bilgisayarda kullandığınız programı açınız. Program kendini otomatik"_qs,
        u"güncelleyecektir."_qs,
        u""_qs,
    };
    // Built straight from Host, without going through the popup, so only the text window's own
    // content is checked.
    HelpFixture f;
    TYardimF form(f.context.Host);
    // Compared as a list, so every blank line, including the last one, must match.
    EXPECT_EQ(form.Memo1->Lines(), expected);
    EXPECT_TRUE(form.Memo1->ReadOnly());
    // No word wrap keeps the lines as written, with a vertical scroll bar only, so their breaks
    // and the fixed font's layout are what the user sees.
    EXPECT_FALSE(form.Memo1->WordWrap());
    EXPECT_EQ(form.Memo1->ScrollBars(), ssVertical);
    EXPECT_EQ(form.Memo1->font().pixelSize(), 13);
}

// The notes keep Courier New (or its substitute with the same metrics) whichever language
// file is loaded: none (whose translation gives every font Tahoma), the source language's
// own, or the demo's English one.
TEST(Help, TextKeepsItsFixedFont) {
    qorvel::test::TempDir dir;
    // A language file of one CRLF-ended line, under a name with non-ASCII letters.
    qorvel::test::writeFile((dir / "türkçe.lng"), "Türkçe\r\n");
    const QString files[] = {
        QString(),
        QString::fromStdString((dir / "türkçe.lng").string()),
        QDir::cleanPath(QStringLiteral(QORVEL_TEST_DATA "/../../demo/language.lng")),
    };
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        // A fresh fixture per file, so each loop pass loads only its own language.
        HelpFixture f(file);
        TYardimF form(f.context.Host);
        EXPECT_EQ(form.Memo1->font().family(), QStringLiteral("Courier New"));
        EXPECT_EQ(form.Memo1->font().pixelSize(), 13);
        // fixedPitch is asked of the font actually resolved, so a substitute family passes only if
        // it is fixed pitch.
        EXPECT_TRUE(QFontInfo(form.Memo1->font()).fixedPitch());
    }
}

// The install type dialog's help button: the help text over the dialog, which stays open.
TEST(Help, HelpTextOverADialogLeavesItOpen) {
    HelpFixture f;
    // A non-modal dialog owned by the main form; the help text must open over it rather than over
    // the main form.
    QDialog dialog(&f.mainForm);
    dialog.show();
    // Both ways of closing the help text: Escape and its OK button.
    for (bool escape : {true, false}) {
        bool seen = false;
        qorvel::test::onNextModal<TYardimF>([&](TYardimF* form) {
            seen = true;
            EXPECT_EQ(form->parentWidget(), &dialog);
            EXPECT_EQ(form->windowTitle(), kMainCaption);
            if (escape)
                QTest::keyClick(form, Qt::Key_Escape);
            else
                QTest::mouseClick(form->ButtonTamam, Qt::LeftButton);
        });
        // Runs the help text modally with the dialog as owner and returns once the handler has
        // closed it.
        qorvel::help::ShowHelpText(f.context.Host, &dialog);
        EXPECT_TRUE(seen);
        EXPECT_TRUE(dialog.isVisible());
        // No TYardimF child remains, so the window is destroyed on close rather than hidden;
        // otherwise the second pass would find the first one too.
        EXPECT_TRUE(dialog.findChildren<TYardimF*>().isEmpty()) << "freed";
    }
}

// An owner that goes away while the topics window is up takes it along; no topic follows.
TEST(Help, OwnerGoneWhileTopicsAreUp) {
    HelpFixture f;
    qorvel::test::ScopedShellHook shell;
    // On the heap so the handler can destroy it while the popup it owns is still in its modal
    // loop.
    auto* owner = new QWidget;
    f.context.Host.MainForm = owner;
    qorvel::test::onNextModal<TYardimPopup>([&](TYardimPopup*) { delete owner; });
    qorvel::help::ButtonYardimClick(f.context);
    // With the popup gone along with its owner, no topic is carried out and the shell gets
    // nothing.
    EXPECT_TRUE(shell.requests.empty());
}

// Every text of a window, one by one, against the same window passed through a lookup
// without entries (which still rewrites line breaks and "&" marks).
void expectAllTranslated(QWidget* translated, QWidget* original, const QSet<QString>& neutral) {
    // Both forms are built by the same code, so position i in each list names the same control.
    auto texts = [](QWidget* form) {
        QStringList list;
        for (QObject* o : form->findChildren<QObject*>()) {
            if (auto* l = qobject_cast<TsLabel*>(o))
                list << l->Caption();
            else if (auto* b = qobject_cast<TsButton*>(o))
                list << b->Caption();
            else if (auto* m = qobject_cast<TsMemo*>(o))
                list << m->Text();
            else if (auto* p = qobject_cast<TsPanel*>(o))
                list << p->Caption();
        }
        return list;
    };
    const QStringList after = texts(translated), before = texts(original);
    // A size difference means the two windows hold different controls, so no pairing by index is
    // possible.
    ASSERT_EQ(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i) {
        // Blank texts and neutral ones, such as numbers and addresses, read the same in every
        // language and are skipped.
        if (before[i].trimmed().isEmpty() || neutral.contains(before[i]))
            continue;
        EXPECT_TRUE(after[i] != before[i]) << "untranslated: " << qPrintable(before[i]);
    }
}

TEST(Help, DemoLanguageTranslatesEveryText) {
    const QString demo =
        QDir::cleanPath(QStringLiteral(QORVEL_TEST_DATA "/../../demo/language.lng"));
    HelpFixture english(demo);
    HelpFixture turkish;
    // The demo file must have been taken; without it both fixtures would show the same source
    // texts.
    ASSERT_FALSE(english.search.Filename().isEmpty());

    TYardimPopup popup(english.context.Host), popupTr(turkish.context.Host);
    // No neutral texts: every non-blank popup text must change under the demo language.
    expectAllTranslated(&popup, &popupTr, {});
    EXPECT_EQ(popup.sButton3->Caption(), QStringLiteral("ZENTORA Contact Information"));
    TYardimF text(english.context.Host), textTr(turkish.context.Host);
    expectAllTranslated(&text, &textTr, {});
    EXPECT_TRUE(text.Memo1->Text().startsWith(QStringLiteral("Please note the following")));

    const auto& m = qorvel::about::MakerParticulars();
    // The maker's phone, fax, web addresses and mails are the same in every language, so they are
    // excluded from the comparison.
    QSet<QString> neutral = {QStringLiteral("Web"), m.CallCentreNumber, m.Fax};
    for (const QStringList& list : {m.WebAddresses, m.SupportMails})
        for (const QString& s : list)
            neutral.insert(s);
    bool seen = false;
    qorvel::test::onNextModal<TAboutF>([&](TAboutF* about) {
        seen = true;
        // A fresh about form given the same title and version and passed through the untranslated
        // lookup, so it holds the source texts to compare against.
        TAboutF original;
        original.LabelTitle->SetCaption(about->LabelTitle->Caption());
        original.LabelVersion->SetCaption(about->LabelVersion->Caption());
        turkish.genel.ControlDilYukle(&original);
        // Title and version come from the context, not from the language file.
        neutral << about->LabelTitle->Caption() << about->LabelVersion->Caption();
        expectAllTranslated(about, &original, neutral);
        // Closing the about box lets CarryOutTopic return.
        about->ButtonTamam->click();
    });
    qorvel::help::CarryOutTopic(qorvel::help::htContact, english.context);
    EXPECT_TRUE(seen);
}

}  // namespace
