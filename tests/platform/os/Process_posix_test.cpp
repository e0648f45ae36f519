#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/os/Process.h"
#include "support/ProcessFixture.h"
#include "support/ScopedEnv.h"

using namespace qorvel::os;
using qorvel::test::argvEcho;
using qorvel::test::ProcessTest;

namespace {

TEST_F(ProcessTest, DownloadedExeWithoutExecuteBitRuns) {
    const auto setup = dir_ / "qss8setup.exe";
    std::filesystem::copy_file(argvEcho(), setup);
    std::filesystem::permissions(
        setup, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const RunResult result = runAndWait({"", setup.string(), "/SILENT", "", 1}, {});
    ASSERT_TRUE(result.started) << result.error;
    EXPECT_EQ(argvFile(), "[/SILENT]\n--\n");
}

// Without a desktop opener nothing opens, and the reason goes to stderr instead of nowhere.
TEST_F(ProcessTest, AddressWithoutAnOpenerIsReported) {
    qorvel::test::ScopedEnv path("PATH", dir_.path().string());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(shellExecute({"open", "http://127.0.0.1:1/bilgibankasi", "", "", SwShowNormal}));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("nothing can open http://127.0.0.1:1/bilgibankasi"), std::string::npos)
        << said;
    EXPECT_NE(said.find("xdg-open"), std::string::npos) << said;
}

// A started program gets nothing of ours: its standard streams are the null device (a pipe
// reading our output ends with us), no other descriptor, not even one opened without
// close-on-exec, and no proxy credentials in its environment.
TEST_F(ProcessTest, StartedProgramsInheritNothingOfOurs) {
    int careless[2];
    ASSERT_EQ(::pipe(careless), 0);  // no close-on-exec
    const auto reportFile = dir_ / "inherited.txt";
    using qorvel::test::ScopedEnv;
    ScopedEnv report("ARGV_ECHO_INHERITED", reportFile.string());
    ScopedEnv password("QORVEL_PROXY_PASSWORD", "s3cret");
    ScopedEnv user("QORVEL_PROXY_USER", "alice");
    ScopedEnv http("http_proxy", "http://alice:s3cret@127.0.0.1:3128/");
    ScopedEnv https("HTTPS_PROXY", "bob:s3cret@127.0.0.1:3129");
    ScopedEnv all("ALL_PROXY", "http://127.0.0.1:3130");
    ScopedEnv none("no_proxy", "localhost,127.0.0.1");
    const auto sortedLines = [](const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    const std::vector<std::string> expected = sortedLines(
        "fd 0 /dev/null\nfd 1 /dev/null\nfd 2 /dev/null\n"
        "env http_proxy=http://127.0.0.1:3128/\nenv HTTPS_PROXY=127.0.0.1:3129\n"
        "env ALL_PROXY=http://127.0.0.1:3130\nenv no_proxy=localhost,127.0.0.1\n");
    const struct {
        const char* name;
        std::function<bool()> start;
    } ways[] = {
        {"a setup waited for",
         [] {
             return runAndWait({"", argvEcho(), "", "", 1}, {}).started;
         }},
        {"a program left to run",
         [] {
             return shellExecute({"", argvEcho(), "", "", 1});
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        std::filesystem::remove(reportFile);
        std::filesystem::remove(dir_ / "argv.txt");
        ASSERT_TRUE(way.start());
        // The record is written last: once it is there, the report is whole.
        for (int i = 0; i < 500 && !(std::filesystem::exists(dir_ / "argv.txt") &&
                                     argvFile().find("--") != std::string::npos);
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(sortedLines(qorvel::test::readFile(reportFile)), expected);
    }
    ::close(careless[0]);
    ::close(careless[1]);
}

}  // namespace
