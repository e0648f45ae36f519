/*
 * Checks the two setup command lines built from TSetupLineInput, and the drive letter taken from a
 * stored value, each against a table of exact expected strings.
 */
#include "installer/run/SetupCommandLine.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

// Every piece and every combination the runner builds, with the exact blanks.
TEST(SetupCommandLine, FirstAndSecondLines) {
    // The expected strings fix every blank, including double and trailing spaces. By the table,
    // the folder switch appears only for a web package not yet installed, and /NOCANCEL /SILENT
    // only on a quick first line. The first line excludes the database server task only when quick
    // with DbServer set, while the second line always carries /NOCANCEL /VERYSILENT and that
    // exclusion.
    const struct {
        const char* name;
        TSetupLineInput in;
        const char* first;
        const char* second;
    } cases[] = {
        {"first web install, quick, database server (the documented example)",
         {.ControlPanelPackage = false,
          .Installed = false,
          .Drive = "C",
          .Quick = true,
          .DbServer = true},
         R"(/RUN=false /DIR="C:\ZENTORA\Qorvel8" /NOCANCEL /SILENT /TASKS="!fbserver")",
         R"(/DIR="C:\ZENTORA\Qorvel8"  /RUN=false /NOCANCEL /VERYSILENT /TASKS="!fbserver")"},
        {"web update without quick install (the documented example)",
         {.ControlPanelPackage = false,
          .Installed = true,
          .Drive = "C",
          .Quick = false,
          .DbServer = true},
         "/RUN=false ",
         R"( /RUN=false /NOCANCEL /VERYSILENT /TASKS="!fbserver")"},
        {"control panel, quick, no database server (the documented example)",
         {.ControlPanelPackage = true,
          .Installed = false,
          .Drive = "C",
          .Quick = true,
          .DbServer = false},
         "/RUN=false /NOCANCEL /SILENT",
         R"(/RUN=false /NOCANCEL /VERYSILENT /TASKS="!fbserver")"},
        {"first web install on drive D, not quick: database server gives no exclusion",
         {.ControlPanelPackage = false,
          .Installed = false,
          .Drive = "D",
          .Quick = false,
          .DbServer = true},
         R"(/RUN=false /DIR="D:\ZENTORA\Qorvel8" )",
         R"(/DIR="D:\ZENTORA\Qorvel8"  /RUN=false /NOCANCEL /VERYSILENT /TASKS="!fbserver")"},
        {"installed product: no folder switch whatever the drive",
         {.ControlPanelPackage = false,
          .Installed = true,
          .Drive = "E",
          .Quick = true,
          .DbServer = false},
         "/RUN=false /NOCANCEL /SILENT",
         R"( /RUN=false /NOCANCEL /VERYSILENT /TASKS="!fbserver")"},
        {"control panel never gets the folder switch",
         {.ControlPanelPackage = true,
          .Installed = false,
          .Drive = "D",
          .Quick = true,
          .DbServer = true},
         R"(/RUN=false /NOCANCEL /SILENT /TASKS="!fbserver")",
         R"(/RUN=false /NOCANCEL /VERYSILENT /TASKS="!fbserver")"},
        {"control panel, not quick",
         {.ControlPanelPackage = true, .Installed = true, .Drive = "C"},
         "/RUN=false ",
         R"(/RUN=false /NOCANCEL /VERYSILENT /TASKS="!fbserver")"},
    };
    for (const auto& c : cases) {
        // Names the case in every failure message of this pass.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FirstSetupLine(c.in), QString::fromUtf8(c.first));
        EXPECT_EQ(SecondSetupLine(c.in), QString::fromUtf8(c.second));
    }
}

// Only a drive letter reaches the command line: a stored value cannot add switches.
TEST(SetupCommandLine, DriveValueTable) {
    const struct {
        const char* surucu;
        const char* drive;
    } cases[] = {
        {"C", "C"}, {"d", "D"}, {"E:\\", "E"}, {"", "C"}, {"1", "C"}, {"\" /TASKS=\"x", "C"},
        {"Ç", "C"},
    };
    // As the table shows, a letter at the front is taken and upper-cased, so "d" gives D and "E:\"
    // gives E. An empty value, a digit, a quote or a non-ASCII letter falls back to C.
    for (const auto& c : cases)
        EXPECT_EQ(SetupDrive(QString::fromUtf8(c.surucu)), c.drive) << c.surucu;
}

}  // namespace
