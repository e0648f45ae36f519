// The main window with a trusted key: a refused version list or catalogue ends the load as a
// failed fetch of that document does, with the reason under the message, and no row is
// built from either.
#include <ctime>

#include "ListSigner.h"
#include "UiTestSupport.h"
#include "installer/list/ListLoad.h"
#include "platform/os/Registry.h"

namespace {

using namespace qorvel::test;
// The no-server text that every failure message must start with; part 0 of the message is compared
// with it exactly.
const QString NoServer = QString::fromUtf8("Sunucuya bağlanılamadı. Daha sonra tekrar deneyiniz.");

// The key pair is built once from a fixed 32-byte seed, so the signature made in each case and the
// TrustedKeys entry written to settings.ini come from the same key.
const qorvel::sign::SigningKey& Key() {
    static const auto key = *qorvel::sign::SigningKey::fromSeed(std::string(32, 'K'));
    return key;
}

struct SignedWindowCase {
    const char* name;
    bool sign;
    bool catalogueChanged;  // after signing
    const char* seen;       // LISTISSUED kept from earlier, or nullptr
    bool developer;
    const char* reason;  // under the message; nullptr: no message
    // These are the expected outcomes: whether the program ended, whether the start button is
    // visible, and how many rows ProductList holds.
    bool terminated;
    bool listShown;
    int rows;
};
// gtest prints a parameter through this, so a failing case shows only its name.
void PrintTo(const SignedWindowCase& c, std::ostream* os) {
    *os << c.name;
}

class SignedWindowTest : public WindowTest,
                         public ::testing::WithParamInterface<SignedWindowCase> {};

TEST_P(SignedWindowTest, RefusedDocumentIsAFailedFetch) {
    const SignedWindowCase& c = GetParam();
    const std::string catalogue = CatalogueBody(
        {CatalogueLine("Qorvel ERP", "QER8", "ERP"), CatalogueLine("Qorvel Stok", "QST8", "Stok")});
    // The version list names both catalogue codes, with its entries separated by "<br>".
    const std::string versions = "SURUM_QER8=8.02.04<br>SURUM_QST8=8.02.04";
    std::string served = versions;
    // Signing covers both the version text and the catalogue, stamped with the current time; cases
    // that don't sign serve the bare list.
    if (c.sign) {
        std::string why;
        served = *qorvel::sign::signVersionList(Key(), versions, catalogue,
                                                qorvel::sign::issuedText(std::time(nullptr)), &why);
    }
    // CatalogueChanged adds a product line after signing, so the catalogue served no longer
    // matches the one signed.
    web.setCatalogue({c.catalogueChanged ? catalogue + "PROGRAM=Sahte,KODU=QXX8" : catalogue});
    web.setVersions({served});
    // The seen time 2099-01-01 in OlderThanOneSeen is later than the time the list was signed,
    // which makes the served list older than one kept earlier.
    writeFile(app / "settings.ini",
              "[Server]\r\nWebAddress=" + web.base() +
                  "\r\nTrustedKeys=" + qorvel::sign::base64(Key().publicKey()) +
                  "\r\n\r\n[ZtStored]\r\nINSTALLTYPE=1\r\n" +
                  (c.seen ? std::string("LISTISSUED=") + c.seen + "\r\n" : std::string()));
    // The developer case names the machine DEVHOST36. By the table, the list is still shown with
    // zero rows and the message appears, but the program does not end.
    if (c.developer) {
        auto key = qorvel::os::RegKey::create(
            "SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName");
        ASSERT_TRUE(key);
        ASSERT_TRUE(key->writeString("ComputerName", "DEVHOST36"));
    }
    // This is an earlier version list on disk; each refusal must remove it.
    writeFile(app / "version.txt", "SURUM_QER8=1.0\r\n");
    start();
    // Waits for any of three outcomes: the program ended, the window hid, or the list came up with
    // its start button.
    ASSERT_TRUE(WaitFor(
        [&] { return terminated > 0 || !form->isVisible() || form->ButtonIslem->isVisible(); }));
    QTest::qWait(0);  // a posted close request

    ASSERT_EQ(messages.size(), c.reason ? 1 : 0) << messages.join("|").toStdString();
    if (c.reason) {
        const QStringList parts = messages.first().split('\n');
        // The message, why, and where the address comes from.
        ASSERT_EQ(parts.size(), 3) << messages.first().toStdString();
        EXPECT_EQ(parts[0], NoServer);
        EXPECT_TRUE(parts[1].contains(QString::fromUtf8(c.reason))) << parts[1].toStdString();
        EXPECT_TRUE(parts[2].contains("settings.ini")) << parts[2].toStdString();
        EXPECT_FALSE(fs::exists(app / "version.txt")) << "no earlier list is used";
    }
    // By the table, only CatalogueChanged ends the program; the other refusals stop with the
    // message and no rows.
    EXPECT_EQ(terminated > 0, c.terminated);
    EXPECT_EQ(form->ButtonIslem->isVisible(), c.listShown);
    EXPECT_EQ(form->ProductList.size(), c.rows);
    // An accepted list puts its version in the row and stores a valid newest issue time in
    // settings.ini.
    if (c.rows > 0) {
        EXPECT_TRUE(form->sScrollBox1->isVisible());
        EXPECT_EQ(row("QER8")->LabelLatest->Caption(), "8.02.04");
        EXPECT_TRUE(NewestListIssued(Q(app / "settings.ini")).isValid());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignedWindowTest,
    ::testing::Values(
        SignedWindowCase{"SignedAndGood", true, false, nullptr, false, nullptr, false, true, 2},
        SignedWindowCase{"Unsigned", false, false, nullptr, false, "Liste doğrulanamadı: imzasız",
                         false, false, 0},
        SignedWindowCase{"CatalogueChanged", true, true, nullptr, false,
                         "katalog, imzalanan katalogla aynı değil", true, false, 0},
        SignedWindowCase{"OlderThanOneSeen", true, false, "2099-01-01T00:00:00Z", false,
                         "daha önce görülen bir listeden eski", false, false, 0},
        SignedWindowCase{"DeveloperKeepsNoUnverifiedRow", false, false, nullptr, true, "imzasız",
                         false, true, 0}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
