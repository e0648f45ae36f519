// A document from the maker's server (catalogue, version list) as lines, and the catalogue
// lines read and accepted. The first byte picks the ANSI code page, the locale and the install
// settings; the rest is the body as the server sends it.
#include <QByteArray>
#include <QLocale>
#include <QObject>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "installer/base/DocumentLines.h"
#include "installer/list/Catalogue.h"
#include "installer/list/InstallerClasses.h"
#include "platform/os/CodePage.h"

namespace {

bool validUtf8(std::string_view s) {
    return QByteArrayView(s.data(), static_cast<qsizetype>(s.size())).isValidUtf8();
}

void checkDecoding(std::string_view body, bool utf8) {
    const std::string text = qorvel::os::decodeAnsi(body);
    FUZZ_CHECK(validUtf8(text));
    if (!utf8) {
        // Every byte of a single-byte page is some character, and comes back the same byte.
        FUZZ_CHECK(qorvel::os::encodeAnsi(text) == body);
    } else if (validUtf8(body)) {
        FUZZ_CHECK(text == body);
    } else {
        FUZZ_CHECK(text.find("\xEF\xBF\xBD") != std::string::npos);  // U+FFFD marks the fault
    }
}

QString catalogueText(const TCatalogueLine& v) {
    return "PROGRAM=" + v.Program + ",PROGRAM_EN=" + v.ProgramEn + ",KODU=" + v.Kodu +
           ",SETUP=" + v.Setup + ",DIZIN=" + v.Dizin + ",REGISTRYKEY=" + v.RegistryKey +
           ",KPSETUPVAR=" + v.KpSetupVar;
}

void checkCatalogue(const QStringList& lines, const TCatalogueSettings& settings) {
    qsizetype accepted = 0;
    for (const QString& line : lines) {
        const TCatalogueLine values = ReadCatalogueLine(line);
        for (const QString* field :
             {&values.Program, &values.ProgramEn, &values.Kodu, &values.Setup, &values.Dizin,
              &values.RegistryKey, &values.KpSetupVar}) {
            FUZZ_CHECK(!field->contains(u','));
            FUZZ_CHECK(field->isEmpty() || line.contains(*field));
        }
        // Written back in the keys' own spelling, the line reads the same values.
        FUZZ_CHECK(ReadCatalogueLine(catalogueText(values)) == values);
        if (CatalogueLineAccepted(line, values, settings))
            ++accepted;
    }
    QObject owner;
    const QList<TInstallerObject*> products = CreateProducts(&owner, lines, settings);
    FUZZ_CHECK(products.size() == accepted);
    for (const TInstallerObject* product : products)
        FUZZ_CHECK(product->parent() == &owner);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const unsigned choice = data[0];
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);

    static const char* const codePages[] = {"1254", "1252", "65001", "1254"};
    setenv("QORVEL_ANSI_CODEPAGE", codePages[choice & 3], 1);
    static const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    static const QLocale c = QLocale::c();
    QLocale::setDefault(choice & 4 ? turkish : c);

    checkDecoding(body, (choice & 3) == 2);

    const QStringList lines = DocumentLines(QByteArrayView(body.data(), body.size()));
    for (const QString& line : lines) {
        FUZZ_CHECK(!line.contains(u'\r') && !line.contains(u'\n'));
        FUZZ_CHECK(!line.contains(QLatin1String("<br>")));
    }
    FUZZ_CHECK(SplitTextLines(JoinTextLines(lines)) == lines);

    TCatalogueSettings settings;
    settings.TurkishTexts = choice & 8;
    settings.InstallType = static_cast<TInstallType>((choice >> 4) & 3);
    settings.KPIP = QStringLiteral("127.0.0.1");
    settings.KPGUNCELLEMEPORT = QStringLiteral("9");
    checkCatalogue(lines, settings);
    return 0;
}
