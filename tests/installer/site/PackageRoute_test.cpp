/*
 * Checks RoutePackage against a table, using only a product's code, download address, setup file
 * name, install type and the download-only flag. For each case it must give the request address,
 * whether the control panel serves it, the target, the part file and the download name, or else a
 * refusal with a reason.
 */
#include "installer/site/PackageRoute.h"

#include <gtest/gtest.h>

#include "installer/base/Genel.h"
#include "installer/list/InstallerClasses.h"
#include "support/QStringPrinter.h"

namespace {

// Where a package comes from and goes to, from the product and the mode alone.
TEST(PackageRoute, SourceAndTargetTable) {
    // tmp ends in a slash and dl does not, so expected paths join tmp directly and dl with "/".
    const QString tmp = "/t/Temp/";
    const QString dl = "/home/u/indir";
    using R = TPackageRoute::TRefusal;
    // The table shows the choices. A ".zip" anywhere in the address ranks above ".exe", and a
    // server zip lands as "temp.zip" while a server exe lands as "setup/" plus the setup name. A
    // client asks the control panel for its setup name, except the QIS8 code. Download-only always
    // takes the web address, and an upper-case ".ZIP" is unknown.
    const struct {
        const char* name;
        QString code, adres, setupFile;
        TInstallType type;
        bool onlyDownload;
        R refusal;
        QString request, target;
        // Each product's own in Temp, outside the setup folder; beside the target when only
        // downloading.
        QString part;
        // Set only for download-only cases, as product name, space, web version and the address's
        // extension, e.g. "Qorvel ERP" + " 8.02.04" + ".zip".
        QString downloadName;
    } cases[] = {
        {"client, control panel serves it", "QER8", "http://x/erp.zip", "qer8setup.exe", itClient,
         false, R::None, "http://kp:8090/qer8setup.exe", tmp + "qer8setup.exe",
         tmp + "QER8.kp.exe.part", ""},
        {"client, download only takes the web", "QER8", "http://x/erp.zip", "qer8setup.exe",
         itClient, true, R::None, "http://x/erp.zip", dl + "/Qorvel ERP 8.02.04.zip",
         dl + "/Qorvel ERP 8.02.04.zip.part", "Qorvel ERP 8.02.04.zip"},
        {"installer itself never from the control panel", "QIS8", "http://x/qis.zip",
         "qis8setup.exe", itClient, false, R::None, "http://x/qis.zip", tmp + "temp.zip",
         tmp + "QIS8.zip.part", ""},
        {"server, zip", "QER8", "http://x/erp.zip?v=1", "qer8setup.exe", itServer, false, R::None,
         "http://x/erp.zip?v=1", tmp + "temp.zip", tmp + "QER8.zip.part", ""},
        {"zip wins over exe", "QER8", "http://x/erp.zip/setup.exe", "qer8setup.exe", itServer,
         false, R::None, "http://x/erp.zip/setup.exe", tmp + "temp.zip", tmp + "QER8.zip.part", ""},
        {"exe, download only", "QER8", "http://x/erp.exe", "qer8setup.exe", itServerClient, true,
         R::None, "http://x/erp.exe", dl + "/Qorvel ERP 8.02.04.exe",
         dl + "/Qorvel ERP 8.02.04.exe.part", "Qorvel ERP 8.02.04.exe"},
        {"exe", "QER8", "http://x/erp.exe", "qer8setup.exe", itServer, false, R::None,
         "http://x/erp.exe", tmp + "setup/qer8setup.exe", tmp + "QER8.exe.part", ""},
        {"case matters: .ZIP is no zip", "QER8", "http://x/erp.ZIP", "qer8setup.exe", itServer,
         false, R::UnknownPackage, "", "", "", ""},
        {"a setup name that leaves its folder", "QER8", "http://x/erp.exe", "../evil.exe", itServer,
         false, R::UnsafeSetupName, "", "", "", ""},
        {"download only never uses the setup name", "QER8", "http://x/erp.exe", "../evil.exe",
         itServer, true, R::None, "http://x/erp.exe", dl + "/Qorvel ERP 8.02.04.exe",
         dl + "/Qorvel ERP 8.02.04.exe.part", "Qorvel ERP 8.02.04.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TInstallerObject p(nullptr);
        // Only the code and the setup name vary; the first argument reappears in every expected
        // download name.
        p.AssignPrg("Qorvel ERP", c.code, "ERP", "ZENTORA Qorvel ERP 8_is1", "none_is1",
                    c.setupFile, "1");
        p.InstallerType = c.type;
        p.DownloadAdres = c.adres;
        p.WebVersion = "8.02.04";
        p.KontrolPanelAdres = "http://kp:8090";
        const TPackageRoute route = RoutePackage(p, c.onlyDownload, dl, tmp);
        EXPECT_EQ(route.Refusal, c.refusal);
        // A refused route is checked only for its reason, not its paths.
        if (c.refusal != R::None) {
            EXPECT_FALSE(route.Why.isEmpty());
            continue;
        }
        EXPECT_EQ(route.RequestAddress, c.request);
        // The route is expected to be marked as the control panel's exactly when its request goes
        // to the kp host.
        EXPECT_EQ(route.ControlPanel, c.request.startsWith("http://kp"));
        EXPECT_EQ(route.Target, c.target);
        EXPECT_EQ(route.PartFile, c.part);
        EXPECT_EQ(route.DownloadName, c.downloadName);
    }
}

}  // namespace
