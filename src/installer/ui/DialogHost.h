#pragma once

#include <QPointer>
#include <QWidget>

#include "installer/ui/HelpHost.h"

class InstallerSettings;
class TZtGenelCmp;

// What the install type and control panel dialogs take from the main window: their owner
// (whose caption is theirs), the settings they read and write (whose language file
// translates them), the message boxes, and the help behind the install type dialog's button.
// Links only; nothing is owned.
struct TDialogHost {
    QPointer<QWidget> MainForm;
    InstallerSettings* Settings = nullptr;
    TZtGenelCmp* Genel = nullptr;
    THelpHost Help;
};
