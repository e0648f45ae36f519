/*
 * Tests TZtStorage, which holds named values in a TStoredValues collection and keeps them in the
 * [ZtStored] section of an INI-style settings file. configureInstaller adds four defaults,
 * SetFileName reads the file over them, GetValue and SetValue work in memory, and SaveValues reads
 * the file again and writes it back with the store's values while keeping other sections and keys.
 * The tests cover fixture files, round trips through a second store, named saves, inactive stores,
 * scrambled values, line breaks inside values, unreadable and unwritable paths, a full disk in a
 * child process, and IniDocument parsing.
 */
#include "ztlib/ZtStorage.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QString>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "BuildConfig.h"
#include "support/PathString.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using qorvel::test::Q;
using qorvel::test::readFile;
using qorvel::test::TempDir;
using qorvel::test::writeFile;

// Saved files begin with the UTF-8 byte-order mark, so expected files add it in front of the text.
const std::string Bom = "\xEF\xBB\xBF";

// The installer's configuration of its store, in design order.
void configureInstaller(TZtStorage& s) {
    // The order of these calls is the order in which a new file lists the values.
    s.StoredValues().Add("INSTALLTYPE", "-1");
    s.StoredValues().Add("KPGUNCELLEMEPORT", "3056");
    s.StoredValues().Add("KPIP", "192.168.0.1");
    s.StoredValues().Add("SURUCU", "C");
    EXPECT_TRUE(s.Loaded());  // no file name yet: reads nothing
}

// A snapshot of the four installer values as strings, so a whole load can be compared in one
// check.
std::map<std::string, std::string> values(const TZtStorage& s) {
    std::map<std::string, std::string> m;
    for (const char* name : {"INSTALLTYPE", "KPGUNCELLEMEPORT", "KPIP", "SURUCU"}) {
        m[name] = s.GetValue(name).toString().toStdString();
    }
    return m;
}

struct FileCase {
    const char* name;
    const char* fixture;  // folder in tests/data holding settings.ini; nullptr: no file
    // The four values expected right after SetFileName has read the fixture over the defaults.
    std::map<std::string, std::string> loaded;
    std::string saved;  // the whole file after SaveValues, without the byte-order mark
};
void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

class ZtStorageFileTest : public ::testing::TestWithParam<FileCase> {};

// Load the fixture over the defaults, then save unchanged: what is read, and what the file
// looks like afterwards.
TEST_P(ZtStorageFileTest, LoadsThenSaves) {
    const FileCase& c = GetParam();
    TempDir dir;
    const fs::path ini = dir / "settings.ini";
    // Without a fixture no file exists, so loading keeps the defaults and the save creates the
    // file.
    if (c.fixture != nullptr) {
        fs::copy_file(fs::path(QORVEL_TEST_DATA) / c.fixture / "settings.ini", ini);
    }
    TZtStorage store;
    configureInstaller(store);
    // SetFileName is the step that reads the file; a failure shows ErrorString.
    ASSERT_TRUE(store.SetFileName(Q(ini))) << store.ErrorString().toStdString();
    EXPECT_EQ(values(store), c.loaded);

    ASSERT_TRUE(store.SaveValues()) << store.ErrorString().toStdString();
    EXPECT_EQ(readFile(ini), Bom + c.saved);
}

// Mirrors configureInstaller, so that expectations only state what a fixture changes.
const std::map<std::string, std::string> Defaults = {
    {"INSTALLTYPE", "-1"}, {"KPGUNCELLEMEPORT", "3056"}, {"KPIP", "192.168.0.1"}, {"SURUCU", "C"}};

// Takes the map by value, so Defaults itself is never changed.
std::map<std::string, std::string> with(std::map<std::string, std::string> m,
                                        const std::map<std::string, std::string>& changes) {
    for (const auto& [k, v] : changes) {
        m[k] = v;
    }
    return m;
}

// In the saved files, keys found in the file come first in file order and values the file lacked
// follow in design order. Sections keep their place and the spelling of their header, and every
// section ends with a blank line. With a repeated key, the first line carries the stored value and
// the later line stays as it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZtStorageFileTest,
    ::testing::Values(
        FileCase{"no_file_gives_defaults_and_new_file_in_design_order", nullptr, Defaults,
                 "[ZtStored]\r\nINSTALLTYPE=-1\r\nKPGUNCELLEMEPORT=3056\r\nKPIP=192.168.0.1\r\n"
                 "SURUCU=C\r\n\r\n"},
        FileCase{"only_kpip_loaded_others_appended", "settings-only-kpip",
                 with(Defaults, {{"KPIP", "10.1.1.20"}}),
                 "[ZtStored]\r\nKPIP=10.1.1.20\r\nINSTALLTYPE=-1\r\nKPGUNCELLEMEPORT=3056\r\n"
                 "SURUCU=C\r\n\r\n"},
        FileCase{"lower_case_name_and_blanks", "settings-lowercase-key-blanks",
                 with(Defaults, {{"KPIP", "10.0.0.7"}}),
                 "[ZtStored]\r\nKPIP=10.0.0.7\r\nINSTALLTYPE=-1\r\nKPGUNCELLEMEPORT=3056\r\n"
                 "SURUCU=C\r\n\r\n"},
        FileCase{"two_equals_split_at_first", "settings-two-equals",
                 with(Defaults, {{"KPIP", "a=b"}}),
                 "[ZtStored]\r\nKPIP=a=b\r\nINSTALLTYPE=-1\r\nKPGUNCELLEMEPORT=3056\r\n"
                 "SURUCU=C\r\n\r\n"},
        FileCase{"other_section_kept_comments_and_stray_lines_dropped",
                 "settings-other-section-and-comments", with(Defaults, {{"SURUCU", "D"}}),
                 "[Server]\r\nWebAddress=http://127.0.0.1:8080/\r\nHomePage=127.0.0.1\r\n\r\n"
                 "[ZtStored]\r\nSURUCU=D\r\nOTHER=keep me\r\nno equals here\r\nINSTALLTYPE=-1\r\n"
                 "KPGUNCELLEMEPORT=3056\r\nKPIP=192.168.0.1\r\n\r\n"},
        FileCase{"with_byte_order_mark", "settings-with-bom",
                 with(Defaults, {{"INSTALLTYPE", "2"}, {"SURUCU", "E"}}),
                 "[ZtStored]\r\nINSTALLTYPE=2\r\nSURUCU=E\r\nKPGUNCELLEMEPORT=3056\r\n"
                 "KPIP=192.168.0.1\r\n\r\n"},
        FileCase{"without_byte_order_mark", "settings-without-bom",
                 with(Defaults, {{"INSTALLTYPE", "2"}, {"SURUCU", "E"}}),
                 "[ZtStored]\r\nINSTALLTYPE=2\r\nSURUCU=E\r\nKPGUNCELLEMEPORT=3056\r\n"
                 "KPIP=192.168.0.1\r\n\r\n"},
        FileCase{"lf_line_ends_and_section_case", "settings-lf-line-ends",
                 with(Defaults, {{"INSTALLTYPE", "3"}, {"KPGUNCELLEMEPORT", "4000"}}),
                 "[ztstored]\r\nINSTALLTYPE=3\r\nKPGUNCELLEMEPORT=4000\r\nKPIP=192.168.0.1\r\n"
                 "SURUCU=C\r\n\r\n"},
        FileCase{"first_key_wins_repeated_section_merged", "settings-repeated-key-and-section",
                 with(Defaults, {{"KPIP", "first"}, {"SURUCU", "F"}}),
                 "[ZtStored]\r\nKPIP=first\r\nKPIP=second\r\nSURUCU=F\r\nINSTALLTYPE=-1\r\n"
                 "KPGUNCELLEMEPORT=3056\r\n\r\n[Other]\r\nA=1\r\n\r\n"},
        FileCase{"utf8_value", "settings-turkish-value", with(Defaults, {{"KPIP", "sunucu-İşçi"}}),
                 "[ZtStored]\r\nKPIP=sunucu-İşçi\r\nINSTALLTYPE=-1\r\nKPGUNCELLEMEPORT=3056\r\n"
                 "SURUCU=C\r\n\r\n"}),
    [](const ::testing::TestParamInfo<FileCase>& p) { return std::string(p.param.name); });

class ZtStorageTest : public ::testing::Test {
protected:
    // Every fixture test starts from the installer's four defaults, without a file name.
    void SetUp() override { configureInstaller(store); }
    // Only a path: the file exists only if a test writes it.
    fs::path ini() const { return dir / "settings.ini"; }

    TempDir dir;
    TZtStorage store;
};

TEST_F(ZtStorageTest, InstallerRoundTripThroughSecondStore) {
    ASSERT_TRUE(store.SetFileName(Q(ini())));
    EXPECT_EQ(store.GetValue("INSTALLTYPE").toString(), "-1");
    store.SetValue("INSTALLTYPE", 2);  // an integer becomes its digits
    store.SetValue("surucu", "D");     // names match without regard to case
    EXPECT_EQ(store.GetValue("INSTALLTYPE").toString(), "2");
    ASSERT_TRUE(store.SaveValues());

    TZtStorage next;
    configureInstaller(next);
    ASSERT_TRUE(next.SetFileName(Q(ini())));
    EXPECT_EQ(values(next), with(Defaults, {{"INSTALLTYPE", "2"}, {"SURUCU", "D"}}));
}

// Reading an unknown name gives an empty value and adds nothing; setting it appends an entry at
// index 4, which IndexOf finds whatever the case, and the save writes it last.
TEST_F(ZtStorageTest, UnknownNameReadsEmptyAndIsAppendedWhenSet) {
    ASSERT_TRUE(store.SetFileName(Q(ini())));
    EXPECT_EQ(store.GetValue("YOK").toString(), "");
    EXPECT_EQ(store.StoredValues().Count(), 4);
    store.SetValue("YENI", "1");
    EXPECT_EQ(store.StoredValues().IndexOf("yeni"), 4);
    ASSERT_TRUE(store.SaveValues());
    EXPECT_EQ(readFile(ini()), Bom +
                                   "[ZtStored]\r\nINSTALLTYPE=-1\r\nKPGUNCELLEMEPORT=3056\r\n"
                                   "KPIP=192.168.0.1\r\nSURUCU=C\r\nYENI=1\r\n\r\n");
}

// The second save must read the file again: keys and sections written by someone else meanwhile
// stay, while the store's own keys take the values held in memory.
TEST_F(ZtStorageTest, SaveReadsTheFileAfreshSoOtherWritersKeepTheirKeys) {
    ASSERT_TRUE(store.SetFileName(Q(ini())));
    ASSERT_TRUE(store.SaveValues());
    writeFile(ini(), "[ZtStored]\r\nKPIP=1.2.3.4\r\nADDED=yes\r\n[Later]\r\nX=1\r\n");
    store.SetValue("SURUCU", "E");
    ASSERT_TRUE(store.SaveValues());
    const std::string saved = readFile(ini());
    EXPECT_NE(saved.find("ADDED=yes\r\n"), std::string::npos);
    EXPECT_NE(saved.find("[Later]\r\nX=1\r\n"), std::string::npos);
    // Memory wins over the file for the store's own keys.
    EXPECT_NE(saved.find("KPIP=192.168.0.1\r\n"), std::string::npos);
    EXPECT_NE(saved.find("SURUCU=E\r\n"), std::string::npos);
}

// Saving named values writes those alone: a default the file never held, or a value changed
// in memory but not named, stays out; the file's own lines and its byte-order mark stay.
TEST_F(ZtStorageTest, NamedSaveWritesOnlyTheNamedValues) {
    const struct {
        const char* name;
        QStringList names;
        std::string file;
    } cases[] = {
        {"one named, lower case",
         {"surucu"},
         Bom + "[ZtStored]\r\nKPIP=10.0.0.1\r\nSURUCU=E\r\n\r\n"},
        {"two named",
         {"SURUCU", "INSTALLTYPE"},
         Bom + "[ZtStored]\r\nKPIP=10.0.0.1\r\nINSTALLTYPE=2\r\nSURUCU=E\r\n\r\n"},
        {"none named", {}, "[ZtStored]\r\nKPIP=10.0.0.1\r\n"},
    };
    // The file is rewritten before each case, and a fresh store makes the same three changes. With
    // no names given, the file stays byte for byte as it was, without a byte-order mark.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(ini(), "[ZtStored]\r\nKPIP=10.0.0.1\r\n");
        TZtStorage named;
        configureInstaller(named);
        ASSERT_TRUE(named.SetFileName(Q(ini())));
        named.SetValue("INSTALLTYPE", 2);
        named.SetValue("SURUCU", "E");
        named.SetValue("KPGUNCELLEMEPORT", 4000);  // changed, never named
        ASSERT_TRUE(named.SaveValues(c.names)) << named.ErrorString().toStdString();
        EXPECT_EQ(readFile(ini()), c.file);
    }
}

// Passing the same name again does not reread the file, so "first" stays; RestoreValues reads it
// afresh and gets "second".
TEST_F(ZtStorageTest, SameFileNameDoesNotReadAgainButRestoreDoes) {
    writeFile(ini(), "[ZtStored]\r\nKPIP=first\r\n");
    ASSERT_TRUE(store.SetFileName(Q(ini())));
    writeFile(ini(), "[ZtStored]\r\nKPIP=second\r\n");
    ASSERT_TRUE(store.SetFileName(Q(ini())));
    EXPECT_EQ(store.GetValue("KPIP").toString(), "first");
    ASSERT_TRUE(store.RestoreValues());
    EXPECT_EQ(store.GetValue("KPIP").toString(), "second");
}

TEST_F(ZtStorageTest, InactiveStoreKeepsUsingTheImageAndItsFile) {
    // Without a file name nothing is read or written.
    EXPECT_TRUE(store.SaveValues());
    EXPECT_TRUE(QDir(Q(dir.path())).isEmpty());

    writeFile(ini(), "[ZtStored]\r\nKPIP=from file\r\n");
    ASSERT_TRUE(store.SetFileName(Q(ini())));
    // Once inactive, the store keeps the values and the file name it had; the later SetFileName
    // and the changed file are ignored.
    ASSERT_TRUE(store.SetActive(false));
    writeFile(ini(), "[ZtStored]\r\nKPIP=changed\r\nNEW=1\r\n");
    store.SetValue("SURUCU", "Z");
    ASSERT_TRUE(store.SetFileName(Q(dir / "other.ini")));  // not read while inactive
    EXPECT_EQ(store.GetValue("KPIP").toString(), "from file");
    ASSERT_TRUE(store.SaveValues());
    EXPECT_FALSE(fs::exists(dir / "other.ini"));
    // The earlier image went back to the file it came from; the file was not re-read.
    const std::string saved = readFile(ini());
    EXPECT_NE(saved.find("SURUCU=Z\r\n"), std::string::npos);
    EXPECT_EQ(saved.find("NEW=1"), std::string::npos);
}

TEST_F(ZtStorageTest, EncodedValueIsScrambledInFileAndClearForCallers) {
    // Add() with no arguments gives an empty entry whose name and Encode flag are set by hand.
    TStoredValue* secret = store.StoredValues().Add();
    secret->Name = "SIFRE";
    secret->Encode = true;
    store.SetValue("SIFRE", "abc");
    // With Encode set, Value holds the scrambled text, while GetValue gives callers the clear
    // text.
    EXPECT_EQ(secret->Value, TStoredValue::EnDeCrypt("abc"));
    EXPECT_EQ(secret->Value[0].unicode(), 0xFF9E);  // ~'a'
    EXPECT_EQ(store.GetValue("SIFRE").toString(), "abc");
    ASSERT_TRUE(store.SetFileName(Q(ini())));
    ASSERT_TRUE(store.SaveValues());
    EXPECT_NE(readFile(ini()).find("SIFRE=" + TStoredValue::EnDeCrypt("abc").toStdString()),
              std::string::npos);

    TZtStorage next;
    configureInstaller(next);
    // The third argument marks the value as scrambled, so it is unscrambled as it is read from the
    // file.
    next.StoredValues().Add("SIFRE", "", true);
    ASSERT_TRUE(next.SetFileName(Q(ini())));
    EXPECT_EQ(next.GetValue("SIFRE").toString(), "abc");

    // EnDeCrypt undoes itself and keeps the length, for the empty text, ASCII, Turkish letters, a
    // lone surrogate and U+FFFF alike.
    for (const QString& text : {QString(), QString("KPIP=1"), QString("İşçi ğüş"),
                                QString(QChar(0xD800)) + QChar(0xFFFF)}) {
        EXPECT_EQ(TStoredValue::EnDeCrypt(TStoredValue::EnDeCrypt(text)), text);
        EXPECT_EQ(TStoredValue::EnDeCrypt(text).size(), text.size());
    }
}

// The scrambled form of U+2000..U+27FF is a lone surrogate, which the UTF-8 file cannot hold:
// such a value is refused and the file left as it was, never written as another text.
TEST_F(ZtStorageTest, EncodedValueTheFileCannotHoldIsRefused) {
    const struct {
        const char* name;
        QString value;
        bool storable;
    } cases[] = {
        {"turkish letters", QStringLiteral(u"İşçi ğüş"), true},
        {"euro sign", QStringLiteral(u"S€CRET"), false},
        {"typographic quotes", QStringLiteral(u"‘x’"), false},
        {"scrambled to a surrogate pair", QString(QChar(0x2400)) + QChar(0x2018), true},
    };
    // "before" is saved first, so a refused save can be checked against a known file. Taking ~ as
    // the comment above does, the euro sign (U+20AC) becomes a lone low surrogate, so the save
    // fails. U+2400 and U+2018 become a high and then a low surrogate, which form a valid pair
    // that UTF-8 can hold.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TZtStorage secretStore;
        configureInstaller(secretStore);
        secretStore.StoredValues().Add("SIFRE", "", true);
        ASSERT_TRUE(secretStore.SetFileName(Q(ini())));
        secretStore.SetValue("SIFRE", "before");
        ASSERT_TRUE(secretStore.SaveValues());
        const std::string saved = readFile(ini());

        secretStore.SetValue("SIFRE", c.value);
        EXPECT_EQ(secretStore.SaveValues(), c.storable);
        TZtStorage next;
        configureInstaller(next);
        next.StoredValues().Add("SIFRE", "", true);
        ASSERT_TRUE(next.SetFileName(Q(ini())));
        if (c.storable) {
            EXPECT_EQ(next.GetValue("SIFRE").toString(), c.value);
        } else {
            EXPECT_NE(secretStore.ErrorString().indexOf("SIFRE"), -1)
                << secretStore.ErrorString().toStdString();
            // A refused save leaves the file byte for byte as it was, and the next store still
            // reads "before".
            EXPECT_EQ(readFile(ini()), saved) << "the file must stay as it was";
            EXPECT_EQ(next.GetValue("SIFRE").toString(), "before");
        }
    }
}

// The injected key is one the file does not hold, so the reader has no earlier line of it to
// prefer: only the guard keeps it out.
TEST_F(ZtStorageTest, LineBreakInValueCannotSplitTheFile) {
    // A store holding only KPIP, so INSTALLTYPE and SURUCU never appear as lines in the file.
    TZtStorage only;
    only.StoredValues().Add("KPIP", "192.168.0.1");
    ASSERT_TRUE(only.SetFileName(Q(ini())));
    only.SetValue("KPIP", "10.0.0.1\r\n[ZtStored]\r\nINSTALLTYPE=3\nSURUCU=D");
    ASSERT_TRUE(only.SaveValues());
    TZtStorage next;
    configureInstaller(next);
    ASSERT_TRUE(next.SetFileName(Q(ini())));
    EXPECT_EQ(next.GetValue("INSTALLTYPE").toString(), "-1");
    EXPECT_EQ(next.GetValue("SURUCU").toString(), "C");
    // Each CR and each LF in the value was written as a space, so the text stays on one line and
    // the defaults are untouched.
    EXPECT_EQ(next.GetValue("KPIP").toString(), "10.0.0.1  [ZtStored]  INSTALLTYPE=3 SURUCU=D");
}

// Insert clamps its index to the end, an unnamed item shows as "Item N", and lookups by name
// ignore case and return the first match, or nullptr and -1 for an unknown name.
TEST(StoredValuesTest, CollectionOperations) {
    TStoredValues values;
    values.Add("A", "1");
    values.Add("B", "2");
    TStoredValue* first = values.Insert(0);
    TStoredValue* last = values.Insert(99);  // clamped to the end
    EXPECT_EQ(first->Index(), 0);
    EXPECT_EQ(last->Index(), 3);
    EXPECT_EQ(first->DisplayName(), "Item 0");
    EXPECT_EQ(values.Items(1)->DisplayName(), "A");
    first->Name = "b";  // a repeated name: lookups take the first
    EXPECT_EQ(values.IndexOf("B"), 0);
    EXPECT_EQ(values.FindItem("B"), first);
    EXPECT_EQ(values.FindItem("none"), nullptr);
    EXPECT_EQ(values.IndexOf("none"), -1);
    values.Clear();
    EXPECT_EQ(values.Count(), 0);
}

// Files that cannot be read or written: the caller gets false and a reason, values stay.
TEST_F(ZtStorageTest, UnreadableOrUnwritablePathReportsError) {
    // A folder path fails to load, gives a reason, keeps the defaults, and cannot be saved over.
    fs::create_directories(dir / "a-folder");
    EXPECT_FALSE(store.SetFileName(Q(dir / "a-folder")));
    EXPECT_FALSE(store.ErrorString().isEmpty());
    EXPECT_EQ(values(store), Defaults);
    EXPECT_FALSE(store.SaveValues());

    // A missing folder reads as "no file yet" but cannot be written.
    EXPECT_TRUE(store.SetFileName(Q(dir / "missing" / "settings.ini")));
    EXPECT_FALSE(store.SaveValues());
    EXPECT_TRUE(store.ErrorString().contains("settings.ini")) << store.ErrorString().toStdString();
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

// Disk full while saving: a private mount namespace with a tiny tmpfs, filled up. Runs in a
// child process, which reports a failed check or a reason to skip through a pipe.
std::string saveOnFullDisk(const fs::path& mountPoint) {
    // Runs in the forked child: a private mount namespace keeps the tmpfs out of the parent's
    // view, and it goes away with the child.
    if (unshare(CLONE_NEWNS) != 0) {
        return std::string("skip: unshare(CLONE_NEWNS) refused: ") + std::strerror(errno);
    }
    // source and type are ignored for a propagation change; named for the sake of checkers
    if (mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0) {
        return std::string("skip: cannot make mounts private: ") + std::strerror(errno);
    }
    // 64 KiB is small enough to fill quickly, block by block and then byte by byte.
    if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) {
        return std::string("skip: cannot mount a tmpfs: ") + std::strerror(errno);
    }
    const fs::path ini = mountPoint / "settings.ini";
    const std::string old = Bom + "[ZtStored]\r\nINSTALLTYPE=2\r\nKPIP=10.0.0.5\r\n\r\n";
    // The old file has to be in place before the disk fills, so that the test can check it stays
    // whole.
    writeFile(ini, old);
    {
        std::ofstream filler(mountPoint / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), 4096) && filler.flush()) {
        }
        // The failed block write left the stream in a failed state; clearing it lets the
        // byte-sized writes use up the last free space.
        filler.clear();
        while (filler.put('f') && filler.flush()) {
        }
    }
    TZtStorage store;
    configureInstaller(store);
    if (!store.SetFileName(Q(ini))) {
        return "could not read the settings file: " + store.ErrorString().toStdString();
    }
    // INSTALLTYPE reads "2" only if the old file was actually loaded over the default of "-1".
    if (store.GetValue("INSTALLTYPE").toString() != "2") {
        return "settings file not loaded";
    }
    store.SetValue("KPIP", "10.9.9.9");
    // The save must fail, give a reason that names the file, leave the old file unchanged, and
    // leave no other file behind.
    if (store.SaveValues()) {
        return "SaveValues reported success on a full disk";
    }
    if (store.ErrorString().isEmpty()) {
        return "no reason given for the failed save";
    }
    if (!store.ErrorString().contains("settings.ini")) {
        return "the reason does not name the file: " + store.ErrorString().toStdString();
    }
    if (readFile(ini) != old) {
        return "the old settings file was damaged";
    }
    for (const auto& entry : fs::directory_iterator(mountPoint)) {
        const auto name = entry.path().filename().string();
        if (name != "settings.ini" && name != "filler") {
            return "a temporary file was left behind: " + name;
        }
    }
    return "ok";
}

// The mount work needs its own process: the child reports through a pipe, and the parent turns the
// result into a pass, a failure or a skip.
TEST(ZtStorageDiskFullTest, FailedSaveKeepsOldFileWhole) {
    TempDir dir;
    const fs::path mountPoint = dir / "mnt";
    fs::create_directories(mountPoint);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child closes its read end and the parent its write end, so the parent's read loop
        // sees end of file once the child exits.
        close(fds[0]);
        std::string result;
        try {
            result = saveOnFullDisk(mountPoint);
        } catch (const std::exception& e) {
            result = std::string("exception: ") + e.what();
        }
        (void)!write(fds[1], result.data(), result.size());
        // _exit skips atexit handlers and stdio flushing, so the child does not run test framework
        // teardown that belongs to the parent.
        _exit(0);
    }
    close(fds[1]);
    std::string result;
    char buffer[512];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
        result.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A crash or signal in the child fails here instead of passing silently with an empty result.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child crashed: " << status;
    if (result.rfind("skip: ", 0) == 0) {
        GTEST_SKIP() << result.substr(6);
    }
    EXPECT_EQ(result, "ok");
}

}  // namespace

namespace {

// The settings file is outside input: only a regular file of bounded size is read; anything
// else fails with the reason and leaves the defaults, never hangs on a FIFO or reads a device
// without end. Saving over such a file is refused too.
TEST_F(ZtStorageTest, OnlyARegularFileOfBoundedSizeIsRead) {
    // Each case prepares a path that is not a regular file of acceptable size, and checks for the
    // reason phrase in ErrorString.
    const struct {
        const char* name;
        void (*make)(const fs::path&);
        const char* reason;
    } cases[] = {
        {"fifo", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0); },
         "not a regular file"},
        {"link to /dev/zero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
         "not a regular file"},
        {"folder", [](const fs::path& f) { fs::create_directory(f); }, "a folder"},
        {"oversized (sparse)",
         [](const fs::path& f) {
             writeFile(f, "[ZtStored]\r\nKPIP=1.2.3.4\r\n");
             // Truncating past the limit makes a sparse file one byte over MaxSettingsFileSize,
             // without using disk space.
             ASSERT_EQ(::truncate(f.c_str(), qorvel::MaxSettingsFileSize + 1), 0);
         },
         "larger than 16 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir here;
        const fs::path file = here / "settings.ini";
        c.make(file);
        TZtStorage storage;
        configureInstaller(storage);
        // Loading fails with the reason, the KPIP default stays, and SaveValues refuses to write
        // over the path.
        EXPECT_FALSE(storage.SetFileName(QString::fromStdString(file.string())));
        EXPECT_TRUE(storage.ErrorString().contains(c.reason))
            << storage.ErrorString().toStdString();
        EXPECT_EQ(storage.GetValue("KPIP").toString(), "192.168.0.1") << "the default stays";
        EXPECT_FALSE(storage.SaveValues());
    }
}

// Many sections: lookups by name stay fast and find the right one, repeated headers merge.
TEST(IniDocument, ManySectionsAndRepeatedHeaders) {
    // 20000 sections, each with K set to its own number, followed by a repeated "[s7]" header and
    // an upper-case "[ZTSTORED]".
    QString text;
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("[S%1]\r\nK=%1\r\n").arg(i);
    text += "[s7]\r\nOther=x\r\n[ZTSTORED]\r\nKPIP=last\r\n";
    const auto doc = qorvel::IniDocument::parse(text);
    // Section and key names match without regard to case, a repeated header adds to the earlier
    // section, and an unknown section gives an empty result.
    EXPECT_EQ(doc.value("S19999", "K"), "19999");
    EXPECT_EQ(doc.value("s7", "k"), "7");
    EXPECT_EQ(doc.value("S7", "Other"), "x");
    EXPECT_EQ(doc.value("ZtStored", "KPIP"), "last");
    EXPECT_FALSE(doc.value("S20000", "K"));
}

}  // namespace

// One value written into the file without the store adopting it: a later SaveValues keeps it.
TEST(ZtStorageFileValue, SavedBesideTheStoredValues) {
    // SaveFileValue writes a key straight into the file without adding it to the store; the later
    // SaveValues reads the file again, so the line survives, and the store still counts one value.
    qorvel::test::TempDir dir;
    const QString file = QString::fromStdString((dir / "settings.ini").string());
    TZtStorage store;
    store.StoredValues().Add("INSTALLTYPE", "-1");
    ASSERT_TRUE(store.SetFileName(file));
    ASSERT_TRUE(store.SaveFileValue("LISTISSUED", "2024-06-01T11:00:00Z"));
    store.SetValue("INSTALLTYPE", "2");
    ASSERT_TRUE(store.SaveValues());
    const std::string text = qorvel::test::readFile(dir / "settings.ini");
    EXPECT_NE(text.find("LISTISSUED=2024-06-01T11:00:00Z"), std::string::npos) << text;
    EXPECT_NE(text.find("INSTALLTYPE=2"), std::string::npos) << text;
    EXPECT_EQ(store.StoredValues().Count(), 1);
}
