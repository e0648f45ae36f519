// The window behind a proxy that wants a user name and password: Debian's tinyproxy with
// Basic authentication between the window and the stand-in server.
#include <QScopeGuard>
#include <ctime>

#include "ListSigner.h"
#include "UiTestSupport.h"
#include "installer/base/HttpReason.h"
#include "installer/base/RunLog.h"
#include "installer/site/ProxySetup.h"
#include "installer/ui/K_VekilSunucuGirisU.h"
#include "support/TinyProxy.h"

namespace {

using namespace qorvel::test;

const qorvel::sign::SigningKey& Key() {
    static const auto key = *qorvel::sign::SigningKey::fromSeed(std::string(32, 'P'));
    return key;
}

struct Answer {
    const char* user;  // nullptr: "Vazgeç"
    const char* password;
};

struct LoginCase {
    const char* name;
    std::vector<Answer> answers;  // one per question, in order
    bool listShown;
    const char* reason;        // in the "cannot connect" message when the list is not shown
    bool signedLists = false;  // the version list vouches for the catalogue byte for byte
};
void PrintTo(const LoginCase& c, std::ostream* os) {
    *os << c.name;
}

class ProxyLoginTest : public WindowTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(ProxyLoginTest, AsksForTheProxysCredentials) {
    const LoginCase& c = GetParam();
    if (TinyProxy::executable().empty())
        GTEST_SKIP() << "tinyproxy is not installed (scripts/deps installs it)";
    TinyProxy proxy("alice", "secret");
    std::string why;
    ASSERT_TRUE(proxy.start(why)) << why;
    const std::string catalogue = CatalogueBody({CatalogueLine("Qorvel ERP", "QER8", "ERP")});
    std::string versions = "SURUM_QER8=8.02.04";
    std::string keys;
    if (c.signedLists) {
        std::string signWhy;
        const auto signedText = qorvel::sign::signVersionList(
            Key(), versions, catalogue, qorvel::sign::issuedText(std::time(nullptr)), &signWhy);
        ASSERT_TRUE(signedText) << signWhy;
        versions = *signedText;
        keys = "TrustedKeys=" + qorvel::sign::base64(Key().publicKey()) + "\r\n";
    }
    web.setCatalogue({catalogue});
    web.setVersions({versions});
    writeFile(app / "settings.ini", "[Server]\r\nWebAddress=" + web.base() + "\r\nProxy=" +
                                        proxy.url() + "\r\nProxyBypass=<-loopback>\r\n" + keys +
                                        "\r\n[ZtStored]\r\nINSTALLTYPE=1\r\n\r\n");
    const std::string settingsBefore = readFile(app / "settings.ini");

    QStringList questions;   // the dialog's text at each question
    QStringList namesShown;  // the user name already in its box at each question
    std::function<void(size_t)> answer = [&](size_t i) {
        onNextModal<TK_VekilSunucuGirisF>([&, i](TK_VekilSunucuGirisF* d) {
            questions << d->sLabelBilgi->Caption();
            namesShown << d->EditKullanici->Text();
            EXPECT_EQ(d->EditSifre->echoMode(), QLineEdit::Password);
            const Answer& a = c.answers[i];
            if (!a.user) {
                d->ButtonVazgec->click();
                return;
            }
            if (i + 1 < c.answers.size())
                answer(i + 1);
            d->EditKullanici->SetText(QString::fromUtf8(a.user));
            d->EditSifre->SetText(QString::fromUtf8(a.password));
            d->ButtonTamam->click();
        });
    };
    answer(0);
    start();
    ASSERT_TRUE(WaitFor([&] { return form->ButtonIslem->isVisible() || terminated > 0; }, 20000));

    ASSERT_EQ(questions.size(), qsizetype(c.answers.size()));
    const QString proxyUrl = QString::fromStdString(proxy.url());
    EXPECT_TRUE(questions[0].contains(proxyUrl)) << questions[0].toStdString();
    EXPECT_TRUE(questions[0].contains("istiyor"));
    EXPECT_EQ(namesShown[0], QString());
    for (qsizetype i = 1; i < questions.size(); ++i) {
        EXPECT_TRUE(questions[i].contains("kabul etmedi")) << questions[i].toStdString();
        // Asked again, the name typed before stays; only the password is typed anew.
        EXPECT_EQ(namesShown[i], QString::fromUtf8(c.answers[size_t(i) - 1].user));
    }
    EXPECT_EQ(form->ButtonIslem->isVisible(), c.listShown);
    if (!c.listShown) {
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(QString::fromUtf8(c.reason).arg(proxyUrl)))
            << messages[0].toStdString();
    }
    EXPECT_GE(proxy.requestsFor("/musteri/webtarsainterface/installerprg_8.php"), 1);
    // Kept in memory only (a signed list adds the time it was issued).
    const std::string settingsAfter = readFile(app / "settings.ini");
    EXPECT_EQ(settingsAfter.find("alice"), std::string::npos) << settingsAfter;
    EXPECT_EQ(settingsAfter.find("secret"), std::string::npos) << settingsAfter;
    if (!c.signedLists) {
        EXPECT_EQ(settingsAfter, settingsBefore);
    }
    const fs::path logFile = RunLog::FilePath().toStdString();
    const std::string log = fs::exists(logFile) ? readFile(logFile) : std::string();
    EXPECT_EQ(log.find("secret"), std::string::npos) << log;
    EXPECT_EQ(log.find("liste yüklenemedi: katalog okunamıyor: ") != std::string::npos,
              !c.listShown)
        << log;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProxyLoginTest,
    ::testing::Values(
        LoginCase{"Accepted", {{"alice", "secret"}}, true, nullptr},
        LoginCase{"RefusedThenAccepted", {{"alice", "wrong"}, {"alice", "secret"}}, true, nullptr},
        // The proxy's own page for the refused try is no part of the catalogue the signed
        // version list vouches for.
        LoginCase{"RefusedThenAcceptedSigned",
                  {{"alice", "wrong"}, {"alice", "secret"}},
                  true,
                  nullptr,
                  true},
        LoginCase{"Declined", {{nullptr, nullptr}}, false, HttpReasonTexts::ProxyNeedsLogin},
        LoginCase{"RefusedThenDeclined",
                  {{"alice", "wrong"}, {nullptr, nullptr}},
                  false,
                  HttpReasonTexts::ProxyLoginRefused}),
    [](const auto& p) { return std::string(p.param.name); });

// The dialog in English: every text of it comes from the language file.
TEST_F(WindowTest, ProxyLoginDialogIsTranslated) {
    fs::copy_file(QORVEL_DEMO_SOURCE_DIR "/language.lng", app / "language.lng");
    form = std::make_unique<TAnaFormF>();
    form->TimerProgramYukle->stop();
    TK_VekilSunucuGirisF dialog(form->DialogHost(), "http://10.0.0.1:3128", false);
    EXPECT_EQ(dialog.ZTFormHeader1->Title(), "Proxy Sign-in");
    EXPECT_EQ(dialog.sLabel1->Caption(), "User Name");
    EXPECT_EQ(dialog.sLabel2->Caption(), "Password");
    EXPECT_EQ(dialog.ButtonTamam->Caption(), "OK");
    EXPECT_EQ(dialog.ButtonVazgec->Caption(), "Cancel");
    EXPECT_EQ(dialog.sLabelBilgi->Caption(),
              "The proxy http://10.0.0.1:3128 asks for a user name and password. They are kept "
              "in memory for this run only.");
}

// An empty user name is said at once, with the focus on its box.
TEST_F(WindowTest, ProxyLoginNeedsAUserName) {
    form = std::make_unique<TAnaFormF>();
    form->TimerProgramYukle->stop();
    TK_VekilSunucuGirisF dialog(form->DialogHost(), "http://10.0.0.1:3128", true);
    OnNextModal([&](QWidget*) {
        dialog.EditSifre->SetText("x");
        dialog.ButtonTamam->click();
        dialog.ButtonVazgec->click();
    });
    EXPECT_EQ(dialog.exec(), int(mrCancel));
    EXPECT_EQ(messages, QStringList{"Kullanıcı adını giriniz"});
}

}  // namespace
