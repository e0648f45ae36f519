#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "installer/base/Genel.h"

class QObject;

// The catalogue document under the web server's base address.
inline constexpr char CataloguePath[] = "/musteri/webtarsainterface/installerprg_8.php";
class TInstallerObject;

// The values of one catalogue line: pairs key "=" value separated by ",". Keys match
// without regard to letter case by the default locale's rules and are not trimmed; the first
// occurrence of a key counts; a missing key reads as empty; other keys are ignored.
struct TCatalogueLine {
    QString Program;      // PROGRAM
    QString ProgramEn;    // PROGRAM_EN
    QString Kodu;         // KODU
    QString Setup;        // SETUP
    QString Dizin;        // DIZIN
    QString RegistryKey;  // REGISTRYKEY
    QString KpSetupVar;   // KPSETUPVAR

    friend bool operator==(const TCatalogueLine&, const TCatalogueLine&) = default;
};

TCatalogueLine ReadCatalogueLine(const QString& line);

// What the list load knows when it turns lines into products.
struct TCatalogueSettings {
    bool TurkishTexts = true;           // no language file loaded
    TInstallType InstallType = itNone;  // the current install type
    QString KPIP;                       // stored "KPIP"
    QString KPGUNCELLEMEPORT;           // stored "KPGUNCELLEMEPORT"
};

// Whether a product is made from the line: not for an empty line, not for a line without a
// KODU (or a blank one), not for the control
// panel on a client installation, not without an English name while a language file is
// loaded.
bool CatalogueLineAccepted(const QString& line, const TCatalogueLine& values,
                           const TCatalogueSettings& settings);

// A product made from an accepted line, with the values the catalogue hands it.
TInstallerObject* CreateProduct(QObject* owner, const TCatalogueLine& values,
                                const TCatalogueSettings& settings);

// One product per accepted line, in catalogue order.
QList<TInstallerObject*> CreateProducts(QObject* owner, const QStringList& catalogueLines,
                                        const TCatalogueSettings& settings);

// The REGISTRYKEY of the first line whose KODU begins with the same three characters as
// `code` (compared exactly); empty when none does.
QString FindOldRegistryKey(const QStringList& section, const QString& code);
// The same over the previous-generation catalogue.
QString FindOldRegistryKey(const QString& code);
