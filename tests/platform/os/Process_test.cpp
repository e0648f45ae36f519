#include "platform/os/Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/ProcessFixture.h"

using namespace qorvel::os;
using qorvel::test::argvEcho;
using qorvel::test::ProcessTest;
using qorvel::test::readFile;
using qorvel::test::setEnv;
using qorvel::test::TempDir;
using qorvel::test::unsetEnv;

namespace {

TEST(CommandLine, SplitsByTheWindowsRules) {
    using Args = std::vector<std::string>;
    const struct {
        std::string line;
        Args args;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"/RUN=false ", {"/RUN=false"}},
        {"/RUN=false /DIR=\"C:\\ZENTORA\\Qorvel8\" /NOCANCEL /SILENT /TASKS=\"!fbserver\"",
         {"/RUN=false", "/DIR=C:\\ZENTORA\\Qorvel8", "/NOCANCEL", "/SILENT", "/TASKS=!fbserver"}},
        {"/DIR=\"C:\\Program Files\\Q\"", {"/DIR=C:\\Program Files\\Q"}},
        {"a\tb  c", {"a", "b", "c"}},
        {"\"\" x", {"", "x"}},
        {"a \"\" \"\"", {"a", "", ""}},
        {"a\\\\b", {"a\\\\b"}},        // backslashes without a quote are literal
        {"a\\\"b", {"a\"b"}},          // odd count: literal quote
        {"a\\\\\"b c\"", {"a\\b c"}},  // even count: half, quote groups
        {"a\\\\\\\"b", {"a\\\"b"}},    // three: one backslash and a quote
        {"\"C:\\dir\\\\\" next", {"C:\\dir\\", "next"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"\"open", {"open"}},  // an unclosed quote runs to the end
        {"x\"y z\"w", {"xy zw"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitCommandLine(c.line), c.args) << c.line;
}

TEST_F(ProcessTest, RunAndWaitPassesTheSetupSwitchesExactly) {
    ShellRequest request{"", argvEcho(),
                         "/RUN=false /DIR=\"C:\\ZENTORA\\Qorvel8\" /NOCANCEL /SILENT "
                         "/TASKS=\"!fbserver\"",
                         "", SwShowNormal};
    const RunResult result = runAndWait(request, {});
    ASSERT_TRUE(result.started) << result.error;
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(argvFile(),
              "[/RUN=false]\n[/DIR=C:\\ZENTORA\\Qorvel8]\n[/NOCANCEL]\n[/SILENT]\n"
              "[/TASKS=!fbserver]\n--\n");
}

TEST_F(ProcessTest, PumpRunsWhileTheProgramRuns) {
    setEnv("ARGV_ECHO_SLEEP_MS", "300");
    setEnv("ARGV_ECHO_EXIT", "3");
    int pumps = 0;
    const auto start = std::chrono::steady_clock::now();
    const RunResult result = runAndWait({"", argvEcho(), "/RUN=false ", "", 1}, [&] {
        ++pumps;
        return true;
    });
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_GE(elapsed, std::chrono::milliseconds(300));
    // 10 ms slices: a 300 ms program gives the pump many turns, not one at the end.
    EXPECT_GE(pumps, 10);
    EXPECT_EQ(argvFile(), "[/RUN=false]\n--\n");
}

// A wait whose pump says stop (the application is ending) returns at once and leaves the
// program running.
TEST_F(ProcessTest, PumpThatSaysStopEndsTheWait) {
    setEnv("ARGV_ECHO_SLEEP_MS", "5000");
    int pumps = 0;
    const auto start = std::chrono::steady_clock::now();
    const RunResult result = runAndWait({"", argvEcho(), "", "", 1}, [&] { return ++pumps < 3; });
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    ASSERT_TRUE(result.started);
    EXPECT_TRUE(result.abandoned);
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_EQ(pumps, 3);
}

TEST_F(ProcessTest, MissingProgramDoesNotStart) {
    int pumps = 0;
    const RunResult result = runAndWait({"", (dir_ / "nothere.exe").string(), "", "", 1}, [&] {
        ++pumps;
        return true;
    });
    EXPECT_FALSE(result.started);
    EXPECT_FALSE(result.error.empty());
    EXPECT_EQ(pumps, 0);
}

TEST_F(ProcessTest, ShellExecuteStartsAProgramWithoutWaiting) {
    setEnv("ARGV_ECHO_SLEEP_MS", "200");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(shellExecute({"open", argvEcho(), "/NOCANCEL /SILENT", "", SwShow}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    // The program runs on its own; wait (bounded) for its record.
    std::string text;
    for (int i = 0; i < 500 && text.find("--") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (std::filesystem::exists(dir_ / "argv.txt"))
            text = argvFile();
    }
    EXPECT_EQ(text, "[/NOCANCEL]\n[/SILENT]\n--\n");
}

TEST(ShellHook, RecordsInsteadOfOpening) {
    std::vector<ShellRequest> seen;
    auto previous = setShellHook([&](const ShellRequest& r) {
        seen.push_back(r);
        return true;
    });
    EXPECT_TRUE(shellExecute({"OPEN", "qorvel.example", "", "", SwShowNormal}));
    setShellHook(previous);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].verb, "OPEN");
    EXPECT_EQ(seen[0].file, "qorvel.example");
    EXPECT_EQ(seen[0].show, SwShowNormal);
}

}  // namespace
