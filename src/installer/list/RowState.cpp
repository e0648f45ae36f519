/*
 * Chooses a product row's kind by checks taken in order, and the first check that holds decides. A
 * missing web version outranks all the others, so even an installed product without one is
 * NoWebVersion.
 */
#include "installer/list/RowState.h"

TRowState DecideRowState(const TRowFacts& facts) {
    const bool installer = IsInstallerCode(facts.ProgramKodu);
    if (facts.WebVersion.isEmpty())
        return {TRowKind::NoWebVersion, std::nullopt, false};
    if (facts.Installed && facts.UptoDate)
        return {TRowKind::Current, std::nullopt, false};
    // An installed client copy of anything but the installer is ServerUpdateOnly, with false and
    // not an empty second value.
    if (facts.Installed && facts.InstallerType == itClient && !installer)
        return {TRowKind::ServerUpdateOnly, false, false};
    if (facts.Installed)
        return {TRowKind::UpdateOffered, true, installer};
    // Among products that are not installed, only a control panel code gets true in both extra
    // values.
    if (IsControlPanelCode(facts.ProgramKodu))
        return {TRowKind::InstallOffered, true, true};
    return {TRowKind::InstallOffered, std::nullopt, false};
}

QString RowKindName(TRowKind kind) {
    switch (kind) {
        case TRowKind::NoWebVersion:
            return QStringLiteral("NoWebVersion");
        case TRowKind::Current:
            return QStringLiteral("Current");
        case TRowKind::UpdateOffered:
            return QStringLiteral("UpdateOffered");
        case TRowKind::ServerUpdateOnly:
            return QStringLiteral("ServerUpdateOnly");
        case TRowKind::InstallOffered:
            return QStringLiteral("InstallOffered");
    }
    return {};
}
