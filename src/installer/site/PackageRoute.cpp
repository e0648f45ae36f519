/*
 * Works out, from one catalogue product and the run's mode, the address to request, the final file
 * and the partial file the body is written to. The result is a plain value with no file or network
 * access. Any refusal comes back in Refusal and Why with the path fields left empty. The branches
 * are tried in order: control-panel client package, unknown package type, download-only, zip, then
 * exe.
 */
#include "installer/site/PackageRoute.h"

#include "installer/base/Genel.h"
#include "installer/list/DownloadNames.h"
#include "installer/list/InstallerClasses.h"

TPackageRoute RoutePackage(const TInstallerObject& p, bool onlyDownload,
                           const QString& downloadDirectory, const QString& tempFolder) {
    TPackageRoute route;
    // Names from the server become file names below: refuse any that would leave the folder.
    if (!onlyDownload && !IsSafeSetupFileName(p.SetupFileName, &route.Why)) {
        route.Refusal = TPackageRoute::TRefusal::UnsafeSetupName;
        route.Why = p.SetupFileName + ": " + route.Why;
        return route;
    }
    // An address counts as exe only when ".zip" appears nowhere in it; one containing both is
    // treated as zip.
    const bool installer = IsInstallerCode(p.ProgramKodu);
    const QString address = p.DownloadAdres;
    const bool zip = address.contains(QLatin1String(".zip"));
    const bool exe = !zip && address.contains(QLatin1String(".exe"));
    route.RequestAddress = address;
    // This is checked before the zip/exe test, so a control-panel client package is routed even
    // when its download address names neither type. Installer products never take this path.
    if (!installer && p.KPSetupVar && p.InstallerType == itClient && !onlyDownload) {
        route.ControlPanel = true;
        route.RequestAddress = ControlPanelPackageAddress(p.KontrolPanelAdres, p.SetupFileName);
        route.Target = tempFolder + p.SetupFileName;
    } else if (!zip && !exe) {
        route.Refusal = TPackageRoute::TRefusal::UnknownPackage;
        route.Why =
            QStringLiteral("the download address \"%1\" names neither a .zip nor an .exe package")
                .arg(address);
        return route;
    } else if (onlyDownload) {
        route.Extension = zip ? QStringLiteral(".zip") : QStringLiteral(".exe");
        route.DownloadName = FileNameSafe(p.ProgramAdi + u' ' + p.WebVersion) + route.Extension;
        route.Target = IncludeTrailingPathDelimiter(downloadDirectory) + route.DownloadName;
    } else if (zip) {
        // Every zip unpacks from one shared temp.zip, while an exe lands under its own setup name.
        // tempFolder is joined without a separator, so it must already end in one.
        route.Target = tempFolder + QStringLiteral("temp.zip");
    } else {
        route.Target = tempFolder + QStringLiteral("setup") + PathDelim() + p.SetupFileName;
    }
    if (onlyDownload) {
        route.PartFile = route.Target + QStringLiteral(".part");
    } else {
        // The extension follows the address actually requested, not the catalogue's. For example,
        // product code ABC on the control-panel route, with a request that has no ".zip", gives
        // tempFolder + "ABC.kp.exe.part".
        route.PartFile =
            tempFolder + FileNameSafe(p.ProgramKodu) +
            (route.ControlPanel ? QStringLiteral(".kp") : QString()) +
            (route.RequestAddress.contains(QLatin1String(".zip")) ? QStringLiteral(".zip")
                                                                  : QStringLiteral(".exe")) +
            QStringLiteral(".part");
    }
    return route;
}
