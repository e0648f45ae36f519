// The version list as the server sends it: read, looked up by every name it holds and by the
// names the installer asks for ("SURUM_", "DOWNLOADLINK_", "SHA256_" + code), then saved as
// version.txt and read back with the same answers. The first byte picks the ANSI code page.
#include <QTemporaryDir>
#include <cstdlib>
#include <optional>

#include "FuzzCheck.h"
#include "installer/base/DocumentLines.h"
#include "installer/base/Genel.h"
#include "installer/base/VersionCompare.h"
#include "installer/list/VersionList.h"

namespace {

// The first line with that name, names compared without regard to case.
std::optional<QString> firstValue(const QStringList& lines, const QString& name) {
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return std::nullopt;
}

QStringList namesToAsk(const QStringList& lines) {
    QStringList names{QString(), QStringLiteral("SURUM_"), QStringLiteral("SHA256_QIS8")};
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString name = line.left(eq);
        names << name << name.toUpper() << name.toLower();
        const qsizetype underscore = name.indexOf(u'_');
        if (underscore >= 0) {
            const QString code = name.mid(underscore + 1);
            names << "SURUM_" + code << "DOWNLOADLINK_" + code << "SHA256_" + code;
        }
        if (names.size() > 256)
            break;
    }
    return names;
}

void checkLookups(const TVersionList& list, const QStringList& lines, const QStringList& names) {
    for (const QString& name : names) {
        const std::optional<QString> expected = firstValue(lines, name);
        FUZZ_CHECK(list.Contains(name) == expected.has_value());
        FUZZ_CHECK(list.Value(name) == expected.value_or(QString()));
    }
}

const QString& appFolder() {
    static QTemporaryDir dir;
    static const QString path = [] {
        SetAppFolder(dir.path());
        return AppFolder();
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    static const char* const codePages[] = {"1254", "1252", "65001", "1254"};
    setenv("QORVEL_ANSI_CODEPAGE", codePages[data[0] & 3], 1);
    const QStringList lines =
        DocumentLines(QByteArrayView(reinterpret_cast<const char*>(data + 1), size - 1));

    const TVersionList list(lines);
    const QStringList names = namesToAsk(lines);
    checkLookups(list, lines, names);
    for (const QString& name : names)
        if (name.startsWith(QLatin1String("SURUM_")))
            (void)InstalledVersionUpToDate(list.Value(name), QStringLiteral("8.02.04"));

    appFolder();
    FUZZ_CHECK(SaveVersionFile(lines).ok);
    const std::optional<TVersionList> saved = LoadVersionFile();
    FUZZ_CHECK(saved.has_value());
    checkLookups(*saved, lines, names);
    return 0;
}
