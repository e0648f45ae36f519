// The mirror folder's pieces: the package name rule, the manifest, the removal of packages
// no longer named, and a package continued against nginx's own Range, If-Range and ETag.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QObject>
#include <filesystem>

#include "installer/base/Genel.h"
#include "installer/list/InstallerClasses.h"
#include "installer/list/MirrorLayout.h"
#include "installer/run/DownloadRunner.h"
#include "installer/run/ResumeRecord.h"
#include "platform/HttpCli.h"
#include "support/NginxServer.h"
#include "support/QStringPrinter.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace qorvel::test;

// Turns a filesystem path into the QString form the installer functions take, through the path's
// narrow string.
QString q(const fs::path& p) {
    return QString::fromStdString(p.string());
}

// Each address goes through MirrorPackageName. A case with want set must yield exactly that name,
// and one without must be refused with a reason. The refused cases are names that, once
// percent-decoded, are empty, "..", hold an encoded slash, backslash or control character, are
// reserved on Windows, or end in ".part" as the mirror's own unfinished files do.
TEST(MirrorPackageName, TakesTheLastPathSegmentAndRefusesUnsafeNames) {
    const struct {
        const char* name;
        const char* address;
        const char* want;  // nullptr: refused
    } cases[] = {
        {"plain", "http://maker.test/programlar/paketler/qer8.zip", "qer8.zip"},
        {"query and fragment dropped", "http://maker.test/p/qok8.exe?x=1#y", "qok8.exe"},
        {"percent-decoded", "http://maker.test/p/Qorvel%20Kurulum.exe", "Qorvel Kurulum.exe"},
        {"no segment", "http://maker.test/", nullptr},
        {"dot dot", "http://maker.test/p/..", nullptr},
        {"encoded separator", "http://maker.test/p/a%2F..%2Fb.zip", nullptr},
        {"encoded backslash", "http://maker.test/p/..%5Cb.zip", nullptr},
        {"control character", "http://maker.test/p/a%0Ab.zip", nullptr},
        {"reserved by Windows", "http://maker.test/p/CON.zip", nullptr},
        {"our own part file", "http://maker.test/p/qer8.zip.part", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString why;
        const auto name = MirrorPackageName(QString::fromUtf8(c.address), &why);
        if (c.want) {
            ASSERT_TRUE(name) << why.toStdString();
            EXPECT_EQ(name->toStdString(), c.want);
        } else {
            // The streamed message is evaluated only when the check fails, which is when name
            // holds a value, so the dereference happens only in that case.
            EXPECT_FALSE(name) << name->toStdString();
            // A refusal must come with a reason, not just an empty result.
            EXPECT_FALSE(why.isEmpty());
        }
    }
}

// Round trip: the manifest is written as text, and the text is checked for its header, source, UTC
// time and one package line. It is then parsed back and compared field by field.
TEST(MirrorManifest, ReadsBackWhatItWrites) {
    TMirrorManifest manifest;
    manifest.Source = "http://127.0.0.1:8080";
    // A UTC time is written in ISO form with a trailing Z, as the check on the synced line
    // expects.
    manifest.Synced = QDateTime(QDate(2026, 12, 14), QTime(2, 50, 7), Qt::UTC);
    manifest.Packages = {{"Qorvel Kurulum.exe", QByteArray(32, '\x11'), 1234},
                         {"qer8.zip", QByteArray(32, '\xab'), 0}};
    const QByteArray text = MirrorManifestText(manifest);
    EXPECT_TRUE(text.startsWith("QorvelMirror 1\nsource=http://127.0.0.1:8080\nsynced="))
        << text.toStdString();
    EXPECT_TRUE(text.contains("\nsynced=2026-12-14T02:50:07Z\n"));
    // A package line is the hex SHA-256, the size and then the name. Thirty-two bytes of 0x11 give
    // sixty-four '1' characters, and the name comes last, with its space kept.
    EXPECT_TRUE(text.contains("\npackage=" + QByteArray(64, '1') + " 1234 Qorvel Kurulum.exe\n"));
    const auto back = ParseMirrorManifest(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Source, manifest.Source);
    EXPECT_EQ(back->Synced, manifest.Synced);
    // The second entry has size 0 and must still come back as a package.
    ASSERT_EQ(back->Packages.size(), 2);
    const TMirrorEntry* entry = back->Find("Qorvel Kurulum.exe");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Sha256, QByteArray(32, '\x11'));
    EXPECT_EQ(entry->Size, 1234);
    // Text that does not start with the "QorvelMirror 1" header is refused.
    EXPECT_FALSE(ParseMirrorManifest("something else\nsource=x\n"));
}

// One package per DOWNLOADLINK_ line with a nonempty address, in list order. The lowercase key and
// the empty QRM8 link add nothing. The version comes from SURUM_, and the hash counts as Published
// only where a SHA256_ line exists for that code.
TEST(MirrorPackages, EveryDownloadLinkOnceWithItsHash) {
    const auto packages = MirrorPackages(
        {"SURUM_QER8=8.02.04", "DOWNLOADLINK_QER8=http://m/p/qer8.zip",
         "SHA256_QER8=" + QString(64, u'a'), "downloadlink_qer8=http://m/p/other.zip",
         "SURUM_QOK8=8.03.01", "DOWNLOADLINK_QOK8=http://m/p/qok8.exe", "DOWNLOADLINK_QRM8="});
    ASSERT_EQ(packages.size(), 2);
    EXPECT_EQ(packages[0].Code, "QER8");
    EXPECT_EQ(packages[0].Address, "http://m/p/qer8.zip");
    EXPECT_EQ(packages[0].Version, "8.02.04");
    EXPECT_EQ(packages[0].Hash.State, TExpectedHash::Published);
    EXPECT_EQ(packages[1].Code, "QOK8");
    EXPECT_EQ(packages[1].Hash.State, TExpectedHash::NotPublished);
}

// Only regular files inside packages/ go; a link is neither followed nor removed. Unfinished
// transfers wait in staging/, so a part in packages/ is a leftover like any other.
TEST(MirrorPackages, RemovesOnlyRegularFilesNoLongerNamed) {
    // The layout is plain files in packages/, one file in a subfolder, and a symlink in packages/
    // that points at a file outside it.
    TempDir dir;
    const fs::path packages = dir / "packages";
    fs::create_directories(packages / "sub");
    writeFile(dir / "outside.zip", "outside");
    for (const char* name :
         {"keep.zip", "old.zip", "keep2.exe.part", "keep2.exe.part.resume", "gone.exe.part"})
        writeFile(packages / name, "x");
    writeFile(packages / "sub" / "inner.zip", "x");
    fs::create_symlink(dir / "outside.zip", packages / "link.zip");
    QString error;
    // Only exact names are kept. Naming "keep2.exe" keeps neither "keep2.exe.part" nor its
    // ".resume" file, so both go with the other leftovers.
    QStringList removed = RemoveUnnamedPackages(q(packages), {"keep.zip", "keep2.exe"}, error);
    // The returned order is not relied on, so it is sorted before comparing.
    removed.sort();
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(removed,
              QStringList({"gone.exe.part", "keep2.exe.part", "keep2.exe.part.resume", "old.zip"}));
    EXPECT_TRUE(fs::exists(packages / "keep.zip"));
    // The link itself stays, and its target outside packages/ keeps its content.
    EXPECT_TRUE(fs::is_symlink(packages / "link.zip"));
    EXPECT_EQ(readFile(dir / "outside.zip"), "outside");
    // A file in a subfolder is not removed.
    EXPECT_TRUE(fs::exists(packages / "sub" / "inner.zip"));

    // A packages folder that is a link is not walked at all.
    fs::create_directories(dir / "elsewhere");
    writeFile(dir / "elsewhere" / "victim.zip", "x");
    fs::create_symlink(dir / "elsewhere", dir / "linked");
    error.clear();
    // With no names kept, a packages path that is itself a symlink yields no removals and an
    // error, and the file behind it survives.
    EXPECT_TRUE(RemoveUnnamedPackages(q(dir / "linked"), {}, error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(fs::exists(dir / "elsewhere" / "victim.zip"));
}

// A package of the mirror continued from a ".part" against nginx: a kept part whose
// validator nginx still sends continues with 206 and only the rest crosses the line; a part
// kept from a file that changed meanwhile gets nginx's whole new file (If-Range) and the
// hash still holds.
TEST(MirrorNginx, ContinuesAPartWithNginxsOwnRangeHandling) {
    // Without an nginx binary the test is skipped rather than failed.
    if (NginxServer::binary().empty())
        GTEST_SKIP() << "nginx is not installed (scripts/deps installs it)";
    TempDir served, app, target;
    fs::create_directories(served / "packages");
    // The size is 3 MiB + 17 bytes (3145745). Each byte is (i * 131) % 251, a period of 251 that
    // does not divide 1 MiB, so a continuation joined at the wrong offset would change the content
    // and break the hash.
    std::string body(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = char((i * 131) % 251);
    writeFile(served / "packages" / "qer8.zip", body);
    NginxServer nginx(served.path());
    std::string why;
    ASSERT_TRUE(nginx.start(&why)) << why;
    const QString address = QString::fromStdString(nginx.base() + "/packages/qer8.zip");

    // nginx's own validators for the file as it is.
    THttpCli head;
    head.URL = address;
    QByteArray ignored;
    QBuffer sink(&ignored);
    sink.open(QIODevice::WriteOnly);
    head.RcvdStream = &sink;
    // A whole GET whose body goes into a discarded buffer. It is only used to learn the ETag and
    // Last-Modified nginx sends for the file as it is.
    head.Get();
    ASSERT_EQ(head.StatusCode, 200);
    const QByteArray etag = head.ResponseHeader("ETag");
    const QByteArray lastModified = head.ResponseHeader("Last-Modified");
    ASSERT_FALSE(etag.isEmpty());

    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(body), QCryptographicHash::Sha256);
    // With the real ETag, nginx answers 206 and sends 3145745 − 1048576 = 2097169 bytes. With a
    // stale one, If-Range fails, so nginx answers 200 with all 3145745 bytes.
    const struct {
        const char* name;
        QByteArray etag;
        int status;       // nginx's answer to the continued request
        long long bytes;  // what nginx sent for it
    } cases[] = {
        {"same file", etag, 206, static_cast<long long>(body.size() - 1024 * 1024)},
        {"changed meanwhile", "\"0-stale\"", 200, static_cast<long long>(body.size())},
    };
    SetAppFolder(q(app.path()) + "/");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty packages folder, holding a 1 MiB part and its record
        // beside it under the part's name plus ".resume".
        fs::remove_all(target.path() / "packages");
        fs::create_directories(target / "packages");
        const fs::path part = target / "packages" / "qer8.zip.part";
        writeFile(part, body.substr(0, 1024 * 1024));
        TResumeRecord record{.Address = address,
                             .Length = static_cast<qint64>(body.size()),
                             .ETag = c.etag,
                             .LastModified = c.etag == etag ? lastModified : QByteArray(),
                             .Sha256 = hash.toHex()};
        writeFile(q(part).append(".resume").toStdString(), record.Serialise().toStdString());
        // The byte count before the run, so the difference afterwards is this run's transfer
        // alone.
        const long long before = nginx.bytesSent("/packages/");

        QObject owner;
        auto* product = new TInstallerObject(&owner);
        product->ProgramKodu = "QER8";
        product->ProgramAdi = "QER8";
        product->WebVersion = "8.02.04";
        product->DownloadAdres = address;
        TRunnerSettings options;
        options.InstallerObject = product;
        options.OnlyDownload = true;
        options.DownloadDirectory = q(target / "packages");
        options.DownloadFileName = "qer8.zip";
        // The listed hash is the whole body's, so the finished file must match it whether it was
        // continued or fetched again.
        options.Versions = TVersionList({"SURUM_QER8=8.02.04", "DOWNLOADLINK_QER8=" + address,
                                         "SHA256_QER8=" + QString::fromLatin1(hash.toHex())});
        options.CountDownload = false;
        TDownloadRunner runner(options);
        runner.Run();
        EXPECT_FALSE(runner.Outcome().Error);
        EXPECT_EQ(readFile(target / "packages" / "qer8.zip"), body);
        // On success the part no longer exists beside the finished file.
        EXPECT_FALSE(fs::exists(part));
        const std::string log = nginx.accessLog();
        // The log ends with a newline, so searching back from size − 2 skips it and finds the
        // newline before the last entry. That entry's line starts with the status.
        const size_t lastLine = log.rfind('\n', log.size() - 2);
        const size_t start = lastLine == std::string::npos ? 0 : lastLine + 1;
        EXPECT_EQ(log.substr(start, 4), std::to_string(c.status) + " ") << log;
        EXPECT_EQ(nginx.bytesSent("/packages/") - before, c.bytes) << log;
    }
}

}  // namespace
