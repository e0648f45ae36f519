/*
 * Checks that runAndWait starts a copied executable whose file has only owner read and write
 * permission. The argvFile record shows that the program receives the /SILENT argument.
 */
#include <gtest/gtest.h>

#include "platform/os/Process.h"
#include "support/ProcessFixture.h"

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

}  // namespace
