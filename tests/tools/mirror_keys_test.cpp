// The keys documents through a mirror: the real qorvel-update syncs them from the demo server
// (the maker) verified, nginx serves the mirror, and a client that trusts only the first
// document's roots walks the chain from the mirror alone.
#include <QCryptographicHash>

#include "MirrorFixture.h"
#include "PrefixSeed.h"

namespace {

using namespace mirror_test;
using qorvel::sign::SigningKey;
using qorvel::test::NginxServer;

const SigningKey& Key(char seed) {
    static std::map<char, SigningKey> keys;
    auto found = keys.find(seed);
    if (found == keys.end())
        found = keys.emplace(seed, *SigningKey::fromSeed(std::string(32, seed))).first;
    return found->second;
}
std::string Pub(char seed) {
    return qorvel::sign::base64(Key(seed).publicKey());
}

// A keys document: roots and release keys by seed, threshold 2, signed by `signers`.
std::string KeysDocument(int version, const std::string& roots, char release,
                         const std::string& signers) {
    std::string body =
        "VERSION=" + std::to_string(version) + "\nEXPIRES=2099-01-01T00:00:00Z\nTHRESHOLD=2\n";
    for (char r : roots)
        body += "ROOT=" + Pub(r) + "\n";
    body += "RELEASE=" + Pub(release) + " 2099-01-01T00:00:00Z\n";
    std::string text = body;
    for (char s : signers) {
        const QByteArray id =
            QCryptographicHash::hash(QByteArray::fromStdString(Key(s).publicKey()),
                                     QCryptographicHash::Sha256)
                .first(8)
                .toHex();
        text +=
            "SIGNATURE=" + id.toStdString() + " " + qorvel::sign::base64(Key(s).sign(body)) + "\n";
    }
    return text;
}

class MirrorKeysTest : public MirrorFixture {
public:
    void SetUp() override {
        if (NginxServer::binary().empty())
            GTEST_SKIP() << "nginx is not installed (scripts/deps installs it)";
        signingKey = Key('L');
        MirrorFixture::SetUp();
        fs::create_directories(makerKeys());
        writeFile(makerKeys() / "1.txt", KeysDocument(1, "RS", 'L', "RS"));
        writeFile(makerKeys() / "2.txt", KeysDocument(2, "TU", 'L', "RSTU"));
        writeSettings(work_ / "app", server_->webAddress(), "");
    }
    fs::path makerKeys() const {
        return work_ / "data1" / "musteri" / "webtarsainterface" / "keys";
    }
    static void writeSettings(const fs::path& folder, const std::string& web,
                              const std::string& more) {
        writeFile(folder / "settings.ini",
                  "[Server]\r\nWebAddress=" + web + "\r\nHomePage=127.0.0.1\r\nRootKeys=" +
                      Pub('R') + "," + Pub('S') + "\r\nRootThreshold=2\r\n" + more +
                      "\r\n[ZtStored]\r\nINSTALLTYPE=1\r\nSURUCU=C\r\n\r\n");
    }
};

TEST_F(MirrorKeysTest, SyncCopiesTheChainAndAClientWalksItFromTheMirror) {
    const Sync first = sync();
    ASSERT_EQ(first.run.exitCode, 0) << first.run.err << first.run.out;
    for (const char* name : {"1.txt", "2.txt"})
        EXPECT_EQ(readFile(mirror() / "keys" / name), readFile(makerKeys() / name)) << name;
    EXPECT_EQ(readFile(work_ / "app" / "keys.txt"), readFile(makerKeys() / "2.txt"));

    // The client knows only document 1's roots and the mirror: the maker is out of reach.
    std::string why;
    const auto steps = readSeedFile(fs::path(QORVEL_DEMO_SOURCE_DIR) / "prefix.ini", &why);
    ASSERT_TRUE(steps) << why;
    ASSERT_TRUE(seedPrefix(QORVEL_DEMO_SETUP_BIN, *steps, work_ / "seed"));
    NginxServer nginx(mirror());
    ASSERT_TRUE(nginx.start(&why)) << why;
    const fs::path client = work_ / "client";
    fs::create_directories(client);
    writeSettings(client, "http://127.0.0.1:1", "Mirror=" + nginx.base() + "\r\nMirrorOnly=1\r\n");
    const auto status =
        qorvel::test::runCapture({QORVEL_STATUS_BIN, "--app-folder", client.string(), "--json"});
    EXPECT_EQ(status.exitCode, 0) << status.err << status.out;
    EXPECT_EQ(readFile(client / "keys.txt"), readFile(makerKeys() / "2.txt"));
    EXPECT_EQ(nginx.requestCount("/keys/3.txt"), 1) << nginx.accessLog();

    // The maker publishes a document the roots of 2 do not vouch for: the sync refuses it and
    // the mirror keeps what it had.
    writeFile(makerKeys() / "3.txt", KeysDocument(3, "TU", 'L', "T"));
    const Sync refused = sync();
    EXPECT_NE(refused.run.exitCode, 0);
    EXPECT_NE(refused.doc["error"].toString().toStdString().find(
                  "cannot read the keys documents: keys document 3 has 1 of the 2 signatures"),
              std::string::npos)
        << refused.run.out << refused.run.err;
    EXPECT_FALSE(fs::exists(mirror() / "keys" / "3.txt"));
}

}  // namespace
