#pragma once

#include <QString>
#include <optional>

#include "installer/base/Genel.h"

// What a product's row offers once the version list is known.
enum class TRowKind { NoWebVersion, Current, UpdateOffered, ServerUpdateOnly, InstallOffered };

// The row state as decided, apart from how the row shows it.
struct TRowState {
    TRowKind Kind = TRowKind::NoWebVersion;
    std::optional<bool> Ticked;  // nullopt: the tick stays as it is (unticked on a new row)
    bool Locked = false;         // the user cannot change the tick; false leaves it as it is

    friend bool operator==(const TRowState&, const TRowState&) = default;
};

// What the decision looks at.
struct TRowFacts {
    QString ProgramKodu;
    TInstallType InstallerType = itNone;
    bool Installed = false;
    bool UptoDate = false;
    QString WebVersion;
};

TRowState DecideRowState(const TRowFacts& facts);

// "NoWebVersion", "Current", "UpdateOffered", "ServerUpdateOnly", "InstallOffered".
QString RowKindName(TRowKind kind);
