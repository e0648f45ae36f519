// A site set up with the first keys document's roots, through the built qorvel-status and
// qorvel-update against a cpp-httplib server on 127.0.0.1 that serves the documents and the
// keys chain made by KeysGenerator.h.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <mutex>

#include "KeysGenerator.h"
#include "installer/list/ListLoad.h"
#include "support/InstallerTestSupport.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"
#include "support/qt/ProgramRun.h"

namespace {

using namespace keys_test;
namespace fs = std::filesystem;
using qorvel::test::Q;

// Registry, catalogue and version list shared with the status list-load tests.
const fs::path Data = fs::path(QORVEL_TEST_DATA) / "status-list-load";

// The maker's server: the two documents and keys/<N>.txt beside the version list.
class KeysServer {
public:
    KeysServer() {
        // The path under the server's base address that the programs request.
        const std::string folder = "/musteri/webtarsainterface/";
        http_.server().Get(folder + "installerprg_8.php",
                           [this](const httplib::Request&, httplib::Response& res) {
                               std::lock_guard lock(mutex_);
                               res.set_content(catalogue, "text/plain");
                           });
        http_.server().Get(folder + "versiyonkontrol.php",
                           [this](const httplib::Request&, httplib::Response& res) {
                               std::lock_guard lock(mutex_);
                               res.set_content(versions, "text/plain");
                           });
        // Serves keys/<N>.txt from the chain, taking N from the regex's first group.
        http_.server().Get(folder + R"(keys/(\d+)\.txt)", [this](const httplib::Request& req,
                                                                 httplib::Response& res) {
            std::lock_guard lock(mutex_);
            const int version = std::stoi(req.matches[1]);
            // Each request is recorded so a test can check which versions were fetched.
            asked.push_back(version);
            if (chain.documents.count(version))
                res.set_content(chain.documents[version].toStdString(), "text/plain");
            else
                res.status = 404;
        });
        http_.start();
    }
    std::string base() const { return http_.base(); }

    // Each handler holds this lock while it reads the public fields and appends to asked.
    std::mutex mutex_;
    std::string catalogue, versions;
    Served chain;
    std::vector<int> asked;

private:
    qorvel::test::LocalHttpServer http_;
};

struct ListCase {
    const char* name;
    std::function<void(Served&)> change;  // to the three rotations
    // The release key that signs the version list; b is the only key left valid after version 4
    // revokes a.
    char listKey;                         // signs the version list
    // 0 when the list is accepted, 2 when it is refused.
    int exitCode;
    const char* error;  // on standard error
};

// Lets gtest print a case by its name.
void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.name;
}

class KeysListsTest : public ::testing::TestWithParam<ListCase> {
protected:
    void SetUp() override {
        ForgetListsOfThisRun();
        // The registry file goes into the test prefix used by RunProgram.
        fs::copy_file(Data / "registry.reg", prefix.registryFile());
        web.catalogue = qorvel::test::readFile(Data / "catalogue.txt");
        versionsBody = qorvel::test::readFile(Data / "versions.txt");
    }
    void serve(char listKey) {
        std::string why;
        // The version list is signed with listKey over the catalogue, issued an hour ago. If
        // signing fails, the body is empty.
        web.versions = qorvel::sign::signVersionList(Key(listKey), versionsBody, web.catalogue,
                                                     At(-3600), &why)
                           .value_or("");
    }
    void writeSettings(const std::string& server) {
        // WebAddress points the programs at the local server; INSTALLTYPE=1 is written under
        // [ZtStored].
        qorvel::test::writeFile(settings(), "[Server]\r\nWebAddress=" + web.base() + "\r\n" +
                                                server + "\r\n[ZtStored]\r\nINSTALLTYPE=1\r\n");
    }
    fs::path settings() const { return app.path() / "settings.ini"; }
    qorvel::test::ProgramRun run(const char* program, QStringList args = {}) {
        // --app-folder points the programs at the temp folder, where settings.ini, keys.txt and
        // Temp/installer.log are checked.
        args << "--app-folder" << Q(app.path());
        return qorvel::test::RunProgram(program, args, prefix.path());
    }
    static std::string Roots() { return "RootKeys=" + Pub('R') + ", " + Pub('S') + "\r\n"; }

    qorvel::test::ScopedPrefix prefix;
    qorvel::test::TempDir app;
    KeysServer web;
    std::string versionsBody;
};

// R is a root, never a release key, and a was revoked in version 4; both lists are refused.
// GapInTheChain serves version 4 as 3.txt.
const ListCase kListCases[] = {
    {"SignedAfterThreeRotations", {}, 'b', 0, ""},
    {"SignedByTheRevokedKey", {}, 'a', 2, "the signature matches none of the trusted keys"},
    {"SignedByAKeyNeverListed", {}, 'R', 2, "the signature matches none of the trusted keys"},
    {"ReleaseKeyExpired",
     [](Served& s) {
         s.documents[4] =
             Make({.version = 4, .roots = "TUV", .release = "b", .signers = "UV", .expired = "b"});
     },
     'b', 2, "the signature matches none of the trusted keys"},
    {"TooFewRootSignatures",
     [](Served& s) { s.documents[2] = Make({.version = 2, .release = "ab", .signers = "S"}); }, 'a',
     2, "keys document 2 has 1 of the 2 signatures needed by the previous root keys"},
    {"KeysDocumentExpired",
     [](Served& s) {
         s.documents[4] = Make(
             {.version = 4, .roots = "TUV", .release = "b", .signers = "UV", .expires = At(-7200)});
     },
     'b', 2, "keys document 4 has expired"},
    {"GapInTheChain", [](Served& s) { s.documents[3] = s.documents[4]; }, 'b', 2,
     "keys document 3 says it is version 4"},
};

// A site set up with version 1's roots only, and a TrustedKeys line that no longer counts.
TEST_P(KeysListsTest, QorvelStatusFollowsTheChain) {
    const ListCase& c = GetParam();
    web.chain = ThreeRotations();
    if (c.change)
        c.change(web.chain);
    serve(c.listKey);
    // Only version 1's roots are configured, so the walk must reach version 4 to trust b.
    // TrustedKeys is ignored when roots exist, with a warning.
    writeSettings(Roots() + "RootThreshold=2\r\nTrustedKeys=" + Pub('a') + "\r\n");
    const auto r = run(QORVEL_STATUS_EXE);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(c.error)) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("warning: TrustedKeys adds no keys while root keys are configured"))
        << r.err.toStdString();
    const std::string log = qorvel::test::readFile(app.path() / "Temp" / "installer.log");
    EXPECT_NE(log.find("TrustedKeys adds no keys"), std::string::npos) << log;
    // Only an accepted list keeps its keys document.
    EXPECT_EQ(StoredKeysVersion(Q(settings())), c.exitCode == 0 ? 4 : 0);
    EXPECT_EQ(fs::exists(app.path() / "keys.txt"), c.exitCode == 0);
    if (c.exitCode != 0)
        return;
    // keys.txt holds version 4 byte for byte.
    EXPECT_EQ(qorvel::test::readFile(app.path() / "keys.txt"),
              web.chain.documents[4].toStdString());
    // The next run walks from the kept document: it asks for 5 only.
    web.asked.clear();
    EXPECT_EQ(run(QORVEL_STATUS_EXE).exitCode, 0);
    EXPECT_EQ(web.asked, std::vector<int>{5});
}

INSTANTIATE_TEST_SUITE_P(Table, KeysListsTest, ::testing::ValuesIn(kListCases),
                         [](const auto& c) { return std::string(c.param.name); });

// A dry run follows the chain but keeps nothing; without root keys no keys document is
// asked for at all.
TEST_F(KeysListsTest, DryRunKeepsNothingAndNoRootsAsksForNoKeys) {
    web.chain = ThreeRotations();
    serve('b');
    writeSettings(Roots() + "RootThreshold=2\r\n");
    // A dry run walks the chain and must accept b, yet writes no version and no keys.txt.
    const auto dry = run(QORVEL_UPDATE_EXE, {"--all", "--dry-run"});
    EXPECT_EQ(dry.exitCode, 0) << dry.err.toStdString();
    EXPECT_EQ(StoredKeysVersion(Q(settings())), 0);
    EXPECT_FALSE(fs::exists(app.path() / "keys.txt"));

    web.asked.clear();
    serve('a');
    // Without RootKeys, the list is checked against TrustedKeys alone, and no keys document is
    // requested.
    writeSettings("TrustedKeys=" + Pub('a') + "\r\n");
    const auto plain = run(QORVEL_STATUS_EXE);
    EXPECT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    EXPECT_TRUE(web.asked.empty());
}

}  // namespace
