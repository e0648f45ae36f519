// Signed version lists, one table run two ways against a cpp-httplib server on 127.0.0.1:
// through the list load's fetch and check, and through the built qorvel-status.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <mutex>

#include "ListSigner.h"
#include "installer/base/DocumentLines.h"
#include "installer/base/ServerConfig.h"
#include "installer/list/ListLoad.h"
#include "installer/list/VersionList.h"
#include "installer/session/InstallerSettings.h"
#include "support/InstallerTestSupport.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"
#include "support/qt/ProgramRun.h"
#include "ztlib/ZtStorage.h"

namespace {

namespace fs = std::filesystem;
using qorvel::sign::SigningKey;
using qorvel::test::Q;

// Holds registry.reg, catalogue.txt and versions.txt, the unchanged inputs every case starts from.
const fs::path Data = fs::path(QORVEL_TEST_DATA) / "status-list-load";
constexpr const char* CataloguePath = "/musteri/webtarsainterface/installerprg_8.php";
// Served by Documents. The list load fetches its own VersionListPath, so that constant must name
// this same path or the version fetch finds nothing served.
constexpr const char* VersionsPath = "/musteri/webtarsainterface/versiyonkontrol.php";

// Built from a fixed 32-character seed, so every run signs with the same key. The function-local
// static is made once, on first use.
const SigningKey& KeyA() {
    static const SigningKey key = *SigningKey::fromSeed(std::string(32, 'A'));
    return key;
}
// A second fixed key, used both as a signer nobody trusts and as the second of two trusted keys.
const SigningKey& KeyB() {
    static const SigningKey key = *SigningKey::fromSeed(std::string(32, 'B'));
    return key;
}
// TrustedKeys in settings.ini holds each public key in this base64 form.
std::string PublicOf(const SigningKey& key) {
    return qorvel::sign::base64(key.publicKey());
}

// A time text offset from the current clock, used for both ISSUED and EXPIRES. Issued(-3600) is an
// hour ago and Issued(25 * 3600) is 25 hours ahead.
std::string Issued(long secondsFromNow) {
    return qorvel::sign::issuedText(std::time(nullptr) + secondsFromNow);
}

// By default a list is signed with KeyA, issued an hour ago and given no expiry.
std::string Signed(const std::string& versions, const std::string& catalogue,
                   const SigningKey& key = KeyA(), const std::string& issued = Issued(-3600),
                   const std::string& expires = {}) {
    std::string why;
    auto text = qorvel::sign::signVersionList(key, versions, catalogue, issued, &why, expires);
    // A signer failure is recorded with its reason, and the empty string returned lets the case go
    // on and fail on its own checks.
    EXPECT_TRUE(text) << why;
    return text.value_or("");
}

// `lines` (each followed by CR LF) appended to the list as they are and signed with `key`,
// for shapes the signer never writes.
std::string SignedAsIs(const std::string& versions, const std::string& lines,
                       const SigningKey& key = KeyA()) {
    // The signature covers exactly the bytes before the SIGNATURE line, so the extra lines carry a
    // valid signature. Any refusal of such a list must therefore come from the lines' content.
    const std::string part = versions + lines;
    return part + "SIGNATURE=ed25519:" + qorvel::sign::base64(key.sign(part)) + "\r\n";
}
// Binds a hand-made list to the catalogue served beside it, so a forged or as-is list passes the
// catalogue check and is judged on its other parts.
std::string HashLine(const std::string& catalogue) {
    return "CATALOGUE_SHA256=" + qorvel::sign::sha256Hex(catalogue) + "\r\n";
}

// The identity point, and the signature that holds with it as the key for every message.
const std::string kIdentityKey =
    QByteArray::fromHex("0100000000000000000000000000000000000000000000000000000000000000")
        .toBase64()
        .toStdString();
// Paired with kIdentityKey as a raw TrustedKeys entry. The cases expect that entry to be reported
// unusable and the forged list refused, whether or not a real key stands beside it.
const std::string kForgedSignature =
    QByteArray::fromHex(
        "01000000000000000000000000000000000000000000000000000000000000000000000000"
        "000000000000000000000000000000000000000000000000000000")
        .toBase64()
        .toStdString();

// The two documents as served.
class Documents {
public:
    // serve turns a pointer to member into a handler, so one lambda serves either string. Each
    // request copies the current text under the mutex, because the server's threads read while the
    // test thread calls set.
    Documents() {
        auto serve = [this](std::string Documents::*which) {
            return [this, which](const httplib::Request&, httplib::Response& res) {
                std::lock_guard lock(mutex_);
                res.set_content(this->*which, "text/plain");
            };
        };
        http_.server().Get(CataloguePath, serve(&Documents::catalogue_));
        http_.server().Get(VersionsPath, serve(&Documents::versions_));
        http_.start();
    }
    // Both documents are replaced under the lock the handlers take, so no handler reads a string
    // while it is being assigned.
    void set(std::string catalogue, std::string versions) {
        std::lock_guard lock(mutex_);
        catalogue_ = std::move(catalogue);
        versions_ = std::move(versions);
    }
    // Used as WebAddress in settings.ini, so the list load and the spawned programs all fetch from
    // here.
    std::string base() const { return http_.base(); }

private:
    std::mutex mutex_;
    std::string catalogue_, versions_;
    // Declared last, so it is destroyed first, before the strings and the mutex its handlers use.
    qorvel::test::LocalHttpServer http_;
};

// One row, run both through VerifyLists and through the status program. refusal is the verdict
// expected, and anything but None means the status program must exit with 2.
struct SignedCase {
    const char* name;
    // The documents served, made from the fixture's catalogue and version list.
    std::function<std::pair<std::string, std::string>(const std::string& catalogue,
                                                      const std::string& versions)>
        serve;
    std::vector<const SigningKey*> keys;  // settings.ini TrustedKeys, in order
    TListRefusal refusal;
    const char* newestSeen = nullptr;  // LISTISSUED kept from an earlier list
    std::string rawKeys = {};          // more TrustedKeys, as written in settings.ini
    bool settingsLocked = false;       // the settings file cannot be written
};
// Prints the case name for a failing parameter, as in the row-state table.
void PrintTo(const SignedCase& c, std::ostream* os) {
    *os << c.name;
}

// Plain serves both documents unchanged. SignedPair signs the versions against the very catalogue
// it serves, with Signed's defaults.
auto Plain = [](const std::string& c, const std::string& v) { return std::pair{c, v}; };
auto SignedPair = [](const std::string& c, const std::string& v) {
    return std::pair{c, Signed(v, c)};
};

// Rows with no keys and no raw entry leave TrustedKeys empty. For those, VerifyLists is skipped
// and only the status program judges the list.
const SignedCase kCases[] = {
    {"SignedAndGood", SignedPair, {&KeyA()}, TListRefusal::None},
    {"UnsignedWithoutKey", Plain, {}, TListRefusal::None},
    {"UnsignedWithKey", Plain, {&KeyA()}, TListRefusal::Unsigned},
    {"OneByteFlippedInTheBody",
     [](const std::string& c, const std::string& v) {
         std::string s = Signed(v, c);
         // The '8' opening the first 8.02.04 becomes '9', so one signed byte changes. This is
         // reported as UnknownSignature, because no trusted key verifies the changed bytes.
         s[s.find("8.02.04")] = '9';
         return std::pair{c, s};
     },
     {&KeyA()},
     TListRefusal::UnknownSignature},
    {"SignedByAnotherKey",
     [](const std::string& c, const std::string& v) {
         // Signed by KeyB while only KeyA is trusted.
         return std::pair{c, Signed(v, c, KeyB())};
     },
     {&KeyA()},
     TListRefusal::UnknownSignature},
    {"SignatureLineInTheMiddle",
     [](const std::string& c, const std::string& v) {
         // Any line after the signature, even a well-formed version line, gives SignatureNotLast.
         return std::pair{c, Signed(v, c) + "SURUM_QFT8=9.99.99\r\n"};
     },
     {&KeyA()},
     TListRefusal::SignatureNotLast},
    {"CatalogueDiffersByOneByte",
     [](const std::string& c, const std::string& v) {
         std::string other = c;
         // The K of KODU=QFT8 is lowercased in the served catalogue, while the list is signed over
         // the original. The signature still holds, and only the catalogue hash disagrees.
         other[other.find("KODU=QFT8")] = 'k';
         return std::pair{other, Signed(v, c)};
     },
     {&KeyA()},
     TListRefusal::CatalogueDiffers},
    {"TwoSignatureLines",
     [](const std::string& c, const std::string& v) {
         const std::string s = Signed(v, c);
         // Repeats the whole SIGNATURE line. This reports TwoSignatures rather than
         // SignatureNotLast, even though the first signature line is then no longer last.
         return std::pair{c, s + s.substr(s.find("SIGNATURE="))};
     },
     {&KeyA()},
     TListRefusal::TwoSignatures},
    {"CrLfTurnedIntoLfAfterSigning",
     [](const std::string& c, const std::string& v) {
         QByteArray s = QByteArray::fromStdString(Signed(v, c));
         // The verifier does not normalise line endings: turning CR LF into LF changes the signed
         // bytes and the list is refused.
         return std::pair{c, s.replace("\r\n", "\n").toStdString()};
     },
     {&KeyA()},
     TListRefusal::UnknownSignature},
    {"IssuedBeforeOneSeen",
     [](const std::string& c, const std::string& v) {
         // The kept LISTISSUED is one second later than this list's issue time, so the list is
         // Older.
         return std::pair{c, Signed(v, c, KeyA(), "2020-01-01T00:00:00Z")};
     },
     {&KeyA()},
     TListRefusal::Older,
     "2020-01-01T00:00:01Z"},
    {"IssuedAsSeenIsAccepted",
     [](const std::string& c, const std::string& v) {
         // An issue time equal to the kept one is accepted, so only a strictly earlier time is
         // refused.
         return std::pair{c, Signed(v, c, KeyA(), "2020-01-01T00:00:00Z")};
     },
     {&KeyA()},
     TListRefusal::None,
     "2020-01-01T00:00:00Z"},
    {"IssuedInTheFuture",
     [](const std::string& c, const std::string& v) {
         // Issued 25 hours ahead of the local clock.
         return std::pair{c, Signed(v, c, KeyA(), Issued(25 * 3600))};
     },
     {&KeyA()},
     TListRefusal::Future},
    {"SignatureNotBase64",
     [](const std::string& c, const std::string& v) {
         std::string s = Signed(v, c);
         // Keeps everything up to and including the 8 characters of ed25519: and replaces only the
         // value after it.
         return std::pair{c, s.substr(0, s.find("ed25519:") + 8) + "!!not*base64!!\r\n"};
     },
     {&KeyA()},
     TListRefusal::BadSignatureValue},
    {"SignatureOfWrongLength",
     [](const std::string& c, const std::string& v) {
         std::string s = Signed(v, c);
         // This is valid base64 but 63 bytes long, one short of an Ed25519 signature's 64. It is
         // refused as the same BadSignatureValue as text that is not base64.
         return std::pair{c, s.substr(0, s.find("ed25519:") + 8) +
                                 qorvel::sign::base64(std::string(63, 'x')) + "\r\n"};
     },
     {&KeyA()},
     TListRefusal::BadSignatureValue},
    {"TwoKeysSignedByTheSecond",
     [](const std::string& c, const std::string& v) {
         // Trusted keys are tried beyond the first listed, so the second key's signature is
         // accepted.
         return std::pair{c, Signed(v, c, KeyB())};
     },
     {&KeyA(), &KeyB()},
     TListRefusal::None},
    {"SignedReadWithoutKeyAsThePartsRead", SignedPair, {}, TListRefusal::None},
    {"ForgedForTheIdentityKeyBesideARealOne",
     [](const std::string& c, const std::string& v) {
         // A hand-made list, issued a minute ago, with a correct catalogue hash, so only the
         // signature check can refuse it. The identity key is reported unusable and KeyA did not
         // sign, giving UnknownSignature.
         return std::pair{c, v + HashLine(c) + "ISSUED=" + Issued(-60) +
                                 "\r\nSIGNATURE=ed25519:" + kForgedSignature + "\r\n"};
     },
     {&KeyA()},
     TListRefusal::UnknownSignature,
     nullptr,
     kIdentityKey},
    {"ForgedForTheIdentityKeyAlone",
     [](const std::string& c, const std::string& v) {
         // The unusable entry alone still leaves TrustedKeys non-empty, as the size check below
         // expects. VerifyLists therefore runs and refuses the list, rather than reading it as an
         // unsigned one.
         return std::pair{c, v + HashLine(c) + "ISSUED=" + Issued(-60) +
                                 "\r\nSIGNATURE=ed25519:" + kForgedSignature + "\r\n"};
     },
     {},
     TListRefusal::UnknownSignature,
     nullptr,
     kIdentityKey},
    {"ZeroKeyBesideTheRealOneWhichSigned",
     SignedPair,
     {&KeyA()},
     TListRefusal::None,
     nullptr,
     std::string(44 - 1, 'A') + "="},
    {"ExpiresNextWeek",
     [](const std::string& c, const std::string& v) {
         // Expires a week ahead of the local clock, so it is accepted.
         return std::pair{c, Signed(v, c, KeyA(), Issued(-3600), Issued(7 * 24 * 3600))};
     },
     {&KeyA()},
     TListRefusal::None},
    {"ExpiredWithinTheClockAllowance",
     [](const std::string& c, const std::string& v) {
         // Expired half an hour ago yet accepted, while the next row, expired two hours ago, is
         // refused. The clock allowance thus lies between those two.
         return std::pair{c, Signed(v, c, KeyA(), Issued(-7200), Issued(-1800))};
     },
     {&KeyA()},
     TListRefusal::None},
    {"Expired",
     [](const std::string& c, const std::string& v) {
         return std::pair{c, Signed(v, c, KeyA(), Issued(-8 * 24 * 3600), Issued(-2 * 3600))};
     },
     {&KeyA()},
     TListRefusal::Expired},
    {"ExpiredButReadWithoutKey",
     [](const std::string& c, const std::string& v) {
         // With no trusted key the expiry is not enforced, and the list is read as plain lines.
         return std::pair{c, Signed(v, c, KeyA(), Issued(-8 * 24 * 3600), Issued(-2 * 3600))};
     },
     {},
     TListRefusal::None},
    {"TwoExpiresLines",
     [](const std::string& c, const std::string& v) {
         // Each EXPIRES is a valid future time, but two of them in the signed part give
         // BadExpires.
         return std::pair{c, SignedAsIs(v, HashLine(c) + "ISSUED=" + Issued(-60) +
                                               "\r\nEXPIRES=" + Issued(3600) +
                                               "\r\nEXPIRES=" + Issued(7200) + "\r\n")};
     },
     {&KeyA()},
     TListRefusal::BadExpires},
    {"ExpiresNotATime",
     [](const std::string& c, const std::string& v) {
         // A value that does not parse as a time gives BadExpires, not a signature refusal.
         return std::pair{
             c, SignedAsIs(v, HashLine(c) + "ISSUED=" + Issued(-60) + "\r\nEXPIRES=next week\r\n")};
     },
     {&KeyA()},
     TListRefusal::BadExpires},
    {"ExpiresOutsideTheSignedPart",
     [](const std::string& c, const std::string& v) {
         // Not signed, so not read: a line after the signature is refused as such.
         return std::pair{c, Signed(v, c) + "EXPIRES=2099-01-01T00:00:00Z\r\n"};
     },
     {&KeyA()},
     TListRefusal::SignatureNotLast},
    {"TimeNotStoredIsSaid", SignedPair, {&KeyA()}, TListRefusal::None, nullptr, {}, true},
};

// Each case gets a fresh wine prefix, app folder and local server, all dropped when the case ends.
class SignedListsTest : public ::testing::TestWithParam<SignedCase> {
protected:
    void SetUp() override {
        // Clears what earlier cases in this process recorded about accepted lists. VerifyLists
        // refuses a list older than one already seen in the same run, as the check below shows.
        ForgetListsOfThisRun();
        fs::copy_file(Data / "registry.reg", prefix.registryFile());
        const fs::path drive = prefix.path() / "drive_c/ZENTORA";
        for (const char* folder : {"Qorvel8/QorvelKurulum", "Qorvel8/Muhasebe", "Qorvel8/Stok",
                                   "Qorvel8/Bordro", "Qorvel8/Yeni", "Qorvel7/Stok"})
            fs::create_directories(drive / folder);
        // The unchanged documents each case's serve lambda starts from.
        catalogue = qorvel::test::readFile(Data / "catalogue.txt");
        versions = qorvel::test::readFile(Data / "versions.txt");
    }

    // Writes settings.ini for one row. With keys {KeyA, KeyB} and a raw entry R, the line reads
    // TrustedKeys=<A>, <B>, R. With no keys at all the line is left out, so the list is read
    // unsigned.
    void writeSettings(const SignedCase& c) {
        std::string keys;
        for (const SigningKey* key : c.keys)
            keys += (keys.empty() ? "" : ", ") + PublicOf(*key);
        if (!c.rawKeys.empty())
            keys += (keys.empty() ? "" : ", ") + c.rawKeys;
        // The lock every save takes cannot be had: the file is never written.
        if (c.settingsLocked)
            fs::create_directory(app.path() / "settings.ini.lock");
        std::string text = "[Server]\r\nWebAddress=" + web.base() + "\r\n";
        if (!keys.empty())
            text += "TrustedKeys=" + keys + "\r\n";
        text += "\r\n[ZtStored]\r\nINSTALLTYPE=1\r\n";
        if (c.newestSeen)
            text += std::string("LISTISSUED=") + c.newestSeen + "\r\n";
        qorvel::test::writeFile(settingsFile(), text);
    }
    fs::path settingsFile() const { return app.path() / "settings.ini"; }

    using Child = qorvel::test::ProgramRun;
    // Runs the status program with JSON output on this case's app folder, inside the prefix.
    Child status() {
        return qorvel::test::RunProgram(QORVEL_STATUS_EXE,
                                        {"--json", "--app-folder", Q(app.path())}, prefix.path());
    }

    qorvel::test::ScopedPrefix prefix;
    qorvel::test::TempDir app;
    Documents web;
    std::string catalogue, versions;
};

TEST_P(SignedListsTest, ThroughTheListLoadAndQorvelStatus) {
    const SignedCase& c = GetParam();
    const auto [servedCatalogue, servedVersions] = c.serve(catalogue, versions);
    web.set(servedCatalogue, servedVersions);
    writeSettings(c);

    // The list load: both fetched, then checked with the keys of settings.ini.
    const qorvel::ServerConfig server = qorvel::ServerConfig::load(Q(settingsFile()));
    // A raw entry is counted both in TrustedKeys and in UnusableKeys, and every row has at most
    // one.
    EXPECT_EQ(server.TrustedKeys.size(), qsizetype(c.keys.size() + (c.rawKeys.empty() ? 0 : 1)));
    EXPECT_EQ(server.UnusableKeys.size(), c.rawKeys.empty() ? 0 : 1);
    QString error;
    const auto fetchedCatalogue = FetchWithHttpCli(server.WebAddress + CataloguePath, 10, error);
    const auto fetchedVersions = FetchWithHttpCli(server.WebAddress + VersionListPath, 10, error);
    ASSERT_TRUE(fetchedCatalogue && fetchedVersions) << error.toStdString();
    // An empty TrustedKeys means no verdict at all: the lists are read as they stand.
    if (!server.TrustedKeys.isEmpty()) {
        const TListVerdict verdict =
            VerifyLists(*fetchedCatalogue, *fetchedVersions, server.TrustedKeys, Q(settingsFile()));
        EXPECT_EQ(verdict.Refusal, c.refusal) << verdict.Detail().toStdString();
        // Only an accepted list's time is kept. Storing fails exactly when the lock directory is
        // present.
        if (verdict.Accepted()) {
            TZtStorage settings;
            AddInstallerSettings(settings);
            ASSERT_TRUE(settings.SetFileName(Q(settingsFile())));
            EXPECT_EQ(KeepListIssued(settings, verdict.Issued), !c.settingsLocked)
                << settings.ErrorString().toStdString();
            // Within this run an older list is refused, whether or not the file kept the time.
            const QByteArray older = QByteArray::fromStdString(Signed(
                versions, catalogue, KeyA(), IssuedText(verdict.Issued.addSecs(-1)).toStdString()));
            // The older list is re-signed one second before the accepted time and checked with
            // KeyA's raw public key bytes. It must be Older even when the file kept nothing, which
            // shows the refusal also rests on memory within the run.
            EXPECT_EQ(
                VerifyLists(*fetchedCatalogue, older,
                            {QByteArray::fromStdString(KeyA().publicKey())}, Q(settingsFile()))
                    .Refusal,
                TListRefusal::Older);
        }
    }
    // Signature lines must not change any value a reader sees. The check covers SURUM_ and
    // DOWNLOADLINK_ for each of the seven codes, compared with the unsigned file.
    if (c.refusal == TListRefusal::None) {
        // Every product's version and address as in the unsigned list.
        const TVersionList read(DocumentLines(*fetchedVersions));
        const TVersionList unsigned_(DocumentLines(QByteArray::fromStdString(versions)));
        for (const char* code : {"QIS8", "QOK8", "QMH8", "QST8", "QBR8", "QFT8", "QYN8"})
            for (const QString& name : {QString("SURUM_"), QString("DOWNLOADLINK_")})
                EXPECT_EQ(read.Value(name + code), unsigned_.Value(name + code)) << code;
    }

    // qorvel-status: the same answer, exit 2 with the reason for a refused list; an unusable
    // key and a time that could not be stored are said on standard error.
    const Child r = status();
    // The warning quotes the raw entry exactly as written in settings.ini and appears only when
    // there is one.
    EXPECT_EQ(r.err.contains("warning: the trusted key " + QByteArray::fromStdString(c.rawKeys) +
                             " is unusable"),
              !c.rawKeys.empty())
        << r.err.toStdString();
    if (!c.rawKeys.empty()) {
        // The same warning goes to Temp/installer.log under the app folder.
        const std::string log = qorvel::test::readFile(app.path() / "Temp" / "installer.log");
        EXPECT_NE(log.find("the trusted key " + c.rawKeys + " is unusable"), std::string::npos)
            << log;
    }
    EXPECT_EQ(r.err.contains("warning: the time of the accepted version list was not stored"),
              c.settingsLocked)
        << r.err.toStdString();
    // A refused list ends the run with exit 2 and a JSON object instead of rows. The standard
    // error prefix names the catalogue only for CatalogueDiffers and names the version list for
    // every other refusal.
    if (c.refusal != TListRefusal::None) {
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        // --json gives the failure as an object, with the reason standard error gives.
        const QJsonObject failure = QJsonDocument::fromJson(r.out).object();
        EXPECT_EQ(failure["exitCode"].toInt(), 2) << r.out.toStdString();
        EXPECT_FALSE(failure["error"].toString().isEmpty()) << r.out.toStdString();
        const QString document = c.refusal == TListRefusal::CatalogueDiffers
                                     ? QStringLiteral("katalog")
                                     : QString::fromUtf8("sürüm listesi");
        EXPECT_TRUE(r.err.contains(
            (QStringLiteral("qorvel-status: ") + document + QString::fromUtf8(" okunamıyor: "))
                .toUtf8()))
            << r.err.toStdString();
        if (c.refusal == TListRefusal::Expired) {
            EXPECT_TRUE(
                r.err.contains(": the list has expired; the server may be serving an old copy"))
                << r.err.toStdString();
        }
        // The row comparisons below apply only to accepted lists.
        return;
    }
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The JSON carries the same warnings, on each row.
    const QJsonArray rows = QJsonDocument::fromJson(r.out).array();
    ASSERT_FALSE(rows.isEmpty());
    // Each warning is attached to the rows: one for a raw key and one for a time not stored, so a
    // row has zero, one or two.
    EXPECT_EQ(rows.first().toObject().value("warnings").toArray().size(),
              (c.rawKeys.empty() ? 0 : 1) + (c.settingsLocked ? 1 : 0));
    // Removes the lock left by the settingsLocked row before the plain run below.
    fs::remove(app.path() / "settings.ini.lock");
    // The same rows as the unsigned list gives.
    web.set(catalogue, versions);
    // The plain run has no TrustedKeys and gets the unsigned documents, giving the rows to compare
    // against.
    qorvel::test::writeFile(settingsFile(), "[Server]\r\nWebAddress=" + web.base() +
                                                "\r\n\r\n[ZtStored]\r\nINSTALLTYPE=1\r\n");
    const Child plain = status();
    ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    QJsonArray withoutWarnings;
    // Once the warnings are stripped, the signed run's rows must equal the plain run's exactly.
    for (const QJsonValue& row : rows) {
        QJsonObject object = row.toObject();
        object.remove("warnings");
        withoutWarnings.append(object);
    }
    EXPECT_EQ(QJsonDocument(withoutWarnings), QJsonDocument::fromJson(plain.out));
    // Seven rows, one for each code checked above.
    EXPECT_EQ(QJsonDocument::fromJson(r.out).array().size(), 7);
}

INSTANTIATE_TEST_SUITE_P(Table, SignedListsTest, ::testing::ValuesIn(kCases),
                         [](const auto& c) { return std::string(c.param.name); });

// An accepted list's time is kept, and only moves forward.
TEST(SignedListsKeep, StatusKeepsTheNewestIssued) {
    // Each run re-signs the list with the given issue time in a separate process, so the kept
    // value in settings.ini, not any in-process record, carries between runs. The sequence is 2021
    // stored, 2022 replaces it, then 2021 again is refused with exit 2 and 2022 stays.
    qorvel::test::ScopedPrefix prefix;
    fs::copy_file(Data / "registry.reg", prefix.registryFile());
    qorvel::test::TempDir app;
    Documents web;
    const std::string catalogue = qorvel::test::readFile(Data / "catalogue.txt");
    const std::string versions = qorvel::test::readFile(Data / "versions.txt");
    const fs::path settings = app.path() / "settings.ini";
    qorvel::test::writeFile(settings, "[Server]\r\nWebAddress=" + web.base() +
                                          "\r\nTrustedKeys=" + PublicOf(KeyA()) +
                                          "\r\n\r\n[ZtStored]\r\nINSTALLTYPE=1\r\n");
    auto run = [&](const std::string& issued) {
        web.set(catalogue, Signed(versions, catalogue, KeyA(), issued));
        return qorvel::test::RunProgram(QORVEL_STATUS_EXE, {"--app-folder", Q(app.path())},
                                        prefix.path())
            .exitCode;
    };
    auto kept = [&] { return NewestListIssued(Q(settings)); };

    EXPECT_EQ(run("2021-05-01T10:00:00Z"), 0);
    EXPECT_EQ(IssuedText(kept()), "2021-05-01T10:00:00Z");
    EXPECT_EQ(run("2022-05-01T10:00:00Z"), 0);
    EXPECT_EQ(IssuedText(kept()), "2022-05-01T10:00:00Z");
    EXPECT_EQ(run("2021-05-01T10:00:00Z"), 2) << "a replayed older list";
    EXPECT_EQ(IssuedText(kept()), "2022-05-01T10:00:00Z");
    // Storing the time leaves the other settings in place: TrustedKeys and INSTALLTYPE survive the
    // rewrite.
    const std::string text = qorvel::test::readFile(settings);
    EXPECT_NE(text.find("TrustedKeys=" + PublicOf(KeyA())), std::string::npos) << text;
    EXPECT_NE(text.find("INSTALLTYPE=1"), std::string::npos) << text;
}

// qorvel-update says a time it could not keep on standard error and in its JSON document, and
// names an unusable key there too. A real run, not a dry one: a dry run keeps no time at all.
TEST(SignedListsKeep, UpdateSaysWhatItCouldNotKeep) {
    // Two TrustedKeys lines are written, KeyA and then the identity key, and the second is
    // reported unusable. The lock directory makes the time store fail, so both warnings must
    // appear on standard error and as two entries in the JSON document.
    qorvel::test::ScopedPrefix prefix;
    fs::copy_file(Data / "registry.reg", prefix.registryFile());
    qorvel::test::TempDir app;
    Documents web;
    const std::string catalogue = qorvel::test::readFile(Data / "catalogue.txt");
    const std::string versions = qorvel::test::readFile(Data / "versions.txt");
    web.set(catalogue, Signed(versions, catalogue));
    qorvel::test::writeFile(
        app.path() / "settings.ini",
        "[Server]\r\nWebAddress=" + web.base() + "\r\nTrustedKeys=" + PublicOf(KeyA()) +
            "\r\nTrustedKeys=" + kIdentityKey + "\r\n\r\n[ZtStored]\r\nINSTALLTYPE=1\r\n");
    fs::create_directory(app.path() / "settings.ini.lock");
    const auto r = qorvel::test::RunProgram(
        QORVEL_UPDATE_EXE, {"QMH8", "--json", "--app-folder", Q(app.path())}, prefix.path());
    // The package itself is refused (this list publishes no hash for it); the warnings stand.
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(
        r.err.contains("qorvel-update: uyarı: the time of the accepted version list "
                       "was not stored"))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("qorvel-update: uyarı: the trusted key " +
                               QByteArray::fromStdString(kIdentityKey) + " is unusable"))
        << r.err.toStdString();
    const QJsonArray warnings = QJsonDocument::fromJson(r.out).object().value("warnings").toArray();
    EXPECT_EQ(warnings.size(), 2) << r.out.toStdString();
}

// Two runs keeping their times at once. The second comes while the first holds between its
// read and its write; the store is one step under the file's lock, so the second cannot
// write then, and the time in the file never moves back.
TEST(SignedListsKeep, OverlappingRunsNeverMoveTheTimeBack) {
    // Both orders end at 2022 with no step back. Newer while older gives the sequence 2020, 2020,
    // 2021, 2022. Older while newer gives 2020, 2020, 2022, 2022, where the late 2021 store
    // reports success without moving the kept time.
    const struct {
        const char* name;
        const char* first;   // the run that is held
        const char* second;  // the run that comes meanwhile
    } cases[] = {
        {"NewerComesWhileOlderIsHeld", "2021-01-01T00:00:00Z", "2022-01-01T00:00:00Z"},
        {"OlderComesWhileNewerIsHeld", "2022-01-01T00:00:00Z", "2021-01-01T00:00:00Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qorvel::test::TempDir app;
        const fs::path file = app.path() / "settings.ini";
        // Each case starts from a kept time older than both runs.
        qorvel::test::writeFile(file, "[ZtStored]\r\nLISTISSUED=2020-01-01T00:00:00Z\r\n");
        auto kept = [&] { return IssuedText(NewestListIssued(Q(file))).toStdString(); };
        TZtStorage first, second;
        ASSERT_TRUE(first.SetFileName(Q(file)));
        ASSERT_TRUE(second.SetFileName(Q(file)));
        // A lock wait of zero makes the second store fail at once while the first holds the lock,
        // instead of waiting for it.
        second.SetLockWait(0);
        auto time = [](const char* text) { return *ParseIssued(QByteArrayView(text)); };

        std::vector<std::string> seen{kept()};
        // secondWhileHeld starts true, so the check below also fails if the seam never ran.
        bool held = false, secondWhileHeld = true;
        // The seam runs inside the first KeepListIssued, between its read and its write. held
        // stops the second store, which passes through the same seam, from nesting into it again.
        SetKeepListIssuedSeam([&] {
            if (held)
                return;
            held = true;
            secondWhileHeld = KeepListIssued(second, time(c.second));
            seen.push_back(kept());
        });
        EXPECT_TRUE(KeepListIssued(first, time(c.first))) << first.ErrorString().toStdString();
        // Clears the seam so that later stores run straight through.
        SetKeepListIssuedSeam({});
        seen.push_back(kept());
        EXPECT_FALSE(secondWhileHeld)
            << "the file is locked between the first run's read and write";
        EXPECT_NE(second.ErrorString().indexOf("another program holds it"), -1)
            << second.ErrorString().toStdString();
        EXPECT_TRUE(KeepListIssued(second, time(c.second)));
        seen.push_back(kept());
        // The texts share one fixed time format, so sorting them as strings orders them by time.
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << ::testing::PrintToString(seen);
        EXPECT_EQ(seen.back(), "2022-01-01T00:00:00Z");
    }
    // Tests run after this one in the same process then start without the times kept here.
    ForgetListsOfThisRun();
}

}  // namespace
