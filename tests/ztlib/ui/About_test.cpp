// The about box: TZTAbout.Execute over a real TAboutF, its texts through a language file,
// its links through the recording shell.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <optional>
#include <string>
#include <vector>

#include "platform/controls/ControlsButtons.h"
#include "platform/controls/ControlsEdits.h"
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

// The three ways a case ends the modal box. Each one must end the box, or Execute never returns
// and the checks after it never run.
enum class CloseBy { Escape, OkButton, CloseBox };

// One label to click, and the single file the shell should be handed for it.
struct Click {
    const char* label;
    // An empty optional means the click must reach the shell not at all, not even with an empty
    // text.
    std::optional<std::string> opened;  // what the shell is handed; nullopt: nothing
};

// One run of TZTAbout.Execute: the component's settings, an optional language file, the labels
// expected hidden, the clicks to make and the way to close. Members left out of a designated
// initialiser are value-initialised, so a case without texts passes empty ones.
struct AboutCase {
    const char* name;
    QString caption;
    QString uyari;
    QStringList team;
    std::string language;  // entries of a language file; empty: no translation component
    // Names from kHideable that must be invisible. Any kHideable name not listed here must be
    // visible.
    std::vector<const char*> hidden;
    std::vector<Click> clicks;
    CloseBy closeBy;
};

// The values the box shows. The cases build their keys and expected links from these same values,
// so the test stays right whatever the particulars hold.
const qorvel::about::TMakerParticulars& maker() {
    return qorvel::about::MakerParticulars();
}

// Builds one language file line, "from=to" ended by CR LF, in UTF-8. For example, entry("Faks",
// "-") gives "Faks=-\r\n".
std::string entry(const QString& from, const QString& to) {
    return (from + u'=' + to + QStringLiteral("\r\n")).toStdString();
}

// Labels that a translation may hide. Each is checked against the case's hidden list; the other
// links are checked as always visible.
const char* const kHideable[] = {"sLabel2", "sLabel7",   "sLabel8",
                                 "sLabel9", "sLabelFX3", "sLabelFX4"};

std::vector<AboutCase> cases() {
    const auto& m = maker();
    return {
        {.name = "NoNoticeNoCaption",
         .clicks = {{"sLabel1", "http://" + m.WebAddresses[0].toStdString()},
                    {"sLabel9", "mailto:" + m.SupportMails[3].toStdString()}},
         .closeBy = CloseBy::Escape},
        {.name = "NoticeCaptionAndTeam",
         .caption = QStringLiteral("ZENTORA Qorvel Installer s8.02.04"),
         .uyari = QStringLiteral("Deneme sürümü"),
         .team = {QStringLiteral("Birinci"), QStringLiteral("İkinci")},
         .closeBy = CloseBy::OkButton},
        {.name = "DashHidesMailsAndCallCentreOnly",
         .language = entry(m.SupportMails[0], QStringLiteral("-")) +
                     entry(m.SupportMails[1], QStringLiteral(" - ")) +
                     entry(m.WebAddresses[0], QStringLiteral("-")) +
                     entry(m.Fax, QStringLiteral("-")) +
                     entry(QStringLiteral("Faks"), QStringLiteral("-")) +
                     entry(QStringLiteral("ÇAĞRI MERKEZİ"), QStringLiteral("-")) +
                     entry(m.CallCentreNumber, QStringLiteral(" - ")),
         .hidden = {"sLabel2", "sLabel7", "sLabelFX3", "sLabelFX4"},
         .closeBy = CloseBy::CloseBox},
        {.name = "LinksOpenTheTranslatedText",
         .language = entry(m.SupportMails[2], QStringLiteral("yardim@example.org")) +
                     entry(m.WebAddresses[1], QStringLiteral("https://www.example.net/tr")) +
                     entry(m.WebAddresses[2], QStringLiteral("/bin/sh")),
         .clicks = {{"sLabel8", "mailto:yardim@example.org"},
                    {"sLabel4", "https://www.example.net/tr"},
                    {"sLabel5", std::nullopt}},
         .closeBy = CloseBy::Escape},
        // A language file beside the program may be hostile: a link starts no program and
        // reads no file, and a mail gets no extra recipients, body or attachment.
        {.name = "HostileLinkTextsOpenNoFileOrMailExtras",
         .language = entry(m.WebAddresses[0], QStringLiteral("calc.exe")) +
                     entry(m.WebAddresses[1], QStringLiteral("file:///etc/passwd")) +
                     entry(m.WebAddresses[2], QStringLiteral("C:\\Windows\\notepad.exe")) +
                     entry(m.SupportMails[0], QStringLiteral("x@example.org?attach=/etc/passwd")) +
                     entry(m.SupportMails[1], QStringLiteral("x@example.org,y@example.org")) +
                     entry(m.SupportMails[2], QStringLiteral("x@example.org&body=z")),
         .clicks = {{"sLabel1", "http://calc.exe"},
                    {"sLabel4", std::nullopt},
                    {"sLabel5", std::nullopt},
                    {"sLabel2", std::nullopt},
                    {"sLabel7", std::nullopt},
                    {"sLabel8", std::nullopt},
                    {"sLabel9", "mailto:" + m.SupportMails[3].toStdString()}},
         .closeBy = CloseBy::OkButton},
    };
}

// Lets gtest print a failing parameter by its case name instead of its raw bytes.
void PrintTo(const AboutCase& c, std::ostream* os) {
    *os << c.name;
}

class AboutRules : public ::testing::TestWithParam<AboutCase> {};

// The callback given to onNextModal inspects the real form while Execute's modal loop runs. It
// must close the form itself, because Execute only returns once the box is closed.
TEST_P(AboutRules, Execute) {
    const AboutCase& c = GetParam();
    qorvel::test::TempDir dir;
    TFileSearch search;
    TZtGenelCmp genel;
    // Without entries no file is written and FileSearch is left as TZtGenelCmp sets it, so the box
    // shows the design's texts.
    if (!c.language.empty()) {
        const auto file = dir / "language.lng";
        // The file's first line, "English", comes before the entries, as in every language file
        // these tests write.
        qorvel::test::writeFile(file, "English\r\n" + c.language);
        QString error;
        ASSERT_TRUE(search.SetFilename(QString::fromStdString(file.string()), &error));
        genel.FileSearch = &search;
    }
    // Records shell requests instead of carrying them out, so a link click can be checked without
    // opening anything.
    qorvel::test::ScopedShellHook shell;
    TZTAbout about;
    about.SetCaption(c.caption);
    about.SetProgramName(QStringLiteral("ZENTORA Qorvel Installer"));
    about.SetProgramVersion(QStringLiteral("s8.02.04"));
    about.SetUyariMetni(c.uyari);
    about.SetTeam(c.team);
    about.ZtGenel = &genel;

    // Proves the callback ran. If Execute showed no TAboutF modal, every check inside would be
    // skipped silently.
    bool seen = false;
    qorvel::test::onNextModal<TAboutF>([&](TAboutF* form) {
        seen = true;
        EXPECT_EQ(form->windowTitle(), c.caption);
        EXPECT_EQ(form->LabelTitle->Caption(), QStringLiteral("ZENTORA Qorvel Installer"));
        EXPECT_EQ(form->LabelVersion->Caption(), QStringLiteral("s8.02.04"));
        EXPECT_EQ(form->PanelUyari->Caption(), c.uyari);
        // The memo holds the maker's team lines with the case's team appended after them, though
        // the memo itself stays hidden.
        EXPECT_EQ(form->MemoTeam->Lines(), maker().TeamLines + c.team);
        EXPECT_FALSE(form->MemoTeam->isVisible());
        for (const char* name : kHideable) {
            // The names are C strings, so they are compared with qstrcmp; comparing the pointers
            // could miss an equal name.
            const bool hide = std::find_if(c.hidden.begin(), c.hidden.end(), [&](const char* h) {
                                  return qstrcmp(h, name) == 0;
                              }) != c.hidden.end();
            auto* label = form->findChild<TsLabel*>(QLatin1String(name));
            ASSERT_NE(label, nullptr) << name;
            EXPECT_EQ(label->isVisible(), !hide) << name;
        }
        // These links stay visible whatever a language file says, including a "-" translation.
        for (const char* name : {"sLabel1", "sLabel4", "sLabel5", "sLabel10", "sLabel11"})
            EXPECT_TRUE(form->findChild<TsLabel*>(QLatin1String(name))->isVisible()) << name;
        for (const Click& click : c.clicks) {
            // Cleared before each click, so the size check counts only the requests this click
            // made.
            shell.requests.clear();
            auto* label = form->findChild<TsLabel*>(QLatin1String(click.label));
            QTest::mouseClick(label, Qt::LeftButton);
            if (!click.opened) {
                EXPECT_TRUE(shell.requests.empty()) << click.label;
                continue;
            }
            // Exactly one request: a link opens once, with the verb "open", no parameters and
            // shown normally.
            ASSERT_EQ(shell.requests.size(), 1u) << click.label;
            EXPECT_EQ(shell.requests[0].file, *click.opened);
            EXPECT_EQ(shell.requests[0].verb, "open");
            EXPECT_EQ(shell.requests[0].parameters, "");
            EXPECT_EQ(shell.requests[0].show, qorvel::os::SwShow);
        }
        // Each way of closing must end Execute's modal loop. The check at the end then finds no
        // modal widget left.
        switch (c.closeBy) {
            case CloseBy::Escape:
                QTest::keyClick(form, Qt::Key_Escape);
                break;
            case CloseBy::OkButton:
                form->ButtonTamam->click();
                break;
            case CloseBy::CloseBox:
                form->close();
                break;
        }
    });
    about.Execute();
    EXPECT_TRUE(seen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Names each instance after its case, so a failure reads as, for example,
// About/AboutRules.Execute/NoticeCaptionAndTeam.
INSTANTIATE_TEST_SUITE_P(About, AboutRules, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<AboutCase>& p) {
                             return std::string(p.param.name);
                         });

// The links are reached with Tab, in the order they are read, skipping a hidden one; Enter
// and Space open the focused link as a click does, and the focus shows on it.
TEST(About, LinksAreReachedAndOpenedWithTheKeyboard) {
    qorvel::test::TempDir dir;
    const auto file = dir / "language.lng";
    // SupportMails[1] translated to "-" hides sLabel7, so sLabel7 is missing from the Tab order
    // expected below.
    qorvel::test::writeFile(file, "English\r\n" + entry(maker().SupportMails[1], "-"));
    TFileSearch search;
    ASSERT_TRUE(search.SetFilename(QString::fromStdString(file.string())));
    TZtGenelCmp genel;
    genel.FileSearch = &search;
    qorvel::test::ScopedShellHook shell;
    TZTAbout about;
    about.ZtGenel = &genel;
    bool seen = false;
    qorvel::test::onNextModal<TAboutF>([&](TAboutF* form) {
        seen = true;
        // Key events only reach the focus widget once the window is active, so the test waits for
        // that first.
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        EXPECT_EQ(form->focusWidget(), form->ButtonTamam) << "the box opens on its button";
        QStringList reached;
        // Tabs until focus comes back to the button, so reached holds one full cycle. The limit of
        // 20 stops a cycle that never returns from looping forever.
        for (int i = 0; i < 20; ++i) {
            QTest::keyClick(form->focusWidget(), Qt::Key_Tab);
            if (form->focusWidget() == form->ButtonTamam)
                break;
            reached << form->focusWidget()->objectName();
        }
        // sLabel10 and sLabel11 are visible but not in the Tab order; hidden sLabel7 is skipped.
        EXPECT_EQ(reached,
                  QStringList({"sLabel1", "sLabel4", "sLabel5", "sLabel2", "sLabel8", "sLabel9"}));
        // Return, Space and keypad Enter each open the focused link, one press each.
        const struct {
            TsLabel* label;
            Qt::Key key;
            std::string opened;
        } presses[] = {
            {form->sLabel1, Qt::Key_Return, "http://" + maker().WebAddresses[0].toStdString()},
            {form->sLabel9, Qt::Key_Space, "mailto:" + maker().SupportMails[3].toStdString()},
            {form->sLabel4, Qt::Key_Enter, "http://" + maker().WebAddresses[1].toStdString()},
        };
        for (const auto& press : presses) {
            SCOPED_TRACE(press.label->objectName().toStdString());
            // The picture before focus is compared with the one after, so a focus that changes
            // nothing on screen fails.
            const QImage unfocused = press.label->grab().toImage();
            press.label->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(press.label->hasFocus());
            EXPECT_NE(press.label->grab().toImage(), unfocused) << "the focus shows";
            shell.requests.clear();
            QTest::keyClick(press.label, press.key);
            ASSERT_EQ(shell.requests.size(), 1u);
            EXPECT_EQ(shell.requests[0].file, press.opened);
            EXPECT_TRUE(form->isVisible()) << "a link's key does not close the box";
        }
        form->ButtonTamam->click();
    });
    about.Execute();
    EXPECT_TRUE(seen);
}

// The offices stand either side of the call centre's number and inside the picture, whole,
// in the design's texts and in longer translated ones, whatever font stands in for the
// design's; a telephone number is not broken between lines.
TEST(About, OfficesStandBesideTheNumber) {
    const auto& m = maker();
    // Line breaks in a key are written as "^M" in the language file, so the design's two-line
    // office texts are turned into the form the file uses.
    const auto inFile = [](QString text) { return text.replace(u'\n', QStringLiteral("^M")); };
    const struct {
        const char* name;
        std::string language;
        // The expected number appears in the head office's caption with its spaces turned into
        // non-breaking ones, as the check below requires.
        const char* phone;  // in the head office's text
    } cases[] = {
        {"Design", "", "0 (000) 000 00 01"},
        {"English",
         entry(inFile(m.Office1),
               QStringLiteral("ZENTORA Head Office - Sampletown^MPhone: 0 (000) 000 00 01")) +
             entry(inFile(m.Office2),
                   QStringLiteral("ZENTORA Branch - Sampletown^MPhone: 0 (000) 000 00 02")) +
             entry(QStringLiteral("ÇAĞRI MERKEZİ"), QStringLiteral("CALL CENTRE")),
         "0 (000) 000 00 01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qorvel::test::TempDir dir;
        const auto file = dir / "language.lng";
        // The file is written for the Design case too, but the next lines attach it only when
        // there are entries.
        qorvel::test::writeFile(file, "English\r\n" + c.language);
        TFileSearch search;
        ASSERT_TRUE(search.SetFilename(QString::fromStdString(file.string())));
        TZtGenelCmp genel;
        genel.FileSearch = c.language.empty() ? nullptr : &search;
        TZTAbout about;
        about.ZtGenel = &genel;
        bool seen = false;
        qorvel::test::onNextModal<TAboutF>([&](TAboutF* form) {
            seen = true;
            const QRect picture = form->Image2->geometry();
            const TsLabel* number = form->sLabelFX4;
            // The number's text is measured centred at the top of its label, then moved by the
            // label's position so it compares with the offices' geometries.
            const QRect numberText =
                number->fontMetrics()
                    .boundingRect(number->rect(), Qt::AlignHCenter | Qt::AlignTop,
                                  number->Caption())
                    .translated(number->pos());
            for (const TsLabel* office : {form->sLabelFX1, form->sLabelFX2}) {
                SCOPED_TRACE(office->objectName().toStdString());
                EXPECT_TRUE(picture.contains(office->geometry()));
                EXPECT_FALSE(office->geometry().intersects(numberText));
                // A 10000-pixel height leaves room for any wrap, so the rectangle gives the text's
                // full wrapped size. That size must then fit the office label's own box.
                const QRect text = office->fontMetrics().boundingRect(
                    QRect(0, 0, office->width(), 10000), Qt::AlignHCenter | Qt::TextWordWrap,
                    office->Caption());
                EXPECT_LE(text.width(), office->width());
                EXPECT_LE(text.height(), office->height());
            }
            // U+00A0 is a non-breaking space, so a number written with it stays on one line.
            EXPECT_TRUE(form->sLabelFX1->Caption().contains(
                QString::fromUtf8(c.phone).replace(u' ', QChar(0x00A0))))
                << form->sLabelFX1->Caption().toStdString();
            form->ButtonTamam->click();
        });
        about.Execute();
        EXPECT_TRUE(seen);
    }
}

// Each Execute makes a fresh window: what a language file hid in one showing is back in the
// next one without it; the component's own values stay.
TEST(About, EachExecuteStartsFromTheDesign) {
    qorvel::test::TempDir dir;
    const auto file = dir / "language.lng";
    qorvel::test::writeFile(file, "English\r\n" + entry(maker().SupportMails[0], "-"));
    TFileSearch search;
    ASSERT_TRUE(search.SetFilename(QString::fromStdString(file.string())));
    TZtGenelCmp genel;
    genel.FileSearch = &search;
    TZTAbout about;
    about.SetTeam({QStringLiteral("Ekip")});
    about.ZtGenel = &genel;
    // The first run hides sLabel2 through the SupportMails[0] entry. The second run, with no
    // ZtGenel, must show it again, which only happens if the form is made anew.
    for (bool translated : {true, false}) {
        if (!translated)
            about.ZtGenel = nullptr;
        bool seen = false;
        qorvel::test::onNextModal<TAboutF>([&](TAboutF* form) {
            seen = true;
            EXPECT_EQ(form->sLabel2->isVisible(), !translated);
            // Exactly one "Ekip": repeated runs must not append the team to the memo again.
            EXPECT_EQ(form->MemoTeam->Lines().count(QStringLiteral("Ekip")), 1);
            form->ButtonTamam->click();
        });
        about.Execute();
        EXPECT_TRUE(seen);
    }
    EXPECT_EQ(about.Team(), QStringList{QStringLiteral("Ekip")});
    // Writing "s9" to the About property leaves it reading "s1.04".
    about.setProperty("About", QStringLiteral("s9"));
    EXPECT_EQ(about.property("About").toString(), QStringLiteral("s1.04"));
}

}  // namespace
