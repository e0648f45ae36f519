#include <gtest/gtest.h>

#include "platform/os/Process.h"
#include "support/ProcessFixture.h"

using namespace qorvel::os;
using qorvel::test::argvEcho;
using qorvel::test::ProcessTest;
using qorvel::test::setEnv;
using qorvel::test::unsetEnv;

namespace {

// The Windows shell expands %VARIABLES% in the program's path; the stand-in has no such
// expansion, so this case is Windows-only.
TEST_F(ProcessTest, ShellExpandsEnvironmentVariablesInThePath) {
    const std::string echo = argvEcho();
    const auto slash = echo.find_last_of('\\');
    ASSERT_NE(slash, std::string::npos);
    setEnv("QORVEL_ECHO_DIR", echo.substr(0, slash));
    const RunResult result =
        runAndWait({"", "%QORVEL_ECHO_DIR%" + echo.substr(slash), "/VERYSILENT", "", 1}, {});
    unsetEnv("QORVEL_ECHO_DIR");
    ASSERT_TRUE(result.started) << result.error;
    EXPECT_EQ(argvFile(), "[/VERYSILENT]\n--\n");
}

}  // namespace
