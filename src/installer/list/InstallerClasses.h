#pragma once

#include <QObject>
#include <QString>

#include "installer/base/Genel.h"
#include "installer/list/RowState.h"

namespace qorvel::os {
class RegSnapshot;
}
class TVersionList;

// Addresses that carry a catalogue value: the value is percent-encoded (as UTF-8, everything
// but letters, digits and "-._~"), so a name with a space or a "#" still makes a valid request.
QString AddressPart(const QString& value);
// webAddress + "/programlar/downsay.php?say=" + code
QString CounterAddress(const QString& webAddress, const QString& programKodu);
// kontrolPanelAdres + "/" + setup file name
QString ControlPanelPackageAddress(const QString& kontrolPanelAdres, const QString& setupFileName);
// The product's page and its news page; `languageTrailer` is fixed query text, added as it is.
QString ProductPageAddress(const QString& webAddress, const QString& programKodu,
                           const QString& languageTrailer);
QString ProductNewsAddress(const QString& webAddress, const QString& programKodu,
                           const QString& languageTrailer);

// One product of the catalogue: its catalogue values, where and in which version it is
// installed (also as its previous-generation edition), the published version and what its
// row offers. Owned by the main window (its QObject parent). It draws nothing: a row
// (installer/ui) listens to WebVersionDecided.
class TInstallerObject : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(TInstallerObject)

public:
    explicit TInstallerObject(QObject* owner);
    ~TInstallerObject() override;

    QString ProgramAdi;
    QString ProgramKodu;
    QString ProgramDizin;
    QString SetupFileName;
    QString RegKey;
    QString RegKeyOld;
    bool Installed = false;
    QString InstalledVersion;
    QString InstalledPath;  // ends in the path delimiter
    bool OldInstalled = false;
    QString OldInstalledVersion;
    QString OldVersionPath;  // ends in the path delimiter
    bool UptoDate = false;
    QString WebVersion;
    QString DownloadAdres;
    TInstallType InstallerType = itNone;
    QString KontrolPanelAdres;
    bool KPSetupVar = false;
    QString LanguageTrailer;

    // The row state GetWebVersion decided last; the row shows it.
    TRowState RowState;
    // Why the last GetInstalledVersion/GetOldInstalledVersion could not read the registry;
    // empty when it could. The product then counts as not installed, for want of knowing.
    QString RegistryError;

    void AssignPrg(const QString& ProgramAdi_, const QString& ProgramKodu_,
                   const QString& ProgramDizin_, const QString& RegKey_, const QString& RegKeyOld_,
                   const QString& SetupFileName_, const QString& KpSetupVar_);

    // Each over a registry snapshot of its own.
    void GetInstalledVersion();
    void GetOldInstalledVersion();
    // The same over a snapshot the list load took once for every product (current first:
    // it clears RegistryError).
    void GetInstalledVersion(const qorvel::os::RegSnapshot& registry);
    void GetOldInstalledVersion(const qorvel::os::RegSnapshot& registry);

    // Sets WebVersion, DownloadAdres and UptoDate from the version list of this load (held
    // in memory: a "version.txt" left on disk is never read for it), decides the row state
    // and emits WebVersionDecided.
    void GetWebVersion(const TVersionList& versions);

    // Whether the processing run takes the product: a row's tick box shows and sets it.
    bool Chosen() const { return chosen_; }
    void SetChosen(bool value);

signals:
    void ChosenChanged(bool chosen);
    void WebVersionDecided(const QString& webVersion, const TRowState& state);

private:
    bool chosen_ = false;
};
