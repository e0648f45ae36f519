// The rows of the program list: each state's controls, their bounds and both links.
#include "UiTestSupport.h"

namespace {

using namespace qorvel::test;

// Expected state of one row: kind is its RowState.Kind; boxVisible, boxCaption, ticked and enabled
// describe CheckProcess; updatesLink is LabelGuncel's visibility; latest is LabelLatest's caption.
struct RowCase {
    const char* code;
    TRowKind kind;
    bool boxVisible;
    const char* boxCaption;  // nullptr: not checked
    bool ticked;
    bool enabled;
    bool updatesLink;
    int mark;  // 0 none, 1 warning, 2 up to date
    const char* latest;
};

// The bool parameter is read only by LinksCarryTheLanguage, where true means an English language
// file.
class RowsTest : public WindowTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // QER8 is a version behind the web's 8.02.04, so an update is offered; QST8 matches it and
        // is current; QIS8 is behind 8.02.05.
        install("QER8", "8.02.03", "ERP");
        install("QST8", "8.02.04", "Stok");
        install("QIS8", "8.02.04", "Kurulum");
        web.setCatalogue({CatalogueBody({CatalogueLine("Kontrol Paneli", "QOK8", "KontrolPanel"),
                                         CatalogueLine("Qorvel ERP", "QER8", "ERP"),
                                         CatalogueLine("Qorvel Stok", "QST8", "Stok"),
                                         CatalogueLine("Qorvel Fatura", "QFT8", "Fatura"),
                                         CatalogueLine("Qorvel Rapor", "QRM8", "Rapor"),
                                         CatalogueLine("Qorvel Kurulum", "QIS8", "Kurulum")})});
        // QRM8 has no version line, so its row becomes NoWebVersion with "Alınamadı." as its
        // latest version.
        web.setVersions(
            {"SURUM_QOK8=8.03.01<br>SURUM_QER8=8.02.04<br>SURUM_QST8=8.02.04<br>"
             "SURUM_QFT8=8.02.04<br>SURUM_QIS8=8.02.05"});
    }
    void expectRow(const RowCase& c) {
        SCOPED_TRACE(c.code);
        TInstallerPanel* r = row(c.code);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->InstallerObject->RowState.Kind, c.kind);
        // isVisibleTo(r) checks the control within its row, not whether the window is on screen.
        EXPECT_EQ(r->CheckProcess->isVisibleTo(r), c.boxVisible);
        if (c.boxCaption) {
            EXPECT_EQ(r->CheckProcess->Caption(), QString::fromUtf8(c.boxCaption));
        }
        EXPECT_EQ(r->CheckProcess->Checked(), c.ticked);
        EXPECT_EQ(r->CheckProcess->isEnabled(), c.enabled);
        EXPECT_EQ(r->LabelGuncel->isVisibleTo(r), c.updatesLink);
        EXPECT_EQ(r->WarningImage->isVisibleTo(r), c.mark != 0);
        if (c.mark) {
            // A warning mark must show the form's ImageWarning picture and an up-to-date mark its
            // ImageCheck picture.
            EXPECT_EQ(r->WarningImage->Picture().toImage(),
                      (c.mark == 1 ? form->ImageWarning : form->ImageCheck)->Picture().toImage());
        }
        EXPECT_EQ(r->LabelLatest->Caption(), QString::fromUtf8(c.latest));
        // The box's position is checked only where it is shown.
        if (c.boxVisible) {
            EXPECT_EQ(r->CheckProcess->x(), 560);
        }
    }
};

TEST_F(RowsTest, ServerRows) {
    ASSERT_TRUE(startAndLoad());
    const RowCase cases[] = {
        {"QOK8", TRowKind::InstallOffered, true, "Yükle", true, false, false, 0, "8.03.01"},
        {"QER8", TRowKind::UpdateOffered, true, "Güncelle", true, true, true, 1, "8.02.04"},
        {"QST8", TRowKind::Current, false, nullptr, false, true, false, 2, "8.02.04"},
        {"QFT8", TRowKind::InstallOffered, true, "Yükle", false, true, false, 0, "8.02.04"},
        {"QRM8", TRowKind::NoWebVersion, false, "...", false, true, false, 0, "Alınamadı."},
        {"QIS8", TRowKind::UpdateOffered, true, "Güncelle", true, false, true, 1, "8.02.05"},
    };
    for (const RowCase& c : cases)
        expectRow(c);
    TInstallerPanel* erp = row("QER8");
    EXPECT_EQ(erp->height(), 50);
    EXPECT_EQ(erp->LabelProgramAdi->geometry().topLeft().x(), 10);
    EXPECT_EQ(erp->LabelProgramAdi->size(), QSize(300, 20));
    EXPECT_EQ(erp->LabelInstalled->geometry(), QRect(320, 15, 110, 20));
    EXPECT_EQ(erp->LabelLatest->geometry(), QRect(440, 15, 110, 20));
    // The mark sits at 670, or right of the link where a longer text would run under it.
    const int linkEnd = erp->LabelGuncel->x() + erp->LabelGuncel->fontMetrics().horizontalAdvance(
                                                    erp->LabelGuncel->Caption());
    // The mark's x is max(670, min(linkEnd + 4, width - 24)): a link ending at 700 puts it at 704,
    // a narrow row clamps it to width - 24, and it never sits left of 670.
    EXPECT_EQ(erp->WarningImage->geometry(),
              QRect(std::max(670, std::min(linkEnd + 4, erp->width() - 24)), 13, 24, 24));
    // QST8 shows no update link, so its mark stays at 670.
    EXPECT_EQ(row("QST8")->WarningImage->geometry(), QRect(670, 13, 24, 24));
    // The box is centred in the 50-pixel row, then raised by 10.
    EXPECT_EQ(erp->CheckProcess->y(), (50 - erp->CheckProcess->height()) / 2 - 10);
    EXPECT_EQ(erp->LabelBilgi->x(), 10);
    // A fresh label with the same font and caption gives the natural height, so the information
    // link must sit 8 pixels above the row's bottom.
    TsLabel natural;
    natural.setFont(erp->LabelBilgi->font());
    natural.SetCaption(erp->LabelBilgi->Caption());
    EXPECT_EQ(erp->LabelBilgi->y(), 50 - natural.height() - 8);
    EXPECT_EQ(erp->LabelGuncel->geometry().left(), 560);
    EXPECT_EQ(row("QFT8")->LabelInstalled->Caption(), QString::fromUtf8("Yüklü Değil"));
    // The installer's own row: no information link, the name centred.
    EXPECT_FALSE(row("QIS8")->LabelBilgi->isVisibleTo(row("QIS8")));
    EXPECT_EQ(row("QIS8")->LabelProgramAdi->geometry(), QRect(10, 15, 300, 20));
    // Rows stack in catalogue order.
    int top = -1;
    for (TInstallerObject* p : form->ProductList) {
        EXPECT_EQ(form->RowOf(p)->y(), top + 1 + (top < 0 ? 0 : 49));
        top = form->RowOf(p)->y();
    }
    // An offered update can be unticked by the user, the installer's own cannot. The box
    // shows the product's chosen mark and sets it.
    TInstallerObject* erpProduct = erp->InstallerObject;
    EXPECT_TRUE(erpProduct->Chosen());
    // A user's click unticks the box and clears Chosen; SetChosen(true) then ticks the box, so the
    // link holds both ways.
    erp->CheckProcess->click();
    EXPECT_FALSE(erp->CheckProcess->Checked());
    EXPECT_FALSE(erpProduct->Chosen());
    erpProduct->SetChosen(true);
    EXPECT_TRUE(erp->CheckProcess->Checked());
}

TEST_F(RowsTest, ClientRowOffersTheServerNotice) {
    // Written before the window starts, so the window opens in client mode.
    writeSettings("INSTALLTYPE=2\r\n");
    ASSERT_TRUE(startAndLoad());
    EXPECT_EQ(row("QOK8"), nullptr) << "no control panel row on a client";
    expectRow(
        {"QER8", TRowKind::ServerUpdateOnly, false, "Güncelle", false, true, true, 1, "8.02.04"});
    TInstallerPanel* erp = row("QER8");
    EXPECT_EQ(erp->LabelGuncel->Caption(),
              QString::fromUtf8("Programı sunucu bilgisayardan güncelleyebilirsiniz."));
    // The notice is plain text, with no link to follow.
    EXPECT_TRUE(erp->LabelGuncel->URL().isEmpty());
    // The design's bounds, or the row's height where the wrapped notice needs more.
    auto needed = [](const TsWebLabel* label) {
        return label->fontMetrics()
            .boundingRect(QRect(0, 0, label->width(), 50), Qt::TextWordWrap, label->Caption())
            .height();
    };
    // The design's bounds are checked only where the Turkish notice fits in 40 pixels with this
    // font.
    if (needed(erp->LabelGuncel) <= 40) {
        EXPECT_EQ(erp->LabelGuncel->geometry(),
                  QRect(560, (50 - erp->CheckProcess->height()) / 2 - 10, 100, 40));
    }
    erp->LabelGuncel->SetCaption(
        "You can update the program from the server computer, as the administrator decides.");
    erp->FitNoticeHeight();
    // After a longer caption the label is at least as tall as its text, or the full 50 pixels, and
    // it stays inside the row (0 to 49).
    EXPECT_GE(erp->LabelGuncel->height(), std::min(needed(erp->LabelGuncel), 50));
    EXPECT_GE(erp->LabelGuncel->y(), 0);
    EXPECT_LE(erp->LabelGuncel->geometry().bottom(), 49);
    // The installer's own update is still offered, ticked and locked, on a client.
    expectRow({"QIS8", TRowKind::UpdateOffered, true, "Güncelle", true, false, true, 1, "8.02.05"});
}

TEST_F(RowsTest, DownloadOnlyOffersEveryRowUnticked) {
    ASSERT_TRUE(startAndLoad());
    // The download-only layout is applied to every row before any row is checked.
    for (TInstallerObject* p : form->ProductList)
        form->RowOf(p)->ShowDownloadOnly();
    for (TInstallerObject* p : form->ProductList) {
        SCOPED_TRACE(p->ProgramKodu.toStdString());
        TInstallerPanel* r = form->RowOf(p);
        EXPECT_EQ(r->CheckProcess->Caption(), QString::fromUtf8("İndir"));
        EXPECT_TRUE(r->CheckProcess->isVisibleTo(r));
        EXPECT_FALSE(r->CheckProcess->Checked());
        // Only a row with a web version can be downloaded; QRM8 stays disabled.
        EXPECT_EQ(r->CheckProcess->isEnabled(), !p->WebVersion.isEmpty());
        EXPECT_FALSE(r->LabelGuncel->isVisibleTo(r));
        EXPECT_FALSE(r->WarningImage->isVisibleTo(r));
        // Unlike the install layout, the box is centred without the 10-pixel raise.
        EXPECT_EQ(r->CheckProcess->geometry().topLeft(),
                  QPoint(560, (50 - r->CheckProcess->height()) / 2));
    }
}

// Rows are placed by their tops; past a hundred rows a new one must still go last, and the
// scroll box must reach the last row.
TEST_F(RowsTest, LongCatalogueStacksInItsOrder) {
    std::vector<std::string> lines;
    // Codes P1000 to P1149 all have four digits, so catalogue order and numeric order agree.
    for (int i = 0; i < 150; ++i) {
        const std::string n = std::to_string(1000 + i);
        lines.push_back(CatalogueLine("Program " + n, "P" + n, "Dir" + n));
    }
    web.setCatalogue({CatalogueBody(lines)});
    ASSERT_TRUE(startAndLoad());
    ASSERT_EQ(form->ProductList.size(), 150);
    for (qsizetype i = 0; i < form->ProductList.size(); ++i) {
        EXPECT_EQ(form->ProductList[i]->ProgramKodu, "P" + QString::number(1000 + i));
        // Row i sits at i * 50 and spans the scroll content's width, even past a hundred rows.
        EXPECT_EQ(form->RowOf(form->ProductList[i])->geometry(),
                  QRect(0, int(i) * 50, form->sScrollBox1->Content()->width(), 50))
            << "row " << i;
    }
    // 150 rows of 50 pixels: the content is exactly 7500 pixels tall.
    EXPECT_EQ(form->sScrollBox1->Content()->height(), 150 * 50);
}

TEST_P(RowsTest, LinksCarryTheLanguage) {
    const bool english = GetParam();
    // The file's first line names the language; each further line maps a Turkish text to its
    // English one.
    if (english)
        writeFile(app / "language.lng",
                  "English\r\nYüklü Değil=Not Installed\r\nYapılan güncellemeler=Updates "
                  "made\r\nBu program hakkında daha çok bilgi=More information\r\n");
    ASSERT_TRUE(startAndLoad());
    TInstallerPanel* erp = row("QER8");
    const QString base = QString::fromStdString(web.base());
    // Only the English run appends the country and language to both links.
    const QString trailer = english ? "&ulke=ZT5&lang=en_EN" : "";
    EXPECT_EQ(erp->LabelBilgi->URL(), base + "/programlar/prg.php?id=QER8" + trailer);
    EXPECT_EQ(erp->LabelGuncel->URL(),
              base + "/programlar/guncelhaber_n.php?id=QER8&idcnt=guncel&baslik=1" + trailer);
    // The English name comes from PROGRAM_EN, which CatalogueLine fills with name + " EN".
    EXPECT_EQ(erp->LabelProgramAdi->Caption(), english ? "Qorvel ERP EN" : "Qorvel ERP");
    EXPECT_EQ(
        erp->LabelBilgi->Caption(),
        english ? "More information" : QString::fromUtf8("Bu program hakkında daha çok bilgi"));
    EXPECT_EQ(row("QFT8")->LabelInstalled->Caption(),
              english ? "Not Installed" : QString::fromUtf8("Yüklü Değil"));
}

// Runs the parameterised test once per language, with a readable suffix for each.
INSTANTIATE_TEST_SUITE_P(Language, RowsTest, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "English" : "Turkish"; });

}  // namespace
