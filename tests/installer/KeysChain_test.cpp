// The keys documents and their chain, with documents made by a small generator below: the
// reader's shapes, what the signatures cover, the walk over rotations and each way it is
// refused, and keeping the newest under the settings file's lock.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QFile>
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>

#include "ListSigner.h"
#include "installer/InstallerSettings.h"
#include "installer/KeysChain.h"
#include "installer/KeysDocument.h"
#include "installer/ListLoad.h"
#include "installer/SignedDocument.h"
#include "support/InstallerTestSupport.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"
#include "support/qt/ProgramRun.h"
#include "ztlib/ZtStorage.h"

namespace {

namespace fs = std::filesystem;
using qorvel::sign::SigningKey;
using qorvel::test::Q;

// Each seed character gives a fixed key made from 32 copies of that character. The static map
// builds each key once. std::map never moves its nodes on later inserts, so the returned reference
// stays valid for the rest of the program.
const SigningKey& Key(char seed) {
    static std::map<char, SigningKey> keys;
    auto found = keys.find(seed);
    if (found == keys.end())
        found = keys.emplace(seed, *SigningKey::fromSeed(std::string(32, seed))).first;
    return found->second;
}
// Pub gives the base64 form written in ROOT and RELEASE lines. Raw gives the bytes that the reader
// and the trust lists compare against.
std::string Pub(char seed) {
    return qorvel::sign::base64(Key(seed).publicKey());
}
QByteArray Raw(char seed) {
    return QByteArray::fromStdString(Key(seed).publicKey());
}
// Negative offsets give past times: At(-7200) is two hours ago, which the tests use for anything
// that must already have expired.
std::string At(long secondsFromNow) {
    return qorvel::sign::issuedText(std::time(nullptr) + secondsFromNow);
}
// 365 days of 86,400 seconds each, so 31,536,000.
constexpr long Year = 365L * 24 * 3600;

// The generator: a document's body from its parts, and the signature lines of `signers`.
struct Doc {
    int version = 1;
    std::string roots = "RS";  // key seeds
    // With the two default roots, a threshold of 2 needs both R and S to sign.
    int threshold = 2;
    std::string release = "a";  // key seeds, each valid a year unless in `expired`
    // Each character adds one SIGNATURE line, in order. Seeds may repeat or be no root at all,
    // which is how the refusal cases build bad signer sets.
    std::string signers = "RS";
    // Evaluated each time a Doc is built, so the default is always a year from that moment.
    std::string expires = At(Year);
    std::string expired = "";  // release keys that have expired
};
std::string Body(const Doc& d) {
    std::string body = "VERSION=" + std::to_string(d.version) + "\nEXPIRES=" + d.expires +
                       "\nTHRESHOLD=" + std::to_string(d.threshold) + "\n";
    for (char r : d.roots)
        body += "ROOT=" + Pub(r) + "\n";
    for (char k : d.release)
        body += "RELEASE=" + Pub(k) + " " +
                (d.expired.find(k) != std::string::npos ? At(-7200) : At(Year)) + "\n";
    return body;
}
// "SIGNATURE=" is 10 characters and the key id 16 more, so the id ends at offset 26. Then come a
// space and the base64 signature over the body alone.
std::string SignatureLine(char signer, const std::string& body) {
    return "SIGNATURE=" + KeyIdText(Raw(signer)).toStdString() + " " +
           qorvel::sign::base64(Key(signer).sign(body)) + "\n";
}
// Every signature covers the same body and none of the other signature lines, so adding, repeating
// or reordering signers never changes what each one signs.
QByteArray Make(const Doc& d) {
    const std::string body = Body(d);
    std::string text = body;
    for (char s : d.signers)
        text += SignatureLine(s, body);
    return QByteArray::fromStdString(text);
}

// The chain as a server serves it: keys/<N>.txt for each N given, "not found" for the rest.
struct Served {
    // Keyed by the file number N of keys/N.txt, which need not match the VERSION inside. The
    // wrong-version cases rely on that.
    std::map<int, QByteArray> documents;
    // Every requested number in order, including those answered "not found" or with an error.
    std::vector<int> asked;
    // 0 never matches, because the walk asks from version 1 upward.
    int failAt = 0;  // a version answered with a server error

    // The returned fetch captures this, so the Served must outlive the walk and stay where it is.
    // Walk takes it by reference for that reason.
    TKeysFetch fetch() {
        return [this](int version) {
            asked.push_back(version);
            TKeysFetchAnswer answer;
            // Checked before the documents, so failAt gives an error even for a version that has a
            // document.
            if (version == failAt)
                answer.Error = QStringLiteral("keys/%1.txt: 500").arg(version);
            else if (documents.count(version))
                answer.Body = documents[version];
            else
                answer.NotFound = true;
            return answer;
        };
    }
};

// Three rotations after version 1 (roots R, S, threshold 2; release key a): 2 adds the release
// key b, 3 replaces the roots by T, U, V (threshold 2), signed by R, S and two of the new
// ones, 4 revokes a.
Served ThreeRotations() {
    Served served;
    served.documents[1] = Make({});
    served.documents[2] = Make({.version = 2, .release = "ab"});
    // R and S satisfy the previous roots' threshold of 2. T and U give 2 of the new roots T, U, V,
    // so both sides are met.
    served.documents[3] = Make({.version = 3, .roots = "TUV", .release = "ab", .signers = "RSTU"});
    // Only U and V sign, which is enough once the roots are T, U and V with threshold 2.
    served.documents[4] = Make({.version = 4, .roots = "TUV", .release = "b", .signers = "UV"});
    return served;
}

// The trust a fresh install starts from: version 1's roots R and S with threshold 2.
TRootTrust FirstRoots() {
    return {.Roots = {Raw('R'), Raw('S')}, .Threshold = 2, .Version = 1};
}

TKeysWalk Walk(Served& served, const TRootTrust& trust = FirstRoots(), QByteArray stored = {},
               int storedVersion = 0, int bound = KeysChainLimits::MaxVersionsPerRun) {
    return WalkKeysChain({.Trust = trust,
                          .Stored = std::move(stored),
                          .StoredVersion = storedVersion,
                          .Fetch = served.fetch(),
                          .Now = QDateTime::currentDateTimeUtc(),
                          .Bound = bound});
}

TEST(KeysDocument, ReadsEveryPartOfAGoodDocument) {
    // Release key b expired two hours ago. The reader still returns it; dropping it is left to
    // ReleaseKeys at a given time.
    const QByteArray bytes = Make({.release = "ab", .expired = "b"});
    const TKeysRead read = ReadKeysDocument(bytes);
    ASSERT_TRUE(read.Document) << read.Detail().toStdString();
    const TKeysDocument& d = *read.Document;
    EXPECT_EQ(d.Version, 1);
    EXPECT_EQ(d.Threshold, 2);
    EXPECT_EQ(d.Roots, (QList<QByteArray>{Raw('R'), Raw('S')}));
    ASSERT_EQ(d.ReleaseKeys.size(), 2);
    EXPECT_EQ(d.ReleaseKeys[1].Key, Raw('b'));
    EXPECT_LT(d.ReleaseKeys[1].Expires, QDateTime::currentDateTimeUtc());
    ASSERT_EQ(d.Signatures.size(), 2);
    EXPECT_EQ(d.Signatures[0].KeyId.toHex(), KeyIdText(Raw('R')).toLatin1());
    // SignedBytes is everything before the first SIGNATURE= line, the same bytes Body produced.
    EXPECT_EQ(d.SignedBytes, bytes.first(bytes.indexOf("SIGNATURE=")));
    EXPECT_EQ(CountRootSignatures(d, d.Roots), 2);
    // The key id: the first 8 bytes of the key's SHA-256.
    EXPECT_EQ(KeyIdText(Raw('R')),
              QString::fromStdString(qorvel::sign::sha256Hex(Key('R').publicKey()).substr(0, 16)));
}

TEST(KeysDocument, RefusesEveryShapeItDoesNotKnow) {
    const std::string good = Make({}).toStdString();
    const std::string body = Body({});
    const std::string sigR = SignatureLine('R', body);
    const std::string root = "ROOT=" + Pub('R') + "\n";
    auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // A fixed 32-byte value that decodes cleanly from base64 but must still be refused as a root
    // key.
    const std::string smallOrder =
        QByteArray::fromHex("0100000000000000000000000000000000000000000000000000000000000000")
            .toBase64()
            .toStdString();
    std::string manyRoots = "VERSION=1\nEXPIRES=" + At(Year) + "\nTHRESHOLD=1\n";
    for (char c = 'A'; c < 'A' + 17; ++c)
        manyRoots += "ROOT=" + Pub(c) + "\n";
    const struct {
        const char* name;
        std::string text;
        TKeysProblem problem;
        // 0 where the problem belongs to the whole document rather than one line, as for empty,
        // unsigned or oversized input.
        int line;
    } cases[] = {
        {"Empty", "", TKeysProblem::OutOfOrder, 0},
        {"LastLineWithoutItsEnd", good.substr(0, good.size() - 1), TKeysProblem::BadLineEnd, 0},
        {"CrLf", replaced("\n", "\r\n"), TKeysProblem::BadLineEnd, 1},
        {"EmptyLine", replaced("\nTHRESHOLD", "\n\nTHRESHOLD"), TKeysProblem::BadLineEnd, 3},
        {"LowerCaseName", replaced("VERSION=", "version="), TKeysProblem::UnknownLine, 1},
        {"UnknownName", replaced("THRESHOLD=2\n", "THRESHOLD=2\nCOMMENT=x\n"),
         TKeysProblem::UnknownLine, 4},
        {"NoVersion", good.substr(good.find("EXPIRES")), TKeysProblem::OutOfOrder, 1},
        {"VersionZero", replaced("VERSION=1", "VERSION=0"), TKeysProblem::BadVersion, 1},
        {"VersionLeadingZero", replaced("VERSION=1", "VERSION=01"), TKeysProblem::BadVersion, 1},
        {"VersionTooLarge", replaced("VERSION=1", "VERSION=1000000000"), TKeysProblem::BadVersion,
         1},
        {"ExpiresNotATime", replaced("EXPIRES=", "EXPIRES=soon "), TKeysProblem::BadExpires, 2},
        {"ThresholdAboveRoots", replaced("THRESHOLD=2", "THRESHOLD=3"), TKeysProblem::BadThreshold,
         3},
        {"ThresholdZero", replaced("THRESHOLD=2", "THRESHOLD=0"), TKeysProblem::BadThreshold, 3},
        {"RootRepeated", replaced(root, root + root), TKeysProblem::RepeatedKey, 5},
        {"RootSmallOrder", replaced(Pub('R'), smallOrder), TKeysProblem::BadKey, 4},
        {"RootNotBase64", replaced(Pub('R'), "not base64"), TKeysProblem::BadKey, 4},
        {"SeventeenRoots", manyRoots, TKeysProblem::TooMany, 20},
        {"ReleaseWithoutTime", replaced("RELEASE=" + Pub('a') + " ", "RELEASE=" + Pub('a') + "\n#"),
         TKeysProblem::BadReleaseLine, 6},
        {"ReleaseBeforeRoot", replaced(root, "RELEASE=" + Pub('b') + " " + At(Year) + "\n" + root),
         TKeysProblem::OutOfOrder, 4},
        {"Unsigned", body, TKeysProblem::Unsigned, 0},
        {"LineAfterSignatures", good + "ROOT=" + Pub('T') + "\n", TKeysProblem::OutOfOrder, 9},
        {"KeyIdUpperCase",
         replaced(sigR,
                  "SIGNATURE=" + KeyIdText(Raw('R')).toUpper().toStdString() + sigR.substr(26)),
         TKeysProblem::BadSignature, 7},
        {"SignatureShort", replaced(sigR, sigR.substr(0, 40) + "\n"), TKeysProblem::BadSignature,
         7},
        {"TooLarge", good + std::string(KeysLimits::MaxDocumentBytes, 'x'), TKeysProblem::TooLarge,
         0},
        {"Nul", replaced("VERSION=1", std::string("VERSION=1\0", 10)), TKeysProblem::BadLineEnd, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TKeysRead read = ReadKeysDocument(QByteArray::fromStdString(c.text));
        EXPECT_FALSE(read.Document);
        EXPECT_EQ(read.Problem, c.problem) << read.Detail().toStdString();
        EXPECT_EQ(read.Line, c.line) << read.Detail().toStdString();
        // An empty translation must still give a non-empty message.
        EXPECT_FALSE(read.Text({}).isEmpty());
    }
}

// The signatures cover every byte before the first SIGNATURE line: a byte changed anywhere
// there leaves the document unread or without the signatures it needs; the same byte changed
// in a signature line breaks only that signature.
TEST(KeysDocument, AChangedByteAboveTheSignaturesBreaksThem) {
    const QByteArray good = Make({});
    const qsizetype signedEnd = good.indexOf("SIGNATURE=");
    // Each byte before the signatures is flipped between 'A' and 'B' in turn. Either the reader
    // refuses the result, or no root signature verifies any more.
    for (qsizetype at = 0; at < signedEnd; ++at) {
        QByteArray changed = good;
        changed[at] = changed[at] == 'A' ? 'B' : 'A';
        const TKeysRead read = ReadKeysDocument(changed);
        if (read.Document) {
            EXPECT_EQ(CountRootSignatures(*read.Document, {Raw('R'), Raw('S')}), 0)
                << "byte " << at << " is not covered";
        }
    }
    // The last signature's own value changed: the other still counts.
    QByteArray lastChanged = good;
    // Five bytes from the end falls inside S's base64 value, before its final newline. R's
    // signature on the line above is untouched and still counts.
    lastChanged[lastChanged.size() - 5] = lastChanged[lastChanged.size() - 5] == 'A' ? 'B' : 'A';
    const TKeysRead read = ReadKeysDocument(lastChanged);
    ASSERT_TRUE(read.Document);
    EXPECT_EQ(CountRootSignatures(*read.Document, {Raw('R'), Raw('S')}), 1);
}

TEST(KeysChain, FollowsThreeRotationsFromTheFirstRoots) {
    Served served = ThreeRotations();
    const TKeysWalk walk = Walk(served);
    ASSERT_TRUE(walk.Accepted()) << walk.Detail().toStdString();
    EXPECT_EQ(walk.Newest->Version, 4);
    EXPECT_EQ(walk.Taken.size(), 4);
    // Version 5 is not found, and that ends the walk with 4 as the newest.
    EXPECT_EQ(served.asked, (std::vector<int>{1, 2, 3, 4, 5}));
    // a was revoked in 4: only b signs lists now.
    EXPECT_EQ(walk.ReleaseKeys(QDateTime::currentDateTimeUtc()), QList<QByteArray>{Raw('b')});

    // From the kept version 4, a run asks only for 5.
    Served later = ThreeRotations();
    // The kept document and its version are given, so the walk resumes after 4 instead of
    // replaying 1 to 4.
    const TKeysWalk again = Walk(later, FirstRoots(), later.documents[4], 4);
    ASSERT_TRUE(again.Accepted()) << again.Detail().toStdString();
    EXPECT_EQ(later.asked, std::vector<int>{5});
    // Nothing beyond the kept document was taken in this run.
    EXPECT_TRUE(again.Taken.isEmpty());
    EXPECT_EQ(again.Newest->Version, 4);
}

TEST(KeysChain, RefusesEachBrokenLink) {
    const struct {
        const char* name;
        std::function<void(Served&)> change;
        TKeysRefusal refusal;
        int version;
        // Defaults of no bytes and version 0 mean a walk from the first roots.
        QByteArray stored = {};
        int storedVersion = 0;
    } cases[] = {
        {"OneRootSignatureOfTwo",
         [](Served& s) { s.documents[2] = Make({.version = 2, .signers = "R"}); },
         TKeysRefusal::TooFewPrevious, 2},
        {"OneKeySignedTwice",
         [](Served& s) { s.documents[2] = Make({.version = 2, .signers = "RR"}); },
         TKeysRefusal::RepeatedSignature, 2},
        {"UnknownSignerCountsNothing",
         [](Served& s) { s.documents[2] = Make({.version = 2, .signers = "RX"}); },
         TKeysRefusal::TooFewPrevious, 2},
        {"NewRootsWithoutTheOldOnes",
         [](Served& s) { s.documents[3] = Make({.version = 3, .roots = "TUV", .signers = "TU"}); },
         TKeysRefusal::TooFewPrevious, 3},
        {"NewRootsWithoutTheirOwn",
         [](Served& s) { s.documents[3] = Make({.version = 3, .roots = "TUV", .signers = "RST"}); },
         TKeysRefusal::TooFewOwn, 3},
        {"SecondWithoutTheFirst",  // 2.txt holds version 3
         [](Served& s) { s.documents[2] = s.documents[3]; }, TKeysRefusal::WrongVersion, 3},
        {"OlderReplayedAfterNewer",  // 5.txt holds version 2, after 4 was kept
         [](Served& s) { s.documents[5] = s.documents[2]; }, TKeysRefusal::WrongVersion, 2,
         ThreeRotations().documents[4], 4},
        {"ServerRolledBackBelowTheKeptVersion",
         [](Served& s) { s.documents.erase(4); },
         TKeysRefusal::Older,
         3,
         {},
         4},
        {"NewestExpired",
         [](Served& s) {
             // Valid in every other way, but expired two hours ago, so the walk reaches it and
             // refuses there.
             s.documents[4] =
                 Make({.version = 4, .roots = "TUV", .signers = "UV", .expires = At(-7200)});
         },
         TKeysRefusal::Expired, 4},
        {"FirstNotPublished", [](Served& s) { s.documents.clear(); }, TKeysRefusal::NoDocument, 1},
        {"ServerError", [](Served& s) { s.failAt = 3; }, TKeysRefusal::FetchFailed, 3},
        {"Unreadable", [](Served& s) { s.documents[2] = "VERSION=2\n"; }, TKeysRefusal::Unreadable,
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Served served = ThreeRotations();
        c.change(served);
        const TKeysWalk walk = Walk(served, FirstRoots(), c.stored, c.storedVersion);
        EXPECT_EQ(walk.Refusal, c.refusal) << walk.Detail().toStdString();
        EXPECT_EQ(walk.Version, c.version) << walk.Detail().toStdString();
        // With an empty translation the text starts with the built-in prefix.
        EXPECT_TRUE(walk.Text({}).startsWith("Anahtar zinciri doğrulanamadı: "));
        // A refused walk yields no release keys at any time.
        EXPECT_TRUE(walk.ReleaseKeys(QDateTime::currentDateTimeUtc()).isEmpty());
    }
}

// Each reason reads whole in the run's language: with the demo's English file, no Turkish
// text is left in it.
TEST(KeysChain, ReasonsInTheRunsLanguage) {
    InstallerSettings english;
    // The demo's English language file, found relative to the test data folder.
    ASSERT_EQ(english.LoadLanguage(QString::fromUtf8(QORVEL_TEST_DATA "/../../demo/language.lng")),
              TLanguageState::Loaded);
    TKeysWalk walk;
    walk.Newest = ReadKeysDocument(Make({})).Document;
    // Both loops assume the enumerations run without gaps from the first to the last value named.
    for (int r = int(TKeysRefusal::FetchFailed); r <= int(TKeysRefusal::Expired); ++r) {
        walk.Refusal = TKeysRefusal(r);
        for (int p = int(TKeysProblem::TooLarge); p <= int(TKeysProblem::Unsigned); ++p) {
            walk.Problem = TKeysProblem(p);
            walk.ProblemLine = p % 2 ? 3 : 0;
            const QString text = walk.Text(english.Translation());
            EXPECT_TRUE(text.startsWith("The keys chain could not be verified: "))
                << text.toStdString();
            // Any of these letters left in the text means part of it was not translated.
            for (const QChar c : QStringLiteral("ğüşıöçĞÜŞİÖÇ"))
                EXPECT_FALSE(text.contains(c)) << text.toStdString();
            // Problem and line only shape the text of Unreadable, so every other refusal is
            // checked with a single combination.
            if (walk.Refusal != TKeysRefusal::Unreadable)
                break;
        }
    }
}

TEST(KeysChain, ReleaseKeysExpireOnTheirOwn) {
    Served served;
    // The document itself is valid. Only release key a expired two hours ago, so b is all that
    // remains.
    served.documents[1] = Make({.release = "ab", .expired = "a"});
    const TKeysWalk walk = Walk(served);
    ASSERT_TRUE(walk.Accepted()) << walk.Detail().toStdString();
    EXPECT_EQ(walk.ReleaseKeys(QDateTime::currentDateTimeUtc()), QList<QByteArray>{Raw('b')});
}

TEST(KeysChain, KeptDocumentThatNoLongerReadsIsPassedOver) {
    Served served = ThreeRotations();
    QByteArray damaged = served.documents[4];
    // Byte 2 falls in the word VERSION, so the kept document's first line becomes an unknown name.
    // The walk then starts again from the first roots and takes all four documents instead of
    // refusing.
    damaged[2] = 'x';
    const TKeysWalk walk = Walk(served, FirstRoots(), damaged, 4);
    ASSERT_TRUE(walk.Accepted()) << walk.Detail().toStdString();
    EXPECT_EQ(walk.Taken.size(), 4);
}

// Forty documents, each signed by R and S with the first roots. The first run stops after 32
// fetches with BoundReached. The second resumes from NewestBytes at 32 and ends at 40 when 41 is
// not found.
TEST(KeysChain, StopsAtTheBoundAndGoesOnNextRun) {
    Served served;
    for (int v = 1; v <= 40; ++v)
        served.documents[v] = Make({.version = v});
    const TKeysWalk first = Walk(served);
    ASSERT_TRUE(first.Accepted()) << first.Detail().toStdString();
    EXPECT_TRUE(first.BoundReached);
    EXPECT_EQ(first.Newest->Version, 32);
    EXPECT_EQ(served.asked.size(), 32u);
    const TKeysWalk second = Walk(served, FirstRoots(), first.NewestBytes, 32);
    ASSERT_TRUE(second.Accepted()) << second.Detail().toStdString();
    EXPECT_FALSE(second.BoundReached);
    EXPECT_EQ(second.Newest->Version, 40);
}

// Two runs keeping their documents at once: the second comes while the first holds the
// settings file's lock between its read and its write. KEYSVERSION never moves back and
// keys.txt is always the document it names.
TEST(KeysChainKeep, OverlappingRunsNeverMoveTheVersionBack) {
    const Served chain = ThreeRotations();
    const struct {
        const char* name;
        int first, second;
    } cases[] = {{"NewerComesWhileOlderIsHeld", 2, 4}, {"OlderComesWhileNewerIsHeld", 4, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qorvel::test::TempDir app;
        const fs::path file = app.path() / "settings.ini";
        // Version 1 with no keys.txt. For version 1, seen checks only the number.
        qorvel::test::writeFile(file, "[ZtStored]\r\nKEYSVERSION=1\r\n");
        TZtStorage first, second;
        ASSERT_TRUE(first.SetFileName(Q(file)));
        ASSERT_TRUE(second.SetFileName(Q(file)));
        // With a wait of 0, second fails at once while first holds the lock, instead of blocking
        // inside the seam.
        second.SetLockWait(0);
        auto seen = [&](std::vector<int>& into) {
            const int version = StoredKeysVersion(Q(file));
            into.push_back(version);
            QFile kept(KeysFilePath(Q(file)));
            if (version > 1 && kept.open(QIODevice::ReadOnly)) {
                EXPECT_EQ(ReadKeysDocument(kept.readAll()).Document->Version, version);
            }
        };
        std::vector<int> versions;
        seen(versions);
        bool held = false, secondWhileHeld = true;
        // The seam runs inside first's keep, between its read and its write. `held` limits it to
        // that call, so second's own keep passes through it without nesting again.
        SetKeepKeysSeam([&] {
            if (held)
                return;
            held = true;
            secondWhileHeld = KeepKeysDocument(second, chain.documents.at(c.second), c.second);
            seen(versions);
        });
        QString why;
        EXPECT_TRUE(KeepKeysDocument(first, chain.documents.at(c.first), c.first, &why))
            << why.toStdString();
        SetKeepKeysSeam({});
        seen(versions);
        EXPECT_FALSE(secondWhileHeld) << "the file is locked between the read and the write";
        // Once first is done, second keeps again. When it brings the older version 2 over 4, the
        // call reports success but the recorded versions must stay sorted and end at 4.
        EXPECT_TRUE(KeepKeysDocument(second, chain.documents.at(c.second), c.second, &why))
            << why.toStdString();
        seen(versions);
        EXPECT_TRUE(std::is_sorted(versions.begin(), versions.end()))
            << ::testing::PrintToString(versions);
        EXPECT_EQ(versions.back(), 4);
    }
}

}  // namespace

namespace {

const fs::path Data = fs::path(QORVEL_TEST_DATA) / "status-list-load";

// The maker's server: the two documents and keys/<N>.txt beside the version list.
class KeysServer {
public:
    // Handlers run on the server's own threads. Each one takes mutex_ before reading the fields
    // the test fills in.
    KeysServer() {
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
        http_.server().Get(folder + R"(keys/(\d+)\.txt)", [this](const httplib::Request& req,
                                                                 httplib::Response& res) {
            std::lock_guard lock(mutex_);
            // matches[1] is the digits captured by the route's pattern.
            const int version = std::stoi(req.matches[1]);
            asked.push_back(version);
            // The same chain as Served gives WalkKeysChain directly, here over HTTP, with 404 for
            // any number not in it.
            if (chain.documents.count(version))
                res.set_content(chain.documents[version].toStdString(), "text/plain");
            else
                res.status = 404;
        });
        // Started only after every route is registered.
        http_.start();
    }
    std::string base() const { return http_.base(); }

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
    char listKey;                         // signs the version list
    int exitCode;
    // An empty text matches any output, since every string contains the empty string.
    const char* error;  // on standard error
};

void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.name;
}

class KeysListsTest : public ::testing::TestWithParam<ListCase> {
protected:
    void SetUp() override {
        ForgetListsOfThisRun();
        // The registry file from the test data is copied into the prefix each program runs under.
        fs::copy_file(Data / "registry.reg", prefix.registryFile());
        web.catalogue = qorvel::test::readFile(Data / "catalogue.txt");
        versionsBody = qorvel::test::readFile(Data / "versions.txt");
    }
    void serve(char listKey) {
        std::string why;
        // The version list is signed with the case's key, issued an hour ago. If signing fails, an
        // empty list is served.
        web.versions = qorvel::sign::signVersionList(Key(listKey), versionsBody, web.catalogue,
                                                     At(-3600), &why)
                           .value_or("");
    }
    void writeSettings(const std::string& server) {
        // `server` lines go under [Server] after WebAddress, which points at the local server.
        // INSTALLTYPE=1 goes under [ZtStored].
        qorvel::test::writeFile(settings(), "[Server]\r\nWebAddress=" + web.base() + "\r\n" +
                                                server + "\r\n[ZtStored]\r\nINSTALLTYPE=1\r\n");
    }
    fs::path settings() const { return app.path() / "settings.ini"; }
    qorvel::test::ProgramRun run(const char* program, QStringList args = {}) {
        // Every program is pointed at the test's app folder and run under the prefix.
        args << "--app-folder" << Q(app.path());
        return qorvel::test::RunProgram(program, args, prefix.path());
    }
    // The same roots as FirstRoots, so the installed programs start where the walk tests do.
    static std::string Roots() { return "RootKeys=" + Pub('R') + ", " + Pub('S') + "\r\n"; }

    qorvel::test::ScopedPrefix prefix;
    qorvel::test::TempDir app;
    KeysServer web;
    std::string versionsBody;
};

// Each row gives its change to the three rotations, the key that signs the version list, the
// expected exit code and the text expected on standard error.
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
    // TrustedKeys names key a, revoked in version 4. SignedByTheRevokedKey failing shows the line
    // adds no trust while root keys are set, and every case expects the warning about it.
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
    EXPECT_EQ(qorvel::test::readFile(app.path() / "keys.txt"),
              web.chain.documents[4].toStdString());
    // The next run walks from the kept document: it asks for 5 only.
    web.asked.clear();
    // Same server and settings as before, so only the kept version's successor is asked for.
    EXPECT_EQ(run(QORVEL_STATUS_EXE).exitCode, 0);
    EXPECT_EQ(web.asked, std::vector<int>{5});
}

// Each instance is named after its case.
INSTANTIATE_TEST_SUITE_P(Table, KeysListsTest, ::testing::ValuesIn(kListCases),
                         [](const auto& c) { return std::string(c.param.name); });

// A dry run follows the chain but keeps nothing; without root keys no keys document is
// asked for at all.
TEST_F(KeysListsTest, DryRunKeepsNothingAndNoRootsAsksForNoKeys) {
    web.chain = ThreeRotations();
    serve('b');
    writeSettings(Roots() + "RootThreshold=2\r\n");
    // The dry run walks the chain and accepts the list signed by b, yet stores neither KEYSVERSION
    // nor keys.txt.
    const auto dry = run(QORVEL_UPDATE_EXE, {"--all", "--dry-run"});
    EXPECT_EQ(dry.exitCode, 0) << dry.err.toStdString();
    EXPECT_EQ(StoredKeysVersion(Q(settings())), 0);
    EXPECT_FALSE(fs::exists(app.path() / "keys.txt"));

    web.asked.clear();
    serve('a');
    // New settings with no RootKeys, trusting a directly. The list signed by a is accepted without
    // a single keys request.
    writeSettings("TrustedKeys=" + Pub('a') + "\r\n");
    const auto plain = run(QORVEL_STATUS_EXE);
    EXPECT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    EXPECT_TRUE(web.asked.empty());
}

}  // namespace
