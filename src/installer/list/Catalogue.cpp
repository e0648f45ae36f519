/*
 * Turns the catalogue's text lines into products. ReadCatalogueLine splits one line into its key
 * values. CatalogueLineAccepted then decides from the raw line, those values and the load's
 * settings whether the line becomes a product, and CreateProduct builds that product under the
 * given QObject owner. CreateProducts runs these steps per line in catalogue order, so a refused
 * line leaves neither a gap nor an object. FindOldRegistryKey reads the previous-generation
 * catalogue with the same parser.
 */
#include "installer/list/Catalogue.h"

#include <QLocale>
#include <array>

#include "installer/list/InstallerClasses.h"
#include "installer/list/PreviousCatalogue.h"

// Each key remembers whether it was set, so for "KODU=A,KODU=B" Kodu stays "A". The member pointer
// lets one loop fill any of the seven fields.
TCatalogueLine ReadCatalogueLine(const QString& line) {
    TCatalogueLine values;
    struct Key {
        QLatin1String name;
        QString TCatalogueLine::*field;
        bool found = false;
    };
    std::array<Key, 7> keys{{
        {QLatin1String("PROGRAM"), &TCatalogueLine::Program},
        {QLatin1String("PROGRAM_EN"), &TCatalogueLine::ProgramEn},
        {QLatin1String("KODU"), &TCatalogueLine::Kodu},
        {QLatin1String("SETUP"), &TCatalogueLine::Setup},
        {QLatin1String("DIZIN"), &TCatalogueLine::Dizin},
        {QLatin1String("REGISTRYKEY"), &TCatalogueLine::RegistryKey},
        {QLatin1String("KPSETUPVAR"), &TCatalogueLine::KpSetupVar},
    }};
    // Keys match by the user's locale case rules: under Turkish rules "dizin" is not DIZIN
    // (i upper-cases to İ), "dızın" is.
    const QLocale locale;
    constexpr qsizetype longestKey = 11;  // REGISTRYKEY
    // Splitting on "," means a value can never hold a comma. Only the first "=" splits a piece, so
    // "SETUP=a=b" gives Setup the value "a=b".
    for (QStringView pair : QStringView(line).split(u',')) {
        const qsizetype eq = pair.indexOf(u'=');
        if (eq < 0)
            continue;  // a piece without "=" names no key
        // A name longer than the longest key cannot upper-case to a key.
        if (eq == 0 || eq > longestKey)
            continue;
        // Only the name is upper-cased; the value is kept exactly as written, blanks included.
        const QString name = locale.toUpper(pair.left(eq).toString());
        for (Key& key : keys) {
            if (!key.found && name == key.name) {
                values.*key.field = pair.mid(eq + 1).toString();
                key.found = true;
                break;
            }
        }
    }
    return values;
}

bool CatalogueLineAccepted(const QString& line, const TCatalogueLine& values,
                           const TCatalogueSettings& settings) {
    if (line.isEmpty())
        return false;
    // A line that names no product code is no product: a page a server answers with status
    // 200 (maintenance, a captive portal) would otherwise become rows of blank products.
    if (values.Kodu.trimmed().isEmpty())
        return false;
    // Control-panel codes are refused only on itClient installs; every other install type keeps
    // them.
    if (IsControlPanelCode(values.Kodu) && settings.InstallType == itClient)
        return false;
    // With a language file loaded the English name is used, so a line without PROGRAM_EN is
    // refused. With Turkish texts, a line with an empty PROGRAM still passes.
    if (!settings.TurkishTexts && values.ProgramEn.isEmpty())
        return false;
    return true;
}

TInstallerObject* CreateProduct(QObject* owner, const TCatalogueLine& values,
                                const TCatalogueSettings& settings) {
    auto* product = new TInstallerObject(owner);
    product->LanguageTrailer =
        settings.TurkishTexts ? QString() : QStringLiteral("&ulke=ZT5&lang=en_EN");
    // The old registry key is looked up by code in the previous-generation catalogue, not taken
    // from this line.
    product->AssignPrg(settings.TurkishTexts ? values.Program : values.ProgramEn, values.Kodu,
                       values.Dizin, values.RegistryKey, FindOldRegistryKey(values.Kodu),
                       values.Setup, values.KpSetupVar);
    product->InstallerType = settings.InstallType;
    // Only a client install gets a control panel address, built from the stored KPIP and port;
    // every other type leaves it empty.
    if (settings.InstallType == itClient)
        product->KontrolPanelAdres = "http://" + settings.KPIP + ":" + settings.KPGUNCELLEMEPORT;
    return product;
}

QList<TInstallerObject*> CreateProducts(QObject* owner, const QStringList& catalogueLines,
                                        const TCatalogueSettings& settings) {
    QList<TInstallerObject*> products;
    for (const QString& line : catalogueLines) {
        const TCatalogueLine values = ReadCatalogueLine(line);
        if (CatalogueLineAccepted(line, values, settings))
            products.append(CreateProduct(owner, values, settings));
    }
    return products;
}

QString FindOldRegistryKey(const QStringList& section, const QString& code) {
    const QString family = ProgramFamily(code);
    for (const QString& line : section) {
        const TCatalogueLine values = ReadCatalogueLine(line);
        // The first line of the section whose family matches wins, even if a later line also
        // matches.
        if (ProgramFamily(values.Kodu) == family)
            return values.RegistryKey;
    }
    return {};
}

QString FindOldRegistryKey(const QString& code) {
    return FindOldRegistryKey(Qor7Programs(), code);
}
