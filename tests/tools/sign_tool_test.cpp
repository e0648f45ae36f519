// qorvel-sign as a child program, and the demo server signing its version list with a key.
#include <gtest/gtest.h>
#include <sys/stat.h>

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

// Puts the built tool's path in front of the arguments, so each call reads like the tool's own
// command line; runCapture hands back the child's exit code and its stdout and stderr.
Captured sign(std::vector<std::string> args) {
    args.insert(args.begin(), QORVEL_SIGN_BIN);
    return runCapture(args);
}

// The steps share one folder and depend on their order: keygen writes both key files, sign
// rewrites the list in place, verify reads that signed list, and the closing refusals assume the
// list is already signed.
TEST(SignTool, KeygenSignAndVerify) {
    TempDir dir;
    const fs::path key = dir / "list-key", other = dir / "other-key";
    const Captured made = sign({"keygen", key.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    ASSERT_EQ(sign({"keygen", other.string()}).exitCode, 0);
    struct stat info {};
    ASSERT_EQ(::stat(key.c_str(), &info), 0);
    // Masking with 0777 keeps only the permission bits; the file-type bits in st_mode would
    // otherwise spoil the comparison.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the private key is its owner's alone";
    const std::string publicLine = readFile(dir / "list-key.pub");
    // keygen also prints the public line on stdout, so the printed text and the .pub file must
    // match byte for byte.
    EXPECT_EQ(publicLine, made.out);
    // 32 bytes make 11 base64 groups of 4, which is 44 characters with one '=' of padding; the
    // newline brings it to 45.
    EXPECT_EQ(publicLine.size(), 45u) << "base64 of 32 bytes and a line end";

    const std::string pem = readFile(key);
    // Running keygen again on an existing path must end with exit code 1 and leave the PEM text as
    // it was.
    const Captured again = sign({"keygen", key.string()});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(readFile(key), pem) << "an existing key is never replaced";

    const fs::path list = dir / "versions.txt", catalogue = dir / "catalogue.txt";
    writeFile(catalogue, "PROGRAM=Qorvel ERP,KODU=QER8<br>PROGRAM=Qorvel Stok,KODU=QST8");
    writeFile(list, "SURUM_QER8=8.02.04<br>DOWNLOADLINK_QER8=http://127.0.0.1:1/qer8.zip");
    // A fixed --issued time makes the ISSUED line and the verify output predictable.
    ASSERT_EQ(sign({"sign", "--issued", "2024-06-01T11:00:00Z", key.string(), list.string(),
                    catalogue.string()})
                  .exitCode,
              0);
    const std::string signedList = readFile(list);
    // rfind starting at position 0 can only match at the very start, so the original list must
    // stay a prefix, directly followed by the catalogue hash line.
    EXPECT_EQ(signedList.rfind("SURUM_QER8=8.02.04<br>DOWNLOADLINK_QER8=http://127.0.0.1:1/"
                               "qer8.zip<br>CATALOGUE_SHA256=",
                               0),
              0u)
        << signedList;
    EXPECT_NE(signedList.find("<br>ISSUED=2024-06-01T11:00:00Z<br>SIGNATURE=ed25519:"),
              std::string::npos)
        << signedList;

    struct Case {
        const char* name;
        std::string publicKey;
        std::string catalogue;
        int exitCode;
    };
    const std::string otherPublic = readFile(dir / "other-key.pub");
    // Each case rewrites served-catalogue.txt, so the hash stored in the list is checked against
    // the catalogue a server would hand out; the key is given either as a .pub path or as the
    // base64 line itself.
    for (const Case& c :
         {Case{"Good", (dir / "list-key.pub").string(), readFile(catalogue), 0},
          Case{"KeyGivenAsText", publicLine, readFile(catalogue), 0},
          Case{"AnotherKey", otherPublic, readFile(catalogue), 1},
          Case{"CatalogueChanged", publicLine, readFile(catalogue) + "<br>KODU=QXX8", 1}}) {
        SCOPED_TRACE(c.name);
        writeFile(dir / "served-catalogue.txt", c.catalogue);
        const Captured r =
            sign({"verify", c.publicKey, list.string(), (dir / "served-catalogue.txt").string()});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (c.exitCode == 0) {
            EXPECT_EQ(r.out, "good: issued 2024-06-01T11:00:00Z\n");
        }
    }

    // A second sign on the already signed list is refused, and the file must still hold exactly
    // the first signed text.
    const Captured twice = sign({"sign", key.string(), list.string(), catalogue.string()});
    EXPECT_EQ(twice.exitCode, 1);
    EXPECT_NE(twice.err.find("already has a CATALOGUE_SHA256 line"), std::string::npos);
    EXPECT_EQ(readFile(list), signedList);
    // An --issued value that is not a timestamp gives exit code 64, which differs from the plain
    // refusal above.
    EXPECT_EQ(
        sign({"sign", "--issued", "yesterday", key.string(), list.string(), catalogue.string()})
            .exitCode,
        64);
}

// One key serves both loop passes, but only the second server is given it, so verify with its
// public half must pass on the signed list and fail with exit code 1 on the unsigned one.
TEST(SignTool, DemoServerSignsItsVersionListWhenGivenAKey) {
    TempDir root;
    qorvel::demo::BuildOptions build;
    build.demoFolder = QORVEL_DEMO_SOURCE_DIR;
    build.dataFolder = root / "data";
    build.setupProgram = QORVEL_DEMO_SETUP_BIN;
    std::string why;
    auto data = qorvel::demo::buildDemoData(build, &why);
    ASSERT_TRUE(data) << why;
    // A fixed 32-byte seed yields the same key pair on every test run.
    const auto key = qorvel::sign::SigningKey::fromSeed(std::string(32, 'D'));
    ASSERT_TRUE(key);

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
        // The base64 text of the public key is the same form the KeyGivenAsText case hands to
        // verify.
        const Captured r =
            sign({"verify", qorvel::sign::base64(key->publicKey()),
                  (root / "versions.txt").string(), (root / "catalogue.txt").string()});
        EXPECT_EQ(r.exitCode, signing ? 0 : 1) << r.err;
        // Each pass stops its own server before the next pass starts a new one.
        server.stop();
    }
}

}  // namespace
