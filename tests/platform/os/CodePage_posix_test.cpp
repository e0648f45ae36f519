/*
 * Checks that the QORVEL_ANSI_CODEPAGE environment variable chooses the page that ansiCodePage
 * reports and that decodeAnsi and encodeAnsi use on POSIX. Each test unsets the variable at its
 * end, so later tests see the system's own page.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/os/CodePage.h"

using namespace qorvel::os;

namespace {

TEST(CodePage, EnvironmentChoosesThePage) {
    setenv("QORVEL_ANSI_CODEPAGE", "1252", 1);
    EXPECT_EQ(ansiCodePage(), 1252u);
    // Under page 1252 the single byte 0xDD decodes to Ý.
    EXPECT_EQ(decodeAnsi("\xDD"), "Ý");
    setenv("QORVEL_ANSI_CODEPAGE", "65001", 1);
    // Under 65001 valid UTF-8 passes unchanged, and the stray 0xFF becomes U+FFFD, whose bytes are
    // EF BF BD.
    EXPECT_EQ(decodeAnsi("İ\xFF"), "İ\xEF\xBF\xBD");
    setenv("QORVEL_ANSI_CODEPAGE", "nonsense", 1);
    // A value that is not a page number falls back to 1254.
    EXPECT_EQ(ansiCodePage(), 1254u);
    unsetenv("QORVEL_ANSI_CODEPAGE");
}

// UTF-8 as the ANSI page: what is not UTF-8 reads as U+FFFD, one per byte it cannot use, and
// writes back as such.
TEST(CodePage, Utf8PageReplacesWhatIsNotUtf8) {
    setenv("QORVEL_ANSI_CODEPAGE", "65001", 1);
    const std::string bad = "\xEF\xBF\xBD";
    const struct {
        const char* name;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"four-byte form", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"lead F5 is no lead", "\xF5\x80\x80", bad + bad + bad},
        {"lead F8 is no lead", "a\xF8\x88\x80" "b", "a" + bad + bad + bad + "b"},
        {"lead FF is no lead", "\xFF\xBF\xBF", bad + bad + bad},
        {"above U+10FFFF", "\xF4\x90\x80\x80", bad + bad + bad + bad},
        {"overlong", "\xE0\x80\xAF", bad + bad + bad},
        {"surrogate", "\xED\xA0\x80", bad + bad + bad},
        {"cut short", "\xE2\x82", bad + bad},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeAnsi(c.bytes), c.text);
        // Under the UTF-8 page encodeAnsi repairs input the same way decodeAnsi does, so both are
        // checked against one expected text.
        EXPECT_EQ(encodeAnsi(c.bytes), c.text);
    }
    unsetenv("QORVEL_ANSI_CODEPAGE");
}

}  // namespace
