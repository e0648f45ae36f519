#pragma once

#include <QString>

class TInstallerObject;

// Where one product's package comes from and where its bytes go, decided from the product's
// catalogue values and the run's mode alone: no file, no request.
struct TPackageRoute {
    enum class TRefusal {
        None,
        UnsafeSetupName,  // the server's setup file name would leave its folder
        UnknownPackage,   // the address names neither a .zip nor an .exe
    };
    TRefusal Refusal = TRefusal::None;
    QString Why;  // what was refused and why (for the run log)

    bool ControlPanel = false;  // a client takes the package from its control panel
    QString RequestAddress;
    QString Target;  // the final name
    // What receives the body until it is complete and checked: beside the target in
    // download-only mode, else a name of the product's own in the temporary folder (outside
    // the setup folder an unpack empties, so one product never takes another's kept part).
    QString PartFile;
    // Download-only: the readable name wanted in the folder, and its extension; the caller
    // may have to take another when another product's download holds it.
    QString DownloadName;
    QString Extension;
};

TPackageRoute RoutePackage(const TInstallerObject& product, bool onlyDownload,
                           const QString& downloadDirectory, const QString& tempFolder);
