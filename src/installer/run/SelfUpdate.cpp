/*
 * Builds a shell "open" request for the installer's setup file in the runner's setup folder, shown
 * on screen, and fires it without waiting.
 */
#include "installer/run/SelfUpdate.h"

#include "installer/list/InstallerClasses.h"
#include "installer/run/DownloadRunner.h"
#include "platform/os/Process.h"

void StartInstallerSetup(const TInstallerObject& installer, bool quick) {
    qorvel::os::ShellRequest request;
    request.verb = "open";
    request.file = (TDownloadRunner::SetupFolder() + installer.SetupFileName).toStdString();
    // Only quick mode adds switches; otherwise the setup opens with none.
    request.parameters = quick ? "/NOCANCEL /SILENT" : "";
    request.show = qorvel::os::SwShow;
    qorvel::os::shellExecute(request);
}
