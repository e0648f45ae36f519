// Runs the built qorvel-status as a child process against fixture documents, a registry
// stand-in file and, for the fetch, a local HTTP server.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "support/InstallerTestSupport.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"
#include "support/qt/ProgramRun.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qorvel::test::Q;

// Runs the built status program as a child process and checks its JSON rows, its text table, its
// exit codes and its single error line. StatusCliTest gives each test a prefix holding the fixture
// registry and the folders it names, plus an empty app folder that run() passes on every call.
// Parameterized tables cover the states per install type, bad arguments (exit 3) and unreadable
// documents or outside files (exit 2). StatusFetchTest adds LocalServer, so both documents come
// over HTTP, and checks status codes, the 16 MiB size limit and the silence timeout. Data is the
// folder holding every fixture document.
const fs::path Data = fs::path(QORVEL_TEST_DATA) / "status-list-load";

using ChildRun = qorvel::test::ProgramRun;

// A prefix with the fixture registry and the program folders it names, and an app folder.
class StatusCliTest : public ::testing::Test {
protected:
    // The registry has to be in place before any run, because the program reads installed products
    // from it.
    void SetUp() override {
        fs::copy_file(Data / "registry.reg", prefix.registryFile());
        const fs::path drive = prefix.path() / "drive_c/ZENTORA";
        // These are the folders the fixture registry points at, so the program can resolve their
        // paths, and Qorvel7/Stok is there for the old-version columns. No folder is made for the
        // control panel; ReportsTheProductsFields relies on that to see its path and version
        // empty.
        for (const char* folder : {"Qorvel8/QorvelKurulum", "Qorvel8/Muhasebe", "Qorvel8/Stok",
                                   "Qorvel8/Bordro", "Qorvel8/Yeni", "Qorvel7/Stok"})
            fs::create_directories(drive / folder);
    }

    // Takes the arguments by value, so appending --app-folder leaves the caller's list untouched.
    // Each run is pointed at this test's app folder, so any settings.ini or language.lng the
    // program sees is only what the test wrote there.
    ChildRun run(QStringList args) {
        args << "--app-folder" << Q(app.path());
        return qorvel::test::RunProgram(QORVEL_STATUS_EXE, args, prefix.path());
    }

    // Gives both documents as local files, so no fetch takes place; callers append further options
    // with <<.
    QStringList fileArgs() const {
        return {"--catalogue", Q(Data / "catalogue.txt"), "--versions", Q(Data / "versions.txt")};
    }

    // The registry file in the prefix is copied from the fixture in SetUp, and some cases replace
    // it or read it again afterwards.
    qorvel::test::ScopedPrefix prefix;
    // Starts empty; TextRowsAndNothingWritten checks that a run leaves it that way.
    qorvel::test::TempDir app;
};

// Uses EXPECT, not ASSERT, so that output which does not parse is reported and still yields an
// empty array. Callers then fail on the size check instead of crashing.
QJsonArray parseArray(const QByteArray& out) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(out, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_TRUE(doc.isArray());
    return doc.array();
}

// One expected output row. The comparison follows the output order, not a lookup by code.
struct Row {
    const char* code;
    const char* state;
    bool ticked;
    bool locked;
};

// The size is asserted first, so the loop never indexes past the output. Every row must carry
// exactly these thirteen keys, no more and no fewer, but only code, state, ticked and locked are
// compared by value.
void expectRows(const QJsonArray& rows, const std::vector<Row>& expected) {
    ASSERT_EQ(rows.size(), qsizetype(expected.size()));
    const QSet<QString> keys{
        "name",           "code",       "installedVersion", "installedPath", "oldInstalledVersion",
        "oldVersionPath", "webVersion", "downloadAddress",  "state",         "ticked",
        "locked",         "kpSetupVar", "kontrolPanelAdres"};
    for (size_t i = 0; i < expected.size(); ++i) {
        const QJsonObject row = rows[qsizetype(i)].toObject();
        SCOPED_TRACE(expected[i].code);
        const QStringList rowKeys = row.keys();
        EXPECT_EQ(QSet<QString>(rowKeys.begin(), rowKeys.end()), keys);
        EXPECT_EQ(row["code"].toString(), expected[i].code);
        EXPECT_EQ(row["state"].toString(), expected[i].state);
        EXPECT_EQ(row["ticked"].toBool(), expected[i].ticked);
        EXPECT_EQ(row["locked"].toBool(), expected[i].locked);
    }
}

// Returns the first row with that code. If none matches it returns an empty object, whose fields
// then read as empty strings and false.
QJsonObject rowOf(const QJsonArray& rows, const QString& code) {
    for (const auto& row : rows)
        if (row.toObject()["code"].toString() == code)
            return row.toObject();
    return {};
}

// Every column of a text row starts where its heading does, and nothing in a row moves
// the terminal's cursor but the blanks.
void expectAligned(const QStringList& lines) {
    // Column starts are the header positions where a non-blank follows a blank or opens the line;
    // for example "KOD  AD" gives 0 and 5.
    ASSERT_FALSE(lines.isEmpty());
    const QString& header = lines.front();
    QList<qsizetype> starts;
    for (qsizetype i = 0; i < header.size(); ++i)
        if (header[i] != u' ' && (i == 0 || header[i - 1] == u' '))
            starts.append(i);
    // The header checks itself too. Every line must have a non-blank at each column start with a
    // blank (or the line start) just before it, so a shifted or overlong cell is caught.
    for (const QString& line : lines) {
        SCOPED_TRACE(line.toStdString());
        // The Other_Control category covers tab, NUL, CR and the like, which would move a
        // terminal's cursor.
        for (QChar c : line)
            EXPECT_NE(c.category(), QChar::Other_Control) << "U+" << std::hex << int(c.unicode());
        for (qsizetype start : starts)
            EXPECT_TRUE(start < line.size() && line[start] != u' ' &&
                        (start == 0 || line[start - 1] == u' '))
                << "column at " << start;
    }
}

// One row of the state table: its name, the extra arguments and the rows expected back.
struct TypeCase {
    const char* name;
    QStringList args;
    std::vector<Row> rows;
};
// Lets gtest print the parameter by its name instead of dumping its bytes.
void PrintTo(const TypeCase& c, std::ostream* os) {
    *os << c.name;
}

class StatusStatesTest : public StatusCliTest, public ::testing::WithParamInterface<TypeCase> {};

// Besides exit 0, stderr must stay empty: a clean run prints no warnings.
TEST_P(StatusStatesTest, GivesTheStatesOfTheTable) {
    const ChildRun r = run(fileArgs() << "--json" << GetParam().args);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    expectRows(parseArray(r.out), GetParam().rows);
}

// Install types 1 and 3 give the same table. Type 2 drops the control panel and turns QST8 and
// QBR8 into ServerUpdateOnly and unticked. Adding the English language file also drops QFT8, since
// only products with an English name are listed. The final lambda names each instantiation after
// its case.
INSTANTIATE_TEST_SUITE_P(Table, StatusStatesTest,
                         ::testing::Values(TypeCase{"Server",
                                                    {"--install-type", "1"},
                                                    {{"QIS8", "UpdateOffered", true, true},
                                                     {"QOK8", "InstallOffered", true, true},
                                                     {"QMH8", "Current", false, false},
                                                     {"QST8", "UpdateOffered", true, false},
                                                     {"QBR8", "UpdateOffered", true, false},
                                                     {"QFT8", "InstallOffered", false, false},
                                                     {"QYN8", "NoWebVersion", false, false}}},
                                           TypeCase{"ServerClient",
                                                    {"--install-type", "3"},
                                                    {{"QIS8", "UpdateOffered", true, true},
                                                     {"QOK8", "InstallOffered", true, true},
                                                     {"QMH8", "Current", false, false},
                                                     {"QST8", "UpdateOffered", true, false},
                                                     {"QBR8", "UpdateOffered", true, false},
                                                     {"QFT8", "InstallOffered", false, false},
                                                     {"QYN8", "NoWebVersion", false, false}}},
                                           TypeCase{"Client",
                                                    {"--install-type", "2"},
                                                    {{"QIS8", "UpdateOffered", true, true},
                                                     {"QMH8", "Current", false, false},
                                                     {"QST8", "ServerUpdateOnly", false, false},
                                                     {"QBR8", "ServerUpdateOnly", false, false},
                                                     {"QFT8", "InstallOffered", false, false},
                                                     {"QYN8", "NoWebVersion", false, false}}},
                                           TypeCase{
                                               "ClientWithLanguageFile",
                                               {"--install-type", "2", "--language",
                                                QORVEL_TEST_DATA "/status-list-load/english.lng"},
                                               {{"QIS8", "UpdateOffered", true, true},
                                                {"QMH8", "Current", false, false},
                                                {"QST8", "ServerUpdateOnly", false, false},
                                                {"QBR8", "ServerUpdateOnly", false, false},
                                                {"QYN8", "NoWebVersion", false, false}}}),
                         [](const auto& c) { return std::string(c.param.name); });

// Install type 1 with the fixture files. Installed paths come back under the prefix's
// drive_c/ZENTORA and end with a slash.
TEST_F(StatusCliTest, ReportsTheProductsFields) {
    const ChildRun r = run(fileArgs() << "--json"
                                      << "--install-type"
                                      << "1");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray rows = parseArray(r.out);
    const QString root = Q(prefix.path() / "drive_c/ZENTORA");

    const QJsonObject stok = rowOf(rows, "QST8");
    EXPECT_EQ(stok["name"].toString(), "Qorvel Stok");
    EXPECT_EQ(stok["installedVersion"].toString(), "8.02.03");
    EXPECT_EQ(stok["installedPath"].toString(), root + "/Qorvel8/Stok/");
    EXPECT_EQ(stok["oldInstalledVersion"].toString(), "7.10");
    EXPECT_EQ(stok["oldVersionPath"].toString(), root + "/Qorvel7/Stok/");
    EXPECT_EQ(stok["webVersion"].toString(), "8.02.04");
    // The port-9 address comes from the fixture document as written; nothing is fetched from it
    // here.
    EXPECT_EQ(stok["downloadAddress"].toString(), "http://127.0.0.1:9/qst8setup.zip");
    EXPECT_TRUE(stok["kpSetupVar"].toBool());
    EXPECT_EQ(stok["kontrolPanelAdres"].toString(), "");

    const QJsonObject muhasebe = rowOf(rows, "QMH8");
    EXPECT_EQ(muhasebe["webVersion"].toString(), "8.02.04");  // the first line counts

    const QJsonObject fatura = rowOf(rows, "QFT8");
    // A non-ASCII product name must come through the JSON unchanged.
    EXPECT_EQ(fatura["name"].toString(), QStringLiteral(u"Qorvel Fatura Özel"));
    EXPECT_FALSE(fatura["kpSetupVar"].toBool());
    EXPECT_EQ(fatura["installedVersion"].toString(), "");

    const QJsonObject installer = rowOf(rows, "QIS8");
    EXPECT_EQ(installer["name"].toString(), QStringLiteral(u"Qorvel Kurulum Programı"));
    EXPECT_EQ(installer["installedPath"].toString(), root + "/Qorvel8/QorvelKurulum/");

    // The control panel's entry names a folder that does not exist.
    const QJsonObject panel = rowOf(rows, "QOK8");
    EXPECT_EQ(panel["installedVersion"].toString(), "");
    EXPECT_EQ(panel["installedPath"].toString(), "");
}

TEST_F(StatusCliTest, LanguageFileGivesEnglishNamesAndClientTheControlPanelAddress) {
    // Neither --install-type nor --language is given, so the client type and the control panel
    // address (KPIP plus KPGUNCELLEMEPORT) can only come from settings.ini beside the program.
    qorvel::test::writeFile(app / "settings.ini",
                            "[ZtStored]\r\nINSTALLTYPE=2\r\nKPIP=127.0.0.1\r\n"
                            "KPGUNCELLEMEPORT=3056\r\n");
    // A language file beside the program, even one with only a [Form] section, is enough for the
    // English names to be used.
    qorvel::test::writeFile(app / "language.lng", "[Form]\r\n");
    const ChildRun r = run(fileArgs() << "--json");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray rows = parseArray(r.out);
    ASSERT_EQ(rows.size(), 5);  // no control panel, no product without an English name
    const QJsonObject stok = rowOf(rows, "QST8");
    EXPECT_EQ(stok["name"].toString(), "Qorvel Stock");
    EXPECT_EQ(stok["state"].toString(), "ServerUpdateOnly");
    EXPECT_EQ(stok["kontrolPanelAdres"].toString(), "http://127.0.0.1:3056");
}

TEST_F(StatusCliTest, TextRowsAndNothingWritten) {
    // The registry is read before the run so the test can show afterwards that the report left it
    // unchanged.
    const std::string registryBefore = qorvel::test::readFile(prefix.registryFile());
    const ChildRun r = run(fileArgs() << "--install-type"
                                      << "1");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    // One header line and the seven rows of install type 1.
    ASSERT_EQ(lines.size(), 8);
    // The columns in qorvel-update's order: code, then name; without a language file the
    // words are Turkish, as every other text of the run.
    EXPECT_TRUE(lines[0].startsWith("KOD") && lines[0].simplified().startsWith("KOD AD"));
    // simplified() squeezes the column padding, so each cell is compared by content and not by
    // width.
    EXPECT_EQ(lines[3].simplified(), "QMH8 Qorvel Muhasebe 8.02.04 8.02.04 güncel seçili değil");
    EXPECT_EQ(lines[7].simplified(), "QYN8 Qorvel Yeni Ürün 1.00 - yayında değil seçili değil");
    EXPECT_TRUE(lines[1].contains("güncelleme var") && lines[1].contains("seçili, kilitli"));
    expectAligned(lines);

    // The text report creates nothing in the app folder.
    EXPECT_TRUE(fs::is_empty(app.path()));
    EXPECT_EQ(qorvel::test::readFile(prefix.registryFile()), registryBefore);
}

TEST_F(StatusCliTest, ControlCharactersKeepTheColumns) {
    // The catalogue line holds a tab, a NUL and a 0x01 byte inside the name and the code.
    const char catalogue[] =
        "PROGRAM=Sekme\tAd\0Son,KODU=Q\x01X8\r\n"
        "PROGRAM=Yeni,KODU=QYN8,DIZIN=Yeni,REGISTRYKEY=Tab_is1\r\n";
    // sizeof minus one drops only the closing NUL; building the string from a plain char pointer
    // would cut it at the embedded NUL.
    qorvel::test::writeFile(app / "catalogue.txt", std::string(catalogue, sizeof catalogue - 1));
    // The installed version read from the registry holds a tab too.
    qorvel::test::WriteUninstallEntry("Tab_is1", "8.02\t04", "C:\\ZENTORA\\Qorvel8");
    const ChildRun r = run({"--catalogue", Q(app / "catalogue.txt"), "--versions",
                            Q(Data / "versions.txt"), "--install-type", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
    // Each control character shows up as a blank, so the cells keep their text and the columns
    // stay in line.
    EXPECT_EQ(lines[1].simplified(), "Q X8 Sekme Ad Son - - yayında değil seçili değil");
    EXPECT_EQ(lines[2].simplified(), "QYN8 Yeni 8.02 04 - yayında değil seçili değil");
    expectAligned(lines);
}

// The arguments for one failing run, and the exit code it must end with.
struct FailCase {
    const char* name;
    QStringList args;
    int exitCode;
};
void PrintTo(const FailCase& c, std::ostream* os) {
    *os << c.name;
}

class StatusFailTest : public StatusCliTest, public ::testing::WithParamInterface<FailCase> {};

// A failed run writes nothing to stdout and exactly one stderr line carrying the program's prefix.
TEST_P(StatusFailTest, ExitsWithOneLine) {
    const ChildRun r = run(GetParam().args);
    EXPECT_EQ(r.exitCode, GetParam().exitCode);
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_TRUE(r.err.startsWith("qorvel-status: ")) << r.err.toStdString();
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
}

// Documents that are missing, unreadable or folders end with exit 2. Bad options, values or stray
// arguments end with exit 3, and those cases give no documents at all.
INSTANTIATE_TEST_SUITE_P(
    Table, StatusFailTest,
    ::testing::Values(FailCase{"NoCatalogueFile",
                               {"--catalogue", "/nonexistent/catalogue.txt", "--versions",
                                QORVEL_TEST_DATA "/status-list-load/versions.txt"},
                               2},
                      FailCase{"CatalogueIsAFolder",
                               {"--catalogue", QORVEL_TEST_DATA, "--versions",
                                QORVEL_TEST_DATA "/status-list-load/versions.txt"},
                               2},
                      FailCase{"NoVersionsFile",
                               {"--catalogue", QORVEL_TEST_DATA "/status-list-load/catalogue.txt",
                                "--versions", "/nonexistent/versions.txt"},
                               2},
                      FailCase{"NoLanguageFile",
                               {"--catalogue", QORVEL_TEST_DATA "/status-list-load/catalogue.txt",
                                "--versions", QORVEL_TEST_DATA "/status-list-load/versions.txt",
                                "--language", "/nonexistent/language.lng"},
                               2},
                      FailCase{"UnknownOption", {"--frobnicate"}, 3},
                      FailCase{"BadInstallType", {"--install-type", "4"}, 3},
                      FailCase{"InstallTypeNotANumber", {"--install-type", "server"}, 3},
                      FailCase{"StrayArgument", {"catalogue.txt"}, 3},
                      FailCase{"BadTimeout", {"--timeout", "0"}, 3}),
    [](const auto& c) { return std::string(c.param.name); });

// Files beside the program, the documents given as files and the registry are outside
// input: anything but a readable regular file of sensible size is exit 2 with the reason,
// never a hang, an endless read or "nothing installed".
struct OutsideCase {
    const char* name;
    // Builds the bad input in the app folder or over the registry file, after SetUp and before the
    // run.
    std::function<void(const fs::path& app, const fs::path& registry)> make;
    QStringList args;  // after the fixture documents
    // Text the single error line must contain; some reasons are in Turkish, some in English.
    const char* reason;
};
void PrintTo(const OutsideCase& c, std::ostream* os) {
    *os << c.name;
}

class StatusOutsideInputTest : public StatusCliTest,
                               public ::testing::WithParamInterface<OutsideCase> {};

TEST_P(StatusOutsideInputTest, ExitsTwoWithTheReason) {
    const OutsideCase& c = GetParam();
    // SetUp has already copied the registry, so make works on an existing file.
    c.make(app.path(), prefix.registryFile());
    QStringList args = fileArgs();
    // Each argument is copied, so replace() does not alter the shared parameter. APP and LANGDIR
    // stand for folders that exist only in this test's temporary app folder.
    for (QString arg : c.args)
        args << arg.replace("APP", Q(app.path())).replace("LANGDIR", Q(app / "lang"));
    const ChildRun r = run(args);
    EXPECT_EQ(r.exitCode, 2) << r.out.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(c.reason)) << r.err.toStdString();
}

// Removes the path first because mkfifo fails if it exists already, as the registry copy does.
// Opening a FIFO that has no writer blocks a reader, and that is the hang these cases rule out.
void fifo(const fs::path& path) {
    fs::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
}
// Replaces the copied fixture registry with the given bytes.
void replaceWith(const fs::path& path, const std::string& text) {
    fs::remove(path);
    qorvel::test::writeFile(path, text);
}
// A valid header plus a blank line, so that only the content after it is damaged.
const std::string RegHeader = "Windows Registry Editor Version 5.00\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(
    Table, StatusOutsideInputTest,
    ::testing::Values(
        OutsideCase{"SettingsIsAFifo",
                    [](auto& app, auto&) { fifo(app / "settings.ini"); },
                    {},
                    "ayarlar okunamıyor"},
        OutsideCase{"SettingsLinksToDevZero",
                    [](auto& app, auto&) { fs::create_symlink("/dev/zero", app / "settings.ini"); },
                    {},
                    "not a regular file"},
        OutsideCase{"SettingsIsAFolder",
                    [](auto& app, auto&) { fs::create_directory(app / "settings.ini"); },
                    {},
                    "a folder"},
        OutsideCase{"LanguageBesideIsAFolder",
                    [](auto& app, auto&) { fs::create_directory(app / "language.lng"); },
                    {},
                    "dil dosyası okunamıyor"},
        OutsideCase{"LanguageBesideIsAFifo",
                    [](auto& app, auto&) { fifo(app / "language.lng"); },
                    {},
                    "dil dosyası okunamıyor"},
        OutsideCase{"LanguageGivenIsAFolder",
                    [](auto& app, auto&) { fs::create_directory(app / "lang"); },
                    {"--language", "LANGDIR"},
                    "dil dosyası okunamıyor"},
        OutsideCase{"CatalogueIsAFifo",
                    [](auto& app, auto&) { fifo(app / "fifo.txt"); },
                    {"--catalogue", "APP/fifo.txt"},
                    "not a regular file"},
        OutsideCase{"CatalogueLargerThanTheLimit",
                    [](auto& app, auto&) {
                        qorvel::test::writeFile(app / "big.txt", "KODU=Q");
                        // Stretches the file to one byte over 16 MiB; the added bytes read as
                        // zeros.
                        ASSERT_EQ(::truncate((app / "big.txt").c_str(), 16 * 1024 * 1024 + 1), 0);
                    },
                    {"--catalogue", "APP/big.txt"},
                    "larger than 16 MiB"},
        OutsideCase{"RegistryUnterminatedQuoteInAnotherValue",
                    [](auto&, auto& reg) {
                        // The unterminated quote is in a value nobody asks for, yet the whole
                        // registry is refused.
                        replaceWith(reg, RegHeader +
                                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\r\n"
                                             "\"Note\"=\"open\r\n");
                    },
                    {},
                    "kayıt defteri okunamıyor"},
        OutsideCase{"RegistryUtf16",
                    [](auto&, auto& reg) { replaceWith(reg, std::string("\xff\xfeW\0i\0n\0", 8)); },
                    {},
                    "damaged"},
        OutsideCase{"RegistryContinuationAtTheEnd",
                    [](auto&, auto& reg) {
                        // The last line ends in a continuation backslash, with nothing after it to
                        // continue.
                        replaceWith(reg, RegHeader +
                                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\r\n"
                                             "\"B\"=hex:01,\\\r\n");
                    },
                    {},
                    "damaged"},
        OutsideCase{"RegistryIsAFolder",
                    [](auto&, auto& reg) {
                        // A folder where the registry file should be.
                        fs::remove(reg);
                        fs::create_directory(reg);
                    },
                    {},
                    "kayıt defteri okunamıyor"},
        OutsideCase{"RegistryIsAFifo",
                    [](auto&, auto& reg) { fifo(reg); },
                    {},
                    "kayıt defteri okunamıyor"}),
    [](const auto& c) { return std::string(c.param.name); });

// A catalogue with no lines is not an error: it gives exit 0 and an empty array.
TEST_F(StatusCliTest, EmptyCatalogueListsNothing) {
    qorvel::test::writeFile(app / "empty.txt", "");
    const ChildRun r = run(
        {"--json", "--catalogue", Q(app / "empty.txt"), "--versions", Q(Data / "versions.txt")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(parseArray(r.out).isEmpty());
}

// ---- fetched from the server named in settings.ini ----

class LocalServer {
public:
    // The routes are registered before start(), so no request can arrive before its handler
    // exists.
    LocalServer() {
        auto& s = http_.server();
        s.Get(CataloguePath, [this](const httplib::Request&, httplib::Response& res) {
            // The handlers run on the server's thread, while the test thread sets the status
            // between runs, so the status is read atomically.
            res.status = catalogueStatus.load();
            // When catalogueBody is empty, the fixture catalogue is served.
            if (catalogueBody)
                catalogueBody(res);
            else
                res.set_content(qorvel::test::readFile(Data / "catalogue.txt"), "text/plain");
        });
        s.Get("/musteri/webtarsainterface/versiyonkontrol.php",
              [this](const httplib::Request& req, httplib::Response& res) {
                  // Any request that does not ask for prg=all gets a 400, which the program then
                  // reports as a fetch failure.
                  if (req.get_param_value("prg") != "all") {
                      res.status = 400;
                      return;
                  }
                  res.status = versionsStatus.load();
                  res.set_content(qorvel::test::readFile(Data / "versions.txt"), "text/plain");
              });
        http_.start();
    }
    // The handlers capture this, so a copy would leave them pointing at the original.
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    std::string base() const { return http_.base(); }

    // Both start at 200. They are atomic because the test thread writes them and the server thread
    // reads them.
    std::atomic<int> catalogueStatus{200}, versionsStatus{200};
    std::function<void(httplib::Response&)> catalogueBody;  // set before a request only

private:
    // Path of the catalogue document on the server.
    static constexpr const char* CataloguePath = "/musteri/webtarsainterface/installerprg_8.php";
    qorvel::test::LocalHttpServer http_;
};

// Adds a running LocalServer. As a member of the derived class it is built before SetUp runs, so
// its base address is known there.
class StatusFetchTest : public StatusCliTest {
protected:
    void SetUp() override {
        StatusCliTest::SetUp();
        // WebAddress gets a trailing slash, and INSTALLTYPE=2 makes every fetched run a client
        // run. Without --catalogue or --versions, both documents come from the server.
        qorvel::test::writeFile(app / "settings.ini",
                                "[ZtStored]\r\nINSTALLTYPE=2\r\nKPIP=127.0.0.1\r\n\r\n[Server]\r\n"
                                "WebAddress=" +
                                    server.base() + "/\r\n");
    }
    LocalServer server;
};

TEST_F(StatusFetchTest, FetchesBothDocuments) {
    const ChildRun r = run({"--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray rows = parseArray(r.out);
    // The rows are the same as the client table built from the fixture files, so the fetched
    // documents are read just as the local ones are.
    expectRows(rows, {{"QIS8", "UpdateOffered", true, true},
                      {"QMH8", "Current", false, false},
                      {"QST8", "ServerUpdateOnly", false, false},
                      {"QBR8", "ServerUpdateOnly", false, false},
                      {"QFT8", "InstallOffered", false, false},
                      {"QYN8", "NoWebVersion", false, false}});
    EXPECT_EQ(rowOf(rows, "QMH8")["kontrolPanelAdres"].toString(), "http://127.0.0.1:3056");
}

TEST_F(StatusFetchTest, FailedFetchExitsTwo) {
    // The server keeps its state across runs within a test, so each status set here lasts until it
    // is set back.
    server.versionsStatus = 500;
    ChildRun r = run({"--json"});
    EXPECT_EQ(r.exitCode, 2);
    // A script reads why from the failure object, not from an empty output.
    const QJsonObject failure = QJsonDocument::fromJson(r.out).object();
    EXPECT_EQ(failure["exitCode"].toInt(), 2) << r.out.toStdString();
    EXPECT_TRUE(failure["error"].toString().contains(QString::fromUtf8("sürüm listesi")))
        << r.out.toStdString();
    EXPECT_TRUE(r.err.contains("sürüm listesi")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("500")) << r.err.toStdString();

    // The versions route is set back to 200 so that only the catalogue fails this time.
    server.versionsStatus = 200;
    server.catalogueStatus = 404;
    r = run({"--json"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("katalog")) << r.err.toStdString();

    // A file given for one document, the server for the other.
    r = run({"--json", "--catalogue", Q(Data / "catalogue.txt")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
}

// The catalogue's body: `size` bytes of `unit` repeated, announced or streamed without a
// length. The stream counts what the server managed to send.
struct BodyCase {
    // The size, in bytes, of the whole body.
    const char* name;
    std::string unit;
    qint64 size;
    // If true, the length is sent ahead as Content-Length; if false, the body is sent in chunks.
    bool announced;
    int exitCode;
    const char* said;  // the reason in the error line; "" for success
};
void PrintTo(const BodyCase& c, std::ostream* os) {
    *os << c.name;
}

class StatusDocumentSizeTest : public StatusFetchTest,
                               public ::testing::WithParamInterface<BodyCase> {};

// The fixture versions file is given, so only the catalogue is fetched, and the body comes from
// this case.
TEST_P(StatusDocumentSizeTest, LimitsTheCatalogue) {
    const BodyCase& c = GetParam();
    // Shared so the count outlives, and is summed across, the copies that httplib makes of the
    // lambdas.
    auto sent = std::make_shared<std::atomic<qint64>>(0);
    server.catalogueBody = [c, sent](httplib::Response& res) {
        // Builds a block of repeated unit up to 64 KiB, then trims it to what is left of size. For
        // example, "=<br>" (5 bytes) grows to 65540 bytes, the first multiple past 65536.
        auto provide = [c, sent](size_t offset, size_t length, httplib::DataSink& sink) {
            std::string block;
            while (block.size() < std::min<size_t>(length, 64 * 1024))
                block += c.unit;
            block.resize(std::min<size_t>(block.size(), static_cast<size_t>(c.size) - offset));
            *sent += static_cast<qint64>(block.size());
            sink.write(block.data(), block.size());
            if (!c.announced && offset + block.size() >= static_cast<size_t>(c.size))
                sink.done();  // a provider with a length ends by itself
            return true;
        };
        if (c.announced)
            res.set_content_provider(static_cast<size_t>(c.size), "text/html", provide);
        else
            res.set_chunked_content_provider(
                "text/html", [provide, c](size_t offset, httplib::DataSink& sink) {
                    // The chunked callback has no length of its own, so the full size is passed in
                    // its place.
                    return provide(offset, static_cast<size_t>(c.size), sink);
                });
    };
    const auto started = std::chrono::steady_clock::now();
    const ChildRun r = run({"--json", "--versions", Q(Data / "versions.txt")});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
    // A non-empty said marks a case that must fail with that reason after the catalogue-unreadable
    // prefix and the address.
    if (*c.said) {
        EXPECT_TRUE(r.err.startsWith("qorvel-status: katalog okunamıyor: Adres: http://"))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.said)) << r.err.toStdString();
        // The transfer stops at the limit, not at the end of the body.
        EXPECT_LT(sent->load(), 20 * 1024 * 1024);
    } else {
        EXPECT_TRUE(parseArray(r.out).isEmpty()) << "no line names a product code";
    }
    // Even a 1 GiB body must be settled well within this bound.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
}

// The cases: 1 GiB with and without a length, a streamed body one byte over 16 MiB, a body of
// exactly 16 MiB (accepted), and a small HTML page that is accepted but lists no products.
INSTANTIATE_TEST_SUITE_P(
    Table, StatusDocumentSizeTest,
    ::testing::Values(BodyCase{"AnnouncedTooLarge", "A", qint64(1) << 30, true, 2,
                               "Gelen belge 16 MiB sınırından büyük."},
                      BodyCase{"StreamedTooLarge", "=<br>", qint64(1) << 30, false, 2,
                               "Gelen belge 16 MiB sınırından büyük."},
                      BodyCase{"OneByteOver", "A", 16 * 1024 * 1024 + 1, false, 2,
                               "Gelen belge 16 MiB sınırından büyük."},
                      BodyCase{"AtTheLimit", "=<br>", 16 * 1024 * 1024, false, 0, ""},
                      BodyCase{"MaintenancePage", "<html><body>Bakimdayiz</body></html>\r\n", 4096,
                               true, 0, ""}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(StatusFetchTest, NoServerListening) {
    // settings.ini is rewritten to hold only a WebAddress naming this socket's port.
    qorvel::test::LoopbackSocket closed(false);
    qorvel::test::writeFile(app / "settings.ini", "[Server]\r\nWebAddress=http://127.0.0.1:" +
                                                      std::to_string(closed.port()) + "\r\n");
    const ChildRun r = run({"--json"});
    // An address where the connection fails gives exit 2 and a single error line.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
}

TEST_F(StatusFetchTest, ServerNeverAnswers) {
    qorvel::test::LoopbackSocket silent(true);
    qorvel::test::writeFile(app / "settings.ini", "[Server]\r\nWebAddress=http://127.0.0.1:" +
                                                      std::to_string(silent.port()) + "\r\n");
    const auto started = std::chrono::steady_clock::now();
    // With --timeout 1, the error must name the one second of silence.
    const ChildRun r = run({"--json", "--timeout", "1"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("1 saniye boyunca sunucudan hiçbir veri gelmedi."))
        << r.err.toStdString();
    // The 30-second bound catches a run that waits on the silent socket instead of giving up.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
}

// The time limit counts silence: a slow server that keeps sending is waited for, one that
// stops halfway is given up.
TEST_F(StatusFetchTest, TimeLimitCountsSilenceNotTheWholeTransfer) {
    struct Case {
        const char* name;
        std::chrono::milliseconds gap;  // between the pieces of the catalogue
        int exitCode;
    };
    // With 400 ms gaps, the four gaps add up to more than the 1 s limit, but no single gap reaches
    // it. A 2500 ms gap is longer than the limit and must end the run.
    for (const Case& c : {Case{"SteadyOverTwoSeconds", 400ms, 0}, Case{"Stalls", 2500ms, 2}}) {
        SCOPED_TRACE(c.name);
        const std::string body = qorvel::test::readFile(Data / "catalogue.txt");
        // The body and the gap are captured by value, so the provider stays valid across both loop
        // passes and outside the loop scope.
        server.catalogueBody = [body, gap = c.gap](httplib::Response& res) {
            res.set_content_provider(body.size(), "text/plain",
                                     [body, gap](size_t offset, size_t, httplib::DataSink& sink) {
                                         // Cuts the body into at most five pieces and sleeps
                                         // before each one except the first. For example, a
                                         // 1000-byte body goes as 201-byte pieces at offsets 0,
                                         // 201, 402, 603 and 804.
                                         const size_t piece = body.size() / 5 + 1;
                                         if (offset > 0)
                                             std::this_thread::sleep_for(gap);
                                         // Returning the write's result ends the provider once a
                                         // write fails, as it does after the program has given up.
                                         return sink.write(body.data() + offset,
                                                           std::min(piece, body.size() - offset));
                                     });
        };
        const ChildRun r = run({"--json", "--timeout", "1"});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        if (c.exitCode != 0) {
            EXPECT_TRUE(r.err.contains("1 saniye boyunca sunucudan hiçbir veri gelmedi."))
                << r.err.toStdString();
        }
    }
}

}  // namespace
