/*
 * Builds the setup program's switches from one TSetupLineInput. The drive letter is cleaned first,
 * and the folder switch appears only for a web package of a product not installed yet. The first
 * and second runs then append their own quiet and task switches.
 */
#include "installer/run/SetupCommandLine.h"

QString SetupDrive(const QString& surucu) {
    if (!surucu.isEmpty()) {
        const QChar c = surucu.at(0).toUpper();
        // Example: "d:" gives "D", while "1", "é" or an empty value gives "C".
        if (c >= u'A' && c <= u'Z') {
            return QString(c);
        }
    }
    return QStringLiteral("C");
}

QString FolderSwitch(const TSetupLineInput& in) {
    if (in.ControlPanelPackage || in.Installed) {
        return {};
    }
    return QStringLiteral("/DIR=\"") + SetupDrive(in.Drive) +
           QStringLiteral(":\\ZENTORA\\Qorvel8\" ");
}

QString FirstSetupLine(const TSetupLineInput& in) {
    QString line = QStringLiteral("/RUN=false ");
    line += FolderSwitch(in);
    if (in.Quick) {
        line += QStringLiteral("/NOCANCEL /SILENT");
        if (in.DbServer) {
            line += QStringLiteral(" /TASKS=\"!fbserver\"");
        }
    }
    return line;
}

QString SecondSetupLine(const TSetupLineInput& in) {
    const QString tail = QStringLiteral("/RUN=false /NOCANCEL /VERYSILENT /TASKS=\"!fbserver\"");
    if (in.ControlPanelPackage) {
        return tail;
    }
    // A web package keeps the blank before the switches even without a folder switch.
    return FolderSwitch(in) + u' ' + tail;
}
