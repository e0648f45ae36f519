// The main window reading its list from an office mirror (a folder here): the mirror's list
// with the mirror named in the run's line, the maker's list when the mirror cannot be read,
// and a mirror behind a list already accepted refused with a word to update it.
#include <ctime>

#include "ListSigner.h"
#include "UiTestSupport.h"

namespace {

using namespace qorvel::test;

const qorvel::sign::SigningKey& Key() {
    static const auto key = *qorvel::sign::SigningKey::fromSeed(std::string(32, 'R'));
    return key;
}

struct MirrorWindowCase {
    const char* name;
    bool mirrorThere;    // the folder holds both documents
    bool mirrorOnly;     // MirrorOnly=1
    bool signedLists;    // a trusted key; the mirror's list signed
    const char* seen;    // LISTISSUED kept from earlier, or nullptr
    const char* latest;  // QER8's current version shown; nullptr: no list
    bool mirrorLine;     // the run's line names the mirror
    const char* reason;  // in the message; nullptr: none
};
void PrintTo(const MirrorWindowCase& c, std::ostream* os) {
    *os << c.name;
}

class MirrorWindowTest : public WindowTest,
                         public ::testing::WithParamInterface<MirrorWindowCase> {};

TEST_P(MirrorWindowTest, ListFromTheMirror) {
    const MirrorWindowCase& c = GetParam();
    const std::string catalogue = CatalogueBody({CatalogueLine("Qorvel ERP", "QER8", "ERP")});
    auto list = [&](const std::string& version) {
        const std::string lines = "SURUM_QER8=" + version;
        std::string why;
        return c.signedLists ? *qorvel::sign::signVersionList(
                                   Key(), lines, catalogue,
                                   qorvel::sign::issuedText(std::time(nullptr)), &why)
                             : lines;
    };
    web.setCatalogue({catalogue});
    web.setVersions({list("8.02.04")});
    TempDir mirror;
    if (c.mirrorThere) {
        writeFile(mirror / "catalogue.txt", catalogue);
        writeFile(mirror / "versions.txt", list("8.02.09"));
    }
    const std::string source = c.mirrorThere ? mirror.path().string() : "/nonexistent/mirror";
    writeFile(app / "settings.ini",
              "[Server]\r\nWebAddress=" + web.base() + "\r\nMirror=" + source + "\r\n" +
                  (c.mirrorOnly ? "MirrorOnly=1\r\n" : "") +
                  (c.signedLists ? "TrustedKeys=" + qorvel::sign::base64(Key().publicKey()) + "\r\n"
                                 : std::string()) +
                  "\r\n[ZtStored]\r\nINSTALLTYPE=1\r\n" +
                  (c.seen ? std::string("LISTISSUED=") + c.seen + "\r\n" : std::string()));
    start();
    ASSERT_TRUE(WaitFor(
        [&] { return terminated > 0 || !form->isVisible() || form->ButtonIslem->isVisible(); }));
    QTest::qWait(0);

    if (c.reason) {
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages.first().contains(QString::fromUtf8(c.reason)))
            << messages.first().toStdString();
    } else {
        EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    }
    if (c.latest) {
        ASSERT_NE(row("QER8"), nullptr);
        EXPECT_EQ(row("QER8")->LabelLatest->Caption().toStdString(), c.latest);
    }
    EXPECT_EQ(form->PanelSonuc->isVisible(), c.mirrorLine);
    if (c.mirrorLine) {
        EXPECT_EQ(form->LabelSonuc->Caption(), QString::fromUtf8("Yansı: ") + Q(mirror.path()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MirrorWindowTest,
    ::testing::Values(
        MirrorWindowCase{"FromTheMirror", true, false, false, nullptr, "8.02.09", true, nullptr},
        MirrorWindowCase{"SignedFromTheMirror", true, false, true, nullptr, "8.02.09", true,
                         nullptr},
        MirrorWindowCase{"MirrorMissingTheMakersList", false, false, false, nullptr, "8.02.04",
                         false, nullptr},
        MirrorWindowCase{"MirrorOnlyAndMissing", false, true, false, nullptr, nullptr, false,
                         "yansının katalog dosyası"},
        MirrorWindowCase{"MirrorOlderThanOneSeen", true, false, true, "2099-01-01T00:00:00Z",
                         nullptr, false, "Yansıyı güncelleyiniz"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
