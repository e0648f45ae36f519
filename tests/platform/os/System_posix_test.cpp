/*
 * POSIX-only tests of the System and Files helpers. A forked child under RLIMIT_FSIZE checks that
 * ignoreFileSizeSignal turns an oversized write into an EFBIG error. createNewFile must replace a
 * symlink planted under the target name rather than write through it. The remaining tests check
 * computerName, the drive letters found as drive_<letter> folders in the prefix, and how
 * mapWindowsPath places Windows paths under the prefix or refuses them.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/os/Files.h"
#include "platform/os/System.h"
#include "support/TempDir.h"

using namespace qorvel::os;
using qorvel::test::ScopedPrefix;

namespace {

// Under a file-size limit a write past it fails and can be reported; without the call the
// process would end by the signal, with nothing said.
TEST(System, WritePastTheFileSizeLimitFailsInsteadOfEndingTheProgram) {
    qorvel::test::TempDir dir;
    const std::string file = (dir / "big").string();
    // Forking confines the lowered limit and the changed signal disposition to the child; if
    // SIGXFSZ still ended it, the parent would see a signal instead of an exit code.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Worked numbers: with a 100-byte limit, the first 1000-byte write is cut to 100 bytes,
        // and the second finds the file already at the limit and fails with EFBIG.
        const rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        ignoreFileSizeSignal();
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const char block[1000] = {};
        const ssize_t first = write(fd, block, sizeof block);   // cut to the limit
        const ssize_t second = write(fd, block, sizeof block);  // refused: EFBIG
        // _exit skips atexit handlers and does not flush stdio buffers copied from the parent test
        // process.
        _exit(first == 100 && second < 0 && errno == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A link planted under the name is replaced, and what it pointed at is left as it was.
TEST(System, NewFileNeverWritesThroughALink) {
    qorvel::test::TempDir dir;
    qorvel::test::writeFile(dir / "precious", "keep");
    // One link points at an existing file and one at a missing target, so both kinds of link are
    // covered.
    std::filesystem::create_symlink(dir / "precious", dir / "x.part");
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling.part");
    for (const char* name : {"x.part", "dangling.part"}) {
        std::string why;
        const int fd = createNewFile(dir / name, why);
        ASSERT_GE(fd, 0) << why;
        EXPECT_EQ(write(fd, "new", 3), 3);
        close(fd);
        EXPECT_FALSE(std::filesystem::is_symlink(dir / name));
        EXPECT_EQ(qorvel::test::readFile(dir / name), "new");
    }
    EXPECT_EQ(qorvel::test::readFile(dir / "precious"), "keep");
    // Following the dangling link would have created "nowhere".
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
}

TEST(System, StandInNameIsTheHostName) {
    ScopedPrefix prefix;
    // The fresh prefix holds no ComputerName value, and the test expects computerName to fall back
    // to the host's name.
    EXPECT_EQ(computerName(), systemComputerName());
}

TEST(System, FixedDrivesComeFromThePrefix) {
    ScopedPrefix prefix;
    // An empty prefix still reports C. After the folders are made, drive_xx (two letters) and
    // drive_e (a file) are ignored, and the letters come out upper-case in letter order even
    // though drive_d is made first.
    EXPECT_EQ(fixedDrives(), std::vector<char>{'C'});
    std::filesystem::create_directories(prefix.path() / "drive_d");
    std::filesystem::create_directories(prefix.path() / "drive_c");
    std::filesystem::create_directories(prefix.path() / "drive_xx");
    qorvel::test::writeFile(prefix.path() / "drive_e", "not a folder");
    EXPECT_EQ(fixedDrives(), (std::vector<char>{'C', 'D'}));
}

TEST(System, MapsWindowsPathsIntoThePrefix) {
    ScopedPrefix prefix;
    const auto p = prefix.path();
    // The refused cases are: climbing above the drive with "..", a drive-relative path, a UNC
    // share, a path with no drive, and an empty text.
    const struct {
        std::string windows;
        std::optional<std::filesystem::path> native;
    } cases[] = {
        {"C:\\ZENTORA\\Qorvel8", p / "drive_c/ZENTORA/Qorvel8"},
        {"d:\\ZENTORA\\Qorvel8\\", p / "drive_d/ZENTORA/Qorvel8"},
        {"C:\\a\\.\\b", p / "drive_c/a/b"},
        {"C:\\", p / "drive_c"},
        {"C:\\ZENTORA\\..\\Qorvel8", p / "drive_c/Qorvel8"},
        {"C:\\a\\..\\..\\etc", std::nullopt},
        {"C:\\..", std::nullopt},
        {"C:relative", std::nullopt},
        {"\\\\server\\share", std::nullopt},
        {"ZENTORA", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mapWindowsPath(c.windows), c.native) << c.windows;
}

}  // namespace
