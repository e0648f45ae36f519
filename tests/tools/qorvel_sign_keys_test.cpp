// qorvel-sign's keys document commands as a child program: a first document, a rotation
// signed by two holders one after the other, and keys-publish refusing what the previous roots
// would not vouch for.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ToolsSupport.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using qorvel::test::Captured;
using qorvel::test::readFile;
using qorvel::test::runCapture;
using qorvel::test::TempDir;
using qorvel::test::writeFile;

// Prepends the tool's path from QORVEL_SIGN_BIN to the arguments and runs it as a child program,
// capturing its exit code and output streams.
Captured sign(const std::vector<std::string>& args) {
    std::vector<std::string> argv{QORVEL_SIGN_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    return runCapture(argv);
}

// Each test starts in a fresh TempDir holding six key pairs (four roots for two generations, two
// release keys) and an empty published folder.
class SignKeysTool : public ::testing::Test {
protected:
    void SetUp() override {
        // keygen writes the private key at the given path and the public key beside it with ".pub"
        // appended, which is the name pub() builds.
        for (const char* key : {"root-1", "root-2", "root-3", "root-4", "list-1", "list-2"})
            ASSERT_EQ(sign({"keygen", path(key)}).exitCode, 0);
        // keys-publish writes each accepted document here under its version number, such as 1.txt.
        fs::create_directory(dir / "published");
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::string pub(const std::string& name) const { return path(name + ".pub"); }
    // Builds the --roots value from the two public key files, dropping each file's final line end:
    // "A...=\n" and "B...=\n" become "A...=,B...=".
    std::string roots12() const {
        std::string a = readFile(pub("root-1")), b = readFile(pub("root-2"));
        return a.substr(0, a.size() - 1) + "," + b.substr(0, b.size() - 1);
    }
    // Document 1 (roots 1 and 2, threshold 2, release key list-1), published.
    void publishFirst() {
        // The draft is written unsigned; a threshold of 2 over two roots means both roots must
        // sign before it can be published.
        ASSERT_EQ(
            sign({"keys-init", "--threshold", "2", "--root", pub("root-1"), "--root", pub("root-2"),
                  "--release", pub("list-1"), "--until", "2099-01-01T00:00:00Z", path("draft-1")})
                .exitCode,
            0);
        // One keys-sign call can add signatures from several private keys at once.
        ASSERT_EQ(sign({"keys-sign", path("draft-1"), path("root-1"), path("root-2")}).exitCode, 0);
        // The first document has no predecessor, so the trusted roots and the threshold are passed
        // on the command line instead.
        const Captured published = sign({"keys-publish", "--roots", roots12(), "--threshold", "2",
                                         path("draft-1"), path("published")});
        ASSERT_EQ(published.exitCode, 0) << published.err;
    }

    TempDir dir;
};

TEST_F(SignKeysTool, RotationSignedByOldAndNewRootsOnSeparateTurns) {
    publishFirst();
    // Published documents are named after their version number.
    const std::string first = readFile(dir / "published" / "1.txt");
    // rfind with position 0 only matches at the start, so this checks that the document begins
    // with its VERSION line.
    EXPECT_EQ(first.rfind("VERSION=1\nEXPIRES=", 0), 0u) << first;
    EXPECT_NE(first.find("\nTHRESHOLD=2\nROOT="), std::string::npos) << first;

    // Document 2: list-2 added, list-1 revoked, roots 3 and 4 instead.
    const Captured next =
        sign({"keys-next", "--release", pub("list-2"), "--until", "2099-01-01T00:00:00Z",
              "--revoke", pub("list-1"), "--root", pub("root-3"), "--root", pub("root-4"),
              "--threshold", "2", path("published/1.txt"), path("draft-2")});
    ASSERT_EQ(next.exitCode, 0) << next.err;
    const std::string draft = readFile(dir / "draft-2");
    // The first 44 characters of a .pub file are the base64 key without its line end; the revoked
    // list-1 must be gone from the draft and list-2 present.
    EXPECT_EQ(draft.find(readFile(pub("list-1")).substr(0, 44)), std::string::npos) << draft;
    EXPECT_NE(draft.find(readFile(pub("list-2")).substr(0, 44)), std::string::npos) << draft;

    // The new document must carry 2 signatures from the previous roots (1, 2) and 2 from its own
    // roots (3, 4). Traced: after root-1 the previous side has 1; root-3 leaves it at 1; root-2
    // makes it 2 but the own side has only root-3; repeating root-2 changes nothing; root-4
    // completes both sides.
    const struct {
        const char* signer;  // signs before the publish is tried
        int publishExit;     // 1: refused, too few signatures by one side
        const char* reason;
    } turns[] = {
        {"root-1", 1, "the previous roots would not vouch for it: 1 of 2"},
        {"root-3", 1, "the previous roots would not vouch for it: 1 of 2"},
        {"root-2", 1, "its own roots would not vouch for it: 1 of 2"},
        {"root-2", 1, "its own roots would not vouch for it: 1 of 2"},  // signed already
        {"root-4", 0, ""},
    };
    for (const auto& turn : turns) {
        SCOPED_TRACE(turn.signer);
        // keys-sign succeeds even when the same key has signed already.
        ASSERT_EQ(sign({"keys-sign", path("draft-2"), path(turn.signer)}).exitCode, 0);
        const Captured published =
            sign({"keys-publish", path("published/1.txt"), path("draft-2"), path("published")});
        EXPECT_EQ(published.exitCode, turn.publishExit) << published.err;
        EXPECT_NE(published.err.find(turn.reason), std::string::npos) << published.err;
        // A refused publish leaves no 2.txt behind; only the final turn creates it.
        EXPECT_EQ(fs::exists(dir / "published" / "2.txt"), turn.publishExit == 0);
    }
    // Four signatures, the repeated one skipped; the signed bytes are the draft's.
    const std::string second = readFile(dir / "published" / "2.txt");
    // Signing appends to the draft and never alters its bytes, so the published file starts with
    // the draft exactly.
    EXPECT_EQ(second.rfind(draft, 0), 0u);
    // Five keys-sign calls but only four distinct signers, and one line per signature, so four
    // more line ends than the draft.
    EXPECT_EQ(std::count(second.begin(), second.end(), '\n') -
                  std::count(draft.begin(), draft.end(), '\n'),
              4);
}

TEST_F(SignKeysTool, RefusesWhatWouldNotFollow) {
    publishFirst();
    // A byte changed after signing breaks every signature.
    std::string changed = readFile(dir / "published" / "1.txt");
    // "THRESHOLD=2" has its digit at offset 10, so the threshold becomes 1 and the signed bytes no
    // longer match.
    changed[changed.find("THRESHOLD=2") + 10] = '1';
    writeFile(dir / "changed", changed);
    // Checked against roots 1 and 2 with threshold 2, neither signature holds over the changed
    // bytes.
    const Captured broken = sign({"keys-publish", "--roots", roots12(), "--threshold", "2",
                                  path("changed"), path("published")});
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_NE(broken.err.find("0 of 2"), std::string::npos) << broken.err;

    // Document 3 after 1 is no successor.
    ASSERT_EQ(sign({"keys-next", path("published/1.txt"), path("draft-2")}).exitCode, 0);
    // keys-next needs a signed document as its base, so an unsigned draft is refused with exit
    // code 1.
    ASSERT_EQ(sign({"keys-next", path("draft-2"), path("draft-3")}).exitCode, 1)
        << "an unsigned draft is no current document";
    std::string third = readFile(dir / "draft-2");
    // The draft begins with its nine-character "VERSION=2" line, which is replaced so the document
    // claims to follow 1 as version 3.
    third.replace(0, 9, "VERSION=3");
    writeFile(dir / "draft-3", third);
    // Signed by roots 1 and 2, the same signers that later publish draft-2 successfully, so the
    // version gap is what remains to be refused.
    ASSERT_EQ(sign({"keys-sign", path("draft-3"), path("root-1"), path("root-2")}).exitCode, 0);
    const Captured gap =
        sign({"keys-publish", path("published/1.txt"), path("draft-3"), path("published")});
    EXPECT_EQ(gap.exitCode, 1);
    EXPECT_NE(gap.err.find("after the previous one comes 2"), std::string::npos) << gap.err;

    // A published version is never replaced by another document.
    ASSERT_EQ(sign({"keys-sign", path("draft-2"), path("root-1"), path("root-2")}).exitCode, 0);
    // Version 2 is now taken by draft-2.
    ASSERT_EQ(sign({"keys-publish", path("published/1.txt"), path("draft-2"), path("published")})
                  .exitCode,
              0);
    // other-2 is another version 2 built on the same base, differing only in its expiry time.
    ASSERT_EQ(sign({"keys-next", "--expires", "2098-01-01T00:00:00Z", path("published/1.txt"),
                    path("other-2")})
                  .exitCode,
              0);
    ASSERT_EQ(sign({"keys-sign", path("other-2"), path("root-1"), path("root-2")}).exitCode, 0);
    const Captured replaced =
        sign({"keys-publish", path("published/1.txt"), path("other-2"), path("published")});
    // Publishing refuses because 2.txt already exists with different content.
    EXPECT_EQ(replaced.exitCode, 1);
    EXPECT_NE(replaced.err.find("never replaced"), std::string::npos) << replaced.err;

    // Options that would make an invalid document are refused before anything is written.
    const struct {
        std::vector<std::string> args;
        int exitCode;
    } bad[] = {
        {{"keys-init", "--root", pub("root-1"), "--threshold", "2", path("x")}, 64},
        {{"keys-init", path("x")}, 64},
        {{"keys-next", "--root", pub("root-3"), path("published/1.txt"), path("x")}, 64},
        {{"keys-next", "--revoke", pub("list-2"), path("published/1.txt"), path("x")}, 1},
        {{"keys-next", "--release", pub("list-1"), "--until", "2099-01-01T00:00:00Z",
          path("published/1.txt"), path("x")},
         64},
    };
    for (const auto& c : bad) {
        const Captured r = sign(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0] << " " << r.err;
        EXPECT_FALSE(fs::exists(dir / "x"));
    }
}

}  // namespace
