/*
 * Tests the extraction of .exe entries from a zip into one flat folder. The checks cover which
 * names are taken and under what name they land, exact content, the first of equal names winning,
 * files already present being kept, and the folder being left empty after damage, a wrong declared
 * size, too many entries, a stop from the pump or a failed write. Archives are built with libzip
 * by makeZip, sometimes patched afterwards by declareSize or by cutting bytes, and then handed to
 * ExtractExeEntries. Every case checks both the returned result and the files on disk, including
 * the folders above the output folder.
 */
#include "platform/ZipExtract.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zip.h>

#include <QString>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/PathString.h"
#include "support/TempDir.h"

using qorvel::ExtractExeEntries;
using qorvel::test::readFile;
using qorvel::test::TempDir;
using qorvel::test::writeFile;
namespace fs = std::filesystem;
using qorvel::test::Q;

namespace {

// One archive member as makeZip writes it. The name goes in raw; data is the content or, for a
// link, the link's target.
struct Entry {
    std::string name;
    std::string data;
    bool link = false;     // stored as a Unix symbolic link whose target is `data`
    bool deflate = false;  // compressed rather than stored
};

// Writes a zip with the entries as given (names byte for byte), stored uncompressed so
// that a test can damage the data at a known place.
void makeZip(const fs::path& file, const std::vector<Entry>& entries) {
    if (entries.empty()) {  // libzip writes no file for an empty archive: the end record alone
        // A 4-byte signature and 18 zero bytes form the 22-byte end record of an archive with no
        // entries.
        writeFile(file, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
        return;
    }
    int err = 0;
    // ZIP_TRUNCATE replaces the archive that an earlier case left at the same path.
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr) << err;
    for (const Entry& e : entries) {
        // With freep 0, libzip does not own the buffer, so e.data must live until zip_close. It
        // does, because the caller holds entries for the whole call.
        zip_source_t* src = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
        ASSERT_NE(src, nullptr);
        // ZIP_FL_ENC_RAW stores the name bytes as given, so backslashes, drive letters and dot
        // names reach the extractor unchanged.
        const zip_int64_t index = zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_RAW);
        ASSERT_GE(index, 0) << e.name << ": " << zip_strerror(z);
        zip_set_file_compression(z, static_cast<zip_uint64_t>(index),
                                 e.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        if (e.link) {
            // The Unix mode sits in the high 16 bits of the external attributes; S_IFLNK there
            // marks the entry as a symbolic link.
            zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             (S_IFLNK | 0777u) << 16);
        }
    }
    // zip_close is where libzip writes the archive, so write errors surface here.
    ASSERT_EQ(zip_close(z), 0) << zip_strerror(z);
}

// Lists only the direct children, so anything put in a subfolder shows up as that folder's name.
std::set<std::string> filesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// Rewrites the uncompressed size that the only entry declares, in its local header and in the
// central directory alike, so that the two still agree.
void declareSize(const fs::path& zip, std::uint32_t size) {
    std::string bytes = readFile(zip);
    const struct {
        std::string signature;
        size_t offset;
    } places[] = {{std::string("PK\x03\x04", 4), 22}, {std::string("PK\x01\x02", 4), 24}};
    for (const auto& place : places) {
        const size_t at = bytes.find(place.signature);
        ASSERT_NE(at, std::string::npos);
        for (size_t i = 0; i < 4; ++i)
            bytes[at + place.offset + i] = static_cast<char>((size >> (8 * i)) & 0xff);
    }
    writeFile(zip, bytes);
}

class ZipExtractTest : public ::testing::Test {
protected:
    // out() lies three levels deep, so a test can see that nothing was written into the folders
    // above it.
    void SetUp() override { fs::create_directories(out()); }
    // A name no narrow code page holds whole: the archive is opened by its wide name.
    fs::path zipFile() const { return dir_ / "İndirilen paket ğüşı.zip"; }
    fs::path out() const { return dir_ / "a" / "b" / "setup"; }
    // Uses the default options: no entry bound and no pump.
    qorvel::ZipExtraction extract() { return ExtractExeEntries(Q(zipFile()), Q(out())); }
    TempDir dir_;
};

// Which entries land in the folder and under which name. Nothing may appear outside it.
TEST_F(ZipExtractTest, EntryNamesTable) {
    // Examples traced: a\..\..\x.exe keeps only its last part, x.exe; C:e.exe has no separator
    // after the drive and is skipped; of three names differing only in case, only the first is
    // written.
    const struct {
        const char* name;
        std::vector<Entry> entries;
        std::set<std::string> files;
    } cases[] = {
        {"plain", {{"setup.exe", "S"}}, {"setup.exe"}},
        {"case of the extension ignored",
         {{"SETUP.EXE", "S"}, {"b.Exe", "B"}},
         {"SETUP.EXE", "b.Exe"}},
        {"folders not recreated",
         {{"dir/sub/setup.exe", "S"}, {"dir\\w.exe", "W"}},
         {"setup.exe", "w.exe"}},
        {"other files ignored", {{"readme.txt", "R"}, {"a.exe.txt", "A"}, {"dir/", ""}}, {}},
        {"parent climb", {{"../x.exe", "X"}}, {"x.exe"}},
        {"backslash climb", {{"a\\..\\..\\x.exe", "X"}}, {"x.exe"}},
        {"absolute posix name", {{"/tmp/abs.exe", "X"}}, {"abs.exe"}},
        {"absolute drive name", {{"C:\\Windows\\d.exe", "X"}}, {"d.exe"}},
        {"drive-relative name skipped", {{"C:e.exe", "X"}}, {}},
        {"dot names skipped", {{"x/..", "X"}, {"x/.", "X"}, {"x.exe/", ""}}, {}},
        {"link never created", {{"evil.exe", "/etc/passwd", true}, {"ok.exe", "K"}}, {"ok.exe"}},
        {"first of two equal names wins", {{"a/x.exe", "first"}, {"b/x.exe", "second"}}, {"x.exe"}},
        {"names differing in case are one name, as on Windows",
         {{"QZG8SETUP.EXE", "first"}, {"b/qzg8setup.exe", "second"}, {"Qzg8Setup.Exe", "third"}},
         {"QZG8SETUP.EXE"}},
        {"no matching entry is no error", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing from a down makes each case start with no files or folders left by the one
        // before.
        fs::remove_all(dir_ / "a");
        fs::create_directories(out());
        makeZip(zipFile(), c.entries);
        const auto r = extract();
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(filesIn(out()), c.files);
        // Only the chain a/b/setup may exist, so a name that climbs with .. has ended up inside
        // setup rather than above it.
        EXPECT_EQ(filesIn(dir_ / "a"), std::set<std::string>{"b"});
        EXPECT_EQ(filesIn(dir_ / "a" / "b"), std::set<std::string>{"setup"});
        // r.files counts exactly the files written, neither more nor fewer than are on disk.
        EXPECT_EQ(static_cast<size_t>(r.files.size()), c.files.size());
    }
    // Allows a file already at that path, provided the extraction did not write the X entry there.
    EXPECT_FALSE(fs::exists("/tmp/abs.exe") && readFile("/tmp/abs.exe") == "X");
}

TEST_F(ZipExtractTest, ContentIsExactAndFirstEntryWins) {
    // 3 MiB plus 17 bytes, an odd length, so the last read of the entry is partial for any
    // power-of-two buffer.
    std::string big(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 31 + 7);
    // The two SETUP entries are deflated, and the first one, upper, must win over lower.
    makeZip(zipFile(), {{"big.exe", big},
                        {"a/x.exe", "first"},
                        {"b/x.exe", "second"},
                        {"SETUP.EXE", "upper", false, true},
                        {"setup.exe", "lower", false, true}});
    const auto r = extract();
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(readFile(out() / "big.exe"), big);
    EXPECT_EQ(readFile(out() / "x.exe"), "first");
    EXPECT_EQ(readFile(out() / "SETUP.EXE"), "upper");
    // Full paths in archive order, leaving out the entries lost to an earlier equal name.
    EXPECT_EQ(r.files,
              (QStringList{Q(out() / "big.exe"), Q(out() / "x.exe"), Q(out() / "SETUP.EXE")}));
}

// A file there before is kept, also when its name differs from the entry's only in case.
TEST_F(ZipExtractTest, ExistingFileIsKept) {
    for (const char* existing : {"setup.exe", "SETUP.exe"}) {
        SCOPED_TRACE(existing);
        fs::remove_all(out());
        fs::create_directories(out());
        writeFile(out() / existing, "old");
        makeZip(zipFile(), {{"setup.exe", "new"}});
        const auto r = extract();
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(filesIn(out()), std::set<std::string>{existing});
        EXPECT_EQ(readFile(out() / existing), "old");
        // A kept file is not reported as extracted.
        EXPECT_TRUE(r.files.isEmpty());
    }
}

// Damaged archives end in an error and leave nothing behind: neither the entry being
// written nor the one finished before it.
TEST_F(ZipExtractTest, DamageTable) {
    // setup.exe is stored after first.exe, so first.exe is complete on disk before the damage is
    // reached.
    const std::string payload(200000, 'P');
    const struct {
        const char* name;
        void (*damage)(const fs::path& zip, const std::string& payload);
    } cases[] = {
        {"cut in the middle",
         [](const fs::path& zip, const std::string&) {
             fs::resize_file(zip, fs::file_size(zip) / 2);
         }},
        {"cut before the end record",
         [](const fs::path& zip, const std::string&) {
             // Taking 10 bytes off cuts into the 22-byte end record of the archive.
             fs::resize_file(zip, fs::file_size(zip) - 10);
         }},
        {"bad CRC",
         [](const fs::path& zip, const std::string& body) {
             std::string bytes = readFile(zip);
             // Finds the start of the stored payload. Changing its byte 1000 keeps the sizes valid
             // and breaks only the CRC.
             const auto at = bytes.find(body.substr(0, 64));
             ASSERT_NE(at, std::string::npos);
             bytes[at + 1000] = 'Q';
             writeFile(zip, bytes);
         }},
        {"not a zip at all",
         [](const fs::path& zip, const std::string&) { writeFile(zip, "<html>404</html>"); }},
        {"missing file", [](const fs::path& zip, const std::string&) { fs::remove(zip); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out());
        fs::create_directories(out());
        makeZip(zipFile(), {{"first.exe", "F"}, {"setup.exe", payload}});
        c.damage(zipFile(), payload);
        const auto r = extract();
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.isEmpty());
        // first.exe must be gone as well, although it was written whole before the error.
        EXPECT_EQ(filesIn(out()), std::set<std::string>{});
    }
}

// The size an entry declares must be the size of its content, whatever its checksum says.
TEST_F(ZipExtractTest, DeclaredSizeTable) {
    // 3202 bytes cycling through a to g; only the size fields are patched, never the CRC.
    std::string content(3202, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>('a' + i % 7);
    const struct {
        const char* name;
        bool deflate;
        std::uint32_t declared;
        bool ok;
    } cases[] = {
        {"deflated, declares 50", true, 50, false},
        {"deflated, declares more", true, 5000, false},
        {"deflated, declares none", true, 0, false},
        {"stored, declares 50", false, 50, false},
        {"deflated, declares its size", true, 3202, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out());
        fs::create_directories(out());
        makeZip(zipFile(), {{"setup.exe", content, false, c.deflate}});
        // Both headers are rewritten so they agree with each other, leaving only the content to
        // disagree with the declared size.
        declareSize(zipFile(), c.declared);
        const auto r = extract();
        EXPECT_EQ(r.ok, c.ok) << r.error.toStdString();
        EXPECT_EQ(filesIn(out()),
                  c.ok ? std::set<std::string>{"setup.exe"} : std::set<std::string>{});
    }
}

// An archive with more entries than any setup package is refused before anything is written.
TEST_F(ZipExtractTest, EntryBound) {
    const std::vector<Entry> three = {{"a.exe", "A"}, {"b.txt", "B"}, {"c.exe", "C"}};
    for (size_t extra : {0, 1}) {
        SCOPED_TRACE(extra);
        fs::remove_all(out());
        fs::create_directories(out());
        std::vector<Entry> entries = three;
        if (extra)
            entries.push_back({"d.txt", "D"});
        makeZip(zipFile(), entries);
        // The bound counts all entries, not only .exe ones: three entries pass and two files are
        // written, while four are refused with nothing written.
        const auto r = ExtractExeEntries(Q(zipFile()), Q(out()), {.maxEntries = 3});
        EXPECT_EQ(r.ok, extra == 0) << r.error.toStdString();
        EXPECT_EQ(filesIn(out()).size(), extra == 0 ? 2u : 0u);
    }
}

// A stop from the pump takes back every file written, also when it comes at the last pump.
TEST_F(ZipExtractTest, PumpSayingStopTakesEverythingBack) {
    // An interval of 0 pumps at every step and stops once any file exists. With 20 ms, a stop on
    // the second call or on the first must still undo every file.
    const struct {
        const char* name;
        std::chrono::milliseconds interval;
        bool (*stop)(const fs::path& out, int calls);
        int minCalls;
    } cases[] = {
        {"once a file is written, pumped at every step", std::chrono::milliseconds(0),
         [](const fs::path& out, int) { return !filesIn(out).empty(); }, 3},
        {"at the last pump", std::chrono::milliseconds(20),
         [](const fs::path&, int calls) { return calls >= 2; }, 2},
        {"at the first pump", std::chrono::milliseconds(20),
         [](const fs::path&, int) { return true; }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out());
        fs::create_directories(out());
        makeZip(zipFile(), {{"a.exe", "A"}, {"b.exe", "B"}, {"c.exe", "C"}});
        int calls = 0;
        // The pump returns false to ask for a stop; calls counts how often it ran.
        const auto r = ExtractExeEntries(Q(zipFile()), Q(out()),
                                         {.pump =
                                              [&] {
                                                  ++calls;
                                                  return !c.stop(out(), calls);
                                              },
                                          .pumpInterval = c.interval});
        EXPECT_FALSE(r.ok);
        // stopped tells a requested stop apart from a failure.
        EXPECT_TRUE(r.stopped);
        EXPECT_TRUE(r.files.isEmpty());
        EXPECT_EQ(filesIn(out()), std::set<std::string>{});
        EXPECT_GE(calls, c.minCalls);
    }
}

// A full disk stands in as a file size limit: the third entry cannot be written, and the two
// finished before it go too.
TEST_F(ZipExtractTest, WriteFailureTakesBackTheFinishedEntries) {
    const std::string small(10000, 's');
    // a and b hold 10000 bytes each and fit under the limit; c holds 2 MiB and does not.
    makeZip(zipFile(), {{"a.exe", small}, {"b.exe", small}, {"c.exe", std::string(2 << 20, 'c')}});
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old;
    // Caps the size of any file the process writes at 1 MiB.
    limit.rlim_cur = 1 << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    // The limit and the handler are restored right after the call, before any check, so later
    // writes in this process are not capped.
    const auto r = extract();
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.stopped);
    // The error names the entry whose write failed.
    EXPECT_NE(r.error.indexOf("c.exe"), -1) << r.error.toStdString();
    EXPECT_EQ(filesIn(out()), std::set<std::string>{});
}

TEST(FileNameKey, ComparesAsWindowsDoes) {
    using qorvel::FileNameKey;
    EXPECT_EQ(FileNameKey("qzg8setup.exe"), FileNameKey("QZG8SETUP.EXE"));
    // Non-ASCII capitals fold to their lowercase letters one for one, as plain ASCII does.
    EXPECT_EQ(FileNameKey(QString::fromUtf8("şğüöç.exe")),
              FileNameKey(QString::fromUtf8("ŞĞÜÖÇ.EXE")));
    EXPECT_NE(FileNameKey("a.exe"), FileNameKey("b.exe"));
    // One unit at a time: no letter grows into two.
    EXPECT_EQ(FileNameKey(QString::fromUtf8("ß.exe")).size(), 5);
}

}  // namespace
