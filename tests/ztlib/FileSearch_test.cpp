/*
 * Exercises TFileSearch, which loads a language file with SetFilename and looks a key up by
 * scanning the loaded text for a line feed, the key and the separator, then returning the rest of
 * that line. The Loaded helper writes raw bytes into a temporary folder and loads them, so each
 * case sets case sensitivity and then calls Find, FindNext, FindFrom or DonusDegeri on a known
 * text. A parameterised table covers line ends, byte-order marks, folding rules and edge keys.
 * Further tests cover missing, unreadable and replaced files, cursor positions, separators and the
 * SList_LangCust override list. referenceFind, a plain scan, checks the search across many
 * successive patterns, and languageFileText is checked for its CRLF normalisation.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>
#include <QByteArray>
#include <QString>
#include <string>
#include <vector>

#include "support/QStringPrinter.h"
#include "support/TempDir.h"
#include "ztlib/FileSearch.h"
#include "ztlib/LangCoding.h"

namespace {

using qorvel::test::TempDir;
using qorvel::test::writeFile;

// Decodes a UTF-8 literal into a QString; the table passes its keys and expected results through
// this so that the Turkish letters compare as text.
QString q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A component loaded from a language file with the given bytes.
struct Loaded {
    // Declared before search so it is destroyed after it: the language file stays on disk for as
    // long as the component that loaded it exists.
    TempDir dir;
    TFileSearch search;
    // A failed load is only an EXPECT, so the test body still runs and its lookup then happens on
    // a component without text, which shows up as an echoed key.
    explicit Loaded(const std::string& bytes) {
        writeFile(dir / "language.lng", bytes);
        QString error;
        const bool ok =
            search.SetFilename(QString::fromStdString((dir / "language.lng").string()), &error);
        EXPECT_TRUE(ok) << error.toStdString();
    }
};

struct LookupCase {
    const char* name;
    std::string file;
    const char* key;
    // False selects the folded mode, which the table shows folds only the ASCII letters A to Z.
    bool caseSensitive;
    const char* expected;  // Find(key, true)
};
// Prints only the case name, so that failure messages and test listings do not dump the file's raw
// bytes.
void PrintTo(const LookupCase& c, std::ostream* os) {
    *os << c.name;
}

class Lookup : public ::testing::TestWithParam<LookupCase> {};

// Find(key, true) gives the key back when no line matches, so an expected value equal to the key
// means that no entry was found.
TEST_P(Lookup, FindsTheTranslationOrReturnsTheKey) {
    const LookupCase& c = GetParam();
    Loaded loaded(c.file);
    loaded.search.SetCaseSensitive(c.caseSensitive);
    EXPECT_EQ(loaded.search.Find(q(c.key), true), q(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    LanguageFile, Lookup,
    ::testing::Values(
        LookupCase{"FirstLineNeverMatches", "Yardım=Help\r\nX=Y\r\n", "Yardım", true, "Yardım"},
        LookupCase{"SecondLineMatches", "English\r\nYardım=Help\r\n", "Yardım", true, "Help"},
        LookupCase{"BlankBeforeEqualsIsPartOfTheKey", "English\r\nYardım =Help\r\n", "Yardım", true,
                   "Yardım"},
        LookupCase{"BlankAfterEqualsBelongsToTheValue", "English\r\nYardım= Help\r\n", "Yardım",
                   true, " Help"},
        LookupCase{"ExactModeAsciiCaseDiffers", "English\r\nyardım=Help\r\n", "Yardım", true,
                   "Yardım"},
        LookupCase{"FoldedModeAsciiCaseDiffers", "English\r\nyardım=Help\r\n", "Yardım", false,
                   "Help"},
        LookupCase{"FoldedModeLeavesTurkishDottedI", "English\r\nİşleme=Start\r\n", "işleme", false,
                   "işleme"},
        LookupCase{"FoldedModeLeavesTurkishDotlessI", "English\r\nışık=Light\r\n", "IŞIK", false,
                   "IŞIK"},
        LookupCase{"FoldedModeFoldsAsciiIOnly", "English\r\nIşık=Light\r\n", "işık", false,
                   "Light"},
        LookupCase{"FirstOfTwoEntriesWins", "English\r\nA=one\r\nA=two\r\n", "A", true, "one"},
        LookupCase{"EmptyTranslationCountsAsNone", "English\r\nA=\r\nA=two\r\n", "A", true, "A"},
        LookupCase{"LongerKeyWithSamePrefixIsSkipped", "English\r\nAB=x\r\nA=y\r\n", "A", true,
                   "y"},
        LookupCase{"KeyMustStartTheLine", "English\r\nXA=x\r\nA=y\r\n", "A", true, "y"},
        LookupCase{"ValueRunsToLineEnd", "English\r\nA=b=c\r\nB=d\r\n", "A", true, "b=c"},
        LookupCase{"LastLineWithoutLineEnd", "English\r\nA=z", "A", true, "z"},
        LookupCase{"LfFile", "English\nA=one\nB=two\n", "B", true, "two"},
        LookupCase{"CrFile", "English\rA=one\rB=two\r", "B", true, "two"},
        LookupCase{"MixedLineEnds", "English\rA=one\nB=two\r\nC=three", "C", true, "three"},
        LookupCase{"ByteOrderMarkSkipped",
                   "\xEF\xBB\xBF"
                   "English\r\nA=z\r\n",
                   "A", true, "z"},
        LookupCase{"ByteOrderMarkDoesNotOpenTheFirstLine",
                   "\xEF\xBB\xBF"
                   "A=z\r\n",
                   "A", true, "A"},
        LookupCase{"CodedLineBreakInKeyAndValue", "English\r\nSatır 1^MSatır 2=Line 1^MLine 2\r\n",
                   "Satır 1^MSatır 2", true, "Line 1^MLine 2"},
        LookupCase{"EmptyKey", "English\r\n=x\r\n", "", true, ""},
        LookupCase{"InvalidUtf8ElsewhereIsHarmless", "Eng\xFF\xFElish\r\nA=z\r\n", "A", true, "z"},
        LookupCase{"KeyLongerThanText", "E\r\nA=z", "Anahtar çok uzun", true, "Anahtar çok uzun"}),
    [](const auto& p) { return std::string(p.param.name); });

// Four sources without text: never loaded, an empty path, a missing file and a folder. SetFilename
// accepts the last three without an error and records the path. Find then echoes the key when
// asked to and otherwise gives an empty string, and FindNext reports -1.
TEST(FileSearch, WithoutTextFindReturnsKeyOrNothing) {
    TempDir dir;
    struct Source {
        const char* name;
        QString path;
    };
    const std::vector<Source> sources{
        {"never loaded", QString()},
        {"empty path", QString()},
        {"missing file", QString::fromStdString((dir / "yok.lng").string())},
        {"a folder", QString::fromStdString(dir.path().string())},
    };
    for (const Source& source : sources) {
        SCOPED_TRACE(source.name);
        TFileSearch search;
        // "never loaded" and "empty path" share an empty QString; only the first skips
        // SetFilename, so the default state and an explicit empty path are both checked.
        if (std::string(source.name) != "never loaded") {
            QString error;
            EXPECT_TRUE(search.SetFilename(source.path, &error));
            EXPECT_TRUE(error.isEmpty());
            EXPECT_EQ(search.Filename(), source.path);
        }
        EXPECT_EQ(search.Find("Yardım", true), "Yardım");
        EXPECT_EQ(search.Find("Yardım", false), "");
        EXPECT_EQ(search.DonusDegeri(), "");
        EXPECT_EQ(search.FindNext(), -1);
    }
}

// Each SetFilename replaces the text as a whole: A from one.lng is gone once two.lng is loaded,
// and a path that does not exist still succeeds but leaves no text, so B is echoed back.
TEST(FileSearch, NewFileReplacesTextAndMissingFileClearsIt) {
    TempDir dir;
    writeFile(dir / "one.lng", "English\r\nA=one\r\n");
    writeFile(dir / "two.lng", "English\r\nB=two\r\n");
    TFileSearch search;
    ASSERT_TRUE(search.SetFilename(QString::fromStdString((dir / "one.lng").string())));
    EXPECT_EQ(search.Find("A", true), "one");
    ASSERT_TRUE(search.SetFilename(QString::fromStdString((dir / "two.lng").string())));
    EXPECT_EQ(search.Find("A", true), "A");
    EXPECT_EQ(search.Find("B", true), "two");
    ASSERT_TRUE(search.SetFilename(QString::fromStdString((dir / "gone.lng").string())));
    EXPECT_EQ(search.Find("B", true), "B");
}

// A file that exists but cannot be read must not take the program down: the caller gets a
// message and the component carries on without text.
TEST(FileSearch, UnreadableFileGivesAnErrorAndNoText) {
    TempDir dir;
    writeFile(dir / "good.lng", "English\r\nA=one\r\n");
    std::vector<QString> unreadable;
    // Opens fine, but reading its first page fails (nothing is mapped at address 0).
    unreadable.push_back(QStringLiteral("/proc/self/mem"));
    // Not regular files: a FIFO would hang the program, a device be read without end.
    ASSERT_EQ(::mkfifo((dir / "fifo.lng").c_str(), 0644), 0);
    // SetFilename must refuse a FIFO up front instead of opening it, since opening a FIFO for
    // reading blocks until a writer appears.
    unreadable.push_back(QString::fromStdString((dir / "fifo.lng").string()));
    // A link to an endless device, which a read-to-end would never finish.
    std::filesystem::create_symlink("/dev/zero", dir / "zero.lng");
    unreadable.push_back(QString::fromStdString((dir / "zero.lng").string()));
    // Root ignores permission bits, so the file with every permission removed is only unreadable,
    // and only added, when the test runs as another user.
    if (geteuid() != 0) {
        writeFile(dir / "locked.lng", "English\r\nA=one\r\n");
        std::filesystem::permissions(dir / "locked.lng", std::filesystem::perms::none);
        unreadable.push_back(QString::fromStdString((dir / "locked.lng").string()));
    }
    for (const QString& path : unreadable) {
        SCOPED_TRACE(path.toStdString());
        TFileSearch search;
        // Loading good.lng first shows that a failed load drops the earlier text: Find("A") must
        // then echo the key instead of returning "one".
        ASSERT_TRUE(search.SetFilename(QString::fromStdString((dir / "good.lng").string())));
        QString error;
        // The load fails and names the path in the error, yet Filename still records the path that
        // was asked for.
        EXPECT_FALSE(search.SetFilename(path, &error));
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
        EXPECT_EQ(search.Filename(), path);
        EXPECT_EQ(search.Find("A", true), "A");
    }
}

TEST(FileSearch, FindNextAndFindFromReportLineFeedPositions) {
    // With the byte-order mark skipped: "English\r" is 0..7, the entries start at 8, 15, 20.
    Loaded loaded(
        "\xEF\xBB\xBF"
        "English\r\nA=one\r\nB=x\r\nA=two\r\n");
    // The pattern "\nA=" matches at the line feed at 8; FindNext continues past it to the line
    // feed at 20 and loads "two".
    TFileSearch& s = loaded.search;
    EXPECT_EQ(s.Find("A", true), "one");
    EXPECT_EQ(s.FindNext(), 20);
    EXPECT_EQ(s.DonusDegeri(), "two");
    // Once the text is exhausted, FindNext keeps reporting -1 and does not wrap around.
    EXPECT_EQ(s.FindNext(), -1);
    EXPECT_EQ(s.FindNext(), -1);

    // The start position is where the pattern's last code unit may lie at the earliest.
    struct From {
        int start;
        int expected;
    };
    // Worked through for "\nA=" (three code units): the match at 8 ends at 10, so any start up to
    // 10 finds it. From 11 the next match, 20..22, is found, and from 23 nothing is left. A
    // negative start behaves like 0.
    for (const From& f : {From{-5, 8}, From{0, 8}, From{10, 8}, From{11, 20}, From{22, 20},
                          From{23, -1}, From{1000, -1}}) {
        SCOPED_TRACE(f.start);
        EXPECT_EQ(s.FindFrom(f.start), f.expected);
    }
}

// A fresh text leaves the cursor at 0; with "=" at index 1, a scan that started there would
// compare code units before the text.
TEST(FileSearch, FindNextWithoutFindStartsAtTheFirstWholeWindow) {
    // Text: x at 0, '=' at 1, CR at 2, LF at 3. The first line cannot match, so the only hit for
    // "\nx=" is the line feed at 3, with the value "1" after it.
    Loaded loaded("x=\r\nx=1\r\n");
    TFileSearch& s = loaded.search;
    // SetPattern only sets the pattern without searching; FindNext must then start from the first
    // place where the whole pattern fits.
    s.SetPattern("x");
    EXPECT_EQ(s.FindNext(), 3);
    EXPECT_EQ(s.DonusDegeri(), "1");
}

// In folded mode Pattern() holds the lowered pattern, FBulunanKelime holds the matched span
// exactly as the file spells it, and a failed Find empties FBulunanKelime again.
TEST(FileSearch, FoldedModeKeepsTheMatchedTextAsWritten) {
    Loaded loaded("English\r\nHELP Me=Yardım\r\n");
    TFileSearch& s = loaded.search;
    s.SetCaseSensitive(false);
    EXPECT_EQ(s.Find("help me", true), "Yardım");
    EXPECT_EQ(s.FBulunanKelime, "\nHELP Me=");
    EXPECT_EQ(s.Pattern(), "\nhelp me=");
    s.Find("yok", true);
    EXPECT_EQ(s.FBulunanKelime, "");
}

// With a null separator the line of A is still found at the line feed at 8, but no value is taken
// from it, so DonusDegeri stays empty and Find echoes the key.
TEST(FileSearch, NullSeparatorTakesNoValue) {
    Loaded loaded("English\r\nA=one\r\n");
    TFileSearch& s = loaded.search;
    s.SetAyirac(QChar(u'\0'));
    s.SetPattern("A");
    EXPECT_EQ(s.FindFrom(0), 8);
    EXPECT_EQ(s.DonusDegeri(), "");
    EXPECT_EQ(s.Find("A", true), "A");
}

// Each override line is "name=value". Its name must equal the whole result (the translation, or
// the key when there is none), and the first line whose name matches decides. An empty value there
// leaves the result as it is, and lines without '=' are passed over. DonusDegeri reports the final
// result.
TEST(FileSearch, OverrideListReplacesTheResult) {
    Loaded loaded("English\r\nA=one\r\n");
    TFileSearch& s = loaded.search;
    struct Case {
        const char* name;
        QStringList list;
        const char* key;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"translation overridden", {"x=y", "one=uno", "one=eins"}, "A", "uno"},
        {"key without entry overridden", {"B=bee"}, "B", "bee"},
        {"empty override value ignored", {"one=", "one=eins"}, "A", "one"},
        {"whole name must match", {"on=x", "one =y"}, "A", "one"},
        {"line without equals ignored", {"one", "one=uno"}, "A", "uno"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same component is reused; assigning the list replaces the overrides from the
        // previous case.
        s.SList_LangCust = c.list;
        EXPECT_EQ(s.Find(c.key, true), c.expected);
        EXPECT_EQ(s.DonusDegeri(), c.expected);
    }
}

// Fixed identity values and defaults: About ignores SetAbout, case-sensitive mode and '=' are the
// defaults, and GetTanim splits into three CRLF-separated parts.
TEST(FileSearch, Identity) {
    TFileSearch s;
    EXPECT_EQ(s.About(), "s1.01");
    s.SetAbout("s9");
    EXPECT_EQ(s.About(), "s1.01");
    EXPECT_EQ(s.LngFontName(), "Tahoma");
    EXPECT_EQ(s.LngFontCharSet(), 1);
    EXPECT_EQ(s.ActCapMaxLen(), 0);
    EXPECT_TRUE(s.CaseSensitive());
    EXPECT_EQ(s.Ayirac(), QChar(u'='));
    EXPECT_EQ(s.GetTanim().split("\r\n").size(), 3);
}

// Plain first-match lookup with ASCII-only folding, to hold the scan's tables against.
QString referenceFind(const QString& text, const QString& key, bool caseSensitive) {
    // Folds only A-Z, by adding 32, and only in folded mode, so any other letter has to match
    // exactly.
    auto fold = [&](QChar c) {
        const char16_t u = c.unicode();
        return (!caseSensitive && u >= u'A' && u <= u'Z') ? char16_t(u + 32) : u;
    };
    // Walks every start index where the whole pattern fits, with no skipping, so a faulty shift in
    // the component's scan shows up as a difference from this result.
    const QString pattern = "\n" + key + "=";
    for (qsizetype i = 0; i + pattern.size() <= text.size(); ++i) {
        qsizetype k = 0;
        while (k < pattern.size() && fold(text[i + k]) == fold(pattern[k]))
            ++k;
        if (k < pattern.size())
            continue;
        const qsizetype from = i + pattern.size();
        // languageFileText ends every line with CRLF, so the value runs to the next CR, or to the
        // end of the text when none follows.
        const qsizetype cr = text.indexOf(u'\r', from);
        return text.mid(from, cr < 0 ? -1 : cr - from);
    }
    // No match gives an empty string, which is what Find(key, false) returns on a miss.
    return {};
}

// Patterns of many lengths and shared letters, in both modes, one after the other: any entry
// a previous pattern left in the shift table would skip a match here.
TEST(FileSearch, SuccessivePatternsMatchAPlainSearch) {
    // The first line "Dil" can never match, so looking up "Dil" must come back empty.
    std::string file = "Dil\r\n";
    const std::vector<std::string> words{"a",       "ab",          "abc",      "Abc",  "bca",
                                         "İşlem",   "işlem",       "ISLEM",    "aaaa", "aaab",
                                         "abab",    "ba",          "zzzzzzzz", "Kur",  "KURULUM",
                                         "kurulum", "Kur dosyası", "x^My",     "ç",    "Ç"};
    for (size_t i = 0; i < words.size(); ++i)
        file += words[i] + "=" + std::to_string(i) + "\r\n";
    // Repeated keys at the end check that the first of two entries is still the one returned.
    file += "abc=duplicate\r\nkurulum=again\r\n";
    Loaded loaded(file);
    // The reference scans the CRLF-normalised text that languageFileText produces from the same
    // bytes.
    const QString text = qorvel::lang::languageFileText(QByteArray::fromStdString(file));

    std::vector<QString> keys;
    for (const std::string& w : words)
        keys.push_back(QString::fromStdString(w));
    // Extra keys: the empty key, prefixes and extensions of stored keys, case variants and keys
    // that are absent.
    for (const char* extra : {"", "b", "abcd", "AB", "kuruluM", "yok", "Dil", "aaa"})
        keys.push_back(QString::fromUtf8(extra));

    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < keys.size(); ++i) {
            // The mode changes from one lookup to the next, so a table built in one mode is reused
            // right away in the other.
            const bool sensitive = (i + round) % 3 != 0;
            loaded.search.SetCaseSensitive(sensitive);
            // Keys are taken at a stride of seven, offset by the round, so a lookup does not
            // simply follow its neighbour in the list.
            const QString& key = keys[(i * 7 + round) % keys.size()];
            SCOPED_TRACE(key.toStdString() + (sensitive ? " exact" : " folded"));
            EXPECT_EQ(loaded.search.Find(key, false), referenceFind(text, key, sensitive));
        }
    }
}

// CR, LF and CRLF each end one line, and LF then CR counts as two line ends. An unended last line
// gets a CRLF, only one leading byte-order mark is dropped (a second stays as U+FEFF), and empty
// or mark-only input gives an empty text.
TEST(LanguageFileText, EveryLineEndsWithCrLf) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QString expected;
    };
    const std::vector<Case> cases{
        {"empty", "", ""},
        {"bom only", "\xEF\xBB\xBF", ""},
        {"one unended line", "a", "a\r\n"},
        {"crlf", "a\r\nb\r\n", "a\r\nb\r\n"},
        {"lf", "a\nb\n", "a\r\nb\r\n"},
        {"cr", "a\rb", "a\r\nb\r\n"},
        {"lf cr is two line ends", "a\n\rb", "a\r\n\r\nb\r\n"},
        {"blank lines kept", "a\r\n\r\n\nb", "a\r\n\r\n\r\nb\r\n"},
        {"lone line end", "\n", "\r\n"},
        {"bom skipped once", "\xEF\xBB\xBF\xEF\xBB\xBFx", QString(QChar(0xFEFF)) + "x\r\n"},
        {"utf8", "Çık\nİptal", q("Çık\r\nİptal\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qorvel::lang::languageFileText(c.bytes), c.expected);
    }
}

}  // namespace
