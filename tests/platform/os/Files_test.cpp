/*
 * Tests the file helpers that create, continue, replace and append files, and that make, copy and
 * delete folder trees. Further tests cover containment checks, reading by a non-ASCII name, and
 * text in the ANSI code page. Each test works inside TempDir folders. Many plant symbolic or hard
 * links and then check that a helper acts on the name itself, leaving files outside ("precious",
 * "keep.txt") unchanged. Link cases compile only off Windows. The code-page tests unset the
 * environment override and skip unless the system page is 1254.
 */
#include "platform/os/Files.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "platform/os/CodePage.h"
#include "support/TempDir.h"

using namespace qorvel::os;
using qorvel::test::readFile;
using qorvel::test::TempDir;
using qorvel::test::unsetEnv;
using qorvel::test::writeFile;

namespace {

TEST(Files, NewFileReplacesAStaleOneAndRefusesAFolder) {
    TempDir dir;
    writeFile(dir / "a.part", "stale bytes from an earlier run");
    std::string why;
    // createNewFile truncates a leftover file to empty and returns a descriptor of 0 or more. The
    // caller must close it.
    const int fd = createNewFile(dir / "a.part", why);
    ASSERT_GE(fd, 0) << why;
    ::close(fd);
    EXPECT_EQ(readFile(dir / "a.part"), "");

    std::filesystem::create_directory(dir / "b.part");
    // A folder under the name gives a negative result and a message naming the path, and the
    // folder is left in place.
    EXPECT_LT(createNewFile(dir / "b.part", why), 0);
    EXPECT_NE(why.find("b.part"), std::string::npos) << why;
    EXPECT_TRUE(directoryExists(dir / "b.part"));
}

// A kept partial file is continued only when it is itself a regular file of the recorded
// size; whatever a link points to is never opened for writing.
TEST(Files, KeptFileOpensOnlyAsItselfAtTheRecordedSize) {
    namespace fs = std::filesystem;
    // "precious" is the target of the link cases; its content is checked again after the loop.
    TempDir dir;
    writeFile(dir / "precious", "0123456789");
    const struct {
        const char* name;
        void (*plant)(const fs::path& dir);
        std::uint64_t size;
        bool opens;
    } cases[] = {
        {"regular file, recorded size",
         [](const fs::path& d) { writeFile(d / "k.part", "0123456789"); }, 10, true},
        {"regular file, other size",
         [](const fs::path& d) { writeFile(d / "k.part", "0123456789"); }, 9, false},
        {"missing", [](const fs::path&) {}, 0, false},
        {"folder", [](const fs::path& d) { fs::create_directory(d / "k.part"); }, 0, false},
#ifndef _WIN32
        {"symbolic link",
         [](const fs::path& d) { fs::create_symlink(d / "precious", d / "k.part"); }, 10, false},
        {"hard link", [](const fs::path& d) { fs::create_hard_link(d / "precious", d / "k.part"); },
         10, false},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // The error_code overload lets the first pass, where nothing exists yet, go through. Each
        // case then starts without k.part.
        fs::remove_all(dir / "k.part", ec);
        c.plant(dir.path());
        std::string why;
        // Only a regular file of exactly the recorded size opens. The hard link shares precious's
        // 10 bytes yet is refused.
        const int fd = openKeptFile(dir / "k.part", c.size, why);
        EXPECT_EQ(fd >= 0, c.opens) << why;
        if (fd >= 0) {
            char first = 0;
            // The descriptor is readable, and its first byte is the file's first byte.
            EXPECT_EQ(::read(fd, &first, 1), 1);
            EXPECT_EQ(first, '0');
            ::close(fd);
        } else {
            // Every refusal names the file in its message.
            EXPECT_NE(why.find("k.part"), std::string::npos) << why;
        }
    }
    EXPECT_EQ(readFile(dir / "precious"), "0123456789");
}

TEST(Files, ReplaceFileReplacesALinkInsteadOfWritingThroughIt) {
    TempDir dir;
    writeFile(dir / "precious", "mine");
    // replaceFile both creates a missing file and overwrites an existing one.
    EXPECT_TRUE(replaceFile(dir / "record", "one"));
    EXPECT_TRUE(replaceFile(dir / "record", "two"));
    EXPECT_EQ(readFile(dir / "record"), "two");
#ifndef _WIN32
    std::filesystem::remove(dir / "record");
    // record now points to precious. Replacing it must swap the link for a regular file and leave
    // precious holding "mine".
    std::filesystem::create_symlink(dir / "precious", dir / "record");
    EXPECT_TRUE(replaceFile(dir / "record", "three"));
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "record"));
    EXPECT_EQ(readFile(dir / "record"), "three");
#endif
    EXPECT_EQ(readFile(dir / "precious"), "mine");
}

TEST(Files, ForceDirectoriesMakesMissingParents) {
    TempDir dir;
    const auto deep = dir / "a/b/c";
    // Every missing level is created, and a folder that already exists also counts as success.
    EXPECT_TRUE(forceDirectories(deep));
    EXPECT_TRUE(directoryExists(deep));
    EXPECT_TRUE(forceDirectories(deep)) << "an existing folder is fine";
    writeFile(dir / "file", "x");
    // Fails when a path component is a regular file, leaving that file as it was.
    EXPECT_FALSE(forceDirectories(dir / "file/sub"));
    EXPECT_TRUE(fileExists(dir / "file"));
    EXPECT_FALSE(fileExists(deep));
    EXPECT_FALSE(directoryExists(dir / "file"));
}

TEST(Files, DeleteTreeClearsReadOnlyEntriesAndNeverFollowsLinks) {
    TempDir dir, outside;
    writeFile(outside / "keep.txt", "mine");
    const auto setup = dir / "setup";
    writeFile(setup / "a.exe", "1");
    writeFile(setup / "sub/b.dll", "2");
    namespace fs = std::filesystem;
    // The read-only files and, off Windows, the non-writable "sub" folder mean plain removal would
    // fail. deleteDirectoryTree must clear these first.
    fs::permissions(setup / "a.exe", fs::perms::owner_write, fs::perm_options::remove);
    fs::permissions(setup / "sub/b.dll", fs::perms::owner_write, fs::perm_options::remove);
#ifndef _WIN32
    // The link into outside must be removed as a link, not emptied through.
    fs::create_symlink(outside.path(), setup / "link");
    fs::permissions(setup / "sub", fs::perms::owner_write, fs::perm_options::remove);
#endif

    EXPECT_TRUE(deleteDirectoryTree(setup));
    EXPECT_FALSE(std::filesystem::exists(setup));
    EXPECT_EQ(readFile(outside / "keep.txt"), "mine");
    // A tree that does not exist reports false.
    EXPECT_FALSE(deleteDirectoryTree(dir / "missing"));
}

// Read by a name that no narrow code page holds whole, as C libraries get the archive.
TEST(Files, InputFileReadsByTheWideNameAndSeeks) {
    TempDir dir;
    namespace fs = std::filesystem;
    const fs::path folder = dir.path() / fs::path(u8"Yönetici Ğüşİı");
    const fs::path file = folder / fs::path(u8"paket ç€.zip");
    // 70000 bytes is more than 65536, so the seek lands past a 64 KiB boundary. Storing i*7 cut to
    // a char makes each byte differ from its neighbours.
    std::string bytes(70000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    writeFile(file, bytes);

    std::string why;
    const auto in = InputFile::open(file, &why);
    ASSERT_TRUE(in) << why;
    EXPECT_EQ(in->size(), static_cast<std::int64_t>(bytes.size()));
    std::string got(bytes.size() + 10, '\0');
    // The request is 10 bytes more than the file holds, and the returned count is what was
    // actually read.
    EXPECT_EQ(in->read(got.data(), got.size()), static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(got.substr(0, bytes.size()), bytes);
    EXPECT_EQ(in->read(got.data(), 1), 0) << "at the end";
    ASSERT_TRUE(in->seek(65536));
    EXPECT_EQ(in->read(got.data(), 3), 3);
    EXPECT_EQ(got.substr(0, 3), bytes.substr(65536, 3));
    // 65536 plus the 3 bytes read gives 65539.
    EXPECT_EQ(in->position(), 65539);
    // A negative offset is refused.
    EXPECT_FALSE(in->seek(-1));

    // A missing file and a folder are both refused, each with a message.
    for (const fs::path& refused : {folder / "missing.zip", folder}) {
        why.clear();
        EXPECT_FALSE(InputFile::open(refused, &why));
        EXPECT_FALSE(why.empty());
    }
}

TEST(Files, CopyFolderIntoParentReplacesSameNamedFiles) {
    TempDir dir;
    const auto oldFolder = dir / "old/Qorvel7/Stok";
    writeFile(oldFolder / "data.fdb", "old data");
    writeFile(oldFolder / "ayar.ini", "old settings");
    writeFile(oldFolder / "raporlar/r1.fr3", "report");
    const auto newFolder = dir / "new/Qorvel8/Stok";
    writeFile(newFolder / "ayar.ini", "new settings");
    writeFile(newFolder / "program.exe", "program");

    // copyFolderInto copies the source as parent/<source name>, merging into any folder already
    // there. Files of the same name take the source's content, files only in the target stay, and
    // subfolders come along.
    ASSERT_TRUE(copyFolderInto(oldFolder, newFolder.parent_path()));
    EXPECT_EQ(readFile(newFolder / "data.fdb"), "old data");
    EXPECT_EQ(readFile(newFolder / "ayar.ini"), "old settings");
    EXPECT_EQ(readFile(newFolder / "raporlar/r1.fr3"), "report");
    EXPECT_EQ(readFile(newFolder / "program.exe"), "program");
    EXPECT_EQ(readFile(oldFolder / "data.fdb"), "old data") << "the source stays";

    // A trailing delimiter on the source names the same folder.
    writeFile(oldFolder / "extra.txt", "e");
    // With "Stok/" the name is still Stok, so extra.txt lands in the same target folder.
    ASSERT_TRUE(copyFolderInto(oldFolder.string() + "/", newFolder.parent_path()));
    EXPECT_TRUE(fileExists(newFolder / "extra.txt"));
}

// A link in the earlier generation's folder is copied as a link or not at all, never as the
// content of the file outside that it points to.
TEST(Files, CopyFolderKeepsALinkToAFileOutsideALink) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need rights a test does not have on Windows";
#else
    namespace fs = std::filesystem;
    TempDir dir, outside;
    writeFile(outside / "secret.txt", "not ours");
    const auto oldFolder = dir / "old/Qorvel7/Stok";
    writeFile(oldFolder / "data.fdb", "old data");
    fs::create_symlink(outside / "secret.txt", oldFolder / "link.txt");
    const auto newFolder = dir / "new/Qorvel8/Stok";
    fs::create_directories(newFolder);
    ASSERT_TRUE(copyFolderInto(oldFolder, newFolder.parent_path()));
    EXPECT_EQ(readFile(newFolder / "data.fdb"), "old data");
    // symlink_status looks at link.txt itself; either a copied link or nothing at all passes.
    const fs::file_status copied = fs::symlink_status(newFolder / "link.txt");
    EXPECT_TRUE(fs::is_symlink(copied) || !fs::exists(copied));
    EXPECT_FALSE(fs::is_regular_file(copied));
#endif
}

// Folders of ours are real folders: whatever else stands under the name goes as a name; the
// log is appended to a file of its own, never through a link.
TEST(Files, OwnFolderAndAppendNeverFollowALink) {
    namespace fs = std::filesystem;
    TempDir dir, outside;
    writeFile(outside / "keep.txt", "mine");
    // makeOwnFolder keeps an existing folder and what it holds, and replaces a file under the name
    // with an empty folder.
    EXPECT_TRUE(makeOwnFolder(dir / "made"));
    EXPECT_TRUE(makeOwnFolder(dir / "made")) << "an existing folder stays";
    writeFile(dir / "made/inside.txt", "x");
    EXPECT_TRUE(makeOwnFolder(dir / "made"));
    EXPECT_EQ(readFile(dir / "made/inside.txt"), "x");
    writeFile(dir / "file", "a file under the folder's name");
    EXPECT_TRUE(makeOwnFolder(dir / "file"));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir / "file")));

    EXPECT_TRUE(appendToFile(dir / "made/log", "one\n"));
    EXPECT_TRUE(appendToFile(dir / "made/log", "two\n"));
    EXPECT_EQ(readFile(dir / "made/log"), "one\ntwo\n");
#ifndef _WIN32
    fs::create_symlink(outside.path(), dir / "linked");
    // The link is replaced by a real folder, without anything being written into outside.
    EXPECT_TRUE(makeOwnFolder(dir / "linked"));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir / "linked")));
    fs::create_symlink(outside / "keep.txt", dir / "made/linked.log");
    // Appending through a link is refused.
    EXPECT_FALSE(appendToFile(dir / "made/linked.log", "theirs"));
#endif
    EXPECT_EQ(readFile(outside / "keep.txt"), "mine");
    // outside must still hold only keep.txt, proving nothing was created through the link.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside.path()), fs::directory_iterator()), 1);
}

TEST(Files, InsideFolderResolvesDotDotAndLinks) {
    TempDir dir, outside;
    std::filesystem::create_directories(dir / "data/sub");
    const struct {
        std::filesystem::path path;
        bool inside;
    } cases[] = {
        {dir / "data", true},
        {dir / "data/sub/file.zip", true},
        {dir / "data/missing/later.txt", true},
        {dir / "data/sub/../../other", false},
        {dir / "data-other/x", false},
        {outside.path(), false},
    };
    // The folder itself and paths not yet created count as inside. ".." is resolved, and
    // "data-other" is not inside "data" even though its name starts the same.
    for (const auto& c : cases)
        EXPECT_EQ(isInsideFolder(c.path, dir / "data"), c.inside) << c.path;
#ifndef _WIN32
    std::filesystem::create_symlink(outside.path(), dir / "data/link");
    // The link leads outside, so a path through it is not inside; links are resolved before
    // comparing.
    EXPECT_FALSE(isInsideFolder(dir / "data/link/x", dir / "data"));
#endif
}

TEST(Files, CopyFolderRefusesMissingSourceAndItself) {
    TempDir dir;
    EXPECT_FALSE(copyFolderInto(dir / "missing", dir / "target"));
    writeFile(dir / "a/f.txt", "f");
    // Copying a folder into its own subfolder is refused, and the check below shows no nested copy
    // was made.
    EXPECT_FALSE(copyFolderInto(dir / "a", dir / "a/inner"));
    EXPECT_FALSE(std::filesystem::exists(dir / "a/inner/a/inner"));
}

TEST(CodePage, DecodesAndEncodesTheAnsiPage) {
    unsetEnv("QORVEL_ANSI_CODEPAGE");
    // Uses unsetEnv so the system's page decides. The expected bytes below belong to page 1254
    // only.
    if (ansiCodePage() != 1254u)
        GTEST_SKIP() << "the Turkish cases need code page 1254, this system has " << ansiCodePage();
    const struct {
        std::string ansi;
        std::string utf8;
    } cases[] = {
        {"Stok", "Stok"},
        {"\xDD\xFE\xF0\xFD\xDE\xD0\xFC\xF6\xE7", "İşğıŞĞüöç"},
        {"\x80", "€"},
        {"\x81\x8D", "\xC2\x81\xC2\x8D"},  // undefined bytes keep their value
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeAnsi(c.ansi), c.utf8);
        EXPECT_EQ(encodeAnsi(c.utf8), c.ansi);
    }
    // Each character the page cannot hold, and each invalid UTF-8 byte, becomes one '?'.
    EXPECT_EQ(encodeAnsi("日本"), "??");
    EXPECT_EQ(encodeAnsi("bad\xFF"), "bad?");
}

TEST(Files, AnsiTextFileHasNoMarkAndReplacesTheOld) {
    unsetEnv("QORVEL_ANSI_CODEPAGE");
    if (ansiCodePage() != 1254u)
        GTEST_SKIP() << "needs code page 1254, this system has " << ansiCodePage();
    TempDir dir;
    const auto file = dir / "upgraded.txt";
    writeFile(file, "a much longer earlier content");
    // The text is written in page 1254 with no byte-order mark, and it replaces the longer old
    // content entirely.
    ASSERT_TRUE(writeAnsiTextFile(file, "Bu program upgrade edilmiştir."));
    EXPECT_EQ(readFile(file), "Bu program upgrade edilmi\xFEtir.");
    // Fails when the parent folder is missing and does not create it.
    EXPECT_FALSE(writeAnsiTextFile(dir / "missing/x.txt", "x"));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

}  // namespace
