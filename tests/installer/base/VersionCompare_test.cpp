/*
 * Checks CompareVersionText, which orders version texts by UTF-16 code units with no numeric
 * splitting and no locale collation, so a prefix sorts before a longer text and case matters.
 * InstalledVersionUpToDate is then checked against installed and web version pairs, including
 * four-part installed versions, whose outcomes differ from a plain comparison of the two texts.
 */
#include <gtest/gtest.h>

#include <QString>

#include "installer/base/VersionCompare.h"
#include "support/QStringPrinter.h"

namespace {

// CompareVersionText may return any magnitude, so only the sign is compared: (v > 0) - (v < 0)
// gives -1, 0 or 1.
int sign(int v) {
    return (v > 0) - (v < 0);
}

struct CompareCase {
    const char* name;
    QString a, b;
    int expected;  // sign
};
void PrintTo(const CompareCase& c, std::ostream* os) {
    *os << c.name;
}

class CompareVersionTextTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareVersionTextTest, ComparesCodeUnits) {
    const CompareCase& c = GetParam();
    EXPECT_EQ(sign(CompareVersionText(c.a, c.b)), c.expected);
    // Swapping the arguments must flip the sign, and equal texts must give 0 both ways.
    EXPECT_EQ(sign(CompareVersionText(c.b, c.a)), -c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CompareVersionTextTest,
    ::testing::Values(CompareCase{"Equal", "8.02.04", "8.02.04", 0},
                      CompareCase{"LastPartSmaller", "8.02.03", "8.02.04", -1},
                      CompareCase{"NoNumericSplit", "8.10.01", "8.9.01", -1},
                      CompareCase{"PrefixIsSmaller", "8.02", "8.02.04", -1},
                      CompareCase{"EmptyIsSmallest", "", "0", -1},
                      CompareCase{"BothEmpty", "", "", 0},
                      CompareCase{"CaseMatters", "8.02a", "8.02A", 1},
                      // Locale collation would put "b" before "C"; code units do not.
                      CompareCase{"NotLocaleOrder", "b", "C", 1},
                      // U+FFFF against a surrogate pair (U+10000 = D800 DC00): by code unit FFFF is
                      // larger, by code point it would be smaller.
                      CompareCase{"CodeUnitsNotCodePoints", QString(QChar(0xFFFF)),
                                  QString::fromUcs4(U"\U00010000", 1), 1},
                      CompareCase{"DotlessI", QStringLiteral(u"8.ı"), "8.i", 1}),
    [](const auto& c) { return std::string(c.param.name); });

struct UpToDateCase {
    const char* name;
    QString installed, web;
    bool upToDate;
};
void PrintTo(const UpToDateCase& c, std::ostream* os) {
    *os << c.name;
}

class UpToDateTest : public ::testing::TestWithParam<UpToDateCase> {};

TEST_P(UpToDateTest, Decides) {
    EXPECT_EQ(InstalledVersionUpToDate(GetParam().installed, GetParam().web), GetParam().upToDate);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UpToDateTest,
    ::testing::Values(UpToDateCase{"Same", "8.02.04", "8.02.04", true},
                      UpToDateCase{"Older", "8.02.03", "8.02.04", false},
                      UpToDateCase{"Newer", "8.02.05", "8.02.04", true},
                      UpToDateCase{"ShorterIsOlder", "8.02", "8.02.04", false},
                      UpToDateCase{"NotInstalled", "", "8.02.04", false},
                      UpToDateCase{"FourPartsOverThreeSame", "8.02.04.01", "8.02.04", false},
                      UpToDateCase{"FourPartsOverThreeNewer", "8.02.05.01", "8.02.04", true},
                      UpToDateCase{"FourPartsEqual", "8.02.04.01", "8.02.04.01", false},
                      UpToDateCase{"FourPartsNewerFourth", "8.02.04.02", "8.02.04.01", true},
                      UpToDateCase{"FourPartsOverLonger", "8.02.04.01", "8.02.04.01.7", false},
                      UpToDateCase{"ThreeDotsOverEmptyWeb", "8.02.04.01", "", false},
                      UpToDateCase{"TwoDotsOverEmptyWeb", "8.02.04", "", true}),
    [](const auto& c) { return std::string(c.param.name); });

}  // namespace
