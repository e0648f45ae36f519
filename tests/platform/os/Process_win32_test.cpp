#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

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

// A started program gets no proxy credentials of ours, and ours are back after the start.
TEST_F(ProcessTest, StartedProgramsGetNoProxyCredentials) {
    using qorvel::test::ScopedEnv;
    const auto reportFile = dir_ / "inherited.txt";
    ScopedEnv report("ARGV_ECHO_INHERITED", reportFile.string());
    ScopedEnv password("QORVEL_PROXY_PASSWORD", "s3cret");
    ScopedEnv user("QORVEL_PROXY_USER", "alice");
    ScopedEnv http("HTTP_PROXY", "http://alice:s3cret@127.0.0.1:3128/");
    ScopedEnv none("NO_PROXY", "localhost");
    const RunResult result = runAndWait({"", argvEcho(), "", "", 1}, {});
    ASSERT_TRUE(result.started) << result.error;
    std::vector<std::string> lines;
    std::istringstream in(qorvel::test::readFile(reportFile));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.substr(0, line.find_last_not_of('\r') + 1));
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"env HTTP_PROXY=http://127.0.0.1:3128/",
                                               "env NO_PROXY=localhost"}));
    const char* kept = std::getenv("QORVEL_PROXY_PASSWORD");
    EXPECT_EQ(std::string(kept ? kept : ""), "s3cret");
}

}  // namespace
