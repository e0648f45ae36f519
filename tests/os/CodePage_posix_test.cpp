/*
 * Checks that QORVEL_ANSI_CODEPAGE selects the page that ansiCodePage reports and decodeAnsi uses,
 * and that an unparsable value gives 1254.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/os/CodePage.h"

using namespace qorvel::os;

namespace {

TEST(CodePage, EnvironmentChoosesThePage) {
    setenv("QORVEL_ANSI_CODEPAGE", "1252", 1);
    EXPECT_EQ(ansiCodePage(), 1252u);
    EXPECT_EQ(decodeAnsi("\xDD"), "Ý");
    setenv("QORVEL_ANSI_CODEPAGE", "65001", 1);
    EXPECT_EQ(decodeAnsi("İ\xFF"), "İ\xEF\xBF\xBD");
    setenv("QORVEL_ANSI_CODEPAGE", "nonsense", 1);
    EXPECT_EQ(ansiCodePage(), 1254u);
    unsetenv("QORVEL_ANSI_CODEPAGE");
}

}  // namespace
