/*
 * Builds the product's request addresses and fills in a TInstallerObject's installed and published
 * state. DetectInstallation reads one uninstall entry from a registry snapshot. It counts the
 * product as installed only when the entry's folder holds the product's DIZIN sub-folder, and both
 * the current and the previous-generation lookups use it with different keys. GetWebVersion then
 * compares the installed version with the version list's and decides the row state, which reaches
 * a row through WebVersionDecided.
 */
#include "installer/list/InstallerClasses.h"

#include <QUrl>

#include "installer/base/VersionCompare.h"
#include "installer/list/VersionList.h"
#include "platform/os/Registry.h"

namespace {

struct TDetected {
    QString Version;
    QString Path;
};

// The product is installed when its uninstall entry names a location that holds the
// program's sub-folder. A DIZIN that is no single folder name never counts: it would test
// a folder outside the install location. A registry that cannot be read leaves `error` set.
std::optional<TDetected> DetectInstallation(const qorvel::os::RegSnapshot& registry,
                                            const QString& keyName, const QString& programDizin,
                                            QString& error) {
    // This is checked before the registry is read, so an invalid DIZIN never reports a registry
    // error.
    if (!ProgramFolderNameValid(programDizin))
        return std::nullopt;
    const TUninstallLookup lookup = LookupUninstallEntry(registry, keyName);
    // Only the first unreadable lookup is kept, so the old-key lookup cannot overwrite the current
    // lookup's error.
    if (lookup.State == TUninstallLookup::Unreadable && error.isEmpty())
        error = lookup.Error;
    if (lookup.State != TUninstallLookup::Found)
        return std::nullopt;
    // The entry's folder and DIZIN are joined as given; the path that is found gets a trailing
    // delimiter.
    const QString folder = lookup.Entry.Folder + programDizin;
    if (!FolderExists(folder))
        return std::nullopt;
    return TDetected{lookup.Entry.DisplayVersion, folder + PathDelim()};
}

}  // namespace

QString AddressPart(const QString& value) {
    // For example, "A B#" becomes "A%20B%23".
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString CounterAddress(const QString& webAddress, const QString& programKodu) {
    return webAddress + "/programlar/downsay.php?say=" + AddressPart(programKodu);
}

QString ControlPanelPackageAddress(const QString& kontrolPanelAdres, const QString& setupFileName) {
    return kontrolPanelAdres + u'/' + AddressPart(setupFileName);
}

QString ProductPageAddress(const QString& webAddress, const QString& programKodu,
                           const QString& languageTrailer) {
    return webAddress + "/programlar/prg.php?id=" + AddressPart(programKodu) + languageTrailer;
}

QString ProductNewsAddress(const QString& webAddress, const QString& programKodu,
                           const QString& languageTrailer) {
    return webAddress + "/programlar/guncelhaber_n.php?id=" + AddressPart(programKodu) +
           "&idcnt=guncel&baslik=1" + languageTrailer;
}

TInstallerObject::TInstallerObject(QObject* owner) : QObject(owner) {}

TInstallerObject::~TInstallerObject() = default;

void TInstallerObject::AssignPrg(const QString& ProgramAdi_, const QString& ProgramKodu_,
                                 const QString& ProgramDizin_, const QString& RegKey_,
                                 const QString& RegKeyOld_, const QString& SetupFileName_,
                                 const QString& KpSetupVar_) {
    ProgramAdi = ProgramAdi_;
    ProgramKodu = ProgramKodu_;
    ProgramDizin = ProgramDizin_;
    RegKey = RegKey_;
    RegKeyOld = RegKeyOld_;
    SetupFileName = SetupFileName_;
    // Only exactly "1" sets this; "true" or " 1" leave it false.
    KPSetupVar = KpSetupVar_ == QLatin1String("1");
}

void TInstallerObject::GetInstalledVersion() {
    QString error;
    // A failed snapshot marks the product as not installed and keeps the reason in RegistryError.
    if (auto registry = TakeRegistrySnapshot(error)) {
        GetInstalledVersion(*registry);
    } else {
        InstalledVersion.clear();
        Installed = false;
        RegistryError = error;
    }
}

void TInstallerObject::GetOldInstalledVersion() {
    QString error;
    if (auto registry = TakeRegistrySnapshot(error)) {
        GetOldInstalledVersion(*registry);
    } else {
        OldInstalledVersion.clear();
        OldInstalled = false;
        RegistryError = error;
    }
}

void TInstallerObject::GetInstalledVersion(const qorvel::os::RegSnapshot& registry) {
    // Clearing first means a product that is not found keeps no version from an earlier load.
    // Because RegistryError is cleared here and the old lookup only adds to it, over a shared
    // snapshot this call must come first.
    InstalledVersion.clear();
    RegistryError.clear();
    if (auto found = DetectInstallation(registry, RegKey, ProgramDizin, RegistryError)) {
        InstalledVersion = found->Version;
        InstalledPath = found->Path;
    }
    // An entry found with an empty DisplayVersion still counts as not installed.
    Installed = !InstalledVersion.isEmpty();
}

void TInstallerObject::GetOldInstalledVersion(const qorvel::os::RegSnapshot& registry) {
    OldInstalledVersion.clear();
    if (auto found = DetectInstallation(registry, RegKeyOld, ProgramDizin, RegistryError)) {
        OldInstalledVersion = found->Version;
        OldVersionPath = found->Path;
    }
    OldInstalled = !OldInstalledVersion.isEmpty();
}

void TInstallerObject::GetWebVersion(const TVersionList& versions) {
    WebVersion = versions.Value("SURUM_" + ProgramKodu);
    DownloadAdres = versions.Value("DOWNLOADLINK_" + ProgramKodu);
    // UptoDate uses InstalledVersion as it stands now, so the installed lookup must run before
    // this call.
    UptoDate = InstalledVersionUpToDate(InstalledVersion, WebVersion);
    // The row state is decided from the code, install type, installed flag, up-to-date flag and
    // published version together.
    RowState = DecideRowState({ProgramKodu, InstallerType, Installed, UptoDate, WebVersion});
    emit WebVersionDecided(WebVersion, RowState);
}

void TInstallerObject::SetChosen(bool value) {
    // No signal is sent when nothing changes, so a tick box that sets the value it shows does not
    // loop.
    if (chosen_ == value)
        return;
    chosen_ = value;
    emit ChosenChanged(value);
}
