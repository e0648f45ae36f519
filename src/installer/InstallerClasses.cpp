/*
 * Holds one product's catalogue fields and works out its installed version, its old installed
 * version, its published version and the resulting row state. AssignPrg stores the fields.
 * GetInstalledVersion and GetOldInstalledVersion read the uninstall entries named by RegKey and
 * RegKeyOld. ApplyWebVersion compares InstalledVersion with the version list's entry, so the
 * installed lookups must run first for UptoDate and RowState to describe the machine.
 */
#include "installer/InstallerClasses.h"

#include "installer/VersionCompare.h"
#include "installer/VersionList.h"

namespace {

struct TDetected {
    QString Version;
    QString Path;
};

// The product is installed when its uninstall entry names a location that holds the
// program's sub-folder.
std::optional<TDetected> DetectInstallation(const QString& keyName, const QString& programDizin) {
    auto entry = ReadUninstallEntry(keyName);
    if (!entry)
        return std::nullopt;
    // The entry's folder and ProgramDizin are joined as plain text, and no separator is inserted
    // here.
    const QString folder = entry->Folder + programDizin;
    if (!FolderExists(folder))
        return std::nullopt;
    // The kept path always ends with a delimiter.
    return TDetected{entry->DisplayVersion, folder + PathDelim()};
}

}  // namespace

TInstallerObject::TInstallerObject(QObject* owner) : QObject(owner) {}

// The row becomes owned here once it exists; until then Panel stays empty.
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
    // Only the exact text "1" sets the flag; empty text, "true" or " 1" leave it false.
    KPSetupVar = KpSetupVar_ == QLatin1String("1");
}

void TInstallerObject::GetInstalledVersion() {
    InstalledVersion.clear();
    if (auto found = DetectInstallation(RegKey, ProgramDizin)) {
        InstalledVersion = found->Version;
        InstalledPath = found->Path;
    }
    // Installed follows the version text, so an entry with an empty DisplayVersion counts as not
    // installed.
    Installed = !InstalledVersion.isEmpty();
}

void TInstallerObject::GetOldInstalledVersion() {
    OldInstalledVersion.clear();
    if (auto found = DetectInstallation(RegKeyOld, ProgramDizin)) {
        OldInstalledVersion = found->Version;
        OldVersionPath = found->Path;
    }
    OldInstalled = !OldInstalledVersion.isEmpty();
}

void TInstallerObject::GetWebVersion() {
    const std::optional<TVersionList> versions = LoadVersionFile();
    // A failed load passes null, which clears WebVersion and leaves DownloadAdres as it was, so
    // the row is decided as if nothing were published.
    ApplyWebVersion(versions ? &*versions : nullptr);
}

void TInstallerObject::GetWebVersion(const TVersionList& versions) {
    ApplyWebVersion(&versions);
}

void TInstallerObject::ApplyWebVersion(const TVersionList* versions) {
    WebVersion.clear();
    if (versions) {
        // The keys come from the product code: code "ABC" reads "SURUM_ABC" and
        // "DOWNLOADLINK_ABC".
        WebVersion = versions->Value("SURUM_" + ProgramKodu);
        DownloadAdres = versions->Value("DOWNLOADLINK_" + ProgramKodu);
    }
    UptoDate = InstalledVersionUpToDate(InstalledVersion, WebVersion);
    RowState = DecideRowState({ProgramKodu, InstallerType, Installed, UptoDate, WebVersion});
}
