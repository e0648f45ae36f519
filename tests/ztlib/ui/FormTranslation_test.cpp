/*
 * Tests window translation. DilDosyasiYukle walks a window's components, looks each text up in the
 * file TFileSearch has loaded, and writes back the translation. With backup on, it records each
 * change in a direct child store, TFormTrsObject named "TranslatedObject1", which ReLoadOrginal
 * uses later to put the source texts back. TestWindow builds one control of each kind under a
 * window, and Language writes kLanguage or another text into a temporary file and loads it. The
 * tests cover what is translated and how, the order of the records, a component that fails,
 * language fonts, and the source language's own file, which is handled differently.
 */
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QTreeWidgetItem>
#include <string>
#include <utility>
#include <vector>

#include "platform/controls/ControlsButtons.h"
#include "platform/controls/ControlsEdits.h"
#include "platform/controls/ControlsImages.h"
#include "platform/controls/ControlsLabels.h"
#include "platform/controls/ControlsMisc.h"
#include "platform/controls/ControlsPanels.h"
#include "support/QStringPrinter.h"
#include "support/TempDir.h"
#include "ztlib/FileSearch.h"
#include "ztlib/ui/FormTranslation.h"
#include "ztlib/ui/ZTFormHeader.h"
#include "ztlib/ui/ZtGenelU.h"

namespace {

using qorvel::test::TempDir;
using qorvel::test::writeFile;

// Builds a QString from a UTF-8 literal, as the source texts contain non-ASCII letters.
QString q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The window's own texts, which the walk must leave alone.
class TTestF : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)

public:
    QString Caption() const { return caption; }
    void SetCaption(const QString& v) { caption = v; }
    QString Hint() const { return hint; }
    void SetHint(const QString& v) { hint = v; }
    // The language file has "Yardım=Help", yet these two stay "Yardım" after the walk, which shows
    // the window's own properties are not translated.
    QString caption = q("Yardım");
    QString hint = q("Yardım");
};

// A component whose "Caption" is no text: setting it fails, which ends its caption group.
class TOddControl : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)

public:
    using QWidget::QWidget;
    // Always 7, and the setter ignores its value. Writing a string into this property fails,
    // ending the caption group before Title.
    int Caption() const { return 7; }
    void SetCaption(int) {}
    QString Title() const { return title; }
    void SetTitle(const QString& v) { title = v; }
    QString Hint() const { return hint; }
    void SetHint(const QString& v) { hint = v; }
    QString title = q("Başlık");
    QString hint = q("Dil");
};

// The first line is the language name, then one "source=translation" per line. "Yok", "İngilizce"
// and "Tamam" have no entry, to test texts left untranslated. The image's hint is expected to read
// "Maker's logo".
const char* const kLanguage =
    "English\n"
    "Başlık=Title\n"
    "Kurulum Şeklini Seçiniz=Choose the installation type\n"
    "İşleme Başla=Start processing\n"
    "Hızlı Kurulum Yap=Quick install\n"
    "Kurulum tipini değiştirmek için tıklayınız=Click to change the install type\n"
    "Güncelleme var=An update is available for this program\n"
    "Dar kutu=A narrow box with a long translation\n"
    "Sunucu=Server\n"
    "İstemci=Client\n"
    "Türkçe=Turkish\n"
    "Satır bir^MSatır iki=Line one^MLine two\n"
    "IP adresini giriniz=Enter the IP address\n"
    "Kontrol Panel IP=Control panel IP\n"
    "IP girişi=IP input\n"
    "Bağlantıyı Kes=Disconnect the server\n"
    "Hazır=Ready\n"
    "Kök=Root\n"
    "Dal=Branch\n"
    "Çerçeve=Frame\n"
    "Yardım=Help\n"
    "Dil=Language\n"
    "Logo=Maker^Ts logo\n";

// One control of each kind, placed as the installer's windows place them: some on the
// window, some on panels and on the header bar, one in a frame.
struct TestWindow {
    // The window being walked. The pointers below are its descendants, owned and deleted by Qt's
    // parent chain when it goes.
    TTestF form;
    TZTFormHeader* header;
    TsLabel* heading;
    TsPanel* bar;
    TsButton* buttonRun;
    TsCheckBox* checkQuick;
    TsButton* buttonType;
    TsLabel* labelNotice;
    TsLabel* labelAuto;
    TsLabel* labelMark;
    TsLabel* labelLines;
    TsLabel* labelSame;
    TsCheckBox* checkNarrow;
    TsComboBox* comboRole;
    TsComboBox* comboLang;
    TsMemo* memo;
    TsEdit* edit;
    TsSpeedButton* speed;
    TsButton* wide;
    TsStatusBar* status;
    TStatusPanel* statusPanel;
    TsTreeView* tree;
    TFrame* frame;
    TsLabel* frameLabel;
    TImage* image;
    TMenuItem* menu;
    TsProgressBar* progress;

    // Creates a child of the given parent and names it, so failures can print which control they
    // concern.
    template <class T>
    T* make(QWidget* parent, const char* name) {
        auto* c = new T(parent);
        c->setObjectName(QLatin1String(name));
        return c;
    }

    TestWindow() {
        form.resize(600, 400);
        header = make<TZTFormHeader>(&form, "ZTFormHeader1");
        header->SetTitle(q("Başlık"));
        heading = make<TsLabel>(header, "sLabelFX1");
        heading->SetCaption(q("Kurulum Şeklini Seçiniz"));
        bar = make<TsPanel>(&form, "sPanel1");
        buttonRun = make<TsButton>(bar, "ButtonIslem");
        buttonRun->SetCaption(q("&İşleme Başla"));
        checkQuick = make<TsCheckBox>(bar, "CheckBoxHizli");
        checkQuick->SetCaption(q("Hızlı Kurulum Yap"));
        buttonType = make<TsButton>(bar, "ButtonInstallType");
        buttonType->SetHint(q("Kurulum tipini değiştirmek için tıklayınız"));
        labelNotice = make<TsLabel>(&form, "LabelNotice");
        // With autosize off and a width of 80, the long translation cannot fit, which triggers the
        // ellipsis and hint rule. labelAuto has the same text but keeps autosize.
        labelNotice->SetAutoSize(false);
        labelNotice->resize(80, 16);
        labelNotice->SetCaption(q("Güncelleme var"));
        labelAuto = make<TsLabel>(&form, "LabelAuto");
        labelAuto->SetCaption(q("Güncelleme var"));
        labelMark = make<TsLabel>(&form, "LabelMark");
        // "&Dosya && Klasör" has no entry. It is expected to lose only its first "&", leaving the
        // "&&".
        labelMark->SetCaption(q("&Dosya && Klasör"));
        labelLines = make<TsLabel>(&form, "LabelLines");
        labelLines->SetCaption(q("Bir\nİki"));
        labelSame = make<TsLabel>(&form, "LabelSame");
        labelSame->SetCaption(q("Tamam"));
        checkNarrow = make<TsCheckBox>(&form, "CheckNarrow");
        checkNarrow->SetAutoSize(false);
        checkNarrow->resize(60, 20);
        // This box is 60 pixels wide with autosize off, so its long translation is shown in full
        // only as a hint.
        checkNarrow->SetCaption(q("Dar kutu"));
        comboRole = make<TsComboBox>(&form, "ComboRole");
        // Index 1 points at "İstemci", and it must still be 1 after the entries are rewritten.
        comboRole->SetItems({q("Sunucu"), q("İstemci"), q("Yok")});
        comboRole->SetItemIndex(1);
        comboRole->SetHint(q("Sunucu"));
        comboLang = make<TsComboBox>(&form, "ComboLANG");
        comboLang->SetItems({q("Türkçe"), q("İngilizce")});
        comboLang->SetItemIndex(0);
        comboLang->SetHint(q("Dil"));
        memo = make<TsMemo>(&form, "Memo1");
        // The two lines form one key, "Satır bir^MSatır iki", in the language file.
        memo->SetLines({q("Satır bir"), q("Satır iki")});
        edit = make<TsEdit>(&form, "EditIP");
        edit->SetTextHint(q("IP adresini giriniz"));
        edit->BoundLabel()->SetCaption(q("Kontrol Panel IP"));
        edit->SetHint(q("IP girişi"));
        speed = make<TsSpeedButton>(&form, "SpeedButtonConnectCancel");
        speed->SetCaption(q("Bağlantıyı Kes"));
        // The same caption on a plain button is never cut, while the speed button's is.
        wide = make<TsButton>(&form, "ButtonWide");
        wide->SetCaption(q("Bağlantıyı Kes"));
        status = make<TsStatusBar>(&form, "StatusBar1");
        status->SetSimpleText(q("Hazır"));
        statusPanel = status->AddPanel(100);
        statusPanel->SetText(q("Sunucu"));
        tree = make<TsTreeView>(&form, "TreeView1");
        auto* root = new QTreeWidgetItem(tree, {q("Kök")});
        new QTreeWidgetItem(root, {q("Dal")});
        // An empty node stays empty and gets no record; the tree shows two records for its three
        // nodes.
        new QTreeWidgetItem(root, {QString()});
        frame = make<TFrame>(&form, "Frame1");
        frameLabel = make<TsLabel>(frame, "FrameLabel");
        frameLabel->SetCaption(q("Çerçeve"));
        image = make<TImage>(&form, "Image2");
        image->SetHint(q("Logo"));
        menu = new TMenuItem(&form);
        menu->setObjectName(QStringLiteral("MenuYardim"));
        menu->SetCaption(q("&Yardım"));
        progress = make<TsProgressBar>(&form, "Progress");
    }

    // Collects column 0 of every node in AllNodes order, empty texts included.
    QStringList treeTexts() const {
        QStringList texts;
        for (QTreeWidgetItem* node : tree->AllNodes())
            texts << node->text(0);
        return texts;
    }
};

// The temporary directory lives as long as this struct, so the file stays on disk for the whole
// test. EXPECT, not ASSERT, is used because an ASSERT cannot return from a constructor; the
// loader's error text is printed on failure.
struct Language {
    TempDir dir;
    TFileSearch search;
    explicit Language(const std::string& text = kLanguage, const char* name = "language.lng") {
        writeFile(dir / name, text);
        QString error;
        EXPECT_TRUE(search.SetFilename(QString::fromStdString((dir / name).string()), &error))
            << error.toStdString();
    }
};

// Returns null when the window holds no store. Only a direct child with exactly this name counts.
TFormTrsObject* storeOf(QWidget* form) {
    return form->findChild<TFormTrsObject*>(QStringLiteral("TranslatedObject1"),
                                            Qt::FindDirectChildrenOnly);
}

TEST(WindowTranslation, TranslatesEveryKindOfTextItFinds) {
    Language lng;
    TestWindow w;
    qorvel::trs::DilDosyasiYukle(lng.search, &w.form, false);

    EXPECT_EQ(w.form.caption, q("Yardım"));
    EXPECT_EQ(w.form.hint, q("Yardım"));
    EXPECT_EQ(w.header->Title(), q("Title"));
    EXPECT_EQ(w.heading->Caption(), q("Choose the installation type"));
    EXPECT_EQ(w.buttonRun->Caption(), q("Start processing"));
    EXPECT_EQ(w.checkQuick->Caption(), q("Quick install"));
    EXPECT_EQ(w.buttonType->Hint(), q("Click to change the install type"));
    EXPECT_EQ(w.edit->TextHint(), q("Enter the IP address"));
    EXPECT_EQ(w.edit->BoundLabel()->Caption(), q("Control panel IP"));
    EXPECT_EQ(w.edit->Hint(), q("IP input"));
    EXPECT_EQ(w.status->SimpleText(), q("Ready"));
    EXPECT_EQ(w.statusPanel->Text(), q("Server"));
    // The empty third node is left empty, not looked up.
    EXPECT_EQ(w.treeTexts(), (QStringList{q("Root"), q("Branch"), QString()}));
    EXPECT_EQ(w.frameLabel->Caption(), q("Frame"));
    // "^T" in a translation comes out as an apostrophe.
    EXPECT_EQ(w.image->Hint(), q("Maker's logo"));
    EXPECT_EQ(w.menu->Caption(), q("Help"));
    // The memo's whole text is one key, its lines joined by "^M".
    EXPECT_EQ(w.memo->Text(), q("Line one\r\nLine two"));
    // Without an entry a text still loses its first "&" and gets CR LF line breaks.
    EXPECT_EQ(w.labelMark->Caption(), q("Dosya && Klasör"));
    EXPECT_EQ(w.labelLines->Caption(), q("Bir\r\nİki"));
    EXPECT_EQ(w.labelSame->Caption(), q("Tamam"));
}

TEST(WindowTranslation, ComboBoxesKeepTheirSelectionAndComboLangItsEntries) {
    Language lng;
    TestWindow w;
    qorvel::trs::DilDosyasiYukle(lng.search, &w.form, false);
    // "Yok" has no entry and keeps its text, while the selection stays at index 1. ComboLANG's
    // entries are not translated, but its hint is.
    EXPECT_EQ(w.comboRole->Items(), (QStringList{q("Server"), q("Client"), q("Yok")}));
    EXPECT_EQ(w.comboRole->ItemIndex(), 1);
    EXPECT_EQ(w.comboLang->Items(), (QStringList{q("Türkçe"), q("İngilizce")}));
    EXPECT_EQ(w.comboLang->ItemIndex(), 0);
    EXPECT_EQ(w.comboLang->Hint(), q("Language"));
}

TEST(WindowTranslation, FixedSizeLabelsAndCheckBoxesShowTheirWholeTextAsHint) {
    Language lng;
    TestWindow w;
    qorvel::trs::DilDosyasiYukle(lng.search, &w.form, false);

    // A fixed-size label whose translation does not fit gets an end ellipsis, its display text
    // ending in U+2026, and shows the full translation as its hint. The autosized label gets
    // neither.
    EXPECT_EQ(w.labelNotice->EllipsisPosition(), epEndEllipsis);
    EXPECT_TRUE(w.labelNotice->ShowHint());
    EXPECT_EQ(w.labelNotice->Hint(), q("An update is available for this program"));
    EXPECT_TRUE(w.labelNotice->DisplayText().endsWith(QChar(0x2026)));
    EXPECT_EQ(w.labelAuto->EllipsisPosition(), epNone);
    EXPECT_FALSE(w.labelAuto->ShowHint());
    EXPECT_TRUE(w.labelAuto->Hint().isEmpty());

    EXPECT_TRUE(w.checkNarrow->ShowHint());
    EXPECT_EQ(w.checkNarrow->Hint(), q("A narrow box with a long translation"));
    EXPECT_FALSE(w.checkQuick->ShowHint());
}

// A limit of 0 means no cut. With 10, "Disconnect the server" becomes its first 8 letters plus
// "..": "Disconne..", 10 characters in all.
TEST(WindowTranslation, ToolButtonCaptionsAreCutToActCapMaxLen) {
    for (const int limit : {0, 10}) {
        Language lng;
        lng.search.SetActCapMaxLen(limit);
        TestWindow w;
        qorvel::trs::DilDosyasiYukle(lng.search, &w.form, false);
        EXPECT_EQ(w.speed->Caption(), limit ? q("Disconne..") : q("Disconnect the server"))
            << limit;
        EXPECT_EQ(w.wide->Caption(), q("Disconnect the server")) << limit;
    }
}

// The extra line "Title=Heading" turns the header's title from "Başlık" into "Title", then
// "Heading", giving two records for it. Each record is listed as its object with its property
// name, or "node" for a tree node, which has no property.
TEST(WindowTranslation, RecordsFollowTheRuleOrderAndSkipUnchangedTexts) {
    // A translation that is itself a key shows the header's title looked up twice: by the
    // header's own rule and again with the captions.
    Language lng(std::string(kLanguage) + "Title=Heading\n");
    TestWindow w;
    qorvel::trs::DilDosyasiYukle(lng.search, &w.form, true);
    TFormTrsObject* store = storeOf(&w.form);
    ASSERT_NE(store, nullptr);

    std::vector<std::pair<QObject*, QString>> records;
    for (const auto& r : store->TranslatedList())
        records.emplace_back(r->RefObject.data(), r->RefPropInfo.isValid()
                                                      ? QString::fromLatin1(r->RefPropInfo.name())
                                                      : QStringLiteral("node"));
    auto of = [&](QObject* o) {
        QStringList names;
        for (const auto& [object, name] : records)
            if (object == o)
                names << name;
        return names;
    };
    auto firstIndex = [&](QObject* o) {
        for (size_t i = 0; i < records.size(); ++i)
            if (records[i].first == o)
                return int(i);
        return -1;
    };
    // The edit's own texts are recorded before its bound label's caption.
    EXPECT_EQ(of(w.header), (QStringList{"Title", "Title"}));
    EXPECT_EQ(w.header->Title(), q("Heading"));
    EXPECT_EQ(of(w.edit), (QStringList{"TextHint", "Hint"}));
    EXPECT_EQ(of(w.edit->BoundLabel()), (QStringList{"Caption"}));
    EXPECT_LT(firstIndex(w.edit), firstIndex(w.edit->BoundLabel()));
    // Every entry of a list is recorded, also one without a translation; the kind's own rule
    // comes before the hint group.
    EXPECT_EQ(of(w.comboRole), (QStringList{"Items", "Items", "Items", "Hint"}));
    EXPECT_EQ(of(w.tree), (QStringList{"node", "node"}));
    EXPECT_EQ(of(w.status), (QStringList{"SimpleText"}));
    EXPECT_EQ(of(w.statusPanel), (QStringList{"Text"}));
    // "Tamam" has no entry, no mark and no line break, so nothing changes and no record is made.
    EXPECT_TRUE(of(w.labelSame).isEmpty());
    EXPECT_TRUE(of(w.comboLang).contains(QStringLiteral("Hint")));
    // Texts a frame changes are never recorded.
    EXPECT_TRUE(of(w.frameLabel).isEmpty());
    // Components in design order: the bar's controls right after the bar, before the memo.
    EXPECT_LT(firstIndex(w.header), firstIndex(w.heading));
    EXPECT_LT(firstIndex(w.heading), firstIndex(w.buttonRun));
    EXPECT_LT(firstIndex(w.buttonRun), firstIndex(w.labelNotice));
    EXPECT_LT(firstIndex(w.comboRole), firstIndex(w.memo));
    // TrsObject points at the last record added.
    EXPECT_EQ(store->TrsObject, store->TranslatedList().back().get());
}

TEST(WindowTranslation, AComponentThatFailsKeepsItsOtherGroupsAndTheWalkGoesOn) {
    Language lng;
    TestWindow w;
    // Added after the test window's controls, so the walk reaches them after everything else. The
    // label after the failing control proves the walk goes on.
    auto* odd = new TOddControl(&w.form);
    auto* after = new TsLabel(&w.form);
    after->SetCaption(q("Sunucu"));
    new QWidget(&w.form);  // none of the named properties
    new QObject(&w.form);
    qorvel::trs::DilDosyasiYukle(lng.search, &w.form, false);
    EXPECT_EQ(odd->title, q("Başlık"));  // after the failed caption: not reached
    EXPECT_EQ(odd->hint, q("Language"));
    EXPECT_EQ(after->Caption(), q("Server"));
}

// The button's caption is captured before loading because the source caption keeps its "&", which
// translation removes.
TEST(WindowTranslation, ReLoadOrginalPutsTheSourceTextsBackEachTime) {
    Language lng;
    TestWindow w;
    const QString run = w.buttonRun->Caption();
    auto expectSource = [&](const char* when) {
        EXPECT_EQ(w.header->Title(), q("Başlık")) << when;
        EXPECT_EQ(w.heading->Caption(), q("Kurulum Şeklini Seçiniz")) << when;
        EXPECT_EQ(w.buttonRun->Caption(), run) << when;
        EXPECT_EQ(w.buttonType->Hint(), q("Kurulum tipini değiştirmek için tıklayınız")) << when;
        EXPECT_EQ(w.comboRole->Items(), (QStringList{q("Sunucu"), q("İstemci"), q("Yok")})) << when;
        EXPECT_EQ(w.comboRole->ItemIndex(), 1) << when;
        EXPECT_EQ(w.memo->Lines(), (QStringList{q("Satır bir"), q("Satır iki")})) << when;
        EXPECT_EQ(w.edit->TextHint(), q("IP adresini giriniz")) << when;
        EXPECT_EQ(w.edit->BoundLabel()->Caption(), q("Kontrol Panel IP")) << when;
        EXPECT_EQ(w.status->SimpleText(), q("Hazır")) << when;
        EXPECT_EQ(w.statusPanel->Text(), q("Sunucu")) << when;
        EXPECT_EQ(w.treeTexts(), (QStringList{q("Kök"), q("Dal"), QString()})) << when;
        EXPECT_EQ(w.labelLines->Caption(), q("Bir\nİki")) << when;
        EXPECT_EQ(w.menu->Caption(), q("&Yardım")) << when;
    };

    qorvel::trs::DilDosyasiYukle(lng.search, &w.form, true);
    const size_t firstRun = storeOf(&w.form)->TranslatedList().size();
    EXPECT_EQ(w.buttonRun->Caption(), q("Start processing"));
    qorvel::trs::ReLoadOrginal(&w.form);
    expectSource("after the first ReLoadOrginal");
    // ReLoadOrginal does not empty the store; a second load reuses the same single store and ends
    // with the same number of records.
    EXPECT_EQ(storeOf(&w.form)->TranslatedList().size(), firstRun);  // the records stay

    qorvel::trs::DilDosyasiYukle(lng.search, &w.form, true);
    EXPECT_EQ(w.comboRole->Items(), (QStringList{q("Server"), q("Client"), q("Yok")}));
    EXPECT_EQ(w.form.findChildren<TFormTrsObject*>().size(), 1);
    EXPECT_EQ(storeOf(&w.form)->TranslatedList().size(), firstRun);
    qorvel::trs::ReLoadOrginal(&w.form);
    expectSource("after the second ReLoadOrginal");
}

TEST(WindowTranslation, WithoutBackupNothingIsStoredAndReLoadOrginalChangesNothing) {
    Language lng;
    TestWindow w;
    qorvel::trs::DilDosyasiYukle(lng.search, &w.form, false);
    // With backup off, no store is created, and ReLoadOrginal has nothing to restore, so the
    // translated caption stays.
    EXPECT_EQ(storeOf(&w.form), nullptr);
    qorvel::trs::ReLoadOrginal(&w.form);
    EXPECT_EQ(w.buttonRun->Caption(), q("Start processing"));

    // A frame is no window: translated with backup, it still keeps no store.
    TestWindow other;
    // A frame translated on its own gets no store even with backup on, though its label is still
    // translated.
    qorvel::trs::DilDosyasiYukle(lng.search, other.frame, true);
    EXPECT_EQ(storeOf(other.frame), nullptr);
    EXPECT_EQ(other.frameLabel->Caption(), q("Frame"));
}

// The first call creates the named child store. A later call returns the same object, with its
// records and TrsObject cleared. The empty record added here is what the second call must remove.
TEST(WindowTranslation, CreateTranslatedObjectReusesAndEmptiesTheStore) {
    TFileSearch search;
    QWidget form;
    TFormTrsObject* store = qorvel::trs::CreateTranslatedObject(&form);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->parent(), &form);
    EXPECT_EQ(store->objectName(), QStringLiteral("TranslatedObject1"));
    store->Add({});
    EXPECT_EQ(qorvel::trs::CreateTranslatedObject(&form), store);
    EXPECT_TRUE(store->TranslatedList().empty());
    EXPECT_EQ(store->TrsObject, nullptr);
}

TEST(WindowTranslation, FontsTakeTheLanguageFont) {
    Language lng;
    lng.search.SetLngFontName(QStringLiteral("DejaVu Serif"));
    TestWindow w;
    qorvel::trs::DilDosyasiYukle(lng.search, &w.form, false);
    for (QWidget* c : std::initializer_list<QWidget*>{
             w.header, w.heading, w.bar, w.buttonRun, w.checkQuick, w.memo, w.comboRole, w.edit,
             w.speed, w.status, w.tree, w.frameLabel, w.progress})
        EXPECT_EQ(c->font().family(), QStringLiteral("DejaVu Serif"))
            << c->objectName().toStdString();
    EXPECT_EQ(w.header->TitleFont().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_TRUE(w.header->TitleFont().bold());
    EXPECT_EQ(w.menu->font().family(), QStringLiteral("DejaVu Serif"));

    // A blank font name leaves the fonts alone.
    lng.search.SetLngFontName(QStringLiteral("  "));
    TestWindow untouched;
    const QString family = untouched.buttonRun->font().family();
    qorvel::trs::DilDosyasiYukle(lng.search, &untouched.form, false);
    EXPECT_EQ(untouched.buttonRun->font().family(), family);
}

// With no file loaded, texts still lose their first "&" and get CR LF line breaks, and fonts
// become Tahoma. The three list records are the role combo's entries, written back unchanged.
TEST(WindowTranslation, WithoutALanguageFileTextsLoseTheirMarkAndFontsBecomeTahoma) {
    TFileSearch search;
    TestWindow w;
    qorvel::trs::DilDosyasiYukle(search, &w.form, true);
    EXPECT_EQ(w.buttonRun->Caption(), q("İşleme Başla"));
    EXPECT_EQ(w.labelLines->Caption(), q("Bir\r\nİki"));
    EXPECT_EQ(w.comboRole->Items(), (QStringList{q("Sunucu"), q("İstemci"), q("Yok")}));
    EXPECT_EQ(w.memo->Text(), q("Satır bir\r\nSatır iki"));
    EXPECT_EQ(w.buttonRun->font().family(), QStringLiteral("Tahoma"));
    // The list entries are rewritten with the same text and recorded all the same.
    int listRecords = 0;
    for (const auto& r : storeOf(&w.form)->TranslatedList())
        listRecords += r->RefIsStrings;
    EXPECT_EQ(listRecords, 3);
}

// A file named after the source language is not walked like the others. Only combo entries are
// looked up, as they stand, so "Sunucu" is translated and the selection kept. Captions keep their
// "&", fonts stay, and no store is made, even with backup.
TEST(WindowTranslation, SourceLanguageFileOnlyLooksUpComboEntriesAsTheyStand) {
    const std::string turkish =
        "Türkçe\nSunucu=Sunucu Bilgisayar\nİşleme Başla=Başla\nBaşlık=Başlık 2\n";
    Language lng(turkish,
                 "T\xC3\xBCrk\xC3\xA7"
                 "e.LNG");  // ASCII letters compare lowered
    TestWindow w;
    const QString family = w.buttonRun->font().family();
    qorvel::trs::DilDosyasiYukle(lng.search, &w.form, true);
    EXPECT_EQ(w.comboRole->Items(), (QStringList{q("Sunucu Bilgisayar"), q("İstemci"), q("Yok")}));
    EXPECT_EQ(w.comboRole->ItemIndex(), 1);
    EXPECT_EQ(w.comboLang->Items(), (QStringList{q("Türkçe"), q("İngilizce")}));
    EXPECT_EQ(w.buttonRun->Caption(), q("&İşleme Başla"));
    EXPECT_EQ(w.header->Title(), q("Başlık"));
    EXPECT_EQ(w.buttonRun->font().family(), family);
    EXPECT_EQ(storeOf(&w.form), nullptr);

    // With an override list the file is walked like any other.
    lng.search.SList_LangCust = QStringList{q("Start=Go")};
    qorvel::trs::DilDosyasiYukle(lng.search, &w.form, false);
    EXPECT_EQ(w.buttonRun->Caption(), q("Başla"));
}

TEST(WindowTranslation, SourceLanguageNameTest) {
    using qorvel::trs::IsSourceLanguageFile;
    // Matches by file name alone, whatever the folder. Only ASCII letters are lowered, so only
    // names whose non-ASCII letters are already lowercase match; an empty name never matches.
    EXPECT_TRUE(IsSourceLanguageFile(q("C:\\Program Files\\Qorvel\\türkçe.lng")));
    EXPECT_TRUE(IsSourceLanguageFile(q("/opt/qorvel/TüRKçE.LNG")));
    // Only ASCII letters are lowered.
    EXPECT_FALSE(IsSourceLanguageFile(q("/opt/qorvel/TÜRKÇE.lng")));
    EXPECT_FALSE(IsSourceLanguageFile(q("language.lng")));
    EXPECT_FALSE(IsSourceLanguageFile(QString()));
}

TEST(WindowTranslation, GeneralServicesTranslateAWindowWithoutBackup) {
    Language lng;
    TZtGenelCmp genel;
    genel.FileSearch = &lng.search;
    TestWindow w;
    // ControlDilYukle translates through genel.FileSearch with backup off, so no store is left on
    // the window.
    genel.ControlDilYukle(&w.form);
    EXPECT_EQ(w.buttonRun->Caption(), q("Start processing"));
    EXPECT_EQ(storeOf(&w.form), nullptr);
}

}  // namespace

#include "FormTranslation_test.moc"
