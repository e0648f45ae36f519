/*
 * Checks that DocumentLines splits a raw byte body into lines, breaking at CR LF, lone LF, lone CR
 * and the exact lowercase "<br>", and decoding the bytes through the ANSI code page named by an
 * environment variable. A break at the very end adds no empty line, while a trailing "<br>" does.
 * LF followed by CR is two breaks, and an embedded NUL stays in the text. JoinTextLines and
 * SplitTextLines are checked as inverses: every line ends in CR LF, and an empty list joins to "".
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>
#include <cstdlib>

#include "installer/base/DocumentLines.h"
#include "support/QStringPrinter.h"
#include "support/ScopedEnv.h"

namespace {

struct LinesCase {
    const char* name;
    QByteArray body;
    QStringList lines;
};
void PrintTo(const LinesCase& c, std::ostream* os) {
    *os << c.name;
}

class DocumentLinesTest : public ::testing::TestWithParam<LinesCase> {
protected:
    // Sets the code page variable for the life of each test object, so the Turkish and
    // undefined-byte rows decode through code page 1254.
    qorvel::test::ScopedEnv codePage_{"QORVEL_ANSI_CODEPAGE", "1254"};
};

TEST_P(DocumentLinesTest, SplitsAtLineBreaksAndBr) {
    EXPECT_EQ(DocumentLines(GetParam().body), GetParam().lines);
}

// QByteArray built from a bare const char* stops at the first NUL; passing the size keeps the
// embedded NUL the NulKept row needs.
QByteArray bytes(const char* data, qsizetype size) {
    return QByteArray(data, size);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DocumentLinesTest,
    ::testing::Values(
        LinesCase{"Empty", "", {}}, LinesCase{"OneLineNoBreak", "A", {"A"}},
        LinesCase{"CrLf", "A\r\nB\r\n", {"A", "B"}}, LinesCase{"Lf", "A\nB", {"A", "B"}},
        LinesCase{"Cr", "A\rB\r", {"A", "B"}},
        LinesCase{"LfCrIsTwoBreaks", "A\n\rB", {"A", "", "B"}},
        LinesCase{"EmptyLinesStay", "A\r\n\r\nB\n\nC", {"A", "", "B", "", "C"}},
        LinesCase{"OnlyABreak", "\r\n", {""}}, LinesCase{"Br", "A<br>B<br>C", {"A", "B", "C"}},
        LinesCase{"BrAtEndAddsEmptyLine", "A<br>", {"A", ""}},
        LinesCase{"BrThenBreak", "A<br>\r\nB", {"A", "", "B"}},
        LinesCase{"DoubleBr", "A<br><br>B", {"A", "", "B"}}, LinesCase{"OnlyBr", "<br>", {"", ""}},
        LinesCase{"CutBrAtEnd", "A<br", {"A<br"}},
        LinesCase{"BrIsCaseSensitive", "A<BR>B<Br>C<br/>D", {"A<BR>B<Br>C<br/>D"}},
        LinesCase{"BrSplitByBreakIsNoBr", "A<b\nr>B", {"A<b", "r>B"}},
        LinesCase{"NulKept", bytes("A\0B\nC", 5), {QString("A") + QChar(0) + "B", "C"}},
        LinesCase{
            "AnsiTurkish", "\xDDstanbul \xFE\xF0\xFD\xD0", {QStringLiteral(u"İstanbul şğıĞ")}},
        LinesCase{"UndefinedByteIsControlChar", "x\x81y", {QString("x") + QChar(0x81) + "y"}}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(DocumentLines, LongLineAndLargeDocument) {
    const QByteArray longLine(100000, 'k');
    // A 100000-byte line followed by "<br>x" must come back whole as the first of two lines.
    EXPECT_EQ(DocumentLines(longLine + "<br>x"), (QStringList{QString(longLine), "x"}));

    // 50 MB of catalogue-like lines, mixing both separators.
    const QByteArray unit = "KODU=QMH8,PROGRAM=Muhasebe<br>" + QByteArray(990, 'v') + "\r\n";
    // 52428800 / 1022 rounds down to 51300 repetitions, so the document is just under 50 MiB and
    // should give 102600 lines.
    const QByteArray big = unit.repeated(50 * 1024 * 1024 / unit.size());
    const QStringList lines = DocumentLines(big);
    ASSERT_EQ(lines.size(), 2 * (big.size() / unit.size()));
    EXPECT_EQ(lines.front(), "KODU=QMH8,PROGRAM=Muhasebe");
    // The last line is the run of 990 'v', because the final CR LF adds no empty line after it.
    EXPECT_EQ(lines.back().size(), 990);
}

TEST(DocumentLines, JoinAndSplitAreInverse) {
    const QStringList lines{"A", "", "B=1"};
    // The last line gets its CR LF too, and the empty middle line stays as a bare break.
    EXPECT_EQ(JoinTextLines(lines), "A\r\n\r\nB=1\r\n");
    EXPECT_EQ(SplitTextLines(JoinTextLines(lines)), lines);
    EXPECT_EQ(JoinTextLines({}), "");
}

}  // namespace
