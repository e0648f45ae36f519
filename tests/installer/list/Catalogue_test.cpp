/*
 * Checks how catalogue text becomes products. ReadCatalogueLine splits a comma-separated line into
 * KEY=value pairs and fills seven known fields. CatalogueLineAccepted takes the raw line, those
 * fields and the install options, and decides whether the line yields a product. CreateProducts
 * runs both over a document's lines and builds TInstallerObject children of a given owner.
 * FindOldRegistryKey finds a previous-generation uninstall key from a code's first three
 * characters, either in a given section or in the built-in list that Qor7Programs returns. The
 * tables pin locale-dependent key matching, first-occurrence rules and lines of unusual shape.
 */
#include <gtest/gtest.h>

#include <QObject>
#include <QSet>
#include <cstdlib>

#include "installer/base/DocumentLines.h"
#include "installer/list/Catalogue.h"
#include "installer/list/InstallerClasses.h"
#include "installer/list/PreviousCatalogue.h"
#include "support/InstallerTestSupport.h"
#include "support/ScopedEnv.h"

namespace {

// ---- reading a line ----

struct ReadCase {
    // The name becomes the gtest case name through the lambda that closes the instantiation. The
    // values initializer lists the fields in the order Program, ProgramEn, Kodu, Setup, Dizin,
    // RegistryKey, KpSetupVar. A bare {} expects every field empty.
    const char* name;
    QString line;
    TCatalogueLine values;
};
// gtest prints a failing parameter through this overload, so reports show the case name rather
// than the raw QString fields.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

// Each case runs under an English default locale, so lower-case keys match their upper-case names.
// The Turkish behaviour is pinned separately in LocaleKeyTest.
class ReadCatalogueLineTest : public ::testing::TestWithParam<ReadCase> {
protected:
    // "dizin" is DIZIN only where i upper-cases to I.
    qorvel::test::ScopedLocale english{QLocale(QLocale::English)};
};

// Fields are compared one by one, so a failure names the field that differs.
TEST_P(ReadCatalogueLineTest, ReadsThePairs) {
    const TCatalogueLine got = ReadCatalogueLine(GetParam().line);
    const TCatalogueLine& want = GetParam().values;
    EXPECT_EQ(got.Program, want.Program);
    EXPECT_EQ(got.ProgramEn, want.ProgramEn);
    EXPECT_EQ(got.Kodu, want.Kodu);
    EXPECT_EQ(got.Setup, want.Setup);
    EXPECT_EQ(got.Dizin, want.Dizin);
    EXPECT_EQ(got.RegistryKey, want.RegistryKey);
    EXPECT_EQ(got.KpSetupVar, want.KpSetupVar);
}

// The rules these cases fix: a key matches regardless of letter case, but a blank before or after
// it makes a different key. Only the first piece that names a key counts, even when its value is
// empty ("KODU=,KODU=QMH8" leaves Kodu empty). A piece without '=' names no key, so "KODU,KODU=Q"
// still gives Q. The value is everything after the first '=', with blanks, further '=' and NUL
// kept. Unknown keys and empty keys are skipped.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadCatalogueLineTest,
    ::testing::Values(
        ReadCase{"AllSeven",
                 QStringLiteral(u"PROGRAM=Örnek Stok,PROGRAM_EN=Sample Stock,KODU=QSS8,"
                                u"SETUP=qss8setup.exe,DIZIN=OrnekStok,"
                                u"REGISTRYKEY=ZENTORA Qorvel Ornek Stok 8_is1,KPSETUPVAR=1"),
                 {QStringLiteral(u"Örnek Stok"), "Sample Stock", "QSS8", "qss8setup.exe",
                  "OrnekStok", "ZENTORA Qorvel Ornek Stok 8_is1", "1"}},
        ReadCase{"OrderFreeMissingEmpty",
                 "KODU=QSS8,PROGRAM=Stok",
                 {"Stok", "", "QSS8", "", "", "", ""}},
        ReadCase{"LowerCaseKey",
                 "kodu=QSS8,Program=Stok,dizin=D",
                 {"Stok", "", "QSS8", "", "D", "", ""}},
        ReadCase{"BlankBeforeKeyIsAnotherKey", " KODU=QSS8,KODU =X", {}},
        ReadCase{"FirstOccurrenceCounts", "KODU=QSS8,KODU=QMH8", {"", "", "QSS8", "", "", "", ""}},
        ReadCase{"EmptyFirstOccurrenceCounts", "KODU=,KODU=QMH8", {}},
        ReadCase{"ValueMayHoldEquals", "SETUP=a=b.exe", {"", "", "", "a=b.exe", "", "", ""}},
        ReadCase{"ValueKeepsBlanks", "DIZIN= Stok ", {"", "", "", "", " Stok ", "", ""}},
        ReadCase{"UnknownKeysIgnored", "FOO=1,KODU=Q", {"", "", "Q", "", "", "", ""}},
        ReadCase{"PieceWithoutEqualsNamesNoKey", "KODU,KODU=Q", {"", "", "Q", "", "", "", ""}},
        ReadCase{"NoEqualsAtAll", "just some text", {}}, ReadCase{"EmptyKey", "=x,==,,", {}},
        ReadCase{"EmptyLine", "", {}},
        ReadCase{"ProgramEnIsNotProgram", "PROGRAM_EN=E", {"", "E", "", "", "", "", ""}},
        ReadCase{"NulInValue",
                 QString("KODU=Q") + QChar(0) + "X",
                 {"", "", QString("Q") + QChar(0) + "X", "", "", "", ""}}),
    [](const auto& c) { return std::string(c.param.name); });

// Keys match by the default locale's case rules: Turkish upper-cases i to İ and ı to I.
struct LocaleKeyCase {
    // The language is made the default locale for one case. The dizin field is the expected Dizin,
    // and it is empty when no piece matches the key.
    const char* name;
    QLocale::Language language;
    QString line;
    QString dizin;
};
void PrintTo(const LocaleKeyCase& c, std::ostream* os) {
    *os << c.name;
}

class LocaleKeyTest : public ::testing::TestWithParam<LocaleKeyCase> {};

// The locale is set before ReadCatalogueLine runs, because key matching follows the default
// locale's case rules.
TEST_P(LocaleKeyTest, ReadsDizin) {
    qorvel::test::ScopedLocale locale{QLocale(GetParam().language)};
    EXPECT_EQ(ReadCatalogueLine(GetParam().line).Dizin, GetParam().dizin);
}

// Trace of TurkishFirstMatchCounts: under Turkish "dizin" upper-cases with dotted capitals, so it
// misses. "Dızın" upper-cases to DIZIN and is the first match, giving B. The later "DIZIN=C" is
// then ignored.
INSTANTIATE_TEST_SUITE_P(
    Table, LocaleKeyTest,
    ::testing::Values(LocaleKeyCase{"EnglishLowerI", QLocale::English, "dizin=D", "D"},
                      LocaleKeyCase{"TurkishLowerIIsNotI", QLocale::Turkish, "dizin=D", ""},
                      LocaleKeyCase{"TurkishDotlessI", QLocale::Turkish, QStringLiteral(u"dızın=D"),
                                    "D"},
                      LocaleKeyCase{"TurkishFirstMatchCounts", QLocale::Turkish,
                                    QStringLiteral(u"dizin=A,Dızın=B,DIZIN=C"), "B"}),
    [](const auto& c) { return std::string(c.param.name); });

// ---- accepting a line ----

struct AcceptCase {
    // turkishTexts and type are braced into the options argument. As the products tests below
    // show, false for turkishTexts stands for a loaded language file. The accepted field is the
    // expected verdict.
    const char* name;
    QString line;
    bool turkishTexts;
    TInstallType type;
    bool accepted;
};
void PrintTo(const AcceptCase& c, std::ostream* os) {
    *os << c.name;
}

class AcceptTest : public ::testing::TestWithParam<AcceptCase> {};

// The raw line is passed along with its parsed fields, so the decision can look at both.
TEST_P(AcceptTest, Decides) {
    const AcceptCase& c = GetParam();
    EXPECT_EQ(CatalogueLineAccepted(c.line, ReadCatalogueLine(c.line), {c.turkishTexts, c.type}),
              c.accepted);
}

// Rules traced by the rows. The first KODU must be non-blank, since "KODU=,KODU=QST8" is refused.
// A code beginning "QOK" is refused only for itClient, and the comparison is case-sensitive, so
// "qok8" passes. With a language file loaded, a line needs a non-empty PROGRAM_EN. Without one, an
// empty PROGRAM_EN does no harm.
INSTANTIATE_TEST_SUITE_P(
    Table, AcceptTest,
    ::testing::Values(
        AcceptCase{"Plain", "PROGRAM=Stok,KODU=QST8", true, itServer, true},
        AcceptCase{"EmptyLine", "", true, itServer, false},
        // A line without a product code is no product, whatever else it holds.
        AcceptCase{"BlankLine", " ", true, itServer, false},
        AcceptCase{"NoKodu", "PROGRAM=Stok,PROGRAM_EN=Stock,DIZIN=Stok", true, itServer, false},
        AcceptCase{"EmptyKodu", "PROGRAM=Stok,KODU=", true, itServer, false},
        AcceptCase{"BlankKodu", "PROGRAM=Stok,KODU=  ", true, itServer, false},
        AcceptCase{"EmptyFirstKoduCounts", "KODU=,KODU=QST8", true, itServer, false},
        AcceptCase{"HtmlPage", "<html><head><title>Bakim</title></head>", true, itServer, false},
        AcceptCase{"OnlyKodu", "KODU=QST8", true, itServer, true},
        AcceptCase{"ControlPanelOnClient", "PROGRAM=KP,KODU=QOK8", true, itClient, false},
        AcceptCase{"OldControlPanelOnClient", "PROGRAM=KP,KODU=QOK7X", true, itClient, false},
        AcceptCase{"ControlPanelOnServer", "PROGRAM=KP,KODU=QOK8", true, itServer, true},
        AcceptCase{"ControlPanelOnServerClient", "PROGRAM=KP,KODU=QOK8", true, itServerClient,
                   true},
        AcceptCase{"ControlPanelFamilyIsCaseSensitive", "KODU=qok8", true, itClient, true},
        AcceptCase{"LanguageFileNeedsEnglishName", "PROGRAM=Stok,KODU=QST8", false, itServer,
                   false},
        AcceptCase{"LanguageFileWithEnglishName", "PROGRAM_EN=Stock,KODU=QST8", false, itServer,
                   true},
        AcceptCase{"NoLanguageFileNoEnglishName", "PROGRAM=Stok,PROGRAM_EN=,KODU=QST8", true,
                   itServer, true}),
    [](const auto& c) { return std::string(c.param.name); });

// ---- previous generation ----

struct OldKeyCase {
    // The section is a list of catalogue lines searched in order. The key field is the expected
    // registry key, or empty when nothing matches.
    const char* name;
    QStringList section;
    QString code;
    QString key;
};
void PrintTo(const OldKeyCase& c, std::ostream* os) {
    *os << c.name;
}

class FindOldRegistryKeyTest : public ::testing::TestWithParam<OldKeyCase> {};

TEST_P(FindOldRegistryKeyTest, Finds) {
    EXPECT_EQ(FindOldRegistryKey(GetParam().section, GetParam().code), GetParam().key);
}

// The shared section holds a blank line, a line with no KODU, and two lines in the QMH family.
// Together they show that the search skips unusable lines and that the first match wins.
const QStringList section{
    "PROGRAM=A,KODU=QMH7,REGISTRYKEY=First_is1",
    "",
    "PROGRAM=B,KODU=QMH7X,REGISTRYKEY=Second_is1",
    "REGISTRYKEY=NoCode_is1",
    "KODU=QOK7,REGISTRYKEY=Panel_is1",
};

// Only the first three characters are compared, and case-sensitively. "QMH8" finds First_is1
// although QMH7X also fits, and "QOK8" finds QOK7. "QM" has fewer than three characters and
// matches nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, FindOldRegistryKeyTest,
    ::testing::Values(OldKeyCase{"FirstOfTwoMatches", section, "QMH8", "First_is1"},
                      OldKeyCase{"ThreeLettersOnly", section, "QOK8", "Panel_is1"},
                      OldKeyCase{"NoMatch", section, "QST8", ""},
                      OldKeyCase{"CaseSensitive", section, "qmh8", ""},
                      OldKeyCase{"ShortCode", section, "QM", ""},
                      OldKeyCase{"EmptySection", {}, "QMH8", ""}),
    [](const auto& c) { return std::string(c.param.name); });

// The single-argument overload searches the built-in list. The loop checks every built-in line. A
// family listed twice would leave its second line unreachable, because the search stops at the
// first match.
TEST(PreviousCatalogue, KnowsTheInstallerAndTheControlPanel) {
    EXPECT_EQ(FindOldRegistryKey("QOK8"), "ZENTORA Qorvel Kontrol Paneli 7_is1");
    EXPECT_EQ(FindOldRegistryKey("QIS8"), "ZENTORA Qorvel Kurulum Programi_is1");
    EXPECT_EQ(FindOldRegistryKey("QZZ8"), "");

    QSet<QString> families;
    for (const QString& line : Qor7Programs()) {
        SCOPED_TRACE(line.toStdString());
        // Every line carries all seven keys, each once.
        QStringList keys;
        // section('=', 0, 0) keeps only the text before the first '=', so a value holding '='
        // cannot add a key. The list is sorted before comparing, so key order in the line does not
        // matter.
        for (const QString& pair : line.split(','))
            keys.append(pair.section('=', 0, 0));
        keys.sort();
        EXPECT_EQ(keys, (QStringList{"DIZIN", "KODU", "KPSETUPVAR", "PROGRAM", "PROGRAM_EN",
                                     "REGISTRYKEY", "SETUP"}));
        const TCatalogueLine values = ReadCatalogueLine(line);
        EXPECT_TRUE(values.KpSetupVar == "0" || values.KpSetupVar == "1");
        EXPECT_TRUE(values.RegistryKey.endsWith("_is1"));
        EXPECT_FALSE(families.contains(values.Kodu.left(3))) << "a family listed twice";
        families.insert(values.Kodu.left(3));
    }
    EXPECT_TRUE(families.contains("QIS"));
    EXPECT_TRUE(families.contains("QOK"));
}

// ---- products from a document ----

class ProductsTest : public ::testing::Test {
protected:
    // The environment variable sets the ANSI code page DocumentLines decodes with. The owner
    // QObject is the parent of every product made, so Qt deletes them along with it.
    qorvel::test::ScopedEnv codePage_{"QORVEL_ANSI_CODEPAGE", "1254"};
    QObject owner;
};

// DocumentLines treats "<br>", CRLF and LF alike. A trailing separator gives at most an empty
// line, which has no code and adds no product.
TEST_F(ProductsTest, BrAndLineBreaksGiveTheSameProducts) {
    const QByteArray a = "PROGRAM=Stok,KODU=QST8<br>PROGRAM=Muhasebe,KODU=QMH8<br>";
    const QByteArray b = "PROGRAM=Stok,KODU=QST8\r\nPROGRAM=Muhasebe,KODU=QMH8\n";
    // Empty options behave as no language file loaded, as LinesOfAnyShape shows.
    const auto fromA = CreateProducts(&owner, DocumentLines(a), {});
    const auto fromB = CreateProducts(&owner, DocumentLines(b), {});
    ASSERT_EQ(fromA.size(), 2);
    ASSERT_EQ(fromB.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(fromA[i]->ProgramKodu, fromB[i]->ProgramKodu);
        EXPECT_EQ(fromA[i]->ProgramAdi, fromB[i]->ProgramAdi);
    }
    EXPECT_EQ(fromA[0]->ProgramKodu, "QST8");
    EXPECT_EQ(fromA[1]->ProgramKodu, "QMH8");
}

// Fields map as follows: PROGRAM to ProgramAdi, KODU to ProgramKodu, DIZIN to ProgramDizin, SETUP
// to SetupFileName and REGISTRYKEY to RegKey. RegKeyOld comes from the built-in list by code
// family, so QSS8 gets none. KPSetupVar is true only for exactly "1", so "01" gives false.
TEST_F(ProductsTest, ValuesHandedToTheProduct) {
    const QStringList lines{
        QStringLiteral(u"PROGRAM=Kontrol Paneli,PROGRAM_EN=Control Panel,KODU=QOK8,"
                       u"SETUP=qok8setup.exe,DIZIN=KontrolPanel,REGISTRYKEY=QOK8_is1,"
                       u"KPSETUPVAR=1"),
        QStringLiteral(u"PROGRAM=Örnek,KODU=QSS8,KPSETUPVAR=01"),
    };
    {
        // The host and port in the options do not reach KontrolPanelAdres on an itServerClient
        // installation, which leaves it empty.
        const auto products =
            CreateProducts(&owner, lines, {true, itServerClient, "127.0.0.1", "3056"});
        ASSERT_EQ(products.size(), 2);
        const TInstallerObject* panel = products[0];
        EXPECT_EQ(panel->parent(), &owner);
        EXPECT_EQ(panel->ProgramAdi, "Kontrol Paneli");
        EXPECT_EQ(panel->ProgramKodu, "QOK8");
        EXPECT_EQ(panel->ProgramDizin, "KontrolPanel");
        EXPECT_EQ(panel->SetupFileName, "qok8setup.exe");
        EXPECT_EQ(panel->RegKey, "QOK8_is1");
        EXPECT_EQ(panel->RegKeyOld, "ZENTORA Qorvel Kontrol Paneli 7_is1");
        EXPECT_TRUE(panel->KPSetupVar);
        EXPECT_EQ(panel->InstallerType, itServerClient);
        EXPECT_EQ(panel->KontrolPanelAdres, "");
        EXPECT_EQ(panel->LanguageTrailer, "");
        const TInstallerObject* sample = products[1];
        EXPECT_EQ(sample->ProgramAdi, QStringLiteral(u"Örnek"));
        EXPECT_EQ(sample->RegKeyOld, "");
        EXPECT_FALSE(sample->KPSetupVar);
        EXPECT_EQ(sample->SetupFileName, "");
    }
    {
        // A language file is loaded, and this is a client installation.
        const auto products = CreateProducts(&owner, lines, {false, itClient, "127.0.0.1", "3056"});
        ASSERT_EQ(products.size(), 0);  // the panel is left out, the other has no English name
        // With a language file loaded, the English name replaces ProgramAdi and LanguageTrailer is
        // filled. A client installation builds KontrolPanelAdres from the host and port in the
        // options.
        const auto english = CreateProducts(&owner, {"PROGRAM=Stok,PROGRAM_EN=Stock,KODU=QST8"},
                                            {false, itClient, "10.0.0.5", "4000"});
        ASSERT_EQ(english.size(), 1);
        EXPECT_EQ(english[0]->ProgramAdi, "Stock");
        EXPECT_EQ(english[0]->LanguageTrailer, "&ulke=ZT5&lang=en_EN");
        EXPECT_EQ(english[0]->InstallerType, itClient);
        EXPECT_EQ(english[0]->KontrolPanelAdres, "http://10.0.0.5:4000");
    }
}

// A document of separators alone gives only empty lines, and none of them carries a code.
TEST_F(ProductsTest, EmptyDocumentGivesNoProducts) {
    EXPECT_TRUE(CreateProducts(&owner, DocumentLines(""), {}).isEmpty());
    EXPECT_TRUE(CreateProducts(&owner, DocumentLines("\r\n<br>\n"), {}).isEmpty());
}

// Three lines are accepted: the long code, the one with NUL bytes and the one with undefined
// bytes. The long code is kept whole, and NUL characters survive into ProgramKodu. The code page
// set by the fixture decides the characters the last two expectations show. The line of 100 000
// commas has only empty pieces and no code.
TEST_F(ProductsTest, LinesOfAnyShape) {
    QByteArray doc;
    doc += "no equals sign at all\r\n";                 // no code: no product
    doc += "=,==,=x,,,\r\n";                            // empty keys, no code
    doc += "KODU=" + QByteArray(100000, 'Q') + "\r\n";  // a 100 000-character line
    const char withNul[] = "KODU=Q\0S8,PROGRAM=\0\r\n";
    doc += QByteArray(withNul, sizeof withNul - 1);   // NUL bytes
    doc += "KODU=\x81\x8D\x8E\xFD,PROGRAM=\xDD\r\n";  // bytes the code page does not define
    doc += QByteArray(100000, ',') + "\r\n";
    const auto products = CreateProducts(&owner, DocumentLines(doc), {});
    ASSERT_EQ(products.size(), 3);
    EXPECT_EQ(products[0]->ProgramKodu.size(), 100000);
    EXPECT_EQ(products[1]->ProgramKodu, QString("Q") + QChar(0) + "S8");
    EXPECT_EQ(products[2]->ProgramKodu,
              QString(QChar(0x81)) + QChar(0x8D) + QChar(0x8E) + QChar(0x0131));
    EXPECT_EQ(products[2]->ProgramAdi, QString(QChar(0x0130)));

    // Without a language file nothing above is skipped; with one, all are.
    EXPECT_TRUE(CreateProducts(&owner, DocumentLines(doc), {false, itServer}).isEmpty());
}

}  // namespace
