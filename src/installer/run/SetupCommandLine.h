#pragma once

#include <QString>

// What the setup switches of one run depend on.
struct TSetupLineInput {
    bool ControlPanelPackage = false;  // the package came from the control panel
    bool Installed = false;            // the product was installed before this run
    QString Drive;                     // the settings value "SURUCU"
    bool Quick = false;                // quick installation ticked when the line is built
    bool DbServer = false;             // the database server is installed (DbServerInstalled)
};

// The drive letter a "SURUCU" value names: its first character when that is an ASCII
// letter (upper-cased), else "C". Whatever else the value holds never reaches the command
// line.
QString SetupDrive(const QString& surucu);

// "/DIR="<drive>:\ZENTORA\Qorvel8" " for a web package of a product not installed yet,
// else empty.
QString FolderSwitch(const TSetupLineInput& in);

// The setup's first command line: run switch, folder switch, quiet switches and task
// exclusion (each only when it applies).
QString FirstSetupLine(const TSetupLineInput& in);

// The command line of the second run after an earlier generation's folder was copied over.
QString SecondSetupLine(const TSetupLineInput& in);
