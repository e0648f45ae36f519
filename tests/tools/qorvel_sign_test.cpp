// qorvel-sign as a child program, and the demo server signing its version list with a key.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "DemoServer.h"
#include "ListSigner.h"
#include "ToolsSupport.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using qorvel::test::Captured;
using qorvel::test::readFile;
using qorvel::test::runCapture;
using qorvel::test::TempDir;
using qorvel::test::writeFile;

// The arguments are taken by value so the tool's path can be inserted at their front.
Captured sign(std::vector<std::string> args) {
    args.insert(args.begin(), QORVEL_SIGN_BIN);
    return runCapture(args);
}

TEST(SignTool, KeygenSignAndVerify) {
    TempDir dir;
    const fs::path key = dir / "list-key", other = dir / "other-key";
    const Captured made = sign({"keygen", key.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    ASSERT_EQ(sign({"keygen", other.string()}).exitCode, 0);
    // Zero-initialised so a failed stat call leaves no stray bits to compare.
    struct stat info {};
    ASSERT_EQ(::stat(key.c_str(), &info), 0);
    // Masking with 0777 keeps only the permission bits, so file-type bits do not affect the
    // comparison.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the private key is its owner's alone";
    const std::string publicLine = readFile(dir / "list-key.pub");
    // keygen prints the same public key line on standard output that it writes to the .pub file.
    EXPECT_EQ(publicLine, made.out);
    // 32 bytes encode to 44 base64 characters, the last being one padding '=', plus the line end.
    EXPECT_EQ(publicLine.size(), 45u) << "base64 of 32 bytes and a line end";

    const std::string pem = readFile(key);
    // A second keygen on an existing key fails with exit code 1 and leaves the private key byte
    // for byte.
    const Captured again = sign({"keygen", key.string()});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(readFile(key), pem) << "an existing key is never replaced";

    const fs::path list = dir / "versions.txt", catalogue = dir / "catalogue.txt";
    writeFile(catalogue, "PROGRAM=Qorvel ERP,KODU=QER8<br>PROGRAM=Qorvel Stok,KODU=QST8");
    writeFile(list, "SURUM_QER8=8.02.04<br>DOWNLOADLINK_QER8=http://127.0.0.1:1/qer8.zip");
    // --issued fixes the ISSUED time so the written list can be compared with an exact text.
    ASSERT_EQ(sign({"sign", "--issued", "2024-06-01T11:00:00Z", key.string(), list.string(),
                    catalogue.string()})
                  .exitCode,
              0);
    const std::string signedList = readFile(list);
    // The list is rewritten in place: its original text stays first, and the new lines are joined
    // with the list's own "<br>" separator.
    EXPECT_EQ(signedList.rfind("SURUM_QER8=8.02.04<br>DOWNLOADLINK_QER8=http://127.0.0.1:1/"
                               "qer8.zip<br>CATALOGUE_SHA256=",
                               0),
              0u)
        << signedList;
    EXPECT_NE(signedList.find("<br>ISSUED=2024-06-01T11:00:00Z<br>SIGNATURE=ed25519:"),
              std::string::npos)
        << signedList;

    // publicKey is either a path to a .pub file or the key text itself; verify accepts both.
    struct Case {
        const char* name;
        std::string publicKey;
        std::string catalogue;
        int exitCode;
    };
    const std::string otherPublic = readFile(dir / "other-key.pub");
    // The last two cases fail for different reasons: the signature is checked against a different
    // key, or the catalogue no longer matches the hash that was signed.
    for (const Case& c :
         {Case{"Good", (dir / "list-key.pub").string(), readFile(catalogue), 0},
          Case{"KeyGivenAsText", publicLine, readFile(catalogue), 0},
          Case{"AnotherKey", otherPublic, readFile(catalogue), 1},
          Case{"CatalogueChanged", publicLine, readFile(catalogue) + "<br>KODU=QXX8", 1}}) {
        SCOPED_TRACE(c.name);
        // Each case's catalogue goes to its own file, so the original catalogue stays available to
        // later cases.
        writeFile(dir / "served-catalogue.txt", c.catalogue);
        const Captured r =
            sign({"verify", c.publicKey, list.string(), (dir / "served-catalogue.txt").string()});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (c.exitCode == 0) {
            EXPECT_EQ(r.out, "good: issued 2024-06-01T11:00:00Z\n");
        }
    }

    // Signing an already-signed list is refused, and the list is left exactly as it was.
    const Captured twice = sign({"sign", key.string(), list.string(), catalogue.string()});
    EXPECT_EQ(twice.exitCode, 1);
    EXPECT_NE(twice.err.find("already has a CATALOGUE_SHA256 line"), std::string::npos);
    EXPECT_EQ(readFile(list), signedList);
    // A time that does not parse is a usage error with exit code 64, not a failure with exit code
    // 1.
    EXPECT_EQ(
        sign({"sign", "--issued", "yesterday", key.string(), list.string(), catalogue.string()})
            .exitCode,
        64);
}

// What the tool must not be fooled by: a link planted under one of its temporary names (the
// file it points to stays as it was, the real file is written), and a folder or other
// non-file given where a file is read (refused, nothing signed).
TEST(SignTool, PlantedLinksAndNonFilesAreRefused) {
    TempDir dir;
    const fs::path key = dir / "list-key", list = dir / "versions.txt",
                   catalogue = dir / "catalogue.txt", victim = dir / "victim.txt";
    // Builds sign's arguments with the shared key and the given list and catalogue paths.
    const auto signArgs = [&](const fs::path& l, const fs::path& c) {
        return std::vector<std::string>{"sign", key.string(), l.string(), c.string()};
    };
    // Each link is planted at the ".part" name that the tool writes to before renaming the file
    // over its real name.
    const struct {
        const char* name;
        fs::path link;  // planted, pointing at the victim
        bool keygen;    // the command is keygen (else sign)
    } links[] = {
        {"LinkAtThePublicKeysTemporaryName", dir / "list-key.pub.part", true},
        {"LinkAtTheListsTemporaryName", dir / "versions.txt.part", false},
    };
    for (const auto& c : links) {
        SCOPED_TRACE(c.name);
        writeFile(victim, "not to be touched");
        writeFile(list, "SURUM_QER8=8.02.04\r\n");
        writeFile(catalogue, "PROGRAM=Qorvel ERP,KODU=QER8\r\n");
        // The key and its .pub file are removed so the keygen case can create them again; keygen
        // refuses an existing key.
        fs::remove(key);
        fs::remove(dir / "list-key.pub");
        if (!c.keygen) {
            // For the sign case the key is made before the link is planted, so this keygen is not
            // affected by it.
            ASSERT_EQ(sign({"keygen", key.string()}).exitCode, 0);
        }
        fs::create_symlink(victim, c.link);
        const Captured r =
            c.keygen ? sign({"keygen", key.string()}) : sign(signArgs(list, catalogue));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(readFile(victim), "not to be touched");
        // symlink_status looks at the name itself rather than its target, so this passes only if
        // nothing at all remains at the temporary name.
        EXPECT_FALSE(fs::exists(fs::symlink_status(c.link))) << "the temporary name was renamed";
        if (c.keygen) {
            EXPECT_EQ(readFile(dir / "list-key.pub").size(), 45u);
        } else {
            EXPECT_NE(readFile(list).find("SIGNATURE=ed25519:"), std::string::npos);
        }
    }

    fs::create_directory(dir / "folder");
    writeFile(list, "SURUM_QER8=8.02.04\r\n");
    // Each case passes a directory or a device where the tool expects to read a regular file.
    const struct {
        const char* name;
        std::vector<std::string> args;
    } nonFiles[] = {
        {"FolderAsTheCatalogue", signArgs(list, dir / "folder")},
        {"FolderAsTheList", signArgs(dir / "folder", catalogue)},
        {"DeviceAsTheCatalogue", signArgs(list, "/dev/zero")},
        {"FolderAsTheKey", {"sign", (dir / "folder").string(), list.string(), catalogue.string()}},
        {"VerifyAFolderAsTheCatalogue",
         {"verify", (dir / "list-key.pub").string(), list.string(), (dir / "folder").string()}},
    };
    for (const auto& c : nonFiles) {
        SCOPED_TRACE(c.name);
        const Captured r = sign(c.args);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
        // After every refusal the list still holds its unsigned text.
        EXPECT_EQ(readFile(list), "SURUM_QER8=8.02.04\r\n");
    }
}

// --expires writes EXPIRES into the signed part; verify reports it, and refuses a list whose
// time has passed.
TEST(SignTool, ExpiresIsSignedAndChecked) {
    TempDir dir;
    const fs::path key = dir / "list-key", list = dir / "versions.txt",
                   catalogue = dir / "catalogue.txt";
    ASSERT_EQ(sign({"keygen", key.string()}).exitCode, 0);
    writeFile(catalogue, "PROGRAM=Qorvel ERP,KODU=QER8\r\n");
    // Issued one minute ago, so the cases can set expiry times both before and after the issue
    // time.
    const std::string issued = qorvel::sign::issuedText(std::time(nullptr) - 60);
    // Passed lies two hours back, before the issue time, so sign refuses it with exit code 64;
    // NotATime does not parse as a time.
    const struct {
        const char* name;
        std::string expires;
        int signExit, verifyExit;
        const char* says;
    } cases[] = {
        {"NextWeek", qorvel::sign::issuedText(std::time(nullptr) + 7 * 24 * 3600), 0, 0,
         ", expires "},
        {"Passed", qorvel::sign::issuedText(std::time(nullptr) - 7200), 64, 1, "later than"},
        {"NotATime", "next week", 64, 1, "--expires takes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(list, "SURUM_QER8=8.02.04\r\n");
        const Captured s = sign({"sign", "--issued", issued, "--expires", c.expires, key.string(),
                                 list.string(), catalogue.string()});
        EXPECT_EQ(s.exitCode, c.signExit) << s.err;
        if (c.signExit != 0) {
            EXPECT_NE(s.err.find(c.says), std::string::npos) << s.err;
            continue;
        }
        // The EXPIRES line sits directly before SIGNATURE and uses the list's own CRLF separator.
        EXPECT_NE(readFile(list).find("\r\nEXPIRES=" + c.expires + "\r\nSIGNATURE="),
                  std::string::npos);
        const Captured v =
            sign({"verify", (dir / "list-key.pub").string(), list.string(), catalogue.string()});
        EXPECT_EQ(v.exitCode, c.verifyExit) << v.err;
        EXPECT_NE(v.out.find(c.says), std::string::npos) << v.out;
    }
    // Signed by an older tool's way, then verified after its time: refused as expired.
    writeFile(list, "SURUM_QER8=8.02.04\r\n");
    // Calling the library directly with issue time nine days ago and expiry two days ago keeps the
    // two times in order, so only verify's comparison with the current time can refuse the list.
    const auto signedList = qorvel::sign::signVersionList(
        *qorvel::sign::readKeyFile(key, nullptr), readFile(list), readFile(catalogue),
        qorvel::sign::issuedText(std::time(nullptr) - 9 * 24 * 3600), nullptr,
        qorvel::sign::issuedText(std::time(nullptr) - 2 * 24 * 3600));
    ASSERT_TRUE(signedList);
    writeFile(list, *signedList);
    const Captured v =
        sign({"verify", (dir / "list-key.pub").string(), list.string(), catalogue.string()});
    EXPECT_EQ(v.exitCode, 1);
    EXPECT_NE(v.err.find("the list has expired; the server may be serving an old copy"),
              std::string::npos)
        << v.err;
}

TEST(SignTool, DemoServerSignsItsVersionListWhenGivenAKey) {
    TempDir root;
    qorvel::demo::BuildOptions build;
    build.demoFolder = QORVEL_DEMO_SOURCE_DIR;
    build.dataFolder = root / "data";
    build.setupProgram = QORVEL_DEMO_SETUP_BIN;
    std::string why;
    // Builds the demo data into a temporary folder; on failure the reason is left in why.
    auto data = qorvel::demo::buildDemoData(build, &why);
    ASSERT_TRUE(data) << why;
    // A fixed 32-byte seed gives the same key on every run.
    const auto key = qorvel::sign::SigningKey::fromSeed(std::string(32, 'D'));
    ASSERT_TRUE(key);

    // The same data is served twice: without a key the version list carries no SIGNATURE and
    // verify fails, and with a key it verifies.
    for (const bool signing : {false, true}) {
        SCOPED_TRACE(signing ? "signing" : "not signing");
        qorvel::demo::ServerOptions options;
        options.kpPort = -1;
        if (signing)
            options.signingKey = *key;
        qorvel::demo::DemoServer server(*data, root / "data", options);
        ASSERT_TRUE(server.start(&why)) << why;
        const auto versions = qorvel::test::rawGet(
            server.webPort(), "/musteri/webtarsainterface/versiyonkontrol.php?prg=all");
        const auto catalogue =
            qorvel::test::rawGet(server.webPort(), "/musteri/webtarsainterface/installerprg_8.php");
        ASSERT_EQ(versions.status, 200);
        ASSERT_EQ(catalogue.status, 200);
        EXPECT_EQ(versions.body.find("SIGNATURE=") != std::string::npos, signing);
        writeFile(root / "versions.txt", versions.body);
        writeFile(root / "catalogue.txt", catalogue.body);
        // The key is passed as base64 text rather than a file path, the same form the
        // KeyGivenAsText case uses.
        const Captured r =
            sign({"verify", qorvel::sign::base64(key->publicKey()),
                  (root / "versions.txt").string(), (root / "catalogue.txt").string()});
        EXPECT_EQ(r.exitCode, signing ? 0 : 1) << r.err;
        // The server is stopped before the next pass starts another one on the same data folder.
        server.stop();
    }
}

}  // namespace
