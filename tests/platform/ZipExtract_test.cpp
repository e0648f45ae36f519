#include "platform/ZipExtract.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <QString>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/TempDir.h"

using qorvel::ExtractExeEntries;
using qorvel::test::readFile;
using qorvel::test::TempDir;
using qorvel::test::writeFile;
namespace fs = std::filesystem;

namespace {

struct Entry {
    std::string name;
    std::string data;
    bool link = false;  // stored as a Unix symbolic link whose target is `data`
};

// Writes a zip with the entries as given (names byte for byte), stored uncompressed so
// that a test can damage the data at a known place.
void makeZip(const fs::path& file, const std::vector<Entry>& entries) {
    if (entries.empty()) {  // libzip writes no file for an empty archive: the end record alone
        writeFile(file, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
        return;
    }
    int err = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr) << err;
    for (const Entry& e : entries) {
        zip_source_t* src = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
        ASSERT_NE(src, nullptr);
        const zip_int64_t index = zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_RAW);
        ASSERT_GE(index, 0) << e.name << ": " << zip_strerror(z);
        zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        if (e.link) {
            zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             (S_IFLNK | 0777u) << 16);
        }
    }
    ASSERT_EQ(zip_close(z), 0) << zip_strerror(z);
}

std::set<std::string> filesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

QString Q(const fs::path& p) {
    return QString::fromStdString(p.string());
}

class ZipExtractTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(out()); }
    fs::path zipFile() const { return dir_ / "temp.zip"; }
    fs::path out() const { return dir_ / "a" / "b" / "setup"; }
    qorvel::ZipExtraction extract() { return ExtractExeEntries(Q(zipFile()), Q(out())); }
    TempDir dir_;
};

// Which entries land in the folder and under which name. Nothing may appear outside it.
TEST_F(ZipExtractTest, EntryNamesTable) {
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
        {"no matching entry is no error", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_ / "a");
        fs::create_directories(out());
        makeZip(zipFile(), c.entries);
        const auto r = extract();
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(filesIn(out()), c.files);
        EXPECT_EQ(filesIn(dir_ / "a"), std::set<std::string>{"b"});
        EXPECT_EQ(filesIn(dir_ / "a" / "b"), std::set<std::string>{"setup"});
        EXPECT_EQ(static_cast<size_t>(r.files.size()), c.files.size());
    }
    EXPECT_FALSE(fs::exists("/tmp/abs.exe") && readFile("/tmp/abs.exe") == "X");
}

TEST_F(ZipExtractTest, ContentIsExactAndFirstEntryWins) {
    std::string big(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 31 + 7);
    makeZip(zipFile(), {{"big.exe", big}, {"a/x.exe", "first"}, {"b/x.exe", "second"}});
    const auto r = extract();
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(readFile(out() / "big.exe"), big);
    EXPECT_EQ(readFile(out() / "x.exe"), "first");
}

TEST_F(ZipExtractTest, ExistingFileIsKept) {
    writeFile(out() / "setup.exe", "old");
    makeZip(zipFile(), {{"setup.exe", "new"}});
    const auto r = extract();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(readFile(out() / "setup.exe"), "old");
    EXPECT_TRUE(r.files.isEmpty());
}

// Damaged archives end in an error and leave no partial file behind.
TEST_F(ZipExtractTest, DamageTable) {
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
             fs::resize_file(zip, fs::file_size(zip) - 10);
         }},
        {"bad CRC",
         [](const fs::path& zip, const std::string& body) {
             std::string bytes = readFile(zip);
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
        makeZip(zipFile(), {{"setup.exe", payload}});
        c.damage(zipFile(), payload);
        const auto r = extract();
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_EQ(filesIn(out()), std::set<std::string>{});
    }
}

TEST_F(ZipExtractTest, TenThousandEntriesWithThePumpBetweenThem) {
    std::vector<Entry> entries;
    for (int i = 0; i < 10000; ++i)
        entries.push_back({"d/" + std::to_string(i) + (i % 1000 == 0 ? ".exe" : ".dat"), "x"});
    makeZip(zipFile(), entries);
    int pumps = 0;
    const auto r = ExtractExeEntries(Q(zipFile()), Q(out()), [&] {
        ++pumps;
        return true;
    });
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(filesIn(out()).size(), 10u);
    EXPECT_GE(pumps, 10000);
}

TEST_F(ZipExtractTest, PumpSayingStopEndsTheExtraction) {
    makeZip(zipFile(), {{"a.exe", "A"}, {"b.exe", "B"}, {"c.exe", "C"}});
    int pumps = 0;
    const auto r = ExtractExeEntries(Q(zipFile()), Q(out()), [&] { return ++pumps < 2; });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(filesIn(out()), std::set<std::string>{"a.exe"});
}

}  // namespace
