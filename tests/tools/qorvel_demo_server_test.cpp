/*
 * Exercises the demo server that stands in for the maker's web site and control panel. A suite
 * fixture builds the shipped demo data once into a temporary folder, and each test starts a fresh
 * DemoServer over it, then talks to its two ports with raw loopback requests or an httplib client.
 * The tests cover the catalogue and version documents, packages and their resumption, the download
 * counter, confinement to the data folder, per-path faults, throttling, slow clients and port
 * conflicts. Free-standing tests check the helpers: log escaping, fault specs, catalogue values,
 * SHA-256 and data building. A second group spawns the server binary as a child process to check
 * its options, its port file and how it stops on SIGTERM.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <zip.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <thread>

#include "DemoData.h"
#include "DemoServer.h"
#include "Payload.h"
#include "Sha256.h"
#include "ToolsSupport.h"

using namespace qorvel::demo;
using qorvel::test::rawGet;
using qorvel::test::readFile;
using qorvel::test::TempDir;
using qorvel::test::writeFile;
namespace fs = std::filesystem;

namespace {

// kVersions keeps its query because faults are keyed on the whole target, query included:
// FaultsPerPath shows that prg=QER8 is untouched by a fault set on prg=all.
const std::string kCatalogue = "/musteri/webtarsainterface/installerprg_8.php";
const std::string kVersions = "/musteri/webtarsainterface/versiyonkontrol.php?prg=all";

// The shipped demo data, built once for the whole suite (building packs eight setups).
class DemoServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = new TempDir;
        // The secret lies in the temporary root, one level above the served data folder, so
        // NothingOutsideTheDataFolderIsServed has a real file outside the tree to aim at and a
        // text it can search for.
        writeFile(root_->path() / "secret.txt", "outside the data folder");
        BuildOptions options;
        options.demoFolder = QORVEL_DEMO_SOURCE_DIR;
        options.dataFolder = root_->path() / "data";
        options.setupProgram = QORVEL_DEMO_SETUP_BIN;
        std::string why;
        auto data = buildDemoData(options, &why);
        ASSERT_TRUE(data) << why;
        // The built data is kept on the heap behind a static pointer, so every test in the suite
        // shares one copy and each DemoServer is built from it without packing the setups again.
        data_ = new DemoData(std::move(*data));
    }
    static void TearDownTestSuite() {
        // Frees what SetUpTestSuite allocated; delete on a null pointer does nothing, so this also
        // holds when the suite never got that far.
        delete data_;
        delete root_;
    }

    // Each test starts with a server on default options; a test that needs others calls start
    // again.
    void SetUp() override { start({}); }

    void start(ServerOptions options) {
        // The old server is destroyed before the new one is constructed, so two servers never
        // exist at once inside one test.
        server_.reset();
        server_ = std::make_unique<DemoServer>(*data_, root_->path() / "data", std::move(options));
        std::string why;
        ASSERT_TRUE(server_->start(&why)) << why;
    }
    // Port of the web service, which serves the documents, packages, counter and pages.
    int web() const { return server_->webPort(); }
    // Port of the control-panel service, which serves setup programs by bare file name.
    int kp() const { return server_->kpPort(); }

    static inline TempDir* root_ = nullptr;
    static inline DemoData* data_ = nullptr;
    std::unique_ptr<DemoServer> server_;
};

// Splits a body on the "<br>" separator and always returns at least one element: "a<br>b" gives
// {"a","b"}, and "" gives {""}. A body ending in "<br>" gains an empty last element, which would
// break the line counts the tests compare.
std::vector<std::string> splitBr(const std::string& body) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const auto at = body.find("<br>", start);
        // When no separator is left, at is npos, and npos - start is still large enough that
        // substr takes the rest of the body.
        lines.push_back(body.substr(start, at - start));
        if (at == std::string::npos)
            return lines;
        // Skips the four characters of "<br>".
        start = at + 4;
    }
}

// Takes the value from the first line that begins with name followed by '='. The '=' keeps
// SURUM_QER8 from matching a line for a longer code.
std::string valueOf(const std::vector<std::string>& lines, const std::string& name) {
    for (const auto& line : lines) {
        if (line.rfind(name + "=", 0) == 0)
            return line.substr(name.size() + 1);
    }
    // The sentinel differs from an empty value, so a test can tell a line that is absent from one
    // whose value is blank.
    return "<missing>";
}

// A connection to 127.0.0.1:port that has sent `bytes` and stays open; -1 on failure.
int openConnection(int port, const std::string& bytes) {
    // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE in the
    // test process.
    const int fd = qorvel::test::connectLoopback(port);
    if (fd < 0 || ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) {
        // The descriptor is closed when the send fails, so only a connection that is open and has
        // sent its bytes is returned.
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(DemoServerTest, CatalogueIsOneAnsiDocumentWithBrBetweenLines) {
    const auto r = rawGet(web(), kCatalogue);
    ASSERT_EQ(r.status, 200);
    // No CR or LF anywhere: the lines are joined by "<br>" alone.
    EXPECT_EQ(r.body.find_first_of("\r\n"), std::string::npos);
    // "Teklif Sihirbazı" leaves as Windows-1254: dotless i is the single byte 0xFD.
    EXPECT_NE(r.body.find("Sihirbaz\xFD,"), std::string::npos);
    EXPECT_EQ(r.body.find("\xC4\xB1"), std::string::npos);  // no UTF-8 left

    const auto lines = splitBr(r.body);
    // One element per catalogue line in the data, so the split itself proves there is no leading,
    // trailing or doubled separator.
    ASSERT_EQ(lines.size(), data_->catalogueLines.size());
    for (const auto& line : lines)
        EXPECT_NE(line.rfind('#', 0), 0u) << "comment published: " << line;
    // The published order starts with QOK8.
    EXPECT_EQ(catalogueValue(lines.front(), "KODU"), "QOK8");

    // The header names the code page the bytes are in, also when it is not the default.
    EXPECT_EQ(r.header("Content-Type"), "text/html; charset=windows-1254");
    // The variable is set for this scope only, and the same running server answers with another
    // code page, so the server reads it per request and not at start.
    qorvel::test::ScopedEnv codePage("QORVEL_ANSI_CODEPAGE", "1252");
    const auto western = rawGet(web(), kCatalogue);
    EXPECT_EQ(western.header("Content-Type"), "text/html; charset=windows-1252");
    // A character the target code page cannot hold is sent as '?'.
    EXPECT_NE(western.body.find("Sihirbaz?,"), std::string::npos);  // 1252 has no dotless i
}

TEST_F(DemoServerTest, VersionListComesFromThePackagesServed) {
    const auto r = rawGet(web(), kVersions);
    ASSERT_EQ(r.status, 200);
    const auto lines = splitBr(r.body);
    // Each package gives exactly three lines: SURUM_, DOWNLOADLINK_ and SHA256_ followed by its
    // code.
    EXPECT_EQ(lines.size(), data_->packages.size() * 3);
    for (const auto& p : data_->packages) {
        SCOPED_TRACE(p.code);
        EXPECT_EQ(valueOf(lines, "SURUM_" + p.code), p.version);
        const std::string link = valueOf(lines, "DOWNLOADLINK_" + p.code);
        // Download links are absolute and carry the server's own loopback port, so stripping this
        // base leaves the path the package is fetched from.
        const std::string base = "http://127.0.0.1:" + std::to_string(web());
        ASSERT_EQ(link.rfind(base, 0), 0u) << link;
        EXPECT_EQ(link.substr(link.size() - 4), p.zip ? ".zip" : ".exe");
        const auto package = rawGet(web(), link.substr(base.size()));
        ASSERT_EQ(package.status, 200);
        // The published hash is checked against the bytes actually served, not against the file on
        // disk.
        EXPECT_EQ(valueOf(lines, "SHA256_" + p.code), sha256Hex(package.body));
    }
    // A catalogue product without a package is missing from the list.
    ASSERT_TRUE(data_->catalogueLine("QRM8"));
    EXPECT_EQ(valueOf(lines, "SURUM_QRM8"), "<missing>");

    // With prg set to a single code, only that package's three lines come back.
    const auto one =
        splitBr(rawGet(web(), "/musteri/webtarsainterface/versiyonkontrol.php?prg=QER8").body);
    EXPECT_EQ(one.size(), 3u);
    EXPECT_EQ(valueOf(one, "SURUM_QER8"), data_->find("QER8")->version);
}

TEST_F(DemoServerTest, ZipPackageHoldsTheSetupProgramWithItsProduct) {
    const PublishedPackage* p = data_->find("QMH8");
    ASSERT_TRUE(p && p->zip);
    TempDir dir;
    writeFile(dir / "package.zip", rawGet(web(), p->webPath).body);

    int error = 0;
    // ZIP_CHECKCONS asks libzip to check the archive's consistency on open, so a torn or malformed
    // package fails here.
    zip_t* za = zip_open((dir / "package.zip").c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    ASSERT_TRUE(za) << "libzip error " << error;
    const zip_int64_t entries = zip_get_num_entries(za, 0);
    EXPECT_EQ(entries, 2);  // the setup program and a text the installer must leave alone
    zip_stat_t st;
    // The buffer is sized from the entry's stat, and the read must fill it completely.
    ASSERT_EQ(zip_stat(za, p->setupFile.c_str(), 0, &st), 0);
    std::string bytes(static_cast<std::size_t>(st.size), '\0');
    zip_file_t* zf = zip_fopen(za, p->setupFile.c_str(), 0);
    ASSERT_TRUE(zf);
    EXPECT_EQ(zip_fread(zf, bytes.data(), bytes.size()), static_cast<zip_int64_t>(bytes.size()));
    zip_fclose(zf);
    zip_close(za);
    // The setup program is written out because readPackage reads its payload from a file.
    writeFile(dir / p->setupFile, bytes);

    const auto payload = readPackage(dir / p->setupFile);
    ASSERT_TRUE(payload);
    const std::string& line = *data_->catalogueLine("QMH8");
    EXPECT_EQ(payload->code, "QMH8");
    EXPECT_EQ(payload->version, p->version);
    // The payload inside the setup must agree with the catalogue line's REGISTRYKEY, DIZIN and
    // PROGRAM values, which the installer reads.
    EXPECT_EQ(payload->uninstallKey, catalogueValue(line, "REGISTRYKEY"));
    EXPECT_EQ(payload->folder, catalogueValue(line, "DIZIN"));
    EXPECT_EQ(payload->displayName, catalogueValue(line, "PROGRAM"));
    // The control panel hands out the same setup program.
    EXPECT_EQ(rawGet(kp(), "/" + p->setupFile).body, bytes);
}

TEST_F(DemoServerTest, ControlPanelServesSetupProgramsByFileName) {
    const PublishedPackage* p = data_->find("QFT8");
    ASSERT_TRUE(p && !p->zip);
    const auto setup = rawGet(kp(), "/" + p->setupFile);
    ASSERT_EQ(setup.status, 200);
    EXPECT_EQ(setup.body, rawGet(web(), p->webPath).body);
    // The length is announced up front and equals the body.
    EXPECT_EQ(setup.header("Content-Length"), std::to_string(setup.body.size()));
    EXPECT_EQ(readPackage(p->controlPanelFile)->code, "QFT8");

    // The control panel answers at its root and at bare file names only. The web server's package
    // path gives 404 there, even for a file that exists.
    EXPECT_EQ(rawGet(kp(), "/").status, 200);
    EXPECT_EQ(rawGet(kp(), "/nosuchsetup.exe").status, 404);
    EXPECT_EQ(rawGet(kp(), "/programlar/paketler/" + p->setupFile).status, 404);
    // The web server's documents are not the control panel's.
    EXPECT_EQ(rawGet(kp(), kCatalogue).status, 404);
}

TEST_F(DemoServerTest, DownloadCounterCountsPerCodeAndTheStatusPageShowsIt) {
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(rawGet(web(), "/programlar/downsay.php?say=QER8").status, 200);
    EXPECT_EQ(rawGet(web(), "/programlar/downsay.php?say=QST8").status, 200);
    // A counter call without say is refused with 400 and counts nothing.
    EXPECT_EQ(rawGet(web(), "/programlar/downsay.php").status, 400);
    EXPECT_EQ(server_->downloadCount("QER8"), 2);
    EXPECT_EQ(server_->downloadCount("QST8"), 1);
    EXPECT_EQ(server_->downloadCount("QMH8"), 0);
    const auto status = rawGet(web(), "/status");
    ASSERT_EQ(status.status, 200);
    // The status page lists each counted code on a line of two spaces, the code, a space and the
    // count.
    EXPECT_NE(status.body.find("  QER8 2\n"), std::string::npos) << status.body;
    // Four requests reached the counter path (two QER8, one QST8 and the refused one), although
    // only three were counted.
    EXPECT_EQ(server_->requestCount("/programlar/downsay.php"), 4);
}

TEST_F(DemoServerTest, ProductAndKnowledgeBasePages) {
    struct Case {
        std::string target;
        int status;
        std::string contains;
    };
    // Each case gives a target, the expected status and a fragment the body must hold.
    const std::vector<Case> cases = {
        {"/programlar/prg.php?id=QER8", 200, "Qorvel ERP"},
        {"/programlar/prg.php?id=QMH8", 200, "Qorvel Muhasebe"},
        {"/programlar/prg.php?id=QMH8&ulke=ZT5&lang=en_EN", 200, "Qorvel Accounting"},
        {"/programlar/guncelhaber_n.php?id=QMH8&idcnt=guncel&baslik=1", 200, "8.02.04"},
        {"/programlar/guncelhaber_n.php?id=QMH8&idcnt=guncel&baslik=1&ulke=ZT5&lang=en_EN", 200,
         "Updates"},
        {"/programlar/prg.php?id=NOPE", 404, ""},
        {"/bilgibankasi", 200, "Bilgi Bankas"},
        {"/bilgibankasi/index.php?qorvel-programi-kurulum-talimati/190/m", 200,
         "qorvel programi kurulum talimati"},
        {"/bilgibankasi/index.php?qorvel-8-upgrade-islemleri/604/m", 200, "upgrade"},
        {"/", 200, "prg.php?id=QIS8"},
        {"/nothing/here.html", 404, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const auto r = rawGet(web(), c.target);
        EXPECT_EQ(r.status, c.status);
        // For the 404 cases the fragment is empty, and find("") is always 0, so only the status is
        // checked there.
        EXPECT_NE(r.body.find(c.contains), std::string::npos) << r.body;
    }
}

TEST_F(DemoServerTest, NothingOutsideTheDataFolderIsServed) {
    // A link inside the data folder that leads out of it.
    fs::create_symlink(root_->path() / "secret.txt", root_->path() / "data" / "link.txt");
    // Each target tries another road out: plain and percent-encoded "..", encoded slashes and
    // backslashes, raw backslashes, an embedded NUL, a doubled slash and the link.
    const std::vector<std::string> targets = {
        "/../secret.txt",
        "/programlar/../../secret.txt",
        "/programlar/%2e%2e/%2e%2e/secret.txt",
        "/programlar%2F..%2F..%2Fsecret.txt",
        "/programlar/..%2f..%2fsecret.txt",
        "/programlar/..%5C..%5Csecret.txt",
        "/programlar\\..\\..\\secret.txt",
        "/./secret.txt",
        "/secret.txt%00.zip",
        "/link.txt",
        "//secret.txt",
    };
    // Both services are checked, since each one maps request paths to files on its own.
    for (int port : {web(), kp()}) {
        for (const auto& target : targets) {
            SCOPED_TRACE(std::to_string(port) + " " + target);
            const auto r = rawGet(port, target);
            // Either refusal is accepted; what matters is that the secret's text never appears.
            EXPECT_TRUE(r.status == 403 || r.status == 404) << r.status;
            EXPECT_EQ(r.body.find("outside the data folder"), std::string::npos);
        }
    }
    // The link is removed so that later tests in the suite see the data folder as it was built.
    fs::remove(root_->path() / "data" / "link.txt");
}

TEST_F(DemoServerTest, FaultsPerPath) {
    const PublishedPackage* zip = data_->find("QER8");
    const PublishedPackage* exe = data_->find("QFT8");
    // A fault key is a full target, query included, or a kp: prefix followed by the path to limit
    // it to the control panel. A spec may combine a delay with a status.
    server_->setFault(kVersions, *parseFault("status:503", nullptr));
    server_->setFault(zip->webPath, *parseFault("drop:1000", nullptr));
    server_->setFault("kp:/" + exe->setupFile, *parseFault("status:404", nullptr));
    server_->setFault("/programlar/downsay.php", *parseFault("delay:50,status:500", nullptr));

    EXPECT_EQ(rawGet(web(), kVersions).status, 503);
    // The query is part of the key: another query is served normally.
    EXPECT_EQ(rawGet(web(), "/musteri/webtarsainterface/versiyonkontrol.php?prg=QER8").status, 200);
    // The whole length is announced, then the connection ends after 1000 body bytes.
    const auto dropped = rawGet(web(), zip->webPath);
    EXPECT_EQ(dropped.status, 200);
    // With drop, the headers still announce the whole file, and the body then stops after 1000
    // bytes.
    EXPECT_EQ(dropped.header("Content-Length"), std::to_string(fs::file_size(zip->file)));
    EXPECT_EQ(dropped.body.size(), 1000u);
    // "kp:" limits a fault to the control panel service.
    EXPECT_EQ(rawGet(kp(), "/" + exe->setupFile).status, 404);
    EXPECT_EQ(rawGet(web(), exe->webPath).status, 200);
    EXPECT_EQ(rawGet(web(), "/programlar/downsay.php?say=QER8").status, 500);
    // The counter request answered with the fault's 500 is not counted, so the fault is applied
    // before the counter's handler runs.
    EXPECT_EQ(server_->downloadCount("QER8"), 0);

    // After clearFaults the same package comes back whole.
    server_->clearFaults();
    EXPECT_EQ(rawGet(web(), zip->webPath).body.size(), fs::file_size(zip->file));
}

// Packages carry validators and honour Range and If-Range; "dropfirst" cuts only the first
// request, so the next one can resume.
TEST_F(DemoServerTest, PackagesResume) {
    const PublishedPackage* zip = data_->find("QER8");
    const std::string whole = qorvel::test::readFile(zip->file);
    // dropfirst cuts only the first request for this path, so every case below gets a complete
    // answer.
    server_->setFault(zip->webPath, *parseFault("dropfirst:1000", nullptr));
    const auto cut = rawGet(web(), zip->webPath);
    EXPECT_EQ(cut.status, 200);
    EXPECT_EQ(cut.body, whole.substr(0, 1000));
    // The cut response must still carry an ETag and a Last-Modified date, which a resuming client
    // sends back in If-Range.
    const std::string etag = cut.header("ETag");
    const std::string lastModified = cut.header("Last-Modified");
    ASSERT_FALSE(etag.empty());
    ASSERT_TRUE(lastModified.ends_with(" GMT")) << lastModified;

    // For a file of N bytes, "bytes=1000-" must give "bytes 1000-(N-1)/N" and the last N-1000
    // bytes; "bytes=10-19" is inclusive and gives 10 bytes.
    const std::string size = std::to_string(whole.size());
    const struct {
        const char* name;
        std::string headers;
        int status;
        std::string contentRange;
        std::string body;
    } cases[] = {
        {"the rest", "Range: bytes=1000-\r\n", 206,
         "bytes 1000-" + std::to_string(whole.size() - 1) + "/" + size, whole.substr(1000)},
        {"the rest while the ETag holds", "Range: bytes=1000-\r\nIf-Range: " + etag + "\r\n", 206,
         "bytes 1000-" + std::to_string(whole.size() - 1) + "/" + size, whole.substr(1000)},
        {"the rest while the date holds",
         "Range: bytes=1000-\r\nIf-Range: " + lastModified + "\r\n", 206,
         "bytes 1000-" + std::to_string(whole.size() - 1) + "/" + size, whole.substr(1000)},
        {"a bounded range", "Range: bytes=10-19\r\n", 206, "bytes 10-19/" + size,
         whole.substr(10, 10)},
        {"another ETag: the whole file", "Range: bytes=1000-\r\nIf-Range: \"old\"\r\n", 200, "",
         whole},
        {"past the end", "Range: bytes=" + size + "-\r\n", 416, "bytes */" + size, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The third argument adds raw header lines to the request.
        const auto r = rawGet(web(), zip->webPath, c.headers);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.header("Content-Range"), c.contentRange);
        EXPECT_EQ(r.body, c.body);
    }
}

TEST_F(DemoServerTest, ThrottledTransfersArriveWhole) {
    ServerOptions options;
    // start replaces the per-test server with one whose transfers are throttled at this setting.
    options.throttle = 400000;
    start(options);
    const PublishedPackage* p = data_->find("QTS8");
    const auto r = rawGet(web(), p->webPath);
    ASSERT_EQ(r.status, 200);
    // Throttling may slow the transfer but must not change a byte of it.
    EXPECT_EQ(sha256Hex(r.body), p->sha256);
}

TEST_F(DemoServerTest, HttpClientSeesTheSameDocuments) {
    // The documents also pass through an ordinary HTTP/1.1 client with keep-alive.
    httplib::Client client("127.0.0.1", web());
    // Two requests go through one client, so the second one can reuse the kept-alive connection;
    // its body must match what a raw request gets.
    const auto a = client.Get(kCatalogue);
    const auto b = client.Get("/musteri/webtarsainterface/versiyonkontrol.php?prg=all");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->status, 200);
    EXPECT_EQ(a->body, rawGet(web(), kCatalogue).body);
    EXPECT_NE(b->body.find("SURUM_QIS8="), std::string::npos);
}

// Clients that send a request a byte at a time hold a worker each until their read times
// out; they must not keep the server from answering everyone else.
TEST_F(DemoServerTest, SlowClientsDoNotStopItAnswering) {
    std::vector<int> slow;
    // Each of the 16 connections sends one byte of a request and then nothing, holding a worker
    // until the server's read times out.
    for (int i = 0; i < 16; ++i) {
        const int fd = openConnection(web(), "G");
        ASSERT_GE(fd, 0);
        slow.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // every one reached a worker
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(rawGet(web(), kCatalogue).status, 200);
    // The answer must come well within two seconds while all the slow connections are still open.
    EXPECT_LT(secondsSince(start), 2.0);
    for (int fd : slow)
        ::close(fd);
}

// A second server on a port in use is an error, never a silent share of the port.
TEST_F(DemoServerTest, PortInUseIsRefused) {
    ServerOptions options;
    // The second server asks for the port the first one already holds.
    options.webPort = web();
    options.kpPort = -1;
    DemoServer second(*data_, root_->path() / "data", options);
    std::string why;
    EXPECT_FALSE(second.start(&why));
    EXPECT_NE(why.find("in use"), std::string::npos) << why;
    // The failed start must not disturb the running server.
    EXPECT_EQ(rawGet(web(), "/status").status, 200) << "the first one still answers";
}

// Request text goes into the log with control characters and backslashes escaped.
TEST(DemoLog, EscapesWhatCouldForgeALine) {
    // Control bytes, DEL and NUL become \xNN. A backslash itself becomes \x5c, so an input that
    // already looks like an escape stays distinguishable. Bytes from 0x80 up pass, so UTF-8 stays
    // as it is.
    const struct {
        std::string in, out;
    } cases[] = {
        {"/plain?a=1&b=%20", "/plain?a=1&b=%20"},
        {"/a\r\nweb 200 GET /forged", "/a\\x0d\\x0aweb 200 GET /forged"},
        {"/\x1b[31mred", "/\\x1b[31mred"},
        {std::string("/nul\0x", 6), "/nul\\x00x"},
        {"/tab\there\x7f", "/tab\\x09here\\x7f"},
        {"\\x0d", "\\x5cx0d"},
        {"/\xc3\xbc", "/\xc3\xbc"},  // UTF-8 stays readable
    };
    for (const auto& c : cases)
        EXPECT_EQ(logText(c.in), c.out) << c.in;
}

TEST(DemoFault, Specs) {
    // A spec is a comma-separated list of name:value pairs; an empty spec, an unknown name, a
    // missing value, a negative drop, status 42 and a trailing comma are all refused.
    struct Case {
        std::string spec;
        bool ok;
        int status;
        // dropfirst:4096 leaves drop at -1, so dropfirst is kept apart from dropAfter.
        long long drop;  // -1 = none
        int delay;
    };
    const std::vector<Case> cases = {
        {"status:503", true, 503, -1, 0},
        {"drop:0", true, 0, 0, 0},
        {"drop:4096,delay:250", true, 0, 4096, 250},
        {"dropfirst:4096", true, 0, -1, 0},
        {"delay:10,status:404,drop:7", true, 404, 7, 10},
        {"", false, 0, -1, 0},
        {"status:42", false, 0, -1, 0},
        {"status:", false, 0, -1, 0},
        {"drop:-1", false, 0, -1, 0},
        {"slow:5", false, 0, -1, 0},
        {"status:503,", false, 0, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        std::string why;
        const auto f = parseFault(c.spec, &why);
        ASSERT_EQ(f.has_value(), c.ok) << why;
        if (!f) {
            // A refusal must always say why.
            EXPECT_FALSE(why.empty());
            continue;
        }
        EXPECT_EQ(f->status, c.status);
        // dropAfter is optional; it is absent unless drop was given, and -1 stands for that here.
        EXPECT_EQ(f->dropAfter ? static_cast<long long>(*f->dropAfter) : -1, c.drop);
        EXPECT_EQ(f->delayMs, c.delay);
        // describeFault's text parses back to the same status, so a fault can be printed and
        // passed again as a spec.
        EXPECT_EQ(parseFault(describeFault(*f), nullptr)->status, c.status);
    }
}

TEST(DemoCatalogueLine, ReadsValuesAsTheInstallerDoes) {
    // Keys match in any case and the first match wins. A value keeps any '=' after the first, and
    // a key written with a leading space is a different key, so SETUP finds nothing.
    const std::string line = "kodu=QX8,PROGRAM=A=B,KODU=second, SETUP=blank.exe,KPSETUPVAR=1";
    EXPECT_EQ(catalogueValue(line, "KODU"), "QX8");     // any case, first one counts
    EXPECT_EQ(catalogueValue(line, "PROGRAM"), "A=B");  // a value may hold "="
    EXPECT_EQ(catalogueValue(line, "SETUP"), "");       // " SETUP" is another key
    EXPECT_EQ(catalogueValue(line, "DIZIN"), "");
    EXPECT_EQ(catalogueValue(line, "kpsetupvar"), "1");
}

TEST(DemoSha256, KnownDigests) {
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // Lengths around the padding boundary, fed in pieces and at once.
    const std::string million(1000000, 'a');
    EXPECT_EQ(sha256Hex(million),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // 997-byte pieces do not line up with SHA-256's 64-byte blocks, so most updates straddle a
    // block boundary.
    Sha256 pieces;
    for (std::size_t i = 0; i < million.size(); i += 997)
        pieces.update(std::string_view(million).substr(i, 997));
    EXPECT_EQ(Sha256::hex(pieces.finish()), sha256Hex(million));
    // A 55-byte message is the longest whose padding fits in one block (55 + 1 + 8 = 64), so 55 to
    // 65 covers both sides of that edge; only the digest length is checked for these.
    for (std::size_t n : {55, 56, 63, 64, 65})
        EXPECT_EQ(sha256Hex(std::string(n, 'x')).size(), 64u);
}

// Broken description files are refused with a message naming the problem.
TEST(DemoBuild, RefusesBrokenDescriptions) {
    // A catalogue line valid on its own, which each case pairs with a broken packages.ini; the
    // other cases break the line instead.
    const std::string goodLine =
        "PROGRAM=P,KODU=QAA8,SETUP=qaa8setup.exe,DIZIN=P,REGISTRYKEY=P 8_is1,KPSETUPVAR=0\n";
    struct Case {
        std::string name, catalogue, packages, expect;
    };
    const std::vector<Case> cases = {
        {"unknown code", goodLine, "[QZZ8]\nversion=1\n", "no catalogue line has KODU=QZZ8"},
        {"no version", goodLine, "[QAA8]\nkind=zip\n", "needs a version"},
        {"bad kind", goodLine, "[QAA8]\nversion=1\nkind=msi\n", "kind=zip"},
        {"path in SETUP", "PROGRAM=P,KODU=QAA8,SETUP=../x.exe,DIZIN=P,REGISTRYKEY=P 8_is1\n",
         "[QAA8]\nversion=1\n", "not a plain file name"},
        {"no key", "PROGRAM=P,KODU=QAA8,SETUP=a.exe\n", "[QAA8]\nversion=1\n", "REGISTRYKEY"},
        {"twice", goodLine, "[QAA8]\nversion=1\n[QAA8]\nversion=2\n", "described twice"},
        {"not ini", goodLine, "version=1\n", "before the first [section]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir / "demo/catalogue.txt", c.catalogue);
        writeFile(dir / "demo/packages.ini", c.packages);
        // The members are the demo folder, the data folder, the setup program and the publish
        // overrides, left empty here.
        BuildOptions options{dir / "demo", dir / "data", QORVEL_DEMO_SETUP_BIN, {}};
        std::string why;
        // Building must fail, and the message must name the problem.
        EXPECT_FALSE(buildDemoData(options, &why));
        EXPECT_NE(why.find(c.expect), std::string::npos) << why;
    }
}

TEST(DemoBuild, PublishOverrideChangesVersionAndPackage) {
    TempDir dir;
    BuildOptions options{
        QORVEL_DEMO_SOURCE_DIR, dir / "data", QORVEL_DEMO_SETUP_BIN, {{"QIS8", "8.02.05"}}};
    std::string why;
    const auto data = buildDemoData(options, &why);
    ASSERT_TRUE(data) << why;
    EXPECT_EQ(data->find("QIS8")->version, "8.02.05");
    // The version is written into the package's payload as well, and the published hash is taken
    // from the rebuilt file.
    EXPECT_EQ(readPackage(data->find("QIS8")->file)->version, "8.02.05");
    EXPECT_EQ(data->find("QIS8")->sha256, *sha256FileHex(data->find("QIS8")->file));
}

}  // namespace

namespace {

// The server program started as scripts/demo starts it: killed when the test ends early, its
// ports read from the file it writes.
class ServerProcess {
public:
    explicit ServerProcess(const std::vector<std::string>& args) {
        std::vector<char*> argv;
        // posix_spawn wants char* arguments; the pointers stay valid because args outlives the
        // call.
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // posix_spawn does not search PATH, so args[0] must be a path to the binary; the child
        // inherits this process's environment.
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
    }
    // Killing and reaping here means a test that stops early never leaves a server running or a
    // zombie behind.
    ~ServerProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // The text of the port file once it exists (60 s at most); empty when it never came.
    std::string ports(const fs::path& file) const {
        // Polls every 100 ms, 600 times, which is the 60 seconds the comment above names.
        for (int i = 0; i < 600 && !fs::exists(file); ++i)
            usleep(100000);
        return fs::exists(file) ? readFile(file) : std::string();
    }
    // Sends SIGTERM and waits; the wait status, or -1.
    int terminate() {
        // When the signal cannot be sent, pid_ is kept, so the destructor still tries SIGKILL.
        if (kill(pid_, SIGTERM) != 0)
            return -1;
        int status = 0;
        const bool reaped = waitpid(pid_, &status, 0) == pid_;
        // pid_ is cleared once terminate has run, so the destructor does nothing more.
        pid_ = -1;
        return reaped ? status : -1;
    }

private:
    pid_t pid_ = -1;
};

// Reads the number after "key=": for "web=41234 kp=41235" and key kp it gives 41235, and 0 when
// the key is absent.
int portIn(const std::string& text, const std::string& key) {
    const auto at = text.find(key + "=");
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + key.size() + 1);
}

// The program as scripts/demo runs it: free ports reported in a file, options applied,
// a clean stop on SIGTERM.
TEST(DemoServerProgram, ReportsPortsAppliesOptionsAndStopsOnTerm) {
    TempDir dir;
    const fs::path ports = dir / "ports";
    // Port 0 for both services lets the program pick free ports and write them to the port file.
    // The fault's target itself holds an '=' (prg=all), so the program must not split the argument
    // at the first '='.
    const std::vector<std::string> args = {
        QORVEL_DEMO_SERVER_BIN,
        "--data",
        (dir / "data").string(),
        "--port",
        "0",
        "--kp-port",
        "0",
        "--port-file",
        ports.string(),
        "--quiet",
        "--publish",
        "QST8=8.09.09",
        "--fault",
        "/musteri/webtarsainterface/versiyonkontrol.php?prg=all=status:502"};
    ServerProcess server(args);
    ASSERT_TRUE(server.started());
    const std::string text = server.ports(ports);
    ASSERT_FALSE(text.empty()) << "no port file";
    const int web = portIn(text, "web");
    const int kp = portIn(text, "kp");
    EXPECT_GT(web, 0);
    EXPECT_GT(kp, 0);

    // The fault applies only to the exact target; the single-code list below is served normally
    // and shows the published version.
    EXPECT_EQ(rawGet(web, kVersions).status, 502);
    const auto one = rawGet(web, "/musteri/webtarsainterface/versiyonkontrol.php?prg=QST8");
    EXPECT_NE(one.body.find("SURUM_QST8=8.09.09"), std::string::npos) << one.body;
    EXPECT_EQ(rawGet(kp, "/qst8setup.exe").status, 200);

    const int status = server.terminate();
    // SIGTERM must end the program with exit status 0, not by the signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(DemoServerProgram, RefusesBadOptions) {
    // Port values must be plain decimal in range: spaces, a sign, hex, an empty value and 70000
    // are refused, and --kp-port -2 is refused.
    for (const std::vector<std::string>& extra :
         std::vector<std::vector<std::string>>{{"--port", "70000"},
                                               {"--fault", "/x=explode:1"},
                                               {"--throttle", "fast"},
                                               {"--throttle", "-5"},
                                               {"--throttle", "10k"},
                                               {"--publish", "QST8"},
                                               {"--bogus"},
                                               {"--data"},
                                               {"--port", " 80"},
                                               {"--port", "+80"},
                                               {"--port", "80 "},
                                               {"--port", "0x50"},
                                               {"--port", ""},
                                               {"--kp-port", "-2"},
                                               {"--kp-port", " -1"},
                                               {"--port-file", "/nonexistent/folder/ports"},
                                               {"--port-file", "/"}}) {
        // A wrongly accepted option then ends at the missing demo folder instead of serving.
        TempDir dir;
        std::vector<std::string> args = {QORVEL_DEMO_SERVER_BIN, "--demo", (dir / "none").string(),
                                         "--data", (dir / "data").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto run = qorvel::test::runCapture(args);
        // 64 is the code for a usage error; the message shows the option's first and last word.
        EXPECT_EQ(run.exitCode, 64) << extra.front() << " " << extra.back();
        EXPECT_NE(run.err.find("usage"), std::string::npos);
    }
}

TEST(DemoServerProgram, PublishingAnUnknownCodeIsAnError) {
    TempDir dir;
    const auto run =
        qorvel::test::runCapture({QORVEL_DEMO_SERVER_BIN, "--data", (dir / "data").string(),
                                  "--port", "0", "--kp-port", "-1", "--publish", "QXX9=1.0"});
    // The option parses, but the code names no package, so this is a run failure (1) and not a
    // usage error (64).
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("no package has the code QXX9"), std::string::npos) << run.err;
}

// SIGTERM ends the program within a second even while a slow download is in progress.
TEST(DemoServerProgram, TermEndsItWithinASecondDuringADownload) {
    TempDir dir;
    const fs::path ports = dir / "ports";
    const std::vector<std::string> args = {QORVEL_DEMO_SERVER_BIN,
                                           "--data",
                                           (dir / "data").string(),
                                           "--port",
                                           "0",
                                           "--kp-port",
                                           "0",
                                           "--port-file",
                                           ports.string(),
                                           "--throttle",
                                           "2000",
                                           "--quiet"};
    ServerProcess server(args);
    ASSERT_TRUE(server.started());
    const std::string text = server.ports(ports);
    ASSERT_FALSE(text.empty()) << "no port file";
    const int kp = portIn(text, "kp");
    // A package at 2000 bytes per second takes minutes; an idle connection waits too.
    const int download = openConnection(kp, "GET /qst8setup.exe HTTP/1.0\r\n\r\n");
    const int idle = openConnection(kp, "GET /");
    ASSERT_GE(download, 0);
    ASSERT_GE(idle, 0);
    char first[256];
    // The first bytes arrive before SIGTERM is sent, so the download is known to be under way.
    ASSERT_GT(::recv(download, first, sizeof first, 0), 0) << "the download started";

    const auto start = std::chrono::steady_clock::now();
    const int status = server.terminate();
    // The stop is timed from the signal to the reaped exit.
    EXPECT_LT(secondsSince(start), 1.0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::close(download);
    ::close(idle);
}

}  // namespace
