#include <gtest/gtest.h>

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

}  // namespace
