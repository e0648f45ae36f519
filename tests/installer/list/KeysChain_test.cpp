// The keys documents and their chain, with documents made by the generator in
// KeysGenerator.h: the reader's shapes, what the signatures cover, the walk over rotations and
// each way it is refused, the root keys' settings, and keeping the newest under the settings
// file's lock.
#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <filesystem>

#include "KeysGenerator.h"
#include "installer/list/SignedDocument.h"
#include "installer/session/InstallerSettings.h"
#include "support/InstallerTestSupport.h"
#include "support/TempDir.h"
#include "ztlib/ZtStorage.h"

namespace {

using namespace keys_test;
namespace fs = std::filesystem;
using qorvel::test::Q;

// Wraps WalkKeysChain with the defaults most tests want: version 1's roots R and S at threshold 2,
// nothing kept, kept version 0, and the per-run bound. Now is read at each call, so the
// generator's At() expiry times, which are offsets from time(nullptr), are compared against the
// same clock.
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
    // Version 1, roots R and S at threshold 2, signed by R and S, with release keys a and b; b's
    // expiry is set two hours in the past, so the checks below can tell its time is already over.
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
    // SignedBytes ends just before the first SIGNATURE line, which is exactly the body that Make
    // passes to each signer.
    EXPECT_EQ(d.SignedBytes, bytes.first(bytes.indexOf("SIGNATURE=")));
    // Both R and S signed the body and both are in the roots passed here, so the count is 2.
    EXPECT_EQ(CountRootSignatures(d, d.Roots), 2);
    // The key id: the first 8 bytes of the key's SHA-256.
    EXPECT_EQ(KeyIdText(Raw('R')),
              QString::fromStdString(qorvel::sign::sha256Hex(Key('R').publicKey()).substr(0, 16)));
}

TEST(KeysDocument, RefusesEveryShapeItDoesNotKnow) {
    // Make({}) lays out the lines as 1 VERSION, 2 EXPIRES, 3 THRESHOLD, 4 and 5 ROOT R and S, 6
    // RELEASE a, and 7 and 8 SIGNATURE R and S; the expected line numbers in the cases below
    // follow this layout.
    const std::string good = Make({}).toStdString();
    const std::string body = Body({});
    const std::string sigR = SignatureLine('R', body);
    const std::string root = "ROOT=" + Pub('R') + "\n";
    // Only the first occurrence of from is replaced, and from must occur in good, or
    // std::string::replace throws on the npos position.
    auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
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
        // The line the reader blames. 0 is expected where no single line is at fault: empty input,
        // a missing final newline, no signatures, or oversize input. For KeyIdUpperCase,
        // sigR.substr(26) skips "SIGNATURE=" (10 bytes) plus the 16 hex characters of the key id,
        // keeping the space and the signature.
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
    // Every refused shape must yield no document, the expected problem and line, and a non-empty
    // message even without a translation.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TKeysRead read = ReadKeysDocument(QByteArray::fromStdString(c.text));
        EXPECT_FALSE(read.Document);
        EXPECT_EQ(read.Problem, c.problem) << read.Detail().toStdString();
        EXPECT_EQ(read.Line, c.line) << read.Detail().toStdString();
        EXPECT_FALSE(read.Text({}).isEmpty());
    }
}

// The signatures cover every byte before the first SIGNATURE line: a byte changed anywhere
// there leaves the document unread or without the signatures it needs; the same byte changed
// in a signature line breaks only that signature.
TEST(KeysDocument, AChangedByteAboveTheSignaturesBreaksThem) {
    const QByteArray good = Make({});
    // The signed region ends here, so the loop flips every byte the signatures should cover.
    const qsizetype signedEnd = good.indexOf("SIGNATURE=");
    for (qsizetype at = 0; at < signedEnd; ++at) {
        QByteArray changed = good;
        // Each byte is set to 'A', or to 'B' when it already was 'A', so it always changes.
        changed[at] = changed[at] == 'A' ? 'B' : 'A';
        const TKeysRead read = ReadKeysDocument(changed);
        // Many flips make the document unreadable, which is acceptable. When it still reads, for
        // example after a flip inside a key or a date, no root signature may verify.
        if (read.Document) {
            // The roots are passed as fixed keys rather than d.Roots, because a flip inside a ROOT
            // line changes the document's own root list.
            EXPECT_EQ(CountRootSignatures(*read.Document, {Raw('R'), Raw('S')}), 0)
                << "byte " << at << " is not covered";
        }
    }
    // The last signature's own value changed: the other still counts.
    QByteArray lastChanged = good;
    // Five bytes from the end falls inside the base64 value of the last line, S's signature, past
    // its key id. R's signature still verifies, so the count drops to 1.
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
    // The walk asks for each version in turn and stops when 5 is not found. All four documents
    // were taken this run.
    EXPECT_EQ(served.asked, (std::vector<int>{1, 2, 3, 4, 5}));
    // a was revoked in 4: only b signs lists now.
    EXPECT_EQ(walk.ReleaseKeys(QDateTime::currentDateTimeUtc()), QList<QByteArray>{Raw('b')});

    // From the kept version 4, a run asks only for 5.
    Served later = ThreeRotations();
    // Starting from the kept version 4 with its bytes, nothing new is taken, and the kept document
    // stays the newest.
    const TKeysWalk again = Walk(later, FirstRoots(), later.documents[4], 4);
    ASSERT_TRUE(again.Accepted()) << again.Detail().toStdString();
    EXPECT_EQ(later.asked, std::vector<int>{5});
    EXPECT_TRUE(again.Taken.isEmpty());
    EXPECT_EQ(again.Newest->Version, 4);
}

TEST(KeysChain, RefusesEachBrokenLink) {
    const struct {
        const char* name;
        std::function<void(Served&)> change;
        TKeysRefusal refusal;
        // The version the walk names in its refusal.
        int version;
        // Bytes of a kept document; when empty, the walk starts from the first roots.
        QByteArray stored = {};
        // In ServerRolledBackBelowTheKeptVersion, the kept version is 4 while the server stops at
        // 3, so the walk reads 1 to 3 and refuses 3 as Older. In NewRootsWithoutTheirOwn, R and S
        // satisfy the old roots, but only T of the new roots T, U, V signs, which is below their
        // threshold of 2.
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
             // U and V are roots of version 3, so this document's only fault is that it expired
             // two hours ago.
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
        // Each case starts from a fresh chain, so one case's change never reaches the next.
        Served served = ThreeRotations();
        c.change(served);
        const TKeysWalk walk = Walk(served, FirstRoots(), c.stored, c.storedVersion);
        EXPECT_EQ(walk.Refusal, c.refusal) << walk.Detail().toStdString();
        EXPECT_EQ(walk.Version, c.version) << walk.Detail().toStdString();
        // An empty translation gives the built-in wording, whose prefix is checked here.
        EXPECT_TRUE(walk.Text({}).startsWith("Anahtar zinciri doğrulanamadı: "));
        // A refused walk hands out no release keys, so no list can verify against it.
        EXPECT_TRUE(walk.ReleaseKeys(QDateTime::currentDateTimeUtc()).isEmpty());
    }
}

// Each reason reads whole in the run's language: with the demo's English file, no Turkish
// text is left in it.
TEST(KeysChain, ReasonsInTheRunsLanguage) {
    InstallerSettings english;
    // The demo's language file is found relative to the test data folder.
    ASSERT_EQ(english.LoadLanguage(QString::fromUtf8(QORVEL_TEST_DATA "/../../demo/language.lng")),
              TLanguageState::Loaded);
    TKeysWalk walk;
    // Newest is set so that the text has a document to refer to.
    walk.Newest = ReadKeysDocument(Make({})).Document;
    // Runs over the enum values from FetchFailed through Expired.
    for (int r = int(TKeysRefusal::FetchFailed); r <= int(TKeysRefusal::Expired); ++r) {
        walk.Refusal = TKeysRefusal(r);
        for (int p = int(TKeysProblem::TooLarge); p <= int(TKeysProblem::Unsigned); ++p) {
            walk.Problem = TKeysProblem(p);
            walk.ProblemLine = p % 2 ? 3 : 0;
            const QString text = walk.Text(english.Translation());
            EXPECT_TRUE(text.startsWith("The keys chain could not be verified: "))
                << text.toStdString();
            for (const QChar c : QStringLiteral("ğüşıöçĞÜŞİÖÇ"))
                EXPECT_FALSE(text.contains(c)) << text.toStdString();
            // Problems are varied only under Unreadable; every other refusal is checked with the
            // first problem alone.
            if (walk.Refusal != TKeysRefusal::Unreadable)
                break;
        }
    }
}

// [Server]'s root keys: settings.ini's replace the built-in ones; a threshold that is no
// number asks more than any root set has, so a typing error refuses rather than lowers the bar.
TEST(KeysChainSettings, RootKeysThresholdAndVersion) {
    const struct {
        const char* name;
        std::string lines;
        qsizetype roots;
        int threshold, version;
        // Without RootKeys there are no roots and lists are not signed. An empty RootThreshold
        // falls back to 1, while "two" or 0 become 17. An unusable RootKeys entry still counts as
        // one root, so lists stay signed and cannot verify.
        bool signedLists;
    } cases[] = {
        {"None", "", 0, 1, 1, false},
        {"TwoRoots", "RootKeys=" + Pub('R') + ", " + Pub('S') + "\r\nRootThreshold=2\r\n", 2, 2, 1,
         true},
        {"VersionGiven", "RootKeys=" + Pub('R') + "\r\nRootKeysVersion=7\r\n", 1, 1, 7, true},
        {"ThresholdNotANumber", "RootKeys=" + Pub('R') + "\r\nRootThreshold=two\r\n", 1, 17, 1,
         true},
        {"ThresholdZero", "RootKeys=" + Pub('R') + "\r\nRootThreshold=0\r\n", 1, 17, 1, true},
        {"ThresholdEmpty", "RootKeys=" + Pub('R') + "\r\nRootThreshold=\r\n", 1, 1, 1, true},
        {"UnusableRootStaysAsNoKey", "RootKeys=not-a-key\r\n", 1, 1, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qorvel::test::TempDir app;
        const fs::path file = app.path() / "settings.ini";
        // The settings use CRLF line ends, and each case's lines are added after WebAddress.
        qorvel::test::writeFile(file, "[Server]\r\nWebAddress=http://127.0.0.1:1\r\n" + c.lines);
        const qorvel::ServerConfig server = qorvel::ServerConfig::load(Q(file));
        EXPECT_EQ(server.RootKeys.size(), c.roots);
        EXPECT_EQ(server.RootThreshold, c.threshold);
        EXPECT_EQ(server.RootKeysVersion, c.version);
        EXPECT_EQ(server.ListsSigned(), c.signedLists);
        // None of these lines sets TrustedKeys, so it must stay empty.
        EXPECT_TRUE(server.TrustedKeys.isEmpty());
    }
}

TEST(KeysChain, ReleaseKeysExpireOnTheirOwn) {
    Served served;
    // Only version 1 is served: a expired two hours ago and b is good for a year, so ReleaseKeys
    // filters each key by its own expiry.
    served.documents[1] = Make({.release = "ab", .expired = "a"});
    const TKeysWalk walk = Walk(served);
    ASSERT_TRUE(walk.Accepted()) << walk.Detail().toStdString();
    EXPECT_EQ(walk.ReleaseKeys(QDateTime::currentDateTimeUtc()), QList<QByteArray>{Raw('b')});
}

TEST(KeysChain, KeptDocumentThatNoLongerReadsIsPassedOver) {
    Served served = ThreeRotations();
    QByteArray damaged = served.documents[4];
    // Byte 2 lies inside the VERSION name, so the kept copy no longer reads. The walk ignores it
    // and walks from the first roots, taking all four documents.
    damaged[2] = 'x';
    const TKeysWalk walk = Walk(served, FirstRoots(), damaged, 4);
    ASSERT_TRUE(walk.Accepted()) << walk.Detail().toStdString();
    EXPECT_EQ(walk.Taken.size(), 4);
}

TEST(KeysChain, StopsAtTheBoundAndGoesOnNextRun) {
    Served served;
    // 40 versions, each signed by R and S and keeping the same roots, so every link holds and only
    // the bound stops the walk.
    for (int v = 1; v <= 40; ++v)
        served.documents[v] = Make({.version = v});
    const TKeysWalk first = Walk(served);
    ASSERT_TRUE(first.Accepted()) << first.Detail().toStdString();
    EXPECT_TRUE(first.BoundReached);
    EXPECT_EQ(first.Newest->Version, 32);
    // The walk stops once 32 documents are taken, without asking for 33.
    EXPECT_EQ(served.asked.size(), 32u);
    // The next run resumes from version 32's bytes, takes 33 to 40, and stops when 41 is not
    // found.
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
        // Both runs start from a kept version of 1.
        qorvel::test::writeFile(file, "[ZtStored]\r\nKEYSVERSION=1\r\n");
        TZtStorage first, second;
        ASSERT_TRUE(first.SetFileName(Q(file)));
        ASSERT_TRUE(second.SetFileName(Q(file)));
        // With a lock wait of 0, the second storage fails at once while the file is locked instead
        // of waiting.
        second.SetLockWait(0);
        // Records the stored version. Once it is above 1, keys.txt beside the settings must read
        // as that same version, which checks that the number and the file change together.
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
        // The seam runs inside the first KeepKeysDocument between its read and its write. held
        // makes it act only once, so the second storage's own call does not re-enter it.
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
        // The seam is cleared so that the later call runs without interruption.
        SetKeepKeysSeam({});
        seen(versions);
        EXPECT_FALSE(secondWhileHeld) << "the file is locked between the read and the write";
        // Once the lock is released, the second keep succeeds. When it carries the older version
        // 2, it still returns true but leaves version 4 in place, as the final check requires.
        EXPECT_TRUE(KeepKeysDocument(second, chain.documents.at(c.second), c.second, &why))
            << why.toStdString();
        seen(versions);
        EXPECT_TRUE(std::is_sorted(versions.begin(), versions.end()))
            << ::testing::PrintToString(versions);
        EXPECT_EQ(versions.back(), 4);
    }
}

}  // namespace
