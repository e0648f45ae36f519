/*
 * Opens the installer's setup file, found in the download runner's setup folder, through the
 * shell's open verb, passing silent, uncancellable switches only when quick is set.
 */
#include "installer/SelfUpdate.h"

#include "installer/DownloadRunner.h"
#include "installer/InstallerClasses.h"
#include "platform/os/Process.h"

void StartInstallerSetup(const TInstallerObject& installer, bool quick) {
    qorvel::os::ShellRequest request;
    request.verb = "open";
    request.file = (TDownloadRunner::SetupFolder() + installer.SetupFileName).toStdString();
    request.parameters = quick ? "/NOCANCEL /SILENT" : "";
    request.show = qorvel::os::SwShow;
    qorvel::os::shellExecute(request);
}
