// The demo's language file, read by the installer's own lookup.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include "installer/base/HttpReason.h"
#include "installer/session/MirrorSync.h"
#include "installer/site/MirrorSource.h"
#include "support/QStringPrinter.h"
#include "ztlib/FileSearch.h"
#include "ztlib/LangCoding.h"

namespace {

const QString kFile = QStringLiteral(QORVEL_DEMO_SOURCE_DIR "/language.lng");

class DemoLanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(search_.SetFilename(kFile, &error)) << error.toStdString();
        search_.SetCaseSensitive(true);
    }
    // A window text, coded as the window translation codes it.
    QString window(const QString& text) {
        const QString found = search_.Find(qorvel::lang::EncodeKey(text), true);
        return qorvel::lang::DecodeValue(found);
    }
    TFileSearch search_;
};

TEST_F(DemoLanguageTest, EntriesAreUniqueAndTranslated) {
    QFile file(kFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    QSet<QString> keys;
    int entries = 0;
    for (int i = 1; i < lines.size(); ++i) {  // the first line is never read
        const int eq = lines[i].indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = lines[i].left(eq);
        SCOPED_TRACE(key.toStdString());
        EXPECT_FALSE(keys.contains(key)) << "a second entry for a text is never used";
        EXPECT_FALSE(lines[i].mid(eq + 1).isEmpty());
        EXPECT_FALSE(lines[i].mid(eq + 1).contains(u'ı')) << "Turkish left in a translation";
        // A translation that drops a place loses the detail; one that adds one shows "%2".
        static const QRegularExpression place(QStringLiteral("%\\d"));
        auto places = [](const QString& text) {
            QStringList found;
            for (const QRegularExpressionMatch& m : place.globalMatch(text))
                found << m.captured();
            found.sort();
            return found;
        };
        EXPECT_EQ(places(key), places(lines[i].mid(eq + 1)));
        keys.insert(key);
        ++entries;
    }
    EXPECT_GT(entries, 70);
}

TEST_F(DemoLanguageTest, TextsOfEveryWindowAndMessage) {
    struct Case {
        const char16_t* turkish;
        const char16_t* english;
    };
    const Case cases[] = {
        {u"İşleme Başla", u"Start Processing"},
        {u"Sadece Dosyaları İndir", u"Only Download the Files"},
        {u"Sunucuya Bağlanıyor...", u"Connecting to the Server..."},
        {u"Yüklü Değil", u"Not Installed"},
        {u"Kontrol Paneli 8.03.01 sürümü ile lisanslama yapısı değişmiştir. Programları "
         u"güncellemeniz lisansınızı yenilemenizi gerektirir.",
         u"With version 8.03.01 of the Control Panel the licensing arrangement changed. Updating "
         u"the programs means renewing your licence."},
        {u"Ayarlar kaydedilemedi.", u"The settings could not be saved."},
        {u"Programı sunucu bilgisayardan güncelleyebilirsiniz.",
         u"You can update the program from the server computer."},
        {u"Sunucuya bağlanılamadı. Daha sonra tekrar deneyiniz.",
         u"Cannot connect to the server. Please try again later."},
        {u"Kur dosyası açılırken hata meydana geldi. Dosya bozulmuş olabilir.",
         u"An error occurred while opening the setup file. The file may be damaged."},
        {u"İptal etmek istiyor musunuz.", u"Do you want to cancel?"},
        {u"İndirilen kurulum dosyası doğrulanamadı. Dosya bozuk ya da değiştirilmiş olabilir; "
         u"kullanılmadı.",
         u"The downloaded setup file could not be verified. It may be damaged or altered; it was "
         u"not used."},
        {u"Dosya oluşturulamadı.", u"The file could not be created."},
        {u"Kurulum klasörü boşaltılamadı. Klasördeki dosyaları kullanan programları kapatıp tekrar "
         u"deneyiniz.",
         u"The setup folder could not be emptied. Close the programs that use its files and try "
         u"again."},
        {u"Bu bilgisayar hem sunucu hem istemci bilgisayar olarak kullanılacak",
         u"This computer will be used as both server and client"},
        {u"Güncelleme port numarasını giriniz", u"Enter the update port number"},
        {u"Qorvel 7 den Nasıl Upgrade Yaparım", u"How Do I Upgrade from Qorvel 7?"},
        {u"Kurulum Hakkında Önemli Bilgiler", u"Important Information about Installation"},
        {u"Bu bilgisayarda başka bir kurulum işlemi sürüyor. O işlem bittikten sonra tekrar "
         u"deneyiniz.",
         u"Another installation run is in progress on this computer. Try again when it has "
         u"finished."},
        {u"Bilgi", u"Information"},
        // The run log's lines the README quotes.
        {u"%1 bayttan devam edildi", u"resumed at %1 bytes"},
        {u"yeniden başlatıldı (%1)", u"started again (%1)"},
        {u"liste yüklenemedi: %1", u"the list was not loaded: %1"},
        {u"ÇAĞRI MERKEZİ", u"CALL CENTRE"},
    };
    for (const auto& c : cases) {
        const QString turkish = QString::fromUtf16(c.turkish);
        SCOPED_TRACE(turkish.toStdString());
        EXPECT_EQ(qorvel::lang::TranslateText(&search_, turkish), QString::fromUtf16(c.english));
        EXPECT_EQ(window(turkish), QString::fromUtf16(c.english));
    }
    // An accelerator mark a window adds does not hide the entry.
    EXPECT_EQ(window(QStringLiteral("&Tamam")), QStringLiteral("OK"));
}

// Every reason a failed request gives has its English, with the place for the detail kept.
TEST_F(DemoLanguageTest, FailureReasonsAreTranslatedWithTheirPlaceholder) {
    using namespace HttpReasonTexts;
    for (const char* text : {Address, Status, Silence, TooLarge, Redirections, Write}) {
        SCOPED_TRACE(text);
        const QString english = qorvel::lang::TranslateText(&search_, QString::fromUtf8(text));
        EXPECT_NE(english, QString::fromUtf8(text));
        EXPECT_TRUE(english.contains(QStringLiteral("%1"))) << english.toStdString();
    }
    // The reasons by kind carry no library text: that goes to the run log only.
    for (const char* text :
         {Refused, UnknownHost, ClosedEarly, RanPast, TimedOut, BadAddress, Tls, Connection}) {
        SCOPED_TRACE(text);
        const QString english = qorvel::lang::TranslateText(&search_, QString::fromUtf8(text));
        EXPECT_NE(english, QString::fromUtf8(text));
        EXPECT_FALSE(english.contains(QStringLiteral("%1"))) << english.toStdString();
    }
    EXPECT_EQ(qorvel::lang::TranslateText(&search_, QString::fromUtf8(Aborted)),
              QStringLiteral("The request was cut short."));
}

TEST_F(DemoLanguageTest, HelpTextIsOneEntryInEveryFormATextBoxGives) {
    QFile file(kFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString helpKey;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"))) {
        if (line.startsWith(QStringLiteral("ZENTORA Installer programını"))) {
            helpKey = line.left(line.indexOf(u'='));
            break;
        }
    }
    ASSERT_FALSE(helpKey.isEmpty());
    QStringList lines = qorvel::lang::DecodeValue(helpKey).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 35);
    for (const QString& line13 : {QString(), QStringLiteral("\"\"")}) {
        lines[12] = line13;
        const QString joined = lines.join(u'\n');
        for (const QString& text : {joined, joined + u'\n', lines.mid(0, 34).join(u'\n')}) {
            const QString english = window(text);
            EXPECT_TRUE(english.startsWith(QStringLiteral("Please note the following")))
                << english.left(60).toStdString();
            EXPECT_EQ(english.count(QStringLiteral("\r\n")), text.count(u'\n'));
        }
    }
}

// The mirror's texts, the sync's and the client's, reach an English run whole, the place
// for the codes or the address kept.
TEST_F(DemoLanguageTest, MirrorTextsAreTranslated) {
    for (const char* text :
         {MirrorTexts::NoHash, MirrorTexts::UnsafeName, MirrorTexts::NameTaken, MirrorTexts::Busy,
          MirrorTexts::ListsKept, MirrorTexts::Synced, MirrorTexts::LeftOut, MirrorReadTexts::Older,
          MirrorReadTexts::InUse, MirrorReadTexts::Damaged}) {
        SCOPED_TRACE(text);
        const QString turkish = QString::fromUtf8(text);
        const QString english = qorvel::lang::TranslateText(&search_, turkish);
        EXPECT_NE(english, turkish);
        EXPECT_EQ(english.contains(QStringLiteral("%1")), turkish.contains(QStringLiteral("%1")))
            << english.toStdString();
    }
}

}  // namespace
